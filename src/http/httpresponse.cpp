#include "http/httpresponse.h"

#include "http/httpblocker.h"
#include "http/httpcallbacks.h"
#include "http/contentrange.h"
#include "http/httpdownloader.h"
#include "http/httpdump.h"
#include "http/httpresponsetimeout.h"
#include "platform/filewrite.h"
#include "platform/privatefolder.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QTimer>

#include <algorithm>

namespace Wirelet {

namespace {

const char *const responseTemplate =
    "General: \n"
    "    Request URL: %{url} \n"
    "    Request Method: %{method} \n"
    "    Request Status: %{status}(%{statusString}) \n"
    "Request Headers: \n"
    "%{requestHeaders} \n"
    "Response Headers: \n"
    "%{responseHeaders} \n"
    "Request Body: \n"
    "%{requestBody}";

QString stallMessage(int limitMs)
{
    const QString figure = limitMs % 1000 == 0 ? QString::number(limitMs / 1000) : QString::number(limitMs / 1000.0);
    return QStringLiteral("no data received for %1 s").arg(figure);
}

} // namespace

HttpResponse::HttpResponse(const HttpRequest &request, QObject *parent)
    : QObject(parent)
    , request(request)
    , retriesLeft(request.retryCount)
{
    bindRequest(request);
}

HttpResponse::~HttpResponse()
{
    if (file.isOpen())
        file.close();
}

template <typename... Args>
bool HttpResponse::hasReceivers(void (HttpResponse::*signal)(Args...)) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

template <typename... Args>
bool HttpResponse::connectHandler(void (HttpResponse::*signal)(Args...), const QString &key, const QVariant &value)
{
    using Callback = std::function<void(Args...)>;
    if (key == QLatin1String(QMetaType::typeName(qMetaTypeId<Callback>()))) {
        const Callback callback = handlerFromVariant<Callback>(value);
        // An empty callback would throw when the signal fires; refusing it here gets it reported.
        if (!callback)
            return false;
        return bool(connect(this, signal, this, callback, Qt::DirectConnection));
    }

    const QByteArray keyBytes = key.toLocal8Bit();
    const int code = keyBytes.isEmpty() ? 0 : (keyBytes.at(0) & 3);
    if (code == 3)
        return false;
    QByteArray signalText = "2" + QMetaMethod::fromSignal(signal).methodSignature();
    signalText.replace("qlonglong", "qint64");
    QObject *receiver = value.value<QObject *>();
    const QByteArray slotText = QMetaObject::normalizedSignature(keyBytes.constData());
    // The argument comparison reads from the opening parenthesis on; a key without one cannot match.
    if (!slotText.contains('('))
        return false;
    if (!QMetaObject::checkConnectArgs(signalText.constData(), slotText.constData()))
        return false;
    return bool(connect(this, signalText.constData(), receiver, slotText.constData(), Qt::AutoConnection));
}

bool HttpResponse::connectEntry(int type, const HandlerEntry &entry, int debugLevel)
{
    const QString &key = entry.first;
    const QVariant &value = entry.second;
    bool connected = false;
    auto attempt = [&](auto signal) { connected = connectHandler(signal, key, value) || connected; };
    switch (type) {
    case Finished:
        attempt(qOverload<>(&HttpResponse::finished));
        attempt(qOverload<QByteArray>(&HttpResponse::finished));
        attempt(qOverload<QString>(&HttpResponse::finished));
        attempt(qOverload<QVariantMap>(&HttpResponse::finished));
        attempt(qOverload<QJsonObject>(&HttpResponse::finished));
        attempt(qOverload<QNetworkReply *>(&HttpResponse::finished));
        break;
    case Error:
        attempt(qOverload<>(&HttpResponse::error));
        attempt(qOverload<QByteArray>(&HttpResponse::error));
        attempt(qOverload<QString>(&HttpResponse::error));
        attempt(qOverload<QNetworkReply *>(&HttpResponse::error));
        attempt(qOverload<QNetworkReply::NetworkError>(&HttpResponse::error));
        break;
    case DownloadProgress:
        attempt(&HttpResponse::downloadProgress);
        break;
    case UploadProgress:
        attempt(&HttpResponse::uploadProgress);
        break;
    case Timeout:
        attempt(qOverload<QNetworkReply *>(&HttpResponse::timeout));
        attempt(qOverload<>(&HttpResponse::timeout));
        break;
    case ReadyRead:
        attempt(&HttpResponse::readyRead);
        break;
    case DownloadFileFinished:
        attempt(qOverload<>(&HttpResponse::downloadFileFinished));
        attempt(qOverload<QString>(&HttpResponse::downloadFileFinished));
        break;
    case DownloadFileError:
        attempt(qOverload<>(&HttpResponse::downloadFileError));
        attempt(qOverload<QString>(&HttpResponse::downloadFileError));
        break;
    case Encrypted:
        attempt(&HttpResponse::encrypted);
        break;
    case MetaDataChanged:
        attempt(&HttpResponse::metaDataChanged);
        break;
    case PreSharedKeyAuthenticationRequired:
        attempt(&HttpResponse::preSharedKeyAuthenticationRequired);
        break;
    case RedirectAllowed:
        attempt(&HttpResponse::redirectAllowed);
        break;
    case Redirected:
        attempt(&HttpResponse::redirected);
        break;
    case SslErrors:
        attempt(&HttpResponse::sslErrors);
        break;
    case Retried:
        attempt(&HttpResponse::retried);
        break;
    case Repeated:
        attempt(&HttpResponse::repeated);
        break;
    case AuthenticationRequired:
        attempt(&HttpResponse::authenticationRequired);
        break;
    case AuthenticationRequireFailed:
        attempt(qOverload<>(&HttpResponse::authenticationRequireFailed));
        attempt(qOverload<QNetworkReply *>(&HttpResponse::authenticationRequireFailed));
        break;
    case Head:
        attempt(qOverload<QList<QNetworkReply::RawHeaderPair>>(&HttpResponse::head));
        attempt(qOverload<QMap<QString, QString>>(&HttpResponse::head));
        break;
    case DownloadFileProgress:
        attempt(&HttpResponse::downloadFileProgress);
        break;
    case DownloadFileNameChanged:
        attempt(&HttpResponse::downloadFileNameChanged);
        break;
    default:
        // The request being bound decides, not the one this response held before.
        if (debugLevel >= 3)
            qWarning().noquote() << QStringLiteral("%1 unsupported").arg(type);
        break;
    }
    return connected;
}

void HttpResponse::connectHandlers(const HttpRequest &bound)
{
    for (auto group = bound.handlers.cbegin(); group != bound.handlers.cend(); ++group) {
        for (const HandlerEntry &entry : group.value()) {
            if (connectEntry(group.key(), entry, bound.debugLevel) || bound.debugLevel < 3)
                continue;
            QString shown = entry.first;
            const QByteArray keyBytes = shown.toLocal8Bit();
            const int code = keyBytes.isEmpty() ? 0 : (keyBytes.at(0) & 3);
            if (code <= 2)
                shown.remove(0, 1);
            qWarning().noquote() << QStringLiteral("%1 method[%2] is invalid").arg(int(group.key())).arg(shown);
        }
    }
}

void HttpResponse::bindRequest(const HttpRequest &bound)
{
    if (bound.timeout > 0)
        new HttpResponseTimeout(this, bound.timeout);

    if (QNetworkReply *reply = bound.reply) {
        connect(reply, SIGNAL(finished()), this, SLOT(onFinished()));
        connect(reply, SIGNAL(finished()), this, SLOT(onHandleHead()));
        connect(reply, SIGNAL(errorOccurred(QNetworkReply::NetworkError)), this, SLOT(onError(QNetworkReply::NetworkError)));
        connect(reply, SIGNAL(downloadProgress(qint64, qint64)), this, SLOT(onDownloadProgress(qint64, qint64)));
        connect(reply, SIGNAL(uploadProgress(qint64, qint64)), this, SLOT(onUploadProgress(qint64, qint64)));
        connect(reply, SIGNAL(readyRead()), this, SLOT(onReadOnceReplyHeader()));
        connect(reply, SIGNAL(readyRead()), this, SLOT(onHandleHead()));
        connect(reply, SIGNAL(readyRead()), this, SLOT(onReadyRead()));
        connect(reply, SIGNAL(encrypted()), this, SLOT(onEncrypted()));
        connect(reply, SIGNAL(metaDataChanged()), this, SLOT(onMetaDataChanged()));
        connect(reply, SIGNAL(redirected(QUrl)), this, SLOT(onRedirected(QUrl)));
        connect(reply, SIGNAL(sslErrors(QList<QSslError>)), this, SLOT(onSslErrors(QList<QSslError>)));
        connect(reply, SIGNAL(redirectAllowed()), this, SLOT(onRedirectAllowed()));
        connect(reply, SIGNAL(preSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator*)),
                this, SLOT(onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator*)));
        connect(reply->manager(), SIGNAL(authenticationRequired(QNetworkReply*, QAuthenticator*)),
                this, SLOT(onAuthenticationRequired(QNetworkReply*, QAuthenticator*)));
        connectHandlers(bound);
        if (bound.downloadSettings.enabled)
            watchForStall(reply);
    }

    QNetworkReply *previous = request.reply;
    request = bound;
    if (request.reply != previous)
        emit replyChanged(request.reply);

    if (bound.reply && bound.blocking)
        HttpBlocker blocker(bound.reply);
}

QString HttpResponse::toString() const
{
    QNetworkReply *reply = request.reply;
    QString text = QString::fromLatin1(responseTemplate);
    text.replace(QStringLiteral("%{url}"), request.request.url().toString());
    text.replace(QStringLiteral("%{method}"), operationVerb(request.operation));
    text.replace(QStringLiteral("%{status}"), QString::number(reply ? int(reply->error()) : 0));
    text.replace(QStringLiteral("%{statusString}"), reply ? reply->errorString() : QString());
    text.replace(QStringLiteral("%{requestHeaders}"),
                 indentText(requestHeadersToString(reply ? reply->request() : request.request), QStringLiteral("    ")));
    text.replace(QStringLiteral("%{responseHeaders}"),
                 indentText(reply ? responseHeadersToString(reply) : QStringLiteral("null"), QStringLiteral("    ")));
    text.replace(QStringLiteral("%{requestBody}"), indentText(bodyToString(request.body), QStringLiteral("    ")));
    return text;
}

void HttpResponse::repeatStep()
{
    if (stopped)
        return;
    request.repeatCount -= 1;
    if (request.repeatCount > 0) {
        HttpRequest next = request;
        next.exec();
    } else {
        emit repeated();
    }
}

void HttpResponse::onFinished()
{
    QNetworkReply *reply = request.reply;
    if (reply->error() != QNetworkReply::NoError)
        return;

    if (request.debugLevel >= 4) {
        for (QObject *child : reply->children()) {
            if (auto *response = qobject_cast<HttpResponse *>(child))
                qDebug().noquote() << response->toString();
        }
    }
    if (request.isRetry)
        emit retried();

    const DownloadSettings &download = request.downloadSettings;
    if (download.enabled) {
        if (stallTimer)
            stallTimer->stop();
        // An empty body never signals readyRead, yet the target must still exist (and be emptied).
        if (file.fileName().isEmpty())
            openDownloadFile();
        if (concluded)
            return;
        if (file.isOpen())
            writeChunk(reply);
        if (concluded)
            return;
        // The whole body is on disk before anyone is told the file is complete.
        if (!closeFile())
            return;
        // Qt may resend a request whose connection closed mid-body and then end the reply without
        // error and without the rest; a file short of the resource's length is not complete.
        if (download.totalBytes > 0 && download.receivedBytes != download.totalBytes) {
            fail(QNetworkReply::UnknownContentError, QStringLiteral("transfer ended at %1 of %2 bytes")
                                                         .arg(download.receivedBytes)
                                                         .arg(download.totalBytes));
            return;
        }
        concluded = true;
    }
    reportFinished(reply);
}

void HttpResponse::reportFinished(QNetworkReply *reply)
{
    emit downloadFileFinished();
    emit downloadFileFinished(file.fileName());

    if (hasReceivers(qOverload<QNetworkReply *>(&HttpResponse::finished)))
        emit finished(reply);
    if (hasReceivers(qOverload<>(&HttpResponse::finished)) || hasReceivers(qOverload<QByteArray>(&HttpResponse::finished))
        || hasReceivers(qOverload<QString>(&HttpResponse::finished))
        || hasReceivers(qOverload<QVariantMap>(&HttpResponse::finished))
        || hasReceivers(qOverload<QJsonObject>(&HttpResponse::finished))) {
        const QByteArray bytes = reply->readAll();
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        emit finished();
        emit finished(bytes);
        emit finished(QString::fromUtf8(bytes.constData()));
        emit finished(object);
        emit finished(object.toVariantMap());
    }
    repeatStep();
}

void HttpResponse::onError(QNetworkReply::NetworkError code)
{
    QNetworkReply *reply = request.reply;
    if (request.debugLevel >= 5)
        qDebug().noquote() << QStringLiteral("%1 error: %2").arg(reply->url().toString(), QString::number(int(code)));
    if (stallTimer)
        stallTimer->stop();

    fail(code, stallText);
}

void HttpResponse::fail(QNetworkReply::NetworkError code, const QString &failure)
{
    QNetworkReply *reply = request.reply;
    // The retry continues the file from its length on disk, so everything written must be there first; a
    // close that says it is not ends the download here, with no retry.
    if (request.downloadSettings.enabled)
        closeFile();
    // A download whose file failed has had its outcome already; trying again could only fail the same way.
    if (!concluded && retriesLeft-- > 0) {
        HttpRequest retry = request;
        retry.retryCount = retriesLeft;
        retry.isRetry = true;
        retryResponse = retry.exec();
        return;
    }

    if (request.isRetry)
        emit retried();
    QString text = failure.isEmpty() ? reply->errorString() : failure;
    if (text.isEmpty())
        text = QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code));
    if (request.downloadSettings.enabled && !concluded) {
        concluded = true;
        emit downloadFileError();
        emit downloadFileError(QStringLiteral("Url: %1 file: %2 error: %3")
                                   .arg(request.request.url().toString(), file.fileName(), text));
    }
    if (hasReceivers(qOverload<QNetworkReply *>(&HttpResponse::error)))
        emit error(reply);
    emit error();
    emit error(code);
    emit error(text);
    emit error(text.toLocal8Bit());
    repeatStep();
}

void HttpResponse::failFile(const QString &text)
{
    file.close();
    if (concluded)
        return;
    concluded = true;
    emit downloadFileError();
    emit downloadFileError(text);
    // Nothing more of this body can reach the file; the rest of the transfer would only be read into
    // memory or written after the gap. A reply that failed by itself ends without it (a second abort would
    // fail it twice).
    if (request.reply && request.reply->isRunning() && request.reply->error() == QNetworkReply::NoError)
        request.reply->abort();
}

void HttpResponse::failWrite(const Platform::WriteRefusal &why)
{
    refusal = why;
    failFile(QStringLiteral("Url: %1 %2 Write failed! %3")
                 .arg(request.request.url().toString(), file.fileName(), why.reason));
}

bool HttpResponse::closeFile()
{
    // Some file systems say only at the close that what was written did not reach the disk.
    const Platform::WriteRefusal closed = Platform::closeWritten(file);
    if (!closed.refused())
        return true;
    failWrite(closed);
    return false;
}

void HttpResponse::releaseReply(QNetworkReply *reply)
{
    if (stallTimer)
        stallTimer->stop();
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isRunning())
        return;
    // A reply that failed by itself is in the middle of reporting it: an abort now would fail it a second
    // time, so it comes once that report is over (an error page may still be arriving).
    if (reply->error() == QNetworkReply::NoError)
        reply->abort();
    else
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

void HttpResponse::stop()
{
    stopped = true;
    concluded = true;
    if (downloader)
        downloader->stop();
    if (retryResponse)
        retryResponse->stop();
    releaseReply(request.reply);
    if (file.isOpen())
        file.close();
    disconnect(this, nullptr, nullptr, nullptr);
}

void HttpResponse::watchForStall(QNetworkReply *reply)
{
    const int limit = request.downloadSettings.stallTimeout;
    if (limit <= 0)
        return;
    if (!stallTimer) {
        stallTimer = new QTimer(this);
        stallTimer->setSingleShot(true);
        connect(stallTimer, &QTimer::timeout, this, [this] {
            QNetworkReply *current = request.reply;
            if (!current || !current->isRunning())
                return;
            stallText = stallMessage(request.downloadSettings.stallTimeout);
            current->abort();
        });
    }
    stallTimer->setInterval(limit);
    stallTimer->start();
    // Any sign of life from the server (headers, body bytes) starts the count again.
    const auto restart = [this] {
        if (stallTimer && !concluded)
            stallTimer->start();
    };
    connect(reply, &QNetworkReply::metaDataChanged, stallTimer, restart);
    connect(reply, &QNetworkReply::readyRead, stallTimer, restart);
    connect(reply, &QNetworkReply::downloadProgress, stallTimer, restart);
}

void HttpResponse::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    emit downloadProgress(bytesReceived, bytesTotal);
}

void HttpResponse::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    emit uploadProgress(bytesSent, bytesTotal);
}

void HttpResponse::onTimeout()
{
    QNetworkReply *reply = request.reply;
    if (!reply || !reply->isRunning())
        return;
    reply->abort();
    if (hasReceivers(qOverload<QNetworkReply *>(&HttpResponse::timeout)))
        emit timeout(reply);
    if (hasReceivers(qOverload<>(&HttpResponse::timeout)))
        emit timeout();
}

void HttpResponse::onReadyRead()
{
    QNetworkReply *reply = request.reply;
    const DownloadSettings &download = request.downloadSettings;
    if (download.enabled && reply->isOpen()) {
        if (file.isOpen())
            writeChunk(reply);
        else
            // An error page, or what follows a failure: left unread it would fill the bounded read
            // buffer and hold the transfer until the stall limit ends it.
            reply->readAll();
    }
    emit readyRead(reply);
}

void HttpResponse::writeChunk(QNetworkReply *reply)
{
    DownloadSettings &download = request.downloadSettings;
    const qint64 expected = download.expectedBytes;
    // Bytes past the expected length are not the resource's: they stay unread in the reply, which stops. A
    // read never names more than the reply holds (at most its read buffer): Qt allocates what a read names.
    // readAll hands over the reply's own buffer where it can, without a copy.
    const qint64 remaining = expected > 0 ? std::max<qint64>(0, expected - download.receivedBytes) : -1;
    const QByteArray bytes = remaining < 0 || reply->bytesAvailable() <= remaining
                                 ? reply->readAll()
                                 : reply->read(remaining);
    if (!bytes.isEmpty()) {
        const Platform::FileWrite write = Platform::writeAll(file, bytes);
        if (write.written != bytes.size()) {
            failWrite(write.refusal);
            return;
        }
        download.receivedBytes += write.written;
    }
    const bool atExpected = expected > 0 && download.receivedBytes >= expected;
    if (bytes.isEmpty() && !atExpected)
        return;
    // The report of the last byte lets its hearer hash or run the file at once; a descriptor still open
    // for writing would make the system refuse to execute it ("Text file busy"). totalBytes is the whole
    // file's length, also when this reply only continues a part.
    if ((atExpected || (download.totalBytes > 0 && download.receivedBytes >= download.totalBytes)) && !closeFile())
        return;
    // A transfer that would go on past the expected length (it gives none, or a longer one) ends here, before
    // anyone hears of the last byte: nothing writes the file by the time it is hashed or run.
    const bool endsHere = atExpected && !concluded && replyTotal != expected;
    if (endsHere) {
        concluded = true;
        releaseReply(reply);
    }
    emit downloadFileProgress(download.receivedBytes, download.totalBytes);
    if (endsHere)
        reportFinished(reply);
}

void HttpResponse::onReadOnceReplyHeader()
{
    if (!request.downloadSettings.enabled)
        return;
    disconnect(request.reply, SIGNAL(readyRead()), this, SLOT(onReadOnceReplyHeader()));
    openDownloadFile();
}

void HttpResponse::openDownloadFile()
{
    DownloadSettings &download = request.downloadSettings;
    QNetworkReply *reply = request.reply;
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    // An error page is not the file: writing it would destroy a partial download that a later
    // attempt could continue. The error itself is reported when the reply ends.
    if (status >= 400)
        return;
    file.setFileName(download.filePath);
    const QString url = request.request.url().toString();

    // What this reply carries decides how long the file must become, not what the probe saw.
    bool append = false;
    if (status == 206) {
        const ContentRange range = parseContentRange(reply->rawHeader("Content-Range"));
        const qint64 onDisk = QFileInfo(download.filePath).size();
        const bool asked = request.request.hasRawHeader("Range");
        if (!asked || !range.valid || range.first != onDisk || !QFile::exists(download.filePath)) {
            // A part that does not continue the file where it ends cannot be placed: start again.
            Platform::truncateWithoutFollowing(download.filePath);
            failFile(QStringLiteral("Url: %1 %2 unexpected range %3 for a file of %4 bytes")
                         .arg(url, file.fileName(), QString::fromLatin1(reply->rawHeader("Content-Range")),
                              QString::number(onDisk)));
            return;
        }
        append = true;
        download.receivedBytes = onDisk;
        download.totalBytes = range.total > 0 ? range.total : 0;
    } else {
        // A server may ignore the range it was asked for and send the whole body; appending that to
        // the part already on disk would corrupt the file.
        download.receivedBytes = 0;
        bool known = false;
        const qint64 length = reply ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known) : 0;
        download.totalBytes = known ? length : 0;
    }
    replyTotal = download.totalBytes;
    // A body without a length of its own is as long as the caller expects: shorter, it is not complete.
    if (download.totalBytes == 0 && download.expectedBytes > 0)
        download.totalBytes = download.expectedBytes;
    // Unbuffered, so that a full disk shows at the write that meets it, not at a later flush.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
                                     | (append ? QIODevice::Append : QIODevice::Truncate);
    // A link at the file's path is not followed: the body goes into a file of the folder's own or nowhere.
    if (!Platform::openWithoutFollowing(file, mode, &refusal))
        failFile(QStringLiteral("Url: %1 %2 Non-Writable").arg(url, file.fileName()));
}

void HttpResponse::onEncrypted()
{
    emit encrypted();
}

void HttpResponse::onMetaDataChanged()
{
    emit metaDataChanged();
}

void HttpResponse::onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator *authenticator)
{
    emit preSharedKeyAuthenticationRequired(authenticator);
}

void HttpResponse::onRedirectAllowed()
{
    emit redirectAllowed();
}

void HttpResponse::onRedirected(QUrl url)
{
    emit redirected(url);
}

void HttpResponse::onSslErrors(QList<QSslError> errors)
{
    emit sslErrors(errors);
}

void HttpResponse::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (reply != request.reply)
        return;
    ++authenticationCount;
    if (authenticationCount >= 2) {
        emit authenticationRequireFailed();
        emit authenticationRequireFailed(reply);
    }
    if (request.maxAuthenticationCount >= 0 && authenticationCount > request.maxAuthenticationCount)
        return;
    if (request.authenticator.isNull()) {
        emit authenticationRequired(authenticator);
    } else {
        authenticator->setUser(request.authenticator.user());
        authenticator->setPassword(request.authenticator.password());
    }
}

void HttpResponse::onHandleHead()
{
    if (headHandled)
        return;
    headHandled = true;
    if (!hasReceivers(qOverload<QList<QNetworkReply::RawHeaderPair>>(&HttpResponse::head))
        && !hasReceivers(qOverload<QMap<QString, QString>>(&HttpResponse::head)))
        return;
    const QList<QNetworkReply::RawHeaderPair> pairs = request.reply->rawHeaderPairs();
    emit head(pairs);
    QMap<QString, QString> map;
    for (const QNetworkReply::RawHeaderPair &pair : pairs)
        map.insert(QString::fromUtf8(pair.first.constData()), QString::fromUtf8(pair.second.constData()));
    emit head(map);
}

} // namespace Wirelet
