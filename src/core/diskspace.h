#pragma once

#include <QString>
#include <QtGlobal>

// Free room on the volume of the install folder.

// Root path of the volume that holds the folder, or an empty text when the folder does not exist or its
// volume is not valid and ready.
QString storageRootPath(const QString &folder);

// Bytes available to this user (quotas honoured) on the folder's volume, or -1 when it cannot be read.
qint64 availableSpace(const QString &folder);

// Bytes that must stay free after the package.
constexpr qint64 kSpaceMargin = 10485760;

// Whether a package of `expectedSize` bytes leaves at least the margin free; an unreadable volume (-1)
// never does.
bool hasRoomForPackage(qint64 available, qint64 expectedSize);
