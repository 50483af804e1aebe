/*
 * Keeps one descriptor to a file opened through safeOpen, so that its size, reads, permission
 * change and any program started on it all reach that same file. HeldFile owns the descriptor and
 * closes it when the last shared pointer goes; InheritedDescriptor makes an inheritable copy
 * numbered 3 or above, never one of the standard streams, and the /proc/self/fd path it gives
 * names the file only while that copy lives.
 */
#include "heldfile.h"

#include "safeopen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::shared_ptr<HeldFile> HeldFile::open(const QString &path)
{
    const int fd = safeOpen(path, O_RDONLY, RegularFile | OwnFile);
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<HeldFile>(new HeldFile(fd, path));
}

HeldFile::HeldFile(int descriptor, const QString &path)
    : fd(descriptor)
    , name(path)
{
}

HeldFile::~HeldFile()
{
    ::close(fd);
}

qint64 HeldFile::size() const
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? qint64(info.st_size) : -1;
}

qint64 HeldFile::readAt(qint64 offset, char *data, qint64 length) const
{
    for (;;) {
        // Only an interrupted call is retried; a short read is returned as it is, so a caller
        // wanting more must ask again from the new offset.
        const ssize_t read = ::pread(fd, data, size_t(length), off_t(offset));
        if (read >= 0 || errno != EINTR)
            return qint64(read);
    }
}

bool HeldFile::makeOwnerExecutable() const
{
    struct stat info;
    // The 07777 mask keeps the permission, set-id and sticky bits and drops the file-type bits, so
    // 0644 becomes 0744.
    return ::fstat(fd, &info) == 0 && ::fchmod(fd, (info.st_mode & 07777) | S_IXUSR) == 0;
}

InheritedDescriptor::InheritedDescriptor(const HeldFile &file)
    // F_DUPFD leaves close-on-exec unset on the copy, unlike the held descriptor.
    : fd(::fcntl(file.descriptor(), F_DUPFD, 3))
{
}

InheritedDescriptor::~InheritedDescriptor()
{
    if (fd >= 0)
        ::close(fd);
}

QString InheritedDescriptor::path() const
{
    return QStringLiteral("/proc/self/fd/") + QString::number(fd);
}

} // namespace Platform
