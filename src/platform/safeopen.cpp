#include "safeopen.h"

#include "privatefolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int safeOpen(const QString &path, int flags, int checks, QString *why, mode_t mode)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return -1;
    };
    if (path.isEmpty()) {
        // Nothing was opened: no error of the system's says why, and none left from before may seem to.
        errno = 0;
        return refuse(QStringLiteral("no path"));
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        refuse(error == ELOOP ? QStringLiteral("it is a link") : QString::fromLocal8Bit(std::strerror(error)));
        errno = error;
        return -1;
    }
    struct stat status;
    QString reason;
    if (::fstat(fd, &status) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if ((checks & RegularFile) && !S_ISREG(status.st_mode))
        reason = QStringLiteral("not a regular file");
    else if ((checks & OwnFile) && status.st_uid != currentUserId())
        reason = QStringLiteral("owned by user %1").arg(status.st_uid);
    else if ((checks & SingleName) && status.st_nlink != 1)
        reason = QStringLiteral("the file has %1 names").arg(status.st_nlink);
    if (!reason.isEmpty()) {
        ::close(fd);
        refuse(reason);
        // What was opened is not what may be used: no error of the system's says why.
        errno = 0;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace Platform
