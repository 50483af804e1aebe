#include "support/namedprocess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

bool startNamedProcess(QProcess &process, const QString &imageName)
{
    static QTemporaryDir folder;
    const QString copy = QDir(folder.path()).filePath(imageName);
    if (!QFile::exists(copy) && !QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), copy))
        return false;
    process.start(copy, {QStringLiteral("600")});
    return process.waitForStarted();
}
