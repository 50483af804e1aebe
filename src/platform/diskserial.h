#pragma once

#include <QByteArray>
#include <QString>

// The serial number of the machine's first physical disk, as the disk reports it.
namespace Platform {

struct DiskSerial
{
    enum Status {
        Ok,         // the disk answered; `serial` may still be empty when it reports none
        CannotOpen, // no physical disk was found
        NoAnswer,   // the disk exists but none of the places that carry its serial could be read
    };
    Status status = CannotOpen;
    QByteArray serial; // bytes up to the first zero byte, leading and trailing blanks kept
};

// The first disk is the first entry, in name order, of <root>/sys/block that is backed by a device
// (loop, RAM and zram devices are not) and is not an optical or floppy drive. Its serial comes from
// the block device's "serial" file (virtio), the device's "serial" file (NVMe, MMC), the SCSI unit
// serial number page "vpd_pg80" (SATA, SAS, USB), or udev's ID_SERIAL_SHORT, in that order.
// `root` stands for "/"; tests point it at a prepared tree.
DiskSerial firstDiskSerial(const QString &root = QStringLiteral("/"));

} // namespace Platform
