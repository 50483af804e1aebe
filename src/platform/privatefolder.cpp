#include "privatefolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

uint currentUserId()
{
    return uint(::getuid());
}

FolderState folderState(const QString &path)
{
    if (path.isEmpty())
        return FolderState::Missing;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::Unreadable;
    if (S_ISLNK(info.st_mode))
        return FolderState::Link;
    if (!S_ISDIR(info.st_mode))
        return FolderState::NotFolder;
    if (info.st_uid != ::getuid())
        return FolderState::OtherOwner;
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return FolderState::OpenToOthers;
    return FolderState::Private;
}

FolderState makePrivateFolder(const QString &path)
{
    if (!path.isEmpty() && ::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST)
        return FolderState::Missing;
    return folderState(path);
}

bool isTakenByAnotherUser(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return info.st_uid != ::getuid();
}

QString makeFreshPrivateFolder(const QString &prefix)
{
    if (prefix.isEmpty())
        return QString();
    QByteArray name = QFile::encodeName(prefix) + "XXXXXX";
    // mkdtemp makes the folder with mode 0700 and never takes a name that exists, a link included.
    if (!::mkdtemp(name.data()))
        return QString();
    return QFile::decodeName(name);
}

bool isBeyondOthersReach(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    for (int i = 0; i <= parts.size(); ++i) {
        if (i > 0)
            folder += (i > 1 ? QStringLiteral("/") : QString()) + parts.at(i - 1);
        struct stat info;
        if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        if (info.st_uid != ::getuid() && info.st_uid != 0)
            return false;
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
            return false;
    }
    return true;
}

bool isOwnRegularFile(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

bool openWithoutFollowing(QFile &file, QIODevice::OpenMode mode)
{
    // The path is first opened with O_NOFOLLOW, which refuses a link and creates a missing file with mode
    // 0600, and nothing else (no truncation). QFile then opens it by name, so that it keeps the name its
    // users report; both must be the same file, or a link was put in its place meanwhile.
    const bool writing = mode & QIODevice::WriteOnly;
    const int probe = ::open(QFile::encodeName(file.fileName()).constData(),
                             O_CLOEXEC | O_NOFOLLOW | (writing ? O_WRONLY | O_CREAT : O_RDONLY), S_IRUSR | S_IWUSR);
    if (probe < 0)
        return false;
    struct stat before;
    const bool known = ::fstat(probe, &before) == 0;
    if (!known || !file.open(mode)) {
        ::close(probe);
        return false;
    }
    struct stat after;
    const bool same = ::fstat(file.handle(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino;
    ::close(probe);
    if (!same)
        file.close();
    return same;
}

bool truncateWithoutFollowing(const QString &path)
{
    QFile file(path);
    return openWithoutFollowing(file, QIODevice::WriteOnly | QIODevice::Truncate);
}

} // namespace Platform
