#include "support/loopbackhttpsserver.h"

#include "support/loopbacklistener.h"

#include <QFile>

#include <httplib.h>

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificates::Pair &certificate)
    : m_server(std::make_unique<httplib::SSLServer>(QFile::encodeName(certificate.certificate).constData(),
                                                    QFile::encodeName(certificate.key).constData()))
    , m_listener(std::make_unique<LoopbackListener>(*m_server))
{
}

LoopbackHttpsServer::~LoopbackHttpsServer() = default;

bool LoopbackHttpsServer::start(quint16 port)
{
    if (!m_server->is_valid())
        return false;
    // The library's default also sets SO_REUSEPORT, which lets a second process listen on the same
    // port and take some of the connections meant for this one; a fixed port in use must fail.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    const int bound = m_listener->listen(port);
    if (bound <= 0)
        return false;
    m_port = static_cast<quint16>(bound);
    m_listening = true;
    return true;
}
