// KW_TEST_RUN_SERIAL: starts and stops a compositing manager on the shared X display.
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "ui/desktopsupport.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/fontloader.h"
#include "ui/homepage.h"
#include "support/helperprocess.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/testenv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QtTest>

#include <memory>

// How the windows look on a real X desktop, read back from the screen as the X server shows it: over a
// plain backdrop, with and without a compositing manager (Debian's xcompmgr).
class tst_Desktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowMargin_data();
    void windowMargin();
    void languageListPlacement_data();
    void languageListPlacement();

private:
    // Whether the display now composites as asked (KW_STEP).
    bool setCompositing(bool on);
    static QRgb screenPixel(const QPoint &global);

    QWidget backdrop;
    HelperProcess compositor;
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
};

namespace {

const QRgb kBackdrop = qRgb(70, 110, 150);

bool isBlack(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 30;
}

} // namespace

QRgb tst_Desktop::screenPixel(const QPoint &global)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0);
}

void tst_Desktop::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        KW_SKIP_UNLESS_CI("needs an X display (run under xvfb-run)");
    if (DesktopSupport::composites())
        KW_SKIP_UNLESS_CI("a compositing manager already runs on this display");
    AppConfig::instance()->load();
    setApplicationFonts();
    // Install events stay on this machine: nothing listens on the discard port.
    DownloadConfig eventTarget;
    eventTarget.logApiUrl = QStringLiteral("https://127.0.0.1:9/common/addInstallLogs");
    EventRecord::instance()->setDownloadConfig(eventTarget);
    // Home windows fetch their configuration from a local service, and no box they may show waits for anyone.
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    boxes = std::make_unique<ModalAnswerer>();

    // Mapped first, so that without a window manager every window opens above it.
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.setStyleSheet(QStringLiteral("background: rgb(70, 110, 150);"));
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
}

void tst_Desktop::cleanupTestCase()
{
    compositor.stop();
    EventRecord::instance()->stop();
}

bool tst_Desktop::setCompositing(bool on)
{
    return TestEnv::checked([&] {
        if (on) {
            if (!DesktopSupport::composites())
                QVERIFY2(compositor.start(QStringLiteral("xcompmgr")), qPrintable(compositor.error()));
        } else {
            compositor.stop();
        }
        // Qt learns of the compositing manager's selection through its X event queue.
        QVERIFY2(QTest::qWaitFor([on] { return DesktopSupport::composites() == on; }, 20000),
                 on ? "the display does not composite" : "the display still composites");
    });
}

void tst_Desktop::windowMargin_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("compositing");
    const char *const names[] = {"home", "downloading", "completed"};
    for (int window = 0; window < 3; ++window) {
        QTest::addRow("%s, no compositing manager", names[window]) << window << false;
        QTest::addRow("%s, xcompmgr", names[window]) << window << true;
    }
}

// Without compositing the margin shows the desktop beneath (never black); with it, the shadow.
void tst_Desktop::windowMargin()
{
    QFETCH(int, window);
    QFETCH(bool, compositing);
    if (compositing && QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        KW_SKIP_UNLESS_CI("xcompmgr is not installed");
    KW_STEP(setCompositing(compositing));

    std::unique_ptr<QWidget> shown;
    if (window == 0)
        shown = std::make_unique<HomePage>();
    else if (window == 1)
        shown = std::make_unique<DownloadingPage>();
    else
        shown = std::make_unique<DownloadedPage>();
    shown->move(200, 150);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    const QRect frame = shown->geometry();
    const int midY = frame.top() + frame.height() / 2;
    const QPoint card(frame.left() + 20, midY);
    const QPoint nearShadow(frame.left() + 9, midY); // just outside the card: the strongest outlines

    QTRY_COMPARE_WITH_TIMEOUT(screenPixel(card), qRgb(255, 255, 255), 20000);
    if (compositing) {
        QTRY_VERIFY_WITH_TIMEOUT(screenPixel(nearShadow) != kBackdrop, 20000);
        const QRgb shadow = screenPixel(nearShadow);
        QVERIFY2(!isBlack(shadow), qPrintable(QString::number(shadow, 16)));
        // Lighter than the backdrop: the grey outlines blend over it.
        QVERIFY(qRed(shadow) > qRed(kBackdrop));
    } else {
        for (int x = frame.left(); x < frame.left() + 10; ++x)
            QCOMPARE(screenPixel(QPoint(x, midY)), kBackdrop);
        QCOMPARE(screenPixel(QPoint(frame.left() + frame.width() / 2, frame.bottom() - 3)), kBackdrop);
    }
}

void tst_Desktop::languageListPlacement_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("nearScreenBottom");
    QTest::addColumn<bool>("compositing");
    QTest::newRow("English, no compositing manager") << 0 << false << false;
    QTest::newRow("Polish, no compositing manager") << 5 << false << false;
    QTest::newRow("Traditional Chinese, no compositing manager") << 10 << false << false;
    QTest::newRow("Polish, xcompmgr") << 5 << false << true;
    QTest::newRow("Polish, window at the screen's bottom") << 5 << true << false;
}

// The list drops below its box (above it when the screen has no room below), stays inside the
// screen, covers neither the box nor anything above it, and ends with its last item.
void tst_Desktop::languageListPlacement()
{
    QFETCH(int, language);
    QFETCH(bool, nearScreenBottom);
    QFETCH(bool, compositing);
    KW_STEP(setCompositing(compositing));

    HomePage home;
    auto *box = home.findChild<QComboBox *>(QStringLiteral("language_box"));
    QWidget *settingsRow = home.findChild<QWidget *>(QStringLiteral("expand_wd"));
    QTest::mousePress(settingsRow, Qt::LeftButton); // open the settings panel
    box->setCurrentIndex(language);
    const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
    home.move(200, nearScreenBottom ? screenArea.bottom() - home.height() + 1 : 100);
    home.show();
    QVERIFY(QTest::qWaitForWindowExposed(&home));

    box->showPopup();
    QWidget *popup = box->view()->window();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const QRect boxArea(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect list = popup->geometry();

    QVERIFY2(screenArea.contains(list), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())));
    if (nearScreenBottom)
        QCOMPARE(list.bottom() + 1, boxArea.top());
    else
        QCOMPARE(list.top(), boxArea.bottom() + 1);
    QCOMPARE(list.left(), boxArea.left());

    // Every item shows, and nothing follows the last one.
    QAbstractItemView *view = box->view();
    const QRect last = view->visualRect(view->model()->index(box->count() - 1, 0));
    QVERIFY(last.isValid());
    QVERIFY(last.bottom() < view->viewport()->height());
    QVERIFY2(view->viewport()->height() - (last.bottom() + 1) <= 1,
             qPrintable(QStringLiteral("%1 px under the last item").arg(view->viewport()->height() - last.bottom() - 1)));

    // No black where the list's transparent strip and corners lie: the window beneath shows there.
    const QPoint strip(list.left() + list.width() / 2, list.top() + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!isBlack(screenPixel(strip)), 20000);
    QVERIFY(!isBlack(screenPixel(list.topLeft())));
    QVERIFY(!isBlack(screenPixel(list.bottomRight())));
    box->hidePopup();
}

QTEST_MAIN(tst_Desktop)
#include "tst_desktop.moc"
