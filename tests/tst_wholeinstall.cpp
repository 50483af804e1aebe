// A whole install through the real executable (its demo build) against the local demo services, with the
// package already where a finished download lies: "Install" pressed from outside on the X display, the
// package's installer run with its four arguments, the marker, the completed window, the product started
// once (by "Start Now" or by itself ten seconds later), the thanks page opened and the installer ended;
// and the install events the event log received, in order.
// The installer runs on an X server of this test's own, so that a press from outside lands on its window and
// never on another test's. KW_TEST_LOCK demo-ports: the demo services listen on the fixed ports the demo build
// names.
#include "core/appconfig.h"
#include "platformgui/windowlookup.h"
#include "support/demoservices.h"
#include "support/fakeproductpackage.h"
#include "support/installerprocess.h"
#include "support/outsideinstall.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"
#include "support/testdata.h"
#include "support/testenv.h"
#include "support/xserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <signal.h>

class tst_WholeInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void install_data();
    void install();
    void secondNameWhileInstalling();
    void fileSizeLimit_data();
    void fileSizeLimit();

private:
    QProcess xServer;
};

namespace {

using namespace OutsideInstall;

// How long a row waits for one step of the installer to show from outside (a button, the package's run),
// and for its end, which comes up to ten seconds after the completion by itself: several times what each
// takes.
constexpr int kStepMs = 30000;
constexpr int kEndMs = 45000;

// The row's folders (see OutsideInstall::prepareRow) and the environment the installer starts with.
QProcessEnvironment prepareRow(const QDir &dir, const InstallerProcess &installer)
{
    QProcessEnvironment env = OutsideInstall::prepareRow(dir, installer.processEnvironment());
    if (!env.isEmpty())
        env.insert(QStringLiteral("FAKE_PACKAGE_DELAY"), QStringLiteral("1"));
    return env;
}

// One row's installer: its folders under a temporary folder of the row's own, the demo services with a
// product name of this run's, and the installer's output in "installer.log", shown when the row failed.
// The installer is ended when the row ends.
struct DemoRow
{
    DemoRow() = default;
    ~DemoRow()
    {
        installer.end();
        if (QTest::currentTestFailed())
            qInfo().noquote() << "installer output:\n" << TestData::fileContent(log);
    }

    // Starts `program` with `arguments` in the row's folders.
    bool start(const QString &program, const QStringList &arguments)
    {
        return TestEnv::checked([&] {
            QVERIFY(root.isValid());
            QVERIFY2(services.isListening(), qPrintable(services.error()));
            const QProcessEnvironment env = prepareRow(dir, installer);
            QVERIFY(!env.isEmpty());
            installer.setProcessEnvironment(env);
            installer.setStandardOutputFile(log);
            installer.setStandardErrorFile(log, QIODevice::Append);
            installer.start(program, arguments);
            QVERIFY(installer.waitForStarted());
        });
    }

    // The product the configuration names, which the installer ends by that name on the whole machine: one
    // of this run's own. The installer's built-in name only finds the earlier installation on PATH.
    const QString appName = TestEnv::ownName(AppConfig::instance()->app_name);
    QTemporaryDir root;
    const QDir dir{root.path()};
    InstallerProcess installer{root.path()};
    const QString marker = dir.filePath(QStringLiteral("data/") + appName + QStringLiteral(".conf"));
    DemoServices services{appName, QStringLiteral("1.0.0"), marker};
    const QString installDir = dir.filePath(QStringLiteral("installed/")) + appName;
    const QString log = dir.filePath(QStringLiteral("installer.log"));
};

} // namespace

void tst_WholeInstall::initTestCase()
{
    const QString missing = TestEnv::missingForButtonPresses();
    if (!missing.isEmpty())
        KW_SKIP_UNLESS_CI(missing);
    // The installer and the presses (processes of their own) take this display from the environment.
    const QByteArray display = startXServer(xServer);
    QVERIFY2(!display.isEmpty(), "Xvfb did not start");
    qputenv("DISPLAY", display);
    AppConfig::instance()->load();
}

void tst_WholeInstall::cleanupTestCase()
{
    xServer.kill();
    xServer.waitForFinished();
}

void tst_WholeInstall::install_data()
{
    QTest::addColumn<bool>("pressStartNow");
    QTest::newRow("Start Now") << true;
    QTest::newRow("automatic start") << false;
}

void tst_WholeInstall::install()
{
    QFETCH(bool, pressStartNow);
    const AppConfig &product = *AppConfig::instance();
    // Every wait of the row takes from one limit, several times what a whole row takes and well inside
    // QtTest's 300 s a test function: a step that never comes fails the row with its reason soon, instead of
    // aborting the test process.
    const QDeadlineTimer row(90000);

    DemoRow demo;
    DemoServices &services = demo.services;
    InstallerProcess &installer = demo.installer;
    const QString &appName = demo.appName;
    const QString &marker = demo.marker;
    const QString &installDir = demo.installDir;
    QVERIFY(!services.placePackage(demo.dir.filePath(QStringLiteral("tmp"))).isEmpty());
    const QString browserLog = demo.dir.filePath(QStringLiteral("browser.txt"));
    KW_STEP(demo.start(TestEnv::demoInstallerPath(), QStringList()));

    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)), "Install did not show enabled");

    const QString argumentsFile = FakeProductPackage::argumentsFile(installDir);
    // qWaitFor, not QTRY_VERIFY_WITH_TIMEOUT: that one waits twice its limit again after a failure.
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(argumentsFile).count('\n') == 4; },
                             remaining(step(row, kStepMs))),
             "the package's installer was not run with its four arguments");
    QCOMPARE(QString::fromUtf8(TestData::fileContent(argumentsFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({QStringLiteral("/S"), QStringLiteral("-path="), installDir,
                          QStringLiteral("-language=English")}));

    if (pressStartNow)
        QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)),
                 "the completed window's Start Now did not show");

    QVERIFY2(installer.waitForFinished(remaining(step(row, kEndMs))),
             "the installer did not end after the product start");
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(installer.exitCode(), 0);

    QCOMPARE(TestData::fileContent(FakeProductPackage::startsFile(installDir)), QByteArray("started\n"));
    // The installer lives on past a file-size limit; what it starts gets the signal's default as usual.
    bool mask = false;
    const qulonglong ignored =
        TestData::fileContent(FakeProductPackage::ignoredSignalsFile(installDir)).trimmed().toULongLong(&mask, 16);
    QVERIFY(mask);
    QVERIFY2(!(ignored & (1ULL << (SIGXFSZ - 1))), "the package's installer was started with SIGXFSZ ignored");
    QCOMPARE(TestData::fileContent(browserLog),
             services.configuration().value(QStringLiteral("thanksPage")).toString().toUtf8() + '\n');
    QVERIFY2(!QFile::exists(marker), "the marker seen is deleted");

    const QStringList expected{QStringLiteral("install_open"), QStringLiteral("install_click_install"),
                               QStringLiteral("install_start_setup"), QStringLiteral("install_finish"),
                               QStringLiteral("install_launch")};
    QCOMPARE(receivedEventNames(services.eventSink()), expected);
    const QJsonObject finish = QJsonDocument::fromJson(services.eventSink().requests().at(3).body).object();
    bool seconds = false;
    finish.value(QStringLiteral("remark")).toString().toUInt(&seconds);
    QVERIFY2(seconds, "install_finish carries the seconds since the probe");
    QCOMPARE(finish.value(QStringLiteral("product")).toString(), appName);
    QCOMPARE(services.configService().requestCount(), 1);
}

void tst_WholeInstall::secondNameWhileInstalling()
{
    // A browser saves a second download of the installer as "kestrowan-setup-demo(1)": both windows run (the
    // channel is named after the file name). Install in the second while the first installs says that an
    // installation is under way and takes nothing of the first's: one package run, one finish, one exit 0.
    // The second window's configuration arrives after the first's package has written its marker and before
    // the first has seen it (a busy machine: the first is held still from its package's start until the
    // second has answered). The marker then looks like an earlier run's; the second must leave it alone.
    const AppConfig &product = *AppConfig::instance();
    const QString appName = TestEnv::ownName(product.app_name);
    const QDeadlineTimer row(90000);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    InstallerProcess first(root.path());
    InstallerProcess second(root.path());
    const QString marker = dir.filePath(QStringLiteral("data/") + appName + QStringLiteral(".conf"));
    DemoServices services(appName, QStringLiteral("1.0.0"), marker);
    QVERIFY2(services.isListening(), qPrintable(services.error()));
    QVERIFY(!services.placePackage(dir.filePath(QStringLiteral("tmp"))).isEmpty());
    const QProcessEnvironment env = prepareRow(dir, first);
    QVERIFY(!env.isEmpty());
    const QString installDir = dir.filePath(QStringLiteral("installed/")) + appName;

    const QString executable = TestEnv::demoInstallerPath();
    const QString secondName = QFileInfo(executable).fileName() + QStringLiteral("(1)");
    QVERIFY(dir.mkpath(QStringLiteral("downloads")));
    const QString copy = dir.filePath(QStringLiteral("downloads/") + secondName);
    QVERIFY(QFile::copy(executable, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString firstLog = dir.filePath(QStringLiteral("first.log"));
    const QString secondLog = dir.filePath(QStringLiteral("second.log"));
    for (const auto &[installer, log] : {std::make_pair(&first, firstLog), std::make_pair(&second, secondLog)}) {
        installer->setProcessEnvironment(env);
        installer->setStandardOutputFile(log);
        installer->setStandardErrorFile(log, QIODevice::Append);
    }
    auto cleanup = qScopeGuard([&] {
        first.end();
        second.end();
        if (QTest::currentTestFailed())
            qInfo().noquote() << "first installer:\n" << TestData::fileContent(firstLog) << "\nsecond installer:\n"
                              << TestData::fileContent(secondLog);
    });

    first.start(executable, QStringList());
    QVERIFY(first.waitForStarted());
    const pid_t firstPid = pid_t(first.processId());
    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)), "the first window's Install did not show");
    const QString argumentsFile = FakeProductPackage::argumentsFile(installDir);
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(argumentsFile).count('\n') == 4; },
                             remaining(step(row, kStepMs))),
             "the first window did not run the package's installer");
    QCOMPARE(::kill(firstPid, SIGSTOP), 0);
    // Declared after `cleanup`, so it runs first: a held process would not hear the request to end.
    auto goOn = qScopeGuard([firstPid] { ::kill(firstPid, SIGCONT); });
    QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(marker); }, remaining(step(row, kStepMs))),
             "the package wrote no marker");

    second.start(copy, QStringList());
    QVERIFY(second.waitForStarted());
    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs), secondName),
             "the second window's Install did not show");
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(secondLog).contains("is already under way"); },
                             remaining(step(row, kStepMs))),
             "the second window did not say that an installation is under way");
    QVERIFY2(QFile::exists(marker), "the second window removed the first's marker");
    QCOMPARE(::kill(firstPid, SIGCONT), 0);
    goOn.dismiss();

    // The first window's end, each part waited for by its own sign: its completed window (install_finish),
    // the product it starts by itself ten seconds later, and its exit two seconds after that. A part that
    // never comes is named, and none waits for another's time.
    const auto finishes = [&] { return receivedEventNames(services.eventSink()).contains(QStringLiteral("install_finish")); };
    QVERIFY2(QTest::qWaitFor(finishes, remaining(step(row, kStepMs))), "the first window did not see its marker");
    const QString startsFile = FakeProductPackage::startsFile(installDir);
    QVERIFY2(QTest::qWaitFor([&] { return !TestData::fileContent(startsFile).isEmpty(); }, remaining(step(row, kStepMs))),
             "the first window did not start the product");
    QVERIFY2(first.waitForFinished(remaining(step(row, kStepMs))), "the first installer did not end after the product start");
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(TestData::fileContent(startsFile), QByteArray("started\n"));
    // The second one is still there, with its message, and has run nothing.
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(TestData::fileContent(argumentsFile).count('\n'), 4);
    const QStringList names = receivedEventNames(services.eventSink());
    QCOMPARE(names.count(QStringLiteral("install_click_install")), 2);
    QCOMPARE(names.count(QStringLiteral("install_start_setup")), 1);
    QCOMPARE(names.count(QStringLiteral("install_finish")), 1);
    QCOMPARE(names.count(QStringLiteral("install_fail")), 0);
}

void tst_WholeInstall::fileSizeLimit_data()
{
    QTest::addColumn<bool>("engine");
    QTest::newRow("engine") << true;
    QTest::newRow("plain") << false;
}

void tst_WholeInstall::fileSizeLimit()
{
    // The user's file-size limit (`ulimit -f`, here through prlimit) is below the package's size: the write
    // that reaches it is refused by the system, which would otherwise end the installer with SIGXFSZ. The
    // installer lives on and says why the package cannot be saved (the system's words), records install_fail
    // once and asks the server for nothing more until the user does.
    QFETCH(bool, engine);
    const AppConfig &product = *AppConfig::instance();
    const QDeadlineTimer row(90000);
    constexpr qint64 kLimit = 4000000;

    DemoRow demo;
    DemoServices &services = demo.services;
    InstallerProcess &installer = demo.installer;
    const QString &log = demo.log;
    // The package, padded past the limit with comment lines after the script's end.
    QByteArray package = services.package() + "\nexit 0\n";
    while (package.size() < 3 * kLimit)
        package += "# " + QByteArray(78, 'x') + '\n';
    PackageServer &server = services.packageServer();
    server.addResource(QStringLiteral("/download/") + services.packageFileName(), package);
    QJsonObject configuration = services.configuration();
    configuration.insert(QStringLiteral("md5"), QString::fromLatin1(FakeProductPackage::md5(package)));
    services.setConfiguration(configuration);

    QStringList arguments{QStringLiteral("--fsize=%1").arg(kLimit), QStringLiteral("--"), TestEnv::demoInstallerPath()};
    if (!engine)
        arguments << QStringLiteral("-type=1");
    KW_STEP(demo.start(QStringLiteral("prlimit"), arguments));

    QVERIFY2(pressButton(product.normal_color, step(row, kStepMs)), "Install did not show enabled");
    const QByteArray said = "[setup]:the download stopped: its file cannot be written in";
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(log).contains(said) || installer.state() != QProcess::Running; },
                             remaining(step(row, kStepMs))),
             qPrintable(QStringLiteral("no word of the refusal; package requests: %1").arg(server.requests().size())));
    QVERIFY2(installer.state() == QProcess::Running, "the installer ended");
    // The box names the folder and gives the system's own reason.
    const QByteArray reason = QByteArray(std::strerror(EFBIG));
    QVERIFY2(QTest::qWaitFor([&] { return TestData::fileContent(log).contains("(failed: " + reason + ")"); }, 5000),
             qPrintable(TestData::fileContent(log)));
    const QString windowClass = QFileInfo(TestEnv::demoInstallerPath()).fileName();
    QVERIFY2(QTest::qWaitFor([&] { return Platform::findTopLevelWindow(windowClass, QStringLiteral("Information")); },
                             5000),
             "no message box");
    const int requests = server.requests().size();
    QTest::qWait(2000);
    QCOMPARE(server.requests().size(), requests);
    QVERIFY(installer.state() == QProcess::Running);
    const QStringList names = receivedEventNames(services.eventSink());
    QCOMPARE(names.count(QStringLiteral("install_fail")), 1);
    QVERIFY(!names.contains(QStringLiteral("install_start_setup")));
}

QTEST_GUILESS_MAIN(tst_WholeInstall)
#include "tst_wholeinstall.moc"
