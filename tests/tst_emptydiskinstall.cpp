// The whole install in this process, from an empty disk: the home window fetches its configuration from the
// local configuration service, "Install" is clicked, the package comes from the package server (or nginx)
// through the real download engine or the plain HTTP path, is verified, installed by the fake product
// package, and the product is started. Install events go to a local event-log sink.
//
// Run as several ctest cases side by side, from under half a minute to about a minute and a half each:
// KW_TEST_PART a: fromEmptyDisk downloadFolderTaken noexecTemporaryFolder cutMidBodyFallsBackToPlainResume engineGivesUpPlainKeepsWholePart wrongBytes mendedBeforeRetry damagedOnceInTransit serverAwayAfterProbe wrongPackageAfterTimeout signedUrl
// KW_TEST_PART b: watchdogDuringSlowDownload engineRefusesUrl stalledForGoodAfterRetry bodyAlwaysShort trickleIsStandstill bodyRunsOnPastLength
// KW_TEST_PART c: slowStartOverAfterEngineGivesUp engineStopEndsTransfer engineFirstBodyRunsOn
// KW_TEST_PART d: diskFillsDuringDownload plainStopsAtLength
// KW_TEST_PART e: folderNotWritable
// KW_TEST_PART f: diskFailsDuringDownload folderReadOnlyAfterOpen plainWaitsForEngineToLetGo
// KW_TEST_PART g: wrongFileAfterReadOnly

#include "core/appconfig.h"
#include "core/downloadfolder.h"
#include "core/eventrecord.h"
#include "engine/aria2client.h"
#include "engine/enginepartial.h"
#include "engine/enginestart.h"
#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "support/anotheruser.h"
#include "support/enginerelay.h"
#include "support/failingdisk.h"
#include "support/fakeproductpackage.h"
#include "support/installfixture.h"
#include "support/messagecapture.h"
#include "support/modalanswerer.h"
#include "support/nginxserver.h"
#include "support/noexecmount.h"
#include "support/ownmounts.h"
#include "support/packageserver.h"
#include "support/readonlymount.h"
#include "support/recordedevents.h"
#include "support/smalldisk.h"
#include "support/testcertificates.h"
#include "support/testengine.h"
#include "support/testenv.h"
#include "ui/currentpage.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A product name no other process on this machine carries (the running-product question would stop the case).
const QString kAppName = TestEnv::ownName(QStringLiteral("Fernwick"));
const QString kVersion = QStringLiteral("2.4.1");
const QString kPackagePath = QStringLiteral("/packages/package_2.4.1.exe");
// How long a row may wait for one whole download and install, or for four downloads and checks.
constexpr int kInstallMs = 30000;

// Records the pages the installer opens in the browser instead of opening them.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url) { opened << url.toString(); }
};

QByteArray md5Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// One row per download path.
void addPathRows()
{
    QTest::addColumn<bool>("engine");
    QTest::newRow("engine") << true;
    QTest::newRow("plain") << false;
}

// A GET body without a length of its own that runs on past the package with filler (without end on a real
// server; 128 MiB here) at `bytesPerSecond`; HEAD still gives the package's length.
PackageServer::Faults bodyRunningOn(int bytesPerSecond)
{
    PackageServer::Faults faults;
    faults.framing = PackageServer::Faults::Framing::CloseDelimited;
    faults.overrunBytes = qint64(128) << 20;
    faults.bytesPerSecond = bytesPerSecond;
    return faults;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Calls `onShow` with every widget that is shown while it exists.
class WindowShown : public QObject
{
public:
    explicit WindowShown(std::function<void(QObject *)> onShow) : onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    ~WindowShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            onShow(watched);
        return false;
    }

private:
    std::function<void(QObject *)> onShow;
};

} // namespace

class tst_EmptyDiskInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void fromEmptyDisk_data();
    void fromEmptyDisk();
    void downloadFolderTaken_data();
    void downloadFolderTaken();
    void noexecTemporaryFolder_data();
    void noexecTemporaryFolder();
    void cutMidBodyFallsBackToPlainResume();
    void engineGivesUpPlainKeepsWholePart_data();
    void engineGivesUpPlainKeepsWholePart();
    void wrongBytes_data();
    void wrongBytes();
    void mendedBeforeRetry_data();
    void mendedBeforeRetry();
    void damagedOnceInTransit_data();
    void damagedOnceInTransit();
    void serverAwayAfterProbe_data();
    void serverAwayAfterProbe();
    void watchdogDuringSlowDownload_data();
    void watchdogDuringSlowDownload();
    void engineRefusesUrl_data();
    void engineRefusesUrl();
    void wrongPackageAfterTimeout_data();
    void wrongPackageAfterTimeout();
    void stalledForGoodAfterRetry_data();
    void stalledForGoodAfterRetry();
    void signedUrl_data();
    void signedUrl();
    void bodyAlwaysShort_data();
    void bodyAlwaysShort();
    void trickleIsStandstill_data();
    void trickleIsStandstill();
    void slowStartOverAfterEngineGivesUp();
    void bodyRunsOnPastLength_data();
    void bodyRunsOnPastLength();
    void engineStopEndsTransfer();
    void engineFirstBodyRunsOn();
    void plainWaitsForEngineToLetGo();
    void diskFillsDuringDownload_data();
    void diskFillsDuringDownload();
    void plainStopsAtLength_data();
    void plainStopsAtLength();
    void folderNotWritable_data();
    void folderNotWritable();
    void diskFailsDuringDownload_data();
    void diskFailsDuringDownload();
    void folderReadOnlyAfterOpen_data();
    void folderReadOnlyAfterOpen();
    void wrongFileAfterReadOnly_data();
    void wrongFileAfterReadOnly();

private:
    // The package: the fake product package's script, ended with "exit 0" and followed by `padding` bytes
    // of comment lines, so that its size (and the engine's split into connections) is the test's choice.
    QByteArray package(int padding) const;
    QJsonObject configuration(const QString &downloadUrl, const QByteArray &md5) const;
    // Steps of a row; each says whether it succeeded (KW_STEP).
    // Builds the home window against the local services and waits for "Install" to be enabled.
    bool openHome(const QString &downloadUrl, const QByteArray &md5, bool engine, int watchdogMs = 300000);
    bool clickInstall();
    // Serves `bytes` with one byte changed (or, `shorter`, whole but for its last 1000 bytes to every request
    // after the size probe's HEAD), opens the window and clicks "Install": the first download and its three
    // re-downloads all fail the digest check, and the failure view shows.
    bool failDigestFourTimes(const QByteArray &bytes, bool engine, bool shorter = false);
    // Waits for the completed window, presses "Start Now" and waits for the installer to quit by itself.
    bool finishInstall();
    // The package is checked no more until the user asks: its last check ended in the failure view, which
    // only a new download leaves, and neither a download nor a network check (which would start one) runs.
    bool noFurtherCheck();
    QStringList eventNames() const;
    int messageCount(const QString &prefix) const;
    // The download has stopped on a refusal of this machine's: one box says `message`, the failure view shows,
    // install_fail is recorded once, and nothing asks the server again by itself (on the engine path, nor
    // the plain path, which would meet the same refusal); `requests` gets the package requests made by then.
    bool stopsAndSays(const ModalAnswerer &boxes, const QString &message, bool engine, int *requests);
    // Serves `bytes` at `bytesPerSecond`, opens the window on that path, clicks "Install" and waits until the
    // package file holds at least `atLeast` bytes: a download under way, for a fault to meet.
    bool downloadUnderWay(const QByteArray &bytes, int bytesPerSecond, bool engine, qint64 atLeast,
                          int watchdogMs = 300000);
    // Puts a read-only mount over the download folder while the package comes; the verified package then
    // cannot be made runnable: waits for the box that says so and returns its folder (mounted until `mount`
    // is released).
    bool runRefusedByReadOnlyFolder(const ModalAnswerer &boxes, bool engine, int watchdogMs, QString *folder);
    // Serves the package with a body that runs on past its length (8 MiB/s of filler after it, as long as
    // no test waits) to the first `times` GETs, or to all of them (-1); HEAD gives the package's length.
    bool serveBodiesRunningOn(int times);
    // The files of the package's download folder, sorted.
    QStringList downloadFolderFiles() const;
    // The engine's downloads (active, waiting or stopped, its results included) that write `file`.
    static QStringList engineDownloadsOf(const QString &file);
    // The body bytes sent to each of the engine's GETs so far, in the order they came.
    QList<qint64> engineBytesSent() const;
    // The package requests of the plain path's download so far (GETs not from the engine).
    int plainGets() const;
    QString filePath() const { return home->config.filePath; }
    DownloadingPage *downloadingPage() const { return home->downloadingPage; }

    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<PackageServer> server;
    std::unique_ptr<HomePage> home;
    std::vector<std::unique_ptr<HomePage>> retired;
    std::unique_ptr<MessageCapture> capture;
    BrowserStandIn browser;
    QString installDir;
    QString markerPath;
    bool engineUp = false;
    QString engineWhy;
    // Why this process has no mount namespace of its own for noexec folders; empty when it has.
    QString namespaceWhy;
};

void tst_EmptyDiskInstall::initTestCase()
{
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // Made before any case points TMPDIR into its own folder: the certificates must outlive every case.
    TestCertificates::shared();
    // Before the engine's thread starts, so that it writes into the folders this process mounts.
    namespaceWhy = OwnMounts::enterOwnNamespace();
    engineUp = TestEngine::start(&engineWhy);
}

void tst_EmptyDiskInstall::cleanupTestCase()
{
    retired.clear();
}

void tst_EmptyDiskInstall::init()
{
    // An empty disk: no download folder, no marker, no install folder yet.
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    qputenv("FAKE_PACKAGE_DELAY", "0.3");
    installDir = QDir(fixture->installRoot()).filePath(QStringLiteral("opt"));
    markerPath = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    server = std::make_unique<PackageServer>();
    QVERIFY(server->isListening());
    EventRecord::instance()->setEngineEnabled(true);
    browser.opened.clear();
    capture = std::make_unique<MessageCapture>();
}

void tst_EmptyDiskInstall::cleanup()
{
    // The installer-run thread reads the window: it has ended once the package wrote the marker and exited,
    // which every completed row waited for; a failed row may leave it running, so wait for it here.
    // A window's destruction stops the process's event recorder for good: windows are retired instead, quiet
    // (no network check), until the end of the run.
    if (home) {
        home->stopNetworkCheck();
        // Nor does a download of the retired window report into it: a late failure would switch the engine
        // off for the rows that follow. Its plain download ends with its manager, a header probe still under
        // way included (whose download would otherwise start, and fail, later).
        delete home->httpClient;
        home->httpClient = nullptr;
        if (home->aria2Client)
            disconnect(home->aria2Client, nullptr, home.get(), nullptr);
        home->hide();
        if (home->downloadingPage)
            home->downloadingPage->hide();
        retired.push_back(std::move(home));
    }
    capture.reset();
    server.reset();
    fixture.reset();
}

QByteArray tst_EmptyDiskInstall::package(int padding) const
{
    QByteArray bytes = FakeProductPackage::script(kAppName, markerPath);
    bytes += "\nexit 0\n";
    QRandomGenerator random(padding);
    while (bytes.size() < padding) {
        QByteArray line(48, Qt::Uninitialized);
        for (char &c : line)
            c = "0123456789abcdef"[random.bounded(16)];
        bytes += "# " + line + "\n";
    }
    return bytes;
}

QJsonObject tst_EmptyDiskInstall::configuration(const QString &downloadUrl, const QByteArray &md5) const
{
    QJsonObject config = fixture->configuration(kAppName, kVersion);
    config.insert(QStringLiteral("downloadUrl"), downloadUrl);
    config.insert(QStringLiteral("md5"), QString::fromLatin1(md5));
    config.insert(QStringLiteral("thanksPage"), QStringLiteral("http://127.0.0.1:9/thanks"));
    config.insert(QStringLiteral("completeUrl"), QStringLiteral("http://127.0.0.1:9/full-package"));
    return config;
}

bool tst_EmptyDiskInstall::openHome(const QString &downloadUrl, const QByteArray &md5, bool engine, int watchdogMs)
{
    return TestEnv::checked([&] {
        if (engine && !engineUp)
            QFAIL(qPrintable(QStringLiteral("the download engine did not start: ") + engineWhy));
        EventRecord::instance()->setEngineEnabled(engine);
        fixture->service().setConfiguration(configuration(downloadUrl, md5));
        home = std::make_unique<HomePage>();
        home->setDownloadDuration(watchdogMs);
        // The window's own pauses: 42 sleeps of 50 ms before the completed window, the quit 2000 ms after the
        // product's start, a network check every 1000 ms. They are kept short here; finishInstall sees the
        // quit's at work, serverAwayAfterProbe the checks'.
        QCOMPARE(home->completionSleepMs, 50);
        QCOMPARE(home->quitDelayMs, 2000);
        QCOMPARE(home->networkCheckIntervalMs, 1000);
        home->completionSleepMs = 1;
        home->quitDelayMs = 1;
        home->networkCheckIntervalMs = 100;
        home->show();
        QTRY_VERIFY_WITH_TIMEOUT(home->ui.install_btn->isEnabled(), 15000);
        QCOMPARE(home->config.appName, kAppName);
        // Installs go into the test's folder, not the machine's.
        home->config.installDir = installDir;
        QVERIFY(!QFile::exists(home->config.filePath));
    });
}

bool tst_EmptyDiskInstall::clickInstall()
{
    return TestEnv::checked([&] {
        QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
        QVERIFY2(downloadingPage(), "Install did not lead to the downloading window");
    });
}

bool tst_EmptyDiskInstall::failDigestFourTimes(const QByteArray &bytes, bool engine, bool shorter)
{
    return TestEnv::checked([&] {
        if (shorter) {
            // A package replaced on the server after the size probe: the download ends short of the length the
            // probe gave, with a length of its own.
            server->addResource(kPackagePath, bytes);
            server->replaceAfter(kPackagePath, 1, bytes.left(bytes.size() - 1000));
        } else {
            QByteArray served = bytes;
            served[served.size() - 2] = '#';
            server->addResource(kPackagePath, served);
        }
        KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine));
        KW_STEP(clickInstall());
        QVERIFY(QTest::qWaitFor([this] { return messageCount(QStringLiteral("[download file md5:]")) >= 4; },
                                kInstallMs));
        QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 4);
        QTRY_COMPARE(downloadingPage()->currentPageIndex(), 1);
    });
}

bool tst_EmptyDiskInstall::finishInstall()
{
    return TestEnv::checked([&] {
        // The long waits of these rows are qWaitFor, not QTRY_*_WITH_TIMEOUT: that one waits twice its limit
        // again after a miss, which would take a failed row past the limit of a test function.
        QVERIFY2(QTest::qWaitFor([this] { return home->downloadedPage && currentPage == home->downloadedPage; },
                                 kInstallMs),
                 "the completed window did not show");
        QVERIFY(!QFile::exists(markerPath));
        const QString product = home->config.installDir;
        // The installer quits by itself a moment after the launch: every running event loop ends then. The
        // loop runs from the press on, so that even a quit right after the launch ends it.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
        limit.start(10000);
        QElapsedTimer sinceStart;
        QTimer::singleShot(0, home->downloadedPage, [this, &sinceStart] {
            emit home->downloadedPage->sigStartExe();
            sinceStart.start();
        });
        QCOMPARE(loop.exec(), 0);
        // The quit came quitDelayMs after the start (1 ms here), well before the window's own 2000 ms.
        QVERIFY2(sinceStart.elapsed() < 1000, qPrintable(QString::number(sinceStart.elapsed())));
        // Take the quit back so that the next case's nested waits run: a quit is remembered until exec ends.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();

        QVERIFY(QTest::qWaitFor(
            [&] { return fileBytes(FakeProductPackage::startsFile(product)) == QByteArray("started\n"); }, 10000));
        QVERIFY(browser.opened.contains(QStringLiteral("http://127.0.0.1:9/thanks")));
    });
}

bool tst_EmptyDiskInstall::noFurtherCheck()
{
    return TestEnv::checked([&] {
        QVERIFY(home->supervisor.digestFailed());
        QVERIFY(!home->networkCheckTimer);
        QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    });
}

QStringList tst_EmptyDiskInstall::eventNames() const
{
    // Everything recorded before the sentinel has been posted once the sentinel arrives.
    recordedEvents(fixture->sink(), QStringLiteral("none"));
    return receivedEventNames(fixture->sink());
}

bool tst_EmptyDiskInstall::serveBodiesRunningOn(int times)
{
    return TestEnv::checked([&] {
        server->addResource(kPackagePath, package(64 * 1024));
        PackageServer::Faults endless = bodyRunningOn(8 << 20);
        endless.skip = 1; // the probe
        endless.times = times;
        server->setFaults(kPackagePath, endless);
    });
}

QStringList tst_EmptyDiskInstall::downloadFolderFiles() const
{
    return QDir(home->config.downloadDir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList tst_EmptyDiskInstall::engineDownloadsOf(const QString &file)
{
    QStringList found;
    const QList<QPair<QString, QJsonArray>> lists{{QStringLiteral("aria2.tellActive"), {}},
                                                 {QStringLiteral("aria2.tellWaiting"), {0, 1000}},
                                                 {QStringLiteral("aria2.tellStopped"), {0, 1000}}};
    for (const auto &list : lists) {
        const QJsonArray downloads =
            TestEngine::call(list.first, list.second, engineSecret()).value(QStringLiteral("result")).toArray();
        for (const QJsonValue &entry : downloads) {
            const QJsonObject download = entry.toObject();
            const QJsonObject first = download.value(QStringLiteral("files")).toArray().first().toObject();
            if (first.value(QStringLiteral("path")).toString() == file)
                found << download.value(QStringLiteral("status")).toString();
        }
    }
    return found;
}

QList<qint64> tst_EmptyDiskInstall::engineBytesSent() const
{
    QList<qint64> sent;
    for (const PackageServer::Request &request : server->requests()) {
        if (request.method == "GET" && request.header("User-Agent").startsWith("aria2/"))
            sent << request.bodyBytesSent();
    }
    return sent;
}

int tst_EmptyDiskInstall::plainGets() const
{
    int gets = 0;
    for (const PackageServer::Request &request : server->requests())
        gets += request.method == "GET" && !request.fromEngine() ? 1 : 0;
    return gets;
}

int tst_EmptyDiskInstall::messageCount(const QString &prefix) const
{
    int count = 0;
    for (const MessageCapture::Message &message : capture->messages())
        count += message.text.startsWith(prefix) ? 1 : 0;
    return count;
}

bool tst_EmptyDiskInstall::downloadUnderWay(const QByteArray &bytes, int bytesPerSecond, bool engine, qint64 atLeast,
                                            int watchdogMs)
{
    return TestEnv::checked([&] {
        server->addResource(kPackagePath, bytes);
        PackageServer::Faults slow;
        slow.bytesPerSecond = bytesPerSecond;
        server->setFaults(kPackagePath, slow);
        KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, watchdogMs));
        KW_STEP(clickInstall());
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(filePath()).size() >= atLeast; }, kInstallMs),
                 "nothing of the package came");
    });
}

bool tst_EmptyDiskInstall::stopsAndSays(const ModalAnswerer &boxes, const QString &message, bool engine, int *requests)
{
    return TestEnv::checked([&] {
        // Long before any watchdog (300 s) could show a failure.
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.texts().isEmpty(); }, 20000),
                 qPrintable(QStringLiteral("no message; package requests: %1").arg(server->requests().size())));
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(downloadingPage()->currentPageIndex(), 1);
        *requests = server->requests().size();
        QTest::qWait(2000);
        QVERIFY(!home->networkCheckTimer);
        QCOMPARE(server->requests().size(), *requests);
        if (engine)
            QCOMPARE(plainGets(), 0);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(downloadingPage()->currentPageIndex(), 1);
        QCOMPARE(eventNames().count(QStringLiteral("install_fail")), 1);
        // Nothing follows the refusal, and the log does not say that the plain download takes over.
        QCOMPARE(messageCount(QStringLiteral("[setup]:onDownloadFailed goto qt download")), 0);
        QVERIFY(!home->setupStarted);
        QVERIFY(!eventNames().contains(QStringLiteral("install_start_setup")));
    });
}

void tst_EmptyDiskInstall::fromEmptyDisk_data()
{
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("nginx");
    QTest::addColumn<bool>("withoutLength");

    QTest::newRow("engine, package server") << true << false << false;
    QTest::newRow("engine, nginx") << true << true << false;
    QTest::newRow("plain, package server") << false << false << false;
    QTest::newRow("plain, nginx") << false << true << false;
    QTest::newRow("engine, probe without length") << true << false << true;
    QTest::newRow("plain, probe without length") << false << false << true;
}

void tst_EmptyDiskInstall::fromEmptyDisk()
{
    QFETCH(bool, engine);
    QFETCH(bool, nginx);
    QFETCH(bool, withoutLength);

    // Over twice the engine's minimum split size, so that the engine may split it.
    const QByteArray bytes = package(5 << 20);
    std::unique_ptr<NginxServer> nginxServer;
    QString url = server->url(kPackagePath);
    if (nginx) {
        nginxServer = std::make_unique<NginxServer>();
        if (!nginxServer->available())
            QFAIL(qPrintable(nginxServer->reason()));
        QDir(nginxServer->documentRoot()).mkpath(QStringLiteral("packages"));
        QFile file(nginxServer->documentRoot() + kPackagePath);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        url = nginxServer->url(kPackagePath.mid(1));
    } else {
        server->addResource(kPackagePath, bytes);
        if (withoutLength) {
            PackageServer::Faults faults;
            faults.framing = PackageServer::Faults::Framing::CloseDelimited;
            server->setFaults(kPackagePath, faults);
        }
    }

    KW_STEP(openHome(url, md5Of(bytes), engine));
    KW_STEP(clickInstall());
    if (withoutLength)
        QCOMPARE(home->config.expectedSize, qint64(0));
    else
        QCOMPARE(home->config.expectedSize, qint64(bytes.size()));
    KW_STEP(finishInstall());

    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(EventRecord::instance()->engineEnabled(), engine);
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 0);
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 1);
    const QStringList args = QString::fromUtf8(fileBytes(FakeProductPackage::argumentsFile(home->config.installDir))).split('\n');
    QCOMPARE(args.mid(0, 4), (QStringList{QStringLiteral("/S"), QStringLiteral("-path="), installDir + '/' + kAppName,
                                          QStringLiteral("-language=English")}));

    if (!nginx) {
        // The package's bytes came through the path the row names.
        QCOMPARE(server->engineGets() > 0, engine);
    }

    QStringList expected{QStringLiteral("install_open"), QStringLiteral("install_click_install"),
                         QStringLiteral("install_start_download")};
    if (engine)
        expected << QStringLiteral("aria2_start_download");
    expected << QStringLiteral("install_start_setup") << QStringLiteral("install_finish")
             << QStringLiteral("install_launch");
    QStringList seen = eventNames();
    seen.removeAll(QStringLiteral("install_settings_language"));
    QCOMPARE(seen, expected);
}

void tst_EmptyDiskInstall::downloadFolderTaken_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::downloadFolderTaken()
{
    // Another user made this user's download folder first, in the shared (sticky) temporary folder, where
    // this user can neither use nor remove it: the install goes on in a fresh folder of the user's own.
    QFETCH(bool, engine);
    if (::geteuid() != 0)
        KW_SKIP_UNLESS_CI(QStringLiteral("a folder of another user can only be made as root"));
    const QString taken = userDownloadRoot(fixture->tempDir());
    QString why;
    QVERIFY2(AnotherUser::makeFolderFirst(fixture->tempDir(), taken, true, &why), qPrintable(why));

    const QByteArray bytes = package(256 * 1024);
    server->addResource(kPackagePath, bytes);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine));
    // Settled as soon as the configuration is known, before anything would be refused.
    const QString used = QFileInfo(home->config.downloadDir).path();
    QVERIFY2(used.startsWith(taken + QLatin1Char('-')), qPrintable(used));
    KW_STEP(clickInstall());
    KW_STEP(finishInstall());

    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(QFileInfo(home->config.downloadDir).path(), used);
    QCOMPARE(QFileInfo(used).ownerId(), uint(::getuid()));
    QCOMPARE(QFileInfo(used).permissions() & 0x7077,
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(QDir(taken).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(QFileInfo(taken).ownerId(), uint(AnotherUser::kId));
    QCOMPARE(fileBytes(FakeProductPackage::argumentsFile(home->config.installDir)).split('\n').value(2),
             QFile::encodeName(installDir + QLatin1Char('/') + kAppName));
}

void tst_EmptyDiskInstall::noexecTemporaryFolder_data()
{
    // The temporary folder's file system cannot run programs (hardened machines mount /tmp noexec): from the
    // start, or mounted so between the configuration's arrival and Install; the user's cache folder's too.
    QTest::addColumn<bool>("afterConfiguration");
    QTest::addColumn<bool>("cacheNoexec");

    QTest::newRow("noexec from the start") << false << false;
    QTest::newRow("mounted noexec after the configuration came") << true << false;
    QTest::newRow("cache folder noexec too") << false << true;
}

void tst_EmptyDiskInstall::noexecTemporaryFolder()
{
    QFETCH(bool, afterConfiguration);
    QFETCH(bool, cacheNoexec);
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    const QString temp = fixture->tempDir() + QStringLiteral("/noexec");
    const QString cache = fixture->installRoot() + QStringLiteral("/cache");
    QVERIFY(QDir().mkpath(temp) && QDir().mkpath(cache));
    const QByteArray cacheHome = qgetenv("XDG_CACHE_HOME");
    qputenv("TMPDIR", QFile::encodeName(temp));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const auto restore = qScopeGuard([&] {
        if (cacheHome.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", cacheHome);
        OwnMounts::unmount(cache);
        OwnMounts::unmount(temp);
    });
    QString why;
    if (!afterConfiguration)
        QVERIFY2((why = NoexecMount::mountOn(temp)).isEmpty(), qPrintable(why));
    if (cacheNoexec)
        QVERIFY2((why = NoexecMount::mountOn(cache)).isEmpty(), qPrintable(why));

    const QByteArray bytes = package(256 * 1024);
    server->addResource(kPackagePath, bytes);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), true));
    if (afterConfiguration) {
        QVERIFY(home->config.downloadDir.startsWith(temp + QLatin1Char('/')));
        QVERIFY2((why = NoexecMount::mountOn(temp)).isEmpty(), qPrintable(why));
    }

    if (cacheNoexec) {
        // Nowhere can the package run: Install says why, and nothing is downloaded.
        const ModalAnswerer boxes;
        QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
        const QString folder = temp + QStringLiteral("/Brantmoor-%1/").arg(::getuid()) + kAppName;
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Programs cannot run from %1 or from your cache folder: "
                                                           "their file systems do not allow it (noexec). Nothing "
                                                           "was downloaded or run.")
                                                .arg(folder)});
        QVERIFY(home->ui.install_btn->isEnabled());
        QVERIFY(!home->downloadingPage);
        QVERIFY(!QFile::exists(filePath()));
        QVERIFY(!eventNames().contains(QStringLiteral("install_start_download")));
        return;
    }

    KW_STEP(clickInstall());
    KW_STEP(finishInstall());
    // The package came to the cache folder, where it could run.
    QCOMPARE(home->config.downloadDir, cache + QStringLiteral("/Brantmoor-%1/").arg(::getuid()) + kAppName);
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(QDir(temp + QStringLiteral("/Brantmoor-%1").arg(::getuid())).entryList(QDir::Files), QStringList());
    QVERIFY(!eventNames().contains(QStringLiteral("install_fail")));
    QCOMPARE(fileBytes(FakeProductPackage::argumentsFile(home->config.installDir)).split('\n').value(2),
             QFile::encodeName(installDir + QLatin1Char('/') + kAppName));
}

void tst_EmptyDiskInstall::cutMidBodyFallsBackToPlainResume()
{
    // Below twice the engine's minimum split: one connection, so the partial file is one piece from the start.
    const QByteArray bytes = package(1536 * 1024);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults cut;
    cut.cutAfterBytes = 300 * 1024;
    server->setFaults(kPackagePath, cut);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), true));
    KW_STEP(clickInstall());

    // The engine gives up on the connection that keeps breaking; the run switches to the plain path.
    QVERIFY(QTest::qWaitFor([] { return !EventRecord::instance()->engineEnabled(); }, kInstallMs));
    const qint64 partial = QFileInfo(filePath()).size();
    server->clearFaults();
    KW_STEP(finishInstall());

    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 1);
    QVERIFY(!EventRecord::instance()->engineEnabled());
    QCOMPARE(md5Of(fileBytes(filePath())), md5Of(bytes));
    // The plain download continued the partial file.
    bool resumed = false;
    for (const PackageServer::Request &request : server->requests()) {
        if (request.method == "GET" && request.header("Range").startsWith("bytes=")
            && !request.header("User-Agent").startsWith("aria2"))
            resumed = resumed || request.header("Range").mid(6).split('-').value(0).toLongLong() > 0;
    }
    QVERIFY2(resumed, qPrintable(QString::number(partial)));
    QVERIFY(eventNames().contains(QStringLiteral("install_launch")));
}

void tst_EmptyDiskInstall::engineGivesUpPlainKeepsWholePart_data()
{
    QTest::addColumn<bool>("validators");
    QTest::newRow("ETag and Last-Modified") << true;
    QTest::newRow("no validators") << false;
}

void tst_EmptyDiskInstall::engineGivesUpPlainKeepsWholePart()
{
    // A server that cuts every answer after the same number of body bytes: the engine gives up part way. The
    // plain path continues the leading part the engine recorded as whole (its control file), and every later
    // attempt where the last one broke off, with or without validators, so the first digest check passes.
    QFETCH(bool, validators);
    const QByteArray bytes = package(16 << 20);
    const qint64 cut = 2 << 20;
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults faults;
    faults.cutAfterBytes = cut;
    // Slow enough for the engine to open its further connections before the first is cut.
    faults.bytesPerSecond = 8 << 20;
    faults.noEtag = !validators;
    faults.noLastModified = !validators;
    server->setFaults(kPackagePath, faults);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), true));
    KW_STEP(clickInstall());
    QVERIFY(QTest::qWaitFor([] { return !EventRecord::instance()->engineEnabled(); }, kInstallMs));
    KW_STEP(finishInstall());

    QCOMPARE(md5Of(fileBytes(filePath())), md5Of(bytes));
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 1);
    const QStringList kept = capture->texts(QtDebugMsg).filter(QStringLiteral("[setup]:the download engine's part kept:"));
    QCOMPARE(kept.size(), 1);
    const qint64 whole = kept.first().section(QLatin1Char(' '), -2, -2).toLongLong();

    // The plain path's requests: each attempt's probe, then its download.
    qint64 engineBytes = 0;
    qint64 probeBytes = 0;
    qint64 plainBytes = 0;
    QList<qint64> starts;
    for (const PackageServer::Request &request : server->requests()) {
        if (request.method != "GET")
            continue;
        if (request.header("User-Agent").startsWith("aria2/")) {
            engineBytes += request.bodyBytesSent();
        } else if (request.header("Range").startsWith("bytes=")) {
            starts << request.header("Range").mid(6).split('-').value(0).toLongLong();
            plainBytes += request.bodyBytesSent();
        } else {
            probeBytes += request.bodyBytesSent();
        }
    }
    // Said on the test's own output: this process's messages go to the capture.
    std::fprintf(stderr, "%d-byte package: the engine kept %lld whole bytes of %lld it was sent; the plain path was "
                 "sent %lld (and its probes %lld) in %d ranges from %lld\n", bytes.size(), whole, engineBytes,
                 plainBytes, probeBytes, int(starts.size()), starts.value(0));
    QVERIFY2(whole > 0, qPrintable(kept.first()));
    // The plain path began where the engine's whole part ends and never went back: no byte of the package
    // was fetched a second time by the plain path.
    QCOMPARE(starts.value(0), whole);
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts.at(i) > starts.at(i - 1), qPrintable(QString::number(starts.at(i))));
    QVERIFY(eventNames().contains(QStringLiteral("install_launch")));
}

void tst_EmptyDiskInstall::wrongBytes_data()
{
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("shorter");
    QTest::newRow("engine") << true << false;
    QTest::newRow("plain") << false << false;
    // Each download ends, complete by its own length, short of the size the probe gave: it is verified (and
    // found wrong) like any other, not waited for without end.
    QTest::newRow("engine, shorter than the size probe said") << true << true;
    QTest::newRow("plain, shorter than the size probe said") << false << true;
}

void tst_EmptyDiskInstall::wrongBytes()
{
    QFETCH(bool, engine);
    QFETCH(bool, shorter);
    const QByteArray bytes = package(64 * 1024);
    // The first download and three more, then the failure view; no installer.
    KW_STEP(failDigestFourTimes(bytes, engine, shorter));
    KW_STEP(noFurtherCheck());
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 4);
    QVERIFY(!home->setupStarted);
    QCOMPARE(EventRecord::instance()->engineEnabled(), engine);

    // "Retry > " grants three more.
    emit downloadingPage()->sRetry();
    QCOMPARE(downloadingPage()->currentPageIndex(), 0);
    QVERIFY(QTest::qWaitFor([this] { return messageCount(QStringLiteral("[download file md5:]")) >= 8; }, kInstallMs));
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 8);
    QTRY_COMPARE(downloadingPage()->currentPageIndex(), 1);
    KW_STEP(noFurtherCheck());
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 8);
    QVERIFY(!home->setupStarted);
    const QStringList names = eventNames();
    QCOMPARE(names.count(QStringLiteral("install_retry")), 1);
    QVERIFY(!names.contains(QStringLiteral("install_start_setup")));
    QVERIFY(!names.contains(QStringLiteral("install_fail")));
    if (engine)
        QCOMPARE(names.count(QStringLiteral("aria2_start_download")), 8);
}

void tst_EmptyDiskInstall::mendedBeforeRetry_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::mendedBeforeRetry()
{
    // Wrong bytes until the failure view; the server is then mended (the same length, new validators) before
    // "Retry > ": the wrong file must not be taken for the package, so one more download and one more check,
    // and the install.
    QFETCH(bool, engine);
    const QByteArray bytes = package(64 * 1024);
    KW_STEP(failDigestFourTimes(bytes, engine));
    const int downloads = eventNames().count(QStringLiteral("aria2_start_download"));

    server->addResource(kPackagePath, bytes);
    emit downloadingPage()->sRetry();
    KW_STEP(finishInstall());
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 5);
    QCOMPARE(eventNames().count(QStringLiteral("aria2_start_download")), downloads + (engine ? 1 : 0));
    QCOMPARE(fileBytes(filePath()), bytes);
}

void tst_EmptyDiskInstall::damagedOnceInTransit_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::damagedOnceInTransit()
{
    // The first download's body arrives with one byte changed on the way; the server's package and its
    // validators are as they were. The download after the failed check must fetch the package again, not
    // take the damaged file of full length for a finished one: the install goes on without "Retry > ".
    QFETCH(bool, engine);
    const QByteArray bytes = package(64 * 1024);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults damaged;
    damaged.corruptByteAt = bytes.size() - 2;
    // Past the probe and, on the plain path, the HTTP layer's GET that reads only the headers before the
    // download proper: the body the first download keeps is the damaged one.
    damaged.skip = engine ? 1 : 2;
    damaged.times = 1;
    server->setFaults(kPackagePath, damaged);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine));
    KW_STEP(clickInstall());
    KW_STEP(finishInstall());

    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 2);
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(EventRecord::instance()->engineEnabled(), engine);
    const QStringList names = eventNames();
    QCOMPARE(names.count(QStringLiteral("install_retry")), 0);
    QCOMPARE(names.count(QStringLiteral("install_start_setup")), 1);
}

void tst_EmptyDiskInstall::serverAwayAfterProbe_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::serverAwayAfterProbe()
{
    QFETCH(bool, engine);
    const QByteArray bytes = package(512 * 1024);
    server->addResource(kPackagePath, bytes);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine));

    // The probe has been answered when the downloading window appears; the download starts right after.
    WindowShown shown([this](QObject *window) {
        if (qobject_cast<DownloadingPage *>(window) && !server->isAway())
            server->goAway();
    });
    KW_STEP(clickInstall());
    QVERIFY(server->isAway());

    QTRY_COMPARE_WITH_TIMEOUT(home->supervisor.networkCheckFailures, 3, 15000);
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    QVERIFY(!EventRecord::instance()->engineEnabled());
    // The checks go on at the window's interval (100 ms here): six more well before its own 1000 ms would
    // have allowed three.
    const int failures = home->supervisor.networkCheckFailures;
    QVERIFY2(QTest::qWaitFor([&] { return home->supervisor.networkCheckFailures >= failures + 6; }, 3000),
             qPrintable(QString::number(home->supervisor.networkCheckFailures)));
    QCOMPARE(eventNames().count(QStringLiteral("install_fail")), 1);
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 1);

    QVERIFY(server->comeBack());
    KW_STEP(finishInstall());
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(eventNames().count(QStringLiteral("install_fail")), 1);
}

void tst_EmptyDiskInstall::watchdogDuringSlowDownload_data()
{
    QTest::addColumn<bool>("engine");
    QTest::addColumn<int>("firstByteDelayMs"); // before the download's first byte
    QTest::addColumn<bool>("timedOut");

    // About four seconds of bytes that keep coming, under a watchdog of 1.5 s: no standstill, no failure.
    QTest::newRow("engine, slow but moving") << true << 0 << false;
    QTest::newRow("plain, slow but moving") << false << 0 << false;
    // Nothing at all for longer than the watchdog: the failure view, and the download still goes on.
    QTest::newRow("engine, late first byte") << true << 4000 << true;
    QTest::newRow("plain, late first byte") << false << 4000 << true;
}

void tst_EmptyDiskInstall::watchdogDuringSlowDownload()
{
    QFETCH(bool, engine);
    QFETCH(int, firstByteDelayMs);
    QFETCH(bool, timedOut);
    const QByteArray bytes = package(256 * 1024);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults slow;
    slow.bytesPerSecond = 64 * 1024;
    server->setFaults(kPackagePath, slow);
    if (firstByteDelayMs > 0) {
        PackageServer::Faults late = slow;
        late.firstByteDelayMs = firstByteDelayMs;
        late.skip = 1; // the probe
        late.times = 1;
        server->setFaults(kPackagePath, late);
    }
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, 1500));
    KW_STEP(clickInstall());

    if (timedOut) {
        QTRY_VERIFY_WITH_TIMEOUT(home->downloadTimedOut, 10000);
        QCOMPARE(downloadingPage()->currentPageIndex(), 1);
        QVERIFY(!home->setupStarted);
        server->setFaults(kPackagePath, slow);
        // Reports keep moving the percentage behind the failure view.
        const int percent = downloadingPage()->progressValue();
        QTRY_VERIFY_WITH_TIMEOUT(downloadingPage()->progressValue() > percent || home->setupStarted, 10000);
    }
    // The download went on underneath and installs.
    KW_STEP(finishInstall());
    QCOMPARE(home->downloadTimedOut, timedOut);
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 0);
}

void tst_EmptyDiskInstall::engineRefusesUrl_data()
{
    QTest::addColumn<bool>("engine");
    QTest::addColumn<QString>("url"); // %1: the package server's port
    QTest::addColumn<bool>("startRefused");

    // The engine is given web addresses only: anything else is refused as the engine refuses a request it
    // cannot take (a magnet would have it join a swarm); the plain path can do nothing with any of them.
    QTest::newRow("engine, local file") << true << QStringLiteral("file:///nonexistent/package.exe") << true;
    QTest::newRow("engine, unknown scheme") << true << QStringLiteral("ftp2://127.0.0.1:%1/p.exe") << true;
    QTest::newRow("engine, magnet")
        << true << QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&tr=http://127.0.0.1:%1/announce")
        << true;
    QTest::newRow("plain, unknown scheme") << false << QStringLiteral("ftp2://127.0.0.1:%1/p.exe") << false;
}

void tst_EmptyDiskInstall::engineRefusesUrl()
{
    QFETCH(bool, engine);
    QFETCH(QString, url);
    QFETCH(bool, startRefused);
    const QByteArray bytes = package(64 * 1024);
    server->addResource(kPackagePath, bytes);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine));

    // The probe found the package; the download is then asked for an address no path can fetch.
    const QString refused = url.contains(QLatin1String("%1")) ? url.arg(server->port()) : url;
    WindowShown shown([this, refused](QObject *window) {
        if (qobject_cast<DownloadingPage *>(window))
            home->config.downloadUrl = refused;
    });
    KW_STEP(clickInstall());

    // The failure view at once (the watchdog is 300 s away), without waiting on network checks that
    // could never succeed.
    QTRY_COMPARE_WITH_TIMEOUT(downloadingPage()->currentPageIndex(), 1, 15000);
    QVERIFY(!home->downloadTimedOut);
    QVERIFY(!EventRecord::instance()->engineEnabled());
    QCOMPARE(messageCount(QStringLiteral("[setup]:checkIsNetwork is false")), 0);
    QCOMPARE(messageCount(QStringLiteral("[Aria2Client startDownload refused]:")), startRefused ? 1 : 0);
    QCOMPARE(eventNames().count(QStringLiteral("install_fail")), 1);

    // Retry tries once more and ends there again.
    emit downloadingPage()->sRetry();
    QTRY_COMPARE_WITH_TIMEOUT(eventNames().count(QStringLiteral("install_fail")), 2, 15000);
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    QVERIFY(!home->setupStarted);
}

void tst_EmptyDiskInstall::wrongPackageAfterTimeout_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::wrongPackageAfterTimeout()
{
    QFETCH(bool, engine);
    const QByteArray bytes = package(64 * 1024);
    QByteArray served = bytes;
    served[served.size() - 2] = '#';
    server->addResource(kPackagePath, served);
    // The first download says nothing for longer than the watchdog; every one then brings wrong bytes.
    PackageServer::Faults late;
    late.firstByteDelayMs = 3000;
    late.skip = 1; // the probe
    late.times = 1;
    server->setFaults(kPackagePath, late);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, 1000));
    KW_STEP(clickInstall());

    QTRY_VERIFY_WITH_TIMEOUT(home->downloadTimedOut, 10000);
    QVERIFY(QTest::qWaitFor([this] { return messageCount(QStringLiteral("[download file md5:]")) >= 4; }, kInstallMs));
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 4);
    QTRY_COMPARE(downloadingPage()->currentPageIndex(), 1);

    // Retry replaces the wrong file: four more downloads and checks.
    emit downloadingPage()->sRetry();
    QCOMPARE(downloadingPage()->currentPageIndex(), 0);
    QVERIFY(QTest::qWaitFor([this] { return messageCount(QStringLiteral("[download file md5:]")) >= 8; }, kInstallMs));
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 8);
    QTRY_COMPARE(downloadingPage()->currentPageIndex(), 1);
    QVERIFY(!home->setupStarted);
}

void tst_EmptyDiskInstall::stalledForGoodAfterRetry_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::stalledForGoodAfterRetry()
{
    QFETCH(bool, engine);
    // A server that answers the probe, then sends the headers of every download and never a byte more.
    const QByteArray bytes = package(256 * 1024);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults stall;
    stall.stallAfterBytes = 0;
    server->setFaults(kPackagePath, stall);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, 1500));
    KW_STEP(clickInstall());
    QTRY_VERIFY_WITH_TIMEOUT(home->downloadTimedOut, 10000);
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);

    // "Retry > " brings the progress view back; the download still gets nowhere, so the failure view (and
    // with it a way out) must come back too.
    emit downloadingPage()->sRetry();
    QCOMPARE(downloadingPage()->currentPageIndex(), 0);
    QVERIFY(!home->downloadTimedOut);
    QTRY_COMPARE_WITH_TIMEOUT(downloadingPage()->currentPageIndex(), 1, 15000);
    QVERIFY(home->downloadTimedOut);
    QVERIFY(!home->setupStarted);
    QCOMPARE(eventNames().count(QStringLiteral("install_retry")), 1);
}

void tst_EmptyDiskInstall::signedUrl_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::signedUrl()
{
    // Storage that signs the method and the whole query: several items in the signer's order, percent-escaped
    // values, a '+' and an empty item. Anything else (HEAD, the probe's cache-buster) is refused with 403.
    QFETCH(bool, engine);
    const QByteArray query =
        "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20260101%2Fus-east-1%2Fs3%2Faws4_request"
        "&X-Amz-Date=20260101T000000Z&X-Amz-Expires=86400&response-content-disposition=attachment%3B%20filename"
        "%3D%22setup%20v1.exe%22&se=2026-01-01T00%3A00%3A00Z&sp=r+w&rscc=&sig=ab%2Bcd%2Fef~gh_ij.kl%3D";
    const QByteArray bytes = package(1536 * 1024);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults signedOnly;
    signedOnly.signedQuery = query;
    server->setFaults(kPackagePath, signedOnly);

    KW_STEP(openHome(server->url(kPackagePath) + QLatin1Char('?') + QString::fromLatin1(query), md5Of(bytes), engine));
    // A refused probe would ask the user to check the network in a box: answered, so that the row fails on it.
    const ModalAnswerer boxes;
    KW_STEP(clickInstall());
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(home->config.expectedSize, qint64(bytes.size()));
    KW_STEP(finishInstall());

    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(EventRecord::instance()->engineEnabled(), engine);
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 0);
    // The probe tried its cache-buster first, then asked for the URL as configured; every byte of the package
    // came with GET for exactly the configured bytes, through the path the row names.
    const QList<PackageServer::Request> requests = server->requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.constFirst().method, QByteArray("HEAD"));
    QVERIFY2(requests.constFirst().query.startsWith(query + "&rand="), requests.constFirst().query.constData());
    int engineGets = 0;
    int plainGets = 0;
    for (const PackageServer::Request &request : requests) {
        if (request.method != "GET" || request.query != query)
            continue;
        const bool fromEngine = request.header("User-Agent").startsWith("aria2/");
        engineGets += fromEngine ? 1 : 0;
        plainGets += fromEngine || request.header("Range") == "bytes=0-0" ? 0 : 1;
    }
    QCOMPARE(engineGets > 0, engine);
    QCOMPARE(plainGets > 0, !engine);
}

void tst_EmptyDiskInstall::bodyAlwaysShort_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::bodyAlwaysShort()
{
    // A server (a broken proxy, a truncating cache) that announces the whole length and closes the connection
    // 1000 bytes before its end, every time, with no ranges: every attempt starts again from byte 0 and ends
    // short. That is a standstill: the failure view comes at the watchdog's time, and after Retry again.
    QFETCH(bool, engine);
    constexpr int kWatchdogMs = 3000;
    const QByteArray bytes = package(2 << 20);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults shortBody;
    shortBody.shortBy = 1000;
    shortBody.noAcceptRanges = true;
    server->setFaults(kPackagePath, shortBody);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, kWatchdogMs));
    KW_STEP(clickInstall());

    // Within the watchdog's time and a few seconds for the first attempt, which does move forward.
    QVERIFY2(QTest::qWaitFor([this] { return home->downloadTimedOut; }, kWatchdogMs + 10000),
             "the failure view did not come while the download kept starting over");
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    QVERIFY(!home->setupStarted);
    // It did keep starting over.
    const auto wholeGets = [this] {
        int gets = 0;
        for (const PackageServer::Request &request : server->requests())
            gets += request.method == "GET" && request.header("Range").isEmpty() ? 1 : 0;
        return gets;
    };
    QVERIFY(QTest::qWaitFor([&] { return wholeGets() >= 3; }, kInstallMs));

    // "Retry > " brings the progress view back and, as the download still gets nowhere, the failure view too.
    emit downloadingPage()->sRetry();
    QCOMPARE(downloadingPage()->currentPageIndex(), 0);
    QVERIFY(!home->downloadTimedOut);
    QVERIFY2(QTest::qWaitFor([this] { return home->downloadTimedOut; }, kWatchdogMs + 10000),
             "the failure view did not come back after Retry");
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    QVERIFY(!home->setupStarted);
    QCOMPARE(eventNames().count(QStringLiteral("install_retry")), 1);
    // A failed attempt's reply is failed once, not aborted again in the middle of its own error report.
    QVERIFY(messageCount(QStringLiteral("download failed: ")) > 0);
    QCOMPARE(messageCount(QStringLiteral("QNetworkReplyImplPrivate::error: Internal problem")), 0);

}

void tst_EmptyDiskInstall::bodyRunsOnPastLength_data()
{
    // The plain path knows the package's length and never reads past it (plainStopsAtLength).
    QTest::addColumn<bool>("engine");
    QTest::newRow("engine") << true;
}

void tst_EmptyDiskInstall::bodyRunsOnPastLength()
{
    // HEAD gives the package's length, but the GET body has no length of its own and runs on after the
    // package with filler (without end on a real server; 128 MiB at 8 MiB/s here). Bytes past the length are not the
    // package: each download stops there and counts as a wrong package, so after three more the failure
    // view comes, long before the watchdog, and the disk never takes the filler.
    QFETCH(bool, engine);
    const QByteArray bytes = package(64 * 1024);
    server->addResource(kPackagePath, bytes);
    // A pace that the engine's reports, twice a second, see long before the filler's end.
    server->setFaults(kPackagePath, bodyRunningOn(8 << 20));
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine));
    KW_STEP(clickInstall());

    const QString overrun = QStringLiteral("[setup]:the download went past the package's");
    QVERIFY2(QTest::qWaitFor([&] { return messageCount(overrun) >= 4; }, kInstallMs),
             qPrintable(QStringLiteral("downloads stopped past the length: %1, file: %2 bytes")
                            .arg(messageCount(overrun))
                            .arg(QFileInfo(filePath()).size())));
    QTRY_COMPARE(downloadingPage()->currentPageIndex(), 1);
    KW_STEP(noFurtherCheck());
    QCOMPARE(messageCount(overrun), 4);
    QVERIFY(!home->setupStarted);
    QVERIFY(!home->downloadTimedOut);
    QVERIFY2(QFileInfo(filePath()).size() < (qint64(16) << 20), qPrintable(QString::number(QFileInfo(filePath()).size())));
    QVERIFY(!eventNames().contains(QStringLiteral("install_start_setup")));
}

void tst_EmptyDiskInstall::engineStopEndsTransfer()
{
    // Every body runs on past the length, on the engine path: each download is stopped there, and the last
    // stop ends in the failure view. A stopped download is over for good: the engine holds nothing of it,
    // its transfer stops, its files go, and nothing of it comes back over the failure view.
    KW_STEP(serveBodiesRunningOn(-1));
    KW_STEP(openHome(server->url(kPackagePath), md5Of(package(64 * 1024)), true));
    KW_STEP(clickInstall());
    QVERIFY(QTest::qWaitFor([this] { return downloadingPage()->currentPageIndex() == 1; }, kInstallMs));

    // The view stays a while, whatever the engine still had to say about the stopped download.
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 3000) {
        QCOMPARE(downloadingPage()->currentPageIndex(), 1);
        QTest::qWait(20);
    }
    QVERIFY2(QTest::qWaitFor([this] { return engineDownloadsOf(filePath()).isEmpty(); }, 10000),
             qPrintable(engineDownloadsOf(filePath()).join(' ')));
    QCOMPARE(downloadFolderFiles(), QStringList{QStringLiteral("install.lock")});
    QCOMPARE(server->engineGets(), 4);
    const QList<qint64> stopped = engineBytesSent();
    QTest::qWait(2000);
    QCOMPARE(engineBytesSent(), stopped);
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    KW_STEP(noFurtherCheck());
}

void tst_EmptyDiskInstall::engineFirstBodyRunsOn()
{
    // The first body runs on past the length, later ones are the package: the engine's re-download is
    // written under the package's own name, and the package verified and installed is that one.
    KW_STEP(serveBodiesRunningOn(1));
    const QByteArray bytes = package(64 * 1024);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), true));
    KW_STEP(clickInstall());
    KW_STEP(finishInstall());

    QCOMPARE(messageCount(QStringLiteral("[setup]:the download went past the package's")), 1);
    QCOMPARE(capture->texts(QtDebugMsg).filter(QRegularExpression(QStringLiteral("^\\[download file md5:\\] "))),
             QStringList{QStringLiteral("[download file md5:] ") + QString::fromLatin1(md5Of(bytes))});
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(downloadFolderFiles(), (QStringList{QFileInfo(filePath()).fileName(), QStringLiteral("install.lock")}));
    QVERIFY(EventRecord::instance()->engineEnabled());
    QCOMPARE(server->engineGets(), 2);
}

void tst_EmptyDiskInstall::plainWaitsForEngineToLetGo()
{
    // The engine's body runs on past the length, and the engine takes the stopped download's removal on but
    // goes on writing it (a relay in front of it holds the removal back). The engine's next start fails behind
    // the removal and the window goes on to the plain path, which neither fetches nor writes anything while the
    // engine may still write the package file. Once the engine lets go, the plain path fetches the package,
    // and it installs.
    const QByteArray bytes = package(64 * 1024);
    server->addResource(kPackagePath, bytes);
    // The engine's transfer goes on through the whole row.
    server->setEngineFaults(kPackagePath, bodyRunningOn(1 << 20));
    EngineRelay relay(-1);
    QVERIFY(relay.isListening());
    const TestEngine::EndpointPort throughRelay(relay.port());
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), true));
    KW_STEP(clickInstall());

    const QString waits = QStringLiteral("[setup]:the plain download waits for the download engine");
    QVERIFY2(QTest::qWaitFor([&] { return messageCount(waits) > 0 || plainGets() > 0; }, kInstallMs),
             "the window did not go on to the plain path");
    QCOMPARE(plainGets(), 0);
    // The engine is told again and again meanwhile, and the plain path goes on waiting.
    const int told = relay.removalsAnswered();
    QVERIFY(QTest::qWaitFor([&] { return relay.removalsAnswered() >= told + 2; }, kInstallMs));
    QCOMPARE(plainGets(), 0);
    QCOMPARE(engineDownloadsOf(filePath()), QStringList{QStringLiteral("active")});
    QVERIFY(!QFile::exists(filePath()));

    relay.release();
    KW_STEP(finishInstall());
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(messageCount(waits), 1);
    QCOMPARE(server->engineGets(), 1);
    QVERIFY(engineDownloadsOf(filePath()).isEmpty());
}

void tst_EmptyDiskInstall::plainStopsAtLength_data()
{
    QTest::addColumn<int>("framing"); // PackageServer::Faults::Framing
    QTest::addColumn<int>("pauseMs"); // between the package's last byte and the filler
    const int close = int(PackageServer::Faults::Framing::CloseDelimited);
    const int chunked = int(PackageServer::Faults::Framing::Chunked);
    QTest::newRow("close-delimited, filler at once") << close << 0;
    QTest::newRow("chunked, filler at once") << chunked << 0;
    QTest::newRow("close-delimited, filler after 2 s") << close << 2000;
    QTest::newRow("chunked, filler after 2 s") << chunked << 2000;
}

void tst_EmptyDiskInstall::plainStopsAtLength()
{
    // HEAD gives the package's length, but the GET body has none of its own and runs on after the package
    // with filler, at once or after a pause (without end on a real server; 128 MiB at 8 MiB/s here). The plain
    // path knows the length from its size probe: it stops each transfer there, so the file is the package,
    // closed before it is hashed and run, and the package installs. Nothing past the length is written, and
    // over the whole run the server sends little more than the package.
    QFETCH(int, framing);
    QFETCH(int, pauseMs);
    const QByteArray bytes = package(2 << 20);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults runsOn;
    runsOn.framing = PackageServer::Faults::Framing(framing);
    runsOn.overrunBytes = qint64(128) << 20;
    runsOn.overrunPauseMs = pauseMs;
    runsOn.bytesPerSecond = 8 << 20;
    server->setFaults(kPackagePath, runsOn);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), false));
    qint64 largest = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] { largest = std::max(largest, QFileInfo(filePath()).size()); });
    watch.start(5);
    KW_STEP(clickInstall());
    QCOMPARE(home->config.expectedSize, qint64(bytes.size()));
    // Up to the end of the download's supervision: the completed window, or the failure view.
    const auto supervisionOver = [this] {
        return currentPage == home->downloadedPage || downloadingPage()->currentPageIndex() == 1;
    };
    QVERIFY(QTest::qWaitFor(supervisionOver, kInstallMs));
    // Past the pause, the filler finds no reader.
    QTest::qWait(pauseMs + 500);
    QVERIFY2(server->bodyBytesSent() < 3 * qint64(bytes.size()),
             qPrintable(QStringLiteral("%1 body bytes sent").arg(server->bodyBytesSent())));
    QVERIFY2(largest <= bytes.size(), qPrintable(QString::number(largest)));

    KW_STEP(finishInstall());
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 0);
    QCOMPARE(messageCount(QStringLiteral("[download file md5:]")), 1);
    QVERIFY(!eventNames().contains(QStringLiteral("install_fail")));
}

void tst_EmptyDiskInstall::trickleIsStandstill_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::trickleIsStandstill()
{
    // A server that sends the package one byte a second: every second brings a byte, yet the package would
    // take days. The failure view comes at the watchdog's time, as for a server that sends nothing.
    QFETCH(bool, engine);
    constexpr int kWatchdogMs = 3000;
    const QByteArray bytes = package(256 * 1024);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults trickle;
    trickle.bytesPerSecond = 1;
    server->setFaults(kPackagePath, trickle);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, kWatchdogMs));
    KW_STEP(clickInstall());

    QVERIFY2(QTest::qWaitFor([this] { return home->downloadTimedOut; }, kWatchdogMs + 10000),
             "the failure view did not come while the package trickled");
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);
    QVERIFY(!home->setupStarted);
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 0);
    // The bytes did keep coming: a GET of the package is being answered.
    const QList<PackageServer::Request> requests = server->requests();
    QVERIFY(std::any_of(requests.cbegin(), requests.cend(),
                        [](const PackageServer::Request &request) { return request.method == "GET"; }));
}

void tst_EmptyDiskInstall::slowStartOverAfterEngineGivesUp()
{
    // A server without ranges that cuts the engine's connection after 4 MB, every time, until the engine gives
    // up; the plain path then fetches the package again from its first byte, on a slower line than the
    // engine had. It moves all the while, at a pace far above a standstill, though re-covering what the engine
    // had takes longer than the watchdog: no failure view at any time, and the package installs.
    constexpr int kWatchdogMs = 20000;
    const QByteArray bytes = package(12000000);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults plain;
    plain.noAcceptRanges = true;
    plain.bytesPerSecond = 150000;
    server->setFaults(kPackagePath, plain);
    PackageServer::Faults engineCut = plain;
    engineCut.bytesPerSecond = 500000;
    engineCut.cutAfterBytes = 4000000;
    server->setEngineFaults(kPackagePath, engineCut);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), true, kWatchdogMs));
    KW_STEP(clickInstall());
    QStackedWidget *views = downloadingPage()->findChild<QStackedWidget *>();
    QVERIFY(views);
    QElapsedTimer clock;
    clock.start();
    qint64 failureShownAtMs = -1;
    connect(views, &QStackedWidget::currentChanged, this, [&](int index) {
        if (index == 1 && failureShownAtMs < 0)
            failureShownAtMs = clock.elapsed();
    });

    // About 8 s for the engine's 4 MB and 80 s for the plain path's 12 MB: a generous limit for both.
    QVERIFY2(QTest::qWaitFor([this] { return home->setupStarted; }, 300000),
             qPrintable(QStringLiteral("no installer run; the file has %1 bytes").arg(QFileInfo(filePath()).size())));
    KW_STEP(finishInstall());
    QVERIFY2(failureShownAtMs < 0, qPrintable(QStringLiteral("the failure view showed %1 ms after Install")
                                                  .arg(failureShownAtMs)));
    QVERIFY(!home->downloadTimedOut);
    QCOMPARE(md5Of(fileBytes(filePath())), md5Of(bytes));
    // It was the case meant: the engine gave up, and the plain path got the whole package from its first byte.
    QCOMPARE(messageCount(QStringLiteral("download failed: ")), 1);
    QVERIFY(server->engineGets() > 0);
    const QList<PackageServer::Request> finished = server->lastByteRequests();
    QVERIFY(!finished.isEmpty());
    QVERIFY(!finished.last().fromEngine());
    QVERIFY(!eventNames().contains(QStringLiteral("install_fail")));
}

void tst_EmptyDiskInstall::diskFillsDuringDownload_data()
{
    // With `watchdogFirst` the package's first bytes come later than the watchdog's time: the failure view
    // is up, for the watchdog, when the disk fills.
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("watchdogFirst");
    QTest::newRow("engine") << true << false;
    QTest::newRow("plain") << false << false;
    QTest::newRow("engine, after the watchdog") << true << true;
    QTest::newRow("plain, after the watchdog") << false << true;
}

void tst_EmptyDiskInstall::diskFillsDuringDownload()
{
    // The download folder lies on a small file system that another program fills while the package comes.
    // The download stops at once and says so, as the free-space check before it would have; nothing tries
    // again by itself (each attempt would fail at once, again and again), and nothing is run. Once room is
    // made, Retry downloads the rest and installs, also when the watchdog had shown the failure view first.
    QFETCH(bool, engine);
    QFETCH(bool, watchdogFirst);
    constexpr int kWatchdogMs = 1500;
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    const QString small = fixture->tempDir() + QStringLiteral("/small");
    QVERIFY(QDir().mkpath(small));
    qputenv("TMPDIR", QFile::encodeName(small));
    const auto unmount = qScopeGuard([&] { OwnMounts::unmount(small); });
    QString why;
    // Room for the package and the margin the check before the download asks for, not much more.
    QVERIFY2((why = SmallDisk::mountOn(small, 24 << 20)).isEmpty(), qPrintable(why));

    const QByteArray bytes = package(8 << 20);
    server->addResource(kPackagePath, bytes);
    PackageServer::Faults slow;
    slow.bytesPerSecond = 1 << 20;
    if (watchdogFirst) {
        slow.firstByteDelayMs = 2 * kWatchdogMs;
        slow.skip = 1; // the size probe
    }
    server->setFaults(kPackagePath, slow);
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, watchdogFirst ? kWatchdogMs : 300000));
    QVERIFY(home->config.downloadDir.startsWith(small + QLatin1Char('/')));
    const ModalAnswerer boxes;
    KW_STEP(clickInstall());
    if (watchdogFirst)
        QVERIFY(QTest::qWaitFor([this] { return home->downloadTimedOut; }, kInstallMs));

    // Part of the package is on the disk when the disk fills.
    const auto used = [&small] {
        QStorageInfo disk(small);
        disk.refresh();
        return disk.bytesTotal() - disk.bytesAvailable();
    };
    QVERIFY2(QTest::qWaitFor([&] { return used() >= (1 << 20); }, kInstallMs), "nothing of the package came");
    const QString filler = small + QStringLiteral("/filler");
    QVERIFY(SmallDisk::fill(filler) > 0);

    const QString message = QStringLiteral("Not enough disk space. Continuing may cause the installation to fail or crash.");
    int requests = 0;
    KW_STEP(stopsAndSays(boxes, message, engine, &requests));
    QCOMPARE(home->downloadTimedOut, watchdogFirst);
    QVERIFY2(requests < 20, qPrintable(QString::number(requests)));
    const qint64 written = QFileInfo(filePath()).size();
    const qint64 control = QFileInfo(EnginePartial::controlFilePath(filePath())).size();

    // Room is made; Retry.
    QVERIFY(QFile::remove(filler));
    emit downloadingPage()->sRetry();
    KW_STEP(finishInstall());
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(eventNames().count(QStringLiteral("install_start_setup")), 1);

    // What the stopped download wrote was kept where the path's rules allow: the plain download continues its
    // own file; of the engine's, only what its control file records as whole.
    QList<qint64> starts;
    for (const PackageServer::Request &request : server->requests()) {
        if (request.method == "GET" && !request.header("User-Agent").startsWith("aria2/")
            && request.header("Range").startsWith("bytes="))
            starts << request.header("Range").mid(6).split('-').value(0).toLongLong();
    }
    const QStringList kept = capture->texts(QtDebugMsg).filter(QStringLiteral("[setup]:the download engine's part kept:"));
    std::fprintf(stderr, "%s path%s: %d package requests up to the message; %lld bytes in the file when it stopped, "
                 "%lld in its engine control file; the retry asked from %s; %s\n", engine ? "engine" : "plain",
                 watchdogFirst ? " (after the watchdog)" : "",
                 requests, written, control,
                 qPrintable(QString::number(starts.value(0, -1))),
                 kept.isEmpty() ? "no engine part" : qPrintable(kept.first()));
    if (!engine)
        QVERIFY2(starts.value(0) > 0, qPrintable(QString::number(starts.value(0))));
}

void tst_EmptyDiskInstall::folderNotWritable_data()
{
    // With `watchdogFirst` the watchdog has shown the failure view before the refusal: Retry still downloads.
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("watchdogFirst");
    QTest::newRow("engine") << true << false;
    QTest::newRow("plain") << false << false;
    QTest::newRow("engine, after the watchdog") << true << true;
    QTest::newRow("plain, after the watchdog") << false << true;
}

void tst_EmptyDiskInstall::folderNotWritable()
{
    // The download folder is there but cannot be written (a read-only mount, which refuses root too). No server
    // can cure that: the download stops at its first attempt and says which folder it is, and nothing asks the
    // server again until the user does. Once the folder is writable, Retry downloads and installs.
    QFETCH(bool, engine);
    QFETCH(bool, watchdogFirst);
    constexpr int kWatchdogMs = 1500;
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    const QByteArray bytes = package(256 * 1024);
    server->addResource(kPackagePath, bytes);
    if (watchdogFirst) {
        // Every package request waits past the watchdog's time before its answer.
        PackageServer::Faults late;
        late.firstByteDelayMs = 2 * kWatchdogMs;
        late.skip = 1; // the size probe
        server->setFaults(kPackagePath, late);
    }
    KW_STEP(openHome(server->url(kPackagePath), md5Of(bytes), engine, watchdogFirst ? kWatchdogMs : 300000));
    const QString folder = home->config.downloadDir;
    QVERIFY(QDir().mkpath(folder));
    QString why;
    QVERIFY2((why = ReadOnlyMount::mountOn(folder)).isEmpty(), qPrintable(why));
    bool mounted = true;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            OwnMounts::unmount(folder);
    });
    const ModalAnswerer boxes;
    KW_STEP(clickInstall());

    const QString message = QStringLiteral("The download cannot be saved: the folder %1 cannot be written to. Make it "
                                           "writable, then click Retry.")
                                .arg(folder);
    int requests = 0;
    KW_STEP(stopsAndSays(boxes, message, engine, &requests));
    // After the watchdog, only the refusal's own branch of Retry starts the download again.
    QCOMPARE(home->downloadTimedOut, watchdogFirst);
    QVERIFY2(requests <= 6, qPrintable(QString::number(requests)));

    // The folder is made writable; Retry (the package now comes at once).
    QVERIFY(OwnMounts::unmount(folder));
    mounted = false;
    server->setFaults(kPackagePath, PackageServer::Faults());
    emit downloadingPage()->sRetry();
    KW_STEP(finishInstall());
    QCOMPARE(fileBytes(filePath()), bytes);
    QCOMPARE(boxes.texts(), QStringList{message});
    QCOMPARE(eventNames().count(QStringLiteral("install_start_setup")), 1);
    std::fprintf(stderr, "%s path%s: %d package requests up to the message\n", engine ? "engine" : "plain",
                 watchdogFirst ? " (after the watchdog)" : "", requests);
}

void tst_EmptyDiskInstall::diskFailsDuringDownload_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::diskFailsDuringDownload()
{
    // The disk under the download folder fails part way through the package (every write from then on is an
    // input/output error). No server can cure that: the download stops at once and says so, with the
    // system's own words, and nothing asks the server again by itself, on either path; the engine's failure
    // does not hand the download to the plain path either. Nothing is run.
    QFETCH(bool, engine);
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    const QString disk = fixture->tempDir() + QStringLiteral("/failing");
    QVERIFY(QDir().mkpath(disk));
    qputenv("TMPDIR", QFile::encodeName(disk));
    const auto unmount = qScopeGuard([&] { OwnMounts::unmount(disk); });
    QString why = FailingDisk::mountOn(disk, fixture->tempDir() + QStringLiteral("/failing.img"), 64 << 20);
    if (!why.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no disk of its own to fail: ") + why);

    const ModalAnswerer boxes;
    KW_STEP(downloadUnderWay(package(8 << 20), 1 << 20, engine, 1 << 20));
    QVERIFY(home->config.downloadDir.startsWith(disk + QLatin1Char('/')));
    QVERIFY2((why = FailingDisk::shutDown(disk)).isEmpty(), qPrintable(why));

    const QString message = QStringLiteral("The download cannot be saved in the folder %1: %2. Once that is mended, "
                                           "click Retry.")
                                .arg(home->config.downloadDir, QString::fromLocal8Bit(std::strerror(EIO)));
    int requests = 0;
    KW_STEP(stopsAndSays(boxes, message, engine, &requests));
    std::fprintf(stderr, "%s path: %d package requests up to the message\n", engine ? "engine" : "plain", requests);
}

void tst_EmptyDiskInstall::folderReadOnlyAfterOpen_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::folderReadOnlyAfterOpen()
{
    // The download folder becomes read-only while the package comes (a read-only mount put over it): the
    // file already open is written to its end and verified, but the system refuses to make it executable.
    // The user is told what failed, and the install fails once. A Retry while the folder is still read-only
    // fails again, once however often it is clicked before its answer; once the folder is writable again,
    // Retry runs the package (no second setup start: it is the same download) and installs.
    QFETCH(bool, engine);
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    const ModalAnswerer boxes;
    QString folder;
    KW_STEP(runRefusedByReadOnlyFolder(boxes, engine, 300000, &folder));
    bool mounted = true;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            OwnMounts::unmount(folder);
    });
    const QString message = QStringLiteral("The downloaded package in the folder %1 cannot be made runnable: the "
                                           "folder cannot be written to. Make it writable, then click Retry.")
                                .arg(folder);
    QCOMPARE(boxes.texts(), QStringList{message});

    // Two clicks, the second before the first has had its answer: one Retry, one more failure, one box.
    emit downloadingPage()->sRetry();
    emit downloadingPage()->sRetry();
    QVERIFY2(QTest::qWaitFor([&] { return boxes.texts().size() == 2; }, kInstallMs), "the second refusal was not told");
    QTest::qWait(500);
    QCOMPARE(boxes.texts(), QStringList({message, message}));
    QCOMPARE(downloadingPage()->currentPageIndex(), 1);

    QVERIFY(OwnMounts::unmount(folder));
    mounted = false;
    emit downloadingPage()->sRetry();
    KW_STEP(finishInstall());
    QCOMPARE(boxes.texts().size(), 2);
    // The product went into the folder chosen, once: the run again is no second setup of the package.
    QCOMPARE(home->config.installDir, QDir::toNativeSeparators(installDir + QLatin1Char('/') + kAppName));
    QStringList events = eventNames();
    events.removeAll(QStringLiteral("none"));
    const int setup = events.indexOf(QStringLiteral("install_start_setup"));
    QVERIFY2(setup >= 0, qPrintable(events.join(QLatin1Char(' '))));
    QCOMPARE(events.mid(setup),
             QStringList({QStringLiteral("install_start_setup"), QStringLiteral("install_fail"),
                          QStringLiteral("install_retry"), QStringLiteral("install_fail"),
                          QStringLiteral("install_retry"), QStringLiteral("install_finish"),
                          QStringLiteral("install_launch")}));
}

void tst_EmptyDiskInstall::wrongFileAfterReadOnly_data()
{
    addPathRows();
}

void tst_EmptyDiskInstall::wrongFileAfterReadOnly()
{
    // After the verified package could not be made runnable, other bytes are put in its place before Retry:
    // they never run; the package is downloaded again, and that download is watched like every other: a
    // server that now stalls for good brings the failure view back once the watchdog's time has passed.
    QFETCH(bool, engine);
    if (!namespaceWhy.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no mount namespace of its own: ") + namespaceWhy);
    constexpr int kWatchdogMs = 4000;
    const ModalAnswerer boxes;
    QString folder;
    KW_STEP(runRefusedByReadOnlyFolder(boxes, engine, kWatchdogMs, &folder));
    QVERIFY(OwnMounts::unmount(folder));
    QByteArray wrong = fileBytes(filePath());
    wrong[wrong.size() - 2] = '#';
    {
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(wrong), qint64(wrong.size()));
    }
    PackageServer::Faults stall;
    stall.stallAfterBytes = 0;
    server->setFaults(kPackagePath, stall);
    const int requests = server->requests().size();

    QElapsedTimer sinceRetry;
    sinceRetry.start();
    emit downloadingPage()->sRetry();
    QVERIFY2(QTest::qWaitFor([&] { return server->requests().size() > requests; }, 20000),
             "the package was not downloaded again");
    QCOMPARE(downloadingPage()->currentPageIndex(), 0);
    QVERIFY2(QTest::qWaitFor([&] { return downloadingPage()->currentPageIndex() == 1; }, kWatchdogMs + 20000),
             "the stalled download never showed the failure view");
    QVERIFY2(sinceRetry.elapsed() >= kWatchdogMs - 500, qPrintable(QString::number(sinceRetry.elapsed())));
    QVERIFY(home->downloadTimedOut);
    QVERIFY(!QFile::exists(FakeProductPackage::argumentsFile(home->config.installDir)));
    QStringList events = eventNames();
    QCOMPARE(events.count(QStringLiteral("install_start_setup")), 1);
    QCOMPARE(events.count(QStringLiteral("install_retry")), 1);
}

bool tst_EmptyDiskInstall::runRefusedByReadOnlyFolder(const ModalAnswerer &boxes, bool engine, int watchdogMs,
                                                     QString *folder)
{
    return TestEnv::checked([&] {
        KW_STEP(downloadUnderWay(package(4 << 20), 2 << 20, engine, 1, watchdogMs));
        *folder = home->config.downloadDir;
        QString why;
        QVERIFY2((why = ReadOnlyMount::mountOn(*folder)).isEmpty(), qPrintable(why));
        QVERIFY2(QTest::qWaitFor([&] { return !boxes.texts().isEmpty(); }, kInstallMs),
                 qPrintable(QStringLiteral("no message; page %1").arg(downloadingPage()->currentPageIndex())));
        QCOMPARE(downloadingPage()->currentPageIndex(), 1);
        QCOMPARE(eventNames().count(QStringLiteral("install_fail")), 1);
        QCOMPARE(eventNames().count(QStringLiteral("install_start_setup")), 1);
    });
}

int main(int argc, char *argv[])
{
    int result = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        tst_EmptyDiskInstall tc;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&tc, argc, argv);
    }
    return TestEngine::finishTestProcess(result);
}

#include "tst_emptydiskinstall.moc"
