/*
 * Builds a throwaway ext4 disk for tests and can later make it fail. mountOn enters a private
 * mount namespace, sizes an image file, formats and loop-mounts it with external programs, then
 * opens its root to everyone. shutDown issues the ext4 shutdown request on the mounted folder.
 * Each step returns an empty string on success, or a message naming the step that failed, and the
 * first failure ends the call.
 */
#include "support/failingdisk.h"

#include "support/ownmounts.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The kernel's ext4 shutdown request and its "no log flush" flag (linux/ext4.h is not a public header).
constexpr unsigned long kExt4ShutdownRequest = 0x8004587DUL; // _IOR('X', 125, __u32)
constexpr unsigned int kShutdownNoLogFlush = 2;

// Runs `program` with `arguments`; empty when it ended well, else what it said.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Both output channels are merged so the message carries whatever the program printed; a
    // failed start, a crash, a non-zero exit or a wait over one minute all count as failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 %2: %3 %4")
            .arg(program, arguments.join(QLatin1Char(' ')), process.errorString(),
                 QString::fromLocal8Bit(process.readAll()).trimmed());
    return QString();
}

} // namespace

namespace FailingDisk {

QString mountOn(const QString &folder, const QString &image, qint64 bytes)
{
    const QString entered = OwnMounts::enterOwnNamespace();
    if (!entered.isEmpty())
        return entered;
    QFile file(image);
    // The image gets its full size without its bytes being written; mkfs.ext4 then formats it,
    // with -F so a plain file is accepted without a question.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(bytes))
        return QStringLiteral("image %1: %2").arg(image, file.errorString());
    file.close();
    QString why = run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (why.isEmpty())
        why = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"),
                                            QStringLiteral("loop,nosuid,nodev"), image, folder});
    if (!why.isEmpty())
        return why;
    // Mode 1777 applies to the mounted file system's root, so any user can create files there but
    // remove only their own.
    if (::chmod(QFile::encodeName(folder).constData(), 01777) != 0)
        return QStringLiteral("chmod 1777 %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

QString shutDown(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("open %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    unsigned int flags = kShutdownNoLogFlush;
    const int done = ::ioctl(fd, kExt4ShutdownRequest, &flags);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (done != 0)
        return QStringLiteral("shutdown of %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    return QString();
}

} // namespace FailingDisk
