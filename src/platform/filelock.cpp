#include "filelock.h"

#include "privatefile.h"

#include <cerrno>
#include <cstring>

#include <sys/file.h>
#include <unistd.h>

namespace Platform {

FileLock::FileLock(const QString &path)
{
    fd = openPrivateFile(path, &why);
    if (fd < 0)
        return;
    // flock belongs to the open file, not to the process: a second object of this process meets it too.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        result = Outcome::Taken;
        return;
    }
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error == EWOULDBLOCK) {
        result = Outcome::HeldElsewhere;
        return;
    }
    why = QString::fromLocal8Bit(std::strerror(error));
}

FileLock::~FileLock()
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace Platform
