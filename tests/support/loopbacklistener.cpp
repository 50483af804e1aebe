#include "support/loopbacklistener.h"

#include "support/acceptedsockets.h"

#include <QDeadlineTimer>

#include <httplib.h>

#include <chrono>

LoopbackListener::LoopbackListener(httplib::Server &server)
    : server(server)
{
}

LoopbackListener::~LoopbackListener()
{
    stop();
}

int LoopbackListener::listen(int wanted)
{
    const int bound = wanted > 0 ? (server.bind_to_port("127.0.0.1", wanted) ? wanted : -1)
                                 : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0)
        return -1;
    port = quint16(bound);
    loopEnded = false;
    thread = std::thread([this] {
        server.listen_after_bind();
        loopEnded = true;
    });
    // stop() is only heard once the accept loop runs, so a stop right after this must not race its start.
    const QDeadlineTimer deadline(10000);
    while (!server.is_running() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void LoopbackListener::stop()
{
    if (!thread.joinable())
        return;
    server.stop();
    // httplib's stop() closes only the listening socket; its workers would sit out the keep-alive wait of
    // every idle connection a client still holds open. Shutting those connections down ends the waits at
    // once, so that a test does not pay seconds per server.
    while (!loopEnded) {
        shutdownAccepted(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.join();
}
