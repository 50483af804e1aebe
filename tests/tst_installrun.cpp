#include "core/appconfig.h"
#include "ui/currentpage.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "support/fakeproductpackage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const QString kAppName = QStringLiteral("Wholeinstall");

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// A whole install, in this process, with the package already in the download folder: the home window
// against the local configuration service, event sink and package server, and the fake product package.
class tst_InstallRun : public QObject
{
    Q_OBJECT

public slots:
    void openUrl(const QUrl &url) { opened.append(url); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void installWithCloseQuestionOpen();
    void startNow(); // last: the installer quits, which ends every later event loop of this process

private:
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<PackageServer> server;
    std::unique_ptr<HomePage> home;
    QList<QUrl> opened;
    QString productDir;
};

void tst_InstallRun::initTestCase()
{
    qputenv("FAKE_PACKAGE_DELAY", "1");
    // The thanks page opens here, not in a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");

    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QByteArray package = FakeProductPackage::script(kAppName, marker);
    QVERIFY(!package.isEmpty());
    server = std::make_unique<PackageServer>();
    QVERIFY(server->isListening());
    server->addResource(QStringLiteral("/pkg/wholeinstall.exe"), package);

    QJsonObject configuration = fixture->configuration(kAppName, QStringLiteral("1.0"));
    configuration.insert(QStringLiteral("downloadUrl"), server->url(QStringLiteral("/pkg/wholeinstall.exe")));
    configuration.insert(QStringLiteral("md5"), QString::fromLatin1(FakeProductPackage::md5(package)));
    configuration.insert(QStringLiteral("thanksPage"), QStringLiteral("http://127.0.0.1:9/thanks"));
    fixture->service().setConfiguration(configuration);

    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
    home->show();
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
    QCOMPARE(home->config.markerPath, marker);
    // The package is already in the download folder.
    QCOMPARE(FakeProductPackage::write(home->config.filePath, kAppName, marker), FakeProductPackage::md5(package));
}

void tst_InstallRun::cleanupTestCase()
{
    home.reset();
    fixture.reset();
}

void tst_InstallRun::installWithCloseQuestionOpen()
{
    // The user picks the install folder.
    boxes->setFolder(fixture->installRoot());
    QTest::mouseClick(home->ui.change_path_btn, Qt::LeftButton);
    QCOMPARE(home->config.installDir, fixture->installRoot());

    QTest::mouseClick(home->ui.install_btn, Qt::LeftButton);
    productDir = fixture->installRoot() + QLatin1Char('/') + kAppName;
    QCOMPARE(home->config.installDir, productDir);
    QCOMPARE(currentPage, home->downloadingPage);
    QVERIFY(home->setupStarted);

    // The close question is open when the installer's marker appears: it ends as Cancel.
    boxes->setHolding(true);
    QTimer::singleShot(0, home.get(), [this] { home->close(); });
    QTRY_VERIFY_WITH_TIMEOUT(home->downloadedPage && home->downloadedPage->isVisible(), 30000);
    boxes->setHolding(false);
    QCOMPARE(boxes->texts(), QStringList{QStringLiteral("Installation in progress. Are you sure you want to cancel %1 installation?")
                                             .arg(AppConfig::instance()->app_name)});
    QVERIFY(!boxes->openBox());
    QCOMPARE(currentPage, home->downloadedPage);
    QVERIFY(home->downloadingPage->isHidden());
    QCOMPARE(home->downloadingPage->progressValue(), 100);
    // The marker was taken away.
    QVERIFY(!QFile::exists(home->config.markerPath));

    QCOMPARE(fileLines(FakeProductPackage::argumentsFile(productDir)),
             (QStringList{QStringLiteral("/S"), QStringLiteral("-path="), productDir, QStringLiteral("-language=English")}));
}

void tst_InstallRun::startNow()
{
    QVERIFY(home->downloadedPage);
    auto *start = home->downloadedPage->findChild<QPushButton *>(QStringLiteral("start_btn"));
    QVERIFY(start);

    QEventLoop loop;
    QTimer::singleShot(0, start, [start] { QTest::mouseClick(start, Qt::LeftButton); });
    QTimer::singleShot(15000, &loop, [&loop] { loop.exit(1); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(loop.exec(), 0); // the installer quit
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(home->downloadedPage->isHidden());
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/thanks"))});
    QTRY_COMPARE(fileLines(FakeProductPackage::startsFile(productDir)), QStringList{QStringLiteral("started")});

    // The automatic start that would come later does nothing more.
    home->autoStartExe();
    QTest::qWait(500);
    QCOMPARE(fileLines(FakeProductPackage::startsFile(productDir)).size(), 1);
    QCOMPARE(opened.size(), 1);

    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_launch")), 1);
    QStringList flow = receivedEventNames(fixture->sink());
    const QStringList expected = {QStringLiteral("install_open"), QStringLiteral("install_settings_location"),
                                  QStringLiteral("install_click_install"), QStringLiteral("install_start_setup"),
                                  QStringLiteral("install_close"), QStringLiteral("install_finish"),
                                  QStringLiteral("install_launch")};
    flow.erase(std::remove_if(flow.begin(), flow.end(), [&](const QString &name) { return !expected.contains(name); }),
               flow.end());
    QCOMPARE(flow, expected);
    // The finish carries the seconds since the probe as its remark.
    for (const EventSink::Request &request : fixture->sink().requests()) {
        const QJsonObject event = QJsonDocument::fromJson(request.body).object();
        if (event.value(QStringLiteral("event_name")).toString() == QLatin1String("install_finish")) {
            bool number = false;
            const uint seconds = event.value(QStringLiteral("remark")).toString().toUInt(&number);
            QVERIFY(number && seconds < 60);
            QCOMPARE(event.value(QStringLiteral("product")).toString(), kAppName);
        }
    }
}

QTEST_MAIN(tst_InstallRun)
#include "tst_installrun.moc"
