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
#include "support/outsideinstall.h"
#include "support/recordedevents.h"
#include "support/testcertificates.h"
#include "support/testdata.h"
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

using namespace OutsideInstall;

constexpr int kRowMs = 90000;
// How long the row waits for one step of the installer to show from outside, and for its end.
constexpr int kStepMs = 30000;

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
    QProcessEnvironment env = prepareRow(dir, InstallerProcess::environmentIn(root.path()));
    QVERIFY(!env.isEmpty());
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
    // The earlier installation found on PATH gives the install folder: the user's own.
    const QString installDir = dir.filePath(QStringLiteral("installed/")) + appName;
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
            qInfo().noquote() << "installer output:\n" << TestData::fileContent(log);
    });

    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)), "Install did not show enabled");
    const QString argumentsFile = FakeProductPackage::argumentsFile(installDir);
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(argumentsFile).count('\n') == 4; },
                             remaining(step(row, kStepMs))),
             "the package's installer was not run with its four arguments");
    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)),
             "the completed window's Start Now did not show");
    QVERIFY2(installer.waitForFinished(remaining(step(row, kStepMs))),
             "the installer did not end after the product start");
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(installer.exitCode(), 0);
    QCOMPARE(TestData::fileContent(FakeProductPackage::startsFile(installDir)), QByteArray("started\n"));

    // The package was downloaded by the user, into its own folder, through the path the row names.
    const QString package = dir.filePath(QStringLiteral("tmp/Brantmoor-%1/%2/%3")
                                             .arg(AnotherUser::kId)
                                             .arg(appName, services.packageFileName()));
    QCOMPARE(TestData::fileContent(package), services.package());
    QCOMPARE(QFileInfo(package).ownerId(), uint(AnotherUser::kId));
    QCOMPARE(QFileInfo(installDir).ownerId(), uint(AnotherUser::kId));
    QCOMPARE(services.packageServer().engineGets() > 0, engine);
    QStringList expected{QStringLiteral("install_open"), QStringLiteral("install_click_install"),
                         QStringLiteral("install_start_download")};
    if (engine)
        expected << QStringLiteral("aria2_start_download");
    expected << QStringLiteral("install_start_setup") << QStringLiteral("install_finish")
             << QStringLiteral("install_launch");
    QStringList seen = receivedEventNames(services.eventSink());
    seen.removeAll(QStringLiteral("install_settings_language"));
    QCOMPARE(seen, expected);
}

QTEST_GUILESS_MAIN(tst_NormalUserInstall)
#include "tst_normaluserinstall.moc"
