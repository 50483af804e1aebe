#include "webaddress.h"

bool isWebAddress(const QUrl &url)
{
    // QUrl keeps schemes in lower case, so "HTTPS:" is a web address too.
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}
