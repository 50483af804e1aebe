// The request value, sending, and the diagnostic dumps.
#include "http/httpclient.h"
#include "http/httpdump.h"
#include "http/httpresponse.h"
#include "support/messagecapture.h"
#include "support/nginxserver.h"
#include "support/packageserver.h"
#include "support/testenv.h"

#include <QDir>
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
    // The spy records only emissions after it is built, so it must exist before the event loop
    // runs. wait() spins the loop until one emission or 20000 ms and returns false on timeout,
    // which lets callers fail through QVERIFY.
    QSignalSpy ended(response, &HttpResponse::repeated);
    return ended.wait(20000);
}

// Counts the ends of the exchanges it is bound to.
class EndCounter : public QObject
{
    Q_OBJECT
public:
    // Starts at zero and rises by one for each call of ended(), so a test can read how many times
    // a binding fired.
    int count = 0;
public slots:
    // The reply argument is ignored. The signature must match the "ended(QNetworkReply*)" text
    // passed to bindSlot, where the leading "1" is the prefix Qt's SLOT() macro gives slots.
    void ended(QNetworkReply *) { ++count; }
};

} // namespace

// Every test function shares one PackageServer. Its faults and recorded requests are reset in
// init(), so each test sees only its own traffic.
class tst_HttpRequest : public QObject
{
    Q_OBJECT

    PackageServer server;

private slots:
    // Runs once before any test. If the server could not listen, every later test would fail for
    // an unrelated reason, so the run stops here.
    void initTestCase() { QVERIFY(server.isListening()); }
    // Runs before each test function and each data row, so requestCount() and faults left by an
    // earlier row never leak into the next one.
    void init()
    {
        server.clearFaults();
        server.clearRequests();
    }

    // A request straight from get(), nothing changed, as the server and the caller see it: one GET with
    // no body to the URL given, exec() returning while the exchange runs, a failure neither retried nor
    // repeated, no diagnostic dump, and the body left on the reply rather than written to a file.
    void freshRequestAsSent_data()
    {
        QTest::addColumn<int>("status"); // what the server answers; 0: the resource
        // Expected outcome for the row: a 404 or 500 fault counts as a failure, the plain resource
        // does not.
        QTest::addColumn<bool>("failed");
        QTest::newRow("answered") << 0 << false;
        QTest::newRow("404") << 404 << true;
        QTest::newRow("500") << 500 << true;
    }
    void freshRequestAsSent()
    {
        QFETCH(int, status);
        QFETCH(bool, failed);
        const QByteArray body("fresh request body");
        server.addResource(QStringLiteral("/fresh.bin"), body);
        PackageServer::Faults faults;
        faults.status = status;
        server.setFaults(QStringLiteral("/fresh.bin"), faults);
        // An empty temporary directory is made current, so any file written relative to the
        // working directory would show up in the entryList check at the end.
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        // The old directory is restored before any assertion, so a failing check cannot leave the
        // process inside a directory that is about to be deleted.
        QVERIFY(QDir::setCurrent(dir.path()));

        HttpClient client;
        // Built before exec() so that any debug output produced while sending is captured.
        MessageCapture capture;
        HttpResponse *response = client.get(server.url(QStringLiteral("/fresh.bin"))).exec();
        QVERIFY(response);
        QNetworkReply *reply = response->request.reply;
        QVERIFY(reply);
        // An unfinished reply shows that exec() returned without waiting for the exchange.
        QVERIFY(!reply->isFinished());
        // These spies are attached after exec(), yet nothing is missed: the signals can only come
        // from the event loop, which runs first inside waitForEnd.
        QSignalSpy finished(response, qOverload<QNetworkReply *>(&HttpResponse::finished));
        QSignalSpy errors(response, qOverload<QNetworkReply *>(&HttpResponse::error));
        QSignalSpy retried(response, &HttpResponse::retried);
        QVERIFY(waitForEnd(response));
        QVERIFY(QDir::setCurrent(before));

        // Exactly one of finished or error fires. A second emission would mean the exchange was
        // run again.
        QCOMPARE(finished.count() + errors.count(), 1); // one outcome, no second round
        QCOMPARE(errors.count(), failed ? 1 : 0);
        QCOMPARE(retried.count(), 0);
        QCOMPARE(reply->error() != QNetworkReply::NoError, failed);
        QCOMPARE(server.requestCount(), 1);
        const PackageServer::Request sent = server.requests().at(0);
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, QByteArray("/fresh.bin"));
        QVERIFY(sent.body.isEmpty());
        // No Range header is expected, because no partial file exists for this request.
        QVERIFY(sent.header("Range").isEmpty());
        QVERIFY(capture.texts(QtDebugMsg).isEmpty());
        // The body can be read from the reply only on success, because it is left there rather
        // than saved.
        if (!failed)
            QCOMPARE(reply->readAll(), body);
        // An empty listing shows that no file, dump or download, was written to the working
        // directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // A text that is no valid URL still makes a request: sending it fails, nothing reaches a server.
    void invalidUrlStillARequest()
    {
        HttpClient client;
        // The unclosed bracket makes the text an invalid URL, yet get() still returns a request
        // value.
        HttpRequest request = client.get(QStringLiteral("http://[::1"));
        MessageCapture capture;
        // exec() may return null or a response. Both are accepted, but a response must end with an
        // error.
        HttpResponse *response = request.exec();
        if (response)
            QVERIFY(waitForEnd(response));
        QVERIFY(!response || response->request.reply->error() != QNetworkReply::NoError);
        // init() cleared the request log, so zero means nothing from this test reached the package
        // server.
        QCOMPARE(server.requestCount(), 0);
    }

    // download() with nothing else set: the file lands at the path given, a redirect is followed, and a
    // partial file already there is continued from its end rather than fetched again.
    void downloadWithItsDefaults()
    {
        QByteArray body;
        // The body is 5000 bytes of the repeating alphabet, so a resume at the wrong offset would
        // break the final byte-for-byte comparison.
        for (int i = 0; i < 5000; ++i)
            body += char('a' + i % 26);
        server.addResource(QStringLiteral("/pkg.bin"), body);
        // /moved.bin redirects to /pkg.bin, so the file can only complete if the redirect is
        // followed.
        server.addRedirect(QStringLiteral("/moved.bin"), server.url(QStringLiteral("/pkg.bin")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.bin"));
        QFile partial(path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        // Only the first 1000 bytes are written, leaving 4000 to fetch.
        partial.write(body.left(1000));
        partial.close();

        HttpClient client;
        HttpResponse *response = client.get(server.url(QStringLiteral("/moved.bin"))).download(path).exec();
        QVERIFY(response);
        QSignalSpy done(response, qOverload<QString>(&HttpResponse::downloadFileFinished));
        QSignalSpy failed(response, qOverload<QString>(&HttpResponse::downloadFileError));
        // Polls for up to 20000 ms until either the finished or the error signal has fired.
        QVERIFY(QTest::qWaitFor([&] { return done.count() + failed.count() > 0; }, 20000));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(done.count(), 1);
        // The finished signal carries the destination path, which must be the path passed to
        // download().
        QCOMPARE(done.at(0).at(0).toString(), path);
        QVERIFY(partial.open(QIODevice::ReadOnly));
        // The whole file equals the body, so the 1000 existing bytes plus the continued 4000 line
        // up.
        QCOMPARE(partial.readAll(), body);

        QStringList ranges;
        // Only Range requests to /pkg.bin are collected. Any request without a Range header does
        // not count here.
        for (const PackageServer::Request &sent : server.requests())
            if (sent.path == "/pkg.bin" && !sent.header("Range").isEmpty())
                ranges << QString::fromLatin1(sent.header("Range"));
        // Exactly one ranged request, starting at byte 1000, the size of the partial file, so
        // nothing was fetched twice.
        QCOMPARE(ranges, QStringList{QStringLiteral("bytes=1000-")});
    }

    // A copy is its own value: one taken before a binding does not call the bound slot when its own
    // exchange ends; the request bound twice calls it twice.
    void bindingsAndCopies()
    {
        server.addResource(QStringLiteral("/bound"), QByteArray("b"));
        HttpClient client;
        EndCounter counter;
        HttpRequest request = client.get(server.url(QStringLiteral("/bound")));
        // The copy is taken before any binding, so it must not gain the bindings added afterwards.
        const HttpRequest before = request;
        // The same slot is bound twice through chained calls. Bindings are not merged, so each end
        // calls it twice.
        request.bindSlot(Finished, &counter, "1ended(QNetworkReply*)").bindSlot(Finished, &counter, "1ended(QNetworkReply*)");

        // The unbound copy runs its own exchange. A count still at 0 shows its end reached no
        // slot.
        QVERIFY(waitForEnd(HttpRequest(before).exec()));
        QCOMPARE(counter.count, 0);
        QVERIFY(waitForEnd(request.exec()));
        // One end, two bindings, two calls. Together with the copy's run, the server has seen two
        // requests.
        QCOMPARE(counter.count, 2);
        QCOMPARE(server.requestCount(), 2);
    }

    // The downloader's probes go through the one process-wide manager, whichever manager the caller
    // made its download with; the callers' managers carry only the transfers themselves.
    void probesShareTheProcessWideManager()
    {
        // A 3000-byte resource that both downloads fetch.
        server.addResource(QStringLiteral("/probed.bin"), QByteArray(3000, 'p'));
        QTemporaryDir dir;
        HttpClient first;
        HttpClient second;
        // QSignalSpy cannot be copied, so each spy is kept behind a shared pointer. Each file is
        // named from done.size() before the append, giving p0.bin and p1.bin.
        QList<QSharedPointer<QSignalSpy>> done;
        for (HttpClient *client : {&first, &second}) {
            HttpResponse *response = client->get(server.url(QStringLiteral("/probed.bin")))
                                         .download(dir.filePath(QStringLiteral("p%1.bin").arg(done.size())))
                                         .exec();
            QVERIFY(response);
            done << QSharedPointer<QSignalSpy>::create(response, qOverload<QString>(&HttpResponse::downloadFileFinished));
        }
        // Nothing has been answered before the event loop runs: both probes are still out.
        QCOMPARE(HttpClient::instance()->findChildren<QNetworkReply *>().size(), 2);
        // No reply is a child of either caller's client yet, while both are children of the
        // process-wide instance.
        QVERIFY(first.findChildren<QNetworkReply *>().isEmpty());
        QVERIFY(second.findChildren<QNetworkReply *>().isEmpty());
        // Each download must still finish, within 20000 ms, after its probe.
        for (const QSharedPointer<QSignalSpy> &spy : done)
            QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 20000);
    }

    // Operations 0, 5 and 6 lie outside the 1 to 4 mapped to verbs in verbsOnTheWire. The expected
    // critical has an empty Method. At debugLevel 1 nothing is logged, while levels 2 and 3 log
    // it.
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
        // Port 1 is never contacted, because exec() gives up before sending.
        request.request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/x")));
        request.debugLevel = debugLevel;
        MessageCapture capture;
        // With no verb, exec() returns null instead of a response.
        QCOMPARE(request.exec(), nullptr);
        QCOMPARE(capture.texts(QtCriticalMsg), criticals);
    }

    // Operation numbers 1 to 4 map to HEAD, GET, PUT and POST on the wire.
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
        // The request is built directly, without get(), and no body is set. So even PUT and POST
        // must reach the server with an empty body.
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
        // A 5000-byte file is written into nginx's document root, so the HEAD reply has a known
        // length.
        QFile file(nginx.documentRoot() + QStringLiteral("/head.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'h'));
        file.close();

        HttpClient client;
        // Operation 1 is HEAD, per verbsOnTheWire.
        HttpRequest request(1, &client);
        request.request.setUrl(QUrl(nginx.url(QStringLiteral("head.bin"))));
        HttpResponse *response = request.exec();
        QSignalSpy finished(response, qOverload<QNetworkReply *>(&HttpResponse::finished));
        QVERIFY(waitForEnd(response));
        QCOMPARE(finished.count(), 1);
        QNetworkReply *reply = finished.at(0).at(0).value<QNetworkReply *>();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // The Content-Length of 5000 is reported even though a HEAD reply carries no body.
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), qint64(5000));
    }

    void formBodies_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("disposition");
        // The expected FileMap disposition adds the file name, with no space after the semicolon
        // before filename.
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
        // One handler per connection. The received buffer is shared and grows across reads,
        // because a request may arrive in pieces.
        connect(&peer, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = peer.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
                received += socket->readAll();
                // The index of the blank line that ends the headers, or -1 while the headers are
                // incomplete.
                const int end = received.indexOf("\r\n\r\n");
                const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"), QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch match = length.match(QString::fromLatin1(received.left(end)));
                // Answers only once the whole body is in. With headers ending at index 100 and
                // Content-Length 50, it waits until 154 bytes have arrived (100 + 4 separator
                // bytes + 50).
                if (end >= 0 && match.hasMatch() && received.size() - end - 4 >= match.captured(1).toInt())
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            });
        });

        HttpClient client;
        // Operation 4 is POST.
        HttpRequest request(4, &client);
        request.request.setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/form").arg(peer.serverPort())));
        request.body.type = BodyType(type);
        // FileMap takes a QMap from field name to file path, whose content is sent as a file part.
        // FormData takes a QVariantMap from field name to value.
        if (type == FileMap)
            request.body.data = QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("pkg"), part.fileName()}});
        else
            request.body.data = QVariantMap{{QStringLiteral("pkg"), QStringLiteral("field value")}};
        QVERIFY(waitForEnd(request.exec()));
        // The boundary follows the semicolon with no space, exactly as the request writes it.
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
            // The count property is read right after exec(), before the exchange ends.
            counts << response->request.reply->property("count").toInt();
            QVERIFY(waitForEnd(response));
        }
        // The clients run in the order first, second, first, and the numbers are still
        // consecutive, so one counter serves every manager.
        QCOMPARE(counts.at(1), counts.at(0) + 1);
        QCOMPARE(counts.at(2), counts.at(0) + 2);
    }

    void readBufferSize_data()
    {
        QTest::addColumn<qint64>("given");
        QTest::addColumn<qint64>("onReply");
        // With -1 the reply keeps QNetworkReply's own default of 0, meaning an unlimited read
        // buffer.
        QTest::newRow("-1 leaves the reply's own") << qint64(-1) << qint64(0);
        QTest::newRow("0") << qint64(0) << qint64(0);
        QTest::newRow("4096") << qint64(4096) << qint64(4096);
    }
    void readBufferSize()
    {
        QFETCH(qint64, given);
        QFETCH(qint64, onReply);
        HttpClient client;
        // A free loopback port means no server. Only the reply's settings right after exec() are
        // checked, and the exchange is never awaited.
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

        // A fresh GET with no headers shows "null" for both headers and data, and each section
        // line ends with a space.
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
        // With type None the data is not shown, even when bytes are set.
        QTest::newRow("None shows no data") << "http://127.0.0.1:8080/pkg.bin" << HeaderList()
                                            << int(None) << QByteArray("ignored") << fresh;
        // The header value is cut at its zero byte, giving "ab". The space after it ends the
        // header section. A Raw body is printed one "=>" line per text line.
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
        // toString() only formats the request, so nothing is sent.
        QCOMPARE(request.toString(), dump);
    }

    void dumpPieces()
    {
        // Every line gets the prefix, empty ones too. The trailing newline is kept without a
        // prefix after it.
        QCOMPARE(indentText(QStringLiteral("a\n\nb\n"), QStringLiteral("> ")), QStringLiteral("> a\n> \n> b\n"));
        // The final newline of a Raw body yields no empty "=>" line.
        QCOMPARE(bodyToString(RequestBody{Raw, QByteArray("x\ny\n")}), QStringLiteral("Type: Raw\nData: \n=>    x\n=>    y"));
        // Fields print in key order, a before b, whatever order they were given in.
        QCOMPARE(bodyToString(RequestBody{FormData, QVariantMap{{"b", 2}, {"a", "1"}}}),
                 QStringLiteral("Type: FormData\nData: \n=>    a: 1\n=>    b: 2"));
        // A type value outside the known ones is named None.
        QCOMPARE(bodyTypeName(BodyType(9)), QStringLiteral("None"));
        // An operation with no verb gives an empty string.
        QCOMPARE(operationVerb(7), QString());
    }

    // From debugLevel 4 the request is dumped after its send and the response when it ends well.
    void dumpsAtDebugLevel4()
    {
        // A six-byte body, so the response headers include "Content-Length: 6".
        server.addResource(QStringLiteral("/dump"), QByteArray("dumped"));
        HttpClient client;
        HttpRequest request = client.get(server.url(QStringLiteral("/dump")));
        request.debugLevel = 4;
        // Capture starts before exec(), so the dump written right after sending is recorded.
        MessageCapture capture;
        HttpResponse *response = request.exec();
        QVERIFY(waitForEnd(response));
        const QStringList debug = capture.texts(QtDebugMsg);
        // Exactly two debug messages are expected: the request dump, then the response dump.
        QCOMPARE(debug.size(), 2);
        QCOMPARE(debug.at(0), request.toString());

        // The expected header block is built from the reply's raw header pairs in the dump's
        // format. The last newline is chopped because the dump puts " \n" after the block.
        QString responseHeaders;
        for (const auto &pair : response->request.reply->rawHeaderPairs())
            responseHeaders += "    " + pair.first + ": " + pair.second + "\n";
        responseHeaders.chop(1);
        QVERIFY(responseHeaders.contains("    Content-Length: 6"));
        // The response dump repeats the request parts and inserts a Request Status line and a
        // Response Headers section.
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

// The test runs with a QCoreApplication and no GUI. The moc include is needed because Q_OBJECT
// classes are declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_HttpRequest)
#include "tst_httprequest.moc"
