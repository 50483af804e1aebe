/*
 * Finds the proxy the system would use for an https request to the build's probe URL and turns the
 * first entry that has a host into the server, user and password text the download engine takes.
 * Aria2Client::setProxy then hands these to aria2 as its global https proxy options. Passwords
 * reach the log only through maskedPassword.
 */
#include "systemproxy.h"

#include "buildsettings.h"
#include "core/eventrecord.h"
#include "core/jsontext.h"
#include "engine/aria2client.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QUrl>

namespace {

// A UrlRequest query for the probe URL, so the answer is the proxy list the system picks for that
// URL.
QList<QNetworkProxy> systemProxies()
{
    const QNetworkProxyQuery query(QUrl(QString::fromLatin1(BuildSettings::proxyProbeUrl)),
                                   QNetworkProxyQuery::UrlRequest);
    return QNetworkProxyFactory::systemProxyForQuery(query);
}

} // namespace

QString maskedPassword(const QString &password)
{
    return password.isEmpty() ? QString() : QStringLiteral("******");
}

bool proxyServerFromList(const QList<QNetworkProxy> &proxies, QString &server, QString &user, QString &password)
{
    for (const QNetworkProxy &proxy : proxies) {
        const QString host = proxy.hostName().trimmed();
        // An entry with no host is passed over. When no entry has one, the out-parameters are left
        // untouched and false is returned.
        if (host.isEmpty())
            continue;
        server = host;
        if (proxy.type() == QNetworkProxy::Socks5Proxy)
            server.prepend(QStringLiteral("socks5h://"));
        if (proxy.port() != 0)
            server += QLatin1Char(':') + QString::number(proxy.port());
        user = proxy.user().trimmed();
        password = proxy.password().trimmed();
        return true;
    }
    return false;
}

bool system_proxy_server(QString &server, QString &user, QString &password)
{
    QString foundServer;
    // User and password are written straight into the caller's strings, but the server goes
    // through foundServer and is copied only on success.
    const bool found = proxyServerFromList(systemProxies(), foundServer, user, password);

    for (const QNetworkProxy &proxy : systemProxies()) {
        qDebug().noquote() << "[system_proxy_server] list"
                           << "isSocks5:" << (proxy.type() == QNetworkProxy::Socks5Proxy ? "true" : "false")
                           << "host:" << proxy.hostName() << "port:" << proxy.port() << "user:" << proxy.user()
                           << "password: " + maskedPassword(proxy.password());
    }

    if (found) {
        server = foundServer;
        qDebug().noquote() << "[system_proxy_server]" << server << "user:" << user;
        return true;
    }
    // On failure the server and user are emptied, while the password keeps whatever the caller
    // passed in.
    server.clear();
    user.clear();
    qDebug().noquote() << "[system_proxy_server] failed";
    return false;
}

void Aria2Client::setProxy()
{
    QString server;
    QString user;
    QString password;
    // The result is not checked: when no proxy is found, the empty server and user are sent to
    // aria2 as they are.
    system_proxy_server(server, user, password);

    const QJsonObject options{{QStringLiteral("https-proxy"), server},
                              {QStringLiteral("https-proxy-user"), user},
                              {QStringLiteral("https-proxy-passwd"), password}};
    proxyId = newRequestId();
    QJsonObject request = rpcRequest(proxyId, QStringLiteral("aria2.changeGlobalOption"), QJsonArray{options});
    postRequest(request);
    EventRecord::instance()->addEvent(QStringLiteral("aria2_set_proxy"), QString());

    // Only the logged copy carries the masked password; the request already posted kept the real
    // one.
    QJsonObject logged = options;
    logged.insert(QStringLiteral("https-proxy-passwd"), maskedPassword(password));
    request.insert(QStringLiteral("params"), QJsonArray{logged});
    qDebug().noquote() << "[stopDownload dump]:" << jsonToString(request);
}
