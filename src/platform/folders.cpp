#include "folders.h"

#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Platform {

QString localAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

namespace {

bool isWritableFolder(const QString &path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) != QLatin1String("/")
           && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0 && QFileInfo(path).isDir();
}

// The folder by its real path (links resolved, so that the names checked are the ones used afterwards)
// when this user may write in it and no other user can change it or any folder above it: another user
// who could rename a folder on the way could put a package of their own where the verified one lies.
// Empty otherwise.
QString usableFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    const QString real = QFileInfo(path).canonicalFilePath();
    if (!isWritableFolder(real) || !isBeyondOthersReach(real))
        return QString();
    return QDir::fromNativeSeparators(real);
}

QString usableCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache) || !makeFolderPath(cache))
        return QString();
    return usableFolder(cache);
}

} // namespace

bool makeFolderPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString &part : parts) {
        folder += part;
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0 && errno != EEXIST)
            return false;
        folder += QLatin1Char('/');
    }
    return QFileInfo(clean).isDir();
}

QString temporaryFolder()
{
    // TMPDIR naming a folder that does not exist leaves Qt with an empty location: everything under it
    // would land at the file system's root.
    const QString temp = usableFolder(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    if (!temp.isEmpty())
        return temp;
    return usableCacheFolder();
}

QString temporaryFolderForPrograms()
{
    // Hardened machines mount the temporary folder noexec: a package downloaded there could never start.
    const QString temp = temporaryFolder();
    if (temp.isEmpty() || !isMountedNoexec(temp))
        return temp;
    const QString cache = usableCacheFolder();
    if (!cache.isEmpty() && !isMountedNoexec(cache))
        return cache;
    return temp;
}

bool isMountedNoexec(const QString &folder)
{
    struct statvfs status;
    if (folder.isEmpty() || ::statvfs(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    return (status.f_flag & ST_NOEXEC) != 0;
}

QString runtimeFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && folderState(runtime) == FolderState::Private)
        return QDir::cleanPath(runtime);
    const QString temp = temporaryFolder();
    if (temp.isEmpty())
        return QString();
    // Another user who took the name first must not switch the guard off: a folder of the user's own
    // beside it, the one every start finds, holds the channel then.
    const QString own =
        ownFolderInPlaceOf(temp + QStringLiteral("/Brantmoor-runtime-") + QString::number(currentUserId()));
    return makePrivateFolder(own) == FolderState::Private ? own : QString();
}

QString programFilesFolder()
{
    const QString system = QStringLiteral("/opt");
    if (::access(QFile::encodeName(system).constData(), W_OK) == 0)
        return system;
    return QDir::homePath() + QStringLiteral("/.local/opt");
}

QString registeredAppPath(const QString &executableName)
{
    // A bare file name only: a name with a separator would be looked up relative to the current folder.
    if (executableName.isEmpty() || executableName.contains(QLatin1Char('/')))
        return QString();
    return QStandardPaths::findExecutable(executableName);
}

} // namespace Platform
