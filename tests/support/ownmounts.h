#pragma once

#include <QString>

// The mount namespace of this process's own, in which the tests' own mounts (NoexecMount, ReadOnlyMount,
// SmallDisk, FailingDisk) are made: no other process sees them. Root only.
namespace OwnMounts {

// Moves this process into a mount namespace of its own whose mounts reach no other process (once; later
// calls tell the first one's result). It holds for the calling thread and the threads and programs it starts
// from then on: call it from the main thread before the threads that write or run the test's files start
// (the download engine's). Empty when done, else why not.
QString enterOwnNamespace();

// Takes a mount of the tests' own away again (lazily, when files in it are still open). False when it cannot.
bool unmount(const QString &folder);

} // namespace OwnMounts
