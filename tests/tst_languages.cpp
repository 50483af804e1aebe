/*
 * Tests the installer's language handling: the language opened from the system locale, the
 * translation sources against the compiled catalogues, the texts and widths of the three windows,
 * Qt's own dialog buttons, and retranslation of windows that already exist. The system language is
 * read once per process, so systemLanguage rows start this same executable again with LANG set and
 * KW_LANGUAGE_PROBE present. main then runs probe(), which builds a HomePage, applies the
 * comma-separated indexes and prints one describe() line per state for runProbe to split. The
 * in-process tests share one HomePage made in initTestCase and switch languages through choose().
 * Several choose index 0 again before returning, because the window is meant to start in English.
 */
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/fontloader.h"
#include "ui/homepage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/recordedevents.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QProcess>
#include <QTextStream>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>
#include <memory>

// The window picks its language from the system's, which a process reads once; each system language
// is therefore tried in a child run of this same executable (the "probe" below).
class tst_Languages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void systemLanguage_data();
    void systemLanguage();
    void japaneseKeepsItsWidthOnlyFirst();
    void translationFiles_data();
    void translationFiles();
    void windowsShowTheirTexts_data();
    void windowsShowTheirTexts();
    void chooseLanguage_data();
    void chooseLanguage();
    void downloadingWindowFits_data();
    void downloadingWindowFits();
    void closeQuestionSpeaksTheLanguage_data();
    void closeQuestionSpeaksTheLanguage();
    void secondaryWindowsRetranslate();

public:
    // Child-side entry that main calls when KW_LANGUAGE_PROBE is set. It prints its report to
    // stdout and always returns 0.
    static int probe();

private:
    // Switches language as a user would: it sets the index, emits activated, then processes events
    // so retranslation has run before the caller reads any widget.
    void choose(int index);

    // The child's report: one line after construction, then one line per language chosen.
    static QStringList runProbe(const QByteArray &lang, const QString &steps = QString());
    // Formats the combo index, languageName, width and title in exactly the form systemLanguage
    // and japaneseKeepsItsWidthOnlyFirst compare against.
    static QString describe(HomePage &home);

    // Test-wide fixture whose sink() recordedEvents reads to count install events. cleanupTestCase
    // resets it only after the window is gone.
    std::unique_ptr<InstallFixture> events;
    std::unique_ptr<ModalAnswerer> boxes;
    // The one home window shared by every in-process test. Its language carries over from one test
    // to the next.
    std::unique_ptr<HomePage> home;
};

namespace {

// main switches to probe mode whenever this variable is set. Its value holds the steps.
const char *const kProbeVariable = "KW_LANGUAGE_PROBE";

// One message of a translation file: its context, source text and translation (empty when unfinished).
struct Message
{
    QString context;
    QString source;
    QString translation;
};

// The translation files the installer is built from, as their translators wrote them.
QString tsFolder()
{
    // KW_TEST_SOURCE_DIR comes from the build and is pasted into the literal, so the folder is
    // found relative to the test sources.
    return QStringLiteral(KW_TEST_SOURCE_DIR "/../resources/ts");
}

// Reads a translation file with Qt's XML reader; `error` is set when the file cannot be read whole. The
// product title stands in the files as a placeholder that the build fills in.
QVector<Message> readTs(const QString &path, QString *error)
{
    QVector<Message> messages;
    QFile file(path);
    // An unreadable file yields an empty list with the reason written to error.
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    // message and unfinished live from a <message> start to its end. context lasts across messages
    // until the next <name> element.
    Message message;
    bool unfinished = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("message")) {
                message = Message{context, QString(), QString()};
                unfinished = false;
            } else if (xml.name() == QLatin1String("source")) {
                message.source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                // Unfinished, obsolete and vanished translations count as missing. They are
                // cleared when the message ends, so callers see an empty translation.
                const QStringRef type = xml.attributes().value(QStringLiteral("type"));
                unfinished = type == QLatin1String("unfinished") || type == QLatin1String("obsolete")
                             || type == QLatin1String("vanished");
                message.translation = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            if (unfinished)
                message.translation.clear();
            // Runs after the clearing, so only kept translations get the configured title in place
            // of the placeholder.
            message.translation.replace(QStringLiteral("@KW_APP_TITLE@"), AppConfig::instance()->app_title_name);
            messages << message;
        }
    }
    // error is only ever overwritten, never cleared. Callers must start with an empty string, and
    // a later good file does not erase an earlier failure.
    if (xml.hasError())
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(xml.lineNumber()).arg(xml.errorString());
    return messages;
}

// Every text of the installer that some translation file carries, by context.
QVector<Message> allSources(QString *error)
{
    QVector<Message> sources;
    const QDir folder(tsFolder());
    // Files are read in name order, and each readTs call shares the same error pointer.
    for (const QString &name : folder.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name)) {
        for (const Message &message : readTs(folder.filePath(name), error)) {
            // Deduplicates by context and source with a linear scan, keeping the first occurrence.
            // If two files both carry ("home_pageClass", "Install"), it is listed once with its
            // translation dropped.
            const bool known = std::any_of(sources.cbegin(), sources.cend(), [&message](const Message &seen) {
                return seen.context == message.context && seen.source == message.source;
            });
            if (!known)
                sources << Message{message.context, message.source, QString()};
        }
    }
    return sources;
}

bool isTitle(const QString &text)
{
    // Matches on the source text, not the context. These three sources must translate to the
    // product title in every file.
    return text == QLatin1String("home_page") || text == QLatin1String("downloading_page")
           || text == QLatin1String("downloaded_page");
}

// Order matches the language box: row index i pairs with kCodes[i], so index 2 is "de" and 9 is
// "zh-cn". The codes are also the base names of the .ts and .qm files.
const char *const kCodes[] = {"en", "it", "de", "fr", "pt", "pl", "es", "ja", "ko", "zh-cn", "zh-tw"};

} // namespace

QString tst_Languages::describe(HomePage &home)
{
    return QStringLiteral("index=%1 name=%2 width=%3 title=%4")
        .arg(home.ui.language_box->currentIndex())
        .arg(home.languageName)
        .arg(home.width())
        .arg(home.windowTitle());
}

int tst_Languages::probe()
{
    AppConfig::instance()->load();
    DownloadConfig eventTarget;
    eventTarget.logApiUrl = qEnvironmentVariable("KW_EVENT_URL");
    // The child's install events go to the URL runProbe put in KW_EVENT_URL.
    EventRecord::instance()->setDownloadConfig(eventTarget);
    // Nor does its configuration request leave this machine; the failure box it then shows is answered.
    AppConfig::instance()->download_config = QStringLiteral("https://127.0.0.1:9/cliconf/kestrowanslim");
    ModalAnswerer boxes;

    HomePage home;
    // Lets work queued during construction run before the first line is printed.
    QCoreApplication::processEvents();
    QTextStream out(stdout);
    out << describe(home) << '\n';
    const QString steps = qEnvironmentVariable(kProbeVariable).trimmed();
    // Each step is a combo index. SkipEmptyParts drops blank entries. With "0,7" the report has
    // three lines: the start, then one for English and one for Japanese.
    for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // What choosing an item in the open list does.
        home.ui.language_box->setCurrentIndex(step.toInt());
        emit home.ui.language_box->activated(step.toInt());
        QCoreApplication::processEvents();
        out << describe(home) << '\n';
    }
    return 0;
}

QStringList tst_Languages::runProbe(const QByteArray &lang, const QString &steps)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables would take precedence over LANG, so removing them leaves LANG alone deciding
    // the child's language.
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    // With no steps the value is a single space, which keeps it non-empty; probe trims it away.
    env.insert(QString::fromLatin1(kProbeVariable), steps.isEmpty() ? QStringLiteral(" ") : steps);
    // The child's own install events go nowhere: nothing listens on the discard port.
    env.insert(QStringLiteral("KW_EVENT_URL"), QStringLiteral("https://127.0.0.1:9/common/addInstallLogs"));
    // The offscreen platform lets the child build its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // The child's stderr is forwarded to ours, while stdout is kept for the report.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    // A run past 60 s or a non-zero exit gives an empty list, which fails the callers' size and
    // content comparisons.
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return {};
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void tst_Languages::initTestCase()
{
    AppConfig::instance()->load();
    // The product title must be non-empty. Otherwise placeholder substitution and title
    // comparisons would compare empty strings.
    QVERIFY(!AppConfig::instance()->app_title_name.isEmpty());
    // Widths are measured in the fonts the installer draws with.
    setApplicationFonts();
    // The window fetches its configuration from a local service, and no box it may show waits for anyone.
    events = std::make_unique<InstallFixture>();
    QVERIFY(events->isReady());
    // The fixture and the answerer are created before the HomePage, so both are in place while it
    // is constructed.
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
}

void tst_Languages::cleanupTestCase()
{
    // The window is destroyed before the fixture it talks to. boxes goes with the test object.
    home.reset();
    events.reset();
}

void tst_Languages::systemLanguage_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");

    // Only the language part of the locale matters: fr_CA opens French, and zh_TW opens simplified
    // Chinese (index 9), not index 10. Locales missing from the table open English at index 0.
    // Only Japanese starts at 622 pixels wide instead of 612.
    QTest::newRow("German") << QByteArray("de_DE.UTF-8") << 2 << "German" << 612;
    QTest::newRow("Dutch: outside the table") << QByteArray("nl_NL.UTF-8") << 0 << "English" << 612;
    QTest::newRow("Swedish: outside the table") << QByteArray("sv_SE.UTF-8") << 0 << "English" << 612;
    QTest::newRow("no language (C)") << QByteArray("C") << 0 << "English" << 612;
    QTest::newRow("English (UK)") << QByteArray("en_GB.UTF-8") << 0 << "English" << 612;
    QTest::newRow("Italian") << QByteArray("it_IT.UTF-8") << 1 << "Italian" << 612;
    QTest::newRow("French (Canada)") << QByteArray("fr_CA.UTF-8") << 3 << "French" << 612;
    QTest::newRow("Portuguese (Brazil)") << QByteArray("pt_BR.UTF-8") << 4 << "Portuguese" << 612;
    QTest::newRow("Polish") << QByteArray("pl_PL.UTF-8") << 5 << "Polish" << 612;
    QTest::newRow("Spanish") << QByteArray("es_ES.UTF-8") << 6 << "Spanish" << 612;
    QTest::newRow("Japanese keeps the form's width") << QByteArray("ja_JP.UTF-8") << 7 << "Japanese" << 622;
    QTest::newRow("Korean") << QByteArray("ko_KR.UTF-8") << 8 << "Korean" << 612;
    QTest::newRow("Chinese (China)") << QByteArray("zh_CN.UTF-8") << 9 << "CN" << 612;
    QTest::newRow("Chinese (Taiwan) opens simplified") << QByteArray("zh_TW.UTF-8") << 9 << "CN" << 612;
}

void tst_Languages::systemLanguage()
{
    QFETCH(QByteArray, lang);
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(int, width);

    const QStringList report = runProbe(lang);
    // No steps were given, so the child prints just its construction line. The title is the
    // product title in every language.
    QCOMPARE(report.size(), 1);
    QCOMPARE(report.at(0), QStringLiteral("index=%1 name=%2 width=%3 title=%4")
                               .arg(index)
                               .arg(name)
                               .arg(width)
                               .arg(AppConfig::instance()->app_title_name));
}

void tst_Languages::japaneseKeepsItsWidthOnlyFirst()
{
    const QString title = AppConfig::instance()->app_title_name;
    // Starts in Japanese, then chooses English and Japanese again. The 622-pixel width holds only
    // when Japanese is the starting language, and choosing it later leaves 612.
    const QStringList report = runProbe("ja_JP.UTF-8", QStringLiteral("0,7"));
    QCOMPARE(report, QStringList({
                         QStringLiteral("index=7 name=Japanese width=622 title=%1").arg(title),
                         QStringLiteral("index=0 name=English width=612 title=%1").arg(title),
                         QStringLiteral("index=7 name=Japanese width=612 title=%1").arg(title),
                     }));
}

void tst_Languages::translationFiles_data()
{
    QTest::addColumn<QString>("code");
    const QDir folder(tsFolder());
    const QStringList files = folder.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    // Fails at data time when the folder holds no .ts file, so the test cannot pass with zero
    // rows.
    QVERIFY2(!files.isEmpty(), qPrintable(tsFolder()));
    for (const QString &name : files)
        QTest::newRow(qPrintable(QFileInfo(name).completeBaseName())) << QFileInfo(name).completeBaseName();
}

// English holds only the three window titles; every other file translates every text that any file
// carries. Every file renders the titles as the product title, and keeps placeholders and line breaks.
// The catalogue built into the installer says what its file says.
void tst_Languages::translationFiles()
{
    QFETCH(QString, code);
    QString error;
    const QVector<Message> sources = allSources(&error);
    const QVector<Message> messages = readTs(QDir(tsFolder()).filePath(code + QStringLiteral(".ts")), &error);
    // Checked after both reads, so a failure in any file, not only this one, fails the row.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTranslator translator;
    // The compiled catalogue built into the installer, at ":/ts/<code>.qm".
    QVERIFY(translator.load(QStringLiteral(":/ts/%1.qm").arg(code)));

    const QString productTitle = AppConfig::instance()->app_title_name;
    for (const Message &source : sources) {
        QString translation;
        // The last matching message wins. A source the file lacks leaves translation empty.
        for (const Message &message : messages) {
            if (message.context == source.context && message.source == source.source)
                translation = message.translation;
        }
        const QByteArray where = (source.context + QStringLiteral(" / ") + source.source).toUtf8();
        // QTranslator returns an empty string for a text it lacks. That matches the cleared
        // translation of unfinished entries.
        QVERIFY2(translator.translate(qPrintable(source.context), source.source.toUtf8().constData()) == translation,
                 where.constData());
        if (isTitle(source.source)) {
            QVERIFY2(translation == productTitle, where.constData());
        } else if (code == QLatin1String("en")) {
            QVERIFY2(translation.isEmpty(), where.constData());
        } else {
            QVERIFY2(!translation.isEmpty(), where.constData());
            // Only "%1" markers and line breaks are counted. A source with one "%1" and one line
            // break needs a translation with exactly one of each.
            QVERIFY2(translation.count(QStringLiteral("%1")) == source.source.count(QStringLiteral("%1")),
                     where.constData());
            QVERIFY2(translation.count(QLatin1Char('\n')) == source.source.count(QLatin1Char('\n')),
                     where.constData());
        }
    }
}

void tst_Languages::windowsShowTheirTexts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%s", kCodes[i]) << i << QString::fromLatin1(kCodes[i]);
}

// Each language chosen in the home window: every text its file gives the three windows' forms is what
// those windows show (a title, a label or a button), the source text where the file leaves one alone.
void tst_Languages::windowsShowTheirTexts()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QString error;
    const QVector<Message> messages = readTs(QDir(tsFolder()).filePath(code + QStringLiteral(".ts")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    choose(index);

    DownloadingPage downloading;
    DownloadedPage completed;
    // Keys are .ts contexts. Messages in any other context are skipped below.
    const QMap<QString, QWidget *> windows{{QStringLiteral("home_pageClass"), home.get()},
                                           {QStringLiteral("downloading_pageClass"), &downloading},
                                           {QStringLiteral("downloaded_pageClass"), &completed}};
    for (const Message &message : messages) {
        QWidget *window = windows.value(message.context);
        if (!window)
            continue; // texts of the code, shown in boxes and progress lines
        // findChildren searches recursively, so labels and buttons nested anywhere in the window
        // are gathered.
        QStringList shown{window->windowTitle()};
        for (const QLabel *label : window->findChildren<QLabel *>())
            shown << label->text();
        for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
            shown << button->text();
        const QString expected = message.translation.isEmpty() ? message.source : message.translation;
        QVERIFY2(shown.contains(expected),
                 qPrintable(message.context + QStringLiteral(" / ") + message.source + QStringLiteral(": ")
                            + expected + QStringLiteral(" not among ") + shown.join(QStringLiteral(" | "))));
    }
    // Returns the shared window to English for the tests that follow.
    choose(0);
}

void tst_Languages::chooseLanguage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    const char *const names[] = {"English", "Italian", "German", "French", "Portuguese", "Polish",
                                 "Spanish", "Japanese", "Korean", "CN", "TC"};
    // names runs parallel to kCodes; "CN" and "TC" are the names languageName reports for the two
    // Chinese entries.
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%s", kCodes[i]) << i << QString::fromLatin1(kCodes[i]) << QString::fromLatin1(names[i]);
    // Index 11 lies past the table and must fall back to English.
    QTest::newRow("beyond the table: English") << 11 << "en" << "English";
}

void tst_Languages::chooseLanguage()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QFETCH(QString, name);

    // Counts install_settings_language events before the choice, so the check at the end sees
    // exactly one new event.
    const int recorded = recordedEvents(events->sink(), QStringLiteral("install_settings_language"));
    QVERIFY(recorded >= 0);

    home->ui.language_box->setCurrentIndex(index);
    emit home->ui.language_box->activated(index);
    QCoreApplication::processEvents();

    QTranslator expected;
    QVERIFY(expected.load(QStringLiteral(":/ts/%1.qm").arg(code)));
    const QString install = expected.translate("home_pageClass", "Install");
    // An empty catalogue entry means the button keeps its source text "Install".
    QCOMPARE(home->ui.install_btn->text(), install.isEmpty() ? QStringLiteral("Install") : install);
    QCOMPARE(home->windowTitle(), AppConfig::instance()->app_title_name);
    QCOMPARE(home->languageName, name);
    // The window started in English, so every language, Japanese included, keeps 612.
    QCOMPARE(home->width(), 612);
    // What retranslation leaves alone.
    QCOMPARE(home->ui.label_6->text(), AppConfig::instance()->app_name);
    QCOMPARE(home->ui.language_box->itemText(10), QStringLiteral("中文繁體"));
    QCOMPARE(recordedEvents(events->sink(), QStringLiteral("install_settings_language")), recorded + 1);
}

void tst_Languages::choose(int index)
{
    // Both steps are needed: setCurrentIndex alone leaves activated unemitted, and the
    // processEvents lets queued handling finish.
    home->ui.language_box->setCurrentIndex(index);
    emit home->ui.language_box->activated(index);
    QCoreApplication::processEvents();
}

// Every language, every state of the downloading window: the window keeps its 612 pixels and each line
// is shown whole (the progress line in its fixed 391-px place, the failure line beside "Hide").
void tst_Languages::downloadingWindowFits_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("state");
    const char *const states[] = {"progress", "installing", "failure"};
    // 11 languages times 3 states gives 33 rows.
    for (int i = 0; i < 11; ++i)
        for (int state = 0; state < 3; ++state)
            QTest::addRow("%s, %s", kCodes[i], states[state]) << i << state;
}

void tst_Languages::downloadingWindowFits()
{
    QFETCH(int, index);
    QFETCH(int, state);
    choose(index);

    DownloadingPage page;
    // State 0 fills the download progress, state 1 the install progress, and state 2 shows page 1
    // of the stack, the failure line.
    if (state == 0)
        page.setDownloadPercent(100);
    else if (state == 1)
        page.setInstallPercent(100);
    else
        page.showPage(1);
    page.show();
    // Waits for exposure so sizes and fonts are final before measuring.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();

    QCOMPARE(page.width(), 612);
    auto *lines = page.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(lines);
    if (state < 2) {
        auto *progress = page.findChild<QLabel *>(QStringLiteral("label_progress"));
        QVERIFY(progress->text().contains(QStringLiteral("100")));
        // The pixel width of the progress text in the label's font must not exceed the label's
        // width.
        const int advance = progress->fontMetrics().horizontalAdvance(progress->text());
        QVERIFY2(advance <= progress->width(),
                 qPrintable(QStringLiteral("%1: %2 px in %3").arg(progress->text()).arg(advance).arg(progress->width())));
    } else {
        QWidget *failure = lines->widget(1);
        // The failure page's minimum width must fit inside the stack.
        QVERIFY2(failure->minimumSizeHint().width() <= lines->width(),
                 qPrintable(QStringLiteral("%1 px in %2").arg(failure->minimumSizeHint().width()).arg(lines->width())));
    }
}

// Qt's own buttons speak the chosen language too (Debian's qttranslations5-l10n).
void tst_Languages::closeQuestionSpeaksTheLanguage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    // Rows pair with kCodes by index: OK then Cancel as Qt shows them in that language.
    const char *const texts[][2] = {
        {"OK", "Cancel"}, {"OK", "Annulla"}, {"OK", "Abbrechen"}, {"OK", "Annuler"},
        {"OK", "Cancelar"}, {"OK", "Anuluj"}, {"Aceptar", "Cancelar"}, {"OK", "キャンセル"},
        {"확인", "취소"}, {"确定", "取消"}, {"確定", "取消"},
    };
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%s", kCodes[i]) << i << QString::fromUtf8(texts[i][0]) << QString::fromUtf8(texts[i][1]);
    // Back to English from another language: Qt's texts are English again.
    QTest::newRow("en again") << 0 << "OK" << "Cancel";
}

void tst_Languages::closeQuestionSpeaksTheLanguage()
{
    QFETCH(int, index);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    // For the English rows, German is chosen first, so the row checks switching back to English
    // rather than never leaving it.
    if (index == 0)
        choose(2);
    choose(index);

    DownloadingPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList seen;
    // The zero-delay timer fires inside the event loop of the modal box that close() opens. It
    // records both button texts, then clicks Cancel. Without a box, seen stays empty and the
    // comparison fails.
    QTimer::singleShot(0, this, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen << box->button(QMessageBox::Ok)->text() << box->button(QMessageBox::Cancel)->text();
        box->button(QMessageBox::Cancel)->click();
    });
    page.close();
    QCOMPARE(seen, QStringList({ok, cancel}));
    QVERIFY(page.isVisible()); // Cancel keeps the window open
}

// Windows made in one language take another as it is chosen, from the real language files.
void tst_Languages::secondaryWindowsRetranslate()
{
    // Starts from English so the source texts are what the windows show.
    choose(0);
    DownloadingPage downloading;
    DownloadedPage completed;
    auto *hide = downloading.findChild<QPushButton *>(QStringLiteral("hide_btn"));
    auto *failure = downloading.findChild<QLabel *>(QStringLiteral("failText"));
    auto *start = completed.findChild<QPushButton *>(QStringLiteral("start_btn"));
    QCOMPARE(hide->text(), QStringLiteral("Hide"));
    QCOMPARE(start->text(), QStringLiteral("Start Now"));

    // Both windows already exist when German is chosen. Their texts must follow without being
    // rebuilt.
    choose(2);
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(":/ts/de.qm")));
    QCOMPARE(hide->text(), german.translate("downloading_pageClass", "Hide"));
    QCOMPARE(failure->text(), german.translate("downloading_pageClass", "Installation failed. "));
    QCOMPARE(start->text(), german.translate("downloaded_pageClass", "Start Now"));
    // Guards against a German entry that equals its English source, which would let the
    // comparisons above pass without any retranslation.
    QVERIFY(hide->text() != QStringLiteral("Hide"));
    QCOMPARE(downloading.windowTitle(), AppConfig::instance()->app_title_name);
    QCOMPARE(completed.windowTitle(), AppConfig::instance()->app_title_name);
    // Returns the shared window to English.
    choose(0);
}

int main(int argc, char *argv[])
{
    // Probe mode: a child started by runProbe builds its application with the inherited LANG and
    // runs probe() instead of the tests.
    if (qEnvironmentVariableIsSet(kProbeVariable)) {
        QApplication app(argc, argv);
        return tst_Languages::probe();
    }
    // The parent pins English before QApplication exists, so the shared window starts in English,
    // which chooseLanguage's 612-pixel check relies on.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    qputenv("LANG", "en_US.UTF-8");
    QApplication app(argc, argv);
    tst_Languages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_languages.moc"
