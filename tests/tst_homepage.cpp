#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "ui/currentpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/recordedevents.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <memory>

// One home window for the whole run: its destructor stops the process's event recorder for good.
class tst_HomePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void elidedPath_data();
    void elidedPath();
    void afterConstruction();
    void settingsRow_data();
    void settingsRow();
    void spinnerTurnsAndResumes();
    void spinnerBesideText_data();
    void spinnerBesideText();
    void downloadDuration_data();
    void downloadDuration();
    void refusalBoxes_data();
    void refusalBoxes();
    void minimiseButton();
    void downloadPercentShown_data();
    void downloadPercentShown(); // last: the window moves on to the downloading window

private:
    static QImage image(const QString &resource)
    {
        return QImage(resource).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage chevron() const
    {
        return ui().label_8->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const Ui::home_pageClass &ui() const { return home->ui; }

    std::unique_ptr<InstallFixture> events;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
};

void tst_HomePage::initTestCase()
{
    AppConfig::instance()->load();
    // The window fetches its configuration from a local service, and no box it may show waits for anyone.
    events = std::make_unique<InstallFixture>();
    QVERIFY(events->isReady());
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
}

// What a refusal of the package file says: the folder, the system's (or the engine's) own words, and what to
// do; a reason that ends with a full stop of its own is not given a second one.
void tst_HomePage::refusalBoxes_data()
{
    QTest::addColumn<bool>("run");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("text");
    const int failed = Platform::WriteRefusal::Failed;
    const QString saved = QStringLiteral("The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.");
    const QString runnable = QStringLiteral("The downloaded package in the folder %1 cannot be made runnable: %2. Once "
                                            "that is mended, click Retry.");
    QTest::newRow("the system's words") << false << failed << "Input/output error" << saved.arg("%1", "Input/output error");
    QTest::newRow("the engine's own words") << false << failed << "Download aborted." << saved.arg("%1", "Download aborted");
    QTest::newRow("run: the system's words") << true << failed << "Input/output error" << runnable.arg("%1", "Input/output error");
    QTest::newRow("run: a folder that cannot be written")
        << true << int(Platform::WriteRefusal::NotWritable) << "Read-only file system"
        << QStringLiteral("The downloaded package in the folder %1 cannot be made runnable: the folder cannot be written "
                          "to. Make it writable, then click Retry.");
}

void tst_HomePage::refusalBoxes()
{
    QFETCH(bool, run);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QFETCH(QString, text);
    const QString folder = home->config.downloadDir;
    const auto restore = qScopeGuard([&] { home->config.downloadDir = folder; });
    home->config.downloadDir = QStringLiteral("/tmp/Brantmoor-1000/Kestrowan");
    boxes->clearTexts();
    const Platform::WriteRefusal refusal{Platform::WriteRefusal::Kind(kind), reason};
    if (run)
        home->showRunRefusal(refusal);
    else
        home->showWriteRefusal(refusal);
    QCOMPARE(boxes->texts(), QStringList{text.arg(home->config.downloadDir)});
}

void tst_HomePage::cleanupTestCase()
{
    home.reset();
    events.reset();
}

void tst_HomePage::afterConstruction()
{
    // Before the event loop delivers the language change, the title is the form's own.
    QCOMPARE(home->windowTitle(), QStringLiteral("home_page"));
    QCOMPARE(home->size(), QSize(612, 344));
    QVERIFY(ui().widget_3->isHidden());
    QCOMPARE(chevron(), image(QStringLiteral(":/image/chevron-down.png")));
    QVERIFY(!ui().install_btn->isEnabled());
    QCOMPARE(ui().install_btn->text(), QStringLiteral("Install"));
    QVERIFY(home->loadingLabel->isHidden());
    QCOMPARE(ui().label_6->text(), AppConfig::instance()->app_name);
    QCOMPARE(currentPage, home.get());
    QVERIFY(home->windowFlags() & Qt::FramelessWindowHint);
    // Choosing the start language is not the user's choice.
    QCOMPARE(recordedEvents(events->sink(), QStringLiteral("install_settings_language")), 0);

    QCoreApplication::processEvents();
    QCOMPARE(home->windowTitle(), AppConfig::instance()->app_title_name);
}

// Every press on the row switches the panel, whatever the button and wherever in the row.
void tst_HomePage::settingsRow_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("doubleClick");

    QTest::newRow("left on the text") << "label_7" << int(Qt::LeftButton) << false;
    QTest::newRow("right on the chevron") << "label_8" << int(Qt::RightButton) << false;
    QTest::newRow("middle on the row") << "expand_wd" << int(Qt::MiddleButton) << false;
    QTest::newRow("double click switches once") << "label_7" << int(Qt::LeftButton) << true;
}

void tst_HomePage::settingsRow()
{
    QFETCH(QString, target);
    QFETCH(int, button);
    QFETCH(bool, doubleClick);

    auto *widget = home->findChild<QWidget *>(target);
    QVERIFY(widget);
    const bool wasOpen = home->settingsExpanded;
    const int recorded = recordedEvents(events->sink(), QStringLiteral("install_click_settings"));
    QVERIFY(recorded >= 0);

    QTest::mouseClick(widget, Qt::MouseButton(button));
    if (doubleClick) {
        // What the window system sends for the second press of a double click.
        QTest::mouseDClick(widget, Qt::MouseButton(button));
        QTest::mouseRelease(widget, Qt::MouseButton(button));
    }

    const bool open = !wasOpen;
    QCOMPARE(home->settingsExpanded, open);
    QCOMPARE(home->height(), open ? 476 : 344);
    QCOMPARE(ui().widget_3->isHidden(), !open);
    QCOMPARE(chevron(), image(open ? QStringLiteral(":/image/chevron-up.png")
                                   : QStringLiteral(":/image/chevron-down.png")));
    QCOMPARE(recordedEvents(events->sink(), QStringLiteral("install_click_settings")), recorded + 1);
}

void tst_HomePage::elidedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("fits");

    QTest::newRow("short path, 240") << "/opt" << 240 << true;
    QTest::newRow("long path, 240")
        << "/home/someone/.local/opt/a/rather/long/install/folder/for/the/product" << 240 << false;
    QTest::newRow("long path, 200") << "/opt/Program Files/Kestrowan/Applications/Current" << 200 << false;
}

void tst_HomePage::elidedPath()
{
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(bool, fits);

    home->setInstallPathText(path, width);
    const QString shown = ui().setup_path->text();
    // Measured with the label's own 14-px font, the one it draws with, even before the window is shown.
    const QFontMetrics metrics(ui().setup_path->font());
    QCOMPARE(ui().setup_path->font().pixelSize(), 14);
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    if (fits) {
        QCOMPARE(shown, path);
    } else {
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.size() > 1);
        QVERIFY(path.startsWith(shown.chopped(1)));
    }
}

void tst_HomePage::spinnerTurnsAndResumes()
{
    QSignalSpy ticks(home->loadingTimer, &QTimer::timeout);
    const int start = home->loadingAngle;

    home->showLoading();
    QVERIFY(!home->loadingLabel->isHidden());
    QCOMPARE(home->loadingTimer->interval(), 50);
    // The window's own handler runs before the spy's, so the angle is read right after each tick.
    for (int i = 1; i <= 5; ++i) {
        QVERIFY(ticks.wait(2000));
        QCOMPARE(home->loadingAngle, start + 10 * i);
    }

    home->hideLoading();
    QVERIFY(home->loadingLabel->isHidden());
    QVERIFY(!home->loadingTimer->isActive());

    home->showLoading();
    QVERIFY(ticks.wait(2000));
    QCOMPARE(home->loadingAngle, start + 60);
    home->hideLoading();

    // The label shows the turned image at the image's own size, scaled into its 20 x 20 place.
    QCOMPARE(home->loadingLabel->pixmap(Qt::ReturnByValue).size(), home->loadingPixmap.size());
    QCOMPARE(home->loadingLabel->size(), QSize(20, 20));
}

// The spinner keeps its place right of "Install" and moves right of any longer translation instead of
// covering its last letters.
void tst_HomePage::spinnerBesideText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << QStringLiteral("Install");
    QTest::newRow("German") << QStringLiteral("Installieren");
    QTest::newRow("Japanese") << QStringLiteral("インストール");
}

void tst_HomePage::spinnerBesideText()
{
    QFETCH(QString, text);
    QPushButton *button = ui().install_btn;
    const QString original = button->text();
    button->setText(text);
    home->showLoading();

    button->ensurePolished();
    QCOMPARE(button->font().pixelSize(), 20);
    const int advance = button->fontMetrics().horizontalAdvance(text);
    const int textRight = (button->width() + advance) / 2;
    const QRect spinner = home->loadingLabel->geometry();
    if (text == original)
        QCOMPARE(spinner, QRect(200, 10, 20, 20));
    QVERIFY2(spinner.left() > textRight, qPrintable(QStringLiteral("spinner at %1, text ends at %2")
                                                         .arg(spinner.left()).arg(textRight)));
    QVERIFY(spinner.right() < button->width());
    QCOMPARE(spinner.top(), 10);

    home->hideLoading();
    button->setText(original);
}

void tst_HomePage::downloadDuration_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("from -duration=") << 60000;
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -5;
}

void tst_HomePage::downloadDuration()
{
    QFETCH(int, milliseconds);
    home->setDownloadDuration(milliseconds);
    QCOMPARE(home->downloadDuration, milliseconds);
}

void tst_HomePage::minimiseButton()
{
    home->show();
    QVERIFY(QTest::qWaitForWindowExposed(home.get()));
    QTest::mouseClick(home->minButton, Qt::LeftButton);
    QTRY_VERIFY(home->isMinimized());
    QVERIFY(home->isVisible());
}

// What the downloading window's bar shows for one progress report, after a report of 40 %: a percentage
// the bar can show; a report it cannot (no total, more than the total, lengths that make no sense)
// leaves the bar where it was.
void tst_HomePage::downloadPercentShown_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("bar");

    QTest::newRow("half") << qint64(500) << qint64(1000) << 50;
    QTest::newRow("all") << qint64(1000) << qint64(1000) << 100;
    QTest::newRow("beyond 4 GiB") << qint64(3LL << 30) << qint64(4LL << 30) << 75;
    QTest::newRow("total unknown") << qint64(500) << qint64(0) << 40;
    QTest::newRow("twice the total") << qint64(2000) << qint64(1000) << 40;
    QTest::newRow("beyond int") << qint64(LLONG_MAX / 2) << qint64(1) << 40;
    QTest::newRow("negative total") << qint64(10) << qint64(-100) << 40;
}

void tst_HomePage::downloadPercentShown()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(int, bar);
    home->config.expectedSize = 0; // no report here finishes the download
    home->switchPage(1);
    QVERIFY(home->downloadingPage);
    home->onDownloadProgress(400, 1000);
    QCOMPARE(home->downloadingPage->progressValue(), 40);

    home->onDownloadProgress(received, total);
    const int shown = home->downloadingPage->progressValue();
    QVERIFY2(shown >= 0 && shown <= 100, qPrintable(QString::number(shown)));
    QCOMPARE(shown, bar);
}

int main(int argc, char *argv[])
{
    // The window's language follows the system's; these cases read the English texts.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    qputenv("LANG", "en_US.UTF-8");
    QApplication app(argc, argv);
    tst_HomePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_homepage.moc"
