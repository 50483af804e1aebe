/*
 * Helpers for driving a real installer run from outside: deadline arithmetic for a row's time
 * budget, a call to the external pressbutton program, and preparation of a row folder whose fake
 * programs come first on PATH. prepareRow signals failure with an empty environment, which callers
 * must check before using it.
 */
#include "support/outsideinstall.h"

#include "core/appconfig.h"
#include "support/fakeproductpackage.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace OutsideInstall {

int remaining(const QDeadlineTimer &deadline)
{
    // Clamps an expired deadline to 0 ms and narrows the result to int.
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

QDeadlineTimer step(const QDeadlineTimer &row, int stepMs)
{
    // Takes the smaller of the step's own length and the row's remaining time, e.g. 3000 ms left
    // with a 5000 ms step gives a 3000 ms step deadline.
    return QDeadlineTimer(qMin(remaining(row), stepMs));
}

bool pressButton(const QString &colour, const QDeadlineTimer &deadline, const QString &windowClass)
{
    QProcess press;
    press.setProcessChannelMode(QProcess::ForwardedChannels);
    // Arguments are the window class (by default the demo installer's file name), the colour, the
    // minimum size of 200x24, and the whole seconds left, at least 1; 2500 ms left gives "2".
    press.start(TestEnv::programPath(QStringLiteral("pressbutton")),
                {windowClass.isEmpty() ? QFileInfo(TestEnv::demoInstallerPath()).fileName() : windowClass, colour,
                 QStringLiteral("200"), QStringLiteral("24"), QString::number(qMax(1, remaining(deadline) / 1000))});
    // It gives up by itself at the deadline; the margin is for its own start and end.
    return press.waitForFinished(remaining(deadline) + 5000) && press.exitStatus() == QProcess::NormalExit
        && press.exitCode() == 0;
}

bool writeScript(const QString &path, const QByteArray &text)
{
    // Only the owner may read, write or run the script.
    return FakeProductPackage::save(path, text)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment prepareRow(const QDir &dir, QProcessEnvironment env)
{
    for (const char *folder : {"installed", "bin"}) {
        if (!dir.mkpath(QLatin1String(folder)))
            return QProcessEnvironment();
    }
    const QString registered = dir.filePath(QStringLiteral("installed"));
    const QString browserLog = dir.filePath(QStringLiteral("browser.txt"));
    // An empty script named after the application with ".exe" in the "installed" folder stands for
    // the earlier installation.
    if (!writeScript(registered + QLatin1Char('/') + AppConfig::instance()->app_name + QStringLiteral(".exe"),
                     "#!/bin/sh\n")
        || !writeScript(dir.filePath(QStringLiteral("bin/xdg-open")),
                        "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(browserLog) + "'\n"))
        return QProcessEnvironment();
    // bin comes first so the fake xdg-open takes precedence over any system one, then "installed",
    // then the inherited PATH.
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + QLatin1Char(':') + registered
                                           + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    return env;
}

} // namespace OutsideInstall
