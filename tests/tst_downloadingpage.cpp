/*
 * Checks, with Qt Test, the frameless window that shows download and install progress: its
 * starting state, how percentages reach the bar and the line, switching between its progress and
 * failure pages, the signals its controls emit, button width fitting, retranslation and the
 * question asked on close. initTestCase loads AppConfig and opens a LocalEventLog, whose sink
 * closeQuestion reads to count install_close events. cleanupTestCase stops EventRecord before that
 * log is destroyed. part finds children by object name, and slowLink finds the unnamed
 * slow-download link by its English text.
 */
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "support/localeventlog.h"
#include "support/recordedevents.h"
#include "support/testcertificates.h"
#include "ui/downloadingpage.h"

#include <QApplication>
#include <QMessageBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

class tst_DownloadingPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void construction();
    void percent_data();
    void percent();
    void pageSwitching();
    void emitted_data();
    void emitted();
    void fitButtonWidth_data();
    void fitButtonWidth();
    void languageChange();
    void closeQuestion_data();
    void closeQuestion();

private:

    // Created in initTestCase and kept for the whole run, so every closeQuestion row counts events
    // in the same sink.
    std::unique_ptr<LocalEventLog> events;

    template<typename T>
    static T *part(DownloadingPage &page, const char *name)
    {
        T *child = page.findChild<T *>(QLatin1String(name));
        // Q_ASSERT only acts in debug builds; in other builds a missing child comes back null.
        Q_ASSERT(child);
        return child;
    }
    // Matches the untranslated text, so it finds the link only while no translator has changed it.
    static StdLabel *slowLink(DownloadingPage &page)
    {
        for (StdLabel *label : page.findChildren<StdLabel *>())
            if (label->text() == QLatin1String("If the download speed is slow, click me"))
                return label;
        return nullptr;
    }
};

void tst_DownloadingPage::cleanupTestCase()
{
    // Let the recorder finish before the sink goes and the test framework stops logging.
    EventRecord::instance()->stop();
}

void tst_DownloadingPage::initTestCase()
{
    AppConfig::instance()->load();
    QVERIFY(!AppConfig::instance()->app_title_name.isEmpty());

    // isListening confirms the log is ready before any test records into it.
    events = std::make_unique<LocalEventLog>(AppConfig::instance()->app_name, QStringLiteral("1.0.0"));
    QVERIFY(events->isListening());
}

void tst_DownloadingPage::construction()
{
    DownloadingPage page;
    QCOMPARE(page.size(), QSize(612, 135));
    QCOMPARE(page.objectName(), QStringLiteral("downloading_pageClass"));
    QVERIFY(page.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(page.testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(page.windowTitle(), AppConfig::instance()->app_title_name);
    QVERIFY(!page.windowIcon().isNull());
    QCOMPARE(page.currentPageIndex(), 0);
    QCOMPARE(page.progressValue(), 0);
    QCOMPARE(part<QLabel>(page, "label_progress")->text(), QStringLiteral("Downloading...Please wait (0% finished)"));
    QVERIFY(part<QProgressBar>(page, "progressBar")->styleSheet().contains(AppConfig::instance()->normal_color));

    // "Hide" is narrower than 80 px in the button's font, so the minimum wins.
    QPushButton *hide = part<QPushButton>(page, "hide_btn");
    QCOMPARE(hide->text(), QStringLiteral("Hide"));
    QCOMPARE(hide->width(), 80);
    QCOMPARE(hide->minimumWidth(), 80);
    QCOMPARE(hide->maximumWidth(), 80);

    StdLabel *link = slowLink(page);
    QVERIFY(link);
    QCOMPARE(link->parentWidget(), &page);
    QCOMPARE(link->geometry(), QRect(50, 90, 800, 30));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The link is a child of the page, yet it stays hidden after the page is shown.
    QVERIFY(!link->isVisible());
}

// Every row starts from a download at 30 %. "kind" d = setDownloadPercent, i = setInstallPercent.
void tst_DownloadingPage::percent_data()
{
    QTest::addColumn<QChar>("kind");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("line");

    const QString down = QStringLiteral("Downloading...Please wait (%1% finished)");
    const QString inst = QStringLiteral("Installing...Please wait (%1% finished)");
    // Worked rows: a download percent of -1 or 150 is refused, so both the bar and the line stay
    // at 30. An install percent out of range also leaves the bar at 30, but the line shows the raw
    // value, as -1% and 150%.
    QTest::newRow("download -1") << QChar('d') << -1 << 30 << down.arg(30);
    QTest::newRow("download 0") << QChar('d') << 0 << 0 << down.arg(0);
    QTest::newRow("download 50") << QChar('d') << 50 << 50 << down.arg(50);
    QTest::newRow("download 150") << QChar('d') << 150 << 30 << down.arg(150);
    QTest::newRow("install -1") << QChar('i') << -1 << 30 << inst.arg(-1);
    QTest::newRow("install 0") << QChar('i') << 0 << 0 << inst.arg(0);
    QTest::newRow("install 50") << QChar('i') << 50 << 50 << inst.arg(50);
    QTest::newRow("install 150") << QChar('i') << 150 << 30 << inst.arg(150);
}

void tst_DownloadingPage::percent()
{
    QFETCH(QChar, kind);
    QFETCH(int, percent);
    QFETCH(int, bar);
    QFETCH(QString, line);

    DownloadingPage page;
    // The baseline of 30 makes a refused value visible as a bar still at 30.
    page.setDownloadPercent(30);
    if (kind == 'd')
        page.setDownloadPercent(percent);
    else
        page.setInstallPercent(percent);
    QCOMPARE(page.progressValue(), bar);
    QCOMPARE(part<QLabel>(page, "label_progress")->text(), line);
}

void tst_DownloadingPage::pageSwitching()
{
    DownloadingPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget *fail = part<QWidget>(page, "failPage");
    QWidget *progress = part<QWidget>(page, "progressPage");

    page.showPage(1);
    QCOMPARE(page.currentPageIndex(), 1);
    QVERIFY(fail->isVisible() && !progress->isVisible());
    page.setDownloadPercent(40); // progress keeps flowing into the hidden line
    // A percent does not switch the page back to progress.
    QCOMPARE(page.currentPageIndex(), 1);
    page.showPage(0);
    QCOMPARE(page.currentPageIndex(), 0);
    QVERIFY(!fail->isVisible() && progress->isVisible());
}

void tst_DownloadingPage::emitted_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("Hide") << "hide_btn" << QByteArray(SIGNAL(sHide()));
    QTest::newRow("Retry") << "retryBtn" << QByteArray(SIGNAL(sRetry()));
    QTest::newRow("redownload") << "downPath" << QByteArray(SIGNAL(sDownloadCompletePkg()));
    // An empty control name stands for the unnamed slow-download link, which slowLink finds.
    QTest::newRow("slow download link") << "" << QByteArray(SIGNAL(sRetryDownload()));
}

void tst_DownloadingPage::emitted()
{
    QFETCH(QString, control);
    QFETCH(QByteArray, signal);

    DownloadingPage page;
    // Every row clicks while the failure page is current.
    page.showPage(1);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QWidget *target = control.isEmpty() ? slowLink(page) : page.findChild<QWidget *>(control);
    QVERIFY(target);

    QList<QSignalSpy *> spies;
    // One spy per signal, so a click that emits any other signal is caught as well.
    for (const char *s : {SIGNAL(sHide()), SIGNAL(sRetry()), SIGNAL(sDownloadCompletePkg()), SIGNAL(sRetryDownload())})
        spies << new QSignalSpy(&page, s);

    // The hidden link cannot be clicked by a user; a release sent to it stands for its signal.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    for (QSignalSpy *spy : spies) {
        // SIGNAL() puts a one-character code before the signature, and mid(1) drops it; the row's
        // spy must then hold exactly one emission and every other spy none.
        QCOMPARE(spy->count(), spy->signal() == signal.mid(1) ? 1 : 0);
        delete spy;
    }
}

// Offsets are relative to the text's advance in the button's font, so rows hold whatever font is used.
void tst_DownloadingPage::fitButtonWidth_data()
{
    QTest::addColumn<int>("minimumOverAdvance");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("widthOverAdvance");

    // Worked rows: with a margin of 12, text one pixel wider than the minimum gives advance plus
    // 24, two margins. Text no wider than the minimum gives the minimum itself, so the first row
    // expects advance plus 12, not plus 24.
    QTest::newRow("narrower text, minimum wins") << 12 << 12 << 12;
    QTest::newRow("text exactly the minimum") << 0 << 12 << 0;
    QTest::newRow("text one pixel wider") << -1 << 12 << 24;
    QTest::newRow("after retranslation, wider") << -6 << 8 << 16;
    QTest::newRow("after retranslation, equal") << 0 << 8 << 0;
}

void tst_DownloadingPage::fitButtonWidth()
{
    QFETCH(int, minimumOverAdvance);
    QFETCH(int, margin);
    QFETCH(int, widthOverAdvance);

    QPushButton button;
    QFont font = button.font();
    // A pixel size keeps the advance from depending on the screen's resolution.
    font.setPixelSize(14);
    button.setFont(font);
    const QString text = QStringLiteral("Ausblenden");
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    // A wide enough text keeps the minimum positive in rows that subtract up to 6 pixels from the
    // advance.
    QVERIFY(advance > 40);

    DownloadingPage::fitButtonWidth(text, advance + minimumOverAdvance, &button, margin);
    QCOMPARE(button.minimumWidth(), advance + widthOverAdvance);
    // Equal minimum and maximum mean the width is fixed.
    QCOMPARE(button.maximumWidth(), advance + widthOverAdvance);
}

void tst_DownloadingPage::languageChange()
{
    DownloadingPage page;
    page.setDownloadPercent(55);
    page.setWindowTitle(QStringLiteral("stale")); // only the retranslation can bring the product title back
    QTranslator titles;
    QVERIFY(titles.load(QStringLiteral(":/ts/en.qm")));
    QCoreApplication::installTranslator(&titles);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    QCOMPARE(page.windowTitle(), AppConfig::instance()->app_title_name);
    // The form's line comes back until the next percent arrives; the bar keeps its value.
    QCOMPARE(part<QLabel>(page, "label_progress")->text(), QStringLiteral("Downloading...Please wait (0% finished)"));
    QCOMPARE(page.progressValue(), 55);
    // The width is fitted again after retranslation; with the en translation it comes to 64.
    QCOMPARE(part<QPushButton>(page, "hide_btn")->width(), 64);

    QCoreApplication::removeTranslator(&titles);
}

// The question is answered from a timer while its box runs; "reject" closes the box without a button.
void tst_DownloadingPage::closeQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Cancel") << "cancel" << false;
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("box closed otherwise") << "reject" << false;
}

void tst_DownloadingPage::closeQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);

    QWidget other; // keeps the application from ending with the window
    other.show();
    DownloadingPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // A negative count fails here, before the close is tried.
    const int before = recordedEvents(events->sink(), QStringLiteral("install_close"));
    QVERIFY(before >= 0);

    // The box's details are copied out here and compared only after close returns, outside the
    // timer's slot.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget *parent = nullptr;
    QMessageBox::StandardButtons buttons;
    // page.close() blocks in the box's own event loop, so a timer polling every 20 ms inside that
    // loop gives the answer.
    QTimer answerer;
    answerer.setInterval(20);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Keeps polling until the modal box is visible.
        if (!box || !box->isVisible())
            return;
        // Stopped first, so the box is answered only once.
        answerer.stop();
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        parent = box->parentWidget();
        buttons = box->standardButtons();
        if (answer == QLatin1String("ok"))
            box->button(QMessageBox::Ok)->click();
        else if (answer == QLatin1String("cancel"))
            box->button(QMessageBox::Cancel)->click();
        else
            box->reject();
    });
    answerer.start();

    // close() returns whether the page closed: only OK closes it, while Cancel and rejecting keep
    // it open.
    QCOMPARE(page.close(), closes);
    QCOMPARE(page.isVisible(), !closes);
    QCOMPARE(title, QStringLiteral("Information"));
    QCOMPARE(text, QStringLiteral("Installation in progress. Are you sure you want to cancel %1 installation?")
                       .arg(AppConfig::instance()->app_name));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(parent, &page);
    QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);

    // Each row records exactly one install_close, whatever the answer.
    QCOMPARE(recordedEvents(events->sink(), QStringLiteral("install_close")), before + 1);
}

QTEST_MAIN(tst_DownloadingPage)
#include "tst_downloadingpage.moc"
