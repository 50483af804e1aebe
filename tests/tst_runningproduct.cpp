#include "core/appconfig.h"
#include "platform/processes.h"
#include "ui/homepage.h"
#include "support/anotheruser.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/namedprocess.h"
#include "support/recordedevents.h"
#include "support/testenv.h"

#include <QEventLoop>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// The product's name, of this run alone: the installer ends the product's processes by their name on the
// whole machine, and so do other tests and other runs of this one.
const QString kProduct = TestEnv::ownName(QStringLiteral("Killtest"));

} // namespace

// The product already running when the installer starts, found among real processes by their image names.
class tst_RunningProduct : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listing_data();
    void listing();
    void okKillsExactlyTheProduct();
    void emptyAppNameRunsNoListing();
    void otherUsersProduct_data();
    void otherUsersProduct();
    void cancelQuits(); // last: a quit ends every later event loop of this process

private:
    QString question() const;

    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
};

void tst_RunningProduct::initTestCase()
{
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    fixture->service().setConfiguration(fixture->configuration(kProduct));
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
    QVERIFY(boxes->texts().isEmpty());
}

void tst_RunningProduct::cleanupTestCase()
{
    home.reset();
    fixture.reset();
}

QString tst_RunningProduct::question() const
{
    return QStringLiteral("%1 is currently running.\nClose it now to proceed with the installation?")
        .arg(AppConfig::instance()->app_name);
}

void tst_RunningProduct::listing_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("found");

    const QString longer = QStringLiteral("My") + kProduct + QStringLiteral(".exe");
    QTest::newRow("the name inside a longer one") << longer << kProduct + QStringLiteral(".exe") << true;
    QTest::newRow("another case") << longer << kProduct.toLower() + QStringLiteral(".EXE") << true;
    QTest::newRow("not running") << longer << TestEnv::ownName(QStringLiteral("Quillex")) + QStringLiteral(".exe")
                                 << false;
}

void tst_RunningProduct::listing()
{
    QFETCH(QString, running);
    QFETCH(QString, asked);
    QFETCH(bool, found);

    QProcess process;
    QVERIFY(startNamedProcess(process, running));
    QVERIFY(Platform::processListing().split(QLatin1Char('\n')).contains(running));
    QCOMPARE(home->isProcessRunning(asked), found);
    process.kill();
    process.waitForFinished();
}

void tst_RunningProduct::okKillsExactlyTheProduct()
{
    const QStringList products = {kProduct + QStringLiteral(".exe"), kProduct.toUpper() + QStringLiteral(".EXE")};
    const QStringList others = {QStringLiteral("My") + kProduct + QStringLiteral(".exe"),
                                kProduct + QStringLiteral(".exe.old")};
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString &name : products + others) {
        processes.push_back(std::make_unique<QProcess>());
        QVERIFY(startNamedProcess(*processes.back(), name));
    }

    home->ui.install_btn->setEnabled(false);
    boxes->setButton(QMessageBox::Ok);
    home->checkRunningProduct();
    QCOMPARE(boxes->texts().size(), 1);
    QCOMPARE(boxes->texts().constLast(), question());
    QVERIFY(home->ui.install_btn->isEnabled());

    for (int i = 0; i < int(processes.size()); ++i) {
        QProcess &process = *processes[i];
        if (i < products.size()) {
            QVERIFY2(process.waitForFinished(10000), qPrintable(products.value(i)));
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(process.state(), QProcess::Running);
            process.kill();
            process.waitForFinished();
        }
    }
}

void tst_RunningProduct::emptyAppNameRunsNoListing()
{
    // Every running ".exe" would match an empty product name if a listing ran.
    QProcess process;
    QVERIFY(startNamedProcess(process, QStringLiteral("My") + kProduct + QStringLiteral(".exe")));
    const QString appName = home->config.appName;
    home->config.appName.clear();
    const int asked = boxes->texts().size();
    home->checkRunningProduct();
    QCOMPARE(boxes->texts().size(), asked);
    QCOMPARE(process.state(), QProcess::Running);
    home->config.appName = appName;
    process.kill();
    process.waitForFinished();
}

void tst_RunningProduct::otherUsersProduct_data()
{
    QTest::addColumn<uint>("realId");      // of a process named like the product
    QTest::addColumn<uint>("effectiveId");
    QTest::addColumn<bool>("ownToo");      // a process of the user's own named so beside it

    const uint other = AnotherUser::kId;
    const uint self = uint(::getuid());
    QTest::newRow("another user's alone") << other << other << false;
    QTest::newRow("another user's beside the user's own") << other << other << true;
    // Whom a process runs for is its real id: another user's that has root's effective id (a set-user-id
    // program they started) is theirs, and the user's own that took another user's effective id is the user's.
    QTest::newRow("another user's real id, root's effective id") << other << self << false;
    QTest::newRow("the user's real id, another user's effective id") << self << other << false;
}

// The installer (root here) neither sees nor ends another user's program named like the product; the
// user's own is still found and ended.
void tst_RunningProduct::otherUsersProduct()
{
    QFETCH(uint, realId);
    QFETCH(uint, effectiveId);
    QFETCH(bool, ownToo);
    if (::geteuid() != 0)
        KW_SKIP_UNLESS_CI(QStringLiteral("a process of another user can only be started as root"));
    const QString name = kProduct + QStringLiteral(".exe");
    const bool ours = realId == uint(::getuid());
    QProcess planted;
    QVERIFY(realId == effectiveId ? startNamedProcessAs(planted, name, realId)
                                  : startNamedProcessWithIds(planted, name, realId, effectiveId));
    auto endPlanted = qScopeGuard([&planted] {
        planted.kill();
        planted.waitForFinished();
    });
    QProcess own;
    if (ownToo)
        QVERIFY(startNamedProcess(own, name));

    const bool found = ownToo || ours;
    QCOMPARE(Platform::processListing().split(QLatin1Char('\n')).contains(name), found);
    QCOMPARE(home->isProcessRunning(name), found);
    const int asked = boxes->texts().size();
    boxes->setButton(QMessageBox::Ok);
    home->checkRunningProduct();
    QCOMPARE(boxes->texts().size(), asked + (found ? 1 : 0));
    if (ownToo) {
        QVERIFY(own.waitForFinished(10000));
        QCOMPARE(own.exitStatus(), QProcess::CrashExit);
    }
    if (ours) {
        QVERIFY(planted.waitForFinished(10000));
        QCOMPARE(planted.exitStatus(), QProcess::CrashExit);
        return;
    }
    QCOMPARE(Platform::killProcessesNamed(name), 0);
    // A killed process would be gone within moments; this one must still be there after a while.
    QVERIFY(!planted.waitForFinished(2000));
    QCOMPARE(planted.state(), QProcess::Running);
}

void tst_RunningProduct::cancelQuits()
{
    QProcess product;
    QVERIFY(startNamedProcess(product, kProduct + QStringLiteral(".exe")));
    const int opened = recordedEvents(fixture->sink(), QStringLiteral("install_open"));
    QVERIFY(opened >= 0);

    boxes->setButton(QMessageBox::Cancel);
    QEventLoop loop;
    QTimer::singleShot(0, home.get(), [this] { home->startUp(); });
    QTimer::singleShot(20000, &loop, [&loop] { loop.exit(1); });
    // The quit ends this loop with 0.
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(boxes->texts().constLast(), question());
    // The start sequence still recorded its event, and the product was left alone.
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_open")), opened + 1);
    QCOMPARE(product.state(), QProcess::Running);
    product.kill();
    product.waitForFinished();
}

QTEST_MAIN(tst_RunningProduct)
#include "tst_runningproduct.moc"
