#pragma once

#include <QString>
#include <QUrl>

#include <mutex>

// Posts one JSON text over HTTPS and forgets the outcome. Blocks the calling thread for the whole
// exchange, so it belongs on a worker thread (the event recorder's).
class JsonPoster
{
public:
    static JsonPoster *instance();

    // One POST of body to url, always over TLS, the server's certificate and host name checked against
    // the system's trusted certificates (OpenSSL's host check: alternative names when present, wildcards
    // only as a whole leftmost label). Time limits: 300 s to connect, 300 s per read, 5 s per write.
    // Nothing is retried; only a missing answer is logged.
    void postJson(QString url, QString body);

    // Ends the exchange in progress (it fails at once, as a lost connection would) and every later one:
    // for a program that is closing and must not wait for a silent peer. Safe from any thread.
    void abandon();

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

    std::mutex mutex;      // guards inFlight and abandoned
    int inFlight = -1;     // our copy of the socket of the exchange in progress
    bool abandoned = false;
};
