#pragma once

#include <QString>

namespace Platform {

// Opens `path` for appending as a file of this user's alone, for a file the installer writes on a path it
// was given (which may lie in a folder other users can write). A missing file is created with mode 0600.
// The last component is never followed when it is a link; an existing file must be a regular file owned by
// this user with no other name (a hard link another user made to one of this user's files would have one).
// Returns the open descriptor (closed on exec), or -1 with the reason in `why` when the path cannot be
// used that way; nothing is then written or changed at the path.
int openPrivateFile(const QString &path, QString *why = nullptr);

} // namespace Platform
