/*
 * Checks, with Qt Test, the window shown once installation has ended: how it looks after
 * construction, its start signal, its two unnamed corner buttons and what survives a language
 * change. Each test builds its own DownloadedPage. initTestCase must run first, because several
 * comparisons read the title, name and colours that AppConfig::load fills in. The corner buttons
 * have no names, so cornerButton tells them apart by their geometry alone, and tests that install
 * a translator remove it so the next test sees untranslated text.
 */
#include "core/appconfig.h"
#include "ui/desktopsupport.h"
#include "ui/downloadedpage.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

class tst_DownloadedPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void startNow();
    void cornerButtons_data();
    void cornerButtons();
    void languageChange();
    void startFailureKeptOnLanguageChange();

private:
    // Returns the 18 by 18 button placed directly on the page at (x, 20), or null if there is
    // none; 550 gives the minimise button and 575 the close one, and buttons inside child widgets
    // fail the parentWidget check.
    static QPushButton *cornerButton(DownloadedPage &page, int x)
    {
        for (QPushButton *button : page.findChildren<QPushButton *>())
            if (button->parentWidget() == &page && button->geometry() == QRect(x, 20, 18, 18))
                return button;
        return nullptr;
    }
};

void tst_DownloadedPage::initTestCase()
{
    // The later tests compare against fields this load fills, so an empty app_name stops the run
    // here instead of letting them compare empty strings.
    AppConfig::instance()->load();
    QVERIFY(!AppConfig::instance()->app_name.isEmpty());
}

void tst_DownloadedPage::construction()
{
    DownloadedPage page;
    QCOMPARE(page.size(), QSize(612, 302));
    QCOMPARE(page.objectName(), QStringLiteral("downloaded_pageClass"));
    QVERIFY(page.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(page.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(page.windowTitle(), AppConfig::instance()->app_title_name);
    QVERIFY(!page.windowIcon().isNull());
    QCOMPARE(page.findChild<QLabel *>("label_6")->text(), AppConfig::instance()->app_name);
    QVERIFY(!page.findChild<QLabel *>("label_4")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(page.findChild<QLabel *>("label")->text(), QStringLiteral("Installation Successful"));
    QPushButton *start = page.findChild<QPushButton *>("start_btn");
    QCOMPARE(start->text(), QStringLiteral("Start Now"));
    QVERIFY(start->styleSheet().contains(AppConfig::instance()->normal_color));
    QVERIFY(start->styleSheet().contains(AppConfig::instance()->hover_color));
    // Both corner buttons must sit at exactly these positions, since cornerButtons finds them the
    // same way.
    QVERIFY(cornerButton(page, 550) && cornerButton(page, 575));
}

void tst_DownloadedPage::startNow()
{
    DownloadedPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy spy(&page, &DownloadedPage::sigStartExe);
    QPushButton *start = page.findChild<QPushButton *>("start_btn");
    // Two clicks check that the page emits sigStartExe on every click and stays visible afterwards
    // instead of closing itself.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    QVERIFY(page.isVisible());
}

// Minimise hides the window (not iconified, so the tray can show it again); close closes it at once,
// without a question. Neither ends the application while another window stays open.
void tst_DownloadedPage::cornerButtons_data()
{
    QTest::addColumn<int>("x");
    QTest::newRow("minimise") << 550;
    QTest::newRow("close") << 575;
}

void tst_DownloadedPage::cornerButtons()
{
    QFETCH(int, x);

    // A second visible window, so the page is never the last one open; the aboutToQuit spy then
    // shows whether a corner button ends the application anyway.
    QWidget other;
    other.show();
    DownloadedPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);

    QTest::mouseClick(cornerButton(page, x), Qt::LeftButton);
    // Minimising hides the window where a tray can bring it back, and minimises it elsewhere (this
    // display has no tray host unless the tray test runs); closing always hides it.
    const bool minimise = x == 550;
    // hasTray is asked at run time, so the expected state follows the display the test runs on.
    if (minimise && !DesktopSupport::hasTray()) {
        QVERIFY(page.isVisible());
        QVERIFY(page.windowState() & Qt::WindowMinimized);
    } else {
        QVERIFY(!page.isVisible());
        QVERIFY(!(page.windowState() & Qt::WindowMinimized));
    }
    // No modal widget means the click asked nothing before acting.
    QVERIFY(!QApplication::activeModalWidget());
    // Lets any queued quit request run before aboutToQuit is counted.
    QCoreApplication::processEvents();
    QCOMPARE(quitting.count(), 0);
}

void tst_DownloadedPage::languageChange()
{
    DownloadedPage page;
    QTranslator titles;
    page.setWindowTitle(QStringLiteral("stale")); // only the retranslation can bring the product title back
    QVERIFY(titles.load(QStringLiteral(":/ts/en.qm")));
    QCoreApplication::installTranslator(&titles);
    // installTranslator posts LanguageChange events; delivering them here makes the page
    // retranslate before the comparisons below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(page.windowTitle(), AppConfig::instance()->app_title_name);
    QCOMPARE(page.findChild<QLabel *>("label_6")->text(), AppConfig::instance()->app_name);
    QCOMPARE(page.findChild<QPushButton *>("start_btn")->text(), QStringLiteral("Start Now"));
    QCoreApplication::removeTranslator(&titles);
}

void tst_DownloadedPage::startFailureKeptOnLanguageChange()
{
    // Once the product could not be started, a new language must not bring "Installation Successful" back.
    DownloadedPage page;
    const QString product = QStringLiteral("/opt/Kestrowan/kestrowan.exe");
    // Puts the page into its start-failure state, which the checks below expect to show the path
    // in the label and to disable the start button.
    page.showStartFailure(product);
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(":/ts/de.qm")));
    QCoreApplication::installTranslator(&german);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    // The button follows the new translation, while the label keeps the failure line instead of
    // being reset to the form's text.
    QCOMPARE(page.findChild<QPushButton *>("start_btn")->text(), QStringLiteral("Jetzt starten"));
    QCOMPARE(page.findChild<QLabel *>("label")->text(), QStringLiteral("The product cannot be started: ") + product);
    QVERIFY(!page.findChild<QPushButton *>("start_btn")->isEnabled());
    QCoreApplication::removeTranslator(&german);
}

QTEST_MAIN(tst_DownloadedPage)
#include "tst_downloadedpage.moc"
