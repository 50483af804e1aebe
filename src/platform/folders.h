#pragma once

#include <QString>

// The folders the installer takes from the system.
namespace Platform {

// The user's local application-data folder: the XDG data home ($XDG_DATA_HOME, else ~/.local/share).
// Empty when it cannot be found.
QString localAppDataFolder();

// The user's temporary folder, by its real path: Qt's temporary location when it is a folder this user may
// write in and no other user can change (see isBeyondOthersReach), otherwise the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache, made when missing) on the same terms. Never the file system's root;
// empty when neither can be had.
QString temporaryFolder();

// The folder for files this user is going to run (a downloaded installer): temporaryFolder unless its file
// system is mounted noexec (see isMountedNoexec), otherwise the user's cache folder on the same terms as
// temporaryFolder's unless its file system is too. When both are, temporaryFolder itself: whoever uses it
// then finds out, and can say, that nothing can run there.
QString temporaryFolderForPrograms();

// Whether the file system that holds the folder is mounted noexec, so that no program may be started from
// files in it. False when the system cannot tell (the folder is missing, say): whatever then fails says so
// itself, and is not taken for noexec.
bool isMountedNoexec(const QString &folder);

// The user's runtime folder, for channels only this user may reach: $XDG_RUNTIME_DIR when it is a private
// folder of this user, otherwise "Brantmoor-runtime-" + the user id under the temporary folder, made with
// mode 0700, or where another user took that name, the folder of the user's own that ownFolderInPlaceOf
// finds beside it. Empty when no private folder can be had.
QString runtimeFolder();

// Makes the folder and each missing folder above it, with mode 0755 whatever the umask: a umask can take
// permission bits away, never add them, so a folder the installer makes is never writable by its group or
// by others (the product is run from there, as this user). Folders that exist are left as they are. True
// when the path is a folder afterwards.
bool makeFolderPath(const QString &path);

// Where programs are installed for this user: /opt when the user may write there, else ~/.local/opt.
QString programFilesFolder();

// The registered path of a product executable: the file of that name found on PATH (absolute, "/"
// separators), or an empty text when none is.
QString registeredAppPath(const QString &executableName);

} // namespace Platform
