#pragma once

#include "filewrite.h"

#include <QIODevice>
#include <QString>

class QFile;

// Folders and files that belong to this user alone. The temporary folder is shared by every user of the
// machine: whatever the installer keeps there (the package it runs, the single-instance channel) must sit
// in a folder nobody else can write to, and nothing in it may be a link planted by someone else.
namespace Platform {

// This user's numeric id: the effective one, which owns what this process makes.
uint currentUserId();

// What lstat says about a folder meant to be this user's alone. `Private` is the only usable answer.
enum class FolderState {
    Private,          // a real folder owned by this user, writable by no group and no other user
    Missing,          // nothing at the path (an empty path included)
    Link,             // a symbolic link, wherever it points
    NotFolder,        // a file, socket or the like
    OtherOwner,       // a folder owned by another user
    OpenToOthers,     // this user's folder, but its group or everyone may write in it
    Unreadable,       // lstat failed for another reason
};

FolderState folderState(const QString &path);

// Makes the folder with mode 0700 when nothing is at the path (its parent must exist), then tells what is
// there. A folder that already exists is never changed: whoever made it, it is only checked.
FolderState makePrivateFolder(const QString &path);

// Whether something (a folder, file or link) is at the path and, by lstat, belongs to another user: a name
// in a shared folder that this user can neither use nor remove.
bool isTakenByAnotherUser(const QString &path);

// Makes a fresh folder with mode 0700 named `prefix` followed by six random characters, as mkdtemp does
// (never one that already exists). Its path, or an empty text when none could be made.
QString makeFreshPrivateFolder(const QString &prefix);

// The folder to use in place of `path`, a name in a shared folder meant for a private folder of this user:
// `path` itself unless another user holds that name (isTakenByAnotherUser), which this user can then neither
// use nor remove. Then a private folder of this user's own beside it, the same one on every call: the first by
// name of this user's private folders named `path` + "-" and six characters (another user's, or one open to
// others, is passed over), else a fresh one made so (makeFreshPrivateFolder). `path` when none can be had.
QString ownFolderInPlaceOf(const QString &path);

// Whether no other user can change what the absolute path leads to: every folder from the file system's
// root down to the path itself is a real folder (not a link) owned by this user or root, and writable by
// no group and no other user unless it is sticky (where others cannot rename or remove what is not theirs).
bool isBeyondOthersReach(const QString &path);

// Whether the path names a regular file (not a link) owned by this user, by lstat.
bool isOwnRegularFile(const QString &path);

// Opens `file` (its file name set) like QFile::open, but fails when the path's last component is a
// symbolic link instead of following it, or is not a regular file (a FIFO there would hold the open for
// ever). A file it creates gets mode 0600. When `refusal` is given, it tells why an open failed: the system's
// error, or what stood in the file's place (every failure is a refusal; None when the file is open).
bool openWithoutFollowing(QFile &file, QIODevice::OpenMode mode, WriteRefusal *refusal = nullptr);

// Empties the file at the path, refusing a symbolic link there. False when it cannot.
bool truncateWithoutFollowing(const QString &path);

} // namespace Platform
