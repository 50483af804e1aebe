// The install-event recorder posting to local HTTPS sinks from its own thread. The recorder is
// process-wide, so every case hands it a configuration of its own that points at a fresh sink. The
// default event-log host resolves to this machine in this process, so that a recorder without
// configuration reaches a local sink too. Stopping is in tst_eventrecordstop, since it cannot be undone.
// KW_TEST_LOCK demo-ports: the default endpoint's sink listens on 8086, the event log port the demo services
// take.
#include "core/appconfig.h"
#include "core/devicefingerprint.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "core/startupoptions.h"
#include "support/testenv.h"
#include "support/eventsink.h"
#include "support/loopbackhosts.h"
#include "support/messagelog.h"
#include "support/testcertificates.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class tst_EventRecord : public QObject
{
    Q_OBJECT

    EventRecord *record = nullptr;

    void handOver(const QString &appName, const QString &version, const QString &logApiUrl)
    {
        DownloadConfig config;
        config.appName = appName;
        config.version = version;
        config.logApiUrl = logApiUrl;
        record->setDownloadConfig(config);
    }

    static QJsonObject entry(const EventSink::Request &request)
    {
        return QJsonDocument::fromJson(request.body).object();
    }

private slots:
    void initTestCase()
    {
        AppConfig::instance()->load();
        QVERIFY(!AppConfig::instance()->app_name.isEmpty());
        TestCertificates::shared().trustCa();
        QVERIFY(LoopbackHosts::add(QString::fromLatin1(BuildSettings::eventLogHost)));
        record = EventRecord::instance();
    }

    // Nothing may log from the recorder thread once the test framework has shut down its loggers.
    void cleanupTestCase()
    {
        record->stop();
    }

    // The choice between engine and plain download is one for the whole process: switched off at one
    // place, every later reader (another thread, its own lookup of the recorder) takes the plain path,
    // and nothing the recorder does afterwards switches the engine back on.
    void engineChoiceHoldsForTheRun()
    {
        auto engineSeenElsewhere = [] {
            bool enabled = false;
            QScopedPointer<QThread> reader(QThread::create([&enabled] { enabled = EventRecord::instance()->engineEnabled(); }));
            reader->start();
            reader->wait();
            return enabled;
        };
        QVERIFY2(engineSeenElsewhere(), "before anything switches it off, downloads go through the engine");
        record->setEngineEnabled(false);
        QVERIFY(!engineSeenElsewhere());
        QVERIFY2(!engineSwitch(), "the engine start reads the same switch");

        EventSink sink;
        handOver(QStringLiteral("Quillex"), QStringLiteral("2.4.1"), sink.url(QStringLiteral("/log")));
        record->addEvent(QStringLiteral("install_fail"), QString());
        record->addEvent(QStringLiteral("install_retry"), QString());
        QVERIFY(sink.waitForRequests(2));
        QTRY_COMPARE(sink.answeredCount(), 2);
        QVERIFY(!engineSeenElsewhere());
        QVERIFY(!EventRecord::instance()->engineEnabled());
    }

    // One recorder serves the whole process: call sites that each look it up on their own feed one queue,
    // so their events reach the sink in the order recorded, one at a time, all under the run's one uuid.
    void oneRecorderForAllCallSites()
    {
        EventSink sink;
        sink.hold();
        handOver(QStringLiteral("Quillex"), QStringLiteral("2.4.1"), sink.url(QStringLiteral("/log")));
        auto homeWindow = [](const QString &name) { EventRecord::instance()->addEvent(name, QString()); };
        auto installRun = [](const QString &name, const QString &remark) { EventRecord::instance()->addEvent(name, remark); };
        homeWindow(QStringLiteral("install_open"));
        installRun(QStringLiteral("install_start_setup"), QString());
        homeWindow(QStringLiteral("install_close"));
        installRun(QStringLiteral("install_finish"), QStringLiteral("12"));
        QVERIFY(sink.waitForRequests(1));
        sink.release();
        QVERIFY(sink.waitForRequests(4));

        QStringList received;
        QSet<QString> uuids;
        for (const EventSink::Request &request : sink.requests()) {
            received << entry(request).value(QStringLiteral("event_name")).toString();
            uuids << entry(request).value(QStringLiteral("uuid")).toString();
        }
        QCOMPARE(received, (QStringList{"install_open", "install_start_setup", "install_close", "install_finish"}));
        QCOMPARE(uuids.size(), 1);
        QCOMPARE(entry(sink.requests().at(3)).value(QStringLiteral("remark")).toString(), QStringLiteral("12"));
        QCOMPARE(sink.maxInFlight(), 1);
    }

    // The exact text on the wire: sorted keys, indented, a numeric error_code, an empty remark.
    void wireText()
    {
        EventSink sink;
        handOver(QStringLiteral("Quillex"), QStringLiteral("2.4.1"), sink.url(QStringLiteral("/common/addInstallLogs")));
        record->addEvent(QStringLiteral("install_open"), QString());
        record->addEvent(QStringLiteral("install_finish"), QStringLiteral("37"));
        QVERIFY(sink.waitForRequests(2));

        const QList<EventSink::Request> requests = sink.requests();
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).target, QByteArray("/common/addInstallLogs"));
        QCOMPARE(requests.at(0).header("Content-Type"), QByteArray("application/json"));

        const QString uuid = entry(requests.at(0)).value(QStringLiteral("uuid")).toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                     .match(uuid).hasMatch(), qPrintable(uuid));
        const QString serial = diskSerialNumber();
        const QString deviceCode = serial.isEmpty() ? cpuId() : serial;
        const QString text = QStringLiteral("{\n"
                                            "    \"device\": \"win\",\n"
                                            "    \"device_code\": \"%1\",\n"
                                            "    \"error_code\": 200,\n"
                                            "    \"event_name\": \"%2\",\n"
                                            "    \"os_version\": \"%3\",\n"
                                            "    \"product\": \"Quillex\",\n"
                                            "    \"remark\": \"%4\",\n"
                                            "    \"uuid\": \"%5\",\n"
                                            "    \"version\": \"2.4.1\"\n"
                                            "}\n");
        const QString os = QString::fromUtf8(osVersionName());
        QCOMPARE(QString::fromUtf8(requests.at(0).body), text.arg(deviceCode, "install_open", os, "", uuid));
        QCOMPARE(QString::fromUtf8(requests.at(1).body), text.arg(deviceCode, "install_finish", os, "37", uuid));
    }

    // Product and version are taken when an event is recorded, the URL when it is uploaded.
    void handOverBetweenRecordAndUpload()
    {
        EventSink first;
        EventSink second;
        first.hold();
        handOver(QStringLiteral("Quillex"), QStringLiteral("2.4.1"), first.url(QStringLiteral("/a")));
        record->addEvent(QStringLiteral("install_click_install"), QString());
        QVERIFY(first.waitForRequests(1)); // the recorder thread is now busy with it

        record->clearDownloadConfig();
        record->addEvent(QStringLiteral("install_open"), QString());
        handOver(QStringLiteral("Pelora"), QStringLiteral("3.0.7"), second.url(QStringLiteral("/b")));
        record->addEvent(QStringLiteral("install_start_download"), QString());
        first.release();

        QVERIFY(second.waitForRequests(2));
        const QList<EventSink::Request> requests = second.requests();
        const QJsonObject before = entry(requests.at(0));
        const QJsonObject after = entry(requests.at(1));
        QCOMPARE(before.value(QStringLiteral("event_name")).toString(), QStringLiteral("install_open"));
        QCOMPARE(before.value(QStringLiteral("product")).toString(), AppConfig::instance()->app_name);
        QCOMPARE(before.value(QStringLiteral("version")), QJsonValue(QString()));
        QCOMPARE(after.value(QStringLiteral("product")).toString(), QStringLiteral("Pelora"));
        QCOMPARE(after.value(QStringLiteral("version")).toString(), QStringLiteral("3.0.7"));
        QCOMPARE(requests.at(0).target, QByteArray("/b"));
        QCOMPARE(first.requestCount(), 1);
        QCOMPARE(before.value(QStringLiteral("uuid")), entry(first.requests().at(0)).value(QStringLiteral("uuid")));
        QCOMPARE(before.value(QStringLiteral("uuid")), after.value(QStringLiteral("uuid")));
    }

    // The recorder keeps the values it was handed: the window's record may change or go away afterwards,
    // and events follow a change only once it is handed over again.
    void handedOverValuesAreKept()
    {
        EventSink sink;
        EventSink later;
        {
            DownloadConfig config;
            config.appName = QStringLiteral("Quillex");
            config.version = QStringLiteral("2.4.1");
            config.logApiUrl = sink.url(QStringLiteral("/log"));
            record->setDownloadConfig(config);
            config.appName = QStringLiteral("Pelora");
            config.version = QStringLiteral("3.0.7");
            config.logApiUrl = later.url(QStringLiteral("/log"));
            record->addEvent(QStringLiteral("install_open"), QString());
            QVERIFY(sink.waitForRequests(1));
            record->setDownloadConfig(config);
        }
        record->addEvent(QStringLiteral("install_close"), QString());
        QVERIFY(later.waitForRequests(1));

        const QJsonObject first = entry(sink.requests().at(0));
        QCOMPARE(first.value(QStringLiteral("product")).toString(), QStringLiteral("Quillex"));
        QCOMPARE(first.value(QStringLiteral("version")).toString(), QStringLiteral("2.4.1"));
        const QJsonObject second = entry(later.requests().at(0));
        QCOMPARE(second.value(QStringLiteral("event_name")).toString(), QStringLiteral("install_close"));
        QCOMPARE(second.value(QStringLiteral("product")).toString(), QStringLiteral("Pelora"));
        QCOMPARE(sink.requestCount(), 1);
        QCOMPARE(later.requestCount(), 1);
    }

    // addEvent returns while an upload is held; the rest follow in order, one at a time.
    void inOrderOneAtATime()
    {
        EventSink sink;
        sink.hold();
        handOver(QStringLiteral("Quillex"), QStringLiteral("2.4.1"), sink.url(QStringLiteral("/log")));
        const QStringList names{QStringLiteral("install_click_install"), QStringLiteral("install_start_download"),
                                QStringLiteral("aria2_start_download"), QStringLiteral("aria2_pause_download"),
                                QStringLiteral("install_start_setup")};
        for (const QString &name : names)
            record->addEvent(name, QString());
        QVERIFY(sink.waitForRequests(1));
        sink.release();
        QVERIFY(sink.waitForRequests(names.size()));

        QStringList received;
        for (const EventSink::Request &request : sink.requests())
            received << entry(request).value(QStringLiteral("event_name")).toString();
        QCOMPARE(received, names);
        QCOMPARE(sink.maxInFlight(), 1);
    }

    void serverErrorIsNotRetried()
    {
        EventSink sink;
        sink.setStatus(500);
        handOver(QStringLiteral("Quillex"), QStringLiteral("2.4.1"), sink.url(QStringLiteral("/log")));
        MessageLog log;
        record->addEvent(QStringLiteral("install_fail"), QString());
        record->addEvent(QStringLiteral("install_retry"), QString());
        QVERIFY(sink.waitForRequests(2));
        QTRY_COMPARE(sink.answeredCount(), 2);
        const QList<EventSink::Request> requests = sink.requests();
        QCOMPARE(entry(requests.at(1)).value(QStringLiteral("event_name")).toString(), QStringLiteral("install_retry"));
        QVERIFY(log.startingWith(QStringLiteral("[error code:]")).isEmpty());
    }

    void configurationWithoutLogUrl_data()
    {
        QTest::addColumn<QJsonValue>("logApiUrl"); // undefined: the member is absent
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("empty") << QJsonValue(QString());
    }

    // A configuration that names no event log keeps the default endpoint: the run's events still arrive,
    // with the configuration's product and version.
    void configurationWithoutLogUrl()
    {
        QFETCH(QJsonValue, logApiUrl);
        const QString host = QString::fromLatin1(BuildSettings::eventLogHost);
        EventSink sink(TestCertificates::shared().issue(QStringLiteral("eventlog"), QStringLiteral("DNS:") + host), 8086);
        if (!sink.isListening())
            KW_SKIP_UNLESS_CI(QStringLiteral("port 8086 is in use"));
        QJsonObject object{{QStringLiteral("appName"), QStringLiteral("Quillex")},
                           {QStringLiteral("version"), QStringLiteral("2.4.1")}};
        if (!logApiUrl.isUndefined())
            object.insert(QStringLiteral("logApiUrl"), logApiUrl);
        DownloadConfig config;
        QVERIFY(applyConfigObject(config, object));
        record->setDownloadConfig(config);
        record->addEvent(QStringLiteral("install_open"), QString());
        record->addEvent(QStringLiteral("install_close"), QString());
        QVERIFY(sink.waitForRequests(2));

        const QList<EventSink::Request> requests = sink.requests();
        QCOMPARE(requests.at(0).target, QByteArray("/common/addInstallLogs"));
        QCOMPARE(entry(requests.at(0)).value(QStringLiteral("event_name")).toString(), QStringLiteral("install_open"));
        QCOMPARE(entry(requests.at(1)).value(QStringLiteral("event_name")).toString(), QStringLiteral("install_close"));
        QCOMPARE(entry(requests.at(0)).value(QStringLiteral("product")).toString(), QStringLiteral("Quillex"));
        QCOMPARE(entry(requests.at(0)).value(QStringLiteral("version")).toString(), QStringLiteral("2.4.1"));
    }

    // Without a configuration the default endpoint is used: HTTPS on port 8086, path
    // "/common/addInstallLogs", the certificate checked for the default host.
    void defaultEndpoint()
    {
        const QString host = QString::fromLatin1(BuildSettings::eventLogHost);
        EventSink sink(TestCertificates::shared().issue(QStringLiteral("eventlog"), QStringLiteral("DNS:") + host), 8086);
        if (!sink.isListening())
            KW_SKIP_UNLESS_CI(QStringLiteral("port 8086 is in use"));
        record->clearDownloadConfig();
        record->addEvent(QStringLiteral("install_open"), QString());
        QVERIFY(sink.waitForRequests(1));

        const EventSink::Request request = sink.requests().first();
        QCOMPARE(request.localPort, 8086);
        QCOMPARE(request.target, QByteArray("/common/addInstallLogs"));
        QCOMPARE(request.header("Host"), (host + QStringLiteral(":8086")).toUtf8());
        QCOMPARE(entry(request).value(QStringLiteral("product")).toString(), AppConfig::instance()->app_name);
    }
};

QTEST_GUILESS_MAIN(tst_EventRecord)
#include "tst_eventrecord.moc"
