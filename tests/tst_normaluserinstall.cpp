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

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

class tst_NormalUserInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void install_data();
    void install();
    void folderNotWritable_data();
    void folderNotWritable();
};

namespace {

using namespace OutsideInstall;

constexpr int kRowMs = 90000;
// How long the row waits for one step of the installer to show from outside, and for its end.
constexpr int kStepMs = 30000;

// One row: its folders, under the shared temporary folder itself (which every user can pass, whatever TMPDIR
// this test has), the demo services, and the demo installer run as the other user with its output in `log`.
// The installer is ended, and its output shown when the row failed, when the row ends.
struct UserRow
{
    UserRow() = default;
    ~UserRow()
    {
        installer.end();
        if (QTest::currentTestFailed())
            qInfo().noquote() << "installer output:\n" << TestData::fileContent(log);
    }

    // Starts the installer on the engine path or the plain one. `prepare` may change the user's folders
    // first (they are the user's by then).
    bool start(bool engine, const std::function<bool()> &prepare = {})
    {
        return TestEnv::checked([&] {
            QVERIFY(root.isValid());
            QProcessEnvironment env = prepareRow(dir, InstallerProcess::environmentIn(root.path()));
            QVERIFY(!env.isEmpty());
            const QString marker = dir.filePath(QStringLiteral("data/") + appName + QStringLiteral(".conf"));
            services = std::make_unique<DemoServices>(appName, QStringLiteral("1.0.0"), marker);
            QVERIFY2(services->isListening(), qPrintable(services->error()));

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
            env.insert(QStringLiteral("FAKE_PACKAGE_DELAY"), QStringLiteral("0.3"));
            QProcess chown;
            chown.start(QStringLiteral("chown"), {QStringLiteral("-R"),
                                                  QStringLiteral("%1:%1").arg(AnotherUser::kId), root.path()});
            QVERIFY(chown.waitForFinished() && chown.exitStatus() == QProcess::NormalExit && chown.exitCode() == 0);
            if (prepare)
                QVERIFY(prepare());

            installer.setProcessEnvironment(env);
            // Written by this test, not by the user: its folder is the user's to change.
            installer.setStandardOutputFile(log);
            installer.setStandardErrorFile(log, QIODevice::Append);
            const QStringList command = AnotherUser::commandLine(
                QStringList{executable} + (engine ? QStringList() : QStringList{QStringLiteral("-type=1")}));
            installer.start(command.constFirst(), command.mid(1));
            QVERIFY(installer.waitForStarted());
        });
    }

    // The folder the user's package is downloaded into.
    QString downloadFolder() const
    {
        return dir.filePath(QStringLiteral("tmp/Brantmoor-%1/%2").arg(AnotherUser::kId).arg(appName));
    }

    const QString appName = TestEnv::ownName(AppConfig::instance()->app_name);
    QTemporaryDir root{QStringLiteral("/tmp/kw-normaluser-XXXXXX")};
    const QDir dir{root.path()};
    // The earlier installation found on PATH gives the install folder: the user's own.
    const QString installDir = dir.filePath(QStringLiteral("installed/")) + appName;
    std::unique_ptr<DemoServices> services;
    InstallerProcess installer{root.path()};
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("installer.log"));
};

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
    const QDeadlineTimer row(kRowMs);
    UserRow user;
    KW_STEP(user.start(engine));
    const QString &installDir = user.installDir;
    DemoServices &services = *user.services;
    InstallerProcess &installer = user.installer;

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
    const QString package = user.downloadFolder() + QLatin1Char('/') + services.packageFileName();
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

void tst_NormalUserInstall::folderNotWritable_data()
{
    install_data();
}

// The user's download folder is there but closed to the user (mode 0500), as a user can leave it by mistake:
// the download stops at its first attempt and says which folder it is, and nothing asks the server again.
void tst_NormalUserInstall::folderNotWritable()
{
    QFETCH(bool, engine);
    const AppConfig &product = *AppConfig::instance();
    const QDeadlineTimer row(kRowMs);
    UserRow user;
    const QString folder = user.downloadFolder();
    KW_STEP(user.start(engine, [&] {
        const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
        const QByteArray own = QFile::encodeName(folder);
        return QDir().mkpath(folder) && ::chown(parent.constData(), AnotherUser::kId, AnotherUser::kId) == 0
               && ::chmod(parent.constData(), 0700) == 0 && ::chown(own.constData(), AnotherUser::kId, AnotherUser::kId) == 0
               && ::chmod(own.constData(), 0500) == 0;
    }));
    PackageServer &server = user.services->packageServer();

    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)), "Install did not show enabled");
    const QByteArray said = "[setup]:the download folder cannot be written: " + QFile::encodeName(folder);
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(user.log).contains(said); },
                             remaining(step(row, kStepMs))),
             qPrintable(QStringLiteral("no word of the folder; package requests: %1").arg(server.requests().size())));
    const int requests = server.requests().size();
    // Nothing starts again by itself.
    QTest::qWait(2000);
    QCOMPARE(server.requests().size(), requests);
    QVERIFY2(requests <= 6, qPrintable(QString::number(requests)));
    QCOMPARE(server.engineGets() > 0, engine);
    QVERIFY(!QFile::exists(FakeProductPackage::argumentsFile(user.installDir)));
    const QStringList seen = receivedEventNames(user.services->eventSink());
    QCOMPARE(seen.count(QStringLiteral("install_fail")), 1);
    QVERIFY(!seen.contains(QStringLiteral("install_start_setup")));
    QVERIFY(user.installer.state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(tst_NormalUserInstall)
#include "tst_normaluserinstall.moc"
