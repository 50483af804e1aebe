#include "http/replywait.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

namespace Wirelet {

bool waitForReply(QEventLoop &loop, QNetworkReply *reply, const QTimer *limit, const std::function<bool()> &ready)
{
    const auto done = [reply, &ready] { return reply->isFinished() || (ready && ready()); };
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (ready)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    if (limit)
        QObject::connect(limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Once the application quits, a nested loop no longer runs (exec returns at once, not 0): the wait
    // ends there too.
    while (!done() && (!limit || limit->isActive())) {
        if (loop.exec(QEventLoop::AllEvents) != 0)
            break;
    }
    return done();
}

bool waitForReply(QNetworkReply *reply, const QTimer *limit, const std::function<bool()> &ready)
{
    QEventLoop loop;
    return waitForReply(loop, reply, limit, ready);
}

} // namespace Wirelet
