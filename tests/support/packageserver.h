#pragma once

#include "support/loopbacklistener.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// A package server on 127.0.0.1 for the download tests: serves the resources a test registers (from memory,
// streamed from a file on disk, or made piece by piece as sent), honours HEAD, single byte ranges and If-Range, and
// can be made to misbehave the way real servers do. Every resource carries validators as real servers send them: a
// strong ETag (from its content, or from size and time for a file, from size for a made body) and a Last-Modified that moves on whenever the resource is
// replaced, so a changed resource never shows an old validator. It listens on a free port from construction to destruction and answers on its own threads, so
// Qt clients on the test's thread and multi-connection clients such as aria2 can use it at the same time.
class PackageServer
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Resource {
        QByteArray body;               // served when filePath is empty and nothing makes the body
        QString filePath;              // a file streamed from disk (big bodies), read at request time
        // A body made piece by piece as it is sent (one larger than memory holds), in place of the two above:
        // `make` gives its `length` bytes from `offset` on, from any of the server's threads.
        std::function<QByteArray(qint64 offset, qint64 length)> make;
        qint64 madeSize = 0;
        QByteArray contentType = "application/octet-stream";
        QByteArray contentDisposition; // sent as Content-Disposition when not empty
        HeaderList headers;            // further response headers, sent as given (a name may repeat)
    };

    // Misbehaviour switched on for one resource or for the whole server. A resource's own faults replace the
    // server-wide ones; the server-wide ones also apply to paths nothing is registered at.
    struct Faults {
        qint64 cutAfterBytes = -1;  // close the connection once this many body bytes are sent (-1: never)
        bool ignoreRange = false;   // answer a Range request with 200 and the whole body
        bool noAcceptRanges = false; // no "Accept-Ranges: bytes" and Range ignored (no range support at all)
        enum class Framing { ContentLength, Chunked, CloseDelimited };
        Framing framing = Framing::ContentLength; // the last two send no Content-Length
        int firstByteDelayMs = 0;   // wait this long before answering anything
        int status = 0;             // answer this status (e.g. 404, 500) with a short text body instead
        QByteArray user;            // when not empty, Basic authentication with user/password is required
        QByteArray password;
        int times = -1;             // apply to this many more requests only, then lapse (-1: always)
        int skip = 0;               // let this many requests through unharmed before the faults apply
        bool noEtag = false;        // send no ETag
        bool noLastModified = false; // send no Last-Modified
        // Send the headers and this many body bytes (0: headers only), then nothing more while keeping the
        // connection open, until the client gives up or the server is destroyed (-1: never stall).
        qint64 stallAfterBytes = -1;
        qint64 bytesPerSecond = 0;  // throttle the body to about this rate (0: as fast as possible)
        bool dropConnection = false; // close the connection after reading the request, answering nothing
        int headStatus = 0;         // answer HEAD alone with this status (e.g. 403, 405); GET is served
        // Answer a range with a 206 whose piece (Content-Range and bytes alike) starts this many bytes before
        // (< 0) or after (> 0) the start asked for, as long as the piece asked for where the body allows: a
        // server or cache that serves the wrong part of the file. 0: the part asked for.
        qint64 rangeStartShift = 0;
        // Close the connection this many bytes before the end of every body (a whole one or a range's piece),
        // after its headers announced all of it: a broken proxy or a truncating cache (0: never).
        qint64 shortBy = 0;
        // When not empty, the URL is signed over its method and its whole query, as object storage and CDNs
        // sign theirs: every method but GET, and every query but exactly these bytes (the text after '?'),
        // is answered 403.
        QByteArray signedQuery;
        // Send the body byte at this offset of the whole resource changed (its bits inverted), as a line or
        // a proxy that damages one transfer would; the validators stay those of the resource (-1: never).
        qint64 corruptByteAt = -1;
        // After the body, send this many filler bytes more, as a server whose GET body runs on past the
        // length its HEAD gave (a body without end, bounded here so that no test runs for ever). Only with a
        // framing that sends no Content-Length; HEAD still gives the real length (0: none).
        qint64 overrunBytes = 0;
        // With overrunBytes: the body's last byte goes out on its own, then nothing for this long before the
        // filler, as a server whose body runs on after a pause (0: the filler follows at once).
        int overrunPauseMs = 0;
    };

    // One request as it reached the server.
    struct Request {
        QByteArray method;
        QByteArray path;   // percent-decoded, without the query
        QByteArray query;  // raw text after '?', empty when none
        HeaderList headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const; // first value, name compared without case
        bool fromEngine() const { return header("User-Agent").startsWith("aria2/"); } // the download engine's
        // Body bytes the server has written to the connection for this request so far (it goes on counting
        // while the answer is sent).
        qint64 bodyBytesSent() const { return sent ? sent->load() : 0; }
        std::shared_ptr<std::atomic<qint64>> sent;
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
    // `body` is sent with the redirect as most servers do (a short HTML page); none when empty.
    void addRedirect(const QString &path, const QString &location, int status = 302, const QByteArray &body = {});
    void removeResource(const QString &path);
    // After `requests` more requests to `path` have been answered, the resource becomes `next` (a new
    // version: new length, new validators). replaceAfter(path, 1, next) serves the first request (a probe,
    // say) the old resource and every later one the new.
    void replaceAfter(const QString &path, int requests, const Resource &next);
    void replaceAfter(const QString &path, int requests, const QByteArray &nextBody);

    // The server goes away: the listener closes and every open connection is cut, so connections are refused.
    // After `ms` (-1: until comeBack()) it listens again on the same port. False when it was away already.
    bool goAway(int ms = -1);
    // Listens again on the same port at once; false when the port could not be bound again.
    bool comeBack();
    bool isAway() const;

    void setFaults(const Faults &faults);                     // whole server
    void setFaults(const QString &path, const Faults &faults); // one resource
    // The download engine's requests (User-Agent "aria2/...") to one resource take these in place of the
    // resource's own faults, which go on applying to every other client: a server or a line that treats the
    // engine's connections otherwise. Their times and skip count the engine's requests alone.
    void setEngineFaults(const QString &path, const Faults &faults);
    void clearFaults();                                       // every kind

    QList<Request> requests() const;
    // How many GETs the download engine (its User-Agent "aria2/...") sent so far.
    int engineGets() const;
    // The requests whose answer carried the last byte of their resource, in the order it was sent: which
    // client finished a download.
    QList<Request> lastByteRequests() const;
    // One line per request so far: "<method> <path> Range: <value> If-Range: <value>" (empty values when absent).
    QStringList rangeLog() const;
    int requestCount() const;
    // Body bytes written to connections, for every request since the server started or clearRequests().
    qint64 bodyBytesSent() const;
    void clearRequests();
    // Waits until at least `count` requests have arrived, running the caller's event loop meanwhile so that
    // Qt clients on this thread make progress. False when the time runs out first.
    bool waitForRequests(int count, int timeoutMs = 10000);

private:
    struct Entry {
        Resource resource;
        QByteArray location;
        QByteArray redirectBody;
        int redirectStatus = 0;
        bool registered = false; // false while only faults were set for the path
        int version = 0;         // moves on with every replacement; part of the validators
        int replaceCountdown = -1;
        Resource next;
        bool hasFaults = false;
        Faults faults;
        bool hasEngineFaults = false;
        Faults engineFaults;
    };

    void handle(const httplib::Request &req, httplib::Response &res);
    Faults takeFaults(const QByteArray &path, bool fromEngine, bool *known, Entry *entry);
    bool sleepUnlessStopping(int ms);
    bool startListening(int port);
    void dropConnection(int remotePort);

    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    std::thread m_returnThread; // brings the server back after goAway(ms)
    bool m_away = false;
    qint64 m_clock = 0;         // seconds added to Last-Modified so that each replacement shows a later time
    int m_port = -1;

    std::mutex m_listenMutex; // one listener change at a time
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopping = false;
    QHash<QByteArray, Entry> m_entries;
    Faults m_faults;
    QList<Request> m_requests;
    std::atomic<qint64> m_bodyBytesSent{0};
    QList<Request> m_lastByteRequests;
};
