/*
 * An in-process HTTP server for tests, built on httplib, that serves registered resources from
 * memory, files or generators and injects faults per request. Test threads register entries and
 * faults and read back the request log. httplib worker threads run handle(), which takes the
 * faults and a snapshot of the entry under m_mutex, logs the request, and answers through content
 * providers that send the body piece by piece, honouring ranges, If-Range, delays, cuts, stalls,
 * rate limits, corruption and framing. m_mutex guards entries, faults, request lists and the away
 * and stopping flags. m_changed wakes waiters, sleeping answers and the return thread when these
 * change. goAway and comeBack stop listening and resume on the same port, serialised by
 * m_listenMutex.
 */
#include "support/packageserver.h"

#include "support/acceptedsockets.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QLocale>
#include <QFile>
#include <QFileInfo>

#include <httplib.h>

#include <QDir>

#include <algorithm>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Upper bound on one write to the sink, 64 KiB.
constexpr qint64 kChunk = 64 * 1024;
constexpr size_t kWorkers = 64; // aria2 opens several connections per file, Qt up to six per host

// Where a response body comes from; a file is opened once per response and read piecewise.
struct BodySource {
    QByteArray bytes;
    std::shared_ptr<QFile> file;
    std::function<QByteArray(qint64, qint64)> make;

    // Prefers the generator, then the opened file, then the in-memory bytes. Reading past the end
    // of the bytes yields fewer than n bytes, and a failed seek yields none; sendPiece drops the
    // connection in either case.
    QByteArray read(qint64 pos, qint64 n) const
    {
        if (make)
            return make(pos, n);
        if (!file)
            return bytes.mid(int(pos), int(n));
        if (!file->seek(pos))
            return {};
        return file->read(n);
    }
};

// One "bytes=" range against a body of `size` bytes. Returns false when the header is absent, malformed or
// asks for several ranges (those are answered with the whole body, as RFC 9110 allows); sets
// *unsatisfiable when the range lies wholly past the end.
bool parseRange(const QByteArray &header, qint64 size, qint64 *from, qint64 *length, bool *unsatisfiable)
{
    *unsatisfiable = false;
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes=") || value.contains(','))
        return false;
    const QByteArray byteRange = value.mid(6).trimmed();
    const int dash = byteRange.indexOf('-');
    if (dash < 0)
        return false;
    const QByteArray first = byteRange.left(dash).trimmed();
    const QByteArray last = byteRange.mid(dash + 1).trimmed();
    bool ok = true;
    if (first.isEmpty()) { // suffix form: the last N bytes
        const qint64 n = last.toLongLong(&ok);
        if (!ok || n < 0)
            return false;
        // A zero-byte suffix, or any suffix of an empty body, leaves no bytes to send.
        if (n == 0 || size == 0) {
            *unsatisfiable = true;
            return true;
        }
        *from = std::max<qint64>(0, size - n);
        *length = size - *from;
        return true;
    }
    const qint64 a = first.toLongLong(&ok);
    if (!ok || a < 0)
        return false;
    // An open-ended "a-" runs to the last byte.
    qint64 b = size - 1;
    if (!last.isEmpty()) {
        b = last.toLongLong(&ok);
        if (!ok || b < a)
            return false;
        b = std::min(b, size - 1);
    }
    // Checked after clamping. For an empty body every first-byte form lands here, so later code
    // only sees ranges of a nonempty body.
    if (a >= size) {
        *unsatisfiable = true;
        return true;
    }
    *from = a;
    *length = b - a + 1;
    return true;
}

QByteArray httpDate(qint64 secondsSinceEpoch)
{
    // The C locale keeps day and month names in English whatever the machine's locale, as HTTP
    // dates require.
    return QLocale::c()
        .toString(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
        .toLatin1()
        + " GMT";
}

// A fixed past moment, so that Last-Modified never lies in the future.
constexpr qint64 kEpochOfVersions = 1700000000;

} // namespace

// Returns the first header whose name matches case-insensitively, or an empty array, so an absent
// header and an empty one look the same.
QByteArray PackageServer::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// Every method is routed to handle(). Listening starts on port 0 so the listener picks a free
// port; isListening() reports whether that worked.
PackageServer::PackageServer()
    : m_server(std::make_unique<httplib::Server>())
    , m_listener(*m_server)
{
    // Each connection occupies a worker for as long as its answer runs, stalled or delayed answers
    // included, so the pool bounds how many can be in flight.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    m_server->set_keep_alive_max_count(1000);
    m_server->set_keep_alive_timeout(5);
    m_server->set_payload_max_length(64 * 1024 * 1024);
    auto handler = [this](const httplib::Request &req, httplib::Response &res) { handle(req, res); };
    const std::string all = ".*";
    // HEAD has no route of its own; httplib dispatches it through the GET handlers, which is how
    // handle() sees method "HEAD".
    m_server->Get(all, handler).Post(all, handler).Put(all, handler).Patch(all, handler);
    m_server->Delete(all, handler).Options(all, handler);
    startListening(0);
}

bool PackageServer::startListening(int port)
{
    // On failure m_port keeps its earlier value, so comeBack retries the port the clients already
    // know.
    const int bound = m_listener.listen(port);
    if (bound <= 0)
        return false;
    m_port = bound;
    return true;
}

// Returns false when already away.
bool PackageServer::goAway(int ms)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_away)
            return false;
    }
    // The thread of an earlier absence is over or about to be: it has brought the server back.
    if (m_returnThread.joinable())
        m_returnThread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set before the notification, so that sleepUnlessStopping in running answers returns
        // false and those answers end.
        m_away = true;
    }
    // Stalled answers wake up and end with their connections.
    m_changed.notify_all();
    {
        std::lock_guard<std::mutex> guard(m_listenMutex);
        // m_listenMutex keeps this stop from interleaving with a restart in comeBack.
        m_listener.stop();
    }
    // A negative ms stays away until comeBack is called. Otherwise the thread waits ms and calls
    // comeBack, unless the server is being destroyed or has already come back.
    if (ms >= 0) {
        m_returnThread = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            const bool stopping = m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                                                     [this] { return m_stopping || !m_away; });
            if (stopping)
                return;
            lock.unlock();
            comeBack();
        });
    }
    return true;
}

bool PackageServer::comeBack()
{
    // The listen mutex is held for the whole restart. If the port has been taken meanwhile, the
    // bind fails, the server stays away and false is returned.
    std::lock_guard<std::mutex> guard(m_listenMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_away)
            return true;
    }
    const bool ok = startListening(m_port);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_away = !ok;
    }
    m_changed.notify_all();
    return ok;
}

bool PackageServer::isAway() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_away;
}

void PackageServer::dropConnection(int remotePort)
{
    shutdownAccepted(port(), remotePort);
}

// m_stopping is set first, so the return thread quits without restarting and sleeping answers end.
// The thread is joined before the listener stops.
PackageServer::~PackageServer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_returnThread.joinable())
        m_returnThread.join();
    m_listener.stop();
}

bool PackageServer::isListening() const
{
    return m_port > 0;
}

quint16 PackageServer::port() const
{
    // A non-positive m_port, meaning never bound, is reported as 0.
    return m_port > 0 ? quint16(m_port) : 0;
}

QString PackageServer::url(const QString &path) const
{
    // The path is appended as is, so it needs its own leading slash.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void PackageServer::addResource(const QString &path, const QByteArray &body, const QByteArray &contentDisposition)
{
    Resource r;
    r.body = body;
    r.contentDisposition = contentDisposition;
    addResource(path, r);
}

void PackageServer::addFile(const QString &path, const QString &filePath, const QByteArray &contentDisposition)
{
    Resource r;
    r.filePath = filePath;
    r.contentDisposition = contentDisposition;
    addResource(path, r);
}

// Each registration draws a new version from the shared clock, which changes the ETag and
// Last-Modified. It also cancels a pending replacement and any redirect; faults set on the path
// stay.
void PackageServer::addResource(const QString &path, const Resource &resource)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &e = m_entries[path.toUtf8()];
    e.registered = true;
    e.resource = resource;
    e.version = int(++m_clock);
    e.replaceCountdown = -1;
    e.location.clear();
    e.redirectStatus = 0;
}

// The version is not bumped, and a replacement already scheduled for this path stays pending.
void PackageServer::addRedirect(const QString &path, const QString &location, int status, const QByteArray &body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &e = m_entries[path.toUtf8()];
    e.registered = true;
    e.resource = Resource();
    e.location = location.toUtf8();
    e.redirectBody = body;
    e.redirectStatus = status;
}

// The countdown runs in takeFaults. With requests=2, the first two requests get the current
// resource and the third gets `next` with a new version; with requests=0, the very next request
// gets it.
void PackageServer::replaceAfter(const QString &path, int requests, const Resource &next)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &e = m_entries[path.toUtf8()];
    e.next = next;
    e.replaceCountdown = requests;
}

void PackageServer::replaceAfter(const QString &path, int requests, const QByteArray &nextBody)
{
    Resource next;
    next.body = nextBody;
    replaceAfter(path, requests, next);
}

// One line per logged request; a missing Range or If-Range shows as an empty value.
QStringList PackageServer::rangeLog() const
{
    QStringList lines;
    for (const Request &r : requests())
        lines << QString::fromLatin1(r.method + ' ' + r.path + " Range: " + r.header("Range") + " If-Range: "
                                     + r.header("If-Range"));
    return lines;
}

void PackageServer::removeResource(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The path's own faults and pending replacement go with the entry.
    m_entries.remove(path.toUtf8());
}

void PackageServer::setFaults(const Faults &faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
}

// Per-path faults take precedence over the global ones for that path.
void PackageServer::setFaults(const QString &path, const Faults &faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &e = m_entries[path.toUtf8()];
    e.hasFaults = true;
    e.faults = faults;
}

// Used instead of the path's other faults for requests whose fromEngine() is true.
void PackageServer::setEngineFaults(const QString &path, const Faults &faults)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry &e = m_entries[path.toUtf8()];
    e.hasEngineFaults = true;
    e.engineFaults = faults;
}

void PackageServer::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = Faults();
    // Entries and resources are kept; only their fault sets are reset.
    for (Entry &e : m_entries) {
        e.hasFaults = false;
        e.faults = Faults();
        e.hasEngineFaults = false;
        e.engineFaults = Faults();
    }
}

QList<PackageServer::Request> PackageServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int PackageServer::engineGets() const
{
    int gets = 0;
    for (const Request &request : requests())
        gets += request.method == "GET" && request.fromEngine() ? 1 : 0;
    return gets;
}

QList<PackageServer::Request> PackageServer::lastByteRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastByteRequests;
}

int PackageServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

qint64 PackageServer::bodyBytesSent() const
{
    return m_bodyBytesSent.load();
}

void PackageServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
    m_bodyBytesSent = 0;
    // Entries and faults stay. A response still being sent keeps adding to the byte count after
    // this.
    m_lastByteRequests.clear();
}

// Waits in 5 ms slices on m_changed and, between slices, runs the Qt event loop when an
// application exists, so clients on this thread can keep working.
bool PackageServer::waitForRequests(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_requests.size() >= count)
                return true;
            if (deadline.hasExpired())
                return false;
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
            if (m_requests.size() >= count)
                return true;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Under the lock, advances the path's replacement countdown and copies the entry. It then picks
// the fault set: engine faults for engine requests to a path that has them, else the path's
// faults, else the global ones. With skip 1 and times 2, request 1 is clean, requests 2 and 3 are
// faulted and request 4 is clean; a negative times never runs out.
PackageServer::Faults PackageServer::takeFaults(const QByteArray &path, bool fromEngine, bool *known, Entry *entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(path);
    const bool found = it != m_entries.end();
    *known = found && it->registered;
    if (*known) {
        if (it->replaceCountdown == 0) {
            it->resource = it->next;
            it->version = int(++m_clock);
            it->replaceCountdown = -1;
        } else if (it->replaceCountdown > 0) {
            --it->replaceCountdown;
        }
        *entry = *it;
    }
    const bool engineOwn = found && fromEngine && it->hasEngineFaults;
    Faults *source = engineOwn ? &it->engineFaults : found && it->hasFaults ? &it->faults : &m_faults;
    if (source->times == 0)
        return Faults();
    if (source->skip > 0) {
        --source->skip;
        return Faults();
    }
    const Faults taken = *source;
    // Clearing the flag when the count runs out makes later requests to the path fall back to the
    // global faults.
    if (source->times > 0 && --source->times == 0) {
        *source = Faults();
        if (engineOwn)
            it->hasEngineFaults = false;
        else if (source != &m_faults)
            it->hasFaults = false;
    }
    return taken;
}

bool PackageServer::sleepUnlessStopping(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // True after the full sleep. False as soon as the server is stopping or away, including when
    // it already is on entry.
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping || m_away; });
}

void PackageServer::handle(const httplib::Request &req, httplib::Response &res)
{
    // The ranges are answered here, byte-exact and fault-aware; httplib must not cut the body a second time.
    const_cast<httplib::Request &>(req).ranges.clear();

    Request seen;
    seen.method = QByteArray::fromStdString(req.method);
    seen.path = QByteArray::fromStdString(req.path);
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        seen.query = QByteArray::fromStdString(req.target.substr(q + 1));
    for (const auto &h : req.headers)
        seen.headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
    seen.body = QByteArray::fromStdString(req.body);
    // The counter is shared by the logged copy and the body provider, so the log shows how many
    // bytes this request actually received.
    seen.sent = std::make_shared<std::atomic<qint64>>(0);
    const std::shared_ptr<std::atomic<qint64>> sent = seen.sent;
    const QByteArray rangeHeader = seen.header("Range");

    bool known = false;
    Entry entry;
    // Faults are taken before the request is logged, and every request is logged, faulted or not.
    const Faults faults = takeFaults(seen.path, seen.fromEngine(), &known, &entry);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(seen);
    }
    m_changed.notify_all();

    // The checks run in this order: drop, delay, authentication, signed query, forced status,
    // unknown path, redirect, method. Faults therefore apply even to unknown paths.
    if (faults.dropConnection) {
        dropConnection(req.remote_port);
        res.status = 503;
        return;
    }
    // A delay cut short by goAway or destruction ends the answer with 503.
    if (faults.firstByteDelayMs > 0 && !sleepUnlessStopping(faults.firstByteDelayMs)) {
        res.status = 503;
        return;
    }

    if (!faults.user.isEmpty()) {
        const QByteArray expected = "Basic " + (faults.user + ':' + faults.password).toBase64();
        if (seen.header("Authorization") != expected) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"packages\"");
            res.set_content("Unauthorized\n", "text/plain");
            return;
        }
    }
    // The whole query string must equal the expected one, and only GET may carry it.
    if (!faults.signedQuery.isEmpty() && (seen.method != "GET" || seen.query != faults.signedQuery)) {
        res.status = 403;
        res.set_content("SignatureDoesNotMatch\n", "text/plain");
        return;
    }
    // headStatus applies only to HEAD, and a general status takes precedence over it.
    const int refused = seen.method == "HEAD" ? faults.headStatus : 0;
    if (faults.status > 0 || refused > 0) {
        res.status = faults.status > 0 ? faults.status : refused;
        res.set_content(QByteArray("status " + QByteArray::number(res.status) + "\n").toStdString(),
                        "text/plain");
        return;
    }
    if (!known) {
        res.status = 404;
        res.set_content("Not Found\n", "text/plain");
        return;
    }
    // Redirects answer any method, before the method check.
    if (entry.redirectStatus > 0) {
        res.status = entry.redirectStatus;
        res.set_header("Location", entry.location.toStdString());
        // The page's own length goes out even to HEAD, as it does from real servers.
        if (!entry.redirectBody.isEmpty())
            res.set_content(entry.redirectBody.toStdString(), "text/html");
        return;
    }
    if (seen.method != "GET" && seen.method != "HEAD") {
        res.status = 405;
        res.set_header("Allow", "GET, HEAD");
        return;
    }

    const Resource &r = entry.resource;
    BodySource source;
    // The body size is madeSize for a generator, the file size at the time of opening, or the
    // length of the in-memory body.
    qint64 size = r.body.size();
    if (r.make) {
        source.make = r.make;
        size = r.madeSize;
    } else if (!r.filePath.isEmpty()) {
        source.file = std::make_shared<QFile>(r.filePath);
        if (!source.file->open(QIODevice::ReadOnly)) {
            res.status = 500;
            res.set_content("Cannot read the file\n", "text/plain");
            return;
        }
        size = source.file->size();
    } else {
        source.bytes = r.body;
    }

    for (const auto &h : r.headers)
        res.headers.emplace(h.first.toStdString(), h.second.toStdString());
    if (!r.contentDisposition.isEmpty())
        res.set_header("Content-Disposition", r.contentDisposition.toStdString());
    if (!faults.noAcceptRanges)
        res.set_header("Accept-Ranges", "bytes");
    QByteArray etag;
    // The quoted tag is an identity plus the version: the first 16 hex digits of the body's MD5,
    // or the file size and modification time, or the generator's size; version 3 gives a tag
    // ending in "-3".
    if (!faults.noEtag) {
        // A made body is not hashed here: its length and the resource's version tell it apart.
        const QByteArray identity = source.make ? QByteArray::number(size)
                                    : source.file ? QByteArray::number(size) + '-' + QByteArray::number(QFileInfo(r.filePath).lastModified().toMSecsSinceEpoch())
                                                  : QCryptographicHash::hash(r.body, QCryptographicHash::Md5).toHex().left(16);
        etag = '"' + identity + '-' + QByteArray::number(entry.version) + '"';
        res.set_header("ETag", etag.toStdString());
    }
    QByteArray lastModified;
    if (!faults.noLastModified) {
        // Each version is one minute past the fixed epoch, so a re-registered resource gets a
        // later, distinct date.
        lastModified = httpDate(kEpochOfVersions + 60 * qint64(entry.version));
        res.set_header("Last-Modified", lastModified.toStdString());
    }
    // If-Range: the range holds only while the resource is still the one the validator names.
    const QByteArray ifRange = seen.header("If-Range");
    // A validator that starts with a quote is compared with the ETag, anything else with
    // Last-Modified. A validator whose header was suppressed never matches, so the full body is
    // sent with 200.
    const bool sameResource = ifRange.isEmpty()
                              || (ifRange.startsWith('"') ? !etag.isEmpty() && ifRange == etag
                                                          : !lastModified.isEmpty() && ifRange == lastModified);

    qint64 from = 0;
    qint64 length = size;
    res.status = 200;
    bool unsatisfiable = false;
    // Unless all of these hold, a Range header is ignored and the full body goes out with 200.
    if (!faults.ignoreRange && !faults.noAcceptRanges && !rangeHeader.isEmpty() && sameResource
        && parseRange(rangeHeader, size, &from, &length, &unsatisfiable)) {
        if (unsatisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content("", "text/plain");
            return;
        }
        if (faults.rangeStartShift != 0) {
            // For 100-199 of 1000 bytes, a shift of -10 serves 90-189. A shift of +950 clamps the
            // start to 999 and the length to 1.
            from = std::clamp<qint64>(from + faults.rangeStartShift, 0, size - 1);
            length = std::min(length, size - from);
        }
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(from) + '-' + std::to_string(from + length - 1)
                                            + '/' + std::to_string(size));
    }

    const std::string type = r.contentType.toStdString();
    qint64 cut = faults.cutAfterBytes;
    // shortBy becomes a cut at length minus shortBy, and the earlier of the two cuts wins: length
    // 1000 with shortBy 100 cuts at 900.
    if (faults.shortBy > 0) {
        const qint64 shortEnd = std::max<qint64>(0, length - faults.shortBy);
        cut = cut >= 0 ? std::min(cut, shortEnd) : shortEnd;
    }
    const qint64 stall = faults.stallAfterBytes;
    const qint64 rate = faults.bytesPerSecond;
    const qint64 corruptAt = faults.corruptByteAt;
    // Extra bytes past the length are never sent under ContentLength framing.
    const qint64 overrun = faults.framing == Faults::Framing::ContentLength ? 0 : faults.overrunBytes;
    const int overrunPause = overrun > 0 ? faults.overrunPauseMs : 0;
    // Sends the piece of the body at `offset`; the number of bytes sent, or -1 to drop the connection.
    auto sendPiece = [this, source, from, length, cut, stall, rate, corruptAt, sent, size, seen, overrun,
                      overrunPause](qint64 offset, httplib::DataSink &sink) -> qint64 {
        // Past the length, only 'z' filler is sent, up to length plus overrun. The optional pause
        // happens once, at exactly the length.
        if (offset >= length) {
            if (offset == length && overrunPause > 0 && !sleepUnlessStopping(overrunPause))
                return -1;
            qint64 n = std::min<qint64>(kChunk, length + overrun - offset);
            if (rate > 0)
                n = std::min<qint64>(n, std::max<qint64>(1, rate / 20));
            if (n <= 0)
                return 0;
            const QByteArray filler(int(n), 'z');
            if (!sink.write(filler.constData(), size_t(n)))
                return -1;
            *sent += n;
            m_bodyBytesSent += n;
            if (rate > 0 && !sleepUnlessStopping(int(n * 1000 / rate)))
                return -1;
            return n;
        }
        if (stall >= 0 && offset >= stall) {
            // Silence on an open connection, until the client gives up (the next write fails then) or the
            // server goes away; bounded so that a forgotten connection cannot hold a test for ever.
            for (int waited = 0; waited < 600000; waited += 100) {
                if (!sleepUnlessStopping(100))
                    break;
            }
            return -1;
        }
        qint64 n = std::min<qint64>(kChunk, length - offset);
        if (cut >= 0)
            n = std::min<qint64>(n, cut - offset);
        if (stall >= 0)
            n = std::min<qint64>(n, stall - offset);
        if (rate > 0)
            n = std::min<qint64>(n, std::max<qint64>(1, rate / 20));
        qint64 filled = 0;
        if (n > 0) {
            QByteArray data = source.read(from + offset, n);
            // corruptByteAt is a position in the whole body. With from 0 and corruptAt 70000, the
            // second 64 KiB piece has index 4464 inverted.
            const qint64 damaged = corruptAt - (from + offset);
            if (damaged >= 0 && damaged < data.size())
                data[int(damaged)] = char(~data.at(int(damaged)));
            // A short read, from a file that shrank or a generator that gave less, drops the
            // connection.
            if (data.size() != n)
                return -1;
            // The filler follows the body's last bytes in the same write, as one stream: the client sees
            // its count go from short of the length to past it.
            if (offset + n == length && overrun > 0 && overrunPause == 0) {
                const qint64 extra = std::min(overrun, kChunk);
                data.append(QByteArray(int(extra), 'z'));
                *sent += extra;
                m_bodyBytesSent += extra;
                filled = extra;
            }
            if (!sink.write(data.constData(), size_t(data.size())))
                return -1;
            *sent += n;
            m_bodyBytesSent += n;
            // Recorded only when a piece ends on the resource's final byte, whatever range was
            // asked for.
            if (from + offset + n == size) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lastByteRequests.append(seen);
            }
            if (rate > 0 && !sleepUnlessStopping(int(n * 1000 / rate)))
                return -1;
        }
        return n + filled;
    };
    // A body that runs on past its length still gives that length to HEAD, as such servers do.
    if (faults.framing == Faults::Framing::ContentLength || (overrun > 0 && seen.method == "HEAD")) {
        // An empty body is set directly, without a provider.
        if (length == 0) {
            res.set_content("", type);
            return;
        }
        res.set_content_provider(size_t(length), type,
                                 [sendPiece, cut](size_t offset, size_t, httplib::DataSink &sink) {
            const qint64 n = sendPiece(qint64(offset), sink);
            // Returning false makes httplib drop the connection mid-body.
            return n >= 0 && !(cut >= 0 && qint64(offset) + n >= cut);
        });
        return;
    }

    // From here on httplib is given no length: the body is either chunked or ends when the
    // connection closes.
    const bool closeDelimited = faults.framing == Faults::Framing::CloseDelimited;
    const qint64 end = length + overrun;
    auto provider = [sendPiece, length, end, cut, closeDelimited](size_t offset, httplib::DataSink &sink) {
        const qint64 n = sendPiece(qint64(offset), sink);
        if (n < 0)
            return false;
        // A cut at or beyond the length does not stop the body, so overrun filler can still follow
        // it.
        if (cut >= 0 && qint64(offset) + n >= cut && cut < length)
            return false;
        if (qint64(offset) + n >= end) {
            // httplib would keep the connection open after the body; returning false closes it, and the
            // close is what ends a body that has no length.
            if (closeDelimited)
                return false;
            // Ends the chunked stream, or the response, once length plus overrun bytes are out.
            sink.done();
        }
        return true;
    };
    if (faults.framing == Faults::Framing::Chunked) {
        res.set_chunked_content_provider(type, provider);
    } else {
        // The end of such a body is the end of the connection.
        res.set_header("Connection", "close");
        res.set_content_provider(type, provider);
    }
}
