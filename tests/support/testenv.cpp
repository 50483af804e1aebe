/*
 * Answers small questions about where the build lies and what the machine offers, and gives names
 * of this run's own. Paths come from compile-time definitions under the build directory; ownName
 * keeps its suffix in a static, so every call in one process appends the same one.
 */
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>

namespace TestEnv {

QString binaryDir()
{
    return QStringLiteral(KW_BINARY_DIR);
}

QString installerPath()
{
    return QDir(binaryDir()).filePath(QStringLiteral(KW_INSTALLER_NAME));
}

QString demoInstallerPath()
{
    return QDir(binaryDir()).filePath(QStringLiteral(KW_DEMO_INSTALLER_NAME));
}

QString programPath(const QString &name)
{
    return QDir(binaryDir()).filePath(QStringLiteral("tests/") + name);
}

quint16 freeLoopbackPort()
{
    QTcpServer server;
    // Port 0 lets the system pick; the server closes on return, so the port is free again, and 0
    // comes back when listening failed.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool underCi()
{
    return qgetenv("CI") == "true";
}

QString missingForButtonPresses()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display (run under xvfb-run)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed");
    return QString();
}

QString ownName(const QString &stem)
{
    // Always six digits, from 100000 to 999999: pid 4321 with draw 123456 turns "app" into
    // "app4321123456".
    static const QString own = QString::number(QCoreApplication::applicationPid())
                               + QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    return stem + own;
}

bool stepSucceeded(bool result, const char *step, const char *file, int line)
{
    // A failure already recorded keeps its own message, and a true result still counts as failed
    // after an earlier failure.
    if (!result && !QTest::currentTestFailed())
        QTest::qFail((QByteArray("step failed without saying why: ") + step).constData(), file, line);
    return result && !QTest::currentTestFailed();
}

} // namespace TestEnv
