/*
 * Serves every request on a loopback HTTPS server, recording each one and answering it with an
 * empty JSON object under settings a test may change while it runs. Routes for six methods on any
 * path all lead to State::handle, which records the request, waits while answers are held, then
 * sleeps the set delay and answers with the set status. The shared State keeps the records and
 * counters under one mutex, and its condition variable wakes both held handlers and
 * waitForRequests. The destructor releases held answers before dropping the server, so its handler
 * threads can finish.
 */
#include "support/eventsink.h"

#include "support/loopbackhttpsserver.h"


#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct EventSink::State
{
    std::unique_ptr<LoopbackHttpsServer> https;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QList<Request> requests;
    int answered = 0;
    // Requests recorded but not yet answered; maxInFlight keeps its peak, so three handlers held
    // at once leave it at 3.
    int inFlight = 0;
    int maxInFlight = 0;
    int status = 200;
    int delayMs = 0;
    bool held = false;

    void handle(const httplib::Request &request, httplib::Response &response)
    {
        Request recorded;
        recorded.method = QByteArray::fromStdString(request.method);
        recorded.target = QByteArray::fromStdString(request.target);
        recorded.path = QByteArray::fromStdString(request.path);
        for (const auto &header : request.headers)
            recorded.headers.append({QByteArray::fromStdString(header.first), QByteArray::fromStdString(header.second)});
        recorded.body = QByteArray::fromStdString(request.body);
        recorded.localPort = request.local_port;

        int answerStatus;
        int delay;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The request is recorded and counted before any hold or delay, so waitForRequests
            // sees it even while its answer is held.
            requests.append(recorded);
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            changed.notify_all();
            // Status and delay are read only after the hold ends, so setStatus called during a
            // hold applies to the answers being held.
            changed.wait(lock, [this] { return !held; });
            answerStatus = status;
            delay = delayMs;
        }
        // The delay is slept outside the lock, so other requests are recorded and answered in
        // parallel meanwhile.
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        response.status = answerStatus;
        response.set_content("{}", "application/json");

        std::lock_guard<std::mutex> lock(mutex);
        --inFlight;
        // answered counts an answer handed to the server, before the library has sent it.
        ++answered;
        changed.notify_all();
    }
};

QByteArray EventSink::Request::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        // Headers keep their order and duplicates; this returns the first match, while headerCount
        // counts every match.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

int EventSink::Request::headerCount(const QByteArray &name) const
{
    return static_cast<int>(std::count_if(headers.begin(), headers.end(), [&name](const auto &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    }));
}

EventSink::EventSink(const TestCertificates::Pair &certificate, quint16 port)
    : d(new State)
{
    d->https = std::make_unique<LoopbackHttpsServer>(certificate);
    // Route handlers (not the pre-routing hook) so that the library has read the body beforehand.
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        d->handle(request, response);
    };
    httplib::SSLServer &server = d->https->server();
    const std::string anyPath(".*");
    server.Get(anyPath, handler);
    server.Post(anyPath, handler);
    server.Put(anyPath, handler);
    server.Patch(anyPath, handler);
    server.Delete(anyPath, handler);
    server.Options(anyPath, handler);
    d->https->start(port);
}

EventSink::~EventSink()
{
    // Held answers go out first, so the server's threads can end.
    release();
    // The server goes before State itself, because its handlers reach State through d.
    d->https.reset();
}

bool EventSink::isListening() const
{
    return d->https->isListening();
}

quint16 EventSink::port() const
{
    return d->https->port();
}

QString EventSink::url(const QString &path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(d->https->port()).arg(path);
}

QList<EventSink::Request> EventSink::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

int EventSink::requestCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests.size();
}

bool EventSink::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(d->mutex);
    // Returns true at once when enough are already recorded, and rechecks on every notification
    // from handle until the timeout.
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this, count] { return d->requests.size() >= count; });
}

int EventSink::answeredCount() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->answered;
}

int EventSink::maxInFlight() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->maxInFlight;
}

void EventSink::setStatus(int status)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->status = status;
}

void EventSink::setAnswerDelay(int milliseconds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delayMs = milliseconds;
}

void EventSink::hold()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->held = true;
}

void EventSink::release()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->held = false;
    }
    d->changed.notify_all();
}
