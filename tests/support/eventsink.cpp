#include "support/eventsink.h"

#include <QFile>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct EventSink::State
{
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    quint16 port = 0;
    bool listening = false;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QList<Request> requests;
    int answered = 0;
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
            requests.append(recorded);
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            changed.notify_all();
            changed.wait(lock, [this] { return !held; });
            answerStatus = status;
            delay = delayMs;
        }
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        response.status = answerStatus;
        response.set_content("{}", "application/json");

        std::lock_guard<std::mutex> lock(mutex);
        --inFlight;
        ++answered;
        changed.notify_all();
    }
};

QByteArray EventSink::Request::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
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
    d->server = std::make_unique<httplib::SSLServer>(QFile::encodeName(certificate.certificate).constData(),
                                                     QFile::encodeName(certificate.key).constData());
    if (!d->server->is_valid())
        return;
    // Route handlers (not the pre-routing hook) so that the library has read the body beforehand.
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        d->handle(request, response);
    };
    const std::string anyPath(".*");
    d->server->Get(anyPath, handler);
    d->server->Post(anyPath, handler);
    d->server->Put(anyPath, handler);
    d->server->Patch(anyPath, handler);
    d->server->Delete(anyPath, handler);
    d->server->Options(anyPath, handler);
    // The library's default also sets SO_REUSEPORT, which lets a second process listen on the same
    // port and take some of the connections meant for this sink; a fixed port in use must fail.
    d->server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    if (port == 0) {
        const int bound = d->server->bind_to_any_port("127.0.0.1");
        if (bound <= 0)
            return;
        d->port = static_cast<quint16>(bound);
    } else {
        if (!d->server->bind_to_port("127.0.0.1", port))
            return;
        d->port = port;
    }
    d->listening = true;
    httplib::SSLServer *server = d->server.get();
    d->thread = std::thread([server] { server->listen_after_bind(); });
}

EventSink::~EventSink()
{
    release();
    if (d->thread.joinable()) {
        d->server->stop();
        d->thread.join();
    }
}

bool EventSink::isListening() const
{
    return d->listening;
}

quint16 EventSink::port() const
{
    return d->port;
}

QString EventSink::url(const QString &path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(d->port).arg(path);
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
