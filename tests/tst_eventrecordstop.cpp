// Stopping the install-event recorder: queued events are dropped, the upload in progress is waited
// for, and nothing is sent afterwards. Its own process, because a stopped recorder stays stopped.
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "support/eventsink.h"
#include "support/testcertificates.h"

#include <QJsonDocument>
#include <QtTest>

#include <atomic>
#include <thread>

class tst_EventRecordStop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppConfig::instance()->load();
        TestCertificates::shared().trustCa();
    }

    void stopWaitsForUploadAndDropsQueue()
    {
        EventSink sink;
        sink.hold();
        DownloadConfig config;
        config.appName = QStringLiteral("Quillex");
        config.logApiUrl = sink.url(QStringLiteral("/log"));
        EventRecord *record = EventRecord::instance();
        record->setDownloadConfig(config);

        record->addEvent(QStringLiteral("install_click_install"), QString());
        QVERIFY(sink.waitForRequests(1));
        record->addEvent(QStringLiteral("install_start_download"), QString());
        record->addEvent(QStringLiteral("install_start_setup"), QString());

        std::atomic<int> answeredWhenStopped{-1};
        std::thread stopper([&] {
            record->stop();
            answeredWhenStopped = sink.answeredCount();
        });
        // The upload is released only once stop() has dropped the queue, so nothing queued can slip out.
        QTRY_VERIFY(record->isStopping());
        sink.release();
        stopper.join();

        QCOMPARE(answeredWhenStopped.load(), 1);
        QVERIFY(record->isFinished());
        QCOMPARE(sink.requestCount(), 1);
        QCOMPARE(QJsonDocument::fromJson(sink.requests().first().body).object().value("event_name").toString(),
                 QStringLiteral("install_click_install"));

        record->addEvent(QStringLiteral("install_close"), QString());
        record->stop(); // a second stop returns at once
        QCOMPARE(sink.requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_EventRecordStop)
#include "tst_eventrecordstop.moc"
