#pragma once

#include <QString>
#include <QUrl>

// Posts one JSON text over HTTPS and forgets the outcome. Blocks the calling thread for the whole
// exchange, so it belongs on a worker thread (the event recorder's).
class JsonPoster
{
public:
    static JsonPoster *instance();

    // One POST of body to url, always over TLS, the server's certificate and host name checked against
    // the system's trusted certificates. Nothing is retried; only a missing answer is logged.
    void postJson(QString url, QString body);

    // Where a URL sends the post: its host, its port (443 when it names none) and its path ("/" when
    // it has none). Scheme, user information, query and fragment play no part.
    struct Target
    {
        QString host;
        int port = 443;
        QString path;
    };
    static Target target(const QString &url);

private:
    JsonPoster() = default;
};
