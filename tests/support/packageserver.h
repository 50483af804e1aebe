#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// A package server on 127.0.0.1 for the download tests: serves the resources a test registers (from memory or
// streamed from a file on disk), honours HEAD and single byte ranges, and can be made to misbehave the way real
// servers do. It listens on a free port from construction to destruction and answers on its own threads, so
// Qt clients on the test's thread and multi-connection clients such as aria2 can use it at the same time.
class PackageServer
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Resource {
        QByteArray body;               // served when filePath is empty
        QString filePath;              // a file streamed from disk (big bodies), read at request time
        QByteArray contentType = "application/octet-stream";
        QByteArray contentDisposition; // sent as Content-Disposition when not empty
        HeaderList headers;            // further response headers, sent as given (a name may repeat)
    };

    // Misbehaviour switched on for one resource or for the whole server. A resource's own faults replace the
    // server-wide ones; the server-wide ones also apply to paths nothing is registered at.
    struct Faults {
        qint64 cutAfterBytes = -1;  // close the connection once this many body bytes are sent (-1: never)
        bool ignoreRange = false;   // answer a Range request with 200 and the whole body
        bool noAcceptRanges = false; // leave out "Accept-Ranges: bytes" (a server without range support)
        enum class Framing { ContentLength, Chunked, CloseDelimited };
        Framing framing = Framing::ContentLength; // the last two send no Content-Length
        int firstByteDelayMs = 0;   // wait this long before answering anything
        int status = 0;             // answer this status (e.g. 404, 500) with a short text body instead
        QByteArray user;            // when not empty, Basic authentication with user/password is required
        QByteArray password;
        int times = -1;             // apply to this many more requests only, then lapse (-1: always)
    };

    // One request as it reached the server.
    struct Request {
        QByteArray method;
        QByteArray path;   // percent-decoded, without the query
        QByteArray query;  // raw text after '?', empty when none
        HeaderList headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const; // first value, name compared without case
    };

    PackageServer();
    ~PackageServer();
    PackageServer(const PackageServer &) = delete;
    PackageServer &operator=(const PackageServer &) = delete;

    bool isListening() const;
    quint16 port() const;
    QString url(const QString &path) const; // "http://127.0.0.1:<port><path>"

    void addResource(const QString &path, const QByteArray &body, const QByteArray &contentDisposition = {});
    void addFile(const QString &path, const QString &filePath, const QByteArray &contentDisposition = {});
    void addResource(const QString &path, const Resource &resource);
    void addRedirect(const QString &path, const QString &location, int status = 302);
    void removeResource(const QString &path);

    void setFaults(const Faults &faults);                     // whole server
    void setFaults(const QString &path, const Faults &faults); // one resource
    void clearFaults();                                       // both kinds

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // Waits until at least `count` requests have arrived, running the caller's event loop meanwhile so that
    // Qt clients on this thread make progress. False when the time runs out first.
    bool waitForRequests(int count, int timeoutMs = 10000);

private:
    struct Entry {
        Resource resource;
        QByteArray location;
        int redirectStatus = 0;
        bool hasFaults = false;
        Faults faults;
    };

    void handle(const httplib::Request &req, httplib::Response &res);
    Faults takeFaults(const QByteArray &path, bool *known, Entry *entry);
    bool sleepUnlessStopping(int ms);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<bool> m_listenDone{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    QHash<QByteArray, Entry> m_entries;
    Faults m_faults;
    QList<Request> m_requests;
};
