#pragma once

#include <QString>

// Makes chosen host names resolve to 127.0.0.1 inside the test process, so that a service the code
// reaches by a fixed host name (a default endpoint, say) can be played by a local one, and so that
// such a name never leads off this machine. Covers every lookup made through the C library's
// getaddrinfo (cpp-httplib, Qt Network), from any thread.
namespace LoopbackHosts {

// False when this process's lookups do not pass through here (then the name is not redirected and
// must not be used).
bool add(const QString &host);

} // namespace LoopbackHosts
