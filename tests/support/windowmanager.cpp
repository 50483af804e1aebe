/*
 * Gives tests a window manager on the current X display. The constructor checks for a display and
 * for openbox and xprop, reuses a manager that already answers, or starts openbox and polls every
 * 50 ms for up to 10 seconds until it answers; reason is filled on each way out that leaves
 * running false. The destructor stops only an openbox this object started.
 */
#include "support/windowmanager.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

namespace {

bool windowManagerPresent()
{
    // A running EWMH window manager sets _NET_SUPPORTING_WM_CHECK on the root window, which xprop
    // then prints with "window id"; an xprop that hangs 5 seconds counts as no manager.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!xprop.waitForFinished(5000))
        return false;
    return xprop.readAllStandardOutput().contains("window id");
}

} // namespace

WindowManager::WindowManager()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        reason = QStringLiteral("no X display");
        return;
    }
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        reason = QStringLiteral("openbox or xprop is not installed");
        return;
    }
    if (windowManagerPresent()) { // one already runs: use it
        running = true;
        return;
    }
    process.start(openbox, {QStringLiteral("--sm-disable")});
    if (!process.waitForStarted(5000)) {
        reason = QStringLiteral("openbox did not start");
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (windowManagerPresent()) {
            running = true;
            return;
        }
        QThread::msleep(50);
    }
    reason = QStringLiteral("openbox did not take over the display");
}

WindowManager::~WindowManager()
{
    // Terminate first, kill after 5 seconds; nothing happens when an existing manager was reused
    // and the process never started.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
}
