/*
 * Scans <root>/sys/block in name order and picks the first entry that isPhysicalDisk accepts, then
 * tries that disk's serial sources one after another through readFile, stopping at the first file
 * that opens. Plain sysfs text goes through attributeText, the VPD page through unitSerialPage,
 * and udevSerial is the last resort.
 */
#include "diskserial.h"

#include "nulcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform {

namespace {

bool readFile(const QString &path, QByteArray *contents)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *contents = file.readAll();
    return true;
}

// sysfs ends its text attributes with a line break; the blanks a disk pads its serial with are kept.
QByteArray attributeText(QByteArray contents)
{
    contents = cutAtNul(contents);
    // Only one final line break is chopped, so a serial padded with blanks keeps them.
    if (contents.endsWith('\n'))
        contents.chop(1);
    return contents;
}

// Unit Serial Number VPD page: a four-byte header whose last two bytes give the length that follows.
QByteArray unitSerialPage(const QByteArray &page)
{
    if (page.size() < 4)
        return QByteArray();
    // The length is big-endian: bytes 0x00 0x0C give 12, so mid(4, 12) takes the twelve serial
    // bytes, and mid stops early on a shorter page.
    const int length = (static_cast<unsigned char>(page.at(2)) << 8) | static_cast<unsigned char>(page.at(3));
    return cutAtNul(page.mid(4, length));
}

bool udevSerial(const QString &root, const QString &blockDir, QByteArray *serial)
{
    QByteArray dev;
    if (!readFile(blockDir + QStringLiteral("/dev"), &dev))
        return false;
    QByteArray data;
    // The dev attribute reads like "8:0\n"; trimmed, it names udev's record "b8:0".
    const QString dataPath = root + QStringLiteral("/run/udev/data/b") + QString::fromLatin1(dev.trimmed());
    if (!readFile(dataPath, &data))
        return false;
    static const QByteArray key("E:ID_SERIAL_SHORT=");
    for (const QByteArray &line : data.split('\n')) {
        if (line.startsWith(key)) {
            *serial = cutAtNul(line.mid(key.size()));
            return true;
        }
    }
    *serial = QByteArray();
    // A readable udev record without the key still counts as an answer, so the caller keeps Ok
    // with an empty serial.
    return true;
}

bool isPhysicalDisk(const QString &blockDir, const QString &name)
{
    if (name.startsWith(QLatin1String("sr")) || name.startsWith(QLatin1String("fd")))
        return false;
    return QFileInfo::exists(blockDir + QStringLiteral("/device"));
}

} // namespace

DiskSerial firstDiskSerial(const QString &root)
{
    DiskSerial result;
    const QDir blocks(root + QStringLiteral("/sys/block"));
    const QStringList names = blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QString disk;
    for (const QString &name : names) {
        if (isPhysicalDisk(blocks.filePath(name), name)) {
            disk = blocks.filePath(name);
            break;
        }
    }
    if (disk.isEmpty()) {
        result.status = DiskSerial::CannotOpen;
        return result;
    }

    QByteArray contents;
    // Ok is set first, so only a failing udev fallback turns it into NoAnswer; an empty but
    // readable serial file stays Ok.
    result.status = DiskSerial::Ok;
    if (readFile(disk + QStringLiteral("/serial"), &contents)
        || readFile(disk + QStringLiteral("/device/serial"), &contents)) {
        result.serial = attributeText(contents);
    } else if (readFile(disk + QStringLiteral("/device/vpd_pg80"), &contents)) {
        result.serial = unitSerialPage(contents);
    } else if (!udevSerial(root, disk, &result.serial)) {
        result.status = DiskSerial::NoAnswer;
    }
    return result;
}

} // namespace Platform
