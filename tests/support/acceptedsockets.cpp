#include "support/acceptedsockets.h"

#include <QDir>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

void shutdownAccepted(quint16 port, int remotePort)
{
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_in local{};
        socklen_t len = sizeof local;
        // getsockname fails on descriptors that are not sockets, so files and pipes drop out here;
        // the listening socket passes, but it has no peer, so getpeername rejects it below.
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) != 0 || local.sin_family != AF_INET
            || ntohs(local.sin_port) != port || local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        sockaddr_in peer{};
        len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) == 0
            && (remotePort < 0 || ntohs(peer.sin_port) == remotePort))
            ::shutdown(fd, SHUT_RDWR);
    }
}
