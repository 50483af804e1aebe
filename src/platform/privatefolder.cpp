#include "privatefolder.h"

#include "safeopen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

uint currentUserId()
{
    // The effective id: what this process makes (files, folders, sockets) belongs to it, and the system
    // checks this process's access by it. A check against the real id would refuse the process's own
    // files wherever the two differ, and take files of the real user's for its own.
    return uint(::geteuid());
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
    if (info.st_uid != currentUserId())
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
    return info.st_uid != currentUserId();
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

QString ownFolderInPlaceOf(const QString &path)
{
    if (!isTakenByAnotherUser(path))
        return path;
    const QFileInfo taken(path);
    const QString stem = taken.fileName() + QLatin1Char('-');
    const QStringList earlier = taken.dir().entryList({stem + QStringLiteral("??????")},
                                                      QDir::Dirs | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : earlier) {
        const QString folder = taken.path() + QLatin1Char('/') + name;
        if (folderState(folder) == FolderState::Private)
            return folder;
    }
    const QString fresh = makeFreshPrivateFolder(path + QLatin1Char('-'));
    return fresh.isEmpty() ? path : fresh;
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
        if (info.st_uid != currentUserId() && info.st_uid != 0)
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
    return S_ISREG(info.st_mode) && info.st_uid == currentUserId();
}

bool openWithoutFollowing(QFile &file, QIODevice::OpenMode mode, WriteRefusal *refusal)
{
    WriteRefusal ignored;
    WriteRefusal &why = refusal ? *refusal : ignored;
    why = WriteRefusal();
    // The path is first opened safely, which refuses a link, creates a missing file with mode 0600 and
    // changes nothing else (no truncation), and refuses what is not a regular file: QFile, which opens it
    // next, would wait on a FIFO for ever. QFile opens it by name, so that it keeps the name its users
    // report; both must be the same file, or something was put in its place meanwhile. The probe asks for
    // the access QFile will ask for, so that the system refuses that access to the probe, whose error number
    // is read before any other call can change it: QFile tells only its own words.
    const bool writing = mode & QIODevice::WriteOnly;
    const int access = !writing ? O_RDONLY : (mode & QIODevice::ReadOnly) ? O_RDWR | O_CREAT : O_WRONLY | O_CREAT;
    QString reason;
    const int probe = safeOpen(file.fileName(), access, RegularFile, &reason);
    if (probe < 0) {
        // The system's error, or the check's own refusal (a link, a folder or a FIFO in the file's place).
        const int error = errno;
        why = error != 0 && error != ELOOP ? WriteRefusal::ofError(error) : WriteRefusal::failed(reason);
        return false;
    }
    struct stat before;
    if (::fstat(probe, &before) != 0) {
        why = WriteRefusal::ofError(errno);
        ::close(probe);
        return false;
    }
    if (!file.open(mode)) {
        // What refuses it now changed since the probe, or is Qt's own: the error number left now may be
        // another call's.
        why = WriteRefusal::failed(file.errorString());
        ::close(probe);
        return false;
    }
    struct stat after;
    const bool same = ::fstat(file.handle(), &after) == 0 && after.st_dev == before.st_dev && after.st_ino == before.st_ino;
    ::close(probe);
    if (!same) {
        file.close();
        why = WriteRefusal::failed(QStringLiteral("the file was replaced while it was being opened"));
    }
    return same;
}

bool truncateWithoutFollowing(const QString &path)
{
    QFile file(path);
    return openWithoutFollowing(file, QIODevice::WriteOnly | QIODevice::Truncate);
}

} // namespace Platform
