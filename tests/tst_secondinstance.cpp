#include "core/appconfig.h"
#include "platformgui/windowlookup.h"
#include "support/demoservices.h"
#include "support/installerprocess.h"
#include "support/testenv.h"
#include "support/xserver.h"

#include <QFileInfo>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <QElapsedTimer>

#include <cstdlib>
#include <functional>
#include <cstring>

// A second start of the installer brings the first one's home window forward and ends with -1. The
// real executable (its demo build, which talks to the local demo services only) runs on an X server of
// this test's own, with a window manager (openbox), so that minimising and activation exist and no other
// test's windows are managed. KW_TEST_LOCK demo-ports: the demo services listen on fixed ports.
class tst_SecondInstance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bringsHomeWindowForward_data();
    void bringsHomeWindowForward();
    void throughALink_data();
    void throughALink();

private:
    void stop(QProcess &process);
    // Starts the first instance from `program` and waits for its home window, whose class Qt names
    // after the program's base name.
    // Starts the first instance and waits for its home window to be active (KW_STEP).
    bool startFirst(const QString &program);
    QProcessEnvironment environment() const;
    quint32 activeWindow() const;
    // Position of the window's frame among the top-level windows, bottom first.
    int stackingIndex(xcb_window_t window) const;

    QProcess server;
    QProcess windowManager;
    InstallerProcess firstInstance;
    QTemporaryDir runtimeDir;
    std::unique_ptr<DemoServices> services;
    QByteArray display;
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    quint32 homeWindow = 0;
};

namespace {

// How long an instance may take to show its home window, or a second one to hand over and end: several
// times what it takes.
constexpr int kStartMs = 20000;

// Polls until the condition holds; false when it still does not after the limit.
bool waitFor(const std::function<bool()> &condition, int limitMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QTest::qSleep(50);
    }
    return true;
}

xcb_atom_t atom(xcb_connection_t *conn, const char *name)
{
    auto *reply = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, false, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

quint32 windowProperty(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t property)
{
    auto *reply = xcb_get_property_reply(conn, xcb_get_property(conn, false, window, property, XCB_ATOM_WINDOW, 0, 1),
                                         nullptr);
    quint32 result = 0;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        std::memcpy(&result, xcb_get_property_value(reply), 4);
    std::free(reply);
    return result;
}

void sendToRoot(xcb_connection_t *conn, xcb_window_t root, xcb_window_t window, xcb_atom_t type, quint32 data0)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = data0;
    xcb_send_event(conn, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(conn);
}

} // namespace

QProcessEnvironment tst_SecondInstance::environment() const
{
    // The single-instance channel lives in the runtime folder: both starts share this test's folders, and
    // keep to themselves.
    QProcessEnvironment env = InstallerProcess::environmentIn(runtimeDir.path());
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    return env;
}

quint32 tst_SecondInstance::activeWindow() const
{
    return windowProperty(conn, root, atom(conn, "_NET_ACTIVE_WINDOW"));
}

int tst_SecondInstance::stackingIndex(xcb_window_t window) const
{
    // Up to the child of the root that holds the window (the window manager's frame).
    for (;;) {
        auto *reply = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr);
        if (!reply)
            return -1;
        const xcb_window_t parent = reply->parent;
        std::free(reply);
        if (parent == root || parent == XCB_WINDOW_NONE)
            break;
        window = parent;
    }
    auto *reply = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr);
    if (!reply)
        return -1;
    const xcb_window_t *children = xcb_query_tree_children(reply);
    int index = -1;
    for (int i = 0; i < xcb_query_tree_children_length(reply); ++i)
        if (children[i] == window)
            index = i;
    std::free(reply);
    return index;
}

void tst_SecondInstance::initTestCase()
{
    for (const char *tool : {"Xvfb", "openbox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            KW_SKIP_UNLESS_CI(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool)));
    }
    QVERIFY(runtimeDir.isValid());
    AppConfig::instance()->load();
    // The installer fetches its configuration at start; it finds one (and no message box takes the focus).
    // Its product name is one no process on this machine carries, so the running-product question never
    // comes up either, whatever else runs here.
    const QString appName = AppConfig::instance()->app_name + QStringLiteral("SecondStartTest");
    services = std::make_unique<DemoServices>(appName, QStringLiteral("1.0.0"),
                                              runtimeDir.filePath(QStringLiteral("data/") + appName + QStringLiteral(".conf")));
    QVERIFY2(services->isListening(), qPrintable(services->error()));

    display = startXServer(server);
    QVERIFY(display.size() > 1);

    int screen = 0;
    conn = xcb_connect(display.constData(), &screen);
    QVERIFY(!xcb_connection_has_error(conn));
    root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;

    windowManager.setProcessEnvironment(environment());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QVERIFY(windowManager.waitForStarted());
    QVERIFY(waitFor([this] { return windowProperty(conn, root, atom(conn, "_NET_SUPPORTING_WM_CHECK")) != 0; }));

    qputenv("DISPLAY", display);
    KW_STEP(startFirst(TestEnv::demoInstallerPath()));
}

bool tst_SecondInstance::startFirst(const QString &program)
{
    return TestEnv::checked([&] {
        firstInstance.setProcessEnvironment(environment());
        firstInstance.setProcessChannelMode(QProcess::ForwardedChannels);
        firstInstance.start(program, QStringList());
        QVERIFY(firstInstance.waitForStarted());

        // The home window carries the product title once its first translation is loaded; its class is the
        // executable file's name, also when a link started it.
        const QString windowClass = QFileInfo(QFileInfo(program).canonicalFilePath()).fileName();
        QVERIFY2(waitFor([&] {
            homeWindow = Platform::findTopLevelWindow(windowClass, AppConfig::instance()->app_title_name);
            return homeWindow != 0;
        }, kStartMs), "the first instance's home window did not show");
        QVERIFY2(waitFor([this] { return activeWindow() == homeWindow; }), "the home window did not become active");
    });
}

void tst_SecondInstance::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(10000);
    }
}

void tst_SecondInstance::cleanupTestCase()
{
    stop(firstInstance);
    if (conn)
        xcb_disconnect(conn);
    stop(windowManager);
    stop(server);
    services.reset();
}

void tst_SecondInstance::bringsHomeWindowForward_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("minimised: restored") << true;
    QTest::newRow("behind another window: raised") << false;
}

void tst_SecondInstance::bringsHomeWindowForward()
{
    QFETCH(bool, minimised);

    xcb_window_t other = 0;
    if (minimised) {
        sendToRoot(conn, root, homeWindow, atom(conn, "WM_CHANGE_STATE"), 3 /* IconicState */);
        QVERIFY(waitFor([this] { return Platform::isWindowMinimised(homeWindow); }));
    } else {
        // A window of another program takes the focus.
        other = xcb_generate_id(conn);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, other, root, 0, 0, 800, 600, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(conn, other);
        xcb_flush(conn);
        sendToRoot(conn, root, other, atom(conn, "_NET_ACTIVE_WINDOW"), 2);
        QVERIFY(waitFor([&] { return activeWindow() == other; }));
        QVERIFY(waitFor([&] { return stackingIndex(homeWindow) < stackingIndex(other); }));
    }

    InstallerProcess second;
    second.setProcessEnvironment(environment());
    second.start(TestEnv::demoInstallerPath(), {QStringLiteral("again")});
    QVERIFY(second.waitForFinished(kStartMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255); // -1 as a process exit code

    QVERIFY(waitFor([this] { return !Platform::isWindowMinimised(homeWindow); }));
    if (minimised)
        QVERIFY(waitFor([this] { return activeWindow() == homeWindow; }));
    else // raised; openbox keeps the focus where it was for a request from another process
        QVERIFY(waitFor([&] { return stackingIndex(homeWindow) > stackingIndex(other); }));
    QCOMPARE(firstInstance.state(), QProcess::Running);

    if (other) {
        xcb_destroy_window(conn, other);
        xcb_flush(conn);
    }
}

void tst_SecondInstance::throughALink_data()
{
    QTest::addColumn<bool>("firstThroughLink");
    QTest::addColumn<bool>("secondThroughLink");
    QTest::newRow("both through the link") << true << true;
    QTest::newRow("first by its name, second through the link") << false << true;
    QTest::newRow("first through the link, second by its name") << true << false;
}

// A desktop link gives the process another argv[0]; whichever name each start used, the second start
// still finds the first window and restores it.
void tst_SecondInstance::throughALink()
{
    QFETCH(bool, firstThroughLink);
    QFETCH(bool, secondThroughLink);

    stop(firstInstance);
    const QString executable = TestEnv::demoInstallerPath();
    const QString link = QDir(runtimeDir.path()).filePath(QStringLiteral("Kestrowan Installer"));
    QVERIFY(QFile::exists(link) || QFile::link(executable, link));
    KW_STEP(startFirst(firstThroughLink ? link : executable));

    sendToRoot(conn, root, homeWindow, atom(conn, "WM_CHANGE_STATE"), 3 /* IconicState */);
    QVERIFY(waitFor([this] { return Platform::isWindowMinimised(homeWindow); }));

    InstallerProcess second;
    second.setProcessEnvironment(environment());
    second.start(secondThroughLink ? link : executable, {QStringLiteral("again")});
    QVERIFY(second.waitForFinished(kStartMs));
    QCOMPARE(second.exitCode(), 255);
    QVERIFY(waitFor([this] { return !Platform::isWindowMinimised(homeWindow); }));
    QVERIFY(waitFor([this] { return activeWindow() == homeWindow; }));
    QCOMPARE(firstInstance.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(tst_SecondInstance)
#include "tst_secondinstance.moc"
