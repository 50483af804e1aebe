#include "jsonposter.h"

#include <QDebug>

#include <httplib.h>

namespace {

std::string utf8UpToZero(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes.toStdString();
}

} // namespace

JsonPoster *JsonPoster::instance()
{
    static JsonPoster poster;
    return &poster;
}

JsonPoster::Target JsonPoster::target(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    Target result;
    result.host = parsed.host(QUrl::FullyDecoded);
    result.port = parsed.port(443);
    result.path = parsed.path(QUrl::FullyDecoded);
    return result;
}

void JsonPoster::postJson(QString url, QString body)
{
    const Target to = target(url);

    // The library's defaults are kept, certificate and host-name verification against the system's
    // trusted certificates among them: an event must not go to whoever answers for the host.
    httplib::SSLClient client(utf8UpToZero(to.host), to.port);
    client.enable_server_certificate_verification(true);

    const std::string contentType("application/json");
    const httplib::Headers headers{{"Content-Type", contentType}};
    const httplib::Result result = client.Post(utf8UpToZero(to.path), headers, utf8UpToZero(body), contentType);
    if (!result)
        qDebug() << "[error code:]" << static_cast<int>(result.error());
}
