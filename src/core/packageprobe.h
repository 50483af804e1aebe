#pragma once

#include <QString>
#include <QUrl>

// Asks the package server for the package's length before anything is downloaded. The answer decides the
// space check and when a download counts as finished, so only the package's own answer counts: redirects
// are followed as the download follows them (never from https down to http), a redirect page's length is
// not the package's, and a server that refuses HEAD (signed-URL storage often does) is asked for the first
// byte with GET instead.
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

    // Runs nested event loops until the answer is in or `timeoutMs` has passed (the limit covers the GET
    // asked after a refused HEAD too); the window stays live meanwhile.
    static PackageProbe ask(const QUrl &url, int timeoutMs);
};
