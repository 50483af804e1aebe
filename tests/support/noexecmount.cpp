/*
 * Enters the process's own mount namespace, then mounts an empty tmpfs with noexec, nosuid and
 * nodev on a folder. Returns an empty string on success, else the failing step with errno text.
 */
#include "support/noexecmount.h"

#include "support/ownmounts.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace NoexecMount {

QString mountOn(const QString &folder)
{
    const QString entered = OwnMounts::enterOwnNamespace();
    if (!entered.isEmpty())
        return entered;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                "mode=1777,size=64m")
        != 0)
        return QStringLiteral("mount -t tmpfs -o noexec: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

} // namespace NoexecMount
