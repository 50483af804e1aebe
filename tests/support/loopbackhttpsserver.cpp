#include "support/loopbackhttpsserver.h"

#include <QDeadlineTimer>
#include <QFile>

#include <httplib.h>

#include <chrono>

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificates::Pair &certificate)
    : m_server(std::make_unique<httplib::SSLServer>(QFile::encodeName(certificate.certificate).constData(),
                                                    QFile::encodeName(certificate.key).constData()))
{
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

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
    if (port == 0) {
        const int bound = m_server->bind_to_any_port("127.0.0.1");
        if (bound <= 0)
            return false;
        m_port = static_cast<quint16>(bound);
    } else {
        if (!m_server->bind_to_port("127.0.0.1", port))
            return false;
        m_port = port;
    }
    m_listening = true;
    httplib::SSLServer *server = m_server.get();
    m_thread = std::thread([server] { server->listen_after_bind(); });
    // stop() is only heard once the accept loop runs, so the destructor must not race its start.
    const QDeadlineTimer deadline(10000);
    while (!server->is_running() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}
