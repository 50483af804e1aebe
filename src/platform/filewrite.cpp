#include "filewrite.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace Platform {

WriteRefusal writeRefusalOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return WriteRefusal::NoRoom;
    case EROFS:
    case EACCES:
    case EPERM:
        return WriteRefusal::NotWritable;
    default:
        return WriteRefusal::None;
    }
}

FileWrite writeAll(QFile &file, const QByteArray &bytes)
{
    FileWrite result;
    const int fd = file.handle();
    if (fd < 0)
        return result;
    // A write the disk can take only part of returns that part without an error; the next one says why.
    while (result.written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + result.written, size_t(bytes.size() - result.written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0) {
            const int error = errno;
            result.refusal = writeRefusalOf(error);
            result.why = QString::fromLocal8Bit(std::strerror(error));
        }
        if (step <= 0)
            break;
        result.written += step;
    }
    return result;
}

} // namespace Platform
