/*
 * Finds the volume that holds a folder and the bytes free on it, and decides whether a package
 * fits with a fixed margin left over. availableSpace goes through storageRootPath and opens the
 * root again, giving -1 on any failure, which hasRoomForPackage then refuses.
 */
#include "diskspace.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

QString storageRootPath(const QString &folder)
{
    if (!QDir(folder).exists()) {
        qDebug() << "Directory does not exist!";
        return QString();
    }
    const QStorageInfo storage(QFileInfo(folder).absoluteFilePath());
    if (storage.isValid() && storage.isReady())
        return storage.rootPath();
    qDebug() << "The storage is not available or invalid.";
    return QString();
}

qint64 availableSpace(const QString &folder)
{
    const QString root = storageRootPath(folder);
    if (root.isEmpty() || !QFileInfo::exists(root))
        return -1;
    const QStorageInfo storage(QFileInfo(root).absoluteFilePath());
    if (!storage.isValid() || !storage.isReady())
        return -1;
    const qint64 available = storage.bytesAvailable();
    qDebug() << "Directory:" << folder;
    // Integer division: 1048575 bytes is logged as 0 MB.
    qDebug() << "Available space:" << available / 1048576 << "MB";
    return available;
}

bool hasRoomForPackage(qint64 available, qint64 expectedSize)
{
    // Neither side is negative here, so the difference cannot overflow.
    if (available < 0 || expectedSize < 0)
        return false;
    // Example: 20971520 bytes free and a package of 10485760 bytes leave exactly the margin, which
    // passes, while one byte more in the package fails.
    return available - expectedSize >= kSpaceMargin;
}
