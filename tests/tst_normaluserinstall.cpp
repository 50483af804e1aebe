// A whole install through the real executable (its demo build) run as a normal user, from an empty disk:
// the package downloaded by the engine or by the plain path, verified, made executable and run, up to the
// product start. Root ignores permission bits, so only such a user finds a package it can no longer read.
// The user is another local user (AnotherUser) with its home, data, runtime and temporary folders of its
// own; the executable, the certificate authority and the display's key are copied where it can reach them.
// KW_TEST_RUN_SERIAL: the demo services listen on the fixed ports the demo build names.
#include "core/appconfig.h"
#include "support/anotheruser.h"
#include "support/demoservices.h"
#include "support/fakeproductpackage.h"
#include "support/installerprocess.h"
#include "support/testcertificates.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class tst_NormalUserInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void install_data();
    void install();
};

namespace {

constexpr int kRowMs = 90000;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeScript(const QString &path, const QByteArray &text)
{
    return FakeProductPackage::save(path, text)
        && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

int remaining(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

// Presses the button drawn in the product colour in a shown window of the demo installer (see
// tests/programs/pressbutton); false when none showed before the deadline.
bool pressButton(const QString &colour, const QDeadlineTimer &deadline)
{
    QProcess press;
    press.setProcessChannelMode(QProcess::ForwardedChannels);
    press.start(TestEnv::programPath(QStringLiteral("pressbutton")),
                {QFileInfo(TestEnv::demoInstallerPath()).fileName(), colour, QStringLiteral("200"), QStringLiteral("24"),
                 QString::number(qMax(1, remaining(deadline) / 1000))});
    return press.waitForFinished(remaining(deadline) + 5000) && press.exitStatus() == QProcess::NormalExit
        && press.exitCode() == 0;
}

QStringList eventNames(const EventSink &sink)
{
    QStringList names;
    for (const EventSink::Request &request : sink.requests())
        names << QJsonDocument::fromJson(request.body).object().value(QStringLiteral("event_name")).toString();
    return names;
}

} // namespace

void tst_NormalUserInstall::initTestCase()
{
    const QString missing = TestEnv::missingForButtonPresses();
    if (!missing.isEmpty())
        KW_SKIP_UNLESS_CI(missing);
    if (::geteuid() != 0)
        KW_SKIP_UNLESS_CI(QStringLiteral("only root can run the installer as another user"));
    AppConfig::instance()->load();
}

void tst_NormalUserInstall::install_data()
{
    QTest::addColumn<bool>("engine");
    QTest::newRow("engine") << true;
    QTest::newRow("plain") << false;
}

void tst_NormalUserInstall::install()
{
    QFETCH(bool, engine);
    const AppConfig &product = *AppConfig::instance();
    const QString appName = TestEnv::ownName(product.app_name);
    const QDeadlineTimer row(kRowMs);

    // Under the shared temporary folder itself, which every user can pass, whatever TMPDIR this test has.
    QTemporaryDir root(QStringLiteral("/tmp/kw-normaluser-XXXXXX"));
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    for (const char *folder : {"installed", "bin"})
        QVERIFY(dir.mkpath(QLatin1String(folder)));
    QProcessEnvironment env = InstallerProcess::environmentIn(root.path());
    const QString marker = dir.filePath(QStringLiteral("data/") + appName + QStringLiteral(".conf"));

    DemoServices services(appName, QStringLiteral("1.0.0"), marker);
    QVERIFY2(services.isListening(), qPrintable(services.error()));

    // What the user runs and reads, copied to its folder: the build's own folder may be closed to it.
    const QString executable = dir.filePath(QFileInfo(TestEnv::demoInstallerPath()).fileName());
    QVERIFY(QFile::copy(TestEnv::demoInstallerPath(), executable));
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(QFile::copy(TestCertificates::shared().caCertificate(), ca));
    env.insert(QStringLiteral("SSL_CERT_FILE"), ca);
    if (env.contains(QStringLiteral("XAUTHORITY"))) {
        const QString key = dir.filePath(QStringLiteral("Xauthority"));
        QVERIFY(QFile::copy(env.value(QStringLiteral("XAUTHORITY")), key));
        env.insert(QStringLiteral("XAUTHORITY"), key);
    }
    // An earlier installation found on PATH gives the install folder: the user's own.
    const QString registered = dir.filePath(QStringLiteral("installed"));
    QVERIFY(writeScript(registered + QLatin1Char('/') + product.app_name + QStringLiteral(".exe"), "#!/bin/sh\n"));
    const QString installDir = registered + QLatin1Char('/') + appName;
    const QString browserLog = dir.filePath(QStringLiteral("browser.txt"));
    QVERIFY(writeScript(dir.filePath(QStringLiteral("bin/xdg-open")),
                        "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(browserLog) + "'\n"));
    env.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + QLatin1Char(':') + registered
                                           + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    env.insert(QStringLiteral("FAKE_PACKAGE_DELAY"), QStringLiteral("0.3"));
    QProcess chown;
    chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(AnotherUser::kId),
                                          root.path()});
    QVERIFY(chown.waitForFinished() && chown.exitStatus() == QProcess::NormalExit && chown.exitCode() == 0);

    InstallerProcess installer(root.path());
    installer.setProcessEnvironment(env);
    // Written by this test, not by the user: its folder is the user's to change.
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("installer.log"));
    installer.setStandardOutputFile(log);
    installer.setStandardErrorFile(log, QIODevice::Append);
    const QStringList command =
        AnotherUser::commandLine(QStringList{executable} + (engine ? QStringList() : QStringList{QStringLiteral("-type=1")}));
    installer.start(command.constFirst(), command.mid(1));
    QVERIFY(installer.waitForStarted());
    auto cleanup = qScopeGuard([&] {
        installer.end();
        if (QTest::currentTestFailed())
            qInfo().noquote() << "installer output:\n" << QString::fromLocal8Bit(readAll(log));
    });

    QVERIFY2(pressButton(product.normal_color, QDeadlineTimer(qMin(remaining(row), 30000))),
             "Install did not show enabled");
    const QString argumentsFile = FakeProductPackage::argumentsFile(installDir);
    QVERIFY2(QTest::qWaitFor([&] { return readAll(argumentsFile).count('\n') == 4; }, qMin(remaining(row), 30000)),
             "the package's installer was not run with its four arguments");
    QVERIFY2(pressButton(product.normal_color, QDeadlineTimer(qMin(remaining(row), 30000))),
             "the completed window's Start Now did not show");
    QVERIFY2(installer.waitForFinished(qMin(remaining(row), 30000)), "the installer did not end after the product start");
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(installer.exitCode(), 0);
    QCOMPARE(readAll(FakeProductPackage::startsFile(installDir)), QByteArray("started\n"));

    // The package was downloaded by the user, into its own folder, through the path the row names.
    const QString package = dir.filePath(QStringLiteral("tmp/Brantmoor-%1/%2/%3")
                                             .arg(AnotherUser::kId)
                                             .arg(appName, services.packageFileName()));
    QCOMPARE(readAll(package), services.package());
    QCOMPARE(QFileInfo(package).ownerId(), uint(AnotherUser::kId));
    QCOMPARE(QFileInfo(installDir).ownerId(), uint(AnotherUser::kId));
    QCOMPARE(services.packageServer().engineGets() > 0, engine);
    QStringList expected{QStringLiteral("install_open"), QStringLiteral("install_click_install"),
                         QStringLiteral("install_start_download")};
    if (engine)
        expected << QStringLiteral("aria2_start_download");
    expected << QStringLiteral("install_start_setup") << QStringLiteral("install_finish")
             << QStringLiteral("install_launch");
    QStringList seen = eventNames(services.eventSink());
    seen.removeAll(QStringLiteral("install_settings_language"));
    QCOMPARE(seen, expected);
}

QTEST_GUILESS_MAIN(tst_NormalUserInstall)
#include "tst_normaluserinstall.moc"
