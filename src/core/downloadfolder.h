#pragma once

#include <QString>

// The download folder is the user's own: the package in it is run as this user (as root under sudo), so
// nobody else may be able to put a file there, replace one, or plant a link. On a shared temporary folder
// that means a folder named after the user, made with mode 0700, and checked before every use.

// The user's download folder under the temporary folder: `tempDir` + "/Brantmoor-" + the user id. Empty when
// `tempDir` is empty, so that nothing is ever placed at the file system's root.
QString userDownloadRoot(const QString &tempDir);

// The folder to hold the download folder in place of `root` (a user's download root as userDownloadRoot
// names it, or one this function gave before). `root` itself unless another user holds that name: in a
// shared temporary folder that name can then be neither used nor removed, and a private folder of this
// user's own beside it takes its place: one made earlier (so that a partial package in it is resumed),
// else a fresh one made the way mkdtemp does ("Brantmoor-" + the user id + "-" + six characters). `root`
// when no such folder can be had, so that its refusal names it.
QString ownDownloadRoot(const QString &root);

// The lock file of the product's installs in its download folder: one install of a product per user at a
// time, since two would write and run the same package file.
QString installLockPath(const QString &downloadDir);

// Makes the download folder and the user's folder that holds it (mode 0700) where they are missing, then
// checks both: real folders, not links, owned by this user, writable by no one else, with no folder above
// them that another user can change (Platform::isBeyondOthersReach). Returns the first path that fails,
// or an empty text when the folder may be used.
QString prepareDownloadFolder(const QString &downloadDir);

// The same check without making anything, and then the package: a regular file (not a link) owned by this
// user. Returns the first path that fails, or an empty text when the package may be run.
QString refusedPackagePath(const QString &downloadDir, const QString &filePath);
