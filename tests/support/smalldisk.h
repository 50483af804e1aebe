#pragma once

#include <QString>
#include <QtGlobal>

// A small file system of a test's own, to be filled up: an empty tmpfs of a given size that programs may
// run from, mounted in this process's own mount namespace (OwnMounts::enterOwnNamespace, whose rules
// hold: enter it before the threads that write the test's files start). Root only.
namespace SmallDisk {

// Mounts an empty tmpfs of `bytes` (mode 1777, as /tmp) on `folder`, which must exist. Empty when done,
// else why not. OwnMounts::unmount takes it away again.
QString mountOn(const QString &folder, qint64 bytes);

// Writes the file `path` until its file system has no room left for a single byte more, as another program
// filling the disk would. The bytes written, or -1 when the file could not be made.
qint64 fill(const QString &path);

} // namespace SmallDisk
