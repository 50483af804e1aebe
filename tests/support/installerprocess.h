#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

// The real installer executable (or a copy of it) as a test starts it. It runs with folders of its own and
// on the X display through Qt's X11 plug-in, whatever the test process itself runs with, and it is ended on
// every way out of the test: when the object goes (a failed check returns early), and by the system when
// the test process dies first (a time-out aborts it). A run never leaves an installer behind that holds its
// single-instance channel, an engine port or its folders for the next one.
class InstallerProcess : public QProcess
{
public:
    // The folders lie under `folder` when one is given (starts that must share them, as a first and a
    // second instance do), else under a temporary folder of the object's own.
    explicit InstallerProcess(const QString &folder = QString());
    ~InstallerProcess() override;
    InstallerProcess(const InstallerProcess &) = delete;
    InstallerProcess &operator=(const InstallerProcess &) = delete;

    // One of the folders the environment names: "home", "data", "config", "cache", "runtime", "tmp".
    QString folder(const QString &name) const;

    // Asks it to end, kills it when it does not, and waits; nothing when it does not run.
    void end();

    // The test's environment with HOME, the XDG folders and TMPDIR under `root` (made here), the test
    // certificate authority trusted, and the X11 plug-in when there is a display. What every start gets unless the test sets another.
    static QProcessEnvironment environmentIn(const QString &root);

protected:
    void setupChildProcess() override;

private:
    std::unique_ptr<QTemporaryDir> own;
    QString root;
    qint64 parentPid = 0;
};
