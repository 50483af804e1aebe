/*
 * Finds the program on the PATH and starts it, leaving in reason why when it cannot; stop() asks
 * it to end and kills it only when it lingers.
 */
#include "support/helperprocess.h"

#include <QStandardPaths>

bool HelperProcess::start(const QString &program, const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        reason = program + QStringLiteral(" is not installed");
        return false;
    }
    // Only standard error goes to the test's own; standard output stays in the QProcess.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(path, arguments);
    if (!process.waitForStarted(5000)) {
        reason = program + QStringLiteral(" did not start");
        return false;
    }
    return true;
}

void HelperProcess::stop()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A program that ignores the request for 5 seconds is killed, and the second wait collects it.
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
}
