#include "http/httpdownloader.h"

#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "platform/privatefolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace Wirelet {

namespace {

const qint64 downloadReadBufferSize = 1024 * 1024;
// The probe is read only for its headers: the transfer may hold no more than this of the body meanwhile.
const qint64 probeReadBufferSize = 16 * 1024;

// A name chosen by the server (or taken from the URL) may only name a file inside the folder the
// caller gave: folder parts are dropped, and "." or ".." name no file at all. A control character
// names no file either: a NUL would cut the name on disk short of the one reported.
QString baseName(const QString &name)
{
    const int slash = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString base = name.mid(slash + 1);
    if (base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    for (const QChar c : base) {
        if (c.category() == QChar::Other_Control)
            return QString();
    }
    return base;
}

} // namespace

HttpDownloader::HttpDownloader(const HttpRequest &download, QObject *parent)
    : QObject(parent)
    , request(download)
{
    // What the probe learns belongs to this download alone; a retried copy must not carry the
    // previous attempt's range or counts into a file that may have changed since.
    request.request.setRawHeader("Range", QByteArray());
    request.request.setRawHeader("If-Range", QByteArray());
    request.downloadSettings.rangeSupported = false;
    request.downloadSettings.receivedBytes = 0;
    request.downloadSettings.totalBytes = 0;
    // A retried or repeated download arrives carrying its previous reply. The response made in start()
    // must wait for the new one: bound to the old reply it would take that reply's end as its own and
    // connect the caller's callbacks a second time when the new reply is bound.
    request.reply = nullptr;
    // The response writes every chunk as it arrives, so a bounded read buffer costs no speed and
    // keeps a large body from gathering in memory when the disk is slower than the network.
    if (request.readBufferSize < 0)
        request.readBufferSize = downloadReadBufferSize;

    const QUrl url = request.request.url();
    fileName = baseName(url.fileName(QUrl::FullyDecoded));
    if (fileName.isEmpty())
        fileName = baseName(url.host(QUrl::FullyDecoded));
}

HttpDownloader::~HttpDownloader()
{
    // A probe whose download is gone would otherwise go on reading the body.
    dropProbe();
}

void HttpDownloader::dropProbe()
{
    if (!probeReply || !probeReply->isRunning())
        return;
    // Its ties to this object go first: the abort reports an error that must not start a real download.
    if (probeResponse)
        disconnect(probeResponse, nullptr, this, nullptr);
    disconnect(probeReply, nullptr, this, nullptr);
    probeReply->abort();
}

void HttpDownloader::stop()
{
    stopped = true;
    downloadStarted = true;
    dropProbe();
}

HttpResponse *HttpDownloader::start()
{
    HttpRequest probe = HttpClient::instance()->get(request.request.url().toString());
    probe.timeout = 30000;
    probe.blocking = request.blocking;
    probe.readBufferSize = probeReadBufferSize;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    probe.request.setAttribute(QNetworkRequest::FollowRedirectsAttribute, true);
    QT_WARNING_POP
    probe.bindSlot(Head, this, "1onHead(QList<QNetworkReply::RawHeaderPair>)");
    probe.bindSlot(Head, this, "1onHead(QMap<QString,QString>)");
    probe.bindSlot(ReadyRead, this, "1onReadyRead(QNetworkReply*)");
    probe.bindSlot(Error, this, "1onResponse(QNetworkReply::NetworkError)");

    // Made before the probe is sent: a blocking probe runs to its end, the real download included,
    // before exec() returns. Until the real reply adopts it, the response (and this downloader with it)
    // belongs to the download's manager: a caller that deletes the manager during the probe ends the
    // download, instead of leaving it to send through a deleted manager when the probe answers.
    response = new HttpResponse(request, request.client);
    response->downloader = this;

    probeResponse = probe.exec();
    probeReply = probeResponse ? probeResponse->request.reply : nullptr;
    if (probeReply) {
        // The probe's reply (with its response) is of no use once it has ended; left to the process-wide
        // manager it would stay until the program ends, one for every download.
        if (probeReply->isFinished()) {
            // A blocking probe is over already.
            onProbeFinished(probeReply);
            probeReply->deleteLater();
        } else {
            // Connected after the probe response's own wiring, so it runs once the head signals are out.
            QNetworkReply *reply = probeReply;
            connect(reply, &QNetworkReply::finished, this, [this, reply] { onProbeFinished(reply); });
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        }
    }
    return response;
}

void HttpDownloader::onHead(QList<QNetworkReply::RawHeaderPair> headerForPair)
{
    headerPairs = headerForPair;
}

void HttpDownloader::onHead(QMap<QString, QString> headerForMap)
{
    headerMap = headerForMap;
    static const QRegularExpression disposition(QStringLiteral("attachment;\\s*filename=([\\S]+)"));
    for (auto it = headerMap.cbegin(); it != headerMap.cend(); ++it) {
        const QString &name = it.key();
        if (name.contains(QLatin1String("Content-Disposition"), Qt::CaseInsensitive)) {
            const QRegularExpressionMatch match = disposition.match(it.value());
            if (match.hasMatch()) {
                const QString base = baseName(match.captured(1));
                if (!base.isEmpty())
                    fileName = base;
            }
        }
        if (name.contains(QLatin1String("Content-Length"), Qt::CaseInsensitive)) {
            lengthKnown = true;
            bool ok = false;
            const qint64 length = it.value().toLongLong(&ok);
            contentLength = ok ? length : 0;
        }
        if (name.compare(QLatin1String("ETag"), Qt::CaseInsensitive) == 0)
            entityTag = it.value().toUtf8();
        if (name.compare(QLatin1String("Last-Modified"), Qt::CaseInsensitive) == 0)
            lastModified = it.value().toUtf8();
        if (name.contains(QLatin1String("Content-Range"), Qt::CaseInsensitive)) {
            rangeSupported = true;
        } else if (name.contains(QLatin1String("Accept-Ranges"), Qt::CaseInsensitive)) {
            // "none" is how a server says it has no range support.
            if (it.value().trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
                rangeSupported = true;
        }
    }
}

void HttpDownloader::onReadyRead(QNetworkReply *reply)
{
    // An HTTP error is reported before the error page's body arrives; by then the real download is
    // on its way and the probe's headers decide nothing.
    if (resumeStepDone || downloadStarted)
        return;
    resumeStepDone = true;

    DownloadSettings &download = request.downloadSettings;
    if (download.filePath.isEmpty()) {
        download.filePath = request.downloadSettings.directory.isEmpty()
                                ? fileName
                                : request.downloadSettings.directory + QDir::separator() + fileName;
        nameDerived = true;
    }

    // The headers of an error page say nothing about the package; deciding the partial file's fate
    // from them could empty a good partial download.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        download.totalBytes = contentLength;
        download.rangeSupported = rangeSupported;
        QFile target(download.filePath);
        // Where the server names its resource, the range is asked on condition that it still has what the
        // probe saw, otherwise it sends it whole. A weak tag cannot stand for identical bytes and is never
        // sent. Without a validator the part is continued all the same: a resource that changed under it
        // shows in the package's digest, while starting over on every cut would never get past the first.
        const QByteArray validator = !entityTag.isEmpty() && !entityTag.startsWith("W/") ? entityTag : lastModified;
        // A link at the path is no part of this download: it is neither read nor written through.
        if (download.resumeEnabled && download.rangeSupported && target.exists()
            && Platform::openWithoutFollowing(target, QIODevice::ReadOnly)) {
            const qint64 length = target.size();
            download.receivedBytes = length;
            target.close();
            // A length of 0 is an unknown length: nothing can be longer than it.
            const bool lengthGiven = contentLength > 0;
            if (length == contentLength && (lengthKnown || reply->isFinished())) {
                alreadyComplete = true;
            } else if (lengthGiven && length > contentLength) {
                Platform::truncateWithoutFollowing(download.filePath);
                download.receivedBytes = 0;
            } else if (length > 0 && (length < contentLength || !lengthGiven)) {
                request.request.setRawHeader("Range", QStringLiteral("bytes=%1-").arg(length).toLatin1());
                if (!validator.isEmpty())
                    request.request.setRawHeader("If-Range", validator);
            } else {
                // An empty file: there is nothing to continue.
                download.receivedBytes = 0;
            }
            // A probe that reaches this step finished has delivered no body, so the package is empty.
            // Otherwise, with no length given, the probe's data show the package is not the empty file on
            // disk, which the real download then writes from its start.
        }
    }
    // The transfer runs on Qt's network thread: a body that ended (or broke off) while this first piece
    // waited to be read has its end queued for the reply already, and aborting the reply before that end
    // arrives would fail it a second time. The queued end is taken first; a reply still running is stopped.
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    if (reply->isRunning())
        reply->abort();
}

void HttpDownloader::onProbeFinished(QNetworkReply *reply)
{
    // Errors (the abort of the resume step included) reach onResponse on their own; a probe that
    // ends cleanly delivered no body, so the resume step never ran.
    if (reply->error() != QNetworkReply::NoError || downloadStarted)
        return;
    onReadyRead(reply);
    onResponse(QNetworkReply::NoError);
}

void HttpDownloader::onResponse(QNetworkReply::NetworkError)
{
    if (downloadStarted)
        return;
    downloadStarted = true;

    if (alreadyComplete) {
        // The file on disk is as long as the server's body: a second transfer could only extend it.
        if (request.blocking)
            reportComplete();
        else
            QMetaObject::invokeMethod(this, &HttpDownloader::reportComplete, Qt::QueuedConnection);
        return;
    }

    HttpResponse *sent = HttpRequest::sendRequest(request, response);
    if (!sent)
        return;
    setParent(sent);
    // The caller's callbacks are connected only now, so this is the first moment they can hear it.
    if (nameDerived)
        emit sent->downloadFileNameChanged(request.downloadSettings.filePath);
}

void HttpDownloader::reportComplete()
{
    if (stopped)
        return;
    const qint64 length = request.downloadSettings.totalBytes;
    request.downloadSettings.receivedBytes = length;
    response->request = request;
    response->file.setFileName(request.downloadSettings.filePath);
    response->connectHandlers(request);

    if (nameDerived)
        emit response->downloadFileNameChanged(request.downloadSettings.filePath);
    emit response->head(headerPairs);
    emit response->head(headerMap);
    emit response->downloadFileProgress(length, length);
    emit response->downloadFileFinished();
    emit response->downloadFileFinished(request.downloadSettings.filePath);
    emit response->finished();
    emit response->finished(QByteArray());
    emit response->finished(QString());
    emit response->finished(QJsonObject());
    emit response->finished(QVariantMap());
    emit response->repeated();
}

} // namespace Wirelet
