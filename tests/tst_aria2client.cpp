// The engine's JSON-RPC client against the real in-process engine and the local package server:
// downloads, status reports, pause and resume, removal, stale replies and other downloads' answers, the
// secret, request bodies and the system proxy.
#include "core/jsontext.h"
#include "engine/aria2client.h"
#include "engine/enginepartial.h"
#include "engine/systemproxy.h"
#include "support/closedport.h"
#include "support/enginerelay.h"
#include "support/localeventlog.h"
#include "support/messagelog.h"
#include "support/ownmounts.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"
#include "support/smalldisk.h"
#include "support/testdata.h"
#include "support/testengine.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

#include <algorithm>

namespace {

// How long a case waits for the engine to get to a report: several times what a download of these cases
// takes, yet a failed wait ends its case within the limit of a test function.
constexpr int kEngineMs = 20000;

// The reports a client emits, decoded.
class Reports
{
public:
    explicit Reports(Aria2Client &client)
    {
        QObject::connect(&client, &Aria2Client::sigDownloadState, &client,
                         [this](const QString &data) { texts.append(data); });
    }
    int size() const { return texts.size(); }
    QJsonObject at(int i) const { return stringToJson(texts.at(i)); }
    QString state(int i) const { return at(i).value("state").toString(); }
    int count(const QString &state) const
    {
        int n = 0;
        for (int i = 0; i < size(); ++i)
            n += this->state(i) == state ? 1 : 0;
        return n;
    }
    // Whether an "active" report has shown bytes in hand.
    bool transferring() const
    {
        for (int i = 0; i < size(); ++i) {
            if (state(i) == "active" && at(i).value("downloadCompletedLength").toString().toLongLong() > 0)
                return true;
        }
        return false;
    }
    QStringList texts;
};

void clearProxyEnvironment()
{
    for (const char *name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

// The socket inodes this process holds open.
QSet<QByteArray> ownSocketInodes()
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = QFile::encodeName(QFile::symLinkTarget(fds.filePath(fd)));
        // "/proc/self/fd/socket:[<inode>]" as Qt resolves the link text
        const int open = target.indexOf("socket:[");
        if (open >= 0)
            inodes.insert(target.mid(open + 8, target.indexOf(']', open) - open - 8));
    }
    return inodes;
}

// The sockets of this process (the engine runs in it) that wait for peers: listening TCP sockets and bound
// UDP sockets, as "<table> <local address:port>". Other programs' sockets in the same network namespace
// (tests running beside this one) are not counted.
QSet<QString> listeningSockets()
{
    const QSet<QByteArray> own = ownSocketInodes();
    QSet<QString> sockets;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        QFile file(QStringLiteral("/proc/self/net/") + QLatin1String(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        const bool tcp = QByteArray(table).startsWith("tcp");
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // TCP state 0A is LISTEN; every UDP socket listens. The tenth field is the socket's inode.
            if (fields.size() > 9 && (!tcp || fields.at(3) == "0A") && own.contains(fields.at(9)))
                sockets.insert(QLatin1String(table) + QLatin1Char(' ') + QString::fromLatin1(fields.at(1)));
        }
    }
    return sockets;
}

// Whether "localhost" names [::1] before 127.0.0.1 here, as it does on many systems.
bool localhostIsIpv6First()
{
    const QList<QHostAddress> addresses = QHostInfo::fromName(QStringLiteral("localhost")).addresses();
    return !addresses.isEmpty() && addresses.first() == QHostAddress(QHostAddress::LocalHostIPv6);
}

// A bencoded string.
QByteArray bencoded(const QByteArray &text)
{
    return QByteArray::number(text.size()) + ':' + text;
}

} // namespace

class tst_Aria2Client : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalEventLog> eventLog;
    PackageServer server;
    QTemporaryDir dir;
    // Why this process has no mount namespace of its own for a small disk; empty when it has.
    QString namespaceWhy;

private slots:
    void initTestCase();
    void download_data();
    void download();
    void bytesInHandBelowAPiece();
    void notFoundEndsPolling();
    void diskFullReported();
    void pauseAndResume();
    void olderStatusReplyIgnored();
    void reportsOfTheCurrentDownloadOnly();
    void removeDownload_data();
    void removeDownload();
    void removalLeavesNothing_data();
    void removalLeavesNothing();
    void removalTheEngineHoldsOn();
    void removalBeforeTheStartIsAnswered();
    void refusedStatusReported();
    void secretRequired_data();
    void secretRequired();
    void stoppedEnginePort();
    void refusedStart();
    void requestBodies_data();
    void requestBodies();
    void proxyFromList_data();
    void proxyFromList();
    void systemProxy_data();
    void systemProxy();
    void proxyOnLaterStarts();
    void foreignOrigin();
    void foreignListenerOnIpv6Loopback();
    void packageFetchedAsOneFile_data();
    void packageFetchedAsOneFile();

private:
    // The engine's id of the download that writes `file` (active, waiting or stopped); empty when none.
    static QString engineGid(const QString &file);
    // The body bytes the package server has sent to the GETs of `path`, once they have stood still for a
    // moment: a transfer that goes on is seen moving. -1 when they were still moving after kEngineMs.
    qint64 settledBytesSent(const QString &path) const;
    // The files in `folder`, hidden ones (a control file) included.
    static QStringList filesIn(const QString &folder);
    // Waits until no request of the client is under way, then tells whether its poll timer has stopped: a
    // report comes only from the answer to a request, so the client then reports nothing more by itself.
    static bool quiet(const Aria2Client &client);
};

bool tst_Aria2Client::quiet(const Aria2Client &client)
{
    // The client's requests are the replies of its access manager. Once none is under way, a poll timer
    // still running would send one within its 500 ms period: none may finish, or be left under way, over
    // three periods.
    auto *manager = client.findChild<QNetworkAccessManager *>();
    if (!manager)
        return false;
    const auto underWay = [manager] {
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        return std::any_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *reply) { return !reply->isFinished(); });
    };
    if (!QTest::qWaitFor([&] { return !underWay(); }, kEngineMs))
        return false;
    int finished = 0;
    const QMetaObject::Connection counting =
        QObject::connect(manager, &QNetworkAccessManager::finished, manager, [&finished] { ++finished; });
    QTest::qWait(1500);
    QObject::disconnect(counting);
    return finished == 0 && !underWay();
}

QString tst_Aria2Client::engineGid(const QString &file)
{
    const QList<QPair<QString, QJsonArray>> lists{{"aria2.tellActive", {}},
                                                 {"aria2.tellWaiting", {0, 1000}},
                                                 {"aria2.tellStopped", {0, 1000}}};
    for (const auto &list : lists) {
        const QJsonArray downloads = TestEngine::call(list.first, list.second, engineSecret()).value("result").toArray();
        for (const QJsonValue &entry : downloads) {
            const QJsonObject download = entry.toObject();
            if (download.value("files").toArray().first().toObject().value("path").toString() == file)
                return download.value("gid").toString();
        }
    }
    return QString();
}

qint64 tst_Aria2Client::settledBytesSent(const QString &path) const
{
    const auto sent = [&] {
        qint64 bytes = 0;
        for (const PackageServer::Request &request : server.requests())
            bytes += request.method == "GET" && request.path == path.toUtf8() ? request.bodyBytesSent() : 0;
        return bytes;
    };
    qint64 last = sent();
    const QDeadlineTimer deadline(kEngineMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(1000);
        const qint64 now = sent();
        if (now == last)
            return now;
        last = now;
    }
    return -1;
}

QStringList tst_Aria2Client::filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

void tst_Aria2Client::initTestCase()
{
    clearProxyEnvironment();
    QVERIFY(dir.isValid());
    QVERIFY(server.isListening());
    eventLog = std::make_unique<LocalEventLog>(QStringLiteral("Kestrowan"), QStringLiteral("1.0"));
    QVERIFY(eventLog->isListening());
    // Before the engine's thread starts, so that it writes into the file systems this process mounts.
    namespaceWhy = OwnMounts::enterOwnNamespace();
    QString why;
    QVERIFY2(TestEngine::start(&why), qPrintable(why));
}

void tst_Aria2Client::download_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("delayMs");

    QTest::newRow("small file") << 100 * 1024 << "plain" << "kestrowan_1.0.exe" << 0;
    QTest::newRow("several pieces, slow first byte, spaces and non-ASCII")
        << 5 * 1024 * 1024 + 17 << QStringLiteral("Brantmoor/Kestrowan ü 安装") << QStringLiteral("paquet é.exe")
        << 1500;
}

void tst_Aria2Client::download()
{
    QFETCH(int, size);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(int, delayMs);

    const QByteArray body = TestData::pattern(size);
    const QString path = QStringLiteral("/%1/package.bin").arg(QTest::currentDataTag()).replace(' ', '_');
    server.addResource(path, body);
    PackageServer::Faults faults;
    faults.firstByteDelayMs = delayMs;
    server.setFaults(path, faults);
    const QString target = dir.filePath(folder);

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url(path), target, name, false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));

    QCOMPARE(TestData::fileContent(QDir(target).filePath(name)), body);
    const QRegularExpression digits("^[0-9]+$");
    for (int i = 0; i < reports.size(); ++i) {
        const QJsonObject report = reports.at(i);
        QCOMPARE(report.keys(),
                 (QStringList{"completedLength", "downloadCompletedLength", "speed", "state", "totalLength"}));
        for (const QString &key : report.keys())
            QVERIFY2(report.value(key).isString(), qPrintable(reports.texts.at(i)));
        for (const char *key : {"completedLength", "totalLength", "speed", "downloadCompletedLength"})
            QVERIFY2(digits.match(report.value(key).toString()).hasMatch(), qPrintable(reports.texts.at(i)));
    }
    const QJsonObject last = reports.at(reports.size() - 1);
    QCOMPARE(last.value("state").toString(), QStringLiteral("complete"));
    QCOMPARE(last.value("completedLength").toString(), QString::number(size));
    QCOMPARE(last.value("downloadCompletedLength").toString(), QString::number(size));
    QCOMPARE(last.value("totalLength").toString(), QString::number(size));
    if (delayMs > 0) // reports came while the server held the first byte
        QVERIFY(reports.size() >= 2);

    // Polling has stopped: no further status report.
    const int afterComplete = reports.size();
    QVERIFY(quiet(client));
    QCOMPARE(reports.size(), afterComplete);
}

void tst_Aria2Client::bytesInHandBelowAPiece()
{
    // A slow download: its first piece takes many reports to finish. The file's count stays at 0 all that
    // time; the bytes in hand show it moving.
    const QByteArray body = TestData::pattern(3 * 1024 * 1024);
    server.addResource("/slow/package.bin", body);
    PackageServer::Faults slow;
    slow.bytesPerSecond = 32 * 1024;
    server.setFaults("/slow/package.bin", slow);

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/slow/package.bin"), dir.filePath("slow"), "package.bin", false);
    const auto moving = [&reports] {
        for (int i = 0; i < reports.size(); ++i) {
            const QJsonObject report = reports.at(i);
            if (report.value("completedLength").toString() == "0"
                && report.value("downloadCompletedLength").toString().toLongLong() > 0)
                return true;
        }
        return false;
    };
    QVERIFY2(QTest::qWaitFor(moving, kEngineMs), qPrintable(reports.texts.join('\n')));
    client.stopDownload(true);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("stop") == 1; }, kEngineMs));
}

void tst_Aria2Client::notFoundEndsPolling()
{
    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/nothing/here.exe"), dir.filePath("missing"), "here.exe", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("error") == 1; }, kEngineMs));
    QCOMPARE(reports.state(reports.size() - 1), QStringLiteral("error"));
    // The engine's reason: the resource was not found.
    QCOMPARE(reports.at(reports.size() - 1).value("errorCode").toString(), QStringLiteral("3"));
    // Not this machine's: a new request may find it.
    QCOMPARE(reports.at(reports.size() - 1).value("writeRefusal").toString(), QString());
    const int afterError = reports.size();
    QVERIFY(quiet(client));
    QCOMPARE(reports.size(), afterError);
}

void tst_Aria2Client::diskFullReported()
{
    // The download's folder is on a file system with no room for the package: the engine's write fails, and
    // its error report says why (the engine's code for a full disk), so that nobody asks the server again.
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    const QString small = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    QString why;
    QVERIFY2((why = SmallDisk::mountOn(small, 1 << 20)).isEmpty(), qPrintable(why));
    const auto unmount = qScopeGuard([&] { OwnMounts::unmount(small); });
    server.addResource("/full/package.bin", TestData::pattern(4 * 1024 * 1024));

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/full/package.bin"), small, "package.bin", false);
    QVERIFY2(QTest::qWaitFor([&] { return reports.count("error") == 1; }, kEngineMs), qPrintable(reports.texts.join('\n')));
    const QJsonObject last = reports.at(reports.size() - 1);
    QCOMPARE(last.value("state").toString(), QStringLiteral("error"));
    QCOMPARE(last.value("errorCode").toString(), QStringLiteral("9"));
    QCOMPARE(last.value("writeRefusal").toString(), QStringLiteral("noRoom"));
    QVERIFY(!last.value("writeRefusalReason").toString().isEmpty());
    QVERIFY(quiet(client));
}

void tst_Aria2Client::pauseAndResume()
{
    const QByteArray body = TestData::pattern(2 * 1024 * 1024);
    server.addResource("/pause/package.bin", body);
    PackageServer::Faults held;
    held.firstByteDelayMs = 4000;
    held.times = 1;
    server.setFaults("/pause/package.bin", held);

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/pause/package.bin"), dir.filePath("pause"), "package.bin", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.size() >= 1; }, kEngineMs));
    QCOMPARE(reports.state(0), QStringLiteral("active"));

    client.stopDownload(true);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("stop") == 1; }, kEngineMs));
    // Polling goes on while paused.
    QVERIFY(QTest::qWaitFor([&] { return reports.count("paused") >= 2; }, kEngineMs));
    client.stopDownload(false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("stop") == 2; }, kEngineMs));
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QCOMPARE(TestData::fileContent(dir.filePath("pause/package.bin")), body);

    for (int i = 0; i < reports.size(); ++i) {
        if (reports.state(i) == "stop") // the engine answers pause and resume with the download's id alone
            QCOMPARE(reports.at(i), (QJsonObject{{"state", "stop"}, {"completedLength", ""}, {"totalLength", ""},
                                                 {"speed", ""}, {"downloadCompletedLength", ""}}));
    }
}

void tst_Aria2Client::olderStatusReplyIgnored()
{
    server.addResource("/stale/package.bin", TestData::pattern(64 * 1024));
    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/stale/package.bin"), dir.filePath("stale"), "package.bin", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    const int before = reports.size();

    // Two status requests in a row: the first one's reply arrives after the second was sent.
    int finished = 0;
    auto *manager = client.findChild<QNetworkAccessManager *>();
    QVERIFY(manager);
    connect(manager, &QNetworkAccessManager::finished, this, [&] { ++finished; });
    client.tellStatus();
    client.tellStatus();
    QTRY_COMPARE_WITH_TIMEOUT(finished, 2, 15000);
    QCOMPARE(reports.size(), before + 1);
    QCOMPARE(reports.state(before), QStringLiteral("complete"));
}

void tst_Aria2Client::reportsOfTheCurrentDownloadOnly()
{
    // A slow download is replaced by another while a status request for it is under way: nothing of the
    // first is reported after the second's start, and the engine lets go of the first (its part stays on
    // disk for a later start to continue).
    const QByteArray first = TestData::pattern(8 << 20);
    const QByteArray second = TestData::pattern(64 * 1024 + 7);
    server.addResource("/current/first.exe", first);
    server.addResource("/current/second.exe", second);
    PackageServer::Faults slow;
    slow.bytesPerSecond = 256 * 1024;
    server.setFaults("/current/first.exe", slow);
    const QString folder = dir.filePath("current");
    const QString firstFile = QDir(folder).filePath("first.exe");

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/current/first.exe"), folder, "first.exe", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("active") >= 1; }, kEngineMs));
    const QString firstGid = engineGid(firstFile);
    QVERIFY(!firstGid.isEmpty());

    client.tellStatus();
    const int before = reports.size();
    client.startDownload(server.url("/current/second.exe"), folder, "second.exe", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QVERIFY(quiet(client));
    for (int i = before; i < reports.size(); ++i) {
        const QString total = reports.at(i).value("totalLength").toString();
        QVERIFY2(total.isEmpty() || total == QString::number(second.size()), qPrintable(reports.texts.at(i)));
    }
    QCOMPARE(TestData::fileContent(QDir(folder).filePath("second.exe")), second);

    QVERIFY2(!TestEngine::call("aria2.tellStatus", {firstGid}, engineSecret()).contains("result"),
             "the engine still holds the replaced download");
    QVERIFY(QFile::exists(firstFile));
    const qint64 sent = settledBytesSent("/current/first.exe");
    QVERIFY2(sent >= 0, "the replaced download's transfer goes on");
    QVERIFY2(sent < first.size(), qPrintable(QString::number(sent)));
}

void tst_Aria2Client::removeDownload_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("transferring") << "active";
    QTest::newRow("paused") << "paused";
    QTest::newRow("complete") << "complete";
}

void tst_Aria2Client::removeDownload()
{
    // A download ended for good, in any state, then another one under the same name at once: the engine
    // forgets the first, its file and control file go, the transfer stops, nothing of it is reported, and
    // the second is written under the package's own name.
    QFETCH(QString, state);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString firstPath = QStringLiteral("/remove/%1/first.exe").arg(tag);
    const QString secondPath = QStringLiteral("/remove/%1/second.exe").arg(tag);
    const QByteArray first = TestData::pattern(state == "complete" ? 64 * 1024 : 8 << 20);
    const QByteArray second = TestData::pattern(100 * 1024 + 3);
    server.addResource(firstPath, first);
    server.addResource(secondPath, second);
    PackageServer::Faults slow;
    slow.bytesPerSecond = 256 * 1024;
    if (state != "complete")
        server.setFaults(firstPath, slow);
    const QString folder = dir.filePath("remove/" + tag);
    const QString file = QDir(folder).filePath("package.exe");

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url(firstPath), folder, "package.exe", false);
    if (state != "complete")
        QVERIFY(QTest::qWaitFor([&reports] { return reports.transferring(); }, kEngineMs));
    if (state == "paused") {
        client.stopDownload(true);
        QVERIFY(QTest::qWaitFor([&] { return reports.count("paused") >= 1; }, kEngineMs));
    }
    QVERIFY(QTest::qWaitFor([&] { return reports.count(state) >= 1; }, kEngineMs));
    const QString firstGid = engineGid(file);
    QVERIFY(!firstGid.isEmpty());

    const int before = reports.size();
    client.removeDownload();
    client.startDownload(server.url(secondPath), folder, "package.exe", false);
    const auto secondComplete = [&] {
        for (int i = before; i < reports.size(); ++i) {
            if (reports.state(i) == "complete")
                return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(secondComplete, kEngineMs));
    QVERIFY(quiet(client));
    for (int i = before; i < reports.size(); ++i) {
        const QString total = reports.at(i).value("totalLength").toString();
        QVERIFY2(total.isEmpty() || total == QString::number(second.size()), qPrintable(reports.texts.at(i)));
    }

    QVERIFY2(!TestEngine::call("aria2.tellStatus", {firstGid}, engineSecret()).contains("result"),
             "the engine still holds the removed download");
    QCOMPARE(filesIn(folder), QStringList{"package.exe"});
    QCOMPARE(TestData::fileContent(file), second);
    const qint64 sent = settledBytesSent(firstPath);
    QVERIFY2(sent >= 0, "the removed download's transfer goes on");
    QVERIFY2(state == "complete" || sent < first.size(), qPrintable(QString::number(sent)));
}

void tst_Aria2Client::removalLeavesNothing_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("haltDelayMs");
    QTest::newRow("transferring") << "active" << 0;
    QTest::newRow("paused") << "paused" << 0;
    // An engine whose download stops a second after it said it would (a busy engine, a connection slow to
    // let go): the removal waits for the stop before it deletes anything.
    QTest::newRow("transferring, stopped late") << "active" << 1000;
}

void tst_Aria2Client::removalLeavesNothing()
{
    // A download ended for good with nothing after it: once the engine has let go of it, neither its file
    // nor its control file is there, nothing writes them again, and the engine keeps no result of it.
    QFETCH(QString, state);
    QFETCH(int, haltDelayMs);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(',');
    const QString path = QStringLiteral("/alone/%1/package.exe").arg(tag);
    server.addResource(path, TestData::pattern(8 << 20));
    PackageServer::Faults slow;
    slow.bytesPerSecond = 256 * 1024;
    server.setFaults(path, slow);
    std::unique_ptr<EngineRelay> relay;
    std::unique_ptr<TestEngine::EndpointPort> throughRelay;
    if (haltDelayMs > 0) {
        relay = std::make_unique<EngineRelay>(haltDelayMs);
        QVERIFY(relay->isListening());
        throughRelay = std::make_unique<TestEngine::EndpointPort>(relay->port());
    }
    const QString folder = dir.filePath("alone/" + tag);
    const QString file = QDir(folder).filePath("package.exe");

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url(path), folder, "package.exe", false);
    QVERIFY(QTest::qWaitFor([&reports] { return reports.transferring(); }, kEngineMs));
    if (state == "paused") {
        client.stopDownload(true);
        QVERIFY(QTest::qWaitFor([&] { return reports.count("paused") >= 1; }, kEngineMs));
    }
    const QString gid = engineGid(file);
    QVERIFY(!gid.isEmpty());
    QVERIFY(QFile::exists(EnginePartial::controlFilePath(file)));

    const int before = reports.size();
    client.removeDownload();
    QVERIFY2(QTest::qWaitFor([&] { return filesIn(folder).isEmpty(); }, kEngineMs),
             qPrintable(filesIn(folder).join(", ")));
    const auto engineLetGo = [&] {
        const QJsonObject status = TestEngine::call("aria2.tellStatus", {gid, QJsonArray{"status"}}, engineSecret());
        return status.value("result").toObject().value("status").toString() != "active";
    };
    QVERIFY(QTest::qWaitFor(engineLetGo, kEngineMs));
    QVERIFY(quiet(client));
    QVERIFY2(filesIn(folder).isEmpty(), qPrintable("written again: " + filesIn(folder).join(", ")));
    QVERIFY2(!TestEngine::call("aria2.tellStatus", {gid}, engineSecret()).contains("result"),
             "the engine still holds the removed download");
    QCOMPARE(reports.size(), before);
}

void tst_Aria2Client::removalTheEngineHoldsOn()
{
    // The engine takes the removal on but does not stop the download: each start waiting behind it is reported
    // as a failed one within a few seconds, a second start as well as the first, and neither package is asked
    // for. The files the engine still writes are left alone, and the engine is told again and again. Once it
    // lets go, the removal ends, and a start runs.
    const QByteArray first = TestData::pattern(8 << 20);
    const QByteArray second = TestData::pattern(100 * 1024 + 5);
    server.addResource("/held/first.exe", first);
    server.addResource("/held/second.exe", second);
    PackageServer::Faults slow;
    slow.bytesPerSecond = 256 * 1024;
    server.setFaults("/held/first.exe", slow);
    EngineRelay relay(-1);
    QVERIFY(relay.isListening());
    const TestEngine::EndpointPort throughRelay(relay.port());
    const QString folder = dir.filePath("held");
    const QString file = QDir(folder).filePath("package.exe");

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/held/first.exe"), folder, "package.exe", false);
    QVERIFY(QTest::qWaitFor([&reports] { return reports.transferring(); }, kEngineMs));
    const QString gid = engineGid(file);
    QVERIFY(!gid.isEmpty());

    const int before = reports.size();
    client.removeDownload();
    QVERIFY(client.removalUnderWay());
    for (int start = 1; start <= 2; ++start) {
        client.startDownload(server.url("/held/second.exe"), folder, "package.exe", false);
        QVERIFY2(QTest::qWaitFor([&] { return reports.size() > before + start - 1; }, kEngineMs),
                 qPrintable(QStringLiteral("start %1 waits behind the removal without end").arg(start)));
        QCOMPARE(reports.state(before + start - 1), QStringLiteral("error"));
        // The engine is told again after the start has failed.
        const int told = relay.removalsAnswered();
        QVERIFY(QTest::qWaitFor([&] { return relay.removalsAnswered() > told; }, kEngineMs));
        QCOMPARE(reports.size(), before + start);
        QVERIFY(client.removalUnderWay());
    }
    QCOMPARE(relay.removalsPassed(), 0);
    const QJsonObject status = TestEngine::call("aria2.tellStatus", {gid, QJsonArray{"status"}}, engineSecret());
    QCOMPARE(status.value("result").toObject().value("status").toString(), QStringLiteral("active"));
    QVERIFY(QFile::exists(file));
    QVERIFY(QFile::exists(EnginePartial::controlFilePath(file)));
    for (const PackageServer::Request &request : server.requests())
        QVERIFY(request.path != "/held/second.exe");

    QSignalSpy removed(&client, &Aria2Client::sigRemovalDone);
    relay.release();
    QVERIFY(removed.wait(kEngineMs));
    QVERIFY(!client.removalUnderWay());
    QVERIFY(filesIn(folder).isEmpty());
    client.startDownload(server.url("/held/second.exe"), folder, "package.exe", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QCOMPARE(reports.count("error"), 2);
    QCOMPARE(TestData::fileContent(file), second);
    QCOMPARE(filesIn(folder), QStringList{"package.exe"});
    QVERIFY2(!TestEngine::call("aria2.tellStatus", {gid}, engineSecret()).contains("result"),
             "the engine still holds the removed download");
    QVERIFY(quiet(client));
}

void tst_Aria2Client::removalBeforeTheStartIsAnswered()
{
    // The engine takes a start on and writes its file, but its answer is slow to come (a relay holds it back),
    // and the download is removed meanwhile. Until that answer has named the download and the engine has let
    // go of it, the removal is under way: whatever else would write the file (the plain download) waits, and
    // the file is left alone. Once the answer comes, the engine is told, lets go, and the files go.
    server.addResource("/held-start/package.exe", TestData::pattern(8 << 20));
    PackageServer::Faults slow;
    slow.bytesPerSecond = 256 * 1024;
    server.setFaults("/held-start/package.exe", slow);
    EngineRelay relay(0);
    QVERIFY(relay.isListening());
    relay.holdAnswersTo("aria2.addUri");
    const TestEngine::EndpointPort throughRelay(relay.port());
    const QString folder = dir.filePath("held-start");
    const QString file = QDir(folder).filePath("package.exe");

    Aria2Client client;
    Reports reports(client);
    QSignalSpy removed(&client, &Aria2Client::sigRemovalDone);
    client.startDownload(server.url("/held-start/package.exe"), folder, "package.exe", false);
    QVERIFY(QTest::qWaitFor([&] { return relay.answersHeld() == 1; }, kEngineMs));
    QString gid;
    QVERIFY(QTest::qWaitFor([&] {
        gid = engineGid(file);
        return !gid.isEmpty() && QFile::exists(file);
    }, kEngineMs));

    client.removeDownload();
    QVERIFY(client.removalUnderWay());
    // The engine is asked while the client's events run: the download is still the engine's, and nothing has
    // told the client otherwise.
    const QJsonObject status = TestEngine::call("aria2.tellStatus", {gid, QJsonArray{"status"}}, engineSecret());
    QCOMPARE(status.value("result").toObject().value("status").toString(), QStringLiteral("active"));
    QVERIFY(client.removalUnderWay());
    QCOMPARE(removed.count(), 0);
    QVERIFY(QFile::exists(file));

    relay.releaseAnswers();
    QVERIFY(QTest::qWaitFor([&] { return removed.count() == 1; }, kEngineMs));
    QVERIFY(!client.removalUnderWay());
    QVERIFY(relay.removalsAnswered() >= 1);
    QVERIFY2(filesIn(folder).isEmpty(), qPrintable(filesIn(folder).join(", ")));
    QVERIFY2(!TestEngine::call("aria2.tellStatus", {gid}, engineSecret()).contains("result"),
             "the engine still holds the removed download");
    QVERIFY(quiet(client));
    QCOMPARE(reports.size(), 0);
}

void tst_Aria2Client::refusedStatusReported()
{
    // The engine answers a status request it refuses (a download it no longer knows) with an error status:
    // the answer is the current download's report all the same, with nothing known in it.
    server.addResource("/refused-status/package.bin", TestData::pattern(64 * 1024));
    const QString folder = dir.filePath("refused-status");
    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/refused-status/package.bin"), folder, "package.bin", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QVERIFY(quiet(client));
    const QString gid = engineGid(QDir(folder).filePath("package.bin"));
    QVERIFY(!gid.isEmpty());
    QVERIFY(TestEngine::call("aria2.removeDownloadResult", {gid}, engineSecret()).contains("result"));
    int httpStatus = 0;
    QVERIFY(TestEngine::call("aria2.tellStatus", {gid}, engineSecret(), -1, &httpStatus).contains("error"));
    QCOMPARE(httpStatus, 400);

    const int before = reports.size();
    int finished = 0;
    connect(client.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished, this, [&] { ++finished; });
    client.tellStatus();
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 15000);
    QCOMPARE(reports.size(), before + 1);
    QCOMPARE(reports.at(before), (QJsonObject{{"state", ""}, {"completedLength", ""}, {"totalLength", ""},
                                              {"speed", ""}, {"downloadCompletedLength", ""}}));
}

void tst_Aria2Client::secretRequired_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no secret") << QString() << false;
    QTest::newRow("wrong secret") << "0123456789abcdef0123456789abcdef" << false;
    QTest::newRow("this run's secret") << engineSecret() << true;
}

void tst_Aria2Client::secretRequired()
{
    QFETCH(QString, token);
    QFETCH(bool, accepted);
    const QJsonObject reply = TestEngine::call("aria2.getGlobalStat", {}, token);
    QCOMPARE(reply.contains("result"), accepted);
    if (!accepted)
        QCOMPARE(reply.value("error").toObject().value("message").toString(), QStringLiteral("Unauthorized"));
}

void tst_Aria2Client::stoppedEnginePort()
{
    MessageLog log;
    const ClosedPort stopped;
    QVERIFY(stopped.port());
    const TestEngine::EndpointPort closed(stopped.port());
    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/never.exe"), dir.filePath("never"), "never.exe", false);
    client.stopDownload(true);
    QTRY_COMPARE_WITH_TIMEOUT(log.startingWith("Error:").size(), 2, 15000);
    QVERIFY(quiet(client)); // no poll timer exists, so nothing more comes
    QCOMPARE(reports.size(), 0);
}

void tst_Aria2Client::refusedStart()
{
    // A download the engine is not to take (a local file: only web addresses are handed to it) is refused
    // as the engine refuses one: one failed download, reported once, and no polling on a download that does
    // not exist.
    MessageLog log;
    Aria2Client client;
    Reports reports(client);
    client.startDownload(QUrl::fromLocalFile(dir.filePath("p.exe")).toString(), dir.filePath("refused"), "p.exe",
                         false);
    QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 15000);
    QCOMPARE(reports.state(0), QStringLiteral("error"));
    QCOMPARE(log.startingWith("[Aria2Client startDownload refused]:").size(), 1);
    QVERIFY(quiet(client));
    QCOMPARE(reports.size(), 1);
}

void tst_Aria2Client::requestBodies_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("params");

    QTest::newRow("addUri") << "start" << "aria2.addUri"
                            << "[[\"http://127.0.0.1:9/p.exe\"], {\"allow-overwrite\": \"true\", "
                               "\"auto-file-renaming\": \"false\", \"dir\": \"/tmp/d\", \"max_concurrent_downloads\": 3, "
                               "\"num_connections\": 3, \"out\": \"p.exe\", \"referer\": \"*\", \"split\": 3}]";
    QTest::newRow("tellStatus") << "status" << "aria2.tellStatus" << "[\"\"]";
    QTest::newRow("pause") << "pause" << "aria2.pause" << "[\"\"]";
    QTest::newRow("unpause") << "resume" << "aria2.unpause" << "[\"\"]";
    QTest::newRow("changeGlobalOption")
        << "proxy" << "aria2.changeGlobalOption"
        << "[{\"https-proxy\": \"\", \"https-proxy-passwd\": \"\", \"https-proxy-user\": \"\"}]";
}

void tst_Aria2Client::requestBodies()
{
    QFETCH(QString, action);
    QFETCH(QString, method);
    QFETCH(QString, params);

    // A stand-in endpoint that records what reaches it.
    PackageServer endpoint;
    PackageServer::Resource answer;
    answer.body = "{}";
    answer.contentType = "application/json";
    endpoint.addResource("/jsonrpc", answer);
    const TestEngine::EndpointPort port(endpoint.port());
    MessageLog log;

    Aria2Client client;
    Reports reports(client);
    int finished = 0;
    connect(client.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished, this, [&] { ++finished; });
    if (action == "start")
        client.startDownload("http://127.0.0.1:9/p.exe", "/tmp/d", "p.exe", false);
    else if (action == "status")
        client.tellStatus();
    else if (action == "pause")
        client.stopDownload(true);
    else if (action == "resume")
        client.stopDownload(false);
    else
        client.setProxy();
    QVERIFY(endpoint.waitForRequests(1));

    const PackageServer::Request request = endpoint.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/jsonrpc"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Connection"), QByteArray("keep-alive"));

    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body.keys(), (QStringList{"id", "jsonrpc", "method", "params"}));
    QVERIFY(body.value("id").isString());
    QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                .match(body.value("id").toString())
                .hasMatch());
    QCOMPARE(body.value("jsonrpc"), QJsonValue("2.0"));
    QCOMPARE(body.value("method"), QJsonValue(method));
    QJsonArray sent = body.value("params").toArray();
    QCOMPARE(sent.first(), QJsonValue("token:" + engineSecret()));
    sent.removeFirst();
    QCOMPARE(sent, QJsonDocument::fromJson(params.toUtf8()).array());

    for (const QString &line : log.messages())
        QVERIFY2(!line.contains(engineSecret()), qPrintable(line));

    // The stand-in's answer carries no id: it answers none of the client's requests, not even a kind
    // that was never sent.
    QTRY_COMPARE(finished, 1);
    QCOMPARE(reports.size(), 0);
}

void tst_Aria2Client::proxyFromList_data()
{
    QTest::addColumn<QList<QNetworkProxy>>("proxies");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    using P = QNetworkProxy;
    QTest::newRow("socks5") << QList<P>{P(P::Socks5Proxy, "proxy.local", 1080)} << true
                            << "socks5h://proxy.local:1080" << "" << "";
    QTest::newRow("http") << QList<P>{P(P::HttpProxy, "proxy.local", 8080)} << true << "proxy.local:8080" << ""
                          << "";
    QTest::newRow("port 0") << QList<P>{P(P::HttpProxy, "proxy.local", 0)} << true << "proxy.local" << "" << "";
    QTest::newRow("spaces around host, user and password")
        << QList<P>{P(P::Socks5Proxy, "  proxy.local ", 1080, " me ", " secret ")} << true
        << "socks5h://proxy.local:1080" << "me" << "secret";
    QTest::newRow("first entry without host") << QList<P>{P(P::NoProxy), P(P::HttpProxy, "second", 3128, "u", "p")}
                                              << true << "second:3128" << "u" << "p";
    QTest::newRow("blank host skipped") << QList<P>{P(P::HttpProxy, "   ", 1), P(P::HttpProxy, "h", 2)} << true
                                        << "h:2" << "" << "";
    QTest::newRow("none") << QList<P>{P(P::NoProxy)} << false << "" << "" << "kept";
}

void tst_Aria2Client::proxyFromList()
{
    QFETCH(QList<QNetworkProxy>, proxies);
    QString server;
    QString user;
    QString password = QStringLiteral("kept");
    QTEST(proxyServerFromList(proxies, server, user, password), "found");
    QTEST(server, "server");
    QTEST(user, "user");
    QTEST(password, "password");
}

void tst_Aria2Client::systemProxy_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    QTest::newRow("socks5") << QByteArray("socks5://127.0.0.1:1080") << true << "socks5h://127.0.0.1:1080" << ""
                            << "";
    QTest::newRow("http") << QByteArray("http://127.0.0.1:8080") << true << "127.0.0.1:8080" << "" << "";
    // Qt reads a zero port in the environment as its default proxy port.
    QTest::newRow("port 0") << QByteArray("http://127.0.0.1:0") << true << "127.0.0.1:8080" << "" << "";
    QTest::newRow("user and password with spaces") << QByteArray("http://%20me%20:%20Pr0xyPass%20@127.0.0.1:3128")
                                                   << true << "127.0.0.1:3128" << "me" << "Pr0xyPass";
    QTest::newRow("none") << QByteArray() << false << "" << "" << "kept";
}

void tst_Aria2Client::systemProxy()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, password);
    clearProxyEnvironment();
    if (!environment.isEmpty())
        qputenv("https_proxy", environment);
    MessageLog log;

    QString server = QStringLiteral("old");
    QString user = QStringLiteral("old");
    QString pass = QStringLiteral("kept");
    QTEST(system_proxy_server(server, user, pass), "found");
    clearProxyEnvironment();
    QTEST(server, "server");
    QTEST(user, "user");
    QCOMPARE(pass, password);

    const QStringList lines = log.messages();
    if (environment.isEmpty())
        QVERIFY(lines.contains("[system_proxy_server] failed"));
    else
        QVERIFY(lines.contains("[system_proxy_server] " + server + " user: " + user));
    for (const QString &line : lines)
        QVERIFY2(password == "kept" || password.isEmpty() || !line.contains(password), qPrintable(line));
}

void tst_Aria2Client::proxyOnLaterStarts()
{
    const quint16 proxyPort = TestEnv::freeLoopbackPort();
    qputenv("https_proxy", QStringLiteral("http://proxyuser:Pr0xyPassw0rd@127.0.0.1:%1").arg(proxyPort).toUtf8());
    server.addResource("/proxy/one.bin", TestData::pattern(10000));
    server.addResource("/proxy/two.bin", TestData::pattern(20000));
    const int eventsBefore = recordedEvents(eventLog->sink(), "aria2_set_proxy");
    MessageLog log;

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/proxy/one.bin"), dir.filePath("proxy"), "one.bin", true);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QVERIFY(log.startingWith("[system_proxy_server]").isEmpty());
    QVERIFY(log.startingWith("[proxy]:").isEmpty());

    client.startDownload(server.url("/proxy/two.bin"), dir.filePath("proxy"), "two.bin", true);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 2; }, kEngineMs));
    QTRY_COMPARE_WITH_TIMEOUT(log.startingWith("[proxy]:").size(), 1, 15000);
    clearProxyEnvironment();

    // Posted in this order: the proxy request, then the second download.
    const QStringList lines = log.messages();
    int proxyDump = -1;
    int secondStart = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith("[stopDownload dump]:") && lines.at(i).contains("aria2.changeGlobalOption"))
            proxyDump = i;
        if (lines.at(i).startsWith("[Aria2Client startDownload dump]:") && lines.at(i).contains("two.bin"))
            secondStart = i;
    }
    QVERIFY(proxyDump >= 0 && secondStart > proxyDump);
    QVERIFY(log.startingWith("[proxy]:").first().contains("\"OK\""));

    // The engine took the options.
    const QJsonObject options =
        TestEngine::call("aria2.getGlobalOption", {}, engineSecret()).value("result").toObject();
    QCOMPARE(options.value("https-proxy").toString(), QStringLiteral("http://127.0.0.1:%1/").arg(proxyPort));
    QCOMPARE(options.value("https-proxy-user").toString(), QStringLiteral("proxyuser"));
    for (const QString &line : log.messages()) {
        QVERIFY2(!line.contains("Pr0xyPassw0rd"), qPrintable(line));
        QVERIFY2(!line.contains(engineSecret()), qPrintable(line));
    }
    QCOMPARE(recordedEvents(eventLog->sink(), "aria2_set_proxy"), eventsBefore + 1);

    // Leave the engine without a proxy for what follows.
    client.setProxy();
    QTRY_COMPARE_WITH_TIMEOUT(log.startingWith("[proxy]:").size(), 2, 15000);
}

// Only this installer talks to the engine: a page from another origin may not read its HTTP answers.
void tst_Aria2Client::foreignOrigin()
{
    // What a web page in the user's browser sends before it may post JSON and read the answer.
    QByteArray request("OPTIONS /jsonrpc HTTP/1.1\r\n"
                       "Origin: http://pages.example\r\n"
                       "Access-Control-Request-Method: POST\r\n"
                       "Access-Control-Request-Headers: content-type\r\n\r\n");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(rpcPort));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(request.replace("/jsonrpc HTTP/1.1\r\n",
                                 "/jsonrpc HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(rpcPort) + "\r\n"));
    QByteArray head;
    while (!head.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
        head += socket.readAll();
    QVERIFY2(head.startsWith("HTTP/1.1 "), head.constData());
    QVERIFY2(!head.toLower().contains("access-control-allow-origin"), head.constData());
}

// Another program listens on [::1] at the engine's port (the engine serves on 127.0.0.1 alone): the client's
// calls, its secret in each, reach the engine and nothing else.
void tst_Aria2Client::foreignListenerOnIpv6Loopback()
{
    if (!localhostIsIpv6First()) {
        // Where "localhost" would not lead there anyway, this case runs again in a process of its own that
        // sees the hosts file of such a system.
        if (qEnvironmentVariableIsSet("KW_HOSTS_IPV6_FIRST"))
            QFAIL("the hosts file put in place does not name [::1] first");
        if (::geteuid() != 0)
            KW_SKIP_UNLESS_CI(QStringLiteral("a hosts file of its own can only be put in place as root"));
        QTemporaryFile hosts;
        QVERIFY(hosts.open());
        hosts.write("::1 localhost\n127.0.0.1 localhost\n");
        hosts.close();
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KW_HOSTS_IPV6_FIRST"), QStringLiteral("1"));
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::MergedChannels);
        again.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""), hosts.fileName(),
                     QCoreApplication::applicationFilePath(), QString::fromLatin1(QTest::currentTestFunction())});
        const bool ended = again.waitForFinished(4 * kEngineMs);
        QByteArray verdict; // the other run's own failures, without its messages
        for (const QByteArray &line : again.readAll().split('\n')) {
            if (line.startsWith("FAIL!") || line.startsWith("   Loc:") || line.startsWith("   Actual")
                || line.startsWith("   Expected") || line.startsWith("unshare:") || line.startsWith("mount:"))
                verdict += line + '\n';
        }
        QVERIFY2(ended && again.exitStatus() == QProcess::NormalExit && again.exitCode() == 0, verdict.constData());
        return;
    }

    QTcpServer foreign;
    QVERIFY2(foreign.listen(QHostAddress::LocalHostIPv6, quint16(rpcPort)), qPrintable(foreign.errorString()));
    QList<QTcpSocket *> reached;
    connect(&foreign, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = foreign.nextPendingConnection())
            reached << socket;
    });
    server.addResource("/foreign/package.bin", TestData::pattern(64 * 1024));

    Aria2Client client;
    Reports reports(client);
    client.startDownload(server.url("/foreign/package.bin"), dir.filePath("foreign"), "package.bin", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QCOMPARE(reached.size(), 0);
}

void tst_Aria2Client::packageFetchedAsOneFile_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    const QByteArray info = "d" + bencoded("length") + "i16384e" + bencoded("name") + bencoded("inside.bin")
                            + bencoded("piece length") + "i16384e" + bencoded("pieces") + bencoded(QByteArray(20, 'p'))
                            + "e";
    QTest::newRow("torrent") << QByteArray("application/x-bittorrent")
                             << "d" + bencoded("announce") + bencoded("http://127.0.0.1:9/announce") + bencoded("info")
                                    + info + "e";
    QTest::newRow("metalink") << QByteArray("application/metalink4+xml")
                              << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">"
                                 "<file name=\"inside.bin\"><url>" + server.url("/one/inside.bin").toUtf8()
                                     + "</url></file></metalink>\n";
}

// Whatever the package URL returns is saved as the package and nothing more: no torrent or metalink is
// followed and no socket is opened for peers.
void tst_Aria2Client::packageFetchedAsOneFile()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    server.addResource("/one/inside.bin", TestData::pattern(16384));
    PackageServer::Resource package;
    package.body = body;
    package.contentType = contentType;
    const QString path = QStringLiteral("/one/%1/package.exe").arg(QTest::currentDataTag());
    server.addResource(path, package);
    server.clearRequests();
    const QSet<QString> before = listeningSockets();

    Aria2Client client;
    Reports reports(client);
    const QString folder = dir.filePath(QStringLiteral("one/") + QTest::currentDataTag());
    client.startDownload(server.url(path), folder, "package.exe", false);
    QVERIFY(QTest::qWaitFor([&] { return reports.count("complete") == 1; }, kEngineMs));
    QCOMPARE(TestData::fileContent(QDir(folder).filePath("package.exe")), body);

    // The engine made no download of its own out of it.
    const QJsonArray stopped = TestEngine::call("aria2.tellStopped", {0, 1000}, engineSecret()).value("result").toArray();
    bool seen = false;
    for (const QJsonValue &entry : stopped) {
        const QJsonObject download = entry.toObject();
        const QString file = download.value("files").toArray().first().toObject().value("path").toString();
        if (file != QDir(folder).filePath("package.exe"))
            continue;
        seen = true;
        QVERIFY2(!download.contains("followedBy"), qPrintable(jsonToString(download)));
    }
    QVERIFY(seen);
    for (const PackageServer::Request &request : server.requests())
        QCOMPARE(request.path, path.toUtf8());
    const QSet<QString> opened = listeningSockets() - before;
    QVERIFY2(opened.isEmpty(), qPrintable(QStringList(opened.values()).join(QLatin1String(", "))));
}

KW_ENGINE_TEST_MAIN(tst_Aria2Client)
#include "tst_aria2client.moc"
