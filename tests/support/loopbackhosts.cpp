#include "support/loopbackhosts.h"

#include <dlfcn.h>
#include <netdb.h>

#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex mutex;

std::set<std::string> &hosts()
{
    static std::set<std::string> names;
    return names;
}

bool redirected(const char *node)
{
    const std::string name = QString::fromUtf8(node).toLower().toStdString();
    std::lock_guard<std::mutex> lock(mutex);
    return hosts().count(name) > 0;
}

} // namespace

// Defined in the test executable, this takes the place of the C library's function for the shared
// libraries too (the executable comes first in symbol lookup); other names go on to the real one.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && redirected(node))
        node = "127.0.0.1";
    return next(node, service, hints, result);
}

namespace LoopbackHosts {

bool add(const QString &host)
{
    if (dlsym(RTLD_DEFAULT, "getaddrinfo") != reinterpret_cast<void *>(&getaddrinfo))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    hosts().insert(host.toLower().toStdString());
    return true;
}

} // namespace LoopbackHosts
