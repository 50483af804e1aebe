#include "core/appconfig.h"
#include "ui/currentpage.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/homepage.h"
#include "platform/filelock.h"
#include "platform/heldfile.h"
#include "support/fakeproductpackage.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/packageserver.h"
#include "support/recordedevents.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// The installer ends the product by its name on the whole machine: a name no other run's product carries.
const QString kAppName = TestEnv::ownName(QStringLiteral("Wholeinstall"));
// How long a case waits for an installer run to end in the completed window or the failure view: several
// times what one takes, and a failed wait ends its case well within the limit of a test function.
constexpr int kRunMs = 20000;
// The quit after the product's start in a window whose row waits for it not to come.
constexpr int kQuitDelayMs = 100;

QByteArray fileBytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    // Windows of their own first: the main window's completed stage starts the product after 10 s.
    void installerOutcome_data();
    void installerOutcome();
    void markerWithoutProduct();
    void notStartedTakesNoMarker();
    void startFailureSaysWhy_data();
    void startFailureSaysWhy();
    void secondWindowWhileInstalling();
    void swappedAfterDigest_data();
    void swappedAfterDigest();
    void refusedAtSetup_data();
    void refusedAtSetup();
    void installWithCloseQuestionOpen();
    void startNow(); // last: the installer quits, which ends every later event loop of this process

private:
    // A window of its own that installs `package` (already on disk) into `installRoot`; kept, quiet, to
    // the end of the run once the case is over (a window's destruction ends the event recorder). Null,
    // with the reason recorded, when the installer run did not start (KW_STEP).
    HomePage *installPackage(const QByteArray &package, const QString &installRoot);
    void retire(HomePage *window);
    // The remarks of the install events of that name the sink has received, in order.
    QStringList remarks(const QString &name) const;

    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<PackageServer> server;
    std::unique_ptr<HomePage> home;
    std::vector<std::unique_ptr<HomePage>> retired;
    QByteArray originalPackage;
    // The main window's events are those received before and after the other windows' cases.
    int othersFrom = 0;
    int othersTo = 0;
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
    originalPackage = package;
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
    QVERIFY(recordedEvents(fixture->sink(), QStringLiteral("none")) >= 0);
    othersFrom = receivedEventNames(fixture->sink()).size();
}

void tst_InstallRun::cleanupTestCase()
{
    retired.clear();
    home.reset();
    fixture.reset();
}

void tst_InstallRun::installWithCloseQuestionOpen()
{
    QVERIFY(recordedEvents(fixture->sink(), QStringLiteral("none")) >= 0);
    othersTo = receivedEventNames(fixture->sink()).size();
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
    QVERIFY(QTest::qWaitFor([&] { return home->downloadedPage && home->downloadedPage->isVisible(); }, kRunMs));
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

HomePage *tst_InstallRun::installPackage(const QByteArray &package, const QString &installRoot)
{
    // The probe must find the package complete: the server announces its length, the digest is its own.
    server->addResource(QStringLiteral("/pkg/wholeinstall.exe"), package);
    retired.push_back(std::make_unique<HomePage>());
    HomePage *window = retired.back().get();
    const bool started = TestEnv::checked([&] {
        window->show();
        QVERIFY2(QTest::qWaitFor([window] { return window->ui.install_btn->isEnabled(); }, 10000),
                 "Install did not become enabled");
        window->config.md5 = QString::fromLatin1(FakeProductPackage::md5(package));
        window->config.installDir = installRoot;
        window->markerGraceMs = 1000;
        // The pause before the completed window is kept short: installerOutcome sees it at work.
        window->completionSleepMs = 1;
        QVERIFY(FakeProductPackage::save(window->config.filePath, package));
        QTest::mouseClick(window->ui.install_btn, Qt::LeftButton);
        QVERIFY2(window->setupStarted, "Install did not start the package's installer");
    });
    return started ? window : nullptr;
}

void tst_InstallRun::retire(HomePage *window)
{
    // No automatic product start (it would quit this process) and no marker taken from a later case; its
    // install lock goes, as with a window that closed, so that the next case's window may install.
    window->exeStarted = true;
    window->installLock.reset();
    if (window->markerTimer)
        window->markerTimer->stop();
    window->hide();
    if (window->downloadingPage)
        window->downloadingPage->hide();
    if (window->downloadedPage)
        window->downloadedPage->hide();
    // The main window's package again, on the server and on disk.
    server->addResource(QStringLiteral("/pkg/wholeinstall.exe"), originalPackage);
    FakeProductPackage::save(window->config.filePath, originalPackage);
}

QStringList tst_InstallRun::remarks(const QString &name) const
{
    recordedEvents(fixture->sink(), QStringLiteral("none")); // everything recorded so far has arrived
    QStringList found;
    for (const EventSink::Request &request : fixture->sink().requests()) {
        const QJsonObject event = QJsonDocument::fromJson(request.body).object();
        if (event.value(QStringLiteral("event_name")).toString() == name)
            found << event.value(QStringLiteral("remark")).toString();
    }
    return found;
}

void tst_InstallRun::installerOutcome_data()
{
    QTest::addColumn<QByteArray>("package"); // "fake": the fake product package
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("failure"); // the install_fail remark, as a pattern; empty: it completes

    QTest::newRow("ends with 0, marker a little later") << QByteArray("fake") << QByteArray("FAKE_PACKAGE_HANDOFF")
                                                        << QString();
    QTest::newRow("exits 3 without marker") << QByteArray("fake") << QByteArray("FAKE_PACKAGE_EXIT=3")
                                            << QStringLiteral("^3$");
    QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/kw-interpreter\nexit 0\n") << QByteArray()
                                         << QStringLiteral(".");
    QTest::newRow("not a program") << QByteArray("this is no program\n") << QByteArray() << QStringLiteral(".");
}

void tst_InstallRun::installerOutcome()
{
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, environment);
    QFETCH(QString, failure);

    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QByteArray fake = FakeProductPackage::script(kAppName, marker);
    if (package == "fake")
        package = fake;
    const QList<QByteArray> assignment = environment.split('=');
    const QByteArray variable = environment.isEmpty() ? QByteArray() : assignment.first();
    if (!variable.isEmpty())
        qputenv(variable.constData(), assignment.value(1, QByteArray("1")));
    const QString root = fixture->installRoot() + QStringLiteral("/") + QString::fromLatin1(QTest::currentDataTag());
    const int failuresBefore = remarks(QStringLiteral("install_fail")).size();
    HomePage *window = nullptr;
    const auto cleanUp = qScopeGuard([&] {
        if (!variable.isEmpty())
            qunsetenv(variable.constData());
        if (window)
            retire(window);
    });
    KW_STEP(window = installPackage(package, root));
    const QString productDir = root + QLatin1Char('/') + kAppName;

    if (failure.isEmpty()) {
        // From the marker's discovery to the completed window: the window's 42 pauses of completionSleepMs, 1 ms
        // here, well short of the 2.1 s its own 50 ms make. The watch runs inside the pause's event handling.
        QElapsedTimer sinceMarker;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!sinceMarker.isValid() && window->config.installFinished)
                sinceMarker.start();
        });
        watch.start(5);
        QVERIFY(QTest::qWaitFor([&] { return window->downloadedPage && window->downloadedPage->isVisible(); }, kRunMs));
        QVERIFY(sinceMarker.isValid());
        QVERIFY2(sinceMarker.elapsed() < 1000, qPrintable(QString::number(sinceMarker.elapsed())));
        QVERIFY(!window->installFailed);
        QCOMPARE(window->downloadingPage->currentPageIndex(), 0);
        QCOMPARE(remarks(QStringLiteral("install_fail")).size(), failuresBefore);
        return;
    }

    // The failure view, with the failure recorded, instead of 99 % for ever.
    QVERIFY(QTest::qWaitFor([&] { return window->downloadingPage->currentPageIndex() == 1; }, kRunMs));
    QVERIFY(window->downloadingPage->isVisible());
    QVERIFY(!window->downloadedPage);
    const QStringList failed = remarks(QStringLiteral("install_fail")).mid(failuresBefore);
    QCOMPARE(failed.size(), 1);
    QVERIFY2(QRegularExpression(failure).match(failed.first()).hasMatch(), qPrintable(failed.first()));

    // The package is mended on disk, in the verified file itself (the one held since its check: a file
    // put at its path instead would not be run); Retry runs it again, without a download, to the end.
    if (!variable.isEmpty())
        qunsetenv(variable.constData());
    QFile mended(window->config.filePath);
    QVERIFY(mended.open(QIODevice::WriteOnly | QIODevice::Truncate) && mended.write(fake) == fake.size());
    mended.close();
    emit window->downloadingPage->sRetry();
    QCOMPARE(window->downloadingPage->currentPageIndex(), 0);
    QVERIFY(QTest::qWaitFor([&] { return window->downloadedPage && window->downloadedPage->isVisible(); }, kRunMs));
    QCOMPARE(fileLines(FakeProductPackage::argumentsFile(productDir)).value(2), productDir);
    QCOMPARE(remarks(QStringLiteral("install_fail")).size(), failuresBefore + 1);
}

void tst_InstallRun::markerWithoutProduct()
{
    qputenv("FAKE_PACKAGE_NO_PRODUCT", "1");
    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QString root = fixture->installRoot() + QStringLiteral("/no-product");
    const int launches = recordedEvents(fixture->sink(), QStringLiteral("install_launch"));
    const int pagesOpened = opened.size();
    HomePage *window = nullptr;
    const auto cleanUp = qScopeGuard([&] {
        qunsetenv("FAKE_PACKAGE_NO_PRODUCT");
        if (window)
            retire(window);
    });
    KW_STEP(window = installPackage(FakeProductPackage::script(kAppName, marker), root));
    // A quit after a launch would come this soon after it.
    window->quitDelayMs = kQuitDelayMs;

    QVERIFY(QTest::qWaitFor([&] { return window->downloadedPage && window->downloadedPage->isVisible(); }, kRunMs));
    const QString product = root + QLatin1Char('/') + kAppName + QLatin1Char('/') + kAppName + QStringLiteral(".exe");
    auto *label = window->downloadedPage->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QTRY_VERIFY(label->text().contains(product));
    QVERIFY2(!label->text().contains(QStringLiteral("successful"), Qt::CaseInsensitive), qPrintable(label->text()));
    QVERIFY(!window->downloadedPage->findChild<QPushButton *>(QStringLiteral("start_btn"))->isEnabled());

    // Neither a launch nor thanks, and no quiet exit: the window waits for the user to close it.
    QEventLoop loop;
    QTimer::singleShot(10 * kQuitDelayMs, &loop, [&loop] { loop.exit(7); });
    QCOMPARE(loop.exec(), 7); // a quit would end the wait sooner, with 0
    QVERIFY(window->downloadedPage->isVisible());
    QCOMPARE(opened.size(), pagesOpened);
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_launch")), launches);
}

void tst_InstallRun::notStartedTakesNoMarker()
{
    // A package that could not be started wrote no marker: one that appears afterwards (another run's) is
    // not this run's success. The failure view stays, and the marker is left to its owner.
    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QString root = fixture->installRoot() + QStringLiteral("/not-started");
    const int finishes = remarks(QStringLiteral("install_finish")).size();
    const int failuresBefore = remarks(QStringLiteral("install_fail")).size();
    HomePage *window = nullptr;
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(marker);
        if (window)
            retire(window);
    });
    KW_STEP(window = installPackage("this is no program\n", root));
    QVERIFY(QTest::qWaitFor([&] { return window->downloadingPage->currentPageIndex() == 1; }, kRunMs));
    QCOMPARE(remarks(QStringLiteral("install_fail")).size(), failuresBefore + 1);

    QFile other(marker);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // Several marker polls long.
    QTest::qWait(3000);
    QVERIFY(QFile::exists(marker));
    QVERIFY(!window->config.installFinished);
    QVERIFY(!window->downloadedPage);
    QCOMPARE(window->downloadingPage->currentPageIndex(), 1);
    QCOMPARE(remarks(QStringLiteral("install_finish")).size(), finishes);
}

void tst_InstallRun::startFailureSaysWhy_data()
{
    QTest::addColumn<bool>("folderGone");
    QTest::newRow("its folder there") << false;
    // The verified file is held open, so it still starts; its folder can no longer be asked about its file system.
    QTest::newRow("its folder gone") << true;
}

void tst_InstallRun::startFailureSaysWhy()
{
    // A package that is no program cannot start: the run says so, and does not blame a noexec file system,
    // which neither row has.
    QFETCH(bool, folderGone);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("download"));
    const QString path = folder + QStringLiteral("/package.exe");
    QVERIFY(FakeProductPackage::save(path, "this is no program\n"));
    const HomePage::InstallerJob job{TestEnv::ownName(QStringLiteral("Notaprogram")), Platform::HeldFile::open(path),
                                     dir.filePath(QStringLiteral("product")), QStringLiteral("English")};
    QVERIFY(job.package);
    if (folderGone)
        QVERIFY(QDir(folder).removeRecursively());

    const Platform::ProgramRun run = HomePage::runInstaller(job);
    QCOMPARE(run.state, Platform::ProgramRun::State::NotStarted);
    QVERIFY(!run.error.isEmpty());
    QVERIFY2(!run.error.contains(QStringLiteral("noexec")), qPrintable(run.error));
}

void tst_InstallRun::secondWindowWhileInstalling()
{
    // The same product in a second window (a second download of the installer, started under another file
    // name) while the first installs it: the second's Install says so and neither downloads nor runs
    // anything; the first ends as it would alone.
    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QString root = fixture->installRoot() + QStringLiteral("/first-window");
    HomePage *first = nullptr;
    HomePage *second = nullptr;
    const auto cleanUp = qScopeGuard([&] {
        if (second)
            retire(second);
        if (first)
            retire(first);
    });
    KW_STEP(first = installPackage(FakeProductPackage::script(kAppName, marker), root));
    const int starts = recordedEvents(fixture->sink(), QStringLiteral("install_start_setup"));
    const int downloads = recordedEvents(fixture->sink(), QStringLiteral("install_start_download"));
    const int requests = server->requests().size();

    retired.push_back(std::make_unique<HomePage>());
    second = retired.back().get();
    second->show();
    QVERIFY(QTest::qWaitFor([&] { return second->ui.install_btn->isEnabled(); }, 10000));
    QCOMPARE(second->config.filePath, first->config.filePath);
    // An answerer of this case's own, so that the box it expects stays out of the later cases' lists.
    boxes.reset();
    const auto answerBoxes = qScopeGuard([this] { boxes = std::make_unique<ModalAnswerer>(); });
    const ModalAnswerer answerer;
    QTest::mouseClick(second->ui.install_btn, Qt::LeftButton);
    QCOMPARE(answerer.texts(),
             QStringList{QStringLiteral("An installation of %1 is already under way. Let it finish, then click the "
                                        "install button again.")
                             .arg(AppConfig::instance()->app_name)});
    QVERIFY(!second->setupStarted);
    QVERIFY(!second->downloadingPage);
    QVERIFY(second->ui.install_btn->isEnabled());

    QVERIFY(QTest::qWaitFor([&] { return first->downloadedPage && first->downloadedPage->isVisible(); }, kRunMs));
    QVERIFY(!second->config.installFinished);
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_start_setup")), starts);
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_start_download")), downloads);
    // The second window's probe asked for the package's length; nothing asked for its bytes.
    for (const PackageServer::Request &request : server->requests().mid(requests))
        QCOMPARE(request.method, QByteArray("HEAD"));
}

void tst_InstallRun::swappedAfterDigest_data()
{
    // What is put in place of the verified package between its digest check and its run: the file itself,
    // the product's download folder, or the user's folder above that (renamed away, a new one made).
    QTest::addColumn<QString>("replaced");

    QTest::newRow("package file") << "file";
    QTest::newRow("download folder") << "folder";
    QTest::newRow("folder above") << "above";
}

void tst_InstallRun::swappedAfterDigest()
{
    // The program that runs is the file whose digest was checked, whatever is put at its path afterwards.
    QFETCH(QString, replaced);
    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QByteArray verified = FakeProductPackage::script(kAppName, marker);
    const QString root = fixture->installRoot() + QStringLiteral("/swapped-") + replaced;
    const QString swappedRan = root + QStringLiteral("/swapped-package-ran");
    const QByteArray swapped = "#!/bin/sh\nmkdir -p '" + QFile::encodeName(root) + "'\n: > '"
                               + QFile::encodeName(swappedRan) + "'\n: > '" + QFile::encodeName(marker) + "'\n";

    retired.push_back(std::make_unique<HomePage>());
    HomePage *window = retired.back().get();
    const auto cleanUp = qScopeGuard([&] { retire(window); });
    window->show();
    QVERIFY(QTest::qWaitFor([window] { return window->ui.install_btn->isEnabled(); }, 10000));
    window->config.md5 = QString::fromLatin1(FakeProductPackage::md5(verified));
    window->config.installDir = root;
    window->markerGraceMs = 1000;
    window->completionSleepMs = 1;
    const QString package = window->config.filePath;
    const QString folder = window->config.downloadDir;
    const QString above = QFileInfo(folder).path();
    QVERIFY(window->ensureDownloadDir());
    QVERIFY(FakeProductPackage::save(package, verified));
    QVERIFY(window->isDownloadComplete(package, verified.size()));

    if (replaced == QLatin1String("file")) {
        QVERIFY(FakeProductPackage::save(package, swapped));
    } else {
        const QString moved = replaced == QLatin1String("folder") ? folder : above;
        QDir(moved + QStringLiteral(".old")).removeRecursively();
        QVERIFY(QDir().rename(moved, moved + QStringLiteral(".old")));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(above, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(FakeProductPackage::save(package, swapped));
    }
    QCOMPARE(FakeProductPackage::md5(fileBytesOf(package)), FakeProductPackage::md5(swapped));

    // The steps of a click on "Install" from here on, as it takes them once the package is found complete.
    window->startTime = quint32(QDateTime::currentSecsSinceEpoch());
    window->switchPage(1);
    window->startSetup();
    QVERIFY(window->setupStarted);
    QVERIFY(QTest::qWaitFor([&] { return window->downloadedPage && window->downloadedPage->isVisible(); }, kRunMs));
    const QString productDir = root + QLatin1Char('/') + kAppName;
    QCOMPARE(fileLines(FakeProductPackage::argumentsFile(productDir)).value(2), productDir);
    QVERIFY2(!QFile::exists(swappedRan), "the file put in place of the verified package ran");
}

void tst_InstallRun::refusedAtSetup_data()
{
    // What becomes of the download folder or the package's path after the digest check, while the verified
    // package itself is still held and would run as it is.
    QTest::addColumn<QString>("change");

    QTest::newRow("download folder opened to others") << "open";
    QTest::newRow("package path a link to the verified file") << "link";
}

void tst_InstallRun::refusedAtSetup()
{
    // The held package alone would run: only the check of its path and folders before the run refuses.
    QFETCH(QString, change);
    const QString marker = fixture->dataHome() + QLatin1Char('/') + kAppName + QStringLiteral(".conf");
    const QByteArray verified = FakeProductPackage::script(kAppName, marker);
    const QString root = fixture->installRoot() + QStringLiteral("/refused-") + change;

    retired.push_back(std::make_unique<HomePage>());
    HomePage *window = retired.back().get();
    QString folder;
    QString package;
    const auto cleanUp = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (QFileInfo(package).isSymLink())
            QFile::remove(package);
        retire(window); // the main window's package back at the path
        QFile::remove(package + QStringLiteral(".verified"));
        // The main window's case expects its close question to be the only box of the run.
        boxes->clearTexts();
    });
    window->show();
    QVERIFY(QTest::qWaitFor([window] { return window->ui.install_btn->isEnabled(); }, 10000));
    folder = window->config.downloadDir;
    package = window->config.filePath;
    window->config.md5 = QString::fromLatin1(FakeProductPackage::md5(verified));
    window->config.installDir = root;
    QVERIFY(window->ensureDownloadDir());
    QVERIFY(FakeProductPackage::save(package, verified));
    QVERIFY(window->isDownloadComplete(package, verified.size()));

    QString refused = package;
    if (change == QLatin1String("open")) {
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOther | QFile::ExeOther));
        refused = folder;
    } else {
        QVERIFY(QFile::rename(package, package + QStringLiteral(".verified")));
        QVERIFY(QFile::link(package + QStringLiteral(".verified"), package));
    }

    const int asked = boxes->texts().size();
    window->startTime = quint32(QDateTime::currentSecsSinceEpoch());
    window->switchPage(1);
    window->startSetup();
    QVERIFY2(!window->setupStarted, "the package ran");
    QCOMPARE(boxes->texts().size(), asked + 1);
    QVERIFY2(boxes->texts().constLast().startsWith(QStringLiteral("The installer cannot use %1:").arg(refused)),
             qPrintable(boxes->texts().constLast()));
    QCOMPARE(window->downloadingPage->currentPageIndex(), 1);
    QVERIFY(!QFile::exists(FakeProductPackage::argumentsFile(root + QLatin1Char('/') + kAppName)));
}

void tst_InstallRun::startNow()
{
    QVERIFY(home->downloadedPage);
    auto *start = home->downloadedPage->findChild<QPushButton *>(QStringLiteral("start_btn"));
    QVERIFY(start);

    QEventLoop loop;
    QTimer::singleShot(0, start, [start] { QTest::mouseClick(start, Qt::LeftButton); });
    QTimer::singleShot(15000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0); // the installer quit
    // It stayed long enough for the launch to reach the event log: what it tells comes before it goes.
    QVERIFY2(receivedEventNames(fixture->sink()).contains(QStringLiteral("install_launch")),
             qPrintable(receivedEventNames(fixture->sink()).join(QLatin1Char(' '))));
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
    flow.erase(flow.begin() + othersFrom, flow.begin() + othersTo);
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
