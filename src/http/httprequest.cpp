#include "http/httprequest.h"

#include "http/httpclient.h"
#include "http/httpdownloader.h"
#include "http/httpdump.h"
#include "http/httpresponse.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkReply>

namespace Wirelet {

namespace {

// Counts the sends that produced a reply, across every manager; each reply carries its number.
int sendCounter = 0;

const char *const requestTemplate =
    "General: \n"
    "    Request URL: %{url} \n"
    "    Request Method: %{method} \n"
    "Request Headers: \n"
    "%{requestHeaders} \n"
    "Request Body: \n"
    "%{requestBody}";

void setMultipartContentType(QNetworkRequest &request, const QHttpMultiPart *multiPart)
{
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("multipart/form-data;boundary=%1")
                          .arg(QString::fromLatin1(multiPart->boundary().constData())));
}

// Builds the form-data multipart of a FileMap (files) or FormData (texts) body.
QHttpMultiPart *buildForm(const RequestBody &body)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (body.type == FileMap) {
        const QMap<QString, QString> files = body.data.value<QMap<QString, QString>>();
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            auto *file = new QFile(it.value(), multiPart);
            file->open(QIODevice::ReadOnly);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\";filename=\"%2\"")
                               .arg(it.key(), QFileInfo(it.value()).fileName()));
            part.setBodyDevice(file);
            multiPart->append(part);
        }
    } else {
        const QVariantMap fields = body.data.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(it.key()));
            part.setBody(it.value().toString().toUtf8());
            multiPart->append(part);
        }
    }
    return multiPart;
}

} // namespace

HttpRequest::HttpRequest(int operation, HttpClient *client)
    : operation(operation)
    , client(client)
{
}

HttpRequest::~HttpRequest() = default;

HttpRequest &HttpRequest::download(const QString &filePath)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, true);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    downloadSettings.enabled = true;
    downloadSettings.filePath = filePath;
    return *this;
}

HttpRequest &HttpRequest::bindSlot(HandleType type, QObject *receiver, const char *slot)
{
    return bindHandler(type, QString::fromLatin1(slot), QVariant::fromValue(receiver));
}

HttpRequest &HttpRequest::bindHandler(HandleType type, const QString &key, const QVariant &value)
{
    handlers[type].append(HandlerEntry(key, value));
    return *this;
}

HttpResponse *HttpRequest::exec()
{
    if (downloadSettings.enabled) {
        auto *downloader = new HttpDownloader(*this, nullptr);
        HttpResponse *response = downloader->start();
        downloader->setParent(response);
        return response;
    }
    return sendRequest(*this, nullptr);
}

HttpResponse *HttpRequest::sendRequest(const HttpRequest &request, HttpResponse *response)
{
    HttpRequest copy = request;
    const QByteArray verb = operationVerb(copy.operation).toUtf8();
    if (verb.isEmpty()) {
        if (copy.debugLevel >= 2)
            qCritical().noquote() << QStringLiteral("Url: [%1]; Method: [%2] not support!")
                                         .arg(copy.request.url().toString(), QString::fromUtf8(verb));
        return nullptr;
    }

    QNetworkRequest outgoing = copy.request;
    QNetworkReply *reply = nullptr;
    if (copy.operation == 1) {
        // A HEAD sent as a custom verb waits for a body that never comes; the manager's own
        // head() knows the answer has none.
        reply = copy.client->head(outgoing);
    } else if (copy.body.type == MultiPart) {
        auto *multiPart = copy.body.data.value<QHttpMultiPart *>();
        if (!multiPart) {
            // Nothing to send as the body the caller asked for; sending an empty one instead
            // would pass off a different request as this one.
            if (copy.debugLevel >= 2)
                qCritical().noquote() << QStringLiteral("Http reply invalid");
            return nullptr;
        }
        setMultipartContentType(outgoing, multiPart);
        reply = copy.client->sendCustomRequest(outgoing, verb, multiPart);
        if (reply)
            multiPart->setParent(reply);
    } else if (copy.body.type == FileMap || copy.body.type == FormData) {
        QHttpMultiPart *multiPart = buildForm(copy.body);
        setMultipartContentType(outgoing, multiPart);
        reply = copy.client->sendCustomRequest(outgoing, verb, multiPart);
        if (reply)
            multiPart->setParent(reply);
        else
            delete multiPart;
    } else {
        const QByteArray data = copy.body.data.toByteArray();
        // A GET with an empty body goes out without one: given an empty buffer, Qt would add a
        // "Content-Length: 0" of its own and stop honouring the reply's read buffer limit, which
        // lets a large download pile up in memory. PUT and POST need that length, so they keep it.
        reply = (data.isEmpty() && copy.operation == 2) ? copy.client->sendCustomRequest(outgoing, verb)
                                                        : copy.client->sendCustomRequest(outgoing, verb, data);
    }

    if (!reply) {
        if (copy.debugLevel >= 2)
            qCritical().noquote() << QStringLiteral("Http reply invalid");
        return nullptr;
    }

    copy.reply = reply;
    reply->setProperty("count", sendCounter++);
    if (!copy.ignoredSslErrors.isEmpty())
        reply->ignoreSslErrors(copy.ignoredSslErrors);
    if (copy.readBufferSize >= 0)
        reply->setReadBufferSize(copy.readBufferSize);
    if (copy.debugLevel >= 4)
        qDebug().noquote() << request.toString();

    if (response) {
        response->setParent(reply);
        response->bindRequest(copy);
        return response;
    }
    return new HttpResponse(copy, reply);
}

QString HttpRequest::toString() const
{
    QString text = QString::fromLatin1(requestTemplate);
    text.replace(QStringLiteral("%{url}"), request.url().toString());
    text.replace(QStringLiteral("%{method}"), operationVerb(operation));
    text.replace(QStringLiteral("%{requestHeaders}"), indentText(requestHeadersToString(request), QStringLiteral("    ")));
    text.replace(QStringLiteral("%{requestBody}"), indentText(bodyToString(body), QStringLiteral("    ")));
    return text;
}

} // namespace Wirelet
