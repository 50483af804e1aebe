#include "core/diskspace.h"
#include "core/downloadfolder.h"
#include "core/eventrecord.h"
#include "core/filedigest.h"
#include "core/installpaths.h"
#include "http/httpclient.h"
#include "platform/heldfile.h"
#include "ui/currentpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "support/anotheruser.h"
#include "support/closedport.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/nginxserver.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"
#include "support/testcertificates.h"
#include "support/testengine.h"
#include "support/testenv.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

// What a press on "Install" decides before anything is downloaded, against a real package server.

namespace {
constexpr int kNginxPackage = 5000;
constexpr int kTwiceMeasured = 5000;
}
class tst_InstallStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void spaceMargin_data();
    void spaceMargin();
    void downloadComplete_data();
    void downloadComplete();
    void digestAgainstMd5sum_data();
    void digestAgainstMd5sum();
    void slowServerAsksForTheNetwork();
    void notEnoughSpace();
    void downloadFolderWithoutRoom_data();
    void downloadFolderWithoutRoom();
    void probeAnswers_data();
    void probeAnswers();
    void networkCheck_data();
    void networkCheck();
    void signedOverWholeQuery_data();
    void signedOverWholeQuery();
    void folderCannotBeMade_data();
    void folderCannotBeMade();
    void downloadFolderOwnership_data();
    void downloadFolderOwnership();
    void noProductName_data();
    void noProductName();
    void probeUrl(); // last: the window moves on to the downloading window

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QString folderMessage(const QString &folder) const;
    void openHome();

    // The downloads the windows start ask an engine where none answers, never another test's installer's.
    ClosedPort noEngine;
    TestEngine::EndpointPort engineEndpoint{noEngine.port()};
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<PackageServer> server;
    std::unique_ptr<NginxServer> nginx; // serves kNginxPackage bytes over http and, on nginxTlsPort, https
    quint16 nginxTlsPort = 0;
    std::unique_ptr<HomePage> home;
    std::vector<std::unique_ptr<HomePage>> retired; // windows a row left mid-install, kept quiet
    QTemporaryDir files;
    QJsonObject usualConfiguration;
};

void tst_InstallStart::initTestCase()
{
    QVERIFY(noEngine.port());
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    server = std::make_unique<PackageServer>();
    QVERIFY(server->isListening());
    server->addResource(QStringLiteral("/pkg/demo.exe"), QByteArray(4096, 'p'));
    // Its length twice, a short one first: Qt joins the values with ", " as it does the length of a followed
    // redirect's page with the package's.
    PackageServer::Resource twice;
    twice.body = QByteArray(kTwiceMeasured, 't');
    twice.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray("169")));
    server->addResource(QStringLiteral("/pkg/twice.exe"), twice);

    // nginx as the redirecting, HEAD-refusing and https-only hosts met in practice. Its redirects carry
    // nginx's own short HTML page, whose length is not the package's.
    nginxTlsPort = TestEnv::freeLoopbackPort();
    const TestCertificates::Pair tls = TestCertificates::shared().server();
    const QByteArray tlsPort = QByteArray::number(nginxTlsPort);
    nginx = std::make_unique<NginxServer>(
        "listen 127.0.0.1:" + tlsPort + " ssl;\n"
        "ssl_certificate " + QFile::encodeName(tls.certificate) + ";\n"
        "ssl_certificate_key " + QFile::encodeName(tls.key) + ";\n"
        "location = /moved.exe { return 301 /demo.exe; }\n"
        "location = /to-https.exe { if ($scheme = http) { return 301 https://127.0.0.1:" + tlsPort
        + "/demo.exe; } return 404; }\n"
        "location = /nohead.exe { if ($request_method = HEAD) { return 405; } try_files /demo.exe =404; }\n"
        "location = /to-http.exe { return 301 " + server->url(QStringLiteral("/pkg/demo.exe")).toLatin1() + "; }\n");
    if (nginx->available()) {
        QFile package(nginx->documentRoot() + QStringLiteral("/demo.exe"));
        QVERIFY(package.open(QIODevice::WriteOnly));
        QCOMPARE(package.write(QByteArray(kNginxPackage, 'n')), qint64(kNginxPackage));
    }

    QJsonObject configuration = fixture->configuration();
    configuration.insert(QStringLiteral("downloadUrl"), server->url(QStringLiteral("/pkg/demo.exe")));
    configuration.insert(QStringLiteral("md5"), QStringLiteral("00000000000000000000000000000000"));
    fixture->service().setConfiguration(configuration);
    usualConfiguration = configuration;

    boxes = std::make_unique<ModalAnswerer>();
    openHome();
}

void tst_InstallStart::openHome()
{
    home = std::make_unique<HomePage>();
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
    home->config.installDir = fixture->installRoot();
}

void tst_InstallStart::cleanupTestCase()
{
    home.reset();
    retired.clear();
    fixture.reset();
}

void tst_InstallStart::cleanup()
{
    // A row that fails half-way must not fail the rows after it: what it made in the user's download folder
    // goes, and a window it let go on to a download is set aside (its destruction would end the process's
    // event recorder) for a fresh one at the home window.
    QFile::remove(home->config.downloadDir);
    const QString userFolder = userDownloadRoot(fixture->tempDir());
    QFile::remove(userFolder);
    QDir(userFolder).removeRecursively();
    if (currentPage == home.get())
        return;
    home->stopNetworkCheck();
    home->hide();
    if (home->downloadingPage)
        home->downloadingPage->hide();
    retired.push_back(std::move(home));
    openHome();
}

QString tst_InstallStart::folderMessage(const QString &folder) const
{
    return QStringLiteral("The folder cannot be created: %1").arg(folder);
}

QString tst_InstallStart::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void tst_InstallStart::spaceMargin_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("room");

    const qint64 margin = 10485760;
    QTest::newRow("exactly the margin left") << margin + 4096 << qint64(4096) << true;
    QTest::newRow("one byte less") << margin + 4095 << qint64(4096) << false;
    QTest::newRow("no package, exactly the margin") << margin << qint64(0) << true;
    QTest::newRow("unreadable volume") << qint64(-1) << qint64(0) << false;
    QTest::newRow("package of 5 GiB, margin left") << (qint64(5) << 30) + margin << (qint64(5) << 30) << true;
    QTest::newRow("package of 5 GiB, one byte short") << (qint64(5) << 30) + margin - 1 << (qint64(5) << 30) << false;
    QTest::newRow("package larger than the volume") << qint64(1) << std::numeric_limits<qint64>::max() << false;
}

void tst_InstallStart::spaceMargin()
{
    QFETCH(qint64, available);
    QFETCH(qint64, expected);
    QFETCH(bool, room);
    QCOMPARE(hasRoomForPackage(available, expected), room);
}

void tst_InstallStart::downloadComplete_data()
{
    QTest::addColumn<qint64>("size");     // -1: no file
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<QString>("md5");      // "right": the file's own digest
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("kept");

    const qint64 over2GiB = (qint64(3) << 30) + 5;
    QTest::newRow("missing") << qint64(-1) << qint64(100) << "right" << false << false;
    QTest::newRow("smaller") << qint64(99) << qint64(100) << "right" << false << true;
    QTest::newRow("equal, right digest") << qint64(100) << qint64(100) << "right" << true << true;
    QTest::newRow("equal, wrong digest") << qint64(100) << qint64(100) << "0123456789abcdef0123456789abcdef" << false
                                         << true;
    // Digests are written into configurations by hand.
    QTest::newRow("equal, digest in capitals") << qint64(100) << qint64(100) << "RIGHT" << true << true;
    QTest::newRow("equal, digest padded") << qint64(100) << qint64(100) << " right\n" << true << true;
    QTest::newRow("equal, digest in capitals and padded") << qint64(100) << qint64(100) << "\tRIGHT " << true
                                                          << true;
    QTest::newRow("larger: deleted") << qint64(101) << qint64(100) << "right" << false << false;
    QTest::newRow("over 2 GiB, smaller by one") << over2GiB << over2GiB + 1 << "right" << false << true;
    QTest::newRow("over 2 GiB, larger by one") << over2GiB << over2GiB - 1 << "right" << false << false;
    // Compared over 32 bits only, these two would look equal.
    QTest::newRow("over 2 GiB, 4 GiB smaller") << over2GiB << over2GiB + (qint64(1) << 32) << "right" << false
                                                << true;
}

void tst_InstallStart::downloadComplete()
{
    QFETCH(qint64, size);
    QFETCH(qint64, expected);
    QFETCH(QString, md5);
    QFETCH(bool, complete);
    QFETCH(bool, kept);

    const QString path = files.filePath(QStringLiteral("package.exe"));
    QFile::remove(path);
    QString digest;
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (size < 4096) {
            QByteArray bytes(int(size), 'x');
            file.write(bytes);
            digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
        } else {
            QVERIFY(file.resize(size)); // sparse: only its size matters here
        }
        file.close();
    }
    md5.replace(QLatin1String("right"), digest);
    md5.replace(QLatin1String("RIGHT"), digest.toUpper());

    QCOMPARE(completePackage(path, expected, md5, false) != nullptr, complete);
    QCOMPARE(QFile::exists(path), kept);
}

void tst_InstallStart::digestAgainstMd5sum_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("processEvents");

    for (const int size : {0, 1, 8191, 8192, 8193, 3 * 1048576 + 7}) {
        QTest::addRow("%d bytes", size) << size << false;
        QTest::addRow("%d bytes, events between blocks", size) << size << true;
    }
}

void tst_InstallStart::digestAgainstMd5sum()
{
    QFETCH(int, size);
    QFETCH(bool, processEvents);

    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    const QString path = writeFile(QStringLiteral("digest.bin"), bytes);
    QVERIFY(!path.isEmpty());

    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {path});
    QVERIFY(md5sum.waitForFinished());
    const QString reference = QString::fromLatin1(md5sum.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    QCOMPARE(reference.size(), 32);
    // Hashed as the installer hashes its package: held open, through the held descriptor.
    const std::shared_ptr<Platform::HeldFile> held = Platform::HeldFile::open(path);
    QVERIFY(held);
    QCOMPARE(fileMd5(*held, processEvents), reference);
    // A file that cannot be held gives no digest to compare.
    QVERIFY(!Platform::HeldFile::open(files.filePath(QStringLiteral("missing.bin"))));
}

void tst_InstallStart::slowServerAsksForTheNetwork()
{
    PackageServer::Faults slow;
    slow.firstByteDelayMs = 7000;
    slow.times = 1;
    server->setFaults(QStringLiteral("/pkg/demo.exe"), slow);
    const int asked = boxes->texts().size();

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(),
             QStringLiteral("Please check whether the network is available first, then click the install button again."));
    QVERIFY(home->ui.install_btn->isEnabled());
    QVERIFY(home->loadingLabel->isHidden());
    QCOMPARE(currentPage, home.get());
    server->clearFaults();
}

void tst_InstallStart::notEnoughSpace()
{
    // A package far larger than any volume here: a sparse file announces its length without taking room.
    const QString huge = files.filePath(QStringLiteral("huge.exe"));
    QFile file(huge);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(8) << 40));
    file.close();
    server->addFile(QStringLiteral("/pkg/huge.exe"), huge);
    const QString packageUrl = home->config.downloadUrl;
    home->config.downloadUrl = server->url(QStringLiteral("/pkg/huge.exe"));
    const int asked = boxes->texts().size();

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    QCOMPARE(home->config.expectedSize, qint64(8) << 40);
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(),
             QStringLiteral("Not enough disk space. Continuing may cause the installation to fail or crash."));
    QVERIFY(home->ui.install_btn->isEnabled());
    QVERIFY(home->loadingLabel->isHidden());
    QCOMPARE(currentPage, home.get());
    home->config.downloadUrl = packageUrl;
    QFile::remove(huge);
}

void tst_InstallStart::downloadFolderWithoutRoom_data()
{
    QTest::addColumn<qint64>("partial"); // bytes of the package already in the download folder
    QTest::addColumn<bool>("room");

    QTest::newRow("nothing downloaded yet: refused") << qint64(0) << false;
    // Only what is still to come needs room there: the package fits with a partial file in place.
    QTest::newRow("partial package: what is left fits") << 3 * kSpaceMargin << true;
}

void tst_InstallStart::downloadFolderWithoutRoom()
{
    // The package is downloaded onto a smaller volume than the install folder's (a small temporary file
    // system): a package that fits the install folder but not the download folder is refused at once,
    // before anything is downloaded, instead of failing and starting again for ever.
    QFETCH(qint64, partial);
    QFETCH(bool, room);
    const QString smallVolume = QStringLiteral("/dev/shm");
    // The install folder on the build's disk: the test's temporary folder may be a memory file system too.
    QTemporaryDir installFolder(QDir(TestEnv::binaryDir()).filePath(QStringLiteral("kw-install-XXXXXX")));
    QVERIFY(installFolder.isValid());
    const qint64 smallFree = availableSpace(smallVolume);
    const qint64 installFree = availableSpace(installFolder.path());
    if (smallFree < 0 || storageRootPath(smallVolume) == storageRootPath(installFolder.path())
        || smallFree + 2 * kSpaceMargin >= installFree)
        KW_SKIP_UNLESS_CI(QStringLiteral("needs a memory file system smaller than the install folder's volume"));
    QTemporaryDir downloads(smallVolume + QStringLiteral("/kw-downloads-XXXXXX"));
    QVERIFY(downloads.isValid());

    const QString sparse = files.filePath(QStringLiteral("roomy.exe"));
    QFile file(sparse);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(smallFree + kSpaceMargin));
    file.close();
    server->addFile(QStringLiteral("/pkg/roomy.exe"), sparse);
    // A download that gets under way here sends nothing onto the small volume.
    PackageServer::Faults silent;
    silent.stallAfterBytes = 0;
    server->setFaults(QStringLiteral("/pkg/roomy.exe"), silent);
    const DownloadConfig kept = home->config;
    home->config.installDir = installFolder.path();
    home->config.downloadUrl = server->url(QStringLiteral("/pkg/roomy.exe"));
    // A folder of the user's own on that volume, as the installer makes it.
    home->config.downloadDir = downloads.filePath(QStringLiteral("Demo"));
    home->config.filePath = home->config.downloadDir + QStringLiteral("/roomy.exe");
    if (partial > 0) {
        // Sparse: its length counts as bytes already fetched while it takes no room from the volume.
        QCOMPARE(prepareDownloadFolder(home->config.downloadDir), QString());
        QFile part(home->config.filePath);
        QVERIFY(part.open(QIODevice::WriteOnly));
        QVERIFY(part.resize(partial));
    }
    server->clearRequests();
    const int asked = boxes->texts().size();
    const bool engine = EventRecord::instance()->engineEnabled();
    EventRecord::instance()->setEngineEnabled(false);
    const auto restore = qScopeGuard([&] {
        // A download that started ends with its manager (its reply with it): nothing of it reaches the
        // server during the rows that follow.
        delete home->httpClient;
        home->httpClient = nullptr;
        EventRecord::instance()->setEngineEnabled(engine);
        home->config = kept;
        server->clearFaults();
        QFile::remove(sparse);
    });

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    if (room) {
        QVERIFY2(boxes->texts().size() == asked, qPrintable(boxes->texts().mid(asked).join(QLatin1Char('\n'))));
        QCOMPARE(currentPage, home->downloadingPage);
        QCOMPARE(QFileInfo(home->config.filePath).size(), partial);
        return;
    }
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(),
             QStringLiteral("Not enough disk space. Continuing may cause the installation to fail or crash."));
    QVERIFY(home->ui.install_btn->isEnabled());
    QCOMPARE(currentPage, home.get());
    QVERIFY(!QFileInfo::exists(home->config.filePath));
    for (const PackageServer::Request &request : server->requests())
        QCOMPARE(request.method, QByteArray("HEAD"));
}

void tst_InstallStart::probeAnswers_data()
{
    // "<peer>:<path>": the package server over http, nginx over http, nginx over https.
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("headStatus");    // the package server refuses HEAD with this status (0: never)
    QTest::addColumn<bool>("ignoreRange");  // ... and answers a range with the whole package
    QTest::addColumn<int>("bytesPerSecond"); // ... sent at this rate (0: at once)
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("methods");   // what reached the package server, in order

    const qint64 ours = 4096;
    const qint64 nginxs = kNginxPackage;
    QTest::newRow("package server: redirect with a body") << "package:/pkg/moved.exe" << 0 << false << 0 << ours
                                                          << "HEAD,HEAD";
    QTest::newRow("nginx: redirect with a body") << "nginx:/moved.exe" << 0 << false << 0 << nginxs << "";
    QTest::newRow("package server: http to https") << "package:/pkg/to-https.exe" << 0 << false << 0 << nginxs
                                                   << "HEAD";
    QTest::newRow("nginx: http to https") << "nginx:/to-https.exe" << 0 << false << 0 << nginxs << "";
    QTest::newRow("nginx: https only") << "tls:/demo.exe" << 0 << false << 0 << nginxs << "";
    QTest::newRow("package server: signed query") << "package:/pkg/demo.exe?Expires=1700000000&Signature=a%2Fb%2Bc%3D"
                                                  << 0 << false << 0 << ours << "HEAD";
    QTest::newRow("package server: HEAD 403, GET 206") << "package:/pkg/demo.exe" << 403 << false << 0 << ours
                                                       << "HEAD,GET";
    QTest::newRow("package server: HEAD 405, GET 200") << "package:/pkg/demo.exe" << 405 << true << 0 << ours
                                                       << "HEAD,GET";
    // The whole package would take far longer than the probe's limit: its length comes from the headers.
    QTest::newRow("package server: HEAD 405, GET 200, slow package") << "package:/pkg/demo.exe" << 405 << true
                                                                    << 256 << ours << "HEAD,GET";
    QTest::newRow("nginx: HEAD 405, GET 206") << "nginx:/nohead.exe" << 0 << false << 0 << nginxs << "";
    QTest::newRow("package server: length given twice") << "package:/pkg/twice.exe" << 0 << false << 0
                                                         << qint64(kTwiceMeasured) << "HEAD";
    // A step down from https is not followed: no size, and the user is asked to check the network.
    QTest::newRow("nginx: https to http") << "tls:/to-http.exe" << 0 << false << 0 << qint64(-1) << "";
}

void tst_InstallStart::probeAnswers()
{
    QFETCH(QString, where);
    QFETCH(int, headStatus);
    QFETCH(bool, ignoreRange);
    QFETCH(int, bytesPerSecond);
    QFETCH(qint64, size);
    QFETCH(QString, methods);

    const QString peer = where.section(QLatin1Char(':'), 0, 0);
    const QString path = where.section(QLatin1Char(':'), 1);
    if (peer != QLatin1String("package") && !nginx->available())
        KW_SKIP_UNLESS_CI(nginx->reason());
    server->addRedirect(QStringLiteral("/pkg/moved.exe"), server->url(QStringLiteral("/pkg/demo.exe")), 302,
                        "<html><head><title>302 Found</title></head><body>Moved</body></html>\n");
    server->addRedirect(QStringLiteral("/pkg/to-https.exe"),
                        QStringLiteral("https://127.0.0.1:%1/demo.exe").arg(nginxTlsPort), 301,
                        "<html><body>Moved Permanently</body></html>\n");
    PackageServer::Faults faults;
    faults.headStatus = headStatus;
    faults.ignoreRange = ignoreRange;
    faults.bytesPerSecond = bytesPerSecond;
    server->setFaults(QStringLiteral("/pkg/demo.exe"), faults);
    server->clearRequests();

    QString url;
    if (peer == QLatin1String("package"))
        url = server->url(path);
    else if (peer == QLatin1String("nginx"))
        url = nginx->url(path);
    else
        url = QStringLiteral("https://127.0.0.1:%1%2").arg(nginxTlsPort).arg(path);
    // An install folder that cannot be made ends the click right after the probe, before any download.
    const QString blocker = writeFile(QStringLiteral("not-a-folder"), "x");
    QVERIFY(!blocker.isEmpty());
    const DownloadConfig kept = home->config;
    home->config.downloadUrl = url;
    home->config.expectedSize = -1;
    home->config.installDir = blocker + QStringLiteral("/install");
    const int asked = boxes->texts().size();

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    const DownloadConfig probed = home->config;
    home->config = kept;
    server->clearFaults();
    QCOMPARE(probed.expectedSize, size);

    const QList<PackageServer::Request> requests = server->requests();
    QStringList seen;
    // The probe's own query item follows whatever query the URL carries, which stays as it was signed.
    // (A redirect's target is asked as the server names it.)
    const QString query = path.section(QLatin1Char('?'), 1);
    const QRegularExpression rand(QStringLiteral("^%1rand=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                                      .arg(QRegularExpression::escape(query.isEmpty() ? query : query + '&')));
    for (const PackageServer::Request &request : requests) {
        // Qt may send a request a second time on a new connection when the first one closes under it: the
        // same request twice in a row is one question.
        const QString asked = QString::fromLatin1(request.method + ' ' + request.path);
        if (!seen.isEmpty() && seen.constLast() == asked)
            continue;
        seen.append(asked);
        if (request.path == requests.constFirst().path)
            QVERIFY2(rand.match(QString::fromLatin1(request.query)).hasMatch(), request.query.constData());
        if (request.method == "GET")
            QCOMPARE(request.header("Range"), QByteArray("bytes=0-0"));
    }
    QStringList askedMethods;
    for (const QString &asked : qAsConst(seen))
        askedMethods.append(asked.section(QLatin1Char(' '), 0, 0));
    QCOMPARE(askedMethods.join(QLatin1Char(',')), methods);
    QCOMPARE(boxes->texts().size(), asked + 1);
    if (size < 0)
        QCOMPARE(boxes->texts().constLast(),
                 QStringLiteral("Please check whether the network is available first, then click the install button again."));
    else
        QCOMPARE(boxes->texts().constLast(), folderMessage(probed.installDir));
    QCOMPARE(currentPage, home.get());
}

void tst_InstallStart::networkCheck_data()
{
    QTest::addColumn<QString>("where"); // as in probeAnswers
    QTest::addColumn<int>("headStatus");
    QTest::addColumn<bool>("reachable");

    QTest::newRow("nginx: https only") << "tls:/demo.exe" << 0 << true;
    QTest::newRow("nginx: HEAD 405, GET served") << "nginx:/nohead.exe" << 0 << true;
    QTest::newRow("package server: HEAD 403, GET served") << "package:/pkg/demo.exe" << 403 << true;
    // The download would not follow it either.
    QTest::newRow("nginx: https to http") << "tls:/to-http.exe" << 0 << false;
}

void tst_InstallStart::networkCheck()
{
    // After a failed download the same server is asked again before the next attempt: a server the download
    // can use (an https-only host, storage that refuses HEAD but serves GET) must count as reachable, and one
    // it cannot must not.
    QFETCH(QString, where);
    QFETCH(int, headStatus);
    QFETCH(bool, reachable);
    const QString peer = where.section(QLatin1Char(':'), 0, 0);
    const QString path = where.section(QLatin1Char(':'), 1);
    if (peer != QLatin1String("package") && !nginx->available())
        KW_SKIP_UNLESS_CI(nginx->reason());
    PackageServer::Faults faults;
    faults.headStatus = headStatus;
    server->setFaults(QStringLiteral("/pkg/demo.exe"), faults);

    const QString packageUrl = home->config.downloadUrl;
    if (peer == QLatin1String("tls"))
        home->config.downloadUrl = QStringLiteral("https://127.0.0.1:%1%2").arg(nginxTlsPort).arg(path);
    else if (peer == QLatin1String("nginx"))
        home->config.downloadUrl = nginx->url(path);
    else
        home->config.downloadUrl = server->url(path);
    const bool answered = home->checkIsNetwork();
    home->config.downloadUrl = packageUrl;
    server->setFaults(QStringLiteral("/pkg/demo.exe"), PackageServer::Faults());
    QCOMPARE(answered, reachable);
}

void tst_InstallStart::folderCannotBeMade_data()
{
    QTest::addColumn<bool>("installFolder"); // else the download folder
    QTest::addColumn<QString>("folder");      // below the test's own folder
    QTest::addColumn<QString>("named");       // the folder the message names

    // As root every permission bit is ignored: a parent that is a file refuses as surely as a locked one.
    // The download folder and the folder that holds it are made one at a time: the first that cannot be
    // had is named.
    const QString longName = QString(300, QLatin1Char('x'));
    QTest::newRow("install folder, 300-character name") << true << longName << longName;
    QTest::newRow("install folder below a file") << true << "not-a-folder/install" << "not-a-folder/install";
    QTest::newRow("download folder, 300-character name") << false << longName + "/Demo" << longName;
    QTest::newRow("download folder below a file") << false << "not-a-folder/Demo" << "not-a-folder";
}

void tst_InstallStart::folderCannotBeMade()
{
    QFETCH(bool, installFolder);
    QFETCH(QString, folder);
    QFETCH(QString, named);

    QVERIFY(!writeFile(QStringLiteral("not-a-folder"), "x").isEmpty());
    const QString path = files.filePath(folder);
    const DownloadConfig kept = home->config;
    if (installFolder) {
        home->config.installDir = path;
    } else {
        home->config.downloadDir = path;
        home->config.filePath = path + QStringLiteral("/demo.exe");
    }
    server->clearRequests();
    const int asked = boxes->texts().size();

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    home->config = kept;
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(), folderMessage(files.filePath(named)));
    QVERIFY(home->ui.install_btn->isEnabled());
    QVERIFY(home->loadingLabel->isHidden());
    QCOMPARE(currentPage, home.get());
    for (const PackageServer::Request &request : server->requests())
        QCOMPARE(request.method, QByteArray("HEAD"));
}

void tst_InstallStart::downloadFolderOwnership_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("usable");

    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("made by this user") << "own" << true;
    QTest::newRow("group-writable") << "group" << false;
    QTest::newRow("world-writable") << "world" << false;
    QTest::newRow("a link to a folder of this user") << "link" << false;
    QTest::newRow("product folder a link") << "product link" << false;
    // Its name is taken for good (this user cannot remove it from a sticky folder): a fresh folder of the
    // user's own beside it is used instead, never the taken one.
    QTest::newRow("owned by another user") << "other user" << true;
    // They also left a folder open to all under the name a fresh folder of this user's would have: it is
    // passed over for a fresh one, or the user could never install.
    QTest::newRow("owned by another user, a decoy of theirs beside it") << "other user decoy" << true;
    // The temporary folder was open to everyone when it was checked at the start, or has become so since.
    QTest::newRow("temporary folder open to others") << "temp open" << false;
}

void tst_InstallStart::downloadFolderOwnership()
{
    // The user's folder under the temporary folder, as another local user could have prepared it before the
    // installer starts. Whatever is in it is run as this user: anything but a folder of this user's alone is
    // refused before a package in it is trusted or a byte is downloaded.
    QFETCH(QString, state);
    QFETCH(bool, usable);
    const QString userFolder = userDownloadRoot(fixture->tempDir());
    QCOMPARE(QFileInfo(home->config.downloadDir).path(), userFolder);
    QFile::remove(userFolder);
    QDir(userFolder).removeRecursively();
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QByteArray folderName = QFile::encodeName(userFolder);
    QString decoy;

    if (state == QLatin1String("own")) {
        QCOMPARE(::mkdir(folderName.constData(), 0700), 0);
    } else if (state == QLatin1String("group") || state == QLatin1String("world")) {
        QCOMPARE(::mkdir(folderName.constData(), 0700), 0);
        QCOMPARE(::chmod(folderName.constData(), state == QLatin1String("group") ? 0770 : 01777), 0);
    } else if (state == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), userFolder));
    } else if (state == QLatin1String("product link")) {
        QCOMPARE(::mkdir(folderName.constData(), 0700), 0);
        QVERIFY(QFile::link(elsewhere.path(), home->config.downloadDir));
    } else if (state.startsWith(QLatin1String("other user"))) {
        if (::geteuid() != 0)
            KW_SKIP_UNLESS_CI(QStringLiteral("a folder of another user can only be made as root"));
        // The shared temporary folder as it usually is (sticky, open to all), and a user "nobody" who makes
        // this user's folder first, open to everyone.
        QString why;
        QVERIFY2(AnotherUser::makeFolderFirst(fixture->tempDir(), userFolder, false, &why), qPrintable(why));
        QCOMPARE(QFileInfo(userFolder).ownerId(), uint(AnotherUser::kId));
        if (state == QLatin1String("other user decoy")) {
            // No folder of this user's own from an earlier row: the decoy is the only one of that name.
            const QDir temp(fixture->tempDir());
            for (const QString &name : temp.entryList({QFileInfo(userFolder).fileName() + QStringLiteral("-*")},
                                                      QDir::Dirs | QDir::Hidden))
                QVERIFY(QDir(temp.filePath(name)).removeRecursively());
            decoy = userFolder + QStringLiteral("-000000");
            QVERIFY2(AnotherUser::makeFolderFirst(fixture->tempDir(), decoy, false, &why), qPrintable(why));
            QCOMPARE(QFileInfo(decoy).ownerId(), uint(AnotherUser::kId));
        }
    } else if (state == QLatin1String("temp open")) {
        QCOMPARE(::chmod(QFile::encodeName(fixture->tempDir()).constData(), 0777), 0);
    }
    const auto restore = qScopeGuard([&] {
        ::chmod(QFile::encodeName(fixture->tempDir()).constData(), 0755);
        if (!decoy.isEmpty())
            QDir(decoy).removeRecursively();
        home->config.downloadDir = userFolder + QStringLiteral("/Demo");
        home->config.filePath = home->config.downloadDir + QLatin1Char('/') + home->config.fileName;
    });

    if (usable) {
        QVERIFY(home->ensureDownloadDir());
        const QString ownFolder = QFileInfo(home->config.downloadDir).path();
        if (state.startsWith(QLatin1String("other user"))) {
            QVERIFY2(decoy.isEmpty() || ownFolder != decoy, qPrintable(ownFolder));
            // A folder of its own beside the taken one, in the same temporary folder; the taken one is left
            // as it was, and the package path follows the folder.
            QVERIFY2(ownFolder.startsWith(userFolder + QLatin1Char('-')), qPrintable(ownFolder));
            QCOMPARE(QFileInfo(ownFolder).path(), fixture->tempDir());
            QCOMPARE(home->config.filePath, home->config.downloadDir + QLatin1Char('/') + home->config.fileName);
            QCOMPARE(QFileInfo(userFolder).ownerId(), uint(AnotherUser::kId));
            QCOMPARE(QDir(userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
            // A later run finds the same folder, and with it a partial package to resume.
            DownloadConfig later = home->config;
            later.downloadDir = userFolder + QStringLiteral("/Demo");
            settleDownloadFolder(later);
            QCOMPARE(later.downloadDir, home->config.downloadDir);
            QCOMPARE(later.filePath, home->config.filePath);
        } else {
            QCOMPARE(ownFolder, userFolder);
        }
        for (const QString &folder : {ownFolder, home->config.downloadDir}) {
            QVERIFY2(!QFileInfo(folder).isSymLink() && QFileInfo(folder).isDir(), qPrintable(folder));
            QCOMPARE(QFileInfo(folder).ownerId(), uint(::getuid()));
            QCOMPARE(QFileInfo(folder).permissions() & 0x7077,
                     QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        return;
    }

    server->clearRequests();
    const int asked = boxes->texts().size();
    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    QCOMPARE(boxes->texts().size(), asked + 1);
    QVERIFY2(boxes->texts().constLast().startsWith(QLatin1String("The installer cannot use ")),
             qPrintable(boxes->texts().constLast()));
    QVERIFY2(boxes->texts().constLast().contains(fixture->tempDir()), qPrintable(boxes->texts().constLast()));
    QVERIFY(home->ui.install_btn->isEnabled());
    QVERIFY(home->loadingLabel->isHidden());
    QCOMPARE(currentPage, home.get());
    // Only the probe reached the server, and nothing was written where the other side could reach it.
    for (const PackageServer::Request &request : server->requests())
        QCOMPARE(request.method, QByteArray("HEAD"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo::exists(home->config.filePath));

    QFile::remove(home->config.downloadDir);
    QFile::remove(userFolder);
    QDir(userFolder).removeRecursively();
}

void tst_InstallStart::noProductName_data()
{
    QTest::addColumn<QJsonValue>("appName"); // undefined: the member is left out

    QTest::newRow("the folder itself") << QJsonValue(QStringLiteral("."));
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("a number") << QJsonValue(123);
    QTest::newRow("empty") << QJsonValue(QString());
    // Blank names are no names: nothing would be installed into "/opt/ " or downloaded to a folder " ".
    QTest::newRow("a single space") << QJsonValue(QStringLiteral(" "));
    QTest::newRow("spaces and a no-break space") << QJsonValue(QStringLiteral("  \u00a0 "));
}

void tst_InstallStart::noProductName()
{
    // Without a product name the package would run with the install folder itself as the product's folder:
    // Install tells that the configuration is missing and does nothing else.
    QFETCH(QJsonValue, appName);
    QJsonObject configuration = usualConfiguration;
    if (appName.isUndefined())
        configuration.remove(QStringLiteral("appName"));
    else
        configuration.insert(QStringLiteral("appName"), appName);
    fixture->service().setConfiguration(configuration);
    QDir(userDownloadRoot(fixture->tempDir())).removeRecursively();
    const QStringList tempBefore = QDir(fixture->tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList installBefore = QDir(fixture->installRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    home->getDownloadConfig();
    QCOMPARE(home->config.appName, QString());
    QVERIFY(home->ui.install_btn->isEnabled());

    server->clearRequests();
    const int asked = boxes->texts().size();
    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(),
             QStringLiteral("To obtain installation information, please check whether your network is normal."));
    QCOMPARE(server->requests().size(), 0);
    QCOMPARE(currentPage, home.get());
    QVERIFY(home->ui.install_btn->isEnabled());
    QCOMPARE(QDir(fixture->tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), tempBefore);
    QCOMPARE(QDir(fixture->installRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), installBefore);

    fixture->service().setConfiguration(usualConfiguration);
    home->getDownloadConfig();
    QCOMPARE(home->config.appName, QStringLiteral("Demo"));
}

void tst_InstallStart::signedOverWholeQuery_data()
{
    QTest::addColumn<QByteArray>("query");

    QTest::newRow("escaped credential and signature")
        << QByteArray("X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIDEXAMPLE%2F20260101%2Fus-east-1%2Fs3%2F"
                      "aws4_request&X-Amz-Date=20260101T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
                      "&X-Amz-Signature=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    QTest::newRow("items out of order, '+', escaped time, empty item")
        << QByteArray("sv=2024-05-04&se=2026-01-01T00%3A00%3A00Z&sr=b&sp=r+w&rscd=&sig=ab%2Bcd%2Fef~gh_ij.kl%3D");
}

void tst_InstallStart::signedOverWholeQuery()
{
    // Storage that signs the method and every query item refuses HEAD and the probe's cache-buster (403):
    // the probe then asks for the URL exactly as configured, and the network check asks for nothing else.
    QFETCH(QByteArray, query);
    PackageServer::Faults signedOnly;
    signedOnly.signedQuery = query;
    server->setFaults(QStringLiteral("/pkg/demo.exe"), signedOnly);
    server->clearRequests();
    const QString blocker = writeFile(QStringLiteral("not-a-folder"), "x");
    QVERIFY(!blocker.isEmpty());
    const DownloadConfig kept = home->config;
    home->config.downloadUrl = server->url(QStringLiteral("/pkg/demo.exe?")) + QString::fromLatin1(query);
    home->config.expectedSize = -1;
    // An install folder that cannot be made ends the click right after the probe, before any download.
    home->config.installDir = blocker + QStringLiteral("/install");
    const int asked = boxes->texts().size();

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    const DownloadConfig probed = home->config;
    const QList<PackageServer::Request> probeRequests = server->requests();
    server->clearRequests();
    const bool reachable = home->checkIsNetwork();
    const QList<PackageServer::Request> checkRequests = server->requests();
    home->config = kept;
    server->clearFaults();

    QCOMPARE(probed.expectedSize, qint64(4096));
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(), folderMessage(probed.installDir));
    QStringList seen;
    for (const PackageServer::Request &request : probeRequests) {
        const QString line = QString::fromLatin1(request.method + ' '
                                                 + (request.query == query                 ? QByteArray("configured")
                                                    : request.query.startsWith(query + "&rand=") ? QByteArray("rand")
                                                                                                 : request.query)
                                                 + ' ' + request.header("Range"));
        // Qt may send a request a second time on a new connection when the first one closes under it.
        if (seen.isEmpty() || seen.constLast() != line)
            seen.append(line);
    }
    QCOMPARE(seen, QStringList({QStringLiteral("HEAD rand "), QStringLiteral("GET rand bytes=0-0"),
                                QStringLiteral("HEAD configured "), QStringLiteral("GET configured bytes=0-0")}));

    QVERIFY(reachable);
    QVERIFY(!checkRequests.isEmpty());
    for (const PackageServer::Request &request : checkRequests)
        QCOMPARE(request.query, query);
}

void tst_InstallStart::probeUrl()
{
    server->clearRequests();
    const int started = recordedEvents(fixture->sink(), QStringLiteral("install_start_download"));
    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    // Not on disk: the flow moves to the downloading window and stops there for the download to take over.
    QVERIFY(home->downloadingPage);
    QCOMPARE(currentPage, home->downloadingPage);
    QVERIFY(home->isHidden());
    QVERIFY(!home->ui.install_btn->isEnabled());
    QCOMPARE(home->config.expectedSize, qint64(4096));
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_start_download")), started + 1);

    home->onInstallClicked();
    const QList<PackageServer::Request> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    const QRegularExpression rand(QStringLiteral("^rand=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    for (const PackageServer::Request &request : requests) {
        QCOMPARE(request.method, QByteArray("HEAD"));
        QCOMPARE(request.path, QByteArray("/pkg/demo.exe"));
        QVERIFY2(rand.match(QString::fromLatin1(request.query)).hasMatch(), request.query.constData());
    }
    QVERIFY(requests.at(0).query != requests.at(1).query);

    // 3000 ms after the download start a bar still at 0 shows 1 %.
    QCOMPARE(home->downloadingPage->progressValue(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(home->downloadingPage->progressValue(), 1, 6000);
}

QTEST_MAIN(tst_InstallStart)
#include "tst_installstart.moc"
