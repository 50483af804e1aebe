#include "folders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace Platform {

QString localAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
