/*
 * Relays JSON-RPC requests from clients to the engine on loopback while delaying chosen traffic.
 * The /jsonrpc handler forwards every request except aria2.forceRemove synchronously, and may
 * block its own worker afterwards until releaseAnswers(). Removals are answered immediately and
 * queued with a due time; the one background thread running passHeldOn forwards them in arrival
 * order once due or after release(). One mutex guards all flags, counters and the queue, and one
 * condition variable wakes both the passer and blocked handlers. The destructor stops the passer
 * before the server, so removals still queued then are never forwarded.
 */
#include "support/enginerelay.h"

#include "engine/enginestart.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

// The engine port is read once here, so a later change of rpcPort does not move where the relay
// forwards.
EngineRelay::EngineRelay(int holdForMs)
    : holdMs(holdForMs)
    , enginePort(rpcPort)
    , server(std::make_unique<httplib::Server>())
    , listener(*server)
{
    // Every connection a client keeps alive holds a worker: room for Qt's six and the test's own calls.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    server->Post("/jsonrpc", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject request = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const std::string method = request.value(QStringLiteral("method")).toString().toStdString();
        // Anything but a removal, including a body that is not JSON and so yields an empty method,
        // is forwarded and its answer returned unchanged.
        if (method != "aria2.forceRemove") {
            int status = 0;
            const std::string answer = forward(req.body, &status);
            // The wait comes after forwarding, so the engine has already acted on the request
            // while its answer is held back.
            awaitAnswerRelease(method);
            res.status = status;
            res.set_content(answer, "application/json");
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++answered;
            // A negative hold gives a due time that never comes, so only release() lets such a
            // removal go; holdMs 500 queues it for half a second from now.
            const Clock::time_point due = holdMs < 0 ? Clock::time_point::max()
                                                     : Clock::now() + std::chrono::milliseconds(holdMs);
            held.emplace_back(due, req.body);
        }
        // Wakes the passer, which may be sleeping on an empty queue or on a later due time.
        changed.notify_all();
        // The engine's answer to a removal it takes on: the download's id (the last parameter, after the secret).
        const QJsonObject answer{{QStringLiteral("id"), request.value(QStringLiteral("id"))},
                                 {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                 {QStringLiteral("result"), request.value(QStringLiteral("params")).toArray().last()}};
        res.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
    // Port 0 lets the listener pick a free port; the passer is started only when listening
    // succeeded, which is why the destructor checks joinable().
    relayPort = listener.listen(0);
    if (relayPort <= 0)
        return;
    passer = std::thread([this] { passHeldOn(); });
}

EngineRelay::~EngineRelay()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    // The same notification frees handlers blocked in awaitAnswerRelease, so the server's workers
    // can end before listener.stop().
    changed.notify_all();
    if (passer.joinable())
        passer.join();
    listener.stop();
}

void EngineRelay::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
}

int EngineRelay::removalsAnswered() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return answered;
}

int EngineRelay::removalsPassed() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return passed;
}

void EngineRelay::holdAnswersTo(const std::string &method)
{
    std::lock_guard<std::mutex> lock(mutex);
    answersHeldTo = method;
}

void EngineRelay::releaseAnswers()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        answersReleased = true;
    }
    changed.notify_all();
}

int EngineRelay::answersHeld() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return heldAnswers;
}

void EngineRelay::awaitAnswerRelease(const std::string &method)
{
    std::unique_lock<std::mutex> lock(mutex);
    // Other methods, and every call after releaseAnswers(), return at once; heldAnswers rises only
    // for an answer that actually has to wait.
    if (method != answersHeldTo || answersReleased)
        return;
    ++heldAnswers;
    // The relay's end lets every held answer go, so that its workers end.
    changed.wait(lock, [this] { return answersReleased || stopping; });
}

std::string EngineRelay::forward(const std::string &body, int *status) const
{
    // A fresh client per call, since forward runs from handler workers and the passer thread at
    // the same time.
    httplib::Client engine("127.0.0.1", enginePort);
    const httplib::Result result = engine.Post("/jsonrpc", body, "application/json");
    if (!result) {
        *status = 502;
        return std::string();
    }
    *status = result->status;
    return result->body;
}

void EngineRelay::passHeldOn()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (stopping)
            return;
        if (held.empty()) {
            changed.wait(lock);
            continue;
        }
        // Once released, every queued removal is due at once; otherwise the passer sleeps until
        // the front removal's due time, or indefinitely for a -1 hold, and rechecks everything
        // from the top after each wake.
        if (!released && Clock::now() < held.front().first) {
            if (held.front().first == Clock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, held.front().first);
            continue;
        }
        const std::string body = held.front().second;
        held.pop_front();
        // The lock is dropped while forwarding so handlers can queue and count meanwhile; passed
        // rises after the engine answers, whatever that answer was.
        lock.unlock();
        int status = 0;
        forward(body, &status);
        lock.lock();
        ++passed;
    }
}
