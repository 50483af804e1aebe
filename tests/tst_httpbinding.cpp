// Connecting the callbacks bound to a request to the signals of its response.
#include "http/httpcallbacks.h"
#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "support/messagecapture.h"
#include "support/testenv.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

using namespace Wirelet;

namespace {

// Records every call as "slot<-signal signature" (or "fn(argument)" for function-form callbacks).
class Receiver : public QObject
{
    Q_OBJECT
public:
    // Every record lands here in arrival order, and the tests compare the whole list, so both the
    // order of emits in emitAll and the order of connections decide the expected lists.
    QStringList calls;

public slots:
    void onNone() { record("onNone"); }
    void onQint(qint64) { record("onQint"); }
    void onProgress(qint64, qint64) { record("onProgress"); }
    void onString(QString) { record("onString"); }
    void onDownloadProgress(qint64, qint64) { record("onDownloadProgress"); }
    void onDownloadSuccess(QString) { record("onDownloadSuccess"); }
    void onDownloadFailed(QString) { record("onDownloadFailed"); }
    // The two overloads record different names so that a test can tell which of them a head signal
    // reached.
    void onHead(QList<QNetworkReply::RawHeaderPair>) { record("onHeadList"); }
    void onHead(QMap<QString, QString>) { record("onHeadMap"); }
    void onReadyRead(QNetworkReply *) { record("onReadyRead"); }
    void onResponse(QNetworkReply::NetworkError) { record("onResponse"); }

private:
    // Reads the sender, so it gives a meaningful record only while a slot runs from a signal;
    // function-form callbacks write to calls themselves and never pass through here.
    void record(const char *slot)
    {
        // methodSignature is the normalized signature, so a qint64 parameter reads as qlonglong,
        // which is why expected entries such as downloadProgress(qlonglong,qlonglong) spell it
        // that way.
        const QMetaMethod signal = sender()->metaObject()->method(senderSignalIndex());
        calls << QStringLiteral("%1<-%2").arg(QLatin1String(slot), QString::fromLatin1(signal.methodSignature()));
    }
};

// Emits every signal of the response once; text arguments name their signal.
void emitAll(HttpResponse *r)
{
    // A typed null pointer makes each call below resolve to the QNetworkReply* overload of its
    // signal.
    QNetworkReply *noReply = nullptr;
    // The order of these emits is the order the expected lists follow; allFinished, for example,
    // lists the six finished overloads exactly as emitted below.
    emit r->replyChanged(noReply);
    emit r->finished(noReply);
    emit r->finished();
    emit r->finished(QByteArray("finished"));
    emit r->finished(QStringLiteral("finished"));
    emit r->finished(QVariantMap());
    emit r->finished(QJsonObject());
    // The "first parameter only" row expects a qint64 slot bound to type 2 to be reached by
    // downloadProgress alone, not by uploadProgress or downloadFileProgress.
    emit r->downloadProgress(1, 2);
    emit r->uploadProgress(1, 2);
    emit r->error(QByteArray("error"));
    emit r->error(QStringLiteral("error"));
    emit r->error();
    emit r->error(QNetworkReply::NoError);
    emit r->error(noReply);
    emit r->timeout();
    emit r->timeout(noReply);
    emit r->readyRead(noReply);
    emit r->downloadFileNameChanged(QStringLiteral("downloadFileNameChanged"));
    emit r->downloadFileFinished();
    emit r->downloadFileFinished(QStringLiteral("downloadFileFinished"));
    emit r->downloadFileError();
    emit r->downloadFileError(QStringLiteral("downloadFileError"));
    emit r->encrypted();
    emit r->metaDataChanged();
    emit r->preSharedKeyAuthenticationRequired(nullptr);
    emit r->redirectAllowed();
    emit r->redirected(QUrl());
    emit r->sslErrors({});
    emit r->retried();
    emit r->repeated();
    emit r->authenticationRequired(nullptr);
    emit r->authenticationRequireFailed();
    emit r->authenticationRequireFailed(noReply);
    emit r->head(QList<QNetworkReply::RawHeaderPair>());
    emit r->head(QMap<QString, QString>());
    // Emitted last, so a progress slot appears last in the expected lists even when it was bound
    // first, as in plainDownloadBindings.
    emit r->downloadFileProgress(3, 4);
}

// The layer's own warnings (Qt's connect warnings left out).
QStringList layerWarnings(const MessageCapture &capture)
{
    // Qt's own connect warnings begin with "QObject::connect" and are dropped; every other warning
    // text is kept in order and compared exactly.
    QStringList result;
    for (const QString &text : capture.texts(QtWarningMsg))
        if (!text.startsWith(QLatin1String("QObject::connect")))
            result << text;
    return result;
}

// A no-argument slot bound to the Finished group meets all six finished overloads.
const QStringList allFinished = {
    "onNone<-finished(QNetworkReply*)", "onNone<-finished()", "onNone<-finished(QByteArray)",
    "onNone<-finished(QString)", "onNone<-finished(QVariantMap)", "onNone<-finished(QJsonObject)"};
// A no-argument slot bound to the Error group meets all five error overloads, and none of the
// timeout or other signals.
const QStringList allErrors = {"onNone<-error(QByteArray)", "onNone<-error(QString)", "onNone<-error()",
                               "onNone<-error(QNetworkReply::NetworkError)", "onNone<-error(QNetworkReply*)"};

} // namespace

class tst_HttpBinding : public QObject
{
    Q_OBJECT

    // A request that has been sent (to a port nobody listens on); its reply reports nothing until
    // the event loop runs, so only what the test emits reaches the handlers.
    HttpRequest unansweredRequest(HttpClient &client)
    {
        return client.get(QStringLiteral("http://127.0.0.1:%1/x").arg(TestEnv::freeLoopbackPort()));
    }

private slots:
    void callbackTypeNames_data()
    {
        QTest::addColumn<int>("typeId");
        QTest::addColumn<QString>("name");
        // These registered names must match character for character: singleEntry uses
        // StringCallback's name as the key that marks a function-form handler, and the "spaced
        // function key" row shows that a spelling with a blank is not recognised as one.
        QTest::newRow("void") << qMetaTypeId<VoidCallback>() << "std::function<void(void)>";
        QTest::newRow("QString") << qMetaTypeId<StringCallback>() << "std::function<void(QString)>";
        QTest::newRow("reply") << qMetaTypeId<ReplyCallback>() << "std::function<void(QNetworkReply*)>";
        QTest::newRow("progress") << qMetaTypeId<ProgressCallback>() << "std::function<void(qint64,qint64)>";
        QTest::newRow("header map") << qMetaTypeId<HeaderMapCallback>() << "std::function<void(QMap<QString,QString>)>";
        QTest::newRow("header list") << qMetaTypeId<HeaderListCallback>()
                                     << "std::function<void(QList<QNetworkReply::RawHeaderPair>)>";
    }
    void callbackTypeNames()
    {
        QFETCH(int, typeId);
        QFETCH(QString, name);
        QCOMPARE(QString::fromLatin1(QMetaType::typeName(typeId)), name);
    }

    void singleEntry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // "receiver", "callback" (QString callback), "empty callback"
        QTest::addColumn<int>("debugLevel");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("warnings");

        // The registered name, not a hand-written string, so the function-form rows use exactly
        // the key the layer compares against.
        const QString stringName = QString::fromLatin1(QMetaType::typeName(qMetaTypeId<StringCallback>()));

        // The leading 1 is Qt's slot code as SLOT() writes it; the "no code character" row shows
        // that a key without it is refused.
        QTest::newRow("no parameters, Finished") << 0 << "1onNone()" << "receiver" << 3 << allFinished << QStringList();
        QTest::newRow("no parameters, Error") << 1 << "1onNone()" << "receiver" << 3 << allErrors << QStringList();
        QTest::newRow("first parameter only") << 2 << "1onQint(qint64)" << "receiver" << 3
                                              << QStringList{"onQint<-downloadProgress(qlonglong,qlonglong)"} << QStringList();
        // A blank after the comma is still accepted: the bound slot meets downloadFileProgress.
        QTest::newRow("qint64 with a blank") << 19 << "1onProgress(qint64, qint64)" << "receiver" << 3
                                             << QStringList{"onProgress<-downloadFileProgress(qlonglong,qlonglong)"}
                                             << QStringList();
        // Spelled with qlonglong, the same slot is refused, and the warning quotes the key as
        // given after the type number.
        QTest::newRow("qlonglong refused") << 19 << "1onProgress(qlonglong,qlonglong)" << "receiver" << 3 << QStringList()
                                           << QStringList{"19 method[onProgress(qlonglong,qlonglong)] is invalid"};
        QTest::newRow("parameters no signal of the group takes") << 0 << "1onProgress(qint64,qint64)" << "receiver" << 3
                                                                 << QStringList()
                                                                 << QStringList{"0 method[onProgress(qint64,qint64)] is invalid"};
        QTest::newRow("function form, Finished") << 0 << stringName << "callback" << 3 << QStringList{"fn(finished)"}
                                                 << QStringList();
        QTest::newRow("function form, DownloadFileFinished")
            << 6 << stringName << "callback" << 3 << QStringList{"fn(downloadFileFinished)"} << QStringList();
        QTest::newRow("function form, no such signature in the group")
            << 2 << stringName << "callback" << 3 << QStringList()
            << QStringList{"2 method[std::function<void(QString)>] is invalid"};
        QTest::newRow("spaced function key taken for a slot")
            << 0 << "std::function<void (QString)>" << "callback" << 3 << QStringList()
            << QStringList{"0 method[std::function<void (QString)>] is invalid"};
        QTest::newRow("empty callback refused") << 0 << stringName << "empty callback" << 3 << QStringList()
                                                << QStringList{"0 method[std::function<void(QString)>] is invalid"};
        // Types outside the known range warn twice, first that the type is unsupported, then that
        // the method is invalid.
        QTest::newRow("type 21") << 21 << "1onNone()" << "receiver" << 3 << QStringList()
                                 << QStringList{"21 unsupported", "21 method[onNone()] is invalid"};
        QTest::newRow("type -1") << -1 << "1onNone()" << "receiver" << 3 << QStringList()
                                 << QStringList{"-1 unsupported", "-1 method[onNone()] is invalid"};
        // At debugLevel 2 the same failures are silent; in these rows the warnings appear only at
        // level 3.
        QTest::newRow("type 21, debugLevel 2") << 21 << "1onNone()" << "receiver" << 2 << QStringList() << QStringList();
        QTest::newRow("missing slot") << 0 << "1onMissing()" << "receiver" << 3 << QStringList()
                                      << QStringList{"0 method[onMissing()] is invalid"};
        QTest::newRow("missing slot, debugLevel 2") << 0 << "1onMissing()" << "receiver" << 2 << QStringList()
                                                    << QStringList();
        QTest::newRow("no code character") << 0 << "onNone()" << "receiver" << 3 << QStringList()
                                           << QStringList{"0 method[onNone()] is invalid"};
        QTest::newRow("no parameter list") << 0 << "1onNone" << "receiver" << 3 << QStringList()
                                           << QStringList{"0 method[onNone] is invalid"};
        QTest::newRow("empty key") << 0 << "" << "receiver" << 3 << QStringList() << QStringList{"0 method[] is invalid"};
    }
    void singleEntry()
    {
        QFETCH(int, type);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, debugLevel);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, warnings);

        HttpClient client;
        Receiver receiver;
        // By default the handler is the receiver itself, passed as a QObject pointer; callback
        // rows replace it with a function.
        QVariant held = QVariant::fromValue<QObject *>(&receiver);
        if (value == QLatin1String("callback"))
            held = QVariant::fromValue(StringCallback([&receiver](QString text) { receiver.calls << "fn(" + text + ")"; }));
        else if (value == QLatin1String("empty callback"))
            held = QVariant::fromValue(StringCallback());

        HttpRequest request = unansweredRequest(client);
        request.debugLevel = debugLevel;
        request.bindHandler(HandleType(type), key, held);

        // Capture starts after bindHandler, so the expected warnings are the ones raised while
        // sendRequest wires the bindings to the response.
        MessageCapture capture;
        HttpResponse *response = HttpRequest::sendRequest(request);
        QVERIFY(response);
        QCOMPARE(layerWarnings(capture), warnings);
        // The emits happen on this thread, so every connected handler has run by the time the next
        // line checks calls.
        emitAll(response);
        QCOMPARE(receiver.calls, calls);
    }

    // The home window's plain download binds three slots; each meets exactly one signal.
    void plainDownloadBindings()
    {
        HttpClient client;
        Receiver receiver;
        HttpRequest request = unansweredRequest(client);
        request.bindSlot(DownloadFileProgress, &receiver, "1onDownloadProgress(qint64, qint64)")
            .bindSlot(DownloadFileFinished, &receiver, "1onDownloadSuccess(QString)")
            .bindSlot(DownloadFileError, &receiver, "1onDownloadFailed(QString)");

        MessageCapture capture;
        HttpResponse *response = HttpRequest::sendRequest(request);
        // Not even Qt's connect warnings: all three keys are valid for their groups.
        QVERIFY(capture.messages().isEmpty());
        emitAll(response);
        // Calls follow emission order, not binding order: progress was bound first but is emitted
        // last.
        QCOMPARE(receiver.calls, (QStringList{"onDownloadSuccess<-downloadFileFinished(QString)",
                                              "onDownloadFailed<-downloadFileError(QString)",
                                              "onDownloadProgress<-downloadFileProgress(qlonglong,qlonglong)"}));
    }

    // The downloader's probe binds four slots; each meets exactly one signal.
    void probeBindings()
    {
        HttpClient client;
        Receiver receiver;
        HttpRequest request = unansweredRequest(client);
        // Both overloads are bound to Head, and each meets only the head signal whose parameter
        // type matches it.
        request.bindSlot(Head, &receiver, "1onHead(QList<QNetworkReply::RawHeaderPair>)")
            .bindSlot(Head, &receiver, "1onHead(QMap<QString,QString>)")
            .bindSlot(ReadyRead, &receiver, "1onReadyRead(QNetworkReply*)")
            .bindSlot(Error, &receiver, "1onResponse(QNetworkReply::NetworkError)");

        MessageCapture capture;
        HttpResponse *response = HttpRequest::sendRequest(request);
        QVERIFY(capture.messages().isEmpty());
        emitAll(response);
        QCOMPARE(receiver.calls, (QStringList{"onResponse<-error(QNetworkReply::NetworkError)",
                                              "onReadyRead<-readyRead(QNetworkReply*)",
                                              "onHeadList<-head(QList<QNetworkReply::RawHeaderPair>)",
                                              "onHeadMap<-head(QMap<QString,QString>)"}));
    }

    void handlersOfOneSignalRunInBindingOrder()
    {
        HttpClient client;
        Receiver receiver;
        HttpRequest request = unansweredRequest(client);
        request.bindHandler(DownloadFileFinished, QString::fromLatin1(QMetaType::typeName(qMetaTypeId<StringCallback>())),
                            QVariant::fromValue(StringCallback([&receiver](QString) { receiver.calls << "first"; })));
        // The same slot bound twice is connected twice: the expected list holds two onString
        // entries after the callback bound before them.
        request.bindSlot(DownloadFileFinished, &receiver, "1onString(QString)");
        request.bindSlot(DownloadFileFinished, &receiver, "1onString(QString)");
        HttpResponse *response = HttpRequest::sendRequest(request);
        emit response->downloadFileFinished(QStringLiteral("x"));
        QCOMPARE(receiver.calls, (QStringList{"first", "onString<-downloadFileFinished(QString)",
                                              "onString<-downloadFileFinished(QString)"}));
    }

    void replyChangedOnlyWhenAReplyIsBound()
    {
        HttpClient client;
        HttpRequest request = unansweredRequest(client);
        // Built from the request before it is sent, so the response holds no reply yet.
        HttpResponse response(request, nullptr);
        QSignalSpy changed(&response, &HttpResponse::replyChanged);

        // Sending binds the new reply to the given response: replyChanged fires once, with that
        // reply, and the reply becomes the response's parent.
        HttpRequest::sendRequest(request, &response);
        QCOMPARE(changed.count(), 1);
        QVERIFY(response.request.reply);
        QCOMPARE(changed.at(0).at(0).value<QNetworkReply *>(), response.request.reply);
        QCOMPARE(response.parent(), response.request.reply);

        // The constructor's own binding holds the same reply already.
        HttpResponse second(response.request, nullptr);
        QSignalSpy secondChanged(&second, &HttpResponse::replyChanged);
        // Binding the reply it already holds emits nothing.
        second.bindRequest(response.request);
        QCOMPARE(secondChanged.count(), 0);
    }

    // Without a reply nothing is wired or connected, nothing is reported and nothing waits.
    void requestWithoutReply()
    {
        HttpClient client;
        Receiver receiver;
        HttpRequest request = unansweredRequest(client);
        // Blocking is set, yet the constructor below returns and the test goes on, because without
        // a reply nothing waits.
        request.blocking = true;
        // An out-of-range type next to a valid binding: with no reply neither is wired, so neither
        // warns nor connects.
        request.bindSlot(HandleType(21), &receiver, "1onNone()");
        request.bindSlot(Finished, &receiver, "1onNone()");

        MessageCapture capture;
        HttpResponse response(request, nullptr);
        QVERIFY(capture.messages().isEmpty());
        // Emitting every signal directly still reaches no handler, which shows that nothing was
        // connected.
        emitAll(&response);
        QVERIFY(receiver.calls.isEmpty());
    }
};

// GUI-less main: a core application suffices, since only signals and network requests are
// involved.
QTEST_GUILESS_MAIN(tst_HttpBinding)
#include "tst_httpbinding.moc"
