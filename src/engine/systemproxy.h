#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QString>

// The https proxy the operating system would use, as the download engine takes it.

// Asks Qt for the system proxy of an https request to the probe URL and fills the engine's server text
// ("socks5h://" for SOCKS5, the trimmed host, ":port" unless the port is 0), user and password (both
// trimmed) from the first entry with a host. False when no entry has a host: then `server` and `user`
// are emptied and `password` is left as it was. Logs the list and the result; passwords are masked.
bool system_proxy_server(QString &server, QString &user, QString &password);

// The same choice over a given proxy list (the first entry whose trimmed host is not empty).
bool proxyServerFromList(const QList<QNetworkProxy> &proxies, QString &server, QString &user, QString &password);

// What a log line shows of a password: "******" for any non-empty one, nothing for an empty one.
QString maskedPassword(const QString &password);
