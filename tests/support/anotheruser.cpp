#include "support/anotheruser.h"

#include <QProcess>

namespace AnotherUser {

bool run(const QStringList &command, QString *why)
{
    QProcess other;
    other.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(kId), QStringLiteral("--regid=%1").arg(kId),
                            QStringLiteral("--clear-groups")}
                    + command);
    const bool ran = other.waitForFinished(30000) && other.exitStatus() == QProcess::NormalExit
                     && other.exitCode() == 0;
    if (!ran && why)
        *why = other.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(other.readAllStandardError());
    return ran;
}

} // namespace AnotherUser
