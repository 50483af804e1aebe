#include "freeport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

int findBindablePort(int first, int count)
{
    for (int port = first; port < first + count; ++port) {
        if (port <= 0 || port > 65535)
            continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // Connections that lately ended on the port (TIME_WAIT) must not count as holding it: the engine
        // binds with address reuse too, and on Windows they never block a bind. A listening socket still
        // does.
        const int reuse = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound)
            return port;
    }
    return -1;
}

} // namespace Platform
