#pragma once

#include <QString>

// A folder on a file system that cannot run programs, as hardened machines mount /tmp: an empty tmpfs
// mounted noexec in a mount namespace of this process's own, which no other process sees. Root only.
namespace NoexecMount {

// Moves this process into a mount namespace of its own whose mounts reach no other process (once; later
// calls tell the first one's result). It holds for the calling thread and the threads and programs it starts
// from then on: call it from the main thread before the threads that write or run the test's files start
// (the download engine's). Empty when done, else why not.
QString enterOwnNamespace();

// Mounts an empty tmpfs with noexec (mode 1777, as /tmp) on `folder`, which must exist. Empty when done,
// else why not.
QString mountOn(const QString &folder);

// Takes the mount away again (lazily, when files in it are still open). False when it cannot.
bool unmount(const QString &folder);

} // namespace NoexecMount
