// What a response reports for its exchange, and the writing of a download into its file.
#include "http/httpcallbacks.h"
#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "platform/processes.h"
#include "support/fusedisk.h"
#include "support/ownmounts.h"
#include "support/packageserver.h"
#include "support/readonlymount.h"
#include "support/smalldisk.h"
#include "support/testdata.h"
#include "support/testenv.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Wirelet;

namespace {

// Bound without parameters under every result type, it hears every signal a response emits.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList signalsHeard; // progress and meta-data signals left out: their number varies
    QList<HttpResponse *> senders;

    // Binds record() under every handle type from Finished to DownloadFileNameChanged, so every
    // signal of every response the request produces reaches this one recorder, including responses
    // created for retries and repeats. Call it before exec() or sendRequest(), so that no early
    // signal is missed.
    void bindEverything(HttpRequest &request)
    {
        // The loop casts each integer between the two ends to HandleType, so it assumes the enum
        // values in that range are contiguous. The leading "1" in the slot name is the code Qt's
        // SLOT() macro puts in front of a slot signature.
        for (int type = Finished; type <= DownloadFileNameChanged; ++type)
            request.bindSlot(HandleType(type), this, "1record()");
    }
    // Counts exact signatures. Runs of readyRead are stored once, so a readyRead count tells how
    // many runs there were, not how many chunks arrived.
    int count(const QString &signal) const { return signalsHeard.count(signal); }

public slots:
    // Relies on sender() and senderSignalIndex(). Both are only meaningful when the slot is
    // invoked through a signal connection, not when it is called directly.
    void record()
    {
        // methodSignature() gives the name with parameter types and no parameter names, for
        // example "finished(QString)". This is the form every expected list in this file uses.
        const QString signal = QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).methodSignature());
        // The prefix test leaves "downloadFileProgress(...)" in, because that name does not start
        // with "downloadProgress". The download test therefore sees file progress in its sequence.
        if (signal.startsWith(QLatin1String("downloadProgress")) || signal.startsWith(QLatin1String("uploadProgress"))
            || signal == QLatin1String("metaDataChanged()"))
            return;
        // Only a readyRead directly after another readyRead is dropped. A readyRead that follows
        // any other signal is recorded again.
        if (signal == QLatin1String("readyRead(QNetworkReply*)") && !signalsHeard.isEmpty() && signalsHeard.last() == signal)
            return; // the body may come in several chunks
        signalsHeard << signal;
        auto *response = qobject_cast<HttpResponse *>(sender());
        // Keeps each distinct response once, in the order it was first heard. Retries and repeats
        // show up as extra entries here.
        if (!senders.contains(response))
            senders << response;
    }
};

// Binds a callback in function form, under the name its type is known by.
template <typename... Args>
HttpRequest &bindFunction(HttpRequest &request, HandleType type, std::function<void(Args...)> callback)
{
    // The handler is bound under the metatype name of the exact std::function type, so each
    // callback alias used here must be registered with Qt's metatype system. Args is deduced from
    // the std::function parameter, so callers wrap lambdas in the named aliases (StringCallback
    // and so on); a bare lambda would not deduce.
    return request.bindHandler(type, QString::fromLatin1(QMetaType::typeName(qMetaTypeId<std::function<void(Args...)>>())),
                               QVariant::fromValue(callback));
}

// These are the eight finish forms in the order a successful exchange emits them. Tests expect
// them right after the body and right before repeated(), so the final nine entries are these eight
// plus repeated().
const QStringList successEnd = {"downloadFileFinished()", "downloadFileFinished(QString)", "finished(QNetworkReply*)",
                                "finished()", "finished(QByteArray)", "finished(QString)", "finished(QJsonObject)",
                                "finished(QVariantMap)"};
// Both header forms come first in a successful exchange, in this order.
const QStringList headSignals = {"head(QList<QNetworkReply::RawHeaderPair>)", "head(QMap<QString,QString>)"};
// These are the five error forms, expected back to back in this order when an exchange ends in an
// error.
const QStringList errorSignals = {"error(QNetworkReply*)", "error()", "error(QNetworkReply::NetworkError)",
                                  "error(QString)", "error(QByteArray)"};

} // namespace

// One server, one client and one temporary directory are shared by every test function. init()
// resets the server's faults and request log and the client's caches before each one, so no
// exchange leaks into the next test.
class tst_HttpResponse : public QObject
{
    Q_OBJECT

    PackageServer server;
    // Shared across tests, so any test that needs an empty credential cache builds its own
    // HttpClient.
    HttpClient client;
    // Holds the mount points and special files of the write-failure tests. Several tests declare a
    // local QTemporaryDir named dir that hides this one.
    QTemporaryDir dir;

    // Waits until `count` exchanges have ended (each ends with repeated() or starts the next one).
    bool waitForRequests(int count) { return server.waitForRequests(count); }

private slots:
    void initTestCase() { QVERIFY(server.isListening()); }
    // Runs before every test function and every data row. Clearing the request log makes
    // requestCount() start from zero. Clearing the access and connection caches keeps credentials
    // and open connections from carrying over.
    void init()
    {
        server.clearFaults();
        server.clearRequests();
        client.clearAccessCache();
        client.clearConnectionCache();
    }

    // The expected sequence is two head forms, one readyRead run, the eight finish forms and
    // repeated(). Any extra or reordered recorded signal fails the comparison.
    void signalOrderOnSuccess()
    {
        server.addResource(QStringLiteral("/ok"), QByteArray("hello"));
        HttpRequest request = client.get(server.url(QStringLiteral("/ok")));
        Recorder recorder;
        recorder.bindEverything(request);
        QString text;
        bindFunction(request, Finished, StringCallback([&text](QString t) { text = t; }));
        HttpResponse *response = request.exec();
        // The spy is attached only after exec() has returned and still catches repeated(). The
        // test depends on exec() returning before the exchange ends.
        QSignalSpy ended(response, &HttpResponse::repeated);
        // QSignalSpy::wait() gives up after five seconds by default and then returns false.
        QVERIFY(ended.wait());
        QCOMPARE(recorder.signalsHeard, headSignals + QStringList{"readyRead(QNetworkReply*)"} + successEnd
                                            + QStringList{"repeated()"});
        // A StringCallback bound alongside the recorder still gets the body, so several handlers
        // can share one handle type.
        QCOMPARE(text, QStringLiteral("hello"));
    }

    void signalOrderOnFinalError()
    {
        PackageServer::Faults faults;
        // Status 500 makes the server answer with an error page and no resource.
        faults.status = 500;
        server.setFaults(QStringLiteral("/fails"), faults);
        HttpRequest request = client.get(server.url(QStringLiteral("/fails")));
        Recorder recorder;
        recorder.bindEverything(request);
        QList<QNetworkReply::NetworkError> codes;
        bindFunction(request, Error, NetworkErrorCallback([&codes](QNetworkReply::NetworkError c) { codes << c; }));
        HttpResponse *response = request.exec();
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        // The recorded list is read only once the reply itself reports finished, so that head
        // signals from the error page arriving around repeated() are already in it.
        QVERIFY(QTest::qWaitFor([response] { return response->request.reply->isFinished(); }));

        // The error page's headers go out once, before or after the error group; the rest is fixed.
        QStringList heard = recorder.signalsHeard;
        // Whether the error page's body produces a readyRead is left out of the check.
        heard.removeAll(QStringLiteral("readyRead(QNetworkReply*)"));
        for (const QString &signal : headSignals)
            QCOMPARE(heard.removeAll(signal), 1);
        // With heads and readyRead removed, the rest must be exactly the five error forms and then
        // repeated(). This means no finished form was emitted.
        QCOMPARE(heard, errorSignals + QStringList{"repeated()"});
        // The 500 is reported once, as InternalServerError.
        QCOMPARE(codes, QList<QNetworkReply::NetworkError>{QNetworkReply::InternalServerError});
    }

    void signalOrderOnDownloadChunks()
    {
        // 300000 bytes is big enough that the body can arrive over several reads. That is why the
        // middle of the sequence is not compared, only its start and end.
        const QByteArray body(300000, 'd');
        server.addResource(QStringLiteral("/chunks"), body);
        // This local directory hides the member dir and is deleted when the test returns.
        QTemporaryDir dir;
        HttpRequest request = client.get(server.url(QStringLiteral("/chunks")));
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = dir.filePath(QStringLiteral("chunks.bin"));
        // The announced total matches the body, so progress ends at (300000, 300000).
        request.downloadSettings.totalBytes = body.size();
        Recorder recorder;
        recorder.bindEverything(request);
        QList<QPair<qint64, qint64>> progress;
        bindFunction(request, DownloadFileProgress,
                           ProgressCallback([&progress](qint64 r, qint64 t) { progress << qMakePair(r, t); }));
        QStringList finishedFiles;
        // The callback checks the file size itself at the moment it is told the download finished.
        // A buffered or still-open file would show fewer than 300000 bytes here.
        bindFunction(request, DownloadFileFinished, StringCallback([&finishedFiles, &request](QString file) {
                               finishedFiles << file;
                               // Complete and closed before anyone hears of it.
                               QCOMPARE(QFileInfo(request.downloadSettings.filePath).size(), qint64(300000));
                           }));
        // The download tests start the exchange with the static sendRequest() rather than exec().
        HttpResponse *response = HttpRequest::sendRequest(request);
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());

        QStringList heard = recorder.signalsHeard;
        // The start is fixed: two head forms, one file progress report, then the first readyRead.
        // The middle may alternate progress and readyRead depending on how the body was split.
        QCOMPARE(heard.mid(0, 4), (headSignals + QStringList{"downloadFileProgress(qlonglong,qlonglong)", "readyRead(QNetworkReply*)"}));
        // For the last nine entries the arithmetic is the eight successEnd forms plus repeated().
        QCOMPARE(heard.mid(heard.size() - 9), successEnd + QStringList{"repeated()"});
        QVERIFY(progress.size() >= 1);
        QCOMPARE(progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
        // downloadFileFinished is heard once, with the configured path.
        QCOMPARE(finishedFiles, QStringList{request.downloadSettings.filePath});
        QFile file(request.downloadSettings.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
    }

    // A GET with nothing bound leaves the body in the reply.
    void nothingBoundReadsNothing()
    {
        // No handler is bound and no download is enabled.
        server.addResource(QStringLiteral("/unread"), QByteArray("unread body"));
        HttpResponse *response = client.get(server.url(QStringLiteral("/unread"))).exec();
        QSignalSpy fileFinished(response, qOverload<QString>(&HttpResponse::downloadFileFinished));
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        // downloadFileFinished(QString) is still emitted once, with an empty string, even though
        // no file was involved.
        QCOMPARE(fileFinished.count(), 1);
        QCOMPARE(fileFinished.at(0).at(0).toString(), QString());
        // The body remains unread in the reply, so nothing consumed it before repeated().
        QCOMPARE(response->request.reply->readAll(), QByteArray("unread body"));
    }

    void bodyForms_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("map");
        // Each row gives the raw body, the expected text and the expected map. An object body
        // yields its members. An array yields an empty map, because only an object converts.
        QTest::newRow("JSON object") << QByteArray("{\"a\":1}") << "{\"a\":1}" << QVariantMap{{"a", 1}};
        QTest::newRow("JSON array") << QByteArray("[1,2]") << "[1,2]" << QVariantMap();
        // The text form stops at the zero byte: the five bytes "ab\0cd" give the text "ab", while
        // the bytes callback still gets all five.
        QTest::newRow("zero byte") << QByteArray("ab\0cd", 5) << "ab" << QVariantMap();
        QTest::newRow("not JSON") << QByteArray("plain") << "plain" << QVariantMap();
    }
    void bodyForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(QVariantMap, map);
        server.addResource(QStringLiteral("/body"), body);
        HttpRequest request = client.get(server.url(QStringLiteral("/body")));
        QByteArray gotBytes;
        QString gotText;
        // Both are seeded with an "unset" member. An empty expected map then proves the callback
        // ran and overwrote it, rather than never being called.
        QJsonObject gotObject{{"unset", true}};
        QVariantMap gotMap{{"unset", true}};
        bindFunction(request, Finished, BytesCallback([&](QByteArray b) { gotBytes = b; }));
        bindFunction(request, Finished, StringCallback([&](QString t) { gotText = t; }));
        bindFunction(request, Finished, JsonObjectCallback([&](QJsonObject o) { gotObject = o; }));
        bindFunction(request, Finished, VariantMapCallback([&](QVariantMap m) { gotMap = m; }));
        QSignalSpy ended(request.exec(), &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QCOMPARE(gotBytes, body);
        QCOMPARE(gotText, text);
        QCOMPARE(gotMap, map);
        // fromVariantMap of an empty map is an empty object, so the JSON rows without an object
        // expect {}.
        QCOMPARE(gotObject, QJsonObject::fromVariantMap(map));
    }

    void retriesAgainstAFailingServer()
    {
        PackageServer::Faults faults;
        faults.status = 500;
        server.setFaults(QStringLiteral("/retry"), faults);
        HttpRequest request = client.get(server.url(QStringLiteral("/retry")));
        // Two retries allow three exchanges in all: the first plus two retries.
        request.retryCount = 2;
        Recorder recorder;
        recorder.bindEverything(request);
        request.exec();
        // Twenty seconds leaves room for three failing exchanges and any wait between retries.
        QVERIFY(QTest::qWaitFor([&recorder] { return recorder.count("repeated()") == 1; }, 20000));
        QCOMPARE(server.requestCount(), 3);
        // retried() is recorded once even though two retries went out. error() is heard once, and
        // finished() never.
        QCOMPARE(recorder.count("retried()"), 1);
        QCOMPARE(recorder.count("error()"), 1);
        QCOMPARE(recorder.count("finished()"), 0);
        // Only the third exchange's response spoke of the failure; heads came from all three.
        QVERIFY(recorder.senders.size() == 3);
        const HttpResponse *last = recorder.senders.last();
        QVERIFY(last->request.isRetry);
        // The last response's request is marked as a retry and has its retry count used up, 2
        // going down to 0 over two retries.
        QCOMPARE(last->request.retryCount, 0);
    }

    void repeats()
    {
        server.addResource(QStringLiteral("/repeat"), QByteArray("again"));
        HttpRequest request = client.get(server.url(QStringLiteral("/repeat")));
        // Three repeats mean three exchanges of the same request. Each one finishes, but
        // repeated() comes once, after the last.
        request.repeatCount = 3;
        Recorder recorder;
        recorder.bindEverything(request);
        request.exec();
        QVERIFY(QTest::qWaitFor([&recorder] { return recorder.count("repeated()") == 1; }, 20000));
        QCOMPARE(server.requestCount(), 3);
        QCOMPARE(recorder.count("finished()"), 3);
        QCOMPARE(recorder.signalsHeard.last(), QStringLiteral("repeated()"));
    }

    void timeLimitWhileRunning()
    {
        PackageServer::Faults faults;
        // The server holds back its first byte for ten seconds, far beyond the 100 ms limit set
        // below.
        faults.firstByteDelayMs = 10000;
        server.setFaults(QStringLiteral("/slow"), faults);
        server.addResource(QStringLiteral("/slow"), QByteArray("late"));
        HttpRequest request = client.get(server.url(QStringLiteral("/slow")));
        // The time limit is in milliseconds.
        request.timeout = 100;
        Recorder recorder;
        recorder.bindEverything(request);
        QList<QNetworkReply::NetworkError> codes;
        bindFunction(request, Error, NetworkErrorCallback([&codes](QNetworkReply::NetworkError c) { codes << c; }));
        HttpResponse *response = request.exec();
        // qOverload<>() picks the parameterless timeout() among its overloads.
        QSignalSpy timedOut(response, qOverload<>(&HttpResponse::timeout));
        QVERIFY(timedOut.wait(20000));
        // The time limit surfaces as a single OperationCanceledError, the code a reply reports
        // when it is aborted.
        QCOMPARE(codes, QList<QNetworkReply::NetworkError>{QNetworkReply::OperationCanceledError});
        QStringList heard = recorder.signalsHeard;
        for (const QString &signal : headSignals)
            heard.removeAll(signal);
        // The head forms are removed whether or not they arrived. What is left must be the error
        // group, then repeated(), then both timeout forms, in that order.
        QCOMPARE(heard, (errorSignals + QStringList{"repeated()", "timeout(QNetworkReply*)", "timeout()"}));
    }

    // The limit counts from the binding; once the reply has ended it has nothing left to do.
    void timeLimitAfterTheEnd()
    {
        // The body arrives well within the 300 ms limit.
        server.addResource(QStringLiteral("/quick"), QByteArray("quick"));
        HttpRequest request = client.get(server.url(QStringLiteral("/quick")));
        request.timeout = 300;
        Recorder recorder;
        recorder.bindEverything(request);
        HttpResponse *response = request.exec();
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        // Waiting twice the limit after the end gives a timer that was left running time to fire.
        QTest::qWait(600);
        QCOMPARE(recorder.count("timeout()"), 0);
        QCOMPARE(recorder.count("error()"), 0);
        // The reply keeps NoError, so nothing aborted it after the end.
        QCOMPARE(response->request.reply->error(), QNetworkReply::NoError);
    }

    void authentication_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("failedSignals");
        QTest::addColumn<QNetworkReply::NetworkError>("outcome");
        // With the right password the request succeeds and no failure signal is emitted. With a
        // wrong one both failure forms come once each, which gives 2, and the reply ends with
        // AuthenticationRequiredError.
        QTest::newRow("first request answered") << "secret" << 0 << QNetworkReply::NoError;
        QTest::newRow("second request fails") << "wrong" << 2 << QNetworkReply::AuthenticationRequiredError;
    }
    void authentication()
    {
        QFETCH(QString, password);
        QFETCH(int, failedSignals);
        QFETCH(QNetworkReply::NetworkError, outcome);
        PackageServer::Faults faults;
        // The server demands basic credentials "user"/"secret" for this path only.
        faults.user = "user";
        faults.password = "secret";
        server.setFaults(QStringLiteral("/private"), faults);
        server.addResource(QStringLiteral("/private"), QByteArray("private"));

        HttpClient fresh; // credentials are cached per manager
        HttpRequest request = fresh.get(server.url(QStringLiteral("/private")));
        request.authenticator.setUser(QStringLiteral("user"));
        request.authenticator.setPassword(password);
        Recorder recorder;
        recorder.bindEverything(request);
        HttpResponse *response = request.exec();
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QCOMPARE(response->request.reply->error(), outcome);
        // The two forms are summed, so the check does not depend on which form carries which
        // count.
        QCOMPARE(recorder.count("authenticationRequireFailed()") + recorder.count("authenticationRequireFailed(QNetworkReply*)"),
                 failedSignals);
        // With credentials set on the request, the authentication question is never passed on to
        // the caller.
        QCOMPARE(recorder.count("authenticationRequired(QAuthenticator*)"), 0);
    }

    // Without credentials the question goes to the caller, who may answer it during the call.
    void authenticationAnsweredByTheCaller()
    {
        PackageServer::Faults faults;
        faults.user = "user";
        faults.password = "secret";
        server.setFaults(QStringLiteral("/asked"), faults);
        server.addResource(QStringLiteral("/asked"), QByteArray("asked"));
        HttpClient fresh;
        HttpRequest request = fresh.get(server.url(QStringLiteral("/asked")));
        // The callback fills in the authenticator it is given, synchronously. The body arriving
        // afterwards proves those credentials were sent.
        bindFunction(request, AuthenticationRequired, AuthenticatorCallback([](QAuthenticator *a) {
                               a->setUser(QStringLiteral("user"));
                               a->setPassword(QStringLiteral("secret"));
                           }));
        QByteArray body;
        bindFunction(request, Finished, BytesCallback([&body](QByteArray b) { body = b; }));
        QSignalSpy ended(request.exec(), &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QCOMPARE(body, QByteArray("asked"));
    }

    void twoHeadersOfOneName()
    {
        PackageServer::Resource resource;
        resource.body = "twice";
        // The server sends two separate X-Twice header lines for this resource.
        resource.headers = {{"X-Twice", "first"}, {"X-Twice", "second"}};
        server.addResource(QStringLiteral("/twice"), resource);
        HttpRequest request = client.get(server.url(QStringLiteral("/twice")));
        QList<QNetworkReply::RawHeaderPair> list;
        QMap<QString, QString> map;
        bindFunction(request, Head, HeaderListCallback([&list](QList<QNetworkReply::RawHeaderPair> l) { list = l; }));
        bindFunction(request, Head, HeaderMapCallback([&map](QMap<QString, QString> m) { map = m; }));
        QSignalSpy ended(request.exec(), &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QByteArray listed;
        // Each matching pair is followed by ";". Two separate pairs would give "first;second;",
        // while a single folded pair gives "first, second;".
        for (const auto &pair : list)
            if (pair.first == "X-Twice")
                listed += pair.second + ';';
        // Qt's reply folds repeated headers into one value; both values are there, the later last.
        QCOMPARE(listed, QByteArray("first, second;"));
        // Only the end of the map value is checked, so the map may keep either the folded value or
        // just the later one.
        QVERIFY(map.value(QStringLiteral("X-Twice")).endsWith(QLatin1String("second")));
    }

    void blockingReturnsAfterTheHandlers()
    {
        server.addResource(QStringLiteral("/block"), QByteArray("blocked"));
        HttpRequest request = client.get(server.url(QStringLiteral("/block")));
        // With blocking set, exec() does not return until the exchange is over.
        request.blocking = true;
        QByteArray body;
        bindFunction(request, Finished, BytesCallback([&body](QByteArray b) { body = b; }));
        request.exec();
        // No event-loop wait is needed: the handler has already run by the time exec() returns.
        QCOMPARE(body, QByteArray("blocked"));
    }

    void downloadOpenMode_data()
    {
        QTest::addColumn<bool>("resumeEnabled");
        QTest::addColumn<bool>("rangeSupported");
        QTest::addColumn<bool>("rangeAsked");
        QTest::addColumn<bool>("rangeIgnored");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("result");
        // The file holds "old+", the server "old+new".
        // A whole body is never appended to a part, whatever the settings say.
        QTest::newRow("both set, no range asked: replaced") << true << true << false << false << 0 << QByteArray("old+new");
        QTest::newRow("no range support: emptied") << true << false << false << false << 0 << QByteArray("old+new");
        QTest::newRow("no resume: emptied") << false << true << false << false << 0 << QByteArray("old+new");
        QTest::newRow("range answered with the rest") << true << true << true << false << 0 << QByteArray("old+new");
        // The server answers the range with the whole body. Appending it would give "old+old+new",
        // so this row proves the file was rewritten.
        QTest::newRow("range answered with the whole body") << true << true << true << true << 0 << QByteArray("old+new");
        // With an error status the file must keep its earlier "old+"; the error page is not
        // written into it.
        QTest::newRow("range answered with an error page") << true << true << true << false << 503 << QByteArray("old+");
        QTest::newRow("error page, no range") << true << false << false << false << 404 << QByteArray("old+");
    }
    void downloadOpenMode()
    {
        QFETCH(bool, resumeEnabled);
        QFETCH(bool, rangeSupported);
        QFETCH(bool, rangeAsked);
        QFETCH(bool, rangeIgnored);
        QFETCH(int, status);
        QFETCH(QByteArray, result);
        server.addResource(QStringLiteral("/part"), QByteArray("old+new"));
        PackageServer::Faults faults;
        faults.ignoreRange = rangeIgnored;
        faults.status = status;
        server.setFaults(QStringLiteral("/part"), faults);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("part.bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four bytes already on disk play the part of an earlier partial download.
        file.write("old+");
        file.close();
        HttpRequest request = client.get(server.url(QStringLiteral("/part")));
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = file.fileName();
        request.downloadSettings.resumeEnabled = resumeEnabled;
        request.downloadSettings.rangeSupported = rangeSupported;
        if (rangeAsked) {
            // "bytes=4-" asks for the rest after the four bytes on disk. The sizes given here, 4
            // received out of 7, must match that.
            request.request.setRawHeader("Range", "bytes=4-");
            request.downloadSettings.receivedBytes = 4;
            request.downloadSettings.totalBytes = 7;
        }
        QList<QPair<qint64, qint64>> progress;
        bindFunction(request, DownloadFileProgress,
                     ProgressCallback([&progress](qint64 r, qint64 t) { progress << qMakePair(r, t); }));
        QSignalSpy ended(HttpRequest::sendRequest(request), &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), result);
        // Progress counts the bytes already on disk: 4 before plus 3 received reaches (7, 7). This
        // also holds when the server sent all seven.
        if (rangeAsked && status == 0)
            QCOMPARE(progress.last(), qMakePair(qint64(7), qint64(7)));
    }

    // The length announced before the transfer (the probe's) is not the judge: the reply's own length is.
    void downloadJudgedByItsOwnLength_data()
    {
        QTest::addColumn<qint64>("announced");
        // The real body is seven bytes. The rows announce more (10) and fewer (3) than that.
        QTest::newRow("announced longer") << qint64(10);
        QTest::newRow("announced shorter") << qint64(3);
    }
    void downloadJudgedByItsOwnLength()
    {
        QFETCH(qint64, announced);
        server.addResource(QStringLiteral("/short"), QByteArray("old+new"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("short.bin"));
        HttpRequest request = client.get(server.url(QStringLiteral("/short")));
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = path;
        request.downloadSettings.totalBytes = announced;
        Recorder recorder;
        recorder.bindEverything(request);
        HttpResponse *response = HttpRequest::sendRequest(request);
        QSignalSpy fileError(response, qOverload<QString>(&HttpResponse::downloadFileError));
        QSignalSpy progress(response, &HttpResponse::downloadFileProgress);
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        // Neither a longer nor a shorter announcement produces a file error.
        QCOMPARE(fileError.count(), 0);
        QCOMPARE(recorder.count("downloadFileFinished(QString)"), 1);
        // Progress ends at the reply's own seven bytes for both the received count and the total,
        // whatever was announced.
        QCOMPARE(progress.last(), (QList<QVariant>{qint64(7), qint64(7)}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("old+new"));
    }

    // Whoever hears the report that the last byte has arrived may run the file at once: the download must
    // no longer hold it open for writing, or the system refuses to execute it ("Text file busy").
    void downloadRunnableAtTheLastByte_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<bool>("rangeAsked");
        const QByteArray script("#!/bin/sh\nexit 7\n");
        // The first row has "old" on disk and no range, so the script replaces the file. The
        // second has the script's first six bytes on disk and asks for the rest.
        QTest::newRow("whole body") << QByteArray("old") << false;
        QTest::newRow("rest of a part") << script.left(6) << true;
    }
    void downloadRunnableAtTheLastByte()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(bool, rangeAsked);
        const QByteArray script("#!/bin/sh\nexit 7\n");
        server.addResource(QStringLiteral("/run.sh"), script);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("run.sh")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(onDisk);
        file.close();
        // The execute bit is set before the download, because the test relies on the existing
        // file's permissions when it runs the result.
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        HttpRequest request = client.get(server.url(QStringLiteral("/run.sh")));
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = file.fileName();
        request.downloadSettings.resumeEnabled = true;
        if (rangeAsked) {
            // The range starts right after the bytes already on disk, six in the partial row.
            request.request.setRawHeader("Range", "bytes=" + QByteArray::number(onDisk.size()) + "-");
            request.downloadSettings.receivedBytes = onDisk.size();
        }
        QList<Platform::ProgramRun> runs;
        // The program is run inside the progress callback, at the report where received equals
        // total, before control returns to the download.
        bindFunction(request, DownloadFileProgress, ProgressCallback([&runs, &file](qint64 r, qint64 t) {
                         if (r == t)
                             runs << Platform::runProgram(file.fileName(), {}, 30000, 30000);
                     }));
        QSignalSpy ended(HttpRequest::sendRequest(request), &HttpResponse::repeated);
        QVERIFY(ended.wait());
        // The last-byte report is heard once, the program ran without a start error and ended
        // normally, and exit code 7 shows it was the complete script.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.at(0).error, QString());
        QCOMPARE(int(runs.at(0).state), int(Platform::ProgramRun::State::Ended));
        QCOMPARE(runs.at(0).exitCode, 7);
    }

    void downloadFailingBeforeTheFirstChunk()
    {
        // The port is free on loopback, so the connection is refused before any byte arrives.
        const QString url = QStringLiteral("http://127.0.0.1:%1/none").arg(TestEnv::freeLoopbackPort());
        HttpRequest request = client.get(url);
        request.downloadSettings.enabled = true;
        // The relative path would land in the working directory, which is why its absence is
        // checked below.
        request.downloadSettings.filePath = QStringLiteral("never-named.bin");
        HttpResponse *response = HttpRequest::sendRequest(request);
        QSignalSpy fileError(response, qOverload<QString>(&HttpResponse::downloadFileError));
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QCOMPARE(fileError.count(), 1);
        // The file part of the message is empty, since no file was ever opened. That is where the
        // double space comes from.
        QCOMPARE(fileError.at(0).at(0).toString(),
                 QStringLiteral("Url: %1 file:  error: %2").arg(url, response->request.reply->errorString()));
        QVERIFY(!QFile::exists(QStringLiteral("never-named.bin")));
    }

    // A file that cannot be opened for writing fails the download at once, and the response tells why: every
    // such failure is this machine's refusal (no request cures it), of the kind the user is told.
    void downloadIntoAnUnwritablePlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "missing" << int(Platform::WriteRefusal::Failed)
                                        << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("read-only folder") << "read-only" << int(Platform::WriteRefusal::NotWritable)
                                          << QString::fromLocal8Bit(std::strerror(EROFS));
        QTest::newRow("a folder in the file's place") << "folder" << int(Platform::WriteRefusal::Failed)
                                                      << QString::fromLocal8Bit(std::strerror(EISDIR));
        // Opened without waiting for a reader: the system says at once that nobody reads it.
        QTest::newRow("a FIFO in the file's place") << "fifo" << int(Platform::WriteRefusal::Failed)
                                                    << QString::fromLocal8Bit(std::strerror(ENXIO));
    }

    void downloadIntoAnUnwritablePlace()
    {
        QFETCH(QString, place);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        server.addResource(QStringLiteral("/nowhere"), QByteArray("body"));
        const QString url = server.url(QStringLiteral("/nowhere"));
        // path is built from the folder under dir before "missing" swaps folder. target is rebuilt
        // from the swapped folder for that row.
        QString folder = dir.filePath(place);
        const QString path = folder + QStringLiteral("/x.bin");
        if (place == "missing")
            folder = QStringLiteral("/nonexistent-folder");
        else
            QVERIFY(QDir().mkpath(folder));
        if (place == "read-only") {
            // An empty string means the mount was made. Otherwise the reason is handed to
            // KW_SKIP_UNLESS_CI.
            const QString why = ReadOnlyMount::mountOn(folder);
            if (!why.isEmpty())
                KW_SKIP_UNLESS_CI(QStringLiteral("no read-only mount of its own: ") + why);
        } else if (place == "folder") {
            // Creating a directory at x.bin itself makes opening that path as a file fail with
            // EISDIR.
            QVERIFY(QDir().mkpath(path));
        } else if (place == "fifo") {
            // mkfifo returns 0 when it succeeds; mode 0600 gives read and write to the owner only.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // The guard unmounts on every way out of the test, including a failed QVERIFY or QCOMPARE,
        // which return early. This keeps later rows from finding the mount still there.
        const auto unmount = qScopeGuard([&] {
            if (place == "read-only")
                OwnMounts::unmount(folder);
        });
        const QString target = place == "missing" ? folder + QStringLiteral("/x.bin") : path;
        HttpRequest request = client.get(url);
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = target;
        HttpResponse *response = HttpRequest::sendRequest(request);
        QSignalSpy fileError(response, qOverload<QString>(&HttpResponse::downloadFileError));
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QCOMPARE(fileError.count(), 1);
        // Every row reports the same text, "Url: <url> <target> Non-Writable". The kind and the
        // system's reason are told apart only through writeRefusal().
        QCOMPARE(fileError.at(0).at(0).toString(), QStringLiteral("Url: %1 %2 Non-Writable").arg(url, target));
        QCOMPARE(int(response->writeRefusal().kind), kind);
        // The reason is the system's message for the errno named in the row, in the local
        // encoding.
        QCOMPARE(response->writeRefusal().reason, reason);
        // The transfer ends there: the body has nowhere to go.
        QCOMPARE(response->request.reply->error(), QNetworkReply::OperationCanceledError);
    }

    // The file's disk fills part way through a chunk: the disk takes what it has room for, and the next
    // write is refused. The response tells a full disk from other write failures (nothing but room helps
    // there), and ends the transfer.
    void downloadOntoAFullDisk()
    {
        const QString folder = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        // The disk offers 256 KiB, that is 262144 bytes. The body of 1049576 bytes is about four
        // times more than that.
        const QString why = SmallDisk::mountOn(folder, 256 * 1024);
        if (!why.isEmpty())
            KW_SKIP_UNLESS_CI(QStringLiteral("no small disk of its own: ") + why);
        // Unmounts the small disk on any way out, as in the read-only case.
        const auto unmount = qScopeGuard([&] { OwnMounts::unmount(folder); });
        // Not a whole number of pages: the write that meets the end is taken only in part.
        const QByteArray body = TestData::pattern(1024 * 1024 + 1000);
        server.addResource(QStringLiteral("/big"), body);
        const QString path = folder + QStringLiteral("/big.bin");
        HttpRequest request = client.get(server.url(QStringLiteral("/big")));
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = path;
        HttpResponse *response = HttpRequest::sendRequest(request);
        QSignalSpy fileError(response, qOverload<QString>(&HttpResponse::downloadFileError));
        QSignalSpy ended(response, &HttpResponse::repeated);
        QVERIFY(ended.wait());
        QCOMPARE(fileError.count(), 1);
        // The message is printed on failure, so a mismatch shows the full text.
        QVERIFY2(fileError.at(0).at(0).toString().contains(QLatin1String("Write failed!")),
                 qPrintable(fileError.at(0).at(0).toString()));
        QCOMPARE(response->writeRefusal().kind, Platform::WriteRefusal::NoRoom);
        QCOMPARE(response->request.reply->error(), QNetworkReply::OperationCanceledError);
        // What reached the disk is non-empty and shorter than the body. It must also equal the
        // body's start byte for byte, so a partly taken write left no gap or stray bytes.
        const QByteArray written = TestData::fileContent(path);
        QVERIFY(written.size() > 0 && written.size() < body.size());
        QCOMPARE(written, body.left(written.size()));
    }

    // A file system that writes back at the close (a network one) says only there that the body did not
    // reach the disk: however the body was framed, and also at the close before a retry, that is a refusal
    // like a refused write, of the kind the system's number tells, and nothing follows it.
    void downloadWhoseCloseFails_data()
    {
        // Each row gives the body framing, a stall point (-1 for a whole body), the errno the
        // close fails with, and the refusal kind expected for it.
        QTest::addColumn<int>("framing");
        QTest::addColumn<qint64>("stallAfter"); // -1: the body comes whole
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("kind");
        const int known = int(PackageServer::Faults::Framing::ContentLength);
        const int closeDelimited = int(PackageServer::Faults::Framing::CloseDelimited);
        const int chunked = int(PackageServer::Faults::Framing::Chunked);
        const int failed = Platform::WriteRefusal::Failed;
        const int noRoom = Platform::WriteRefusal::NoRoom;
        QTest::newRow("known length, failing disk") << known << qint64(-1) << EIO << failed;
        // EDQUOT and ENOSPC count as having no room, EIO as a plain failure.
        QTest::newRow("known length, quota used up") << known << qint64(-1) << EDQUOT << noRoom;
        QTest::newRow("no length, failing disk") << closeDelimited << qint64(-1) << EIO << failed;
        QTest::newRow("chunked, no room") << chunked << qint64(-1) << ENOSPC << noRoom;
        // The server stops after 100000 bytes the first time. The stall limit set below gives up
        // on the exchange, and the close before the retry is the one that fails.
        QTest::newRow("stalled mid-body, at the close before the retry") << known << qint64(100000) << EIO << failed;
    }

    void downloadWhoseCloseFails()
    {
        QFETCH(int, framing);
        QFETCH(qint64, stallAfter);
        QFETCH(int, error);
        QFETCH(int, kind);
        // Each row mounts its own file system in a folder named after the row's tag, so no row
        // meets an earlier row's mount.
        const QString folder = dir.filePath(QStringLiteral("fuse-") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        FuseDisk disk;
        const QString why = disk.mountOn(folder);
        if (!why.isEmpty())
            KW_SKIP_UNLESS_CI(QStringLiteral("no file system of its own: ") + why);
        // The disk is set to fail with this errno. The test later expects exactly one failed
        // close.
        disk.failCloseAfterWrite(error);
        const QByteArray body = TestData::pattern(300000);
        server.addResource(QStringLiteral("/closing"), body);
        PackageServer::Faults faults;
        faults.framing = PackageServer::Faults::Framing(framing);
        faults.stallAfterBytes = stallAfter;
        faults.times = stallAfter >= 0 ? 1 : -1; // a retry would get the whole body
        server.setFaults(QStringLiteral("/closing"), faults);
        const QString path = folder + QStringLiteral("/closing.bin");
        HttpRequest request = client.get(server.url(QStringLiteral("/closing")));
        // One retry is allowed, so a request count of 1 shows that the close failure stopped the
        // retry from going out.
        request.retryCount = 1;
        request.downloadSettings.enabled = true;
        request.downloadSettings.filePath = path;
        // The stall limit is in milliseconds; a body silent for one second counts as stalled.
        request.downloadSettings.stallTimeout = 1000;
        // Bound to the request, the outcome is heard from a retry too.
        QStringList failures;
        int finishes = 0;
        bindFunction(request, DownloadFileError, StringCallback([&failures](QString text) { failures << text; }));
        bindFunction(request, DownloadFileFinished, StringCallback([&finishes](QString) { ++finishes; }));
        HttpResponse *response = HttpRequest::sendRequest(request);
        // The test waits for either outcome rather than repeated(), since the handlers are bound
        // to the request and a retry's response would also report here.
        QVERIFY(QTest::qWaitFor([&] { return failures.size() + finishes > 0; }, 20000));
        QTest::qWait(300); // anything that would follow the outcome
        QCOMPARE(finishes, 0);
        // Exactly one failure is reported and no finish, so the refused close is not followed by
        // any success report.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.at(0).contains(QLatin1String("Write failed!")), qPrintable(failures.at(0)));
        QCOMPARE(int(response->writeRefusal().kind), kind);
        QCOMPARE(response->writeRefusal().reason, QString::fromLocal8Bit(std::strerror(error)));
        QCOMPARE(disk.failedCloses(), 1);
        QCOMPARE(server.requestCount(), 1);
    }
};

// Runs the tests under a QCoreApplication, with no GUI. The moc include is needed because this
// file defines Q_OBJECT classes itself.
QTEST_GUILESS_MAIN(tst_HttpResponse)
#include "tst_httpresponse.moc"
