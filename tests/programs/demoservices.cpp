// The local services of the demo (scripts/run-demo.sh): configuration, event log, product site and the
// package server with the fake product package, on the loopback ports the demo installer is built with.
// Prints what it serves, then every request and install event as it arrives, until it is stopped.
//
//   demoservices [--ca <file>] [--place-package] [package faults...]
//     --ca <file>       copy the certificate authority of the services' certificates there (for SSL_CERT_FILE)
//     --place-package   also put the package where the installer looks for a finished download
//   Package faults, to try the installer against the servers users meet (see --help):
//     --size <bytes>          pad the package to this size, any size (the padding follows the script's own
//                             end; it is made as it is sent, and read through once at the start for its MD5)
//     --throttle <bytes/s>    serve the package body at about this rate
//     --stall-after <bytes>   send this much of the body, then nothing more on an open connection
//     --cut-after <bytes>     close the connection once this much of the body is sent
//     --engine-throttle <bytes/s>, --engine-cut-after <bytes>
//                             the same for the download engine's requests alone (the other faults apply to
//                             them as to every client): a server or a line that treats the engine otherwise
//     --short-by <bytes>      close the connection this many bytes before the end of every body, each
//                             time (with --no-ranges: a body that always ends short of its Content-Length)
//     --no-ranges             no range support: no Accept-Ranges, a Range is answered with the whole body
//     --no-validators         no ETag and no Last-Modified (with --cut-after: a server that cuts every answer
//                             and names nothing a resume could be conditioned on)
//     --signed                the package URL carries a signed query and the server refuses (403) every
//                             method but GET and every query but that one, byte for byte (signed storage)
//     --range-shift <bytes>   answer a range with the part that starts this many bytes earlier (< 0) or
//                             later (> 0) than asked, its Content-Range saying so
//     --drop                  close the connection without answering
//     --fault-skip <n>        let the first n package requests through unharmed
//     --fault-times <n>       harm only n package requests (after the skipped ones)
//     --no-length             send the package without Content-Length (close-delimited body)
//     --chunked               send the package chunked (no Content-Length)
//     --endless               HEAD gives the package's length, but the GET body (close-delimited, or
//                             chunked with --chunked) goes on after the package with filler bytes without
//                             end (cut off after 4 GiB)
//     --overrun-pause <ms>    with --endless: the package's last byte goes out on its own, then nothing for
//                             <ms> before the filler (a body that runs on after a pause)
//     --redirect              the configuration names a path that redirects (302) to the package
//     --wrong-first <n>       the first n package requests get another body (so a wrong MD5), later ones the right
//     --shorter-after-head <bytes>  the package's first request (the size probe's HEAD) gives its length; every
//                             later one gets a whole body this many bytes shorter, with its own length (a
//                             package replaced on the server after the size probe)
//     --stall-later           after the first package GET, every later one stalls at once (a server that
//                             stalls mid-body and never sends again)
//     --away-at <after>,<ms> <after> ms after the first package GET, the server goes away for <ms>
//   Configuration faults:
//     --config-endless        the configuration reply begins as usual, then its text never ends
//     --config-trickle        the configuration reply comes at one byte a second
//
// Every package answer that carries the package's last byte is printed with the client it went to
// ("package server: last byte to <User-Agent>"): the download path that finished the download.
// The marker and temporary folders are the installer's own rules applied to this process's environment
// (XDG_DATA_HOME or ~/.local/share; TMPDIR), so start it with the environment the installer gets.
#include "core/appconfig.h"
#include "support/demoservices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString eventLine(const EventSink::Request &request)
{
    const QJsonObject event = QJsonDocument::fromJson(request.body).object();
    const QString remark = event.value(QStringLiteral("remark")).toString();
    return QStringLiteral("event: %1%2 (%3 %4)")
        .arg(event.value(QStringLiteral("event_name")).toString(),
             remark.isEmpty() ? QString() : QStringLiteral(" remark=") + remark,
             event.value(QStringLiteral("product")).toString(), event.value(QStringLiteral("version")).toString());
}

// The package as served: the script, then (padded to --size) an exit, so that what follows is never run, and
// comment lines of varied text (not one repeated byte, so a wrong range or a shifted piece changes the digest).
// Made piece by piece as it is sent, so that no size is bounded by memory: a line's text follows from the state
// its generator has at the line's start, kept for every kStride-th line while the package is first read through
// for its digest.
class PaddedPackage
{
public:
    PaddedPackage(const QByteArray &script, qint64 size)
        : m_head(script + "\nexit 0\n")
        , m_size(std::max<qint64>(size, script.size()))
    {
        QCryptographicHash md5(QCryptographicHash::Md5);
        md5.addData(m_head.left(int(std::min<qint64>(m_size, m_head.size()))));
        const qint64 padding = std::max<qint64>(0, m_size - m_head.size());
        const qint64 lines = (padding + kLineLength - 1) / kLineLength;
        m_states.reserve(size_t(lines / kStride + 1));
        QByteArray piece;
        qint64 hashed = 0;
        quint32 state = kSeed;
        char line[kLineLength];
        for (qint64 at = 0; at < lines; ++at) {
            if (at % kStride == 0)
                m_states.push_back(state);
            state = makeLine(state, line);
            piece.append(line, kLineLength);
            if (piece.size() >= (1 << 20) || at + 1 == lines) {
                const int take = int(std::min<qint64>(piece.size(), padding - hashed));
                md5.addData(piece.constData(), take);
                hashed += take;
                piece.clear();
            }
        }
        m_md5 = md5.result().toHex();
    }

    qint64 size() const { return m_size; }
    QByteArray md5() const { return m_md5; }

    // The `length` bytes from `offset` on (fewer at the end).
    QByteArray read(qint64 offset, qint64 length) const
    {
        length = std::clamp<qint64>(m_size - offset, 0, length);
        QByteArray bytes;
        if (offset < m_head.size())
            bytes = m_head.mid(int(offset), int(std::min<qint64>(length, m_head.size() - offset)));
        if (bytes.size() == length)
            return bytes;
        bytes.reserve(int(length));
        const qint64 from = offset + bytes.size() - m_head.size();
        const qint64 first = from / kLineLength;
        int skip = int(from % kLineLength);
        quint32 state = m_states[size_t(first / kStride)];
        char line[kLineLength];
        for (qint64 at = first - first % kStride; at < first; ++at)
            state = makeLine(state, line);
        while (bytes.size() < length) {
            state = makeLine(state, line);
            const int take = int(std::min<qint64>(kLineLength - skip, length - bytes.size()));
            bytes.append(line + skip, take);
            skip = 0;
        }
        return bytes;
    }

private:
    static constexpr int kLineLength = 80; // '#', 78 letters, '\n'
    static constexpr qint64 kStride = 256;
    static constexpr quint32 kSeed = 2463534242u;

    // Writes the line that starts with the generator at `state`; returns the state at the next line's start.
    static quint32 makeLine(quint32 state, char *line)
    {
        line[0] = '#';
        for (int i = 1; i < kLineLength - 1; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[i] = char('a' + state % 26);
        }
        line[kLineLength - 1] = '\n';
        return state;
    }

    QByteArray m_head;
    qint64 m_size;
    std::vector<quint32> m_states;
    QByteArray m_md5;
};

// The package as the server serves it: `length` bytes of it (a package replaced by a shorter one serves
// fewer), the byte at `changedAt` changed (-1: none).
PackageServer::Resource servedPackage(const std::shared_ptr<const PaddedPackage> &package, qint64 length,
                                      qint64 changedAt = -1)
{
    PackageServer::Resource resource;
    resource.madeSize = length;
    resource.make = [package, changedAt](qint64 offset, qint64 count) {
        QByteArray bytes = package->read(offset, count);
        const qint64 at = changedAt - offset;
        if (at >= 0 && at < bytes.size())
            bytes[int(at)] = bytes.at(int(at)) == 'x' ? 'y' : 'x';
        return bytes;
    };
    return resource;
}

// A query as object storage signs it: several items in the signer's order, percent-escaped values (in the
// form RFC 3986 calls normal: upper-case escapes, unreserved characters as they are), a '+' and an empty one.
const char *const kSignedQuery =
    "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20260101%2Fus-east-1%2Fs3%2Faws4_request"
    "&X-Amz-Date=20260101T000000Z&X-Amz-Expires=86400&response-content-disposition=attachment%3B%20filename%3D"
    "%22setup%20v1.exe%22&x-id=GetObject&se=2026-01-01T00%3A00%3A00Z&sp=r+w&rscc=&sig=ab%2Bcd%2Fef~gh_ij.kl%3D";

// Where an endless package body stops after all: far past any package, yet no demo writes for ever.
constexpr qint64 kEndlessBytes = qint64(4) << 30;

// Returns the size of the package served (0 when there is none).
qint64 applyPackageFaults(const QCommandLineParser &parser, DemoServices &services)
{
    const auto number = [&parser](const char *name, qint64 fallback) {
        const QString text = parser.value(QLatin1String(name));
        return text.isEmpty() ? fallback : text.toLongLong();
    };
    QJsonObject configuration = services.configuration();
    const QString path = QStringLiteral("/download/") + services.packageFileName();
    const QByteArray script = services.package();
    const auto package = std::make_shared<const PaddedPackage>(
        script, parser.isSet(QStringLiteral("size")) ? number("size", 0) : script.size());
    const qint64 size = package->size();
    services.packageServer().addResource(path, servedPackage(package, size));
    configuration.insert(QStringLiteral("md5"), QString::fromLatin1(package->md5()));
    if (parser.isSet(QStringLiteral("wrong-first"))) {
        services.packageServer().addResource(path, servedPackage(package, size, size - 2));
        services.packageServer().replaceAfter(path, int(number("wrong-first", 1)), servedPackage(package, size));
    }
    if (parser.isSet(QStringLiteral("shorter-after-head")))
        services.packageServer().replaceAfter(path, 1,
                                              servedPackage(package, size - number("shorter-after-head", 0)));
    if (parser.isSet(QStringLiteral("signed"))) {
        configuration.insert(QStringLiteral("downloadUrl"),
                             services.packageServer().url(path) + QLatin1Char('?') + QLatin1String(kSignedQuery));
    }
    if (parser.isSet(QStringLiteral("redirect"))) {
        services.packageServer().addRedirect(QStringLiteral("/go/") + services.packageFileName(), path);
        configuration.insert(QStringLiteral("downloadUrl"),
                             services.packageServer().url(QStringLiteral("/go/") + services.packageFileName()));
    }
    PackageServer::Faults faults;
    faults.bytesPerSecond = number("throttle", 0);
    faults.stallAfterBytes = number("stall-after", -1);
    faults.cutAfterBytes = number("cut-after", -1);
    faults.rangeStartShift = number("range-shift", 0);
    faults.shortBy = number("short-by", 0);
    faults.noAcceptRanges = parser.isSet(QStringLiteral("no-ranges"));
    faults.noEtag = parser.isSet(QStringLiteral("no-validators"));
    faults.noLastModified = faults.noEtag;
    if (parser.isSet(QStringLiteral("signed")))
        faults.signedQuery = kSignedQuery;
    faults.dropConnection = parser.isSet(QStringLiteral("drop"));
    faults.skip = int(number("fault-skip", 0));
    faults.times = int(number("fault-times", -1));
    if (parser.isSet(QStringLiteral("no-length")))
        faults.framing = PackageServer::Faults::Framing::CloseDelimited;
    if (parser.isSet(QStringLiteral("chunked")))
        faults.framing = PackageServer::Faults::Framing::Chunked;
    if (parser.isSet(QStringLiteral("endless"))) {
        if (faults.framing == PackageServer::Faults::Framing::ContentLength)
            faults.framing = PackageServer::Faults::Framing::CloseDelimited;
        faults.overrunBytes = kEndlessBytes;
        faults.overrunPauseMs = int(number("overrun-pause", 0));
    }
    services.packageServer().setFaults(path, faults);
    if (parser.isSet(QStringLiteral("engine-throttle")) || parser.isSet(QStringLiteral("engine-cut-after"))) {
        PackageServer::Faults engineFaults = faults;
        engineFaults.bytesPerSecond = number("engine-throttle", faults.bytesPerSecond);
        engineFaults.cutAfterBytes = number("engine-cut-after", faults.cutAfterBytes);
        services.packageServer().setEngineFaults(path, engineFaults);
    }
    services.setConfiguration(configuration);
    return size;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("ca"), QStringLiteral("Copy the services' CA certificate to <file>."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("place-package"),
                      QStringLiteral("Put the package where the installer looks for a finished download.")});
    const auto option = [&parser](const char *name, const char *text, const char *value = nullptr) {
        parser.addOption(value ? QCommandLineOption(QLatin1String(name), QLatin1String(text), QLatin1String(value))
                               : QCommandLineOption(QLatin1String(name), QLatin1String(text)));
    };
    option("size", "Pad the package to <bytes>.", "bytes");
    option("throttle", "Serve the package at about <rate> bytes a second.", "rate");
    option("stall-after", "Stall the package body after <bytes>.", "bytes");
    option("cut-after", "Cut the connection after <bytes> of the package body.", "bytes");
    option("engine-throttle", "Serve the package to the download engine alone at about <rate> bytes a second.",
           "rate");
    option("engine-cut-after", "Cut the download engine's connections alone after <bytes> of the package body.",
           "bytes");
    option("short-by", "End every package body <bytes> short of its Content-Length.", "bytes");
    option("no-ranges", "Serve the package without range support.");
    option("no-validators", "Serve the package without ETag and Last-Modified.");
    option("signed", "Sign the package URL's query; refuse every other method and query (403).");
    option("range-shift", "Answer a range with the part starting <bytes> earlier (< 0) or later.", "bytes");
    option("drop", "Close package connections without an answer.");
    option("fault-skip", "Let the first <n> package requests through unharmed.", "n");
    option("fault-times", "Harm only <n> package requests.", "n");
    option("no-length", "Send the package close-delimited, without Content-Length.");
    option("chunked", "Send the package chunked.");
    option("endless", "After the package, send filler bytes without end (HEAD gives the real length).");
    option("overrun-pause", "With --endless, pause <ms> after the package before the filler.", "ms");
    option("redirect", "Name a path that redirects to the package.");
    option("wrong-first", "Serve another body to the first <n> package requests.", "n");
    option("shorter-after-head", "After the size probe's HEAD, serve a whole package <bytes> shorter.", "bytes");
    option("stall-later", "After the first package GET, every later one stalls at once.");
    option("away-at", "<after> ms after the first package GET, go away for <ms>.", "after,ms");
    option("config-endless", "Answer the configuration with a reply that never ends.");
    option("config-trickle", "Answer the configuration at one byte a second.");
    parser.addHelpOption();
    parser.process(app);

    AppConfig::instance()->load();
    const QString appName = AppConfig::instance()->app_name;
    const QString version = QStringLiteral("1.0.0");
    const QString marker = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1Char('/') + appName + QStringLiteral(".conf");

    DemoServices services(appName, version, marker);
    if (!services.isListening()) {
        say(QStringLiteral("demo services: ") + services.error());
        return 1;
    }
    const QString awayAt = parser.value(QStringLiteral("away-at"));
    const qint64 packageSize = applyPackageFaults(parser, services);
    if (packageSize == 0) {
        say(QStringLiteral("demo services: bad package fault options"));
        return 1;
    }
    if (parser.isSet(QStringLiteral("config-endless")))
        services.configService().setMode(ConfigService::Mode::Endless);
    if (parser.isSet(QStringLiteral("config-trickle")))
        services.configService().setMode(ConfigService::Mode::Trickle);
    if (parser.isSet(QStringLiteral("ca"))) {
        const QString target = parser.value(QStringLiteral("ca"));
        QFile::remove(target);
        if (!QFile::copy(TestCertificates::shared().caCertificate(), target)) {
            say(QStringLiteral("demo services: cannot write ") + target);
            return 1;
        }
        say(QStringLiteral("CA certificate: ") + target);
    }

    say(QStringLiteral("install button colour: ") + AppConfig::instance()->normal_color);
    say(QStringLiteral("configuration service: %1").arg(services.configService().url()));
    say(QStringLiteral("configuration: %1")
            .arg(QString::fromUtf8(QJsonDocument(services.configuration()).toJson(QJsonDocument::Compact))));
    say(QStringLiteral("event log: %1").arg(services.eventSink().url(QStringLiteral("/common/addInstallLogs"))));
    say(QStringLiteral("product site: %1").arg(services.site().url(QStringLiteral("/"))));
    // One arg() call: a URL's own percent escapes ("%2F") must not be taken for placeholders.
    say(QStringLiteral("package: %1 (%2 bytes, md5 %3)")
            .arg(services.configuration().value(QStringLiteral("downloadUrl")).toString(),
                 QString::number(packageSize),
                 services.configuration().value(QStringLiteral("md5")).toString()));
    say(QStringLiteral("completion marker: ") + marker);
    if (parser.isSet(QStringLiteral("place-package"))) {
        const QString placed = services.placePackage(QDir::tempPath());
        if (placed.isEmpty()) {
            say(QStringLiteral("demo services: cannot place the package"));
            return 1;
        }
        say(QStringLiteral("package placed (download already complete): ") + placed);
    }
    say(QStringLiteral("ready"));

    // The services answer on threads of their own; this loop only reports what reached them.
    int configRequests = 0;
    int events = 0;
    int pages = 0;
    int packageRequests = 0;
    // The body bytes sent so far are told once they have stood still for a second: how often the package's
    // bytes went out, against its size.
    qint64 bytesTold = 0;
    qint64 bytesSeen = 0;
    QElapsedTimer bytesStill;
    bytesStill.start();
    int lastBytes = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        for (; configRequests < services.configService().requestCount(); ++configRequests)
            say(QStringLiteral("configuration requested (%1)").arg(configRequests + 1));
        const QList<EventSink::Request> received = services.eventSink().requests();
        for (; events < received.size(); ++events)
            say(eventLine(received.at(events)));
        const QList<EventSink::Request> visited = services.site().requests();
        for (; pages < visited.size(); ++pages)
            say(QStringLiteral("page: %1 %2").arg(QString::fromLatin1(visited.at(pages).method),
                                                  QString::fromLatin1(visited.at(pages).target)));
        const QList<PackageServer::Request> fetched = services.packageServer().requests();
        for (; packageRequests < fetched.size(); ++packageRequests) {
            const PackageServer::Request &request = fetched.at(packageRequests);
            // The query as it arrived, so that a signed one can be compared with the configured one by eye.
            const QByteArray query = request.query.isEmpty() ? QByteArray() : '?' + request.query;
            const QByteArray range = request.header("Range");
            say(QStringLiteral("package server: %1 %2%3%4")
                    .arg(QString::fromLatin1(request.method), QString::fromLatin1(request.path),
                         QString::fromLatin1(query),
                         range.isEmpty() ? QString() : QStringLiteral(" Range: ") + QString::fromLatin1(range)));
        }
        const qint64 bytes = services.packageServer().bodyBytesSent();
        if (bytes != bytesSeen) {
            bytesSeen = bytes;
            bytesStill.restart();
        } else if (bytes != bytesTold && bytesStill.elapsed() >= 1000) {
            bytesTold = bytes;
            say(QStringLiteral("package server: %1 body bytes sent in all (the package is %2 bytes)")
                    .arg(bytes)
                    .arg(packageSize));
        }
        const QList<PackageServer::Request> finished = services.packageServer().lastByteRequests();
        for (; lastBytes < finished.size(); ++lastBytes)
            say(QStringLiteral("package server: last byte to %1")
                    .arg(QString::fromLatin1(finished.at(lastBytes).header("User-Agent"))));
    });
    report.start(100);

    if (parser.isSet(QStringLiteral("stall-later"))) {
        QTimer *later = new QTimer(&app);
        QObject::connect(later, &QTimer::timeout, [&services, later] {
            const QList<PackageServer::Request> fetched = services.packageServer().requests();
            if (std::none_of(fetched.begin(), fetched.end(),
                             [](const PackageServer::Request &r) { return r.method == "GET"; }))
                return;
            later->stop();
            PackageServer::Faults stall;
            stall.stallAfterBytes = 0;
            services.packageServer().setFaults(QStringLiteral("/download/") + services.packageFileName(), stall);
            say(QStringLiteral("package server: stalls every later request"));
        });
        later->start(5);
    }

    // --away-at: the server goes away a while after the download began, then comes back.
    if (!awayAt.isEmpty()) {
        const int afterMs = awayAt.section(QLatin1Char(','), 0, 0).toInt();
        const int forMs = awayAt.section(QLatin1Char(','), 1, 1).toInt();
        QTimer *away = new QTimer(&app);
        QObject::connect(away, &QTimer::timeout, [&services, away, afterMs, forMs] {
            static QElapsedTimer sinceFirstGet;
            const QList<PackageServer::Request> fetched = services.packageServer().requests();
            const bool got = std::any_of(fetched.begin(), fetched.end(),
                                         [](const PackageServer::Request &r) { return r.method == "GET"; });
            if (!got)
                return;
            if (!sinceFirstGet.isValid())
                sinceFirstGet.start();
            if (sinceFirstGet.elapsed() < afterMs)
                return;
            away->stop();
            say(QStringLiteral("package server: going away for %1 ms").arg(forMs));
            services.packageServer().goAway(forMs);
        });
        away->start(50);
    }
    return app.exec();
}
