// The shared loopback peers themselves, checked through a plain QNetworkAccessManager: the download tests
// lean on these answers being exactly what they claim.
#include "core/qaesencryption.h"
#include "buildsettings.h"
#include "support/configservice.h"
#include "support/fakeproductpackage.h"
#include "support/testenv.h"
#include "support/nginxserver.h"
#include "support/packageserver.h"
#include "support/testcertificates.h"
#include "support/testdata.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What one request came back with. status stays 0 when no HTTP answer arrived, and body keeps
// whatever bytes came even when the request failed.
struct Fetched {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

// Sends a HEAD when verb is "HEAD" and a GET for any other verb text. An empty User-Agent, Range
// or Authorization argument adds no header. It then waits in a local event loop until the reply
// finishes or 20 seconds pass, whichever comes first.
Fetched fetch(QNetworkAccessManager &nam, const QString &url, const QByteArray &range = {},
              const QByteArray &verb = "GET", const QByteArray &authorization = {}, const QByteArray &userAgent = {})
{
    QNetworkRequest request{QUrl(url)};
    if (!userAgent.isEmpty())
        request.setRawHeader("User-Agent", userAgent);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    QNetworkReply *reply = verb == "HEAD" ? nam.head(request) : nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The timer's context is the loop, so a quit that fires after the loop is gone is dropped.
    // Without this timer, a peer that never answers would hang the test.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply not finished when the loop ended is reported as TimeoutError, whatever error() says
    // so far.
    f.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    f.body = reply->readAll();
    // Names are lower-cased so that lookups such as "content-length" match whatever case the peer
    // used.
    for (const auto &h : reply->rawHeaderPairs())
        f.headers.insert(h.first.toLower(), h.second);
    // Stops a transfer still running after a timeout before the reply is released, so that no more
    // data is read into it.
    reply->abort();
    reply->deleteLater();
    return f;
}

// One GET on a connection of its own, read off the wire: NoError when the whole body its Content-Length gives
// came, RemoteHostClosedError when the connection ended first. QNetworkAccessManager cannot tell a cut body for
// certain: when the peer's whole answer, its close included, is in before Qt's thread is back from writing the
// request (as on a busy machine), Qt ends the reply at the bytes it got without an error and sends the request
// once more on a new connection, which the peer counts as one request more.
Fetched fetchOffTheWire(quint16 port, const QByteArray &path, const QByteArray &userAgent)
{
    // A fresh result: status 0, NoError and an empty body, until the exchange below sets them.
    Fetched f;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A connection that is not made within 20 s gives ConnectionRefusedError, with status 0 and no
    // body.
    if (!socket.waitForConnected(20000)) {
        f.error = QNetworkReply::ConnectionRefusedError;
        return f;
    }
    // HTTP/1.1 needs the Host header. User-Agent is the only other header sent, and it is the one
    // the peer's per-agent faults go by.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nUser-Agent: "
                 + userAgent + "\r\n\r\n");
    // One deadline covers the whole exchange, not each read.
    const QDeadlineTimer deadline(20000);
    QByteArray received;
    // bodyStart stays -1 until the blank line ending the headers has arrived. length stays -1
    // while no Content-Length is known, so such a body can end only by close or deadline.
    int bodyStart = -1;
    qint64 length = -1;
    for (;;) {
        received += socket.readAll();
        // The header block is parsed once, the first time its closing blank line is in; later
        // passes only add body bytes.
        if (bodyStart < 0 && received.contains("\r\n\r\n")) {
            // Skips the four bytes of the blank line. If "\r\n\r\n" starts at index 100, the body
            // starts at 104.
            bodyStart = received.indexOf("\r\n\r\n") + 4;
            const QList<QByteArray> lines = received.left(bodyStart - 4).split('\n');
            // The status is the second space-separated field of the status line, so "HTTP/1.1 206
            // Partial Content" gives 206. A line with no second field gives 0.
            f.status = lines.first().split(' ').value(1).toInt();
            for (const QByteArray &line : lines.mid(1)) {
                // Lines split on '\n' still end in '\r', which trimmed() removes. A line with no
                // colon gives colon -1, so the whole line becomes both name and value.
                const int colon = line.indexOf(':');
                f.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            // A missing Content-Length gives -1, so the count check below never ends the loop and
            // only a close or the deadline can.
            length = f.headers.value("content-length", "-1").toLongLong();
        }
        // The peer keeps the connection open after a whole body, so its close tells of a cut.
        if (length >= 0 && received.size() - bodyStart >= length)
            break;
        // Checked only after the count, so a peer that sends the whole body and then closes still
        // counts as complete.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            f.error = QNetworkReply::RemoteHostClosedError;
            break;
        }
        if (deadline.hasExpired()) {
            f.error = QNetworkReply::TimeoutError;
            break;
        }
        // Waits at most the time left but never 0, nor -1, which would mean no timeout at all.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    // Body bytes are kept on a cut or timeout too, so callers can compare what came against the
    // start of the resource.
    if (bodyStart >= 0)
        f.body = received.mid(bodyStart);
    return f;
}

} // namespace

// Each case makes its own peer, so faults, counts and logs never carry over between cases. The
// shared manager is replaced by a local one where cached credentials or connections would change
// the outcome.
class tst_TestPeers : public QObject
{
    Q_OBJECT

private slots:
    // Makes the 300000-byte body once and writes it to big.bin. Cases can then serve the same
    // bytes either from memory or from a file.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_body = TestData::pattern(300000);
        QFile f(m_dir.filePath(QStringLiteral("big.bin")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(m_body), qint64(m_body.size()));
    }

    void range_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<bool>("ignoreRange");
        QTest::addColumn<bool>("noAcceptRanges");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("contentRange");

        const int n = 300000;
        for (bool file : {false, true}) {
            const char *src = file ? "file" : "memory";
            QTest::addRow("%s whole", src) << file << QByteArray() << false << false << 200 << 0 << n
                                           << QByteArray();
            QTest::addRow("%s open end", src) << file << QByteArray("bytes=1000-") << false << false << 206 << 1000
                                              << n - 1000 << QByteArray("bytes 1000-299999/300000");
            QTest::addRow("%s span", src) << file << QByteArray("bytes=70000-70009") << false << false << 206
                                          << 70000 << 10 << QByteArray("bytes 70000-70009/300000");
            QTest::addRow("%s past end", src) << file << QByteArray("bytes=300000-") << false << false << 416 << 0
                                              << 0 << QByteArray("bytes */300000");
            QTest::addRow("%s ignored", src) << file << QByteArray("bytes=1000-") << true << false << 200 << 0 << n
                                             << QByteArray();
            QTest::addRow("%s no range support", src) << file << QByteArray("bytes=1000-") << false << true << 200
                                                      << 0 << n << QByteArray();
        }
    }

    void range()
    {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, range);
        QFETCH(bool, ignoreRange);
        QFETCH(bool, noAcceptRanges);
        QFETCH(int, status);
        QFETCH(int, from);
        QFETCH(int, length);
        QFETCH(QByteArray, contentRange);

        PackageServer server;
        QVERIFY(server.isListening());
        if (fromFile)
            server.addFile(QStringLiteral("/pkg.bin"), m_dir.filePath(QStringLiteral("big.bin")));
        else
            server.addResource(QStringLiteral("/pkg.bin"), m_body);
        PackageServer::Faults faults;
        faults.ignoreRange = ignoreRange;
        faults.noAcceptRanges = noAcceptRanges;
        server.setFaults(QStringLiteral("/pkg.bin"), faults);

        // The query is on the URL to show that the peer matches the resource by path alone and
        // records the query apart.
        const Fetched f = fetch(m_nam, server.url(QStringLiteral("/pkg.bin?x=1")), range);
        QCOMPARE(f.status, status);
        // A 416 carries no slice of the body, so body and length are checked only for other
        // statuses.
        if (status != 416) {
            QCOMPARE(f.body, m_body.mid(from, length));
            QCOMPARE(f.headers.value("content-length"), QByteArray::number(length));
        }
        QCOMPARE(f.headers.value("content-range"), contentRange);
        // Accept-Ranges is still sent when ignoreRange makes the peer answer 200; only
        // noAcceptRanges removes it.
        QCOMPARE(f.headers.value("accept-ranges"), noAcceptRanges ? QByteArray() : QByteArray("bytes"));

        // Exactly one request must reach the peer; a resend by Qt would show up in this count.
        QCOMPARE(server.requestCount(), 1);
        const PackageServer::Request seen = server.requests().first();
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.path, QByteArray("/pkg.bin"));
        QCOMPARE(seen.query, QByteArray("x=1"));
        // The peer saw the Range header exactly as sent. For the whole-body rows both sides are
        // empty.
        QCOMPARE(seen.header("range"), range);
    }

    void head()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/setup.exe"), m_body, "attachment; filename=\"setup 2.exe\"");
        // HEAD must carry the GET's Content-Length and the Content-Disposition given to
        // addResource, but no body.
        const Fetched f = fetch(m_nam, server.url(QStringLiteral("/setup.exe")), {}, "HEAD");
        QCOMPARE(f.status, 200);
        QVERIFY(f.body.isEmpty());
        QCOMPARE(f.headers.value("content-length"), QByteArray::number(m_body.size()));
        QCOMPARE(f.headers.value("content-disposition"), QByteArray("attachment; filename=\"setup 2.exe\""));
        QCOMPARE(server.requests().first().method, QByteArray("HEAD"));
    }

    void cutAfterBytes()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), m_body);
        PackageServer::Faults faults;
        faults.cutAfterBytes = 100000;
        // times = 1 limits the cut to the first request; this fault is given without a path.
        faults.times = 1;
        server.setFaults(faults);

        const Fetched cut = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")));
        QCOMPARE(cut.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(cut.body, m_body.left(100000));
        // The cut reply still announced the full length, which is how a client can tell that its
        // body was cut short.
        QCOMPARE(cut.headers.value("content-length"), QByteArray::number(m_body.size()));

        // The fault was for one request only; a resume gets the rest.
        const Fetched rest = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")), "bytes=100000-");
        QCOMPARE(rest.error, QNetworkReply::NoError);
        // The two pieces join to the whole body, so the resume began exactly at byte 100000.
        QCOMPARE(cut.body + rest.body, m_body);
    }

    void engineFaults()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), m_body);
        PackageServer::Faults everyone;
        everyone.noAcceptRanges = true;
        server.setFaults(QStringLiteral("/pkg.bin"), everyone);
        // The engine's faults copy the resource's lack of Accept-Ranges and add a one-time cut
        // after 100000 bytes. The clients below differ only in their user agent.
        PackageServer::Faults engine = everyone;
        engine.cutAfterBytes = 100000;
        engine.times = 1;
        server.setEngineFaults(QStringLiteral("/pkg.bin"), engine);
        const QString url = server.url(QStringLiteral("/pkg.bin"));

        // Another client gets the resource's own faults only, before and after the engine's.
        const Fetched other = fetch(m_nam, url, {}, "GET", {}, "Wget/1.21");
        QCOMPARE(other.error, QNetworkReply::NoError);
        QCOMPARE(other.body, m_body);
        QVERIFY(!other.headers.contains("accept-ranges"));
        // Read off the wire, because QNetworkAccessManager may end a cut body without an error and
        // resend the request, which would hide the cut.
        const Fetched cut = fetchOffTheWire(server.port(), "/pkg.bin", "aria2/1.36.0");
        QCOMPARE(cut.error, QNetworkReply::RemoteHostClosedError);
        QCOMPARE(cut.body, m_body.left(100000));
        QVERIFY(!cut.headers.contains("accept-ranges"));
        QCOMPARE(fetch(m_nam, url, {}, "GET", {}, "Wget/1.21").body, m_body);
        // The engine's own lapsed: it gets the resource's faults again.
        const Fetched again = fetch(m_nam, url, {}, "GET", {}, "aria2/1.36.0");
        QCOMPARE(again.body, m_body);
        QVERIFY(!again.headers.contains("accept-ranges"));
        // Two GETs with the engine's agent were made in all: the cut one and the later whole one.
        QCOMPARE(server.engineGets(), 2);
    }

    void corruptByteAt()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), m_body);
        PackageServer::Faults faults;
        faults.corruptByteAt = 200000;
        // times = 2 covers the whole GET and the range request that follow, so the third GET gets
        // the body unchanged.
        faults.times = 2;
        server.setFaults(faults);

        QByteArray damaged = m_body;
        // The expected damage is the byte at 200000 with every bit flipped.
        damaged[200000] = char(~damaged.at(200000));
        const Fetched whole = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")));
        QCOMPARE(whole.error, QNetworkReply::NoError);
        QCOMPARE(whole.body, damaged);
        // A range's piece carries the byte at its place in the resource, under the resource's validators.
        const Fetched piece = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")), "bytes=199990-200009");
        QCOMPARE(piece.status, 206);
        // The 20 bytes from 199990 hold the damaged byte at offset 10.
        QCOMPARE(piece.body, damaged.mid(199990, 20));
        // The piece carries the whole answer's ETag, so a client sees no change of resource
        // despite the damage.
        QCOMPARE(piece.headers.value("etag"), whole.headers.value("etag"));
        // The fault lapsed: the body as it is.
        QCOMPARE(fetch(m_nam, server.url(QStringLiteral("/pkg.bin"))).body, m_body);
    }

    void noContentLength_data()
    {
        QTest::addColumn<int>("framing");
        QTest::addColumn<QByteArray>("transferEncoding");
        // The framing enum goes through the test table as an int and is turned back into the enum
        // in the test.
        QTest::addRow("chunked") << int(PackageServer::Faults::Framing::Chunked) << QByteArray("chunked");
        QTest::addRow("close-delimited") << int(PackageServer::Faults::Framing::CloseDelimited) << QByteArray();
    }

    void noContentLength()
    {
        QFETCH(int, framing);
        QFETCH(QByteArray, transferEncoding);
        PackageServer server;
        server.addFile(QStringLiteral("/pkg.bin"), m_dir.filePath(QStringLiteral("big.bin")));
        PackageServer::Faults faults;
        faults.framing = PackageServer::Faults::Framing(framing);
        server.setFaults(QStringLiteral("/pkg.bin"), faults);

        const Fetched f = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")));
        // Either framing must still deliver all 300000 bytes without error. Chunked names itself
        // in Transfer-Encoding, while close-delimited sends no such header and ends the body by
        // closing.
        QCOMPARE(f.error, QNetworkReply::NoError);
        QVERIFY(!f.headers.contains("content-length"));
        QCOMPARE(f.headers.value("transfer-encoding"), transferEncoding);
        QCOMPARE(f.body, m_body);
    }

    void statusAndAuth_data()
    {
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        // The Basic header for the user and password that the credential rows set on the peer.
        const QByteArray good = "Basic " + QByteArray("pkg:s3cret").toBase64();
        QTest::addRow("404") << 404 << QByteArray() << 404;
        QTest::addRow("500") << 500 << QByteArray() << 500;
        QTest::addRow("no credentials") << 0 << QByteArray() << 401;
        QTest::addRow("wrong password") << 0 << ("Basic " + QByteArray("pkg:wrong").toBase64()) << 401;
        QTest::addRow("right credentials") << 0 << good << 200;
    }

    void statusAndAuth()
    {
        QFETCH(int, faultStatus);
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), "payload");
        PackageServer::Faults faults;
        faults.status = faultStatus;
        // A status of 0 forces no status; those rows instead make the peer require Basic
        // credentials, so a missing or wrong password gets 401.
        if (faultStatus == 0) {
            faults.user = "pkg";
            faults.password = "s3cret";
        }
        server.setFaults(faults);

        // A fresh manager each time: Qt would otherwise replay cached credentials.
        QNetworkAccessManager nam;
        const Fetched f = fetch(nam, server.url(QStringLiteral("/pkg.bin")), {}, "GET", authorization);
        QCOMPARE(f.status, status);
        if (status == 200)
            QCOMPARE(f.body, QByteArray("payload"));
        // A 401 must name the realm, which is the challenge a client answers.
        if (status == 401)
            QCOMPARE(f.headers.value("www-authenticate"), QByteArray("Basic realm=\"packages\""));
    }

    void concurrentRanges()
    {
        PackageServer server;
        server.addFile(QStringLiteral("/pkg.bin"), m_dir.filePath(QStringLiteral("big.bin")));
        PackageServer::Faults faults;
        // The delay holds back each first byte, so all six requests are outstanding at once.
        faults.firstByteDelayMs = 50; // keeps every request in flight together
        server.setFaults(faults);

        const int parts = 6;
        // With 300000 bytes, step is 50000. Part i asks bytes i*50000 to (i+1)*50000-1, and the
        // last part runs to 299999, so any remainder of the division is not lost.
        const int step = m_body.size() / parts;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < parts; ++i) {
            const int last = i == parts - 1 ? m_body.size() - 1 : (i + 1) * step - 1;
            QNetworkRequest request{QUrl(server.url(QStringLiteral("/pkg.bin")))};
            // QByteArray has no arg(), so the numbers are put in by replacing the %1 and %2
            // markers.
            request.setRawHeader("Range", QByteArray("bytes=%1-%2").replace("%1", QByteArray::number(i * step))
                                               .replace("%2", QByteArray::number(last)));
            replies.append(m_nam.get(request));
        }
        // The test goes on only once the peer has seen all six requests.
        QVERIFY(server.waitForRequests(parts));
        for (QNetworkReply *r : replies)
            QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 20000);
        QByteArray joined;
        for (QNetworkReply *r : replies) {
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
            // Replies are joined in request order, so the hash matches only if each reply carried
            // its own range.
            joined += r->readAll();
            r->deleteLater();
        }
        QCOMPARE(QCryptographicHash::hash(joined, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(m_body, QCryptographicHash::Sha256));
    }

    // The faults the download supervision leans on: a throttled body (timed here only to show the throttle
    // is on, against the same body unthrottled), a stall, going away and coming back on the same port, and
    // the log of the ranges asked.
    void throttle()
    {
        PackageServer server;
        // Only the first 60000 bytes are served, which keeps the throttled wait short.
        server.addResource(QStringLiteral("/pkg.bin"), m_body.left(60000));
        PackageServer::Faults faults;
        faults.bytesPerSecond = 100000;
        server.setFaults(faults);
        QElapsedTimer clock;
        clock.start();
        const Fetched f = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")));
        QCOMPARE(f.body, m_body.left(60000));
        // 60000 bytes at 100000 per second cannot arrive sooner than about 0.6 s.
        QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
    }

    void stallAfterBytes()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), m_body);
        PackageServer::Faults faults;
        // After 1000 bytes the peer sends nothing more and keeps the connection open. The reply
        // must then still be running, which is what a stall looks like to a client.
        faults.stallAfterBytes = 1000;
        server.setFaults(faults);
        QNetworkReply *reply = m_nam.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/pkg.bin")))));
        QByteArray received;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
        // QTRY_COMPARE spins the event loop, so readyRead can fire and fill received.
        QTRY_COMPARE(received, m_body.left(1000));
        QVERIFY(reply->isRunning());
        // Aborted by hand, because the stalled body would never finish on its own.
        reply->abort();
        reply->deleteLater();
    }

    void goAwayAndComeBack()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), "payload");
        const quint16 port = server.port();
        // goAway with no argument stays away until comeBack; meanwhile connections to the port are
        // refused.
        QVERIFY(server.goAway());
        QVERIFY(server.isAway());
        QNetworkAccessManager nam;
        QCOMPARE(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).error, QNetworkReply::ConnectionRefusedError);
        QVERIFY(server.comeBack());
        // The peer returns on the same port, so URLs made before it went away still reach it.
        QCOMPARE(server.port(), port);
        QCOMPARE(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).body, QByteArray("payload"));

        // Away for a while, then back by itself on the same port.
        QVERIFY(server.goAway(300));
        QCOMPARE(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).error, QNetworkReply::ConnectionRefusedError);
        QTRY_VERIFY(!server.isAway());
        QCOMPARE(server.port(), port);
        QCOMPARE(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).body, QByteArray("payload"));
    }

    void dropConnectionThenServe()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), "payload");
        PackageServer::Faults faults;
        faults.dropConnection = true;
        // skip = 1 serves the first request untouched before the drops begin.
        faults.skip = 1;
        faults.times = 2; // Qt resends once on a connection closed before any answer
        server.setFaults(faults);
        QNetworkAccessManager nam;
        QCOMPARE(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).body, QByteArray("payload"));
        QVERIFY(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).error != QNetworkReply::NoError);
        // Both drops were used up by the second GET and Qt's resend of it, so this GET is served
        // again.
        QCOMPARE(fetch(nam, server.url(QStringLiteral("/pkg.bin"))).body, QByteArray("payload"));
    }

    void validatorsAndRangeLog()
    {
        PackageServer server;
        server.addResource(QStringLiteral("/pkg.bin"), m_body);
        // After one request, the resource is replaced by its first 5000 bytes.
        server.replaceAfter(QStringLiteral("/pkg.bin"), 1, m_body.left(5000));
        const Fetched first = fetch(m_nam, server.url(QStringLiteral("/pkg.bin")), "bytes=0-9");
        const QByteArray etag = first.headers.value("etag");
        // The ETag is a quoted string, as HTTP requires, and Last-Modified is sent with it.
        QVERIFY(etag.startsWith('"'));
        QVERIFY(!first.headers.value("last-modified").isEmpty());
        // The resource was replaced: a range on the old tag gets the whole new body.
        QNetworkRequest request{QUrl(server.url(QStringLiteral("/pkg.bin")))};
        request.setRawHeader("Range", "bytes=10-");
        request.setRawHeader("If-Range", etag);
        // The old ETag no longer matches after the swap, so If-Range makes the peer answer 200
        // with the whole new body instead of a 206 range.
        QNetworkReply *reply = m_nam.get(request);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->readAll(), m_body.left(5000));
        reply->deleteLater();
        // The range log holds one line per request, with method, path, Range and If-Range;
        // If-Range is empty when it was not sent.
        QCOMPARE(server.rangeLog(), (QStringList{QStringLiteral("GET /pkg.bin Range: bytes=0-9 If-Range: "),
                                                 QStringLiteral("GET /pkg.bin Range: bytes=10- If-Range: ") + QString::fromLatin1(etag)}));
    }

    void nginxRange()
    {
        // The text is extra server configuration that adds a Content-Disposition header to answers
        // under /named/. The case then checks the same range answers against a real server.
        NginxServer nginx("location /named/ { add_header Content-Disposition 'attachment; filename=\"p.bin\"'; }");
        if (!nginx.available())
            KW_SKIP_UNLESS_CI(nginx.reason());
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("big.bin")),
                            nginx.documentRoot() + QStringLiteral("/pkg.bin")));
        QVERIFY(QDir(nginx.documentRoot()).mkpath(QStringLiteral("named")));
        QVERIFY(QFile::copy(m_dir.filePath(QStringLiteral("big.bin")),
                            nginx.documentRoot() + QStringLiteral("/named/pkg.bin")));

        const Fetched whole = fetch(m_nam, nginx.url(QStringLiteral("pkg.bin")));
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, m_body);

        const Fetched part = fetch(m_nam, nginx.url(QStringLiteral("pkg.bin")), "bytes=1000-");
        QCOMPARE(part.status, 206);
        QCOMPARE(part.headers.value("content-range"), QByteArray("bytes 1000-299999/300000"));
        QCOMPARE(part.body, m_body.mid(1000));

        // HEAD on /named/ must carry the header the configuration added, with the file's full
        // length.
        const Fetched named = fetch(m_nam, nginx.url(QStringLiteral("named/pkg.bin")), {}, "HEAD");
        QCOMPARE(named.headers.value("content-disposition"), QByteArray("attachment; filename=\"p.bin\""));
        QCOMPARE(named.headers.value("content-length"), QByteArray::number(m_body.size()));
    }

    // The configuration service's answers, read back as the installer reads them: "data" decoded from
    // Base64 and decrypted with the installer's own AES code and the build's key and vector texts.
    void configService_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("plain"); // expected decrypted "data" (null: body compared as given)

        const QJsonObject config{{QStringLiteral("appName"), QStringLiteral("Kestrowan")},
                                 {QStringLiteral("version"), QStringLiteral("2.0.1")},
                                 {QStringLiteral("proxy"), true}};
        const QByteArray configText = QJsonDocument(config).toJson(QJsonDocument::Compact);
        QTest::newRow("configuration") << "configuration" << configText << 200 << configText;
        // The length 21 keeps the NUL and "tail" in the bytes; without it the array would end at
        // the NUL.
        QTest::newRow("plain text with a NUL") << "plain" << QByteArray("{\"appName\":\"A\"}\0tail", 21) << 200
                                               << QByteArray("{\"appName\":\"A\"}\0tail", 21);
        // Exactly 16 bytes is one AES block, so PKCS7 padding adds a whole extra block that has to
        // be stripped again.
        QTest::newRow("plain text of one whole block") << "plain" << QByteArray(16, 'x') << 200 << QByteArray(16, 'x');
        // Rows with a null plain skip decryption; for them the data string or the body is compared
        // as given.
        QTest::newRow("data as given") << "data" << QByteArray("not base64 at all") << 200 << QByteArray();
        QTest::newRow("reply body as given") << "body" << QByteArray("garbage\x01") << 200 << QByteArray();
        QTest::newRow("404") << "notFound" << QByteArray() << 404 << QByteArray();
        // A dropped connection gets no HTTP answer, so the status attribute reads 0.
        QTest::newRow("dropped connection") << "drop" << QByteArray() << 0 << QByteArray();
    }

    void configService()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, given);
        QFETCH(int, status);
        QFETCH(QByteArray, plain);

        ConfigService service;
        QVERIFY(service.isListening());
        if (kind == QLatin1String("configuration"))
            service.setConfiguration(QJsonDocument::fromJson(given).object());
        else if (kind == QLatin1String("plain"))
            service.setPlainText(given);
        else if (kind == QLatin1String("data"))
            service.setDataText(given);
        else if (kind == QLatin1String("body"))
            service.setReplyBody(given);
        else if (kind == QLatin1String("notFound"))
            service.setMode(ConfigService::Mode::NotFound);
        else
            service.setMode(ConfigService::Mode::Drop);

        QNetworkRequest request{QUrl(service.url())};
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The service serves TLS under the shared test CA, which is added to the defaults so that
        // its certificate verifies.
        tls.setCaCertificates(QSslCertificate::fromPath(TestCertificates::shared().caCertificate()));
        request.setSslConfiguration(tls);
        QNetworkAccessManager nam;
        // A POST with an empty body; the service's recorded bodies must show it empty.
        QNetworkReply *reply = nam.post(request, QByteArray());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(reply->isFinished());
        const QByteArray body = reply->readAll();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        if (kind == QLatin1String("drop"))
            QVERIFY2(reply->error() != QNetworkReply::NoError, "a dropped connection must fail");
        reply->deleteLater();
        // Qt sends a request again on a connection that closed before answering, so a drop is seen more than once.
        if (kind == QLatin1String("drop"))
            QVERIFY(service.requestCount() >= 1);
        else
            QCOMPARE(service.requestCount(), 1);
        QCOMPARE(service.requestBodies().value(0), QByteArray());

        // data is the string under "data" in the JSON body; a body that is not a JSON object gives
        // an empty one.
        const QByteArray data = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toString().toUtf8();
        if (kind == QLatin1String("data"))
            QCOMPARE(data, given);
        if (kind == QLatin1String("body"))
            QCOMPARE(body, given);
        if (plain.isNull())
            return;
        // The service's own encrypt must give exactly the text seen. Base64 decoding and
        // AES-256-CBC decryption with the build's key and vector must then give plain back once
        // PKCS7 padding is stripped.
        QCOMPARE(data, ConfigService::encrypt(plain));
        const QByteArray decrypted = QAESEncryption::decryptData(
            QAESEncryption::AES_256, QAESEncryption::CBC, QByteArray::fromBase64(data), QByteArray(BuildSettings::aesKey),
            QByteArray(BuildSettings::aesIv), QAESEncryption::ISO);
        QCOMPARE(QAESEncryption::stripPadding(decrypted, QAESEncryption::PKCS7), plain);
    }

    // The fake product package run the way the installer runs it: its arguments, the product it leaves
    // behind (which records its starts) and the marker; wrong arguments install nothing.
    void fakeProductPackage_data()
    {
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("installs");

        const QStringList four{QStringLiteral("/S"), QStringLiteral("-path="), QStringLiteral("INSTALL"),
                               QStringLiteral("-language=English")};
        QTest::newRow("four arguments") << "Kestrowan" << four << true;
        QTest::newRow("name with a quote and a space") << "Kes trowan's" << four << true;
        QTest::newRow("without /S") << "Kestrowan" << QStringList(four.mid(1)) << false;
        QTest::newRow("no language")
            << "Kestrowan" << QStringList{four[0], four[1], four[2], QStringLiteral("-language=")} << false;
    }

    void fakeProductPackage()
    {
        QFETCH(QString, appName);
        QFETCH(QStringList, arguments);
        QFETCH(bool, installs);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString installDir = dir.filePath(QStringLiteral("opt/") + appName);
        const QString marker = dir.filePath(QStringLiteral("data/") + appName + QStringLiteral(".conf"));
        const QString package = dir.filePath(QStringLiteral("pkg.exe"));
        // write gives the package's MD5 in hex, which must equal a hash of the file as it lies on
        // disk.
        const QByteArray md5 = FakeProductPackage::write(package, appName, marker);
        QVERIFY(!md5.isEmpty());
        QFile written(package);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(md5, QCryptographicHash::hash(written.readAll(), QCryptographicHash::Md5).toHex());
        // Made executable by its owner so that QProcess can start it.
        QVERIFY(written.setPermissions(written.permissions() | QFile::ExeOwner));
        // The INSTALL placeholder argument becomes the real install folder, which stays an
        // argument of its own after "-path=".
        arguments.replaceInStrings(QStringLiteral("INSTALL"), installDir);

        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAKE_PACKAGE_DELAY"), QStringLiteral("0"));
        run.setProcessEnvironment(env);
        run.start(package, arguments);
        QVERIFY(run.waitForFinished(20000));
        // Success is judged by exit code 0 alone; a wrong argument list must give any other code
        // and leave neither marker nor product.
        QCOMPARE(run.exitCode() == 0, installs);

        const QString product = QDir(installDir).filePath(appName + QStringLiteral(".exe"));
        QCOMPARE(QFile::exists(marker), installs);
        QCOMPARE(QFile::exists(product), installs);
        if (!installs)
            return;
        QFile args(FakeProductPackage::argumentsFile(installDir));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The package records each argument on its own line, each ending in a newline.
        QCOMPARE(QString::fromUtf8(args.readAll()), arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));

        // The product is started twice, once with no arguments and once with "a b" and "c". Each
        // start appends "started" and its arguments, joined by spaces, as one line.
        for (const QStringList &productArguments : {QStringList(), QStringList{QStringLiteral("a b"), QStringLiteral("c")}}) {
            QProcess start;
            start.start(product, productArguments);
            QVERIFY(start.waitForFinished(20000));
            QCOMPARE(start.exitCode(), 0);
        }
        QFile starts(FakeProductPackage::startsFile(installDir));
        QVERIFY(starts.open(QIODevice::ReadOnly));
        QCOMPARE(starts.readAll(), QByteArray("started\nstarted a b c\n"));
    }

private:
    // Holds big.bin for the whole run; m_body keeps the same bytes for comparisons.
    QTemporaryDir m_dir;
    QByteArray m_body;
    // Shared across cases. Cases that depend on fresh credentials or connections make their own
    // manager instead.
    QNetworkAccessManager m_nam;
};

// No GUI application object is made; the network classes used here need only the core event loop.
QTEST_GUILESS_MAIN(tst_TestPeers)
#include "tst_testpeers.moc"
