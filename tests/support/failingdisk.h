#pragma once

#include <QString>
#include <QtGlobal>

// A disk of a test's own that can be made to fail, as a dying disk does: a fresh ext4 file system in an
// image file, on a loop device, mounted in this process's own mount namespace (OwnMounts::enterOwnNamespace,
// whose rules hold). Shut down, every write to it (through files opened before too) fails with EIO. Root only,
// and only where loop devices can be had.
namespace FailingDisk {

// Makes an ext4 file system of `bytes` in the image file `image` and mounts it on `folder` (mode 1777, as
// /tmp), which must exist. Empty when done, else why not. OwnMounts::unmount takes it away again.
QString mountOn(const QString &folder, const QString &image, qint64 bytes);

// From now on the file system mounted on `folder` fails every read and write (EXT4_IOC_SHUTDOWN, without
// flushing its journal). Empty when done, else why not.
QString shutDown(const QString &folder);

} // namespace FailingDisk
