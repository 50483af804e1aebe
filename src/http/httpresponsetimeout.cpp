#include "http/httpresponsetimeout.h"

#include "http/httpresponse.h"

#include <QTimer>

namespace Wirelet {

HttpResponseTimeout::HttpResponseTimeout(HttpResponse *response, int timeout)
    : QObject(response)
{
    // The response is the receiver, so the pending timer goes away with it.
    if (timeout > 0)
        QTimer::singleShot(timeout, response, SLOT(onTimeout()));
}

} // namespace Wirelet
