/*
 * Runs a nested event loop until the reply finishes; a null reply returns at once.
 */
#include "http/httpblocker.h"

#include "http/replywait.h"

namespace Wirelet {

HttpBlocker::HttpBlocker(QNetworkReply *reply)
    : QEventLoop(nullptr)
{
    if (reply)
        waitForReply(*this, reply);
}

} // namespace Wirelet
