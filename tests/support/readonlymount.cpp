/*
 * Makes a folder read-only for everyone by binding it onto itself and then remounting that bind
 * read-only, inside the process's own mount namespace; every failure comes back as a message
 * naming the failed step and the system error.
 */
#include "support/readonlymount.h"

#include "support/ownmounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace ReadOnlyMount {

QString mountOn(const QString &folder)
{
    const QString entered = OwnMounts::enterOwnNamespace();
    if (!entered.isEmpty())
        return entered;
    const QByteArray path = QFile::encodeName(folder);
    // A bind mount takes the read-only flag only when it is remounted.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("mount --bind: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        const QString why =
            QStringLiteral("mount -o remount,bind,ro: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Takes the bind from the first step away again, so that a failed remount does not leave a
        // plain writable bind in place.
        OwnMounts::unmount(folder);
        return why;
    }
    return QString();
}

} // namespace ReadOnlyMount
