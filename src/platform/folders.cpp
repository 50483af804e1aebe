#include "folders.h"

#include "privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace

QString temporaryFolder()
{
    // TMPDIR naming a folder that does not exist leaves Qt with an empty location: everything under it
    // would land at the file system's root.
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (isWritableFolder(temp))
        return QDir::fromNativeSeparators(temp);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache) || !QDir().mkpath(cache) || !isWritableFolder(cache))
        return QString();
    return QDir::fromNativeSeparators(cache);
}

QString runtimeFolder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && folderState(runtime) == FolderState::Private)
        return QDir::cleanPath(runtime);
    const QString temp = temporaryFolder();
    if (temp.isEmpty())
        return QString();
    const QString own = temp + QStringLiteral("/Brantmoor-runtime-") + QString::number(currentUserId());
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
