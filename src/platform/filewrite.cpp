#include "filewrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

WriteRefusal WriteRefusal::ofError(int error)
{
    Kind kind = Failed;
    switch (error) {
    case 0:
    case EINTR:
    case EAGAIN:
        return WriteRefusal();
    case ENOSPC:
    case EDQUOT:
        kind = NoRoom;
        break;
    case EROFS:
    case EACCES:
    case EPERM:
        kind = NotWritable;
        break;
    default:
        break;
    }
    return {kind, QString::fromLocal8Bit(std::strerror(error))};
}

QString WriteRefusal::kindName(Kind kind)
{
    switch (kind) {
    case None:
        return QString();
    case NoRoom:
        return QStringLiteral("noRoom");
    case NotWritable:
        return QStringLiteral("notWritable");
    case Failed:
        break;
    }
    return QStringLiteral("failed");
}

WriteRefusal::Kind WriteRefusal::kindNamed(const QString &name)
{
    for (const Kind kind : {None, NoRoom, NotWritable}) {
        if (name == kindName(kind))
            return kind;
    }
    return Failed;
}

WriteRefusal probeFolderWrite(const QString &folder, qint64 length)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // A file system that makes no unnamed files tells nothing this way.
        return error == EOPNOTSUPP || error == EINVAL ? WriteRefusal() : WriteRefusal::ofError(error);
    }
    WriteRefusal refusal;
    const char byte = 0;
    ssize_t written = -1;
    const off_t end = off_t(std::max<qint64>(length, 1) - 1);
    do
        written = ::pwrite(fd, &byte, 1, end);
    while (written < 0 && errno == EINTR);
    if (written < 0 || ::fsync(fd) != 0)
        refusal = WriteRefusal::ofError(errno);
    ::close(fd);
    return refusal;
}

FileWrite writeAll(QFile &file, const QByteArray &bytes)
{
    FileWrite result;
    const int fd = file.handle();
    if (fd < 0) {
        result.refusal = WriteRefusal::ofError(EBADF);
        return result;
    }
    // A write the disk can take only part of returns that part without an error; the next one says why.
    while (result.written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + result.written, size_t(bytes.size() - result.written));
        if (step < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (step < 0) {
            result.refusal = WriteRefusal::ofError(errno);
            break;
        }
        if (step == 0) {
            // Nothing taken and no error said: the file system will take no more.
            result.refusal = WriteRefusal::failed(QStringLiteral("the file system took no more of the file"));
            break;
        }
        result.written += step;
    }
    return result;
}

WriteRefusal closeWritten(QFile &file)
{
    if (!file.isOpen())
        return WriteRefusal();
    WriteRefusal refusal;
    // Qt tells a failed close in its words alone. The close of a second descriptor of the file makes the file
    // system write back as the last close would, and gives the system's number for what went wrong.
    const int copy = file.handle() >= 0 ? ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0) : -1;
    if (copy >= 0 && ::close(copy) != 0)
        refusal = WriteRefusal::ofError(errno);
    file.close();
    if (!refusal.refused() && file.error() != QFileDevice::NoError)
        refusal = WriteRefusal::failed(file.errorString());
    return refusal;
}

} // namespace Platform
