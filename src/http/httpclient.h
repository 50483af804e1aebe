#pragma once

#include <QNetworkAccessManager>

namespace Wirelet {

class HttpRequest;

// A network access manager that starts request values (see HttpRequest).
class HttpClient : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // The process-wide manager; used by the downloader's header probes.
    static HttpClient *instance();

    HttpRequest get(const QString &url);
};

} // namespace Wirelet
