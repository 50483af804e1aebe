#include "http/httpclient.h"

#include "http/httprequest.h"

#include <QCoreApplication>
#include <QUrl>

#include <mutex>

namespace Wirelet {

namespace {
HttpClient *processClient = nullptr;
}

HttpClient::HttpClient(QObject *parent)
    : QNetworkAccessManager(parent)
{
}

HttpClient::~HttpClient() = default;

HttpClient *HttpClient::instance()
{
    // Deleted with the application object rather than at static destruction, when Qt's network
    // machinery may already be gone.
    static std::once_flag once;
    std::call_once(once, [] {
        processClient = new HttpClient;
        qAddPostRoutine([] {
            delete processClient;
            processClient = nullptr;
        });
    });
    return processClient;
}

HttpRequest HttpClient::get(const QString &url)
{
    HttpRequest request(2, this);
    request.request.setUrl(QUrl(url, QUrl::TolerantMode));
    return request;
}

} // namespace Wirelet
