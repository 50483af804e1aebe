#pragma once

#include "support/testcertificates.h"

#include <memory>

class LoopbackListener;

namespace httplib {
class SSLServer;
}

// A cpp-httplib HTTPS server on 127.0.0.1 with a certificate of TestCertificates, answering on threads of
// its own from start() until destruction. Register handlers on server() before start().
class LoopbackHttpsServer
{
public:
    explicit LoopbackHttpsServer(const TestCertificates::Pair &certificate = TestCertificates::shared().server());
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer &) = delete;
    LoopbackHttpsServer &operator=(const LoopbackHttpsServer &) = delete;

    httplib::SSLServer &server() { return *m_server; }
    // Binds `port` (0: a free one) and starts listening; false when the certificate was unusable or the
    // port could not be bound. A fixed port another process holds fails rather than being shared.
    bool start(quint16 port);
    bool isListening() const { return m_listening; }
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::unique_ptr<LoopbackListener> m_listener;
    quint16 m_port = 0;
    bool m_listening = false;
};
