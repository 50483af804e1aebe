// Starting the download engine: the options it runs with, the free-port search from 6800, "-type=1", the
// executable's one export, and a clean end of the process while the engine thread runs.
// The port cases search from a base where 101 ports are free (6800 in a quiet machine's terms), so that
// an installer another program runs on 6800 does not get in the way.
// KW_TEST_RUN_SERIAL: holds 101 ports in a row and starts the installer, which searches from 6800.
#include "core/appconfig.h"
#include "engine/enginestart.h"
#include "platform/modulepath.h"
#include "platformgui/windowlookup.h"
#include "support/demoservices.h"
#include "support/fakeproductpackage.h"
#include "support/installerprocess.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"
#include "support/testcertificates.h"
#include "support/testengine.h"
#include "support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds TCP ports for as long as it lives: on all interfaces (IPv4 and IPv6), or on one address.
class HeldPorts
{
public:
    explicit HeldPorts(const QList<int> &ports, const QHostAddress &address = QHostAddress::Any)
    {
        for (int port : ports) {
            auto server = std::make_unique<QTcpServer>();
            if (server->listen(address, quint16(port)))
                servers.push_back(std::move(server));
            else
                failed.append(port);
        }
    }
    QList<int> failed;

    // What programs that connected to the held ports sent, for connections waiting to be taken.
    QByteArray received()
    {
        QByteArray data;
        for (const auto &server : servers) {
            while (server->hasPendingConnections() || server->waitForNewConnection(0)) {
                std::unique_ptr<QTcpSocket> socket(server->nextPendingConnection());
                if (!socket)
                    break;
                socket->waitForReadyRead(2000);
                data += "[connection to " + QByteArray::number(server->serverPort()) + "] " + socket->readAll();
            }
        }
        return data;
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> servers;
};

QList<int> portRange(int first, int last)
{
    QList<int> ports;
    for (int port = first; port <= last; ++port)
        ports.append(port);
    return ports;
}

QList<int> offsetPorts(QList<int> offsets, int base)
{
    for (int &port : offsets)
        port += base;
    return offsets;
}

// What the helper program printed: "name=value" lines.
QHash<QString, QString> readReport(QProcess &process)
{
    QHash<QString, QString> report;
    while (report.size() < 3 && (process.canReadLine() || process.waitForReadyRead(30000))) {
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            report.insert(line.left(equals), line.mid(equals + 1));
    }
    return report;
}

// How long a case waits for one step of the real installer (its start, its window, an install from a
// local server): several times what one takes, and the waits of a case together stay well within the
// limit of a test function.
constexpr int kInstallerMs = 30000;

// Ends a helper process that a failed check left running.
struct Reaper {
    QProcess &process;
    ~Reaper()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class tst_EngineStart : public QObject
{
    Q_OBJECT

    int base = -1;

private slots:
    void initTestCase();
    void secretAndProgram();
    void freePortSearch_data();
    void freePortSearch();
    void engineOffStartsNothing();
    void engineCannotRun_data();
    void engineCannotRun();
    void startedEngine_data();
    void startedEngine();
    void engineLog_data();
    void engineLog();
    void onlyExport();
    void installerEndsWithEngineRunning();
    void heldEnginePortTakesPlainPath();
};

void tst_EngineStart::initTestCase()
{
    QCOMPARE(rpcPort, 6800); // where every search starts until a port was found
    base = TestEngine::freePortBase(101);
    QVERIFY(base > 0);
}

// What the engine's options are is read back from the running engine (startedEngine); what is left is
// who the engine runs as and the secret it is given.
void tst_EngineStart::secretAndProgram()
{
    // The engine runs inside this executable: its program name is the module's own path.
    QCOMPARE(engineArguments(QString()).front(), Platform::modulePath().toStdString());
    QCOMPARE(Platform::modulePath(), QFile::encodeName(QCoreApplication::applicationFilePath()));
    // A secret long enough not to be guessed, the same for the whole run.
    QVERIFY(engineSecret().size() >= 32);
    QCOMPARE(engineSecret(), engineSecret());
}

void tst_EngineStart::freePortSearch_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<int>("found");

    // Ports as offsets from the base.
    QTest::newRow("first two held") << QList<int>{0, 1} << 2;
    QTest::newRow("every port held") << portRange(0, 100) << -1;
    QTest::newRow("only the last of the range free") << portRange(0, 99) << 100;
}

void tst_EngineStart::freePortSearch()
{
    QFETCH(QList<int>, held);
    QFETCH(int, found);
    rpcPort = base;
    HeldPorts ports(offsetPorts(held, base));
    QVERIFY2(ports.failed.isEmpty(), "another program holds a port of the range");
    QCOMPARE(findFreePort(), found < 0 ? -1 : base + found);
    rpcPort = 6800;
}

void tst_EngineStart::engineOffStartsNothing()
{
    // With the first port held, a port search would move the port; "-type=1" must not search at all.
    HeldPorts ports({base});
    QVERIFY(ports.failed.isEmpty());
    QProcess host;
    Reaper reaper{host};
    host.start(TestEnv::programPath("enginehost"), {"--rpc-base=" + QString::number(base), "-type=1"});
    QVERIFY(host.waitForStarted());
    const QHash<QString, QString> report = readReport(host);
    QCOMPARE(report.value("rpcPort").toInt(), base);
    QCOMPARE(report.value("engineThread"), QStringLiteral("0"));
    host.write("quit\n");
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 0);
}

void tst_EngineStart::engineCannotRun_data()
{
    QTest::addColumn<bool>("holdEveryPort");
    QTest::addColumn<QString>("heldOn");
    QTest::addColumn<QString>("logFolder");

    QTest::newRow("every port held") << true << QString() << QString();
    // Another program has 127.0.0.1 on every port of the search, and [::1] is left free.
    QTest::newRow("every port held on 127.0.0.1 alone") << true << QStringLiteral("127.0.0.1") << QString();
}

void tst_EngineStart::engineCannotRun()
{
    // The engine says why on standard error and its thread ends, while the process goes on, its downloads
    // take the plain path (nothing would answer the engine's JSON-RPC), and it ends normally.
    QFETCH(bool, holdEveryPort);
    QFETCH(QString, heldOn);
    QFETCH(QString, logFolder);
    HeldPorts ports(holdEveryPort ? portRange(base, base + 100) : QList<int>(),
                    heldOn.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(heldOn));
    QVERIFY2(ports.failed.isEmpty(), "another program holds a port of the range");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList arguments{"--rpc-base=" + QString::number(base)};
    if (!logFolder.isEmpty())
        arguments << "-log=" + dir.filePath(logFolder + "/engine.log");
    QProcess host;
    Reaper reaper{host};
    host.start(TestEnv::programPath("enginehost"), arguments);
    QVERIFY(host.waitForStarted());
    QCOMPARE(readReport(host).value("rpcPort").toInt(), base);
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += host.readAllStandardError()).endsWith("options.\n"), 20000);
    // Nothing of the engine serves anywhere else, on IPv6 loopback in particular (unless the test holds it).
    if (!holdEveryPort || !heldOn.isEmpty()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHostIPv6, quint16(base));
        QVERIFY2(!probe.waitForConnected(5000), "something answers on [::1] at the engine's port");
    }
    host.write("quit\n");
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    errors += host.readAllStandardError();
    QCOMPARE(errors, QByteArray("Exception caught\nThe download engine could not start over its options.\n"));
    QCOMPARE(host.readAllStandardOutput().trimmed(), QByteArray("engineEnabled=0"));
}

void tst_EngineStart::startedEngine_data()
{
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<int>("port");

    // Ports as offsets from the base.
    QTest::newRow("first two held") << QList<int>{0, 1} << QString() << false << 2;
    QTest::newRow("log path with spaces and non-ASCII letters")
        << QList<int>() << QStringLiteral("engine log ü Журнал.txt") << false << 0;
    QTest::newRow("process ends mid-download") << QList<int>() << QString() << true << 0;
}

void tst_EngineStart::startedEngine()
{
    QFETCH(QList<int>, held);
    QFETCH(QString, logName);
    QFETCH(bool, downloading);
    QFETCH(int, port);
    port += base;

    HeldPorts ports(offsetPorts(held, base));
    QVERIFY(ports.failed.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logPath = logName.isEmpty() ? QString() : dir.filePath(logName);

    QProcess host;
    Reaper reaper{host};
    QStringList arguments{"--rpc-base=" + QString::number(base)};
    if (!logPath.isEmpty())
        arguments << "-log=" + logPath;
    host.start(TestEnv::programPath("enginehost"), arguments);
    QVERIFY(host.waitForStarted());
    const QHash<QString, QString> report = readReport(host);
    QCOMPARE(report.value("rpcPort").toInt(), port);
    QCOMPARE(report.value("engineThread"), QStringLiteral("1"));
    const QString secret = report.value("secret");
    QVERIFY(secret.size() >= 32);

    // The engine of that process serves JSON-RPC on the port it was given, with the options it was started with.
    QJsonObject options;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(options = TestEngine::call("aria2.getGlobalOption", {}, secret, port).value("result").toObject()).isEmpty(),
        20000);
    QCOMPARE(options.value("rpc-listen-port").toString(), QString::number(port));
    QCOMPARE(options.value("split").toString(), QStringLiteral("10"));
    QCOMPARE(options.value("min-split-size").toString(), QStringLiteral("1048576"));
    QCOMPARE(options.value("file-allocation").toString(), QStringLiteral("none"));
    QCOMPARE(options.value("continue").toString(), QStringLiteral("true"));
    QCOMPARE(options.value("no-proxy").toString(), QStringLiteral("true"));
    QCOMPARE(options.value("rpc-allow-origin-all").toString(), QStringLiteral("false"));
    QCOMPARE(options.value("rpc-listen-all").toString(), QStringLiteral("false"));
    QCOMPARE(options.value("disable-ipv6").toString(), QStringLiteral("true"));
    for (const char *option : {"follow-torrent", "follow-metalink", "enable-dht", "enable-dht6", "bt-enable-lpd",
                               "enable-peer-exchange"})
        QCOMPARE(options.value(option).toString(), QStringLiteral("false"));
    // The engine writes to the file the installer opened, named through its descriptor.
    QCOMPARE(options.value("log").toString().startsWith("/proc/self/fd/"), !logPath.isEmpty());
    if (!logPath.isEmpty()) {
        QCOMPARE(options.value("log-level").toString(), QStringLiteral("debug"));
        QTRY_VERIFY(QFileInfo(logPath).size() > 0);
    }

    PackageServer server;
    if (downloading) {
        // A download the engine is busy with when the process ends.
        PackageServer::Faults slow;
        slow.firstByteDelayMs = 60000;
        server.addResource("/slow.bin", QByteArray(1 << 20, 'x'));
        server.setFaults("/slow.bin", slow);
        const QJsonObject added = TestEngine::call(
            "aria2.addUri", {QJsonArray{server.url("/slow.bin")}, QJsonObject{{"dir", dir.path()}}}, secret, port);
        QVERIFY(!added.value("result").toString().isEmpty());
        QVERIFY(server.waitForRequests(1));
    }

    host.write("quit\n");
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    QCOMPARE(host.readAllStandardError(), QByteArray());
    QCOMPARE(host.readAllStandardOutput().trimmed(), QByteArray("engineEnabled=1"));
}

void tst_EngineStart::engineLog_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("logged");

    // What lies at the log's path, in a folder every user may write in (sticky, as the shared temporary
    // folder is), when the engine starts.
    QTest::newRow("nothing: a new file") << QStringLiteral("nothing") << true;
    QTest::newRow("a file of the user's with earlier lines") << QStringLiteral("own file") << true;
    QTest::newRow("a link to a file of the user's") << QStringLiteral("link") << false;
    QTest::newRow("a second name of a file of the user's") << QStringLiteral("hard link") << false;
    QTest::newRow("a file another user made") << QStringLiteral("other user") << false;
    QTest::newRow("a missing folder") << QStringLiteral("missing folder") << false;
}

// The engine's log is the user's alone: made 0600, or an earlier log of the user's own that the engine
// adds to. A path where it would write elsewhere or into a file another user can read (a link, a second
// name of another file, another user's file) gives no log, a debug line, and an engine that runs all the
// same; nothing at the path or behind it changes.
void tst_EngineStart::engineLog()
{
    QFETCH(QString, place);
    QFETCH(bool, logged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir(dir.path()).mkdir("shared"));
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString logPath = place == "missing folder" ? shared + "/gone/engine.log" : shared + "/engine.log";
    // A file of the user's that a link or a second name may lead to.
    const QString target = dir.filePath("profile");
    const QByteArray targetText = "the user's own lines\n";
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::WriteOnly) && targetFile.write(targetText) == targetText.size());
    targetFile.close();
    const QByteArray earlier = "an earlier run's lines\n";

    if (place == "own file") {
        QFile file(logPath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    } else if (place == "link") {
        QVERIFY(QFile::link(target, logPath));
    } else if (place == "hard link") {
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(logPath).constData()), 0);
    } else if (place == "other user") {
        if (::geteuid() != 0)
            KW_SKIP_UNLESS_CI(QStringLiteral("a file of another user can only be made as root"));
        QProcess other;
        other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "touch", logPath});
        QVERIFY(other.waitForFinished(30000));
        QVERIFY2(other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0,
                 other.readAllStandardError().constData());
        QCOMPARE(QFileInfo(logPath).ownerId(), uint(65534));
    }

    QProcess host;
    Reaper reaper{host};
    host.start(TestEnv::programPath("enginehost"), {"--rpc-base=" + QString::number(base), "-log=" + logPath});
    QVERIFY(host.waitForStarted());
    const QHash<QString, QString> report = readReport(host);
    QCOMPARE(report.value("rpcPort").toInt(), base);
    const QString secret = report.value("secret");
    QJsonObject options;
    QVERIFY(QTest::qWaitFor(
        [&] {
            options = TestEngine::call("aria2.getGlobalOption", {}, secret, base).value("result").toObject();
            return !options.isEmpty();
        },
        20000));
    const QString engineLog = options.value("log").toString();
    if (logged) {
        QVERIFY2(engineLog.startsWith("/proc/self/fd/"), qPrintable(engineLog));
        auto listening = [&] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("RPC: listening on TCP port");
        };
        QVERIFY(QTest::qWaitFor(listening, 20000));
    } else {
        QCOMPARE(engineLog, QString());
    }

    host.write("quit\n");
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
    QCOMPARE(host.readAllStandardOutput().trimmed(), QByteArray("engineEnabled=1"));
    const QByteArray errors = host.readAllStandardError();
    QCOMPARE(errors.contains("[engine log] not written to"), !logged);

    // Nothing behind a link or a second name changed, nor another user's file.
    QFile after(target);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), targetText);
    struct stat status;
    if (place == "link") {
        QVERIFY(QFileInfo(logPath).isSymLink());
    } else if (place == "other user") {
        QCOMPARE(QFileInfo(logPath).size(), qint64(0));
        QCOMPARE(QFileInfo(logPath).ownerId(), uint(65534));
    } else if (place == "missing folder") {
        QVERIFY(!QFileInfo::exists(logPath));
    } else if (logged) {
        QCOMPARE(::lstat(QFile::encodeName(logPath).constData(), &status), 0);
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(status.st_uid, ::geteuid());
        if (place == "nothing")
            QCOMPARE(status.st_mode & 07777, mode_t(0600));
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QCOMPARE(lines.startsWith(earlier), place == "own file");
    }
}

void tst_EngineStart::onlyExport()
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", TestEnv::installerPath()});
    QVERIFY2(nm.waitForStarted(), "nm (binutils) is needed");
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList functions;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && QByteArray("TtWwi").contains(fields.at(1)))
            functions.append(QString::fromLatin1(fields.at(2)));
    }
    QCOMPARE(functions, QStringList{"start_aria2"});
}

void tst_EngineStart::installerEndsWithEngineRunning()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qgetenv("CI") == "true")
            QFAIL("needs an X display (run under xvfb-run)");
        QSKIP("needs an X display (run under xvfb-run)");
    }
    AppConfig::instance()->load();

    // A copy of the installer under a name of its own (its window class and single-instance channel),
    // in a folder whose path holds spaces and non-ASCII letters.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("Programme ü 安装"));
    // The demo build: the installer fetches its configuration at start, and only the local services may
    // answer it. Its product name is one no process here carries.
    const QString executable = dir.filePath("Programme ü 安装/kw-engine-end");
    QVERIFY(QFile::copy(TestEnv::demoInstallerPath(), executable));
    const QString logPath = dir.filePath("engine log ü.txt");
    const QString appName = AppConfig::instance()->app_name + QStringLiteral("EngineEndTest");
    TestCertificates::shared().trustCa();
    DemoServices services(appName, QStringLiteral("1.0.0"), dir.filePath("data/" + appName + ".conf"));
    QVERIFY2(services.isListening(), qPrintable(services.error()));

    InstallerProcess installer(dir.path());
    installer.start(executable, {"-log=" + logPath});
    QVERIFY(installer.waitForStarted());

    // The engine runs inside the installer: its log shows the JSON-RPC server listening.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(logPath).size() > 0; }, kInstallerMs));
    auto engineListens = [&] {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("RPC: listening on TCP port");
    };
    QVERIFY(QTest::qWaitFor(engineListens, kInstallerMs));
    Platform::WindowId window = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (window = Platform::findTopLevelWindow("kw-engine-end", AppConfig::instance()->app_title_name)) != 0;
        },
        kInstallerMs));

    // Close the home window the way a window manager's close button does, once it is on screen.
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(conn));
    auto viewable = [&] {
        auto *attributes = xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return result;
    };
    QVERIFY(QTest::qWaitFor(viewable, kInstallerMs));
    auto atom = [conn](const char *name) {
        auto *reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    };
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(conn, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // Stay connected until the installer has ended: the server may drop what a client that went away
    // had sent but it had not yet handled.
    xcb_flush(conn);
    // The installer asks whether to cancel the installation; OK (the box's default button) ends it.
    // The box is given the keyboard focus first (there is no window manager to do it), then Return goes
    // to it through XTEST, as a user's key would. Until the box is up and mapped a try may miss: try again.
    QDeadlineTimer answering(kInstallerMs);
    while (installer.state() != QProcess::NotRunning && !installer.waitForFinished(500) && !answering.hasExpired()) {
        QProcess answer;
        answer.start("xdotool", {"search", "--onlyvisible", "--name", "^Information$", "windowfocus", "--sync",
                                 "key", "--clearmodifiers", "Return"});
        answer.waitForFinished(10000);
    }

    const bool ended = installer.state() == QProcess::NotRunning || installer.waitForFinished(kInstallerMs);
    const QByteArray errors = installer.readAllStandardError();
    if (!ended)
        installer.kill();
    xcb_disconnect(conn);
    QVERIFY2(ended, errors.constData());
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(installer.exitCode(), 0);
    QVERIFY2(!errors.contains("Exception caught") && !errors.contains("terminate") && !errors.contains("Abort"),
             errors.constData());
}

// Another program holds 127.0.0.1 on every port the installer's engine could take (IPv4 only, [::1] left
// free): the engine does not run anywhere else, the installer downloads the package on the plain path
// and installs it, and nothing ever reaches the holder, the engine's secret least of all.
void tst_EngineStart::heldEnginePortTakesPlainPath()
{
    const QString missing = TestEnv::missingForButtonPresses();
    if (!missing.isEmpty())
        KW_SKIP_UNLESS_CI(missing);
    AppConfig::instance()->load();
    const AppConfig &product = *AppConfig::instance();

    HeldPorts holder(portRange(6800, 6900), QHostAddress(QHostAddress::LocalHost));
    QVERIFY2(holder.failed.isEmpty(), "another program holds a port of the installer's range");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("installed")));
    InstallerProcess installer(root.path());
    // The product the configuration names, which the installer ends by that name on the whole machine: one
    // of this run's own. The installer's built-in name only finds the earlier installation on PATH.
    const QString appName = TestEnv::ownName(product.app_name);
    TestCertificates::shared().trustCa();
    DemoServices services(appName, QStringLiteral("1.0.0"), dir.filePath("data/" + appName + ".conf"));
    QVERIFY2(services.isListening(), qPrintable(services.error()));
    // An earlier installation found on PATH gives the install folder, so the install stays in this folder.
    const QString registered = dir.filePath("installed");
    const QString earlier = registered + "/" + product.app_name + ".exe";
    QVERIFY(FakeProductPackage::save(earlier, "#!/bin/sh\n"));
    QVERIFY(QFile::setPermissions(earlier, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString installDir = registered + "/" + appName;

    QProcessEnvironment env = installer.processEnvironment();
    env.insert("PATH", registered + ":" + env.value("PATH"));
    env.insert("LANG", "en_US.UTF-8");
    env.insert("LC_ALL", "en_US.UTF-8");
    installer.setProcessEnvironment(env);
    installer.setProcessChannelMode(QProcess::MergedChannels);
    // A copy under a name of its own: its window is told apart from any other installer on the display.
    const QString executable = dir.filePath("kw-engine-held");
    QVERIFY(QFile::copy(TestEnv::demoInstallerPath(), executable));
    installer.start(executable, QStringList());
    QVERIFY(installer.waitForStarted());
    QByteArray output;
    auto report = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "installer output:\n" << output + installer.readAll();
    });

    QProcess press;
    press.setProcessChannelMode(QProcess::ForwardedChannels);
    press.start(TestEnv::programPath("pressbutton"),
                {"kw-engine-held", product.normal_color, "200", "24", QString::number(kInstallerMs / 1000)});
    QVERIFY(press.waitForFinished(kInstallerMs + 10000));
    QVERIFY2(press.exitStatus() == QProcess::NormalExit && press.exitCode() == 0, "Install did not show enabled");

    // The package came through the plain path and ran.
    // qWaitFor, not QTRY_VERIFY_WITH_TIMEOUT: that one waits twice its limit again after a miss.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(FakeProductPackage::argumentsFile(installDir)).size() > 0; },
                            kInstallerMs));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHostIPv6, 6800);
    QVERIFY2(!probe.waitForConnected(5000), "the engine serves on [::1]");
    const QByteArray received = holder.received();
    QVERIFY2(!received.contains("token:"), received.constData());
    QVERIFY2(received.isEmpty(), received.constData());
    // The package's installer ends with its marker, which the installer then takes: a marker written after
    // this test's folder went would make that folder again.
    QVERIFY(QTest::qWaitFor(
        [&] { return receivedEventNames(services.eventSink()).contains(QStringLiteral("install_finish")); },
        kInstallerMs));
    installer.kill();
    installer.waitForFinished(30000);
    output += installer.readAll();
    QVERIFY2(output.contains("Exception caught"), "the engine did not say why it cannot run");
}

QTEST_GUILESS_MAIN(tst_EngineStart)
#include "tst_enginestart.moc"
