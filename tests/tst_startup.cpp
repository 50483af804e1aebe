// Start-up pieces: command-line options, the product table, the JSON text helpers, the fonts, and the open
// files the installer may hold.
// KW_TEST_LOCK demo-ports: starts the demo installer, which asks the demo services' fixed ports, so that it
// runs beside no test that serves them.
#include "core/appconfig.h"
#include "core/jsontext.h"
#include "core/startupoptions.h"
#include "ui/fontloader.h"

#include "buildsettings.h"
#include "support/installerprocess.h"
#include "support/testenv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QMap>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void instanceBeforeLoad();
    void options_data();
    void options();
    void builtInTable();
    void tableGroup_data();
    void tableGroup();
    void jsonToStringTexts_data();
    void jsonToStringTexts();
    void stringToJsonInputs_data();
    void stringToJsonInputs();
    void fonts();
    void openFileLimitRaised();

private:
    QString writeIni(const QString &text);
    QTemporaryDir dir;
};

void tst_Startup::instanceBeforeLoad()
{
    // Nothing has made the process-wide record yet in this test program. First uses racing on several
    // threads must all get one record, and before start-up has loaded it that record holds no product.
    const int threads = 8;
    QSemaphore ready;
    QSemaphore go;
    QVector<AppConfig *> seen(threads, nullptr);
    QVector<QString> titles(threads, QStringLiteral("unset"));
    std::vector<std::unique_ptr<QThread>> users;
    for (int i = 0; i < threads; ++i) {
        users.emplace_back(QThread::create([&, i] {
            ready.release();
            go.acquire();
            seen[i] = AppConfig::instance();
            titles[i] = seen[i]->app_title_name;
        }));
        users.back()->start();
    }
    ready.acquire(threads);
    go.release(threads);
    for (const auto &user : users)
        QVERIFY(user->wait(10000));
    for (int i = 0; i < threads; ++i) {
        QVERIFY(seen.at(i));
        QCOMPARE(seen.at(i), seen.at(0));
        QCOMPARE(titles.at(i), QString());
    }

    // Start-up loads it once on its thread; a reader on another thread then sees the build's product.
    AppConfig::instance()->load();
    QString title;
    QString name;
    QScopedPointer<QThread> reader(QThread::create([&] {
        title = AppConfig::instance()->app_title_name;
        name = AppConfig::instance()->app_name;
    }));
    reader->start();
    QVERIFY(reader->wait(10000));
    const QString ownTitle = QString::fromLatin1(BuildSettings::appTitle);
    const QString ownName = QSettings(QStringLiteral(":/config.ini"), QSettings::IniFormat)
                                .value(QLatin1String(BuildSettings::productKey) + QStringLiteral("/app_name"))
                                .toString();
    QVERIFY(!ownName.isEmpty());
    QCOMPARE(title, ownTitle);
    QCOMPARE(name, ownName);
    QCOMPARE(seen.at(0)->app_name, ownName);

    seen.at(0)->load(); // a second load reads the same values again
    QCOMPARE(AppConfig::instance()->app_title_name, ownTitle);
    QCOMPARE(AppConfig::instance()->app_name, ownName);
}

void tst_Startup::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<bool>("engineOff");

    const QString exe = QStringLiteral("/opt/kestrowan-setup");
    QTest::newRow("no arguments") << QStringList{exe} << 300000 << QString() << false;
    QTest::newRow("type=1") << QStringList{exe, "-type=1"} << 300000 << QString() << true;
    QTest::newRow("type=1 with more") << QStringList{exe, "-type=10"} << 300000 << QString() << false;
    QTest::newRow("type=1 upper case") << QStringList{exe, "-TYPE=1"} << 300000 << QString() << false;
    QTest::newRow("type=1 double dash") << QStringList{exe, "--type=1"} << 300000 << QString() << false;
    QTest::newRow("type=2") << QStringList{exe, "-type=2"} << 300000 << QString() << false;
    QTest::newRow("type=1 as program path") << QStringList{"-type=1"} << 300000 << QString() << true;
    QTest::newRow("duration") << QStringList{exe, "-duration=60000"} << 60000 << QString() << false;
    QTest::newRow("bare duration") << QStringList{exe, "-duration="} << 300000 << QString() << false;
    QTest::newRow("duration letters") << QStringList{exe, "-duration=abc"} << 0 << QString() << false;
    QTest::newRow("duration hex") << QStringList{exe, "-duration=0x10"} << 0 << QString() << false;
    QTest::newRow("duration beyond int") << QStringList{exe, "-duration=3000000000"} << 0 << QString() << false;
    QTest::newRow("duration then bare") << QStringList{exe, "-duration=60000", "-duration="} << 60000 << QString() << false;
    QTest::newRow("duration last wins") << QStringList{exe, "-duration=1", "-duration=2"} << 2 << QString() << false;
    QTest::newRow("duration upper case") << QStringList{exe, "-Duration=5"} << 300000 << QString() << false;
    QTest::newRow("log") << QStringList{exe, "-log=/tmp/engine.log"} << 300000 << "/tmp/engine.log" << false;
    QTest::newRow("log then bare") << QStringList{exe, "-log=/tmp/engine.log", "-log="} << 300000 << QString() << false;
    QTest::newRow("bare log then log") << QStringList{exe, "-log=", "-log=/tmp/b"} << 300000 << "/tmp/b" << false;
    QTest::newRow("log upper case") << QStringList{exe, "-LOG=/tmp/x"} << 300000 << QString() << false;
    QTest::newRow("all three")
        << QStringList{exe, "-log=/a", "-type=1", "-duration=9", "other"} << 9 << "/a" << true;
}

void tst_Startup::options()
{
    QFETCH(QStringList, arguments);
    const StartupOptions options = readStartupOptions(arguments);
    QTEST(options.watchdogDuration, "duration");
    QTEST(options.engineLogPath, "logPath");
    QTEST(options.engineOff, "engineOff");
}

void tst_Startup::builtInTable()
{
    // The embedded table holds the three products, six keys each, in order, and one configuration host.
    QSettings ini(QStringLiteral(":/config.ini"), QSettings::IniFormat);
    QCOMPARE(ini.childGroups().size(), 3);
    const QStringList keys{"app_title_name", "app_name", "download_config", "normal_color", "hover_color",
                           "disabled_color"};
    QString host;
    for (const char *product : {"kestrowan-setup", "pelora-setup", "quillex-setup"}) {
        ini.beginGroup(product);
        QCOMPARE(ini.childKeys().size(), keys.size());
        for (const QString &key : keys)
            QVERIFY2(!ini.value(key).toString().isEmpty(), qPrintable(QString::fromLatin1(product) + "/" + key));
        const QUrl url(ini.value("download_config").toString());
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.path(), "/cliconf/" + QString(product).remove("-setup") + "slim");
        QVERIFY(!url.hasQuery() && !url.hasFragment());
        if (host.isEmpty())
            host = url.authority();
        QCOMPARE(url.authority(), host);
        ini.endGroup();
    }
    QCOMPARE(host, QString::fromLatin1(BuildSettings::configHost));

    // The build reads its own product's group: normal, hover and disabled colours.
    const QMap<QString, QStringList> colours{
        {QStringLiteral("kestrowan-setup"), {QStringLiteral("#128cf1"), QStringLiteral("#59AEF5"), QStringLiteral("#B7DCFB")}},
        {QStringLiteral("pelora-setup"), {QStringLiteral("#5f44df"), QStringLiteral("#8F7CE9"), QStringLiteral("#CFC7F5")}},
        {QStringLiteral("quillex-setup"), {QStringLiteral("#128cf1"), QStringLiteral("#59AEF5"), QStringLiteral("#B7DCFB")}}};
    AppConfig record;
    record.load();
    QCOMPARE(record.app_title_name, QString::fromLatin1(BuildSettings::appTitle));
    QCOMPARE((QStringList{record.normal_color, record.hover_color, record.disabled_color}),
             colours.value(QLatin1String(BuildSettings::productKey)));
}

QString tst_Startup::writeIni(const QString &text)
{
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("table%1.ini").arg(++n));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
    return path;
}

void tst_Startup::tableGroup_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("color");

    QTest::newRow("own group last")
        << "[pelora-setup]\napp_title_name=P\nnormal_color=#1\n[kestrowan-setup]\napp_title_name=K\nnormal_color=#2\n"
        << "K" << "#2";
    QTest::newRow("own group first")
        << "[kestrowan-setup]\napp_title_name=K\nnormal_color=#2\n[quillex-setup]\napp_title_name=Q\n"
        << "K" << "#2";
    QTest::newRow("other letter case") << "[Kestrowan-Setup]\napp_title_name=K\nnormal_color=#2\n" << "" << "";
    QTest::newRow("missing key") << "[kestrowan-setup]\napp_title_name=K\n" << "K" << "";
    QTest::newRow("no file") << QString() << "" << "";
}

void tst_Startup::tableGroup()
{
    QFETCH(QString, ini);
    AppConfig record;
    record.loadFrom(ini.isNull() ? dir.filePath("absent.ini") : writeIni(ini), QStringLiteral("kestrowan-setup"));
    QTEST(record.app_title_name, "title");
    QTEST(record.normal_color, "color");
    QVERIFY(record.app_name.isEmpty() && record.download_config.isEmpty());
}

void tst_Startup::jsonToStringTexts_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("text");

    QJsonObject sorted;
    sorted.insert("state", "active");
    sorted.insert("speed", "10");
    QTest::newRow("empty") << QJsonObject() << "{\n}\n";
    QTest::newRow("sorted keys") << sorted << "{\n    \"speed\": \"10\",\n    \"state\": \"active\"\n}\n";
    QTest::newRow("nested and numbers")
        << QJsonObject{{"b", QJsonArray{1, "x"}}, {"a", QJsonObject{{"n", 200}}}}
        << "{\n    \"a\": {\n        \"n\": 200\n    },\n    \"b\": [\n        1,\n        \"x\"\n    ]\n}\n";
    QTest::newRow("non-ascii") << QJsonObject{{"k", QStringLiteral("中文 é")}}
                               << QStringLiteral("{\n    \"k\": \"中文 é\"\n}\n");
}

void tst_Startup::jsonToStringTexts()
{
    QFETCH(QJsonObject, object);
    QTEST(jsonToString(object), "text");
    QCOMPARE(stringToJson(jsonToString(object)), object);
}

void tst_Startup::stringToJsonInputs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QJsonObject>("object");

    QTest::newRow("empty") << QString() << QJsonObject();
    QTest::newRow("not json") << "state: active" << QJsonObject();
    QTest::newRow("truncated") << "{\"a\": 1" << QJsonObject();
    QTest::newRow("array") << "[1, 2]" << QJsonObject();
    QTest::newRow("bare string") << "\"text\"" << QJsonObject();
    QTest::newRow("object") << "{\"data\": \"abc\", \"code\": 0}" << QJsonObject{{"data", "abc"}, {"code", 0}};
}

void tst_Startup::stringToJsonInputs()
{
    QFETCH(QString, text);
    QTEST(stringToJson(text), "object");
}

void tst_Startup::fonts()
{
    QCOMPARE(loadFont(QStringLiteral(":/font/Poppins-Regular.ttf")), QStringLiteral("Poppins"));
    QCOMPARE(loadFont(QStringLiteral(":/font/OpenSans-Regular.ttf")), QStringLiteral("Open Sans"));
    QTest::ignoreMessage(QtDebugMsg, "Open font file error");
    QCOMPARE(loadFont(QStringLiteral(":/font/missing.ttf")), QString());
    // A file that opens but holds no font gives an empty family and no message.
    QCOMPARE(loadFont(QStringLiteral(":/config.ini")), QString());

    setApplicationFonts();
    const QFont font = QWidget().font(); // any widget made afterwards
    QCOMPARE(font.families(), QStringList({"Poppins", "Microsoft YaHei"}));
    QCOMPARE(font.pixelSize(), 12);
    QCOMPARE(font.hintingPreference(), QFont::PreferNoHinting);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Poppins"));
}

namespace {

// The soft and hard limits of open files in /proc/<pid>/limits ("Max open files  <soft>  <hard>  files").
QStringList openFileLimits(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : limits.readAll().split('\n')) {
        if (line.startsWith("Max open files"))
            return QString::fromLatin1(line.mid(14)).simplified().split(QLatin1Char(' ')).mid(0, 2);
    }
    return {};
}

// Whether a thread of process `pid` carries the engine thread's name.
bool engineThreadRuns(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "aria2-engine")
            return true;
    }
    return false;
}

} // namespace

// Started with a low soft limit of open files (as a session's default of 1024 is low beside the connections
// any local program may hold on the engine's port), the installer runs with the soft limit raised to the hard
// one, from before its engine starts.
void tst_Startup::openFileLimitRaised()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        KW_SKIP_UNLESS_CI(QStringLiteral("needs an X display (run under xvfb-run)"));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // A copy under a name of its own, so that no other test takes its window for theirs.
    const QString executable = QDir(folder.path()).filePath(QStringLiteral("kw-file-limit"));
    QVERIFY(QFile::copy(TestEnv::demoInstallerPath(), executable));
    InstallerProcess installer;
    // prlimit sets the soft limit alone and then becomes the installer.
    installer.start(QStringLiteral("prlimit"), {QStringLiteral("--nofile=64:"), executable});
    QVERIFY(installer.waitForStarted());
    const qint64 pid = installer.processId();
    // The engine thread starts after the limit has been raised.
    QVERIFY2(QTest::qWaitFor([&] { return engineThreadRuns(pid); }, 30000),
             installer.readAllStandardError().constData());
    const QStringList limits = openFileLimits(pid);
    QCOMPARE(limits.size(), 2);
    QVERIFY2(limits.at(1) != QLatin1String("64"), "the hard limit is as low as the soft one was");
    QCOMPARE(limits.at(0), limits.at(1));
    installer.end();
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
