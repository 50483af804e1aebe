#include "jsonposter.h"

#include "platform/nulcut.h"

#include <QDebug>
#include <QHostAddress>

#include <httplib.h>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string utf8UpToZero(const QString &text)
{
    return Platform::cutAtNul(text.toUtf8()).toStdString();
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
    const std::string host = utf8UpToZero(to.host);
    // The resolver takes an empty host name for the local machine, so the library would reach
    // whatever listens on this machine's port; a URL without a host is a failed connection.
    if (host.empty()) {
        qDebug() << "[error code:]" << static_cast<int>(httplib::Error::Connection);
        return;
    }

    // The library's defaults are kept, certificate and host-name verification against the system's
    // trusted certificates among them: an event must not go to whoever answers for the host.
    httplib::SSLClient client(host, to.port);
    client.enable_server_certificate_verification(true);
    // The library's own host check falls back to the subject's common name even beside alternative names
    // and takes wildcards over several labels; OpenSSL's check, run in the chain verification, does neither.
    X509_VERIFY_PARAM *param = SSL_CTX_get0_param(client.ssl_context());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (QHostAddress().setAddress(QString::fromStdString(host)))
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    else
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    client.set_connection_timeout(300);
    client.set_read_timeout(300);
    client.set_write_timeout(5);
    // A copy of the connection's socket lets abandon() end a wait on a peer that never answers; being our
    // own descriptor, it can never name another socket after the library closes its one.
    client.set_socket_options([this](socket_t sock) {
        std::lock_guard<std::mutex> lock(mutex);
        if (inFlight >= 0)
            ::close(inFlight);
        inFlight = ::dup(sock);
        if (abandoned && inFlight >= 0)
            ::shutdown(inFlight, SHUT_RD);
    });

    // The library turns the content type into a Content-Type header of its own (and sends no body
    // without one); a Content-Type in the header list as well would put the field on the wire twice.
    const httplib::Headers headers;
    const httplib::Result result =
        client.Post(utf8UpToZero(to.path), headers, utf8UpToZero(body), std::string("application/json"));
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (inFlight >= 0)
            ::close(inFlight);
        inFlight = -1;
    }
    if (!result)
        qDebug() << "[error code:]" << static_cast<int>(result.error());
}

void JsonPoster::abandon()
{
    std::lock_guard<std::mutex> lock(mutex);
    abandoned = true;
    if (inFlight >= 0)
        ::shutdown(inFlight, SHUT_RD);
}
