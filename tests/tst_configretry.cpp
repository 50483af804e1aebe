#include "core/appconfig.h"
#include "ui/homepage.h"
#include "support/configservice.h"
#include "support/namedprocess.h"
#include "support/installfixture.h"
#include "support/messagelog.h"
#include "support/modalanswerer.h"
#include "support/recordedevents.h"
#include "support/testenv.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ConfigService::Mode)

namespace {

// A product name of this run alone: other tests, and other runs of this one, end processes by their names.
const QString kAppName = TestEnv::ownName(QStringLiteral("Retrytest"));
// The delay of the retry after a failed request in these rows.
constexpr int kRetryMs = 200;

} // namespace

// A configuration service that is not there when the window starts, and one that answers with an error.
class tst_ConfigRetry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noServiceAtStart();
    void notFoundTakesFailurePath();
    void silentServiceTakesFailurePath_data();
    void silentServiceTakesFailurePath();
    void unendingReplyTakesFailurePath_data();
    void unendingReplyTakesFailurePath();

private:
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
    std::unique_ptr<MessageLog> messages; // made once the test library has set its own handler
};

void tst_ConfigRetry::initTestCase()
{
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    fixture->service().setConfiguration(fixture->configuration(kAppName));
    boxes = std::make_unique<ModalAnswerer>();
    messages = std::make_unique<MessageLog>();
}

void tst_ConfigRetry::cleanupTestCase()
{
    home.reset();
    fixture.reset();
}

void tst_ConfigRetry::noServiceAtStart()
{
    fixture->stopService();
    home = std::make_unique<HomePage>();
    // The window's own pause before the next request after a failure is 2000 ms; here it is kRetryMs.
    QCOMPARE(home->configRetryMs, 2000);
    home->configRetryMs = kRetryMs;
    // The first attempt at start, then one kRetryMs after the box was closed.
    const auto attempts = [this] { return messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size(); };
    QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 2, 20000);
    // Then one every kRetryMs: three more well before the window's own pause would have allowed two.
    const int seen = attempts();
    QVERIFY2(QTest::qWaitFor([&] { return attempts() >= seen + 3; }, 3000), qPrintable(QString::number(attempts())));
    QVERIFY(!home->ui.install_btn->isEnabled());
    QCOMPARE(boxes->texts(),
             QStringList{QStringLiteral("To obtain installation information, please check whether your network is normal.")});
    // The start sequence went on without a configuration.
    QCOMPARE(home->windowTitle(), AppConfig::instance()->app_title_name);
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_open")), 1);

    // The product runs, but a configuration that arrives late asks nothing about it.
    QProcess product;
    QVERIFY(startNamedProcess(product, kAppName + QStringLiteral(".exe")));

    QVERIFY(fixture->restartService(fixture->configuration(kAppName)));
    QTRY_VERIFY_WITH_TIMEOUT(home->ui.install_btn->isEnabled(), 10000);
    QCOMPARE(fixture->service().requestCount(), 1);
    QCOMPARE(home->config.appName, kAppName);
    QCOMPARE(boxes->texts().size(), 1);
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_open")), 1);
    QCOMPARE(product.state(), QProcess::Running);
    product.kill();
    product.waitForFinished();

    // Nothing further is asked once a configuration has arrived: not in several times the retry's delay.
    QTest::qWait(5 * kRetryMs);
    QCOMPARE(fixture->service().requestCount(), 1);
}

void tst_ConfigRetry::notFoundTakesFailurePath()
{
    QVERIFY(home);
    QVERIFY(fixture->isReady());
    ConfigService &service = fixture->service();
    service.setMode(ConfigService::Mode::NotFound);
    const int requests = service.requestCount();
    const int failures = messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size();

    home->getDownloadConfig();
    QVERIFY(!home->ui.install_btn->isEnabled());
    QCOMPARE(messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size(), failures + 1);
    // The message shows once per run only.
    QCOMPARE(boxes->texts().size(), 1);

    // The retry kRetryMs later finds the service answering again.
    service.setMode(ConfigService::Mode::Answer);
    QTRY_VERIFY_WITH_TIMEOUT(home->ui.install_btn->isEnabled(), 10000);
    QCOMPARE(service.requestCount(), requests + 2);
}

void tst_ConfigRetry::silentServiceTakesFailurePath_data()
{
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<int>("safetyNetMs");

    QTest::newRow("a shorter limit") << 1500 << 20000;
}

void tst_ConfigRetry::silentServiceTakesFailurePath()
{
    QFETCH(int, limitMs);
    QFETCH(int, safetyNetMs);
    QVERIFY(home);
    // A service that takes the connection and then says nothing at all (not even its TLS greeting).
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held << socket;
    });
    // Should the request wait regardless, the connections close well after its limit, so that the wait
    // ends with another error than the limit's instead of hanging this test.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    connect(&safetyNet, &QTimer::timeout, this, [&] {
        for (QTcpSocket *socket : held)
            socket->abort();
    });
    safetyNet.start(safetyNetMs);

    AppConfig *settings = AppConfig::instance();
    const QString serviceUrl = settings->download_config;
    settings->download_config = QStringLiteral("https://localhost:%1/cliconf/kestrowanslim").arg(silent.serverPort());
    const int ownLimit = home->configTimeoutMs;
    const auto restore = qScopeGuard([&] {
        settings->download_config = serviceUrl;
        home->configTimeoutMs = ownLimit;
    });
    home->configTimeoutMs = limitMs;
    const int failures = messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size();

    home->getDownloadConfig();
    QVERIFY(safetyNet.isActive());
    QVERIFY(!held.isEmpty());
    QVERIFY(!home->ui.install_btn->isEnabled());
    QCOMPARE(messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size(), failures + 1);

    // The retry kRetryMs later reaches the answering service.
    const int requests = fixture->service().requestCount();
    settings->download_config = serviceUrl;
    QTRY_VERIFY_WITH_TIMEOUT(home->ui.install_btn->isEnabled(), 10000);
    QCOMPARE(fixture->service().requestCount(), requests + 1);
    QCOMPARE(boxes->texts().size(), 1);
}

void tst_ConfigRetry::unendingReplyTakesFailurePath_data()
{
    QTest::addColumn<ConfigService::Mode>("mode");
    QTest::addColumn<qint64>("bound"); // where the service gives in and ends its reply
    QTest::addColumn<int>("limitMs");  // 0: the window's own

    // Base64 text as fast as the window takes it: far past any configuration's size, well before the bound.
    QTest::newRow("endless reply") << ConfigService::Mode::Endless << qint64(64) * 1024 * 1024 << 0;
    // One byte a second: never a silence as long as the limit, but the whole exchange takes far longer.
    QTest::newRow("trickling reply") << ConfigService::Mode::Trickle << qint64(15) << 2000;
}

void tst_ConfigRetry::unendingReplyTakesFailurePath()
{
    QFETCH(ConfigService::Mode, mode);
    QFETCH(qint64, bound);
    QFETCH(int, limitMs);
    QVERIFY(home);
    QVERIFY(fixture->isReady());
    ConfigService &service = fixture->service();
    const int ownLimit = home->configTimeoutMs;
    const int ownRetry = home->configRetryMs;
    const auto restore = qScopeGuard([&] {
        service.setMode(ConfigService::Mode::Answer);
        service.setFaultBound(-1);
        home->configTimeoutMs = ownLimit;
        home->configRetryMs = ownRetry;
    });
    // The usual pause before the retry: a trickling service notices that the window went away only at its next
    // byte, a second later, and the retry must not reach it before then.
    home->configRetryMs = 2000;
    if (limitMs > 0)
        home->configTimeoutMs = limitMs;
    service.setMode(mode);
    service.setFaultBound(bound);
    const int failures = messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size();
    const int requests = service.requestCount();

    home->getDownloadConfig();
    QVERIFY(!home->ui.install_btn->isEnabled());
    QCOMPARE(messages->startingWith(QStringLiteral("[getDownloadConfig]:")).size(), failures + 1);
    // The window went away from the reply before the service gave in, having taken little of it.
    QTRY_VERIFY(service.lastFaultReply().ended);
    QVERIFY2(service.lastFaultReply().clientLeft, qPrintable(QString::number(service.lastFaultReply().bytesSent)));
    QVERIFY2(service.lastFaultReply().bytesSent < bound, qPrintable(QString::number(service.lastFaultReply().bytesSent)));

    // The retry 2000 ms later reaches the answering service.
    service.setMode(ConfigService::Mode::Answer);
    QTRY_VERIFY_WITH_TIMEOUT(home->ui.install_btn->isEnabled(), 10000);
    QCOMPARE(service.requestCount(), requests + 2);
    QCOMPARE(boxes->texts().size(), 1);
}

QTEST_MAIN(tst_ConfigRetry)
#include "tst_configretry.moc"
