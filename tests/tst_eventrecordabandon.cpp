// Stopping the install-event recorder while its upload meets a peer that accepts the connection and never
// answers TLS: stop() must not hold up the end of the program. Its own process, because a stopped recorder
// stays stopped.
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "support/messagelog.h"
#include "support/testcertificates.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <thread>

class tst_EventRecordAbandon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppConfig::instance()->load();
        TestCertificates::shared().trustCa();
    }

    void stopReturnsWithinTwoSeconds()
    {
        // Accepts connections and reads nothing: the recorder's TLS handshake waits for an answer.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        DownloadConfig config;
        config.appName = QStringLiteral("Quillex");
        config.logApiUrl = QStringLiteral("https://127.0.0.1:%1/log").arg(silent.serverPort());
        EventRecord *record = EventRecord::instance();
        record->setDownloadConfig(config);
        MessageLog log;

        record->addEvent(QStringLiteral("install_close"), QString());
        QVERIFY(silent.waitForNewConnection(15000));
        QTcpSocket *peer = silent.nextPendingConnection();
        // The client hello arrives: the recorder is inside the handshake.
        QVERIFY(peer->bytesAvailable() > 0 || peer->waitForReadyRead(15000));

        QElapsedTimer clock;
        clock.start();
        record->stop();
        const qint64 took = clock.elapsed();
        // The bound is 2 s; the leeway is for a starved machine, not for the design.
        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        // The recorder thread was freed too: the cut connection ended its wait.
        QVERIFY(record->wait(5000));
        QCOMPARE(log.startingWith(QStringLiteral("[EventRecord]:")),
                 QStringList{QStringLiteral("[EventRecord]: upload of install_close abandoned at stop")});
    }
};

QTEST_GUILESS_MAIN(tst_EventRecordAbandon)
#include "tst_eventrecordabandon.moc"
