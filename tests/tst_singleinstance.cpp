// One installer per executable file name: the local channel, the second start's hand-over and exit
// code, and bringing a top-level window forward through the platform layer.
// KW_TEST_RUN_SERIAL: starts a window manager on the shared display.
#include "platformgui/windowlookup.h"
#include "ui/singleapplication.h"

#include "support/anotheruser.h"
#include "support/installerprocess.h"
#include "support/testenv.h"
#include "support/windowmanager.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <unistd.h>

namespace {

// Position of a top-level window in the window manager's stacking order (bottom first), -1 if absent.
int stackingPosition(Platform::WindowId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    xprop.waitForFinished(5000);
    const QByteArray out = xprop.readAllStandardOutput();
    const QList<QByteArray> ids = out.mid(out.indexOf('#') + 1).split(',');
    for (int i = 0; i < ids.size(); ++i) {
        if (ids.at(i).trimmed().toUInt(nullptr, 16) == window)
            return i;
    }
    return -1;
}

// Whether the window system has told Qt that a window is minimised (a spontaneous state change), as
// opposed to the program having asked for it.
class WindowSystemStates : public QObject
{
public:
    explicit WindowSystemStates(QWindow *window) { window->installEventFilter(this); }
    bool minimised = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && event->spontaneous())
            minimised = static_cast<QWindow *>(watched)->windowStates().testFlag(Qt::WindowMinimized);
        return false;
    }
};

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartHandsOverLastArgument_data();
    void secondStartHandsOverLastArgument();
    void probeInstances();
    void foreignListenerInTheTemporaryFolder();
    void channelIsTheUsers_data();
    void channelIsTheUsers();
    void runtimeNameTakenByAnotherUser();
    void windowLookup();

private:
    QString copyAs(const QString &source, const QString &name);
    QTemporaryDir dir;
};

void tst_SingleInstance::initTestCase()
{
    QVERIFY(dir.isValid());
    // The channels of this test's instances, and those a killed one leaves, go with the test's folder: a
    // runtime folder of its own, which the instances it starts inherit (rows about the runtime folder set
    // their own).
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("runtime")));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

QString tst_SingleInstance::copyAs(const QString &source, const QString &name)
{
    const QString target = dir.filePath(name);
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return QString();
    QFile::setPermissions(target, QFile::permissions(source));
    return target;
}

void tst_SingleInstance::secondStartHandsOverLastArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("no arguments") << QStringList() << QByteArray();
    QTest::newRow("last argument only") << QStringList{"-type=1", "-log=/tmp/engine.log"}
                                        << QByteArray("-log=/tmp/engine.log");
    QTest::newRow("one argument") << QStringList{"-duration=5"} << QByteArray("-duration=5");
}

void tst_SingleInstance::secondStartHandsOverLastArgument()
{
    // This test plays the running installer: it holds the channel of a uniquely named copy of the
    // real executable (its demo build, which reaches no production host should it ever run on as a first
    // instance) and reads what the copy sends when started a second time.
    QFETCH(QStringList, arguments);
    const QString name = QStringLiteral("kw-setup-%1").arg(QRandomGenerator::global()->generate());
    const QString exe = copyAs(TestEnv::demoInstallerPath(), name);
    QVERIFY(!exe.isEmpty());

    // The copy runs with folders of its own; its channel is a socket in its runtime folder.
    InstallerProcess second;
    QLocalServer server;
    QVERIFY(server.listen(QDir(second.folder(QStringLiteral("runtime"))).filePath(name)));
    second.start(exe, arguments);
    QVERIFY(second.waitForStarted());
    QVERIFY(server.waitForNewConnection(10000));
    QLocalSocket *socket = server.nextPendingConnection();
    QByteArray received;
    while (socket->state() == QLocalSocket::ConnectedState || socket->bytesAvailable()) {
        socket->waitForReadyRead(200);
        received += socket->readAll();
        if (second.state() == QProcess::NotRunning && !socket->bytesAvailable())
            break;
    }
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255); // -1 as a process exit status
    QTEST(received, "written");
}

void tst_SingleInstance::probeInstances()
{
    const QString probe = TestEnv::programPath("instanceprobe");
    const QString name = QStringLiteral("kw-probe-%1").arg(QRandomGenerator::global()->generate());
    const QString first = copyAs(probe, name);
    QDir(dir.path()).mkdir("elsewhere");
    const QString sameNameElsewhere = copyAs(probe, "elsewhere/" + name);
    const QString otherName = copyAs(probe, name + "-other");
    QVERIFY(!first.isEmpty() && !sameNameElsewhere.isEmpty() && !otherName.isEmpty());

    auto startListening = [](QProcess &process, const QString &exe) {
        process.start(exe, QStringList());
        return process.waitForReadyRead(10000) && process.readLine().trimmed() == "listening";
    };

    QProcess running;
    QVERIFY(startListening(running, first));

    // The same file name in another folder shares the channel: it answers -1.
    QProcess second;
    second.start(sameNameElsewhere, {"-log=/tmp/x"});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitCode(), 255);

    // The running instance accepts connections one after the other and stays up.
    for (int i = 0; i < 2; ++i) {
        QLocalSocket client;
        client.connectToServer(singleApplication::singleInstanceChannel(name));
        QVERIFY(client.waitForConnected(2000));
        QVERIFY(client.waitForDisconnected(5000)); // closed by the running instance after at most 1000 ms
    }
    QCOMPARE(running.state(), QProcess::Running);

    // Another file name runs side by side.
    QProcess sideBySide;
    QVERIFY(startListening(sideBySide, otherName));

    // A killed instance leaves its channel name behind; the next start takes it over.
    running.kill();
    QVERIFY(running.waitForFinished(5000));
    QProcess successor;
    QVERIFY(startListening(successor, first));
    QProcess third;
    third.start(first, QStringList());
    QVERIFY(third.waitForFinished(30000));
    QCOMPARE(third.exitCode(), 255);

    for (QProcess *p : {&sideBySide, &successor}) {
        p->kill();
        p->waitForFinished(5000);
    }
}

void tst_SingleInstance::foreignListenerInTheTemporaryFolder()
{
    // Another user listening first where the channel used to be (the shared temporary folder, under the
    // executable's file name) neither stops a start nor hears from it.
    const QString name = QStringLiteral("kw-probe-%1").arg(QRandomGenerator::global()->generate());
    const QString exe = copyAs(TestEnv::programPath("instanceprobe"), name);
    QVERIFY(!exe.isEmpty());
    QLocalServer foreign;
    QVERIFY(foreign.listen(name));
    QCOMPARE(QFileInfo(foreign.fullServerName()).path(), QDir::tempPath());

    QProcess probe;
    probe.start(exe, {QStringLiteral("-log=/tmp/x")});
    QVERIFY(probe.waitForReadyRead(10000));
    QCOMPARE(probe.readLine().trimmed(), QByteArray("listening"));
    QVERIFY(!foreign.hasPendingConnections());
    probe.kill();
    probe.waitForFinished(5000);
}

void tst_SingleInstance::channelIsTheUsers_data()
{
    QTest::addColumn<QString>("runtime"); // what XDG_RUNTIME_DIR holds: "private", "open" or "unset"
    QTest::addColumn<bool>("ownFolder");  // the channel is in the installer's own folder under TMPDIR

    QTest::newRow("runtime folder") << "private" << false;
    QTest::newRow("no runtime folder") << "unset" << true;
    QTest::newRow("runtime folder open to all") << "open" << true;
}

void tst_SingleInstance::channelIsTheUsers()
{
    QFETCH(QString, runtime);
    QFETCH(bool, ownFolder);
    QTemporaryDir temp;
    QTemporaryDir runtimeDir;
    QVERIFY(temp.isValid() && runtimeDir.isValid());
    if (runtime == QLatin1String("open"))
        QVERIFY(QFile::setPermissions(runtimeDir.path(), QFileDevice::Permissions(0x7777)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    if (runtime == QLatin1String("unset"))
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());

    const QString name = QStringLiteral("kw-probe-%1").arg(QRandomGenerator::global()->generate());
    const QString exe = copyAs(TestEnv::programPath("instanceprobe"), name);
    QVERIFY(!exe.isEmpty());
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(exe, QStringList());
    QVERIFY(probe.waitForReadyRead(10000));
    QCOMPARE(probe.readLine().trimmed(), QByteArray("listening"));

    const QString folder = ownFolder ? temp.filePath(QStringLiteral("Brantmoor-runtime-%1").arg(::getuid()))
                                     : runtimeDir.path();
    const QFileInfo channel(folder + QLatin1Char('/') + name);
    const QFileDevice::Permissions others(0x0077);
    QVERIFY2(channel.exists(), qPrintable(channel.filePath()));
    QCOMPARE(channel.ownerId(), uint(::getuid()));
    QCOMPARE(channel.permissions() & others, QFileDevice::Permissions());
    const QFileInfo holder(folder);
    QVERIFY(holder.isDir() && !holder.isSymLink());
    QCOMPARE(holder.ownerId(), uint(::getuid()));
    QCOMPARE(holder.permissions() & others, QFileDevice::Permissions());
    QVERIFY(!QFileInfo::exists(runtimeDir.filePath(name)) || !ownFolder);

    probe.kill();
    probe.waitForFinished(5000);
}

void tst_SingleInstance::runtimeNameTakenByAnotherUser()
{
    // Without a runtime folder, another user who makes the installer's folder in the shared temporary folder
    // first must not switch the guard off: a private folder of the user's own beside it holds the channel,
    // and every later start finds it there.
    if (::geteuid() != 0)
        KW_SKIP_UNLESS_CI(QStringLiteral("a folder of another user can only be made as root"));
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString temp = base.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("tmp")));
    const QString taken = temp + QStringLiteral("/Brantmoor-runtime-%1").arg(::geteuid());
    QString why;
    QVERIFY2(AnotherUser::makeFolderFirst(temp, taken, true, &why), qPrintable(why));
    QCOMPARE(QFileInfo(taken).ownerId(), uint(AnotherUser::kId));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    const QString name = QStringLiteral("kw-probe-%1").arg(QRandomGenerator::global()->generate());
    const QString exe = copyAs(TestEnv::programPath("instanceprobe"), name);
    QVERIFY(!exe.isEmpty());
    const auto start = [&](QProcess &probe) {
        probe.setProcessEnvironment(env);
        probe.start(exe, QStringList());
    };
    QProcess first;
    start(first);
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("listening"));
    const auto end = qScopeGuard([&] {
        first.kill();
        first.waitForFinished(5000);
    });

    for (int i = 0; i < 2; ++i) {
        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 255);
    }

    const QStringList own = QDir(temp).entryList({QFileInfo(taken).fileName() + QStringLiteral("-*")},
                                                 QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(own.size(), 1);
    const QFileInfo holder(temp + QLatin1Char('/') + own.constFirst());
    QVERIFY(holder.isDir() && !holder.isSymLink());
    QCOMPARE(holder.ownerId(), uint(::geteuid()));
    QCOMPARE(holder.permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    QVERIFY(QFileInfo::exists(holder.filePath() + QLatin1Char('/') + name));
    // The other user's folder is left as it was.
    QCOMPARE(QFileInfo(taken).ownerId(), uint(AnotherUser::kId));
    QCOMPARE(QDir(taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList());
}

void tst_SingleInstance::windowLookup()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KW_SKIP_UNLESS_CI(QStringLiteral("needs an X11 display (run under xvfb-run)"));
    WindowManager wm;
    if (!wm.isRunning())
        KW_SKIP_UNLESS_CI("no window manager: " + wm.error());

    const QString windowClass = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString title = QStringLiteral("Lookup probe %1").arg(QRandomGenerator::global()->generate());
    QCOMPARE(Platform::findTopLevelWindow(windowClass, title), Platform::WindowId(0));

    QWidget window;
    window.setWindowTitle(title);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Platform::WindowId found = 0;
    QTRY_VERIFY((found = Platform::findTopLevelWindow(windowClass, title)) != 0);
    QCOMPARE(found, Platform::WindowId(window.winId()));
    QCOMPARE(Platform::findTopLevelWindow(windowClass + "x", title), Platform::WindowId(0));
    QCOMPARE(Platform::findTopLevelWindow(windowClass, title + "x"), Platform::WindowId(0));
    QVERIFY(!Platform::isWindowMinimised(found));

    // The window manager's iconify reaches Qt as property changes, which Qt reads as they stand when its
    // event loop gets to them; with a window manager that marks minimised windows hidden (one that ran
    // before this process started, say), it takes the window for minimised only while that mark is there.
    // A restore from outside before then leaves Qt no change to report, and its window would stay minimised
    // for good: the restore waits until Qt has heard of the iconify.
    WindowSystemStates reported(window.windowHandle());
    window.showMinimized();
    QTRY_VERIFY(Platform::isWindowMinimised(found));
    QTRY_VERIFY(reported.minimised);
    Platform::restoreWindow(found);
    QTRY_VERIFY(!Platform::isWindowMinimised(found));
    QTRY_VERIFY(!window.isMinimized());

    // A second window covers the first; bringing the first forward puts it back on top.
    QWidget other;
    other.setWindowTitle(title + " other");
    other.setGeometry(window.geometry());
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const Platform::WindowId otherId = Platform::WindowId(other.winId());
    QTRY_VERIFY(stackingPosition(otherId) > stackingPosition(found));
    Platform::bringToForeground(found);
    QTRY_VERIFY(stackingPosition(found) > stackingPosition(otherId));
}

QTEST_MAIN(tst_SingleInstance)
#include "tst_singleinstance.moc"
