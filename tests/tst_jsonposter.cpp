// Event upload over HTTPS against a local sink that checks nothing and records everything.
#include "core/eventrecord.h"
#include "core/jsonposter.h"
#include "buildsettings.h"
#include "support/eventsink.h"
#include "support/loopbackhosts.h"
#include "support/messagelog.h"
#include "support/testcertificates.h"
#include "support/testenv.h"

#include <QtTest>

#include <httplib.h>

// Prefix of the poster's failure lines. Tests count log lines that begin with it to see how many
// uploads failed, and no match means none failed.
static const QString errorLine = QStringLiteral("[error code:]");

class tst_JsonPoster : public QObject
{
    Q_OBJECT

private slots:
    // Makes certificates issued by the shared test CA acceptable before any row runs. That lets
    // CA-signed sinks receive posts while the self-signed and expired rows are still refused.
    void initTestCase() { TestCertificates::shared().trustCa(); }

    // Each row gives a URL and the host, port and path JsonPoster::target must split it into. A
    // missing port becomes 443 even for http. Query, fragment and user information are dropped,
    // percent escapes are decoded ("/a%20b" gives "/a b"), and a missing path becomes "/". An
    // empty URL gives an empty host, port 443 and "/".
    void target_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::newRow("explicit port") << "https://localhost:8443/a/b" << "localhost" << 8443 << "/a/b";
        QTest::newRow("no port") << "https://events.example/common/log" << "events.example" << 443 << "/common/log";
        QTest::newRow("plain http, no port") << "http://localhost/log" << "localhost" << 443 << "/log";
        QTest::newRow("plain http, port") << "http://localhost:80/log" << "localhost" << 80 << "/log";
        QTest::newRow("query and fragment") << "https://localhost:9000/p?a=1&b=2#top" << "localhost" << 9000 << "/p";
        QTest::newRow("user information") << "https://user:pw@localhost:9000/p" << "localhost" << 9000 << "/p";
        QTest::newRow("encoded path") << "https://localhost:9000/a%20b" << "localhost" << 9000 << "/a b";
        QTest::newRow("no path") << "https://localhost:9000" << "localhost" << 9000 << "/";
        QTest::newRow("empty") << "" << "" << 443 << "/";
        QTest::newRow("default endpoint")
            << EventRecord::defaultLogApiUrl() << QString::fromLatin1(BuildSettings::eventLogHost) << 8086
            << "/common/addInstallLogs";
    }

    void target()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, path);
        // target() only parses the URL, so these rows need no sink and no network.
        const JsonPoster::Target target = JsonPoster::target(url);
        QCOMPARE(target.host, host);
        QCOMPARE(target.port, port);
        QCOMPARE(target.path, path);
    }

    // One POST reaches the sink: the path alone, one Content-Type, the body unchanged.
    void postsOnce_data()
    {
        // Each URL holds a %1 that postsOnce fills with the port the sink listens on. The target
        // column is the exact request target the sink must record.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("default path") << "https://localhost:%1/common/addInstallLogs" << QByteArray("/common/addInstallLogs");
        QTest::newRow("with query") << "https://localhost:%1/log?key=v&x=1" << QByteArray("/log");
        QTest::newRow("plain http scheme") << "http://localhost:%1/log" << QByteArray("/log");
        QTest::newRow("ip address") << "https://127.0.0.1:%1/log" << QByteArray("/log");
        QTest::newRow("no path") << "https://localhost:%1" << QByteArray("/");
    }

    void postsOnce()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, target);
        EventSink sink;
        QVERIFY(sink.isListening());
        MessageLog log;
        // The non-ASCII character and the line breaks make the byte comparison below prove that
        // the body is sent as its UTF-8 encoding, unaltered.
        const QString body = QStringLiteral("{\n    \"event_name\": \"install_open\",\n    \"product\": \"K\u00e9strowan\"\n}\n");

        // The checks right after this call assume that postJson has finished the request by the
        // time it returns.
        JsonPoster::instance()->postJson(url.arg(sink.port()), body);

        QCOMPARE(sink.requestCount(), 1);
        const EventSink::Request request = sink.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        // Confirms the connection used the port written in the URL, not a default port.
        QCOMPARE(request.localPort, int(sink.port()));
        QCOMPARE(request.headerCount("Content-Type"), 1);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, body.toUtf8());
        QVERIFY(log.startingWith(errorLine).isEmpty());
    }

    void noPortGoesTo443()
    {
        // Unlike the other sinks, this one binds port 443 explicitly with the shared server
        // certificate. Binding it usually needs privileges, so when it fails the reason is passed
        // to KW_SKIP_UNLESS_CI.
        EventSink sink(TestCertificates::shared().server(), 443);
        if (!sink.isListening())
            KW_SKIP_UNLESS_CI(QStringLiteral("port 443 cannot be bound here"));
        JsonPoster::instance()->postJson(QStringLiteral("https://localhost/log"), QStringLiteral("{}"));
        QCOMPARE(sink.requestCount(), 1);
        QCOMPARE(sink.requests().first().target, QByteArray("/log"));

        // Without a host nothing is reached, not even this machine's port 443.
        MessageLog log;
        // An empty URL and a URL with an empty authority both leave the host empty. Each must end
        // in a connection error, giving two error lines, while the sink on 443 still has only the
        // one request from above.
        JsonPoster::instance()->postJson(QString(), QStringLiteral("{}"));
        JsonPoster::instance()->postJson(QStringLiteral("https:///log"), QStringLiteral("{}"));
        QCOMPARE(log.startingWith(errorLine).size(), 2);
        // A logged failure is the prefix, a space, then the numeric httplib::Error value.
        QCOMPARE(log.startingWith(errorLine).first(), errorLine + " " + QString::number(int(httplib::Error::Connection)));
        QCOMPARE(sink.requestCount(), 1);
    }

    void bodyEndsAtZero()
    {
        EventSink sink;
        // A U+0000 inside the QString ends the body: "{}", a zero, then "tail" reaches the sink as
        // just the two bytes "{}".
        const QString body = QStringLiteral("{}") + QChar(0) + QStringLiteral("tail");
        JsonPoster::instance()->postJson(sink.url(QStringLiteral("/log")), body);
        QCOMPARE(sink.requestCount(), 1);
        QCOMPARE(sink.requests().first().body, QByteArray("{}"));
    }

    void answer500IsNotRetried()
    {
        EventSink sink;
        // With a 500 answer, one request and one answer show that postJson does not try again. The
        // empty error log shows that an HTTP error status is not written as a failure line.
        sink.setStatus(500);
        MessageLog log;
        JsonPoster::instance()->postJson(sink.url(QStringLiteral("/log")), QStringLiteral("{}"));
        QCOMPARE(sink.requestCount(), 1);
        QCOMPARE(sink.answeredCount(), 1);
        QVERIFY(log.startingWith(errorLine).isEmpty());
    }

    void unreachableLogsOneLine_data()
    {
        QTest::addColumn<QString>("url");
        // The closed-port URL is built when the data is created, from a loopback port TestEnv
        // reports as free, so the connection is expected to be refused.
        QTest::newRow("closed port") << QStringLiteral("https://127.0.0.1:%1/log").arg(TestEnv::freeLoopbackPort());
        QTest::newRow("empty url") << QString();
    }

    void unreachableLogsOneLine()
    {
        QFETCH(QString, url);
        MessageLog log;
        JsonPoster::instance()->postJson(url, QStringLiteral("{}"));
        // Exactly one line is expected, and it must carry the Connection error code; a second line
        // or any other code fails the row.
        QCOMPARE(log.startingWith(errorLine),
                 QStringList{errorLine + " " + QString::number(int(httplib::Error::Connection))});
    }

    // Only a certificate valid for the host the URL names lets the event through. The host is a name of
    // the product's own domain, resolved to this machine inside this process.
    void certificateForTheHost_data()
    {
        QTest::addColumn<QString>("subjectAltNames");
        QTest::addColumn<QString>("commonName");
        QTest::addColumn<int>("kind"); // 0 by the CA, 1 signed by itself, 2 expired
        QTest::addColumn<bool>("accepted");
        const QString host = QStringLiteral("events.kestrowan.com");
        QTest::newRow("right") << "DNS:" + host << host << 0 << true;
        // A right common name does not help when an alternative name is present and names another
        // host.
        QTest::newRow("SAN other + CN right") << "DNS:other.invalid" << host << 0 << false;
        // Without any alternative name the common name is what names the host.
        QTest::newRow("CN only") << QString() << host << 0 << true;
        // A wildcard is accepted only as a whole leftmost label under the real domain. "*.*.com"
        // and a partial label such as "ev*" are refused.
        QTest::newRow("*.*.com") << "DNS:*.*.com" << "*.*.com" << 0 << false;
        QTest::newRow("*.kestrowan.com") << "DNS:*.kestrowan.com" << "*.kestrowan.com" << 0 << true;
        QTest::newRow("partial wildcard ev*.kestrowan.com") << "DNS:ev*.kestrowan.com" << host << 0 << false;
        QTest::newRow("expired") << "DNS:" + host << host << 2 << false;
        QTest::newRow("self-signed") << "DNS:" + host << host << 1 << false;
    }

    void certificateForTheHost()
    {
        QFETCH(QString, subjectAltNames);
        QFETCH(QString, commonName);
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        const QString host = QStringLiteral("events.kestrowan.com");
        QVERIFY(LoopbackHosts::add(host));
        // Each row issues its own certificate, named from the data tag with every character
        // outside letters, digits and '-' turned into '_'. For example, tag "*.*.com" gives
        // "host-____com". Kind 1 selects self-signing and kind 2 an expired certificate.
        const TestCertificates::Pair pair = TestCertificates::shared().issue(
            QStringLiteral("host-%1").arg(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^a-zA-Z0-9-]")), QStringLiteral("_")),
            subjectAltNames, kind == 1 ? TestCertificates::BySelf : TestCertificates::ByCa, kind == 2, commonName);
        EventSink sink(pair);
        QVERIFY(sink.isListening());
        MessageLog log;
        JsonPoster::instance()->postJson(QStringLiteral("https://%1:%2/log").arg(host).arg(sink.port()),
                                         QStringLiteral("{}"));
        // An accepted certificate yields one request and no error line. A refused one yields no
        // request and exactly one error line, so refusal happens before any HTTP exchange.
        QCOMPARE(sink.requestCount(), accepted ? 1 : 0);
        QCOMPARE(log.startingWith(errorLine).size(), accepted ? 0 : 1);
    }

    // Certificates a client must not accept: no request reaches the server, one line is logged.
    void refusesUntrustedServer_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");
        const TestCertificates &certificates = TestCertificates::shared();
        // These rows reuse the fixed pairs held by the shared TestCertificates instead of issuing
        // one per row.
        QTest::newRow("self-signed") << certificates.selfSigned().certificate << certificates.selfSigned().key;
        QTest::newRow("expired") << certificates.expired().certificate << certificates.expired().key;
        QTest::newRow("other host name") << certificates.wrongHost().certificate << certificates.wrongHost().key;
    }

    void refusesUntrustedServer()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        // The sink is built from the certificate and key pair in the braced argument.
        EventSink sink({certificate, key});
        QVERIFY(sink.isListening());
        MessageLog log;
        JsonPoster::instance()->postJson(sink.url(QStringLiteral("/log")), QStringLiteral("{}"));
        QCOMPARE(sink.requestCount(), 0);
        QCOMPARE(log.startingWith(errorLine).size(), 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so this file needs no display.
QTEST_GUILESS_MAIN(tst_JsonPoster)
#include "tst_jsonposter.moc"
