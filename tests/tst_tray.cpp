#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "ui/currentpage.h"
#include "ui/homepage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/testenv.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

// The notification-area icon needs a tray host on the display: Debian's trayer, started here when none
// runs yet.
class tst_Tray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void menuEntries();
    void showWindowBringsBackCurrentPage_data();
    void showWindowBringsBackCurrentPage();
    void exitEndsTheEventLoop();

private:
    QAction *action(const QString &text) const;

    QProcess trayHost;
    DownloadConfig eventTarget;
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
};

void tst_Tray::initTestCase()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty())
            KW_SKIP_UNLESS_CI(QStringLiteral("No notification area on this display and no tray host (Debian's trayer) to start one"));
        trayHost.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top")});
        QVERIFY(trayHost.waitForStarted());
        for (int i = 0; i < 100 && !QSystemTrayIcon::isSystemTrayAvailable(); ++i)
            QTest::qWait(100);
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            KW_SKIP_UNLESS_CI(QStringLiteral("The tray host started but no notification area appeared on this display"));
    }

    AppConfig::instance()->load();
    // Install events stay on this machine: nothing listens on the discard port.
    eventTarget.logApiUrl = QStringLiteral("https://127.0.0.1:9/common/addInstallLogs");
    EventRecord::instance()->setDownloadConfig(&eventTarget);
    // The window fetches its configuration from a local service, and no box it may show waits for anyone.
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
}

void tst_Tray::cleanupTestCase()
{
    home.reset();
    if (trayHost.state() != QProcess::NotRunning) {
        trayHost.terminate();
        if (!trayHost.waitForFinished(5000))
            trayHost.kill();
        trayHost.waitForFinished(5000);
    }
}

QAction *tst_Tray::action(const QString &text) const
{
    for (QAction *entry : home->trayIcon->contextMenu()->actions())
        if (entry->text() == text)
            return entry;
    return nullptr;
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
    QWidget *previous = currentPage;
    currentPage = page;

    if (byIconClick) {
        // Any other activation (a context click) leaves the windows alone.
        home->onTrayActivated(QSystemTrayIcon::Context);
        QCOMPARE(page->isVisible() && !page->isMinimized(), false);
        home->onTrayActivated(QSystemTrayIcon::Trigger);
    } else {
        action(QStringLiteral("Show Window"))->trigger();
    }
    QVERIFY(page->isVisible());
    QVERIFY(!page->isMinimized());

    currentPage = previous;
}

void tst_Tray::exitEndsTheEventLoop()
{
    home->show();
    QEventLoop loop;
    QTimer::singleShot(0, this, [this] { action(QStringLiteral("Exit"))->trigger(); });
    // Only reached when "Exit" did not end the loop.
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    // No close question was asked.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(home->isVisible());
}

QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
