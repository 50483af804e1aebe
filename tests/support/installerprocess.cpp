#include "support/installerprocess.h"

#include "support/testcertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char *const kFolders[] = {"home", "data", "config", "cache", "runtime", "tmp"};

} // namespace

InstallerProcess::InstallerProcess(const QString &folder)
    : root(folder)
    , parentPid(QCoreApplication::applicationPid())
{
    if (root.isEmpty()) {
        own = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("kw-installer-XXXXXX")));
        root = own->path();
    }
    setProcessEnvironment(environmentIn(root));
}

InstallerProcess::~InstallerProcess()
{
    end();
}

QString InstallerProcess::folder(const QString &name) const
{
    return QDir(root).filePath(name);
}

void InstallerProcess::end()
{
    if (state() == QProcess::NotRunning)
        return;
    terminate();
    if (!waitForFinished(3000)) {
        kill();
        waitForFinished(5000);
    }
}

QProcessEnvironment InstallerProcess::environmentIn(const QString &root)
{
    const QDir dir(root);
    for (const char *name : kFolders)
        dir.mkpath(QLatin1String(name));
    // The runtime folder must be the user's alone, or Qt refuses it.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("SSL_CERT_FILE"), TestCertificates::shared().caCertificate());
    // The tests find its windows and press its buttons on the X display: a test process run offscreen
    // must not hand that choice down. Without a display there is nothing to find; the caller's stays.
    if (env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

void InstallerProcess::setupChildProcess()
{
    // In the child, before the installer's image replaces it: killed with the thread that started it.
    // Starts come from the test's main thread, which lives as long as the test process.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (qint64(::getppid()) != parentPid)
        ::_exit(127);
}
