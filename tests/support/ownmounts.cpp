#include "support/ownmounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>

namespace OwnMounts {

namespace {

QString lastError(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString enterOwnNamespace()
{
    static const QString result = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return lastError("unshare(CLONE_NEWNS)");
        // Mounts made from here on must not travel back to the machine's namespace (a shared "/").
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return lastError("making / private");
        return QString();
    }();
    return result;
}

bool unmount(const QString &folder)
{
    return ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0;
}

} // namespace OwnMounts
