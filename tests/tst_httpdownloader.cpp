// Downloads with a header probe and resume, against the package server and against nginx.
#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "support/nginxserver.h"
#include "support/packageserver.h"
#include "support/testdata.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

#include <memory>

using namespace Wirelet;

namespace {

// Whether the file now holds `content` (KW_STEP).
bool writeFile(const QString &path, const QByteArray &content)
{
    return TestEnv::checked([&] {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        QCOMPARE(file.write(content), qint64(content.size()));
    });
}

bool openHere(const QString &path);

// Stands in for the home window: the same three slots, plus the name announcement.
class Caller : public QObject
{
    Q_OBJECT
public:
    QList<QPair<qint64, qint64>> progress;
    QStringList succeeded;
    QStringList failed;
    QStringList names;
    bool openWhenFinished = false;

    void bind(HttpRequest &request)
    {
        request.bindSlot(DownloadFileProgress, this, "1onDownloadProgress(qint64, qint64)")
            .bindSlot(DownloadFileFinished, this, "1onDownloadSuccess(QString)")
            .bindSlot(DownloadFileError, this, "1onDownloadFailed(QString)")
            .bindSlot(DownloadFileNameChanged, this, "1onNameChanged(QString)");
    }
    bool done() const { return !succeeded.isEmpty() || !failed.isEmpty(); }

public slots:
    void onDownloadProgress(qint64 received, qint64 total) { progress << qMakePair(received, total); }
    void onDownloadSuccess(QString file)
    {
        succeeded << file;
        // The hearer may run the file at once: nothing of this process may hold it open for writing then.
        openWhenFinished = openHere(file);
    }
    void onDownloadFailed(QString error) { failed << error; }
    void onNameChanged(QString name) { names << name; }
};

// Whether a descriptor of this process refers to the file at `path`.
bool openHere(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    }
    return false;
}

} // namespace

class tst_HttpDownloader : public QObject
{
    Q_OBJECT

    const QByteArray body = TestData::pattern(300000);
    PackageServer package;
    std::unique_ptr<NginxServer> nginx;
    std::unique_ptr<QTemporaryDir> dir;

    // The package served as "pkg.bin" by the named server.
    QString packageUrl(const QString &server)
    {
        if (server == QLatin1String("nginx"))
            return nginx->url(QStringLiteral("pkg.bin"));
        return package.url(QStringLiteral("/pkg.bin"));
    }
    bool skipNginx(const QString &server) { return server == QLatin1String("nginx") && !nginx->available(); }

    // Runs one download the way the home window does, until it reports success or failure.
    void download(Caller &caller, const QString &url, const QString &path, bool resume = true,
                  const QString &directory = QString(), int stallTimeout = 30000, qint64 expectedBytes = 0)
    {
        HttpClient client;
        HttpRequest request = client.get(url);
        request.download(path);
        request.downloadSettings.resumeEnabled = resume;
        request.downloadSettings.directory = directory;
        request.downloadSettings.stallTimeout = stallTimeout;
        request.downloadSettings.expectedBytes = expectedBytes;
        caller.bind(request);
        HttpResponse *response = request.exec();
        QVERIFY(response);
        QVERIFY(QTest::qWaitFor([&caller] { return caller.done(); }, 30000));
        // The transfer is over once its outcome is out: anything reported late would show up here.
        QNetworkReply *reply = response->request.reply;
        if (reply)
            QTRY_VERIFY(reply->isFinished());
        QCoreApplication::processEvents();
        // The probe is over and gone; the process-wide manager keeps nothing of it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(HttpClient::instance()->findChildren<QNetworkReply *>(), QList<QNetworkReply *>());
    }

    QStringList nginxLog() const
    {
        QStringList lines = QString::fromLatin1(TestData::fileContent(nginx->accessLogPath())).split('\n', Qt::SkipEmptyParts);
        return lines;
    }

    QList<QByteArray> rangesAsked() const
    {
        QList<QByteArray> ranges;
        for (const PackageServer::Request &request : package.requests())
            ranges << request.header("Range");
        return ranges;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(package.isListening());
        package.addResource(QStringLiteral("/pkg.bin"), body);
        nginx.reset(new NginxServer);
        if (nginx->available())
            KW_STEP(writeFile(nginx->documentRoot() + QStringLiteral("/pkg.bin"), body));
    }
    void init()
    {
        package.clearFaults();
        package.clearRequests();
        dir.reset(new QTemporaryDir);
        if (nginx->available())
            QFile(nginx->accessLogPath()).resize(0);
    }

    // One row per way a server or a disk can let a download down: the package server plays the fault, and the
    // download must end with exactly one outcome and the right bytes on disk.
    void outcomes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("existing");   // the file before; "<none>" for no file
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QByteArray>("after");       // the file afterwards; "<none>" for no file
        QTest::addColumn<QString>("errorText");      // a part of the error text
        const QByteArray none("<none>");
        const QByteArray other = TestData::pattern(250000).mid(7);
        QTest::newRow("complete") << "complete" << none << true << body << QString();
        QTest::newRow("200 to Range") << "ignoreRange" << body.left(1000) << true << body << QString();
        QTest::newRow("short transfer") << "cut" << none << false << body.left(120000) << "error: ";
        QTest::newRow("error page") << "status404" << body.left(1000) << false << body.left(1000) << "error: ";
        QTest::newRow("length grows between probe and request") << "grows" << none << true << body << QString();
        QTest::newRow("resource changed under a partial file, ETag") << "changed" << other.left(1000) << true << body
                                                                     << QString();
        QTest::newRow("resource changed under a partial file, Last-Modified only")
            << "changedNoEtag" << other.left(1000) << true << body << QString();
        // Nothing tells whether the server's resource is still the one the part came from: the part is
        // continued all the same (a changed package shows in its digest, which the caller checks).
        QTest::newRow("no validator: the part is continued") << "noValidator" << other.left(1000) << true
                                                              << other.left(1000) + body.mid(1000) << QString();
        QTest::newRow("headers then silence") << "stallHeaders" << none << false << none
                                              << "error: no data received for 0.4 s";
        QTest::newRow("part of the body then silence") << "stallBody" << none << false << body.left(100000)
                                                        << "error: no data received for 0.4 s";
        QTest::newRow("a name the file system refuses") << "longName" << none << false << none << "Non-Writable";
        QTest::newRow("no-length probe over a partial file") << "chunked" << body.left(1000) << true << body << QString();
        // The server answers the resume with a 206 of another part of the file: it cannot be placed after the
        // part on disk, so the download fails and the file is emptied for the next attempt to write it whole.
        QTest::newRow("206 starting before the part's end") << "rangeEarlier" << body.left(1000) << false
                                                             << QByteArray() << "unexpected range bytes 0-298999/";
        QTest::newRow("206 starting past the part's end") << "rangeLater" << body.left(1000) << false << QByteArray()
                                                           << "unexpected range bytes 2000-299999/";
        // The resume's 206 names the rest of the file, but its body (delimited by the connection's close) ends
        // cleanly well before: what came is kept for the next attempt, and the download has not finished.
        QTest::newRow("206 ending cleanly before its range's end") << "shortRange" << body.left(1000) << false
                                                                   << body.left(101000)
                                                                   << "transfer ended at 101000 of 300000 bytes";
        // The whole body takes several times the stall limit, while bytes keep coming well within it.
        QTest::newRow("slow but steady body") << "slowBody" << none << true << body << QString();
    }
    void outcomes()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, existing);
        QFETCH(bool, succeeds);
        QFETCH(QByteArray, after);
        QFETCH(QString, errorText);
        const QString servedAt = QStringLiteral("/outcome-%1.bin").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QByteArray other = TestData::pattern(250000).mid(7);
        PackageServer::Faults faults;
        package.addResource(servedAt, body);
        QString path = dir->filePath(QStringLiteral("pkg.bin"));
        if (fault == QLatin1String("ignoreRange")) {
            faults.ignoreRange = true;
        } else if (fault == QLatin1String("cut")) {
            faults.cutAfterBytes = 120000;
        } else if (fault == QLatin1String("status404")) {
            faults.status = 404;
        } else if (fault == QLatin1String("grows")) {
            package.addResource(servedAt, body.left(1000));
            package.replaceAfter(servedAt, 1, body);
        } else if (fault.startsWith(QLatin1String("changed"))) {
            package.addResource(servedAt, other);
            package.replaceAfter(servedAt, 1, body);
            faults.noEtag = fault == QLatin1String("changedNoEtag");
        } else if (fault == QLatin1String("noValidator")) {
            faults.noEtag = true;
            faults.noLastModified = true;
        } else if (fault == QLatin1String("stallHeaders") || fault == QLatin1String("stallBody")) {
            faults.stallAfterBytes = fault == QLatin1String("stallHeaders") ? 0 : 100000;
            faults.skip = 1; // the probe is answered
        } else if (fault == QLatin1String("longName")) {
            path = dir->filePath(QString(300, QLatin1Char('n')));
        } else if (fault == QLatin1String("chunked")) {
            faults.framing = PackageServer::Faults::Framing::Chunked;
        } else if (fault.startsWith(QLatin1String("range"))) {
            faults.rangeStartShift = fault == QLatin1String("rangeEarlier") ? -1000 : 1000;
        } else if (fault == QLatin1String("shortRange")) {
            faults.framing = PackageServer::Faults::Framing::CloseDelimited;
            faults.cutAfterBytes = 100000;
            faults.skip = 1; // the probe is answered with the length
        } else if (fault == QLatin1String("slowBody")) {
            // About 2 s for the body against the 0.4 s limit, in pieces 50 ms apart.
            faults.bytesPerSecond = 150000;
        }
        package.setFaults(servedAt, faults);
        if (existing != "<none>")
            KW_STEP(writeFile(path, existing));

        // A signed query keeps its escapes in what the error names ("%3D" is no placeholder of the text).
        const QString query = fault == QLatin1String("rangeEarlier") ? QStringLiteral("?sig=ab%3Dcd%2B") : QString();

        QElapsedTimer clock;
        clock.start();
        Caller caller;
        download(caller, package.url(servedAt) + query, path, true, QString(), 400);
        qInfo("%s: %lld ms, requests: %s", QTest::currentDataTag(), clock.elapsed(),
              qPrintable(package.rangeLog().join(QLatin1String("; "))));

        // Exactly one outcome.
        QCOMPARE(caller.succeeded.size() + caller.failed.size(), 1);
        if (succeeds) {
            QCOMPARE(caller.succeeded, QStringList{path});
            QCOMPARE(caller.progress.last(), qMakePair(qint64(after.size()), qint64(after.size())));
        } else {
            QCOMPARE(caller.succeeded, QStringList());
            QVERIFY2(caller.failed.first().contains(errorText), qPrintable(caller.failed.first()));
            QVERIFY2(caller.failed.first().contains(query), qPrintable(caller.failed.first()));
        }
        if (after == "<none>")
            QVERIFY(!QFile::exists(path));
        else
            QCOMPARE(TestData::fileContent(path), after);
    }

    // The caller knows the package's length (from its own size probe). However the server frames the body
    // and whatever it sends after it, the file gets that many bytes at most, is closed before the outcome is
    // heard, and the transfer stops there.
    void expectedLength_data()
    {
        QTest::addColumn<int>("framing");      // PackageServer::Faults::Framing
        QTest::addColumn<int>("pauseMs");      // before the filler that follows the body; -1: no filler
        QTest::addColumn<qint64>("expected");  // relative to the body's length
        QTest::addColumn<bool>("succeeds");
        const int close = int(PackageServer::Faults::Framing::CloseDelimited);
        const int chunked = int(PackageServer::Faults::Framing::Chunked);
        const int length = int(PackageServer::Faults::Framing::ContentLength);
        QTest::newRow("close-delimited, filler after a pause") << close << 2000 << qint64(0) << true;
        QTest::newRow("chunked, filler after a pause") << chunked << 2000 << qint64(0) << true;
        QTest::newRow("close-delimited, filler at once") << close << 0 << qint64(0) << true;
        QTest::newRow("chunked, filler at once") << chunked << 0 << qint64(0) << true;
        QTest::newRow("own length, the same") << length << -1 << qint64(0) << true;
        QTest::newRow("own length, longer than expected") << length << -1 << qint64(-1000) << true;
        // A body without a length that ends before the expected one is not the whole resource.
        QTest::newRow("close-delimited, ends short") << close << -1 << qint64(1000) << false;
    }
    void expectedLength()
    {
        QFETCH(int, framing);
        QFETCH(int, pauseMs);
        QFETCH(qint64, expected);
        QFETCH(bool, succeeds);
        const QString servedAt = QStringLiteral("/expected.bin");
        package.addResource(servedAt, body);
        PackageServer::Faults faults;
        faults.framing = PackageServer::Faults::Framing(framing);
        if (pauseMs >= 0) {
            faults.overrunBytes = qint64(64) << 20;
            faults.overrunPauseMs = pauseMs;
        }
        package.setFaults(servedAt, faults);
        const qint64 length = body.size() + expected;
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));

        Caller caller;
        download(caller, package.url(servedAt), path, true, QString(), 30000, length);
        QCOMPARE(caller.succeeded.size() + caller.failed.size(), 1);
        if (succeeds) {
            QCOMPARE(caller.succeeded, QStringList{path});
            QVERIFY(!caller.openWhenFinished);
            // The transfer's own length stays its total; without one, the expected length is.
            const bool ownLength = faults.framing == PackageServer::Faults::Framing::ContentLength;
            QCOMPARE(caller.progress.last(), qMakePair(length, ownLength ? qint64(body.size()) : length));
        } else {
            QCOMPARE(caller.failed.size(), 1);
            QVERIFY2(caller.failed.first().contains(QStringLiteral("transfer ended at %1 of %2 bytes")
                                                        .arg(body.size())
                                                        .arg(length)),
                     qPrintable(caller.failed.first()));
        }
        // Past the pause, whatever the server still sends finds no reader.
        if (pauseMs > 0)
            QTest::qWait(pauseMs + 500);
        QCOMPARE(TestData::fileContent(path), body.left(int(std::min<qint64>(length, body.size()))));
        // The stopped transfer took in no more than the socket held: nothing like the filler's 64 MiB.
        // The probe and the download. On a busy machine a third came once: Qt may send a request again when
        // the connection it went out on is closed before any answer.
        const QList<PackageServer::Request> requests = package.requests();
        QVERIFY2(requests.size() == 2 || requests.size() == 3, qPrintable(QString::number(requests.size())));
        QVERIFY2(requests.last().bodyBytesSent() < body.size() + (qint64(16) << 20),
                 qPrintable(QString::number(requests.last().bodyBytesSent())));
        if (pauseMs > 0)
            QVERIFY2(requests.last().bodyBytesSent() <= body.size() + 2 * 64 * 1024,
                     qPrintable(QString::number(requests.last().bodyBytesSent())));
    }

    // The header probe is read for its first data only. While the caller is busy (the data wait for it to be
    // seen), a body that runs on without end is not taken in: the transfer holds a small buffer and waits.
    void probeTakesInLittle()
    {
        const QString servedAt = QStringLiteral("/endless.bin");
        package.addResource(servedAt, body);
        PackageServer::Faults faults;
        faults.framing = PackageServer::Faults::Framing::CloseDelimited;
        faults.overrunBytes = qint64(4) << 30;
        package.setFaults(servedAt, faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));

        HttpClient client;
        HttpRequest request = client.get(package.url(servedAt));
        request.download(path);
        request.downloadSettings.expectedBytes = body.size();
        Caller caller;
        caller.bind(request);
        QVERIFY(request.exec());
        QVERIFY(package.waitForRequests(1));
        QThread::msleep(1000);
        QVERIFY(QTest::qWaitFor([&caller] { return caller.done(); }, 30000));
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), body);
        const qint64 probeBytes = package.requests().first().bodyBytesSent();
        QVERIFY2(probeBytes < (qint64(32) << 20), qPrintable(QString::number(probeBytes)));
    }

    // A caller that stops a download (to start another, or after a failure) hears nothing more of it, and
    // none of its transfers goes on: neither the probe nor the body.
    void stopEndsEveryTransfer_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("during the probe") << "probe";
        QTest::newRow("during the body") << "body";
    }
    void stopEndsEveryTransfer()
    {
        QFETCH(QString, when);
        const QString servedAt = QStringLiteral("/stopped.bin");
        package.addResource(servedAt, body);
        PackageServer::Faults faults;
        if (when == QLatin1String("probe")) {
            faults.firstByteDelayMs = 1000;
        } else if (when == QLatin1String("body")) {
            faults.bytesPerSecond = 50000;
            faults.skip = 1; // the probe is answered at once
        }
        package.setFaults(servedAt, faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));

        HttpClient client;
        HttpRequest request = client.get(package.url(servedAt));
        request.download(path);
        Caller caller;
        caller.bind(request);
        QPointer<HttpResponse> response = request.exec();
        QVERIFY(response);
        if (when == QLatin1String("body"))
            QVERIFY(QTest::qWaitFor([&caller] { return !caller.progress.isEmpty(); }, 10000));
        else
            QVERIFY(package.waitForRequests(1));
        const int heard = caller.progress.size();
        response->stop();
        QTest::qWait(1500);
        QCOMPARE(caller.progress.size(), heard);
        QVERIFY(caller.succeeded.isEmpty());
        QVERIFY(caller.failed.isEmpty());
        const QList<PackageServer::Request> requests = package.requests();
        QCOMPARE(requests.size(), when == QLatin1String("body") ? 2 : 1);
        const qint64 sent = requests.last().bodyBytesSent();
        QTest::qWait(500);
        QCOMPARE(package.requests().last().bodyBytesSent(), sent);
        for (QNetworkReply *reply : client.findChildren<QNetworkReply *>())
            QVERIFY(!reply->isRunning());
        for (QNetworkReply *reply : HttpClient::instance()->findChildren<QNetworkReply *>())
            QVERIFY(!reply->isRunning());
        QVERIFY(QFileInfo(path).size() < body.size());
    }

    // A file already as long as the body is reported complete after the probe, on a later turn of the event
    // loop: a stop in between (the probe has ended, the report is on its way) means no report at all.
    void stopBeforeTheCompleteFileIsReported()
    {
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        KW_STEP(writeFile(path, body));

        HttpClient client;
        HttpRequest request = client.get(packageUrl(QStringLiteral("package")));
        request.download(path);
        Caller caller;
        caller.bind(request);
        QPointer<HttpResponse> response = request.exec();
        QVERIFY(response);
        const QList<QNetworkReply *> probes = HttpClient::instance()->findChildren<QNetworkReply *>();
        QCOMPARE(probes.size(), 1);
        // Connected after the downloader's own ties to the probe: by its end the file is found complete.
        bool probeEnded = false;
        connect(probes.first(), &QNetworkReply::finished, response, [&probeEnded, response] {
            probeEnded = true;
            response->stop();
        });
        QVERIFY(QTest::qWaitFor([&probeEnded] { return probeEnded; }, 30000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(caller.succeeded, QStringList());
        QCOMPARE(caller.failed, QStringList());
        QCOMPARE(caller.progress, (QList<QPair<qint64, qint64>>()));
        QCOMPARE(package.requests().size(), 1);
        QCOMPARE(TestData::fileContent(path), body);
    }

    // A disk that fills up mid-download (a file-size limit in a child process): one error, the reply
    // aborted, nothing written after the failure.
    void diskFull()
    {
        const QByteArray big = TestData::pattern(3 * 1024 * 1024);
        package.addResource(QStringLiteral("/big.bin"), big);
        const QString path = dir->filePath(QStringLiteral("big.bin"));
        QProcess child;
        child.start(TestEnv::programPath(QStringLiteral("httpdownload")),
                    {package.url(QStringLiteral("/big.bin")), path, QStringLiteral("--file-size-limit=1000000")});
        QVERIFY(child.waitForFinished(60000));
        const QStringList outcomes = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("^(success|error) ")));
        QCOMPARE(outcomes.size(), 1);
        QVERIFY2(outcomes.first().startsWith(QLatin1String("error ")) && outcomes.first().contains(QLatin1String("Write failed!")),
                 qPrintable(outcomes.first()));
        QCOMPARE(child.exitCode(), 1);
        const QByteArray written = TestData::fileContent(path);
        QVERIFY(written.size() <= 1000000);
        QCOMPARE(written, big.left(written.size()));
    }

    // A package of several GiB, as the size probe gives it, downloaded where the address space will not hold
    // a block of that size (a limit in a child process): every read takes what the reply holds, so the body
    // is read and the download ends as its framing says, without Qt refusing a read size.
    void expectedLengthOfSeveralGiB_data()
    {
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("ownLength");
        const qint64 gib = 1024LL * 1024 * 1024;
        // Past Qt's largest buffer, and below it but past what the process may map.
        for (const qint64 expected : {3 * gib, gib + gib / 2}) {
            // With its own length the body is complete at it (the caller finds it short of the package);
            // without one it ends short of the length the caller expects.
            QTest::addRow("%lld bytes expected, own length", expected) << expected << true;
            QTest::addRow("%lld bytes expected, close-delimited", expected) << expected << false;
        }
    }
    void expectedLengthOfSeveralGiB()
    {
        QFETCH(qint64, expected);
        QFETCH(bool, ownLength);
        const QByteArray big = TestData::pattern(8 * 1024 * 1024);
        package.addResource(QStringLiteral("/large.bin"), big);
        PackageServer::Faults faults;
        if (!ownLength)
            faults.framing = PackageServer::Faults::Framing::CloseDelimited;
        package.setFaults(QStringLiteral("/large.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("large.bin"));
        QProcess child;
        child.start(TestEnv::programPath(QStringLiteral("httpdownload")),
                    {package.url(QStringLiteral("/large.bin")), path, QStringLiteral("--address-space-limit=1000000000"),
                     QStringLiteral("--expected-bytes=%1").arg(expected)});
        QVERIFY(child.waitForFinished(60000));
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("QIODevice::read")), qPrintable(errors));
        const QStringList outcomes = QString::fromUtf8(child.readAllStandardOutput())
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                         .filter(QRegularExpression(QStringLiteral("^(success|error) ")));
        QCOMPARE(outcomes.size(), 1);
        if (ownLength) {
            QCOMPARE(outcomes.first(), QStringLiteral("success ") + path);
            QCOMPARE(child.exitCode(), 0);
            QCOMPARE(TestData::fileContent(path), big);
        } else {
            QVERIFY2(outcomes.first().contains(QStringLiteral("transfer ended at %1 of %2 bytes").arg(big.size()).arg(expected)),
                     qPrintable(outcomes.first()));
            QCOMPARE(child.exitCode(), 1);
            QCOMPARE(TestData::fileContent(path), big);
        }
    }

    // Partial, longer and complete files on both servers.
    void resumeDecisions_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("range");    // asked by the real download; "none" when only the probe went out
        QTest::addColumn<int>("firstProgress");   // bytes in the file after the first chunk is at least this
        for (const QString &server : {QStringLiteral("package"), QStringLiteral("nginx")}) {
            QTest::addRow("%s: fresh", qPrintable(server)) << server << QByteArray() << false << QByteArray() << 1;
            QTest::addRow("%s: 1000-byte partial file", qPrintable(server))
                << server << body.left(1000) << true << QByteArray("bytes=1000-") << 1001;
            QTest::addRow("%s: file longer than the body", qPrintable(server))
                << server << body + QByteArray(5000, 'x') << true << QByteArray() << 1;
            QTest::addRow("%s: complete file", qPrintable(server)) << server << body << true << QByteArray("none") << 0;
            // Nothing on disk to continue: the whole body, without a range.
            QTest::addRow("%s: empty file", qPrintable(server)) << server << QByteArray() << true << QByteArray() << 1;
        }
    }
    void resumeDecisions()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, existing);
        QFETCH(bool, exists);
        QFETCH(QByteArray, range);
        QFETCH(int, firstProgress);
        if (skipNginx(server))
            KW_SKIP_UNLESS_CI(nginx->reason());
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        if (exists)
            KW_STEP(writeFile(path, existing));

        Caller caller;
        download(caller, packageUrl(server), path);
        QCOMPARE(caller.failed, QStringList());
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), body);
        QVERIFY(!caller.progress.isEmpty());
        QVERIFY(caller.progress.first().first >= firstProgress);
        QCOMPARE(caller.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
        QVERIFY(caller.names.isEmpty());

        if (server == QLatin1String("package")) {
            const QList<QByteArray> ranges = rangesAsked();
            if (range == "none") {
                QCOMPARE(ranges, QList<QByteArray>{QByteArray()}); // the probe alone
            } else {
                QCOMPARE(ranges, (QList<QByteArray>{QByteArray(), range}));
            }
            QCOMPARE(package.requests().at(0).method, QByteArray("GET"));
        } else {
            const QStringList log = nginxLog();
            QCOMPARE(log.size(), range == "none" ? 1 : 2);
            if (range == "bytes=1000-")
                QVERIFY2(log.last().contains(QLatin1String("\" 206 299000 ")), qPrintable(log.last()));
        }
    }

    // Servers that do not (or not properly) serve ranges; the target holds a 1000-byte part.
    void rangeTroubles_data()
    {
        QTest::addColumn<bool>("noAcceptRanges");
        QTest::addColumn<bool>("ignoreRange");
        QTest::addColumn<bool>("resume");
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("no range support") << true << false << true << QByteArray();
        QTest::newRow("range ignored, whole body sent") << false << true << true << QByteArray("bytes=1000-");
        QTest::newRow("resume switched off") << false << false << false << QByteArray();
    }
    void rangeTroubles()
    {
        QFETCH(bool, noAcceptRanges);
        QFETCH(bool, ignoreRange);
        QFETCH(bool, resume);
        QFETCH(QByteArray, range);
        PackageServer::Faults faults;
        faults.noAcceptRanges = noAcceptRanges;
        faults.ignoreRange = ignoreRange;
        package.setFaults(QStringLiteral("/pkg.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        KW_STEP(writeFile(path, body.left(1000)));

        Caller caller;
        download(caller, packageUrl(QStringLiteral("package")), path, resume);
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), body);
        QCOMPARE(rangesAsked(), (QList<QByteArray>{QByteArray(), range}));
        QCOMPARE(caller.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
    }

    // A 1000-byte part on a server that serves ranges is continued whatever validators it sends; If-Range
    // carries a strong validator only (a weak tag never: it does not promise identical bytes).
    void resumeValidators_data()
    {
        QTest::addColumn<QByteArray>("etag");       // sent as the ETag; "<own>" for the server's strong tag
        QTest::addColumn<bool>("lastModified");     // whether a Last-Modified is sent
        QTest::addColumn<QString>("ifRange");       // "etag", "lastModified" or "none"
        QTest::newRow("strong ETag") << QByteArray("<own>") << true << "etag";
        QTest::newRow("Last-Modified alone") << QByteArray() << true << "lastModified";
        QTest::newRow("weak ETag and Last-Modified") << QByteArray("W/\"v7\"") << true << "lastModified";
        QTest::newRow("weak ETag alone") << QByteArray("W/\"v7\"") << false << "none";
        QTest::newRow("no validator") << QByteArray() << false << "none";
    }
    void resumeValidators()
    {
        QFETCH(QByteArray, etag);
        QFETCH(bool, lastModified);
        QFETCH(QString, ifRange);
        const QString servedAt = QStringLiteral("/validators-%1.bin").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        PackageServer::Resource resource;
        resource.body = body;
        if (etag != "<own>" && !etag.isEmpty())
            resource.headers.append({"ETag", etag});
        package.addResource(servedAt, resource);
        PackageServer::Faults faults;
        faults.noEtag = etag != "<own>";
        faults.noLastModified = !lastModified;
        package.setFaults(servedAt, faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        KW_STEP(writeFile(path, body.left(1000)));

        Caller caller;
        download(caller, package.url(servedAt), path);
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), body);
        const QList<PackageServer::Request> requests = package.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).header("Range"), QByteArray("bytes=1000-"));
        const QByteArray sent = requests.at(1).header("If-Range");
        if (ifRange == QLatin1String("none"))
            QCOMPARE(sent, QByteArray());
        else if (ifRange == QLatin1String("etag"))
            QVERIFY2(sent.startsWith('"'), sent.constData());
        else
            QVERIFY2(sent.endsWith(" GMT"), sent.constData());
        // Only the rest of the body was sent again.
        QCOMPARE(requests.at(1).bodyBytesSent(), qint64(body.size() - 1000));
    }

    // A server that cuts every connection after the same number of body bytes and names no validator: each
    // attempt (the caller starts one after every failure, as the home window does) continues the file where
    // the last one broke off, so the package is whole after a few attempts, with each byte sent about once.
    void cutEveryTimeWithoutValidators()
    {
        const QByteArray big = TestData::pattern(4 * 1024 * 1024);
        const qint64 cut = 512 * 1024;
        package.addResource(QStringLiteral("/cut.bin"), big);
        PackageServer::Faults faults;
        faults.cutAfterBytes = cut;
        faults.noEtag = true;
        faults.noLastModified = true;
        package.setFaults(QStringLiteral("/cut.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("cut.bin"));

        // Twice the attempts the cuts call for.
        const int limit = int(2 * big.size() / cut);
        int attempts = 0;
        QStringList succeeded;
        QList<int> probes; // each attempt's first request is its probe, which is read only to its first data
        while (succeeded.isEmpty() && attempts < limit) {
            ++attempts;
            probes << package.requestCount();
            Caller caller;
            download(caller, package.url(QStringLiteral("/cut.bin")), path);
            succeeded = caller.succeeded;
        }
        const QList<PackageServer::Request> requests = package.requests();
        qint64 probed = 0;
        qint64 fetched = 0;
        QStringList each;
        for (int i = 0; i < requests.size(); ++i) {
            (probes.contains(i) ? probed : fetched) += requests.at(i).bodyBytesSent();
            each << QStringLiteral("%1%2 %3")
                        .arg(probes.contains(i) ? QStringLiteral("probe") : QStringLiteral("GET"),
                             QString::fromLatin1(" " + requests.at(i).header("Range")))
                        .arg(requests.at(i).bodyBytesSent());
        }
        qInfo("%d attempts; body bytes sent for a %d-byte package: %lld by the downloads, %lld by their probes "
              "(%lld in all): %s", attempts, big.size(), fetched, probed, package.bodyBytesSent(),
              qPrintable(each.join(QLatin1String(", "))));
        QCOMPARE(succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), big);
        // Each attempt's download continued the file where the one before broke off: every byte of the
        // package was sent by the downloads about once (what was in flight at a cut comes on top).
        QVERIFY2(fetched < big.size() + big.size() / 8, qPrintable(QString::number(fetched)));
    }

    // A connection cut mid-body fails the download; the next one continues the part to the same bytes.
    void cutThenResume_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("package") << "package";
        QTest::newRow("nginx") << "nginx";
    }
    void cutThenResume()
    {
        QFETCH(QString, server);
        if (skipNginx(server))
            KW_SKIP_UNLESS_CI(nginx->reason());
        PackageServer::Faults faults;
        // Every attempt is cut: Qt itself may resend a request whose connection closed early.
        faults.cutAfterBytes = 120000;
        package.setFaults(QStringLiteral("/pkg.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));

        Caller first;
        download(first, packageUrl(QStringLiteral("package")), path);
        QCOMPARE(first.succeeded, QStringList());
        QCOMPARE(first.failed.size(), 1);
        QVERIFY(first.failed.at(0).startsWith(QStringLiteral("Url: %1 file: %2 error: ").arg(packageUrl("package"), path)));
        const QByteArray part = TestData::fileContent(path);
        QVERIFY(part.size() > 0 && part.size() <= 120000);
        QCOMPARE(part, body.left(part.size()));

        package.clearFaults();
        package.clearRequests();
        Caller second;
        download(second, packageUrl(server), path);
        QCOMPARE(second.succeeded, QStringList{path});
        QCOMPARE(QCryptographicHash::hash(TestData::fileContent(path), QCryptographicHash::Md5),
                 QCryptographicHash::hash(body, QCryptographicHash::Md5));
        if (server == QLatin1String("package"))
            QCOMPARE(rangesAsked().last(), "bytes=" + QByteArray::number(part.size()) + '-');
    }

    void noContentLength_data()
    {
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<qint64>("total"); // as the real reply tells it
        QTest::newRow("fresh") << false << QByteArray() << QByteArray() << qint64(0);
        // An unknown length is no reason to doubt the part: it is continued, and the 206 names the total.
        QTest::newRow("partial file") << true << body.left(1000) << QByteArray("bytes=1000-") << qint64(body.size());
        // Its length equals the unknown length (0), yet the probe's body shows the package is not empty.
        QTest::newRow("empty file") << true << QByteArray() << QByteArray() << qint64(0);
    }
    void noContentLength()
    {
        QFETCH(bool, partial);
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, range);
        QFETCH(qint64, total);
        PackageServer::Faults faults;
        faults.framing = PackageServer::Faults::Framing::Chunked;
        package.setFaults(QStringLiteral("/pkg.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        if (partial)
            KW_STEP(writeFile(path, existing));
        Caller caller;
        download(caller, packageUrl(QStringLiteral("package")), path);
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), body);
        QCOMPARE(caller.progress.last(), qMakePair(qint64(body.size()), total));
        QCOMPARE(rangesAsked(), (QList<QByteArray>{QByteArray(), range}));
    }

    // A download with one retry whose first attempt is cut: the retry continues the file, and the caller
    // hears of the download once, from the retry.
    void retriedDownload()
    {
        PackageServer::Faults faults;
        faults.cutAfterBytes = 120000;
        // The probe and the first real attempt; one more in case Qt resends the aborted probe (the probe
        // ends at its first data, so a cut never touches it).
        faults.times = 3;
        package.setFaults(QStringLiteral("/pkg.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        KW_STEP(writeFile(path, body.left(1000)));

        Caller caller;
        {
            HttpClient client;
            HttpRequest request = client.get(packageUrl(QStringLiteral("package")));
            request.download(path);
            request.retryCount = 1;
            caller.bind(request);
            QSignalSpy retried(request.exec(), &HttpResponse::retried);
            QVERIFY(QTest::qWaitFor([&caller] { return caller.done(); }, 30000));
            QCOMPARE(retried.count(), 0); // the first response does not report the retry's end
            QCoreApplication::processEvents();
        }
        QCOMPARE(caller.failed, QStringList());
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(caller.progress.last(), qMakePair(qint64(body.size()), qint64(body.size())));
        // The first attempt continued the part on disk, the retry continued what the cut attempt left.
        const QList<QByteArray> ranges = rangesAsked();
        QVERIFY(ranges.contains("bytes=1000-"));
        QVERIFY(ranges.last().startsWith("bytes="));
        QVERIFY2(ranges.last().mid(6).chopped(1).toLongLong() > 1000, ranges.last().constData());
        // Checked after the responses are gone: nothing they held back reaches the file later.
        QCOMPARE(TestData::fileContent(path), body);
    }

    // The caller drops its manager (as the home window does when it starts a download again) while the
    // probe still waits for the server: the download goes with the manager and nothing is sent later.
    void managerDeletedDuringTheProbe()
    {
        PackageServer::Faults faults;
        faults.firstByteDelayMs = 300;
        package.setFaults(QStringLiteral("/pkg.bin"), faults);
        Caller caller;
        QPointer<HttpResponse> response;
        {
            HttpClient client;
            HttpRequest request = client.get(packageUrl(QStringLiteral("package")));
            request.download(dir->filePath(QStringLiteral("pkg.bin")));
            caller.bind(request);
            response = request.exec();
            QVERIFY(package.waitForRequests(1));
        }
        QVERIFY(response.isNull());
        // The probe's answer comes and goes; no real download follows it.
        QVERIFY(!package.waitForRequests(2, 1500));
        QVERIFY(!caller.done());
        QTRY_COMPARE(HttpClient::instance()->findChildren<QNetworkReply *>(), QList<QNetworkReply *>());
    }

    void derivedFileNames_data()
    {
        QTest::addColumn<QString>("path");              // served at
        QTest::addColumn<QByteArray>("disposition");
        QTest::addColumn<bool>("withDirectory");
        QTest::addColumn<QString>("name");
        QTest::newRow("from the URL") << "/files/setup-1.2.bin" << QByteArray() << true << "setup-1.2.bin";
        QTest::newRow("from the URL, decoded") << "/files/my%20setup.bin" << QByteArray() << true << "my setup.bin";
        QTest::newRow("from the host") << "/" << QByteArray() << true << "127.0.0.1";
        QTest::newRow("Content-Disposition") << "/d1" << QByteArray("attachment; filename=x.exe") << true << "x.exe";
        QTest::newRow("quoted name keeps its quotes") << "/d2" << QByteArray("attachment; filename=\"q.exe\"") << true
                                                      << "\"q.exe\"";
        QTest::newRow("name stops at white space") << "/d3" << QByteArray("attachment;filename=a.exe b") << true << "a.exe";
        QTest::newRow("not an attachment") << "/d4.bin" << QByteArray("inline; filename=x.exe") << true << "d4.bin";
        QTest::newRow("folder parts dropped") << "/d5" << QByteArray("attachment; filename=../../evil.exe") << true
                                              << "evil.exe";
        QTest::newRow("backslash folder parts dropped") << "/d6" << QByteArray("attachment; filename=..\\..\\evil.exe")
                                                        << true << "evil.exe";
        QTest::newRow("only dots: the URL's name stays") << "/d7.bin" << QByteArray("attachment; filename=..") << true
                                                         << "d7.bin";
        QTest::newRow("no folder: the working folder") << "/plain.bin" << QByteArray() << false << "plain.bin";
        // A control character names no file: the next source of a name stands in.
        QTest::newRow("NUL in the URL's name: the host") << "/nul%00cut.bin" << QByteArray() << true << "127.0.0.1";
        QTest::newRow("control character in Content-Disposition") << "/d8.bin"
                                                                   << QByteArray("attachment; filename=a\x01b.exe") << true << "d8.bin";
        QTest::newRow("escape in Content-Disposition") << "/d9.bin" << QByteArray("attachment; filename=\x1b[2Jx.exe")
                                                        << true << "d9.bin";
    }
    void derivedFileNames()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, disposition);
        QFETCH(bool, withDirectory);
        QFETCH(QString, name);
        package.addResource(QUrl::fromPercentEncoding(path.toLatin1()), body, disposition);
        const QString folder = dir->filePath(QStringLiteral("a/b"));
        QVERIFY(QDir().mkpath(folder));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder);

        Caller caller;
        download(caller, package.url(path), QString(), true, withDirectory ? folder : QString());
        QDir::setCurrent(previous);
        const QString expected = withDirectory ? folder + QDir::separator() + name : name;
        QCOMPARE(caller.names, QStringList{expected});
        QCOMPARE(caller.succeeded, QStringList{expected});
        QCOMPARE(TestData::fileContent(QDir(folder).filePath(name)), body);
        // Nothing landed anywhere else.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{name});
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }

    // A resource without body gives the probe no data; the download still completes.
    void emptyResource()
    {
        package.addResource(QStringLiteral("/empty.bin"), QByteArray());
        const QString path = dir->filePath(QStringLiteral("empty.bin"));
        Caller caller;
        download(caller, package.url(QStringLiteral("/empty.bin")), path);
        QCOMPARE(caller.succeeded, QStringList{path});
        QVERIFY(QFile::exists(path));
        QCOMPARE(TestData::fileContent(path), QByteArray());
    }

    void redirectFollowed()
    {
        package.addRedirect(QStringLiteral("/moved.bin"), package.url(QStringLiteral("/pkg.bin")));
        const QString path = dir->filePath(QStringLiteral("moved.bin"));
        Caller caller;
        download(caller, package.url(QStringLiteral("/moved.bin")), path);
        QCOMPARE(caller.succeeded, QStringList{path});
        QCOMPARE(TestData::fileContent(path), body);
    }

    // A link planted at the package's path: the download must not write through it, whether it would
    // start afresh or continue the "part" the link points at.
    void linkAtTheFilePath_data()
    {
        QTest::addColumn<bool>("resume");
        QTest::newRow("fresh download") << false;
        QTest::newRow("resumed download") << true;
    }
    void linkAtTheFilePath()
    {
        QFETCH(bool, resume);
        QTemporaryDir other;
        QVERIFY(other.isValid());
        const QString victim = other.filePath(QStringLiteral("victim.txt"));
        const QByteArray original = body.left(1000);
        KW_STEP(writeFile(victim, original));
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        QVERIFY(QFile::link(victim, path));

        Caller caller;
        download(caller, packageUrl(QStringLiteral("package")), path, resume);
        QCOMPARE(caller.succeeded, QStringList());
        QCOMPARE(caller.failed.size(), 1);
        QCOMPARE(TestData::fileContent(victim), original);
        QVERIFY(QFileInfo(path).isSymLink());
    }

    void serverError()
    {
        PackageServer::Faults faults;
        faults.status = 404;
        package.setFaults(QStringLiteral("/pkg.bin"), faults);
        const QString path = dir->filePath(QStringLiteral("pkg.bin"));
        KW_STEP(writeFile(path, body.left(1000)));
        Caller caller;
        download(caller, packageUrl(QStringLiteral("package")), path);
        QCOMPARE(caller.succeeded, QStringList());
        QCOMPARE(caller.failed.size(), 1);
        // The part already on disk is kept for a later attempt.
        QCOMPARE(TestData::fileContent(path), body.left(1000));
    }
};

QTEST_GUILESS_MAIN(tst_HttpDownloader)
#include "tst_httpdownloader.moc"
