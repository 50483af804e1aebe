#pragma once

#include <QString>
#include <QUrl>

// Asks the package server for the package's length before anything is downloaded. The answer decides the
// space check and when a download counts as finished, so only the package's own answer counts: redirects
// are followed as the download follows them (never from https down to http), a redirect page's length is
// not the package's, and a server that refuses HEAD (signed-URL storage often does) is asked for the first
// byte with GET instead. Storage that signs the whole query refuses a URL with any item added: when the probe's
// own URL (with its cache-buster) is refused with a client error, the URL as configured is asked the same way
// once more.
struct PackageProbe
{
    enum class Outcome {
        Answered, // the server answered with success; `size` holds the length (0 when it gave none)
        TimedOut, // no answer within the time limit
        Failed    // a network, TLS or HTTP error; `error` says which
    };

    Outcome outcome = Outcome::Failed;
    qint64 size = 0;
    QString error;

    // Runs nested event loops until the answer is in or `timeoutMs` has passed (the limit covers every
    // request of the probe: the GET after a refused HEAD, the configured URL after a refused `url`); the
    // window stays live meanwhile. `configured`, when valid and other than `url`, is asked after `url` is
    // refused with a 4xx status.
    static PackageProbe ask(const QUrl &url, int timeoutMs, const QUrl &configured = QUrl());
};
