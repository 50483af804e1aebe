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
        // The probe binds the way the engine will: on 127.0.0.1 alone, with address reuse. A port held
        // only on another address is free for the engine, and one held on 127.0.0.1 or on all addresses
        // is not. Connections that lately ended on the port (TIME_WAIT) must not count as holding it, as
        // on Windows they never block a bind; a listening socket still does.
        const int reuse = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        if (bound)
            return port;
    }
    return -1;
}

} // namespace Platform
