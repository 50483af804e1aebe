// The request value, sending, and the diagnostic dumps.
#include "http/httpclient.h"
#include "http/httpdump.h"
#include "http/httpresponse.h"
#include "support/messagecapture.h"
#include "support/nginxserver.h"
#include "support/packageserver.h"
#include "support/testenv.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace Wirelet;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Every exchange ends with repeated() when nothing is repeated.
bool waitForEnd(HttpResponse *response)
{
    QSignalSpy ended(response, &HttpResponse::repeated);
    return ended.wait(20000);
}

} // namespace

class HttpRequestTest : public QObject
{
    Q_OBJECT

    PackageServer server;

private slots:
    void initTestCase() { QVERIFY(server.isListening()); }
    void init()
    {
        server.clearFaults();
        server.clearRequests();
    }

    void freshRequestDefaults()
    {
        HttpClient client;
        const HttpRequest request = client.get(QStringLiteral("http://127.0.0.1:1/pkg.bin"));
        QCOMPARE(request.operation, 2);
        QCOMPARE(request.client, &client);
        QCOMPARE(request.reply, nullptr);
        QCOMPARE(request.request.url(), QUrl(QStringLiteral("http://127.0.0.1:1/pkg.bin")));
        QCOMPARE(request.body.type, None);
        QCOMPARE(request.body.data, QVariant(QByteArray()));
        QCOMPARE(request.timeout, -1);
        QCOMPARE(request.blocking, false);
        QCOMPARE(request.retryCount, 0);
        QCOMPARE(request.isRetry, false);
        QCOMPARE(request.repeatCount, 1);
        QVERIFY(request.authenticator.isNull());
        QCOMPARE(request.maxAuthenticationCount, 1);
        QCOMPARE(request.readBufferSize, qint64(-1));
        QVERIFY(request.ignoredSslErrors.isEmpty());
        QCOMPARE(request.downloadSettings.enabled, false);
        QCOMPARE(request.downloadSettings.resumeEnabled, true);
        QCOMPARE(request.downloadSettings.rangeSupported, false);
        QVERIFY(request.downloadSettings.filePath.isEmpty());
        QVERIFY(request.downloadSettings.directory.isNull());
        QCOMPARE(request.downloadSettings.receivedBytes, qint64(0));
        QCOMPARE(request.downloadSettings.totalBytes, qint64(0));
        QVERIFY(request.handlers.isEmpty());
        QCOMPARE(request.debugLevel, 3);

        // Not a valid URL, still a request.
        QCOMPARE(client.get(QStringLiteral("http://[::1")).operation, 2);
    }

    void downloadSetsItsAttributes()
    {
        HttpClient client;
        HttpRequest request = client.get(QStringLiteral("http://127.0.0.1:1/pkg.bin"));
        request.download(QStringLiteral("/tmp/pkg.bin"));
        QCOMPARE(request.downloadSettings.enabled, true);
        QCOMPARE(request.downloadSettings.filePath, QStringLiteral("/tmp/pkg.bin"));
        QCOMPARE(request.request.attribute(QNetworkRequest::RedirectPolicyAttribute), QVariant(true));
        QCOMPARE(request.request.attribute(QNetworkRequest::Http2AllowedAttribute), QVariant(true));
    }

    void bindingsAndCopies()
    {
        HttpClient client;
        HttpRequest request = client.get(QStringLiteral("http://127.0.0.1:1/"));
        const HttpRequest before = request;
        request.bindSlot(Finished, this, "1init()").bindSlot(Finished, this, "1init()");
        QCOMPARE(request.handlers.value(Finished).size(), 2);
        QVERIFY(before.handlers.isEmpty());
        QCOMPARE(request.handlers.value(Finished).at(0).first, QStringLiteral("1init()"));
        QCOMPARE(request.handlers.value(Finished).at(0).second.value<QObject *>(), this);
    }

    void processWideManager() { QCOMPARE(HttpClient::instance(), HttpClient::instance()); }

    void operationsWithoutVerb_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("debugLevel");
        QTest::addColumn<QStringList>("criticals");
        const QStringList message{"Url: [http://127.0.0.1:1/x]; Method: [] not support!"};
        QTest::newRow("0") << 0 << 3 << message;
        QTest::newRow("5") << 5 << 2 << message;
        QTest::newRow("6") << 6 << 3 << message;
        QTest::newRow("6, debugLevel 1") << 6 << 1 << QStringList();
    }
    void operationsWithoutVerb()
    {
        QFETCH(int, operation);
        QFETCH(int, debugLevel);
        QFETCH(QStringList, criticals);
        HttpClient client;
        HttpRequest request(operation, &client);
        request.request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/x")));
        request.debugLevel = debugLevel;
        MessageCapture capture;
        QCOMPARE(request.exec(), nullptr);
        QCOMPARE(capture.texts(QtCriticalMsg), criticals);
    }

    void verbsOnTheWire_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("HEAD") << 1 << QByteArray("HEAD");
        QTest::newRow("GET") << 2 << QByteArray("GET");
        QTest::newRow("PUT") << 3 << QByteArray("PUT");
        QTest::newRow("POST") << 4 << QByteArray("POST");
    }
    void verbsOnTheWire()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, method);
        server.addResource(QStringLiteral("/verb"), QByteArray("body"));
        HttpClient client;
        HttpRequest request(operation, &client);
        request.request.setUrl(QUrl(server.url(QStringLiteral("/verb"))));
        QVERIFY(waitForEnd(request.exec()));
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(server.requests().at(0).method, method);
        QVERIFY(server.requests().at(0).body.isEmpty());
    }

    // A HEAD must end against a server that keeps the connection open after it.
    void headEndsOnKeepAliveServer()
    {
        NginxServer nginx;
        if (!nginx.available())
            KW_SKIP_UNLESS_CI(nginx.reason());
        QFile file(nginx.documentRoot() + QStringLiteral("/head.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'h'));
        file.close();

        HttpClient client;
        HttpRequest request(1, &client);
        request.request.setUrl(QUrl(nginx.url(QStringLiteral("head.bin"))));
        HttpResponse *response = request.exec();
        QSignalSpy finished(response, qOverload<QNetworkReply *>(&HttpResponse::finished));
        QVERIFY(waitForEnd(response));
        QCOMPARE(finished.count(), 1);
        QNetworkReply *reply = finished.at(0).at(0).value<QNetworkReply *>();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(5000));
    }

    void formBodies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("disposition");
        QTest::newRow("FileMap") << int(FileMap) << QByteArray("form-data; name=\"pkg\";filename=\"part.txt\"");
        QTest::newRow("FormData") << int(FormData) << QByteArray("form-data; name=\"pkg\"");
    }
    void formBodies()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, disposition);
        QTemporaryDir dir;
        QFile part(dir.filePath(QStringLiteral("part.txt")));
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.write("file content");
        part.close();

        // The package server parses form bodies away; this peer keeps the bytes as they came.
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        QByteArray received;
        connect(&peer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = peer.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
                received += socket->readAll();
                const int end = received.indexOf("\r\n\r\n");
                const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"), QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch match = length.match(QString::fromLatin1(received.left(end)));
                if (end >= 0 && match.hasMatch() && received.size() - end - 4 >= match.captured(1).toInt())
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            });
        });

        HttpClient client;
        HttpRequest request(4, &client);
        request.request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/form").arg(peer.serverPort())));
        request.body.type = BodyType(type);
        if (type == FileMap)
            request.body.data = QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("pkg"), part.fileName()}});
        else
            request.body.data = QVariantMap{{QStringLiteral("pkg"), QStringLiteral("field value")}};
        QVERIFY(waitForEnd(request.exec()));
        QVERIFY(received.contains("\r\nContent-Type: multipart/form-data;boundary="));
        QVERIFY(received.contains("Content-Disposition: " + disposition + "\r\n"));
        QVERIFY(received.contains(type == FileMap ? "file content" : "field value"));
    }

    // Every reply of the run is numbered, whichever manager sent it.
    void countAcrossManagers()
    {
        server.addResource(QStringLiteral("/count"), QByteArray("c"));
        HttpClient first;
        HttpClient second;
        QList<int> counts;
        for (HttpClient *client : {&first, &second, &first}) {
            HttpResponse *response = client->get(server.url(QStringLiteral("/count"))).exec();
            counts << response->request.reply->property("count").toInt();
            QVERIFY(waitForEnd(response));
        }
        QCOMPARE(counts.at(1), counts.at(0) + 1);
        QCOMPARE(counts.at(2), counts.at(0) + 2);
    }

    void readBufferSize_data()
    {
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("onReply");
        QTest::newRow("-1 leaves the reply's own") << qint64(-1) << qint64(0);
        QTest::newRow("0") << qint64(0) << qint64(0);
        QTest::newRow("4096") << qint64(4096) << qint64(4096);
    }
    void readBufferSize()
    {
        QFETCH(qint64, given);
        QFETCH(qint64, onReply);
        HttpClient client;
        HttpRequest request = client.get(QStringLiteral("http://127.0.0.1:%1/").arg(TestEnv::freeLoopbackPort()));
        request.readBufferSize = given;
        QCOMPARE(request.exec()->request.reply->readBufferSize(), onReply);
    }

    void requestDump_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<HeaderList>("headers");
        QTest::addColumn<int>("bodyType");
        QTest::addColumn<QByteArray>("bodyData");
        QTest::addColumn<QString>("dump");

        const QString fresh = "General: \n"
                              "    Request URL: http://127.0.0.1:8080/pkg.bin \n"
                              "    Request Method: GET \n"
                              "Request Headers: \n"
                              "    null \n"
                              "Request Body: \n"
                              "    Type: None\n"
                              "    Data: \n"
                              "    =>    null";
        QTest::newRow("fresh GET") << "http://127.0.0.1:8080/pkg.bin" << HeaderList()
                                   << int(None) << QByteArray() << fresh;
        QTest::newRow("None shows no data") << "http://127.0.0.1:8080/pkg.bin" << HeaderList()
                                            << int(None) << QByteArray("ignored") << fresh;
        QTest::newRow("Raw body of two lines, headers with a zero byte")
            << "http://127.0.0.1:8080/a"
            << HeaderList{{"Accept", "text/plain"}, {"X-Cut", QByteArray("ab\0cd", 5)}}
            << int(Raw) << QByteArray("line one\nline two")
            << QString("General: \n"
                       "    Request URL: http://127.0.0.1:8080/a \n"
                       "    Request Method: GET \n"
                       "Request Headers: \n"
                       "    Accept: text/plain\n"
                       "    X-Cut: ab \n"
                       "Request Body: \n"
                       "    Type: Raw\n"
                       "    Data: \n"
                       "    =>    line one\n"
                       "    =>    line two");
    }
    void requestDump()
    {
        QFETCH(QString, url);
        QFETCH(HeaderList, headers);
        QFETCH(int, bodyType);
        QFETCH(QByteArray, bodyData);
        QFETCH(QString, dump);
        HttpClient client;
        HttpRequest request = client.get(url);
        for (const auto &header : headers)
            request.request.setRawHeader(header.first, header.second);
        request.body.type = BodyType(bodyType);
        request.body.data = bodyData;
        QCOMPARE(request.toString(), dump);
    }

    void dumpPieces()
    {
        QCOMPARE(indentText(QStringLiteral("a\n\nb\n"), QStringLiteral("> ")), QStringLiteral("> a\n> \n> b\n"));
        QCOMPARE(bodyToString(RequestBody{Raw, QByteArray("x\ny\n")}), QStringLiteral("Type: Raw\nData: \n=>    x\n=>    y"));
        QCOMPARE(bodyToString(RequestBody{FormData, QVariantMap{{"b", 2}, {"a", "1"}}}),
                 QStringLiteral("Type: FormData\nData: \n=>    a: 1\n=>    b: 2"));
        QCOMPARE(bodyTypeName(BodyType(9)), QStringLiteral("None"));
        QCOMPARE(operationVerb(7), QString());
    }

    // From debugLevel 4 the request is dumped after its send and the response when it ends well.
    void dumpsAtDebugLevel4()
    {
        server.addResource(QStringLiteral("/dump"), QByteArray("dumped"));
        HttpClient client;
        HttpRequest request = client.get(server.url(QStringLiteral("/dump")));
        request.debugLevel = 4;
        MessageCapture capture;
        HttpResponse *response = request.exec();
        QVERIFY(waitForEnd(response));
        const QStringList debug = capture.texts(QtDebugMsg);
        QCOMPARE(debug.size(), 2);
        QCOMPARE(debug.at(0), request.toString());

        QString responseHeaders;
        for (const auto &pair : response->request.reply->rawHeaderPairs())
            responseHeaders += "    " + pair.first + ": " + pair.second + "\n";
        responseHeaders.chop(1);
        QVERIFY(responseHeaders.contains("    Content-Length: 6"));
        QCOMPARE(debug.at(1), QString("General: \n"
                                      "    Request URL: " + server.url(QStringLiteral("/dump")) + " \n"
                                      "    Request Method: GET \n"
                                      "    Request Status: 0(Unknown error) \n"
                                      "Request Headers: \n"
                                      "    null \n"
                                      "Response Headers: \n"
                                      + responseHeaders + " \n"
                                      "Request Body: \n"
                                      "    Type: None\n"
                                      "    Data: \n"
                                      "    =>    null"));
    }
};

QTEST_GUILESS_MAIN(HttpRequestTest)
#include "tst_httprequest.moc"
