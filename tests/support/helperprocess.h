#pragma once

#include <QProcess>
#include <QStringList>

// A desktop program a test needs on its X display (a compositing manager, a tray host), run for the
// life of the object and ended by its own process id.
class HelperProcess
{
public:
    HelperProcess() = default;
    ~HelperProcess() { stop(); }

    // False, with error() telling why, when the program is not installed or does not start.
    bool start(const QString &program, const QStringList &arguments = {});
    void stop();
    QString error() const { return reason; }

private:
    QProcess process;
    QString reason;
};
