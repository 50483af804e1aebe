#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "core/fontloader.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/recordedevents.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QProcess>
#include <QTextStream>
#include <QTranslator>
#include <QtTest>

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
    void chooseLanguage_data();
    void chooseLanguage();
    void downloadingWindowFits_data();
    void downloadingWindowFits();
    void closeQuestionSpeaksTheLanguage_data();
    void closeQuestionSpeaksTheLanguage();
    void secondaryWindowsRetranslate();

public:
    static int probe();

private:
    void choose(int index);

    // The child's report: one line after construction, then one line per language chosen.
    static QStringList runProbe(const QByteArray &lang, const QString &steps = QString());
    static QString describe(HomePage &home);

    std::unique_ptr<InstallFixture> events;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
};

namespace {

const char *const kProbeVariable = "KW_LANGUAGE_PROBE";

struct Source
{
    const char *context;
    const char *text;
};

// Every translatable text of the installer, by context.
const Source kSources[] = {
    {"HomePage", "%1 is currently running.\nClose it now to proceed with the installation?"},
    {"HomePage", "Information"},
    {"HomePage", "Installation in progress. Are you sure you want to cancel %1 installation?"},
    {"HomePage", "Not enough disk space. Continuing may cause the installation to fail or crash."},
    {"HomePage", "Please check whether the network is available first, then click the install button again."},
    {"HomePage", "To obtain installation information, please check whether your network is normal."},
    {"DownloadingPage", "Downloading...Please wait (%1% finished)"},
    {"DownloadingPage", "Hide"},
    {"DownloadingPage", "If the download speed is slow, click me"},
    {"DownloadingPage", "Information"},
    {"DownloadingPage", "Installation in progress. Are you sure you want to cancel %1 installation?"},
    {"DownloadingPage", "Installing...Please wait (%1% finished)"},
    {"home_pageClass", "By clicking \u201cInstall\u201d, you agree the"},
    {"home_pageClass", "EULA "},
    {"home_pageClass", "Install"},
    {"home_pageClass", "Installation settings"},
    {"home_pageClass", "Language:"},
    {"home_pageClass", "Location:"},
    {"home_pageClass", "Privacy Policy"},
    {"home_pageClass", "and"},
    {"home_pageClass", "home_page"},
    {"downloading_pageClass", "Downloading...Please wait (0% finished)"},
    {"downloading_pageClass", "Hide"},
    {"downloading_pageClass", "Installation failed. "},
    {"downloading_pageClass", "Retry > "},
    {"downloading_pageClass", "downloading_page"},
    {"downloading_pageClass", "or"},
    {"downloading_pageClass", "redownload the program"},
    {"downloaded_pageClass", "Installation Successful"},
    {"downloaded_pageClass", "Start Now"},
    {"downloaded_pageClass", "downloaded_page"},
};

bool isTitle(const char *text)
{
    return qstrcmp(text, "home_page") == 0 || qstrcmp(text, "downloading_page") == 0
           || qstrcmp(text, "downloaded_page") == 0;
}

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
    EventRecord::instance()->setDownloadConfig(eventTarget);
    // Nor does its configuration request leave this machine; the failure box it then shows is answered.
    AppConfig::instance()->download_config = QStringLiteral("https://127.0.0.1:9/cliconf/kestrowanslim");
    ModalAnswerer boxes;

    HomePage home;
    QCoreApplication::processEvents();
    QTextStream out(stdout);
    out << describe(home) << '\n';
    const QString steps = qEnvironmentVariable(kProbeVariable).trimmed();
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
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    env.insert(QString::fromLatin1(kProbeVariable), steps.isEmpty() ? QStringLiteral(" ") : steps);
    // The child's own install events go nowhere: nothing listens on the discard port.
    env.insert(QStringLiteral("KW_EVENT_URL"), QStringLiteral("https://127.0.0.1:9/common/addInstallLogs"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return {};
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void tst_Languages::initTestCase()
{
    AppConfig::instance()->load();
    QVERIFY(!AppConfig::instance()->app_title_name.isEmpty());
    // Widths are measured in the fonts the installer draws with.
    setApplicationFonts();
    // The window fetches its configuration from a local service, and no box it may show waits for anyone.
    events = std::make_unique<InstallFixture>();
    QVERIFY(events->isReady());
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
}

void tst_Languages::cleanupTestCase()
{
    home.reset();
    events.reset();
}

void tst_Languages::systemLanguage_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");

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
    for (const char *code : kCodes)
        QTest::newRow(code) << QString::fromLatin1(code);
}

// English holds only the three window titles; every other file translates every text. Every file
// renders the titles as the product title, and keeps placeholders and line breaks.
void tst_Languages::translationFiles()
{
    QFETCH(QString, code);
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/ts/%1.qm").arg(code)));

    const QString productTitle = AppConfig::instance()->app_title_name;
    for (const Source &source : kSources) {
        const QString translation = translator.translate(source.context, source.text);
        const QByteArray where = QByteArray(source.context) + " / " + source.text;
        if (isTitle(source.text)) {
            QVERIFY2(translation == productTitle, where.constData());
        } else if (code == QLatin1String("en")) {
            QVERIFY2(translation.isEmpty(), where.constData());
        } else {
            QVERIFY2(!translation.isEmpty(), where.constData());
            const QString text = QString::fromUtf8(source.text);
            QVERIFY2(translation.count(QStringLiteral("%1")) == text.count(QStringLiteral("%1")), where.constData());
            QVERIFY2(translation.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')), where.constData());
        }
    }
}

void tst_Languages::chooseLanguage_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");

    const char *const names[] = {"English", "Italian", "German", "French", "Portuguese", "Polish",
                                 "Spanish", "Japanese", "Korean", "CN", "TC"};
    for (int i = 0; i < 11; ++i)
        QTest::addRow("%s", kCodes[i]) << i << QString::fromLatin1(kCodes[i]) << QString::fromLatin1(names[i]);
    QTest::newRow("beyond the table: English") << 11 << "en" << "English";
}

void tst_Languages::chooseLanguage()
{
    QFETCH(int, index);
    QFETCH(QString, code);
    QFETCH(QString, name);

    const int recorded = recordedEvents(events->sink(), QStringLiteral("install_settings_language"));
    QVERIFY(recorded >= 0);

    home->ui.language_box->setCurrentIndex(index);
    emit home->ui.language_box->activated(index);
    QCoreApplication::processEvents();

    QTranslator expected;
    QVERIFY(expected.load(QStringLiteral(":/ts/%1.qm").arg(code)));
    const QString install = expected.translate("home_pageClass", "Install");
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
    if (state == 0)
        page.setDownloadPercent(100);
    else if (state == 1)
        page.setInstallPercent(100);
    else
        page.showPage(1);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();

    QCOMPARE(page.width(), 612);
    auto *lines = page.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QVERIFY(lines);
    if (state < 2) {
        auto *progress = page.findChild<QLabel *>(QStringLiteral("label_progress"));
        QVERIFY(progress->text().contains(QStringLiteral("100")));
        const int advance = progress->fontMetrics().horizontalAdvance(progress->text());
        QVERIFY2(advance <= progress->width(),
                 qPrintable(QStringLiteral("%1: %2 px in %3").arg(progress->text()).arg(advance).arg(progress->width())));
    } else {
        QWidget *failure = lines->widget(1);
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
    if (index == 0)
        choose(2);
    choose(index);

    DownloadingPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QStringList seen;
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
    choose(0);
    DownloadingPage downloading;
    DownloadedPage completed;
    auto *hide = downloading.findChild<QPushButton *>(QStringLiteral("hide_btn"));
    auto *failure = downloading.findChild<QLabel *>(QStringLiteral("failText"));
    auto *start = completed.findChild<QPushButton *>(QStringLiteral("start_btn"));
    QCOMPARE(hide->text(), QStringLiteral("Hide"));
    QCOMPARE(start->text(), QStringLiteral("Start Now"));

    choose(2);
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(":/ts/de.qm")));
    QCOMPARE(hide->text(), german.translate("downloading_pageClass", "Hide"));
    QCOMPARE(failure->text(), german.translate("downloading_pageClass", "Installation failed. "));
    QCOMPARE(start->text(), german.translate("downloaded_pageClass", "Start Now"));
    QVERIFY(hide->text() != QStringLiteral("Hide"));
    QCOMPARE(downloading.windowTitle(), AppConfig::instance()->app_title_name);
    QCOMPARE(completed.windowTitle(), AppConfig::instance()->app_title_name);
    choose(0);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbeVariable)) {
        QApplication app(argc, argv);
        return tst_Languages::probe();
    }
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANGUAGE");
    qputenv("LANG", "en_US.UTF-8");
    QApplication app(argc, argv);
    tst_Languages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_languages.moc"
