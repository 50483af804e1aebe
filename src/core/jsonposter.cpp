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
    // HTTP has no empty request target: a URL without a path means the root.
    if (result.path.isEmpty())
        result.path = QStringLiteral("/");
    return result;
}

void JsonPoster::postJson(QString url, QString body)
{
    const Target to = target(url);

    // The library's defaults are kept, certificate and host-name verification against the system's
    // trusted certificates among them: an event must not go to whoever answers for the host.
    httplib::SSLClient client(utf8UpToZero(to.host), to.port);
    client.enable_server_certificate_verification(true);

    // The library turns the content type into a Content-Type header of its own (and sends no body
    // without one); a Content-Type in the header list as well would put the field on the wire twice.
    const httplib::Headers headers;
    const httplib::Result result =
        client.Post(utf8UpToZero(to.path), headers, utf8UpToZero(body), std::string("application/json"));
    if (!result)
        qDebug() << "[error code:]" << static_cast<int>(result.error());
}
