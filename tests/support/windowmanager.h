#pragma once

#include <QProcess>

// Runs Debian's openbox on the current X display for the life of the object (or uses the window
// manager that already runs there), for tests that need a
// window manager (iconify, restore, activation). Under bare Xvfb nothing manages windows.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    // False when openbox could not be started or did not take over the display in time.
    bool isRunning() const { return running; }
    QString error() const { return reason; }

private:
    QProcess process;
    bool running = false;
    QString reason;
};
