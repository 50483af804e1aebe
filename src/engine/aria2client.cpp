#include "aria2client.h"

#include "core/eventrecord.h"
#include "core/jsontext.h"
#include "core/webaddress.h"
#include "engine/aria2removal.h"
#include "engine/enginefileerror.h"
#include "engine/enginestart.h"
#include "platform/nulcut.h"

#include <QDebug>
#include <QDir>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {
const char *const kRequestIdProperty = "kw_rpc_request_id";
// Several times what an engine that is merely busy takes to stop a download: a start is not held longer
// behind the removal of the one before it.
constexpr int kPendingStartLimitMs = 5000;

// The reason the engine gives in an error answer.
QString errorMessage(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}
} // namespace

QJsonObject rpcRequest(const QString &id, const QString &method, const QJsonArray &params)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("params"), params}};
}

QJsonObject withSecret(QJsonObject request)
{
    QJsonArray params = request.value(QStringLiteral("params")).toArray();
    params.prepend(QStringLiteral("token:") + engineSecret());
    request.insert(QStringLiteral("params"), params);
    return request;
}

Aria2Client::Aria2Client(QObject *parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , removal(new Aria2Removal(
          [this](const QString &method, const QJsonArray &params) {
              const QString id = newRequestId();
              postRequest(rpcRequest(id, method, params));
              return id;
          },
          this))
{
    // The engine is on this machine: a proxy from the environment must never carry its requests.
    manager->setProxy(QNetworkProxy::NoProxy);
    connect(manager, &QNetworkAccessManager::finished, this, &Aria2Client::onRequestFinished);
    pendingStartLimit = new QTimer(this);
    pendingStartLimit->setSingleShot(true);
    pendingStartLimit->setInterval(kPendingStartLimitMs);
    // The engine may still write the file the start waits for: the start fails, and the removal goes on.
    connect(pendingStartLimit, &QTimer::timeout, this, [this] {
        if (pendingStart.isEmpty())
            return;
        pendingStart = QJsonObject();
        startRefused(QStringLiteral("the engine has not let go of the download before it"));
    });
    connect(removal, &Aria2Removal::done, this, [this] {
        pendingStartLimit->stop();
        if (!pendingStart.isEmpty()) {
            const QJsonObject request = pendingStart;
            pendingStart = QJsonObject();
            startUnanswered = true;
            postRequest(request);
        }
        emit sigRemovalDone();
    });
}

Aria2Client::~Aria2Client()
{
    delete pollTimer;
}

QString Aria2Client::newRequestId() const
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void Aria2Client::startDownload(QString url, QString dir, QString out, bool isProxy)
{
    EventRecord::instance()->addEvent(QStringLiteral("aria2_start_download"), QString());
    if (isProxy && !firstStart)
        setProxy();
    firstStart = false;

    // The download before this one leaves the engine first: two downloads of one name would have the
    // engine write the second under another name, or into the file the first still holds.
    retireCurrent(false);
    addUriId = newRequestId();
    filePath = QDir(dir).filePath(out);
    // The engine fetches a web address as one file and nothing else: given a magnet, torrent or any other
    // kind of address it would join a swarm or open listeners, so such an address is refused here as the
    // engine refuses what it cannot take (after this call returns, like an answer).
    if (!isWebAddress(QUrl(url, QUrl::TolerantMode))) {
        const QString id = addUriId;
        QTimer::singleShot(0, this, [this, id] {
            if (id == addUriId)
                startRefused(QStringLiteral("not a web address"));
        });
        return;
    }
    // The package keeps its own name whatever the folder holds: never renamed to "<name>.1.exe" beside a
    // file the engine will not continue (one past the length, one of unknown length), which is replaced
    // instead. The engine takes option values as text only. A file it can continue (its control file
    // beside it, or shorter than the known length) is still continued.
    const QJsonObject options{{QStringLiteral("dir"), dir},
                              {QStringLiteral("out"), out},
                              {QStringLiteral("referer"), QStringLiteral("*")},
                              {QStringLiteral("split"), 3},
                              {QStringLiteral("num_connections"), 3},
                              {QStringLiteral("max_concurrent_downloads"), 3},
                              {QStringLiteral("auto-file-renaming"), QStringLiteral("false")},
                              {QStringLiteral("allow-overwrite"), QStringLiteral("true")}};
    const QJsonObject request =
        rpcRequest(addUriId, QStringLiteral("aria2.addUri"), QJsonArray{QJsonArray{url}, options});
    qDebug().noquote() << "[Aria2Client startDownload dump]:" << jsonToString(request);
    qDebug().noquote() << "[Aria2Client startDownload isProxy]:" << (isProxy ? "true" : "false");
    if (removal->isUnderWay()) {
        pendingStart = request;
        pendingStartLimit->start();
        return;
    }
    startUnanswered = true;
    postRequest(request);
}

void Aria2Client::stopDownload(bool pause)
{
    EventRecord::instance()->addEvent(QStringLiteral("aria2_pause_download"), QString());
    pauseId = newRequestId();
    const QJsonObject request = rpcRequest(
        pauseId, pause ? QStringLiteral("aria2.pause") : QStringLiteral("aria2.unpause"), QJsonArray{gid});
    qDebug().noquote() << "[stopDownload dump]:" << jsonToString(request);
    postRequest(request);
}

void Aria2Client::tellStatus()
{
    statusId = newRequestId();
    postRequest(rpcRequest(statusId, QStringLiteral("aria2.tellStatus"), QJsonArray{gid}));
}

void Aria2Client::postRequest(const QJsonObject &request)
{
    // The one address the engine listens on (never "localhost", which may name [::1] first).
    QNetworkRequest post(QUrl(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(rpcPort)));
    post.setRawHeader("Connection", "keep-alive");
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = manager->post(post, jsonToString(withSecret(request)).toUtf8());
    // A request that gets no answer at all is still known by its id.
    reply->setProperty(kRequestIdProperty, request.value(QStringLiteral("id")).toString());
}

bool Aria2Client::removalUnderWay() const
{
    return removal->isUnderWay();
}

void Aria2Client::removeDownload()
{
    qDebug().noquote() << "[Aria2Client removeDownload]:" << filePath;
    retireCurrent(true);
}

void Aria2Client::retireCurrent(bool deleteFiles)
{
    // From here on nothing of the current download is reported: its status polls and a pause's answer
    // still under way are no longer awaited.
    if (pollTimer)
        pollTimer->stop();
    statusId.clear();
    pauseId.clear();
    const QString retiredGid = gid;
    const QString retiredStart = addUriId;
    const QString retiredPath = filePath;
    gid.clear();
    addUriId.clear();
    filePath.clear();

    if (!pendingStart.isEmpty()) {
        // Never sent: the engine holds nothing of it, and the removal under way goes on as it was.
        pendingStart = QJsonObject();
        pendingStartLimit->stop();
        return;
    }
    // Nothing of this client has been sent since the removal under way began.
    if (removal->isUnderWay() || (retiredGid.isEmpty() && !startUnanswered))
        return;
    removal->begin(retiredGid, startUnanswered ? retiredStart : QString(), retiredPath, deleteFiles);
    startUnanswered = false;
}

void Aria2Client::onRequestFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        qDebug().noquote() << "Error:" << reply->errorString();
    // The engine answers a request it cannot carry out with an error status (400), and in the body the
    // request's id and the reason: an answer like any other, whatever the status.
    if (handleReply(QString::fromUtf8(Platform::cutAtNul(reply->readAll()))))
        return;
    // No answer at all. (A start the engine does not answer is left to the watchdog.)
    const QString sentId = reply->property(kRequestIdProperty).toString();
    if (sentId == removal->awaitedId())
        removal->answered(QJsonObject());
    else if (sentId == addUriId)
        startUnanswered = false;
}

void Aria2Client::emitState(const QString &state, const QJsonObject &result)
{
    const QJsonArray files = result.value(QStringLiteral("files")).toArray();
    QString completedLength;
    QString totalLength;
    if (!files.isEmpty()) {
        const QJsonObject file = files.first().toObject();
        completedLength = file.value(QStringLiteral("completedLength")).toString();
        totalLength = file.value(QStringLiteral("length")).toString();
    }
    QJsonObject report{{QStringLiteral("state"), state},
                       {QStringLiteral("completedLength"), completedLength},
                       {QStringLiteral("totalLength"), totalLength},
                       {QStringLiteral("speed"), result.value(QStringLiteral("downloadSpeed")).toString()},
                       // The download's own count also holds the pieces still being written.
                       {QStringLiteral("downloadCompletedLength"),
                        result.value(QStringLiteral("completedLength")).toString()}};
    // Why a download failed decides what may help: a file this machine will not let the engine create or
    // write (a full disk, a folder that cannot be written, a failing disk) is not cured by asking the server
    // again.
    if (state == QLatin1String("error")) {
        const QString code = result.value(QStringLiteral("errorCode")).toString();
        const Platform::WriteRefusal refusal =
            engineWriteRefusal(code.toInt(), result.value(QStringLiteral("errorMessage")).toString(),
                               result.value(QStringLiteral("dir")).toString(),
                               result.value(QStringLiteral("totalLength")).toString().toLongLong());
        report.insert(QStringLiteral("errorCode"), code);
        report.insert(QStringLiteral("writeRefusal"), Platform::WriteRefusal::kindName(refusal.kind));
        report.insert(QStringLiteral("writeRefusalReason"), refusal.reason);
    }
    emit sigDownloadState(jsonToString(report));
}

void Aria2Client::startRefused(const QString &why)
{
    qDebug().noquote() << "[Aria2Client startDownload refused]:" << why;
    // Nothing of an earlier download is to be reported as this one's.
    addUriId.clear();
    gid.clear();
    if (pollTimer)
        pollTimer->stop();
    emitState(QStringLiteral("error"), QJsonObject());
}

bool Aria2Client::handleReply(const QString &text)
{
    const QJsonObject reply = stringToJson(text);
    const QString id = reply.value(QStringLiteral("id")).toString();
    // Every request carries an identifier, so a reply without one answers none of them (and must not
    // match a kind that has not been sent yet).
    if (id.isEmpty())
        return false;
    if (id == removal->awaitedId()) {
        removal->answered(reply);
    } else if (id == addUriId) {
        startUnanswered = false;
        const QString result = reply.value(QStringLiteral("result")).toString();
        if (result.isEmpty()) {
            startRefused(errorMessage(reply));
            return true;
        }
        gid = result;
        if (pollTimer)
            pollTimer->deleteLater();
        pollTimer = new QTimer();
        connect(pollTimer, &QTimer::timeout, this, &Aria2Client::tellStatus);
        pollTimer->start(500);
    } else if (id == statusId) {
        const QJsonObject result = reply.value(QStringLiteral("result")).toObject();
        // The status of a download this client no longer drives (asked just before it was replaced). An
        // error answer names no download; its id alone says it answers the current one's request.
        const QJsonValue answeredGid = result.value(QStringLiteral("gid"));
        if (gid.isEmpty() || (!answeredGid.isUndefined() && answeredGid.toString() != gid))
            return true;
        if (reply.contains(QStringLiteral("error")))
            qDebug().noquote() << "[Aria2Client tellStatus refused]:" << errorMessage(reply);
        const QString status = result.value(QStringLiteral("status")).toString();
        if ((status == QLatin1String("complete") || status == QLatin1String("error")) && pollTimer)
            pollTimer->stop();
        emitState(status, result);
    } else if (id == pauseId) {
        // The engine answers with the id of the download it paused or resumed.
        if (gid.isEmpty() || reply.value(QStringLiteral("result")).toString() != gid)
            return true;
        emitState(QStringLiteral("stop"), QJsonObject());
    } else if (id == proxyId) {
        qDebug().noquote() << "[proxy]:" << text;
    }
    return true;
}
