#pragma once

#include "http/httptypes.h"

#include <QAuthenticator>
#include <QList>
#include <QNetworkRequest>
#include <QSslError>

class QNetworkReply;

namespace Wirelet {

class HttpClient;
class HttpResponse;

// One HTTP exchange described as a value. Fields are public: the caller, the downloader and the
// response read and write them directly.
class HttpRequest
{
public:
    HttpRequest(int operation, HttpClient *client);
    HttpRequest(const HttpRequest &other) = default;
    HttpRequest &operator=(const HttpRequest &other) = default;
    virtual ~HttpRequest();

    // Writes the body into filePath; exec() then goes through the resumable downloader.
    HttpRequest &download(const QString &filePath);
    HttpRequest &bindSlot(HandleType type, QObject *receiver, const char *slot);
    HttpRequest &bindHandler(HandleType type, const QString &key, const QVariant &value);

    // Starts the exchange; null when it cannot be sent.
    HttpResponse *exec();

    // Sends `request` and hands its reply to `response` (or to a new response when null).
    static HttpResponse *sendRequest(const HttpRequest &request, HttpResponse *response = nullptr);

    QString toString() const;

    int operation;
    HttpClient *client;
    QNetworkReply *reply = nullptr;
    QNetworkRequest request;
    RequestBody body;
    int timeout = -1;
    bool blocking = false;
    int retryCount = 0;
    bool isRetry = false;
    int repeatCount = 1;
    QAuthenticator authenticator;
    int maxAuthenticationCount = 1;
    qint64 readBufferSize = -1;
    QList<QSslError> ignoredSslErrors;
    // Named apart from download(): C++ cannot give a field and an operation one name.
    DownloadSettings downloadSettings;
    HandlerMap handlers;
    int debugLevel = 3;
};

} // namespace Wirelet
