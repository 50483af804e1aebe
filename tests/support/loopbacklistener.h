#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>

namespace httplib {
class Server;
}

// Runs the accept loop of a cpp-httplib server (plain or TLS) on 127.0.0.1, on a thread of its own, from
// listen() to stop() or destruction; it may listen again after a stop. Register the server's handlers and
// options before listen().
class LoopbackListener
{
public:
    explicit LoopbackListener(httplib::Server &server);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    // Binds `port` (0: a free one) and runs the accept loop; returns the port, or -1 when it could not be bound.
    int listen(int port);
    // Closes the listener and every connection a client still holds, and waits for the accept loop to end.
    void stop();

private:
    httplib::Server &server;
    std::thread thread;
    std::atomic<bool> loopEnded{false};
    quint16 port = 0;
};
