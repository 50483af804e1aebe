#include "core/diskspace.h"
#include "core/filedigest.h"
#include "ui/currentpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"
#include "support/testenv.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// What a press on "Install" decides before anything is downloaded, against a real package server.
class tst_InstallStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void spaceMargin_data();
    void spaceMargin();
    void downloadComplete_data();
    void downloadComplete();
    void digestAgainstMd5sum_data();
    void digestAgainstMd5sum();
    void slowServerAsksForTheNetwork();
    void notEnoughSpace();
    void downloadFolderWithoutRoom();
    void probeUrl(); // last: the window moves on to the downloading window

private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<PackageServer> server;
    std::unique_ptr<HomePage> home;
    QTemporaryDir files;
};

void tst_InstallStart::initTestCase()
{
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    server = std::make_unique<PackageServer>();
    QVERIFY(server->isListening());
    server->addResource(QStringLiteral("/pkg/demo.exe"), QByteArray(4096, 'p'));

    QJsonObject configuration = fixture->configuration();
    // Configured as https: the probe asks over http.
    configuration.insert(QStringLiteral("downloadUrl"),
                         QStringLiteral("https://127.0.0.1:%1/pkg/demo.exe").arg(server->port()));
    configuration.insert(QStringLiteral("md5"), QStringLiteral("00000000000000000000000000000000"));
    fixture->service().setConfiguration(configuration);

    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
    home->config.installDir = fixture->installRoot();
}

void tst_InstallStart::cleanupTestCase()
{
    home.reset();
    fixture.reset();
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
    QTest::newRow("equal, digest in capitals") << qint64(100) << qint64(100) << "RIGHT" << false << true;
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
    if (md5 == QLatin1String("right"))
        md5 = digest;
    else if (md5 == QLatin1String("RIGHT"))
        md5 = digest.toUpper();

    QCOMPARE(isDownloadComplete(path, expected, md5, false), complete);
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
    QCOMPARE(fileMd5(path, processEvents), reference);
    QCOMPARE(fileMd5(files.filePath(QStringLiteral("missing.bin")), processEvents), QString());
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

void tst_InstallStart::downloadFolderWithoutRoom()
{
    // The package is downloaded onto a smaller volume than the install folder's (a small temporary file
    // system): a package that fits the install folder but not the download folder is refused at once,
    // before anything is downloaded, instead of failing and starting again for ever.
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
    const DownloadConfig kept = home->config;
    home->config.installDir = installFolder.path();
    home->config.downloadUrl = server->url(QStringLiteral("/pkg/roomy.exe"));
    home->config.downloadDir = downloads.path();
    home->config.filePath = downloads.filePath(QStringLiteral("roomy.exe"));
    server->clearRequests();
    const int asked = boxes->texts().size();

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    QCOMPARE(boxes->texts().size(), asked + 1);
    QCOMPARE(boxes->texts().constLast(),
             QStringLiteral("Not enough disk space. Continuing may cause the installation to fail or crash."));
    QVERIFY(home->ui.install_btn->isEnabled());
    QCOMPARE(currentPage, home.get());
    QVERIFY(!QFileInfo::exists(home->config.filePath));
    for (const PackageServer::Request &request : server->requests())
        QCOMPARE(request.method, QByteArray("HEAD"));

    home->config = kept;
    QFile::remove(sparse);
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
