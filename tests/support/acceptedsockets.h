#pragma once

#include <QtGlobal>

// Shuts down the accepted connections of a loopback server of this process (local end 127.0.0.1:port) whose
// client port is `remotePort`, or all of them when it is -1: the client sees the connection close at once,
// and a server thread waiting on it wakes. cpp-httplib offers no handle on its connections, so they are
// found among the process's descriptors.
void shutdownAccepted(quint16 port, int remotePort = -1);
