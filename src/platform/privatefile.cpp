#include "privatefile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

int openPrivateFile(const QString &path, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return -1;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no path"));
    // O_NONBLOCK: a FIFO planted in the file's place must not hold the installer until someone reads it.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ELOOP ? QStringLiteral("it is a link") : QString::fromLocal8Bit(std::strerror(error)));
    }
    // Checked on the open file itself: the path may be replaced at any moment, the file opened cannot.
    struct stat status;
    QString reason;
    if (::fstat(fd, &status) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(status.st_mode))
        reason = QStringLiteral("not a regular file");
    else if (status.st_uid != ::geteuid())
        reason = QStringLiteral("owned by user %1").arg(status.st_uid);
    else if (status.st_nlink != 1)
        reason = QStringLiteral("the file has %1 names").arg(status.st_nlink);
    if (!reason.isEmpty()) {
        ::close(fd);
        return refuse(reason);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace Platform
