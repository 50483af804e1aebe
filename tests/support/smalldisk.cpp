/*
 * Mounts a size-limited tmpfs over a test folder in the process's own mount namespace. It can also
 * fill a file on whatever file system holds that file until no single byte more fits, counting
 * what was written.
 */
#include "support/smalldisk.h"

#include "support/ownmounts.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace SmallDisk {

QString mountOn(const QString &folder, qint64 bytes)
{
    const QString entered = OwnMounts::enterOwnNamespace();
    if (!entered.isEmpty())
        return entered;
    const QByteArray options = "mode=1777,size=" + QByteArray::number(bytes);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
        != 0)
        return QStringLiteral("mount -t tmpfs -o %1: %2")
            .arg(QString::fromLatin1(options), QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

qint64 fill(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    qint64 written = 0;
    // Large blocks while they fit, then the last pages one by one.
    for (const int block : {1 << 20, 4096, 1}) {
        const QByteArray bytes(block, '\0');
        qint64 step = 0;
        // A write shorter than the block ends that block size. Its partial count still adds to the
        // total, while a failed write (-1) adds nothing because of qMax. The next, smaller block
        // size then takes over.
        while ((step = file.write(bytes)) == block)
            written += step;
        written += qMax<qint64>(0, step);
    }
    return written;
}

} // namespace SmallDisk
