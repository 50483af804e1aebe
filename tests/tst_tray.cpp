// KW_TEST_RUN_SERIAL: starts a window manager and a tray host on the shared X display.
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "platformgui/windowlookup.h"
#include "ui/currentpage.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/testenv.h"

#include <QAction>
#include <QDesktopServices>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QPushButton>
#include <QtTest>

#include "support/helperprocess.h"
#include "support/testenv.h"
#include "support/windowmanager.h"

#include <memory>

// Hiding a window depends on the desktop: without a tray host nothing could bring it back, so it is
// minimised (a window manager, Debian's openbox, makes that real); with one (Debian's trayer, started
// here after the cases without it) it is hidden and the tray icon's menu brings it back. Test
// functions run in the order declared.
class tst_Tray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void putAwayWithoutTray_data();
    void putAwayWithoutTray();
    void trayHostAppears();
    void putAwayWithTray_data();
    void putAwayWithTray();
    void menuEntries();
    void showWindowBringsBackCurrentPage_data();
    void showWindowBringsBackCurrentPage();
    void linksOpenTheConfiguredPages_data();
    void linksOpenTheConfiguredPages();
    void exitEndsTheEventLoop();

public slots:
    // Stands in for the desktop's browser.
    void openUrl(const QUrl &url) { opened << url; }

private:
    // The tray menu's entry of that text; null, with the failure recorded, when there is none (KW_STEP).
    QAction *action(const QString &text) const;
    // The downloading window's "Hide" (through the home window, as the flow connects it) or the
    // completed window's minimise button, pressed; null, with the failure recorded, when it could not be.
    QWidget *putAway(int window);

    std::unique_ptr<WindowManager> windowManager;
    HelperProcess trayHost;
    std::unique_ptr<DownloadedPage> completed;
    QList<QUrl> opened;
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
};

void tst_Tray::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KW_SKIP_UNLESS_CI("needs an X display (run under xvfb-run)");
    if (QSystemTrayIcon::isSystemTrayAvailable())
        KW_SKIP_UNLESS_CI("a tray host already runs on this display");
    windowManager = std::make_unique<WindowManager>();
    if (!windowManager->isRunning())
        KW_SKIP_UNLESS_CI(windowManager->error());

    AppConfig::instance()->load();
    // Install events stay on this machine: nothing listens on the discard port.
    DownloadConfig eventTarget;
    eventTarget.logApiUrl = QStringLiteral("https://127.0.0.1:9/common/addInstallLogs");
    EventRecord::instance()->setDownloadConfig(eventTarget);
    // The window fetches its configuration from a local service, and no box it may show waits for anyone.
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    QJsonObject configuration = fixture->configuration();
    configuration.insert(QStringLiteral("privacyUrl"), QStringLiteral("https://127.0.0.1:9/privacy-policy/"));
    configuration.insert(QStringLiteral("eulaUrl"), QStringLiteral("https://127.0.0.1:9/end-user-license-agreement/"));
    fixture->service().setConfiguration(configuration);
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
    // The links open what the configuration names.
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
    home->downloadingPage = new DownloadingPage();
    connect(home->downloadingPage, &DownloadingPage::sHide, home.get(), &HomePage::onHide);
    completed = std::make_unique<DownloadedPage>();
}

void tst_Tray::cleanupTestCase()
{
    completed.reset();
    if (home)
        delete home->downloadingPage;
    home.reset();
    trayHost.stop();
    windowManager.reset();
}

QWidget *tst_Tray::putAway(int window)
{
    QWidget *page = window == 0 ? static_cast<QWidget *>(home->downloadingPage) : completed.get();
    const bool pressed = TestEnv::checked([&] {
        page->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(page));
        // The completed window's minimise button has no name; it lies at (550, 20), 18 x 18.
        QPushButton *target = window == 0 ? page->findChild<QPushButton *>(QStringLiteral("hide_btn"))
                                          : qobject_cast<QPushButton *>(page->childAt(555, 25));
        QVERIFY2(target, "the window's button is not where it belongs");
        QTest::mouseClick(target, Qt::LeftButton);
    });
    return pressed ? page : nullptr;
}

void tst_Tray::putAwayWithoutTray_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("downloading window, Hide") << 0;
    QTest::newRow("completed window, minimise button") << 1;
}

void tst_Tray::putAwayWithoutTray()
{
    QFETCH(int, window);
    QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    QWidget *page = nullptr;
    KW_STEP(page = putAway(window));
    // Still there, minimised by the window manager, and brought back as the tray would.
    QVERIFY(page->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(Platform::isWindowMinimised(page->winId()), 20000);
    QWidget *previous = currentPage;
    currentPage = page;
    home->showCurrentPage();
    QTRY_VERIFY_WITH_TIMEOUT(!Platform::isWindowMinimised(page->winId()), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible() && !page->isMinimized(), 20000);
    currentPage = previous;
    page->hide();
}

void tst_Tray::trayHostAppears()
{
    if (!trayHost.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")}))
        KW_SKIP_UNLESS_CI(trayHost.error());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 20000);
}

void tst_Tray::putAwayWithTray_data()
{
    putAwayWithoutTray_data();
}

void tst_Tray::putAwayWithTray()
{
    QFETCH(int, window);
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    QWidget *page = nullptr;
    KW_STEP(page = putAway(window));
    QVERIFY(!page->isVisible());
    QAction *show = nullptr;
    KW_STEP(show = action(QStringLiteral("Show Window")));
    QWidget *previous = currentPage;
    currentPage = page;
    show->trigger();
    QVERIFY(page->isVisible() && !page->isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(page));
    currentPage = previous;
    page->hide();
}

QAction *tst_Tray::action(const QString &text) const
{
    QAction *found = nullptr;
    TestEnv::checked([&] {
        QVERIFY(home->trayIcon && home->trayIcon->contextMenu());
        for (QAction *entry : home->trayIcon->contextMenu()->actions()) {
            if (entry->text() == text)
                found = entry;
        }
        QVERIFY2(found, qPrintable(QStringLiteral("the tray menu has no entry ") + text));
    });
    return found;
}

void tst_Tray::menuEntries()
{
    QVERIFY(home->trayIcon);
    QVERIFY(home->trayIcon->isVisible());
    QVERIFY(!home->trayIcon->icon().isNull());
    // Made before any configuration has arrived.
    QVERIFY(home->trayIcon->toolTip().isEmpty());
    QStringList texts;
    for (QAction *entry : home->trayIcon->contextMenu()->actions())
        texts << entry->text();
    QCOMPARE(texts, QStringList({QStringLiteral("Show Window"), QStringLiteral("Exit")}));
}

// Whichever window is presented comes back: the home window, or another window the flow moved to
// (hidden by its "Hide" button, or minimised).
void tst_Tray::showWindowBringsBackCurrentPage_data()
{
    QTest::addColumn<bool>("otherWindow");
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<bool>("byIconClick");

    QTest::newRow("home, minimised, menu") << false << true << false;
    QTest::newRow("home, minimised, icon click") << false << true << true;
    QTest::newRow("other window, hidden, menu") << true << false << false;
    QTest::newRow("other window, hidden, icon click") << true << false << true;
}

void tst_Tray::showWindowBringsBackCurrentPage()
{
    QFETCH(bool, otherWindow);
    QFETCH(bool, minimised);
    QFETCH(bool, byIconClick);

    QWidget other;
    QWidget *page = otherWindow ? &other : static_cast<QWidget *>(home.get());
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page));
    if (minimised)
        page->showMinimized();
    else
        page->hide();
    QAction *show = nullptr;
    KW_STEP(show = action(QStringLiteral("Show Window")));
    QWidget *previous = currentPage;
    currentPage = page;

    if (byIconClick) {
        // Any other activation (a context click) leaves the windows alone.
        home->onTrayActivated(QSystemTrayIcon::Context);
        QCOMPARE(page->isVisible() && !page->isMinimized(), false);
        home->onTrayActivated(QSystemTrayIcon::Trigger);
    } else {
        show->trigger();
    }
    QVERIFY(page->isVisible());
    QVERIFY(!page->isMinimized());

    currentPage = previous;
}

void tst_Tray::linksOpenTheConfiguredPages_data()
{
    QTest::addColumn<bool>("privacy");
    QTest::addColumn<QUrl>("page");
    // The pages the configuration names (see initTestCase).
    QTest::newRow("Privacy Policy") << true << QUrl(QStringLiteral("https://127.0.0.1:9/privacy-policy/"));
    QTest::newRow("EULA") << false << QUrl(QStringLiteral("https://127.0.0.1:9/end-user-license-agreement/"));
}

void tst_Tray::linksOpenTheConfiguredPages()
{
    QFETCH(bool, privacy);
    QFETCH(QUrl, page);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
    opened.clear();
    // The labels answer the click itself; whether the window manager shows the window yet is beside the point.
    home->showNormal();
    QTest::mouseClick(privacy ? home->ui.label_privacy : home->ui.label_eula, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(opened, QList<QUrl>({page}));
}

void tst_Tray::exitEndsTheEventLoop()
{
    home->show();
    QAction *exit = nullptr;
    KW_STEP(exit = action(QStringLiteral("Exit")));
    QEventLoop loop;
    QTimer::singleShot(0, exit, &QAction::trigger);
    // Only reached when "Exit" did not end the loop.
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    // No close question was asked.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(home->isVisible());
}

QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
