#include "http/httpblocker.h"

#include <QNetworkReply>

namespace Wirelet {

HttpBlocker::HttpBlocker(QNetworkReply *reply)
    : QEventLoop(nullptr)
{
    if (!reply)
        return;
    connect(reply, SIGNAL(finished()), this, SLOT(quit()));
    // A reply that is already over would never signal again.
    if (!reply->isFinished())
        exec(QEventLoop::AllEvents);
}

} // namespace Wirelet
