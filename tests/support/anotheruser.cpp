/*
 * Runs commands as the other user by putting setpriv before them, which sets the real and
 * effective user and group ids to kId and clears supplementary groups. makeFolderFirst briefly
 * widens the permissions of the shared temporary folder and its parent so that user can create a
 * folder there, then narrows them again.
 */
#include "support/anotheruser.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace AnotherUser {

QStringList commandLine(const QStringList &command)
{
    // Killed when the test process ends, like the programs it starts as itself.
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--pdeathsig=KILL"), QStringLiteral("--reuid=%1").arg(kId),
                       QStringLiteral("--regid=%1").arg(kId), QStringLiteral("--clear-groups")}
           + command;
}

bool run(const QStringList &command, QString *why)
{
    QProcess other;
    const QStringList line = commandLine(command);
    other.start(line.constFirst(), line.mid(1));
    // Thirty seconds at most: a timeout, a crash and a non-zero exit all count as failure.
    const bool ran = other.waitForFinished(30000) && other.exitStatus() == QProcess::NormalExit
                     && other.exitCode() == 0;
    if (!ran && why)
        *why = other.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(other.readAllStandardError());
    return ran;
}

bool makeFolderFirst(const QString &sharedTemp, const QString &folder, bool keepShared, QString *why)
{
    const QByteArray root = QFile::encodeName(QFileInfo(sharedTemp).path());
    const QByteArray temp = QFile::encodeName(sharedTemp);
    // 0711 lets the other user pass through the parent without listing it; 01777 lets it create
    // entries in the sticky shared folder.
    if (::chmod(root.constData(), 0711) != 0 || ::chmod(temp.constData(), 01777) != 0) {
        if (why)
            *why = QStringLiteral("cannot open up %1").arg(sharedTemp);
        return false;
    }
    const bool made = run({QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0777"), folder}, why);
    // Permissions are narrowed again whether or not mkdir succeeded.
    if (!keepShared)
        ::chmod(temp.constData(), 0755);
    ::chmod(root.constData(), 0700);
    return made;
}

} // namespace AnotherUser
