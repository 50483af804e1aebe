/*
 * Gathers the parts of the machine's fingerprint from platform helpers: the disk serial, the
 * processor identifier and the system name, plus a table from Windows version numbers to names.
 * cpuId caches its text in a function-local static under a mutex, so the platform query runs once
 * per run.
 */
#include "devicefingerprint.h"

#include "platform/diskserial.h"
#include "platform/nulcut.h"
#include "platform/osname.h"
#include "platform/processorid.h"

#include <QMutex>
#include <QMutexLocker>

#include <iostream>

QString diskSerialNumber()
{
    const Platform::DiskSerial disk = Platform::firstDiskSerial();
    // Each status is handled: a failure prints one line and yields empty text.
    switch (disk.status) {
    case Platform::DiskSerial::CannotOpen:
        std::cerr << "Failed to access the hard disk." << std::endl;
        return QString();
    case Platform::DiskSerial::NoAnswer:
        std::cerr << "Failed to retrieve the hard disk serial number." << std::endl;
        return QString();
    case Platform::DiskSerial::Ok:
        break;
    }
    return QString::fromUtf8(disk.serial);
}

QString processorIdFromListing(const QString &listing)
{
    QString text = listing;
    // Example: " SerialNumber  ABC 12 " loses the word, and simplifying then gives "ABC 12".
    text.remove(QStringLiteral("serialnumber"), Qt::CaseInsensitive);
    text = text.simplified();
    // The result is never empty, so cpuId's empty check works as its "not yet computed" mark.
    return text.isEmpty() ? QStringLiteral("serialnumber") : text;
}

QString cpuId()
{
    static QMutex mutex;
    static QString value;
    QMutexLocker lock(&mutex);
    // The first call fills the value and every later call returns it.
    if (!value.isEmpty())
        return value;
    value = processorIdFromListing(QString::fromLocal8Bit(Platform::cutAtNul(Platform::processorIdText())));
    return value;
}

QByteArray osVersionName()
{
    return Platform::operatingSystemName();
}

const char *windowsVersionName(quint32 major, quint32 minor, quint32 build)
{
    static const char unknown[] = "Unknown Windows version";
    // Windows 11 still reports major version 10, so the build number tells the two apart: build
    // 19045 gives "Windows 10" and build 22631 gives "Windows 11".
    if (major == 10)
        return build < 22000 ? "Windows 10" : "Windows 11";
    if (major == 6) {
        switch (minor) {
        case 3: return "Windows 8.1";
        case 2: return "Windows 8";
        case 1: return "Windows 7";
        case 0: return "Windows Vista";
        default: return unknown;
        }
    }
    if (major == 5) {
        switch (minor) {
        case 2: return "Windows Server 2003 or Windows XP x64";
        case 1: return "Windows XP";
        default: return unknown;
        }
    }
    return unknown;
}
