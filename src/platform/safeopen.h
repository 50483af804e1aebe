#pragma once

#include <QString>

#include <sys/types.h>

namespace Platform {

// What a file opened by safeOpen must be, besides never a link at its last component.
enum SafeOpenCheck {
    RegularFile = 1, // not a FIFO, device, socket or folder
    OwnFile = 2,     // owned by this user (currentUserId)
    SingleName = 4,  // no second hard link, which another user could have made to one of this user's files
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT and the like; a file it creates gets `mode`), always
// without following a link at the last component and closed on exec, and keeps it only when the open file
// passes `checks` (SafeOpenCheck values or-ed together). The checks are made on the open file itself: the
// path may be replaced at any moment, the file opened cannot. The open never waits: a FIFO planted in the
// file's place must not hold the installer until someone opens its other end (the descriptor is blocking
// again when returned). Returns the descriptor, or -1 with the reason in `why`, and in errno the system's
// error number when the open itself failed (0 when it was the checks that refused the file).
int safeOpen(const QString &path, int flags, int checks, QString *why = nullptr, mode_t mode = 0600);

} // namespace Platform
