#include "core/downloadconfig.h"
#include "core/downloadfolder.h"
#include "core/eventrecord.h"
#include "platform/filelock.h"
#include "ui/homepage.h"
#include "support/closedport.h"
#include "support/installfixture.h"
#include "support/messagelog.h"
#include "support/modalanswerer.h"
#include "support/noexecmount.h"
#include "support/ownmounts.h"
#include "support/testengine.h"
#include "support/testenv.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// The configuration as the home window takes it from the service's reply: each row is one reply.
class tst_DownloadConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void plainNames_data();
    void plainNames();
    void replies_data();
    void replies();
    void staleMarker_data();
    void staleMarker();
    void missingTemporaryFolder();
    void unsafeTemporaryFolder_data();
    void unsafeTemporaryFolder();
    void noexecTemporaryFolder();
    void configuredAddresses_data();
    void configuredAddresses();

public slots:
    // Stands in for the desktop's opener of every scheme a configuration might name.
    void openUrl(const QUrl &url) { opened.append(url); }

private:
    QJsonObject fullConfiguration(const QJsonValue &appName, const QJsonValue &version,
                                  const QJsonValue &proxy = true) const;
    // The configuration arrives while TMPDIR and XDG_CACHE_HOME name these folders; both are restored after.
    void configureWithFolders(const QString &temporary, const QString &cacheHome);

    // A download the window starts asks an engine where none answers, never another test's installer's.
    ClosedPort noEngine;
    TestEngine::EndpointPort engineEndpoint{noEngine.port()};
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
    QList<QUrl> opened;
};

void tst_DownloadConfig::initTestCase()
{
    QVERIFY(noEngine.port());
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
    // The window's own first attempt, queued at construction.
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
    QCOMPARE(home->config.appName, QStringLiteral("Demo"));
}

void tst_DownloadConfig::cleanupTestCase()
{
    home.reset();
    QVERIFY2(boxes->texts().isEmpty(), qPrintable(boxes->texts().join(QLatin1Char('|'))));
    fixture.reset();
}

QJsonObject tst_DownloadConfig::fullConfiguration(const QJsonValue &appName, const QJsonValue &version,
                                                  const QJsonValue &proxy) const
{
    QJsonObject object = fixture->configuration();
    object.insert(QStringLiteral("appName"), appName);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("proxy"), proxy);
    object.insert(QStringLiteral("downloadUrl"), QStringLiteral("https://127.0.0.1:9/pkg/demo_2.0.1.exe"));
    object.insert(QStringLiteral("md5"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    object.insert(QStringLiteral("thanksPage"), QStringLiteral("https://127.0.0.1:9/thanks"));
    object.insert(QStringLiteral("privacyUrl"), QStringLiteral("https://127.0.0.1:9/privacy"));
    object.insert(QStringLiteral("completeUrl"), QStringLiteral("https://127.0.0.1:9/full"));
    object.insert(QStringLiteral("eulaUrl"), QStringLiteral("https://127.0.0.1:9/eula"));
    return object;
}

void tst_DownloadConfig::plainNames_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("plain");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("name") << "Kestrowan" << true;
    QTest::newRow("version") << "2.0.1" << true;
    QTest::newRow("blank and unicode") << "Kestrowan Prö 日本" << true;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("the folder itself") << "." << false;
    QTest::newRow("dot inside") << "v.2" << true;
    QTest::newRow("parent inside") << "x..y" << false;
    QTest::newRow("colon") << "C:x" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("NUL") << QString(QChar(0)) << false;
    QTest::newRow("DEL") << QString(QChar(0x7f)) << false;
}

void tst_DownloadConfig::plainNames()
{
    QFETCH(QString, value);
    QFETCH(bool, plain);
    QCOMPARE(isPlainNameComponent(value), plain);
}

namespace {

enum Reply { Configuration, PlainText, DataText, Body };

QByteArray jsonText(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The payload's Base64 text, lengthened with blanks in the JSON until it carries "=" padding.
QByteArray paddedData(const QJsonObject &object)
{
    QByteArray plain = jsonText(object);
    while (!ConfigService::encrypt(plain).endsWith('='))
        plain.prepend(' ');
    return ConfigService::encrypt(plain);
}

} // namespace

void tst_DownloadConfig::replies_data()
{
    QTest::addColumn<int>("reply");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("proxy");
    QTest::addColumn<bool>("filled"); // the other text fields are the configuration's, not empty

    const QJsonObject valid = fullConfiguration(QStringLiteral("Demo"), QStringLiteral("2.0.1"));
    const QByteArray padded = paddedData(valid);
    QByteArray broken;
    for (int i = 0; i < padded.size(); i += 20)
        broken += padded.mid(i, 20) + "\r\n";
    QByteArray unpadded = padded;
    while (unpadded.endsWith('='))
        unpadded.chop(1);

    QTest::newRow("valid") << int(Configuration) << jsonText(valid) << "Demo" << "2.0.1" << true << true;
    QTest::newRow("data over lines") << int(DataText) << broken << "Demo" << "2.0.1" << true << true;
    QTest::newRow("data without padding") << int(DataText) << unpadded << "Demo" << "2.0.1" << true << true;
    QTest::newRow("NUL inside") << int(PlainText) << jsonText(valid) + QByteArray("\0}garbage", 9) << "Demo"
                                << "2.0.1" << true << true;
    QTest::newRow("proxy as text")
        << int(Configuration)
        << jsonText(fullConfiguration(QStringLiteral("Demo"), QStringLiteral("2.0.1"), QStringLiteral("true")))
        << "Demo" << "2.0.1" << false << true;
    QTest::newRow("proxy false")
        << int(Configuration) << jsonText(fullConfiguration(QStringLiteral("Demo"), QStringLiteral("2.0.1"), false))
        << "Demo" << "2.0.1" << false << true;
    QTest::newRow("version as number")
        << int(Configuration) << jsonText(fullConfiguration(QStringLiteral("Demo"), 2)) << "Demo" << "" << true
        << true;
    QTest::newRow("empty data") << int(DataText) << QByteArray() << "" << "" << false << false;
    QTest::newRow("no data") << int(Body) << QByteArray("{}") << "" << "" << false << false;
    QTest::newRow("garbage") << int(Body) << QByteArray("\x01<html>not json") << "" << "" << false << false;
    QTest::newRow("data not a payload") << int(DataText) << QByteArray("bm90IGEgcGF5bG9hZA==") << "" << ""
                                        << false << false;

    const char *const unsafeNames[] = {".", "../Demo", "..", "Demo/x", "Demo\\x", "C:Demo", "De\nmo", "Demo\x01"};
    for (const char *name : unsafeNames) {
        QTest::addRow("appName %s", QByteArray(name).toPercentEncoding().constData())
            << int(Configuration) << jsonText(fullConfiguration(QString::fromLatin1(name), QStringLiteral("2.0.1")))
            << "" << "" << false << false;
    }
    QTest::newRow("version with a slash")
        << int(Configuration) << jsonText(fullConfiguration(QStringLiteral("Demo"), QStringLiteral("2.0/../../x")))
        << "" << "" << false << false;
}

void tst_DownloadConfig::replies()
{
    QFETCH(int, reply);
    QFETCH(QByteArray, payload);
    QFETCH(QString, appName);
    QFETCH(QString, version);
    QFETCH(bool, proxy);
    QFETCH(bool, filled);

    switch (Reply(reply)) {
    case Configuration:
        fixture->service().setConfiguration(QJsonDocument::fromJson(payload).object());
        break;
    case PlainText:
        fixture->service().setPlainText(payload);
        break;
    case DataText:
        fixture->service().setDataText(payload);
        break;
    case Body:
        fixture->service().setReplyBody(payload);
        break;
    }
    // A failure path would disable it; a reply of any kind enables it.
    home->ui.install_btn->setEnabled(false);
    const int requests = fixture->service().requestCount();
    home->getDownloadConfig();
    QCOMPARE(fixture->service().requestCount(), requests + 1);
    QCOMPARE(fixture->service().requestBodies().constLast(), QByteArray());

    const DownloadConfig &config = home->config;
    QCOMPARE(config.appName, appName);
    QCOMPARE(config.version, version);
    QCOMPARE(config.proxy, proxy);
    const auto expected = [filled](const char *value) { return filled ? QString::fromLatin1(value) : QString(); };
    QCOMPARE(config.downloadUrl, expected("https://127.0.0.1:9/pkg/demo_2.0.1.exe"));
    QCOMPARE(config.md5, expected("0123456789abcdef0123456789abcdef"));
    QCOMPARE(config.thanksPage, expected("https://127.0.0.1:9/thanks"));
    // Without a configuration of its own the window keeps the built-in pages behind its links.
    const DownloadConfig builtIn;
    QCOMPARE(config.privacyUrl, filled ? expected("https://127.0.0.1:9/privacy") : builtIn.privacyUrl);
    QCOMPARE(config.completeUrl, expected("https://127.0.0.1:9/full"));
    QCOMPARE(config.eulaUrl, filled ? expected("https://127.0.0.1:9/eula") : builtIn.eulaUrl);
    QCOMPARE(config.logApiUrl.isEmpty(), !filled);

    const QString fileName = appName.toLower() + QLatin1Char('_') + version + QStringLiteral(".exe");
    QCOMPARE(config.fileName, fileName);
    const QString userFolder = QStringLiteral("Brantmoor-%1").arg(::getuid());
    QCOMPARE(config.downloadDir, fixture->tempDir() + QLatin1Char('/') + userFolder + QLatin1Char('/') + appName);
    QCOMPARE(config.filePath, config.downloadDir + QLatin1Char('/') + fileName);
    QCOMPARE(config.markerPath, fixture->dataHome() + QLatin1Char('/') + appName + QStringLiteral(".conf"));
    // Only a product has a folder of its own; it is the user's alone.
    if (!appName.isEmpty()) {
        QVERIFY(QFileInfo(config.downloadDir).isDir());
        QCOMPARE(QFileInfo(config.downloadDir).permissions() & 0x7077,
                 QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QVERIFY(home->ui.install_btn->isEnabled());

    // Nothing was made outside the user's folder under the temporary folder because of a configured name
    // (the test's own temporary folders aside), and inside it nothing but the product's folder.
    QStringList made = QDir(fixture->tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    made = made.filter(QRegularExpression(QStringLiteral("^(?!tst_)")));
    const QStringList products =
        QDir(fixture->tempDir() + QLatin1Char('/') + userFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY2(products.isEmpty() || products == QStringList{QStringLiteral("Demo")}, qPrintable(products.join(QLatin1Char('|'))));
    QVERIFY2(made == QStringList{userFolder}, qPrintable(made.join(QLatin1Char('|'))));
}

void tst_DownloadConfig::staleMarker_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<bool>("installUnderWay");

    QTest::newRow("product's marker") << "Demo" << true << false;
    QTest::newRow("no product name: .conf is not ours") << "" << false << false;
    // The installer saved under a second name installs now: the marker is its package's, not yet seen.
    QTest::newRow("another window installs the product") << "Demo" << false << true;
}

void tst_DownloadConfig::staleMarker()
{
    QFETCH(QString, appName);
    QFETCH(bool, deleted);
    QFETCH(bool, installUnderWay);

    fixture->service().setConfiguration(fixture->configuration(appName));
    std::unique_ptr<Platform::FileLock> otherWindow;
    if (installUnderWay) {
        home->getDownloadConfig(); // the download folder, where the lock lies
        otherWindow = std::make_unique<Platform::FileLock>(installLockPath(home->config.downloadDir));
        QCOMPARE(otherWindow->outcome(), Platform::FileLock::Outcome::Taken);
    }
    const QString marker = fixture->dataHome() + QLatin1Char('/') + appName + QStringLiteral(".conf");
    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    home->getDownloadConfig();
    QCOMPARE(home->config.appName, appName);
    QCOMPARE(QFile::exists(marker), !deleted);
    QFile::remove(marker);
}

void tst_DownloadConfig::configureWithFolders(const QString &temporary, const QString &cacheHome)
{
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    fixture->service().setConfiguration(fixture->configuration());
    home->getDownloadConfig();
    qputenv("TMPDIR", savedTemp);
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}

void tst_DownloadConfig::missingTemporaryFolder()
{
    // TMPDIR naming a folder that does not exist leaves Qt without a temporary folder: the download folder
    // must then be the user's cache folder, never a folder at the file system's root.
    QTemporaryDir cache;
    QVERIFY(cache.isValid());
    const QStringList atRoot = QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    configureWithFolders(fixture->tempDir() + QStringLiteral("/missing"), cache.path());

    QCOMPARE(home->config.downloadDir,
             cache.path() + QStringLiteral("/Brantmoor-%1/Demo").arg(::getuid()));
    QVERIFY(QFileInfo(home->config.downloadDir).isDir());
    QCOMPARE(QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), atRoot);
    QVERIFY(!QFileInfo::exists(fixture->tempDir() + QStringLiteral("/missing")));
}

void tst_DownloadConfig::unsafeTemporaryFolder_data()
{
    // TMPDIR names <base>/above/temp. The folder a package is run from must have no folder above it that
    // another user can change (rename away and put one of their own in its place): each one the user's or
    // root's, writable by no one else unless sticky. Otherwise the user's cache folder is used.
    QTest::addColumn<QString>("folder");    // "above" or "temp"
    QTest::addColumn<int>("mode");          // given to it; -1: left as made (0700)
    QTest::addColumn<bool>("otherOwner");   // it belongs to another user
    QTest::addColumn<bool>("link");         // TMPDIR names it through a link of this user's
    QTest::addColumn<bool>("used");         // else the cache folder

    QTest::newRow("private") << "temp" << -1 << false << false << true;
    QTest::newRow("sticky, open to all") << "temp" << 01777 << false << false << true;
    QTest::newRow("open to all, not sticky") << "temp" << 0777 << false << false << false;
    QTest::newRow("group-writable, not sticky") << "temp" << 0770 << false << false << false;
    QTest::newRow("another user's") << "temp" << 0755 << true << false << false;
    QTest::newRow("folder above open to all") << "above" << 0777 << false << false << false;
    QTest::newRow("folder above group-writable") << "above" << 0775 << false << false << false;
    QTest::newRow("folder above sticky, open to all") << "above" << 01777 << false << false << true;
    QTest::newRow("folder above another user's") << "above" << 0755 << true << false << false;
    QTest::newRow("through a link, private") << "temp" << -1 << false << true << true;
    QTest::newRow("through a link, folder above open to all") << "above" << 0777 << false << true << false;
}

void tst_DownloadConfig::unsafeTemporaryFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, link);
    QFETCH(bool, used);
    if (otherOwner && ::geteuid() != 0)
        KW_SKIP_UNLESS_CI(QStringLiteral("a folder of another user can only be made as root"));

    QTemporaryDir base;
    QTemporaryDir cache;
    QVERIFY(base.isValid() && cache.isValid());
    const QString temp = base.filePath(QStringLiteral("above/temp"));
    QVERIFY(QDir().mkpath(temp));
    const QByteArray changed = QFile::encodeName(base.filePath(folder == QLatin1String("above") ? QStringLiteral("above")
                                                                                                : QStringLiteral("above/temp")));
    QCOMPARE(::chmod(QFile::encodeName(temp).constData(), 0700), 0);
    if (otherOwner)
        QCOMPARE(::chown(changed.constData(), 65534, 65534), 0); // as another user's own folder
    if (mode >= 0)
        QCOMPARE(::chmod(changed.constData(), mode_t(mode)), 0);
    const QString named = link ? base.filePath(QStringLiteral("link")) : temp;
    if (link)
        QVERIFY(QFile::link(temp, named));

    configureWithFolders(named, cache.path());
    ::chmod(changed.constData(), 0700); // so that the test's folders can be removed as any user

    // The folder in use is named by its real path: the names checked are the names used.
    const QString expectedRoot = used ? temp : cache.path();
    QCOMPARE(home->config.downloadDir, expectedRoot + QStringLiteral("/Brantmoor-%1/Demo").arg(::getuid()));
    QCOMPARE(home->config.filePath, home->config.downloadDir + QStringLiteral("/demo_2.0.1.exe"));
    QVERIFY(QFileInfo(home->config.downloadDir).isDir());
    if (!used)
        QVERIFY(!QFileInfo::exists(temp + QStringLiteral("/Brantmoor-%1").arg(::getuid())));
}

void tst_DownloadConfig::noexecTemporaryFolder()
{
    // A temporary folder whose file system cannot run programs (hardened machines mount /tmp noexec) could
    // never start the package downloaded there: the download folder is the user's cache folder instead.
    QTemporaryDir base;
    QTemporaryDir cache;
    QVERIFY(base.isValid() && cache.isValid());
    const QString temp = base.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp));
    const QString notMounted = NoexecMount::mountOn(temp);
    if (!notMounted.isEmpty())
        KW_SKIP_UNLESS_CI(QStringLiteral("no noexec mount: ") + notMounted);
    const auto unmount = qScopeGuard([&] { OwnMounts::unmount(temp); });

    configureWithFolders(temp, cache.path());

    QCOMPARE(home->config.downloadDir, cache.path() + QStringLiteral("/Brantmoor-%1/Demo").arg(::getuid()));
    QVERIFY(QFileInfo(home->config.downloadDir).isDir());
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_DownloadConfig::configuredAddresses_data()
{
    QTest::addColumn<QJsonValue>("address"); // undefined: the members are absent
    QTest::addColumn<bool>("webPage");

    QTest::newRow("http") << QJsonValue(QStringLiteral("http://127.0.0.1:9/page")) << true;
    QTest::newRow("https") << QJsonValue(QStringLiteral("https://127.0.0.1:9/page")) << true;
    QTest::newRow("https in capitals") << QJsonValue(QStringLiteral("HTTPS://127.0.0.1:9/page")) << true;
    QTest::newRow("file") << QJsonValue(QStringLiteral("file:///tmp/evil.desktop")) << false;
    QTest::newRow("javascript") << QJsonValue(QStringLiteral("javascript:alert(1)")) << false;
    QTest::newRow("empty") << QJsonValue(QString()) << false;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
}

// The privacy and licence links and the full-package link hand the desktop only web pages; a
// configuration without a privacy or licence page keeps the built-in one behind that link.
void tst_DownloadConfig::configuredAddresses()
{
    QFETCH(QJsonValue, address);
    QFETCH(bool, webPage);

    QJsonObject object = fixture->configuration();
    for (const char *member : {"privacyUrl", "eulaUrl", "completeUrl"}) {
        if (address.isUndefined())
            object.remove(QLatin1String(member));
        else
            object.insert(QLatin1String(member), address);
    }
    fixture->service().setConfiguration(object);
    home->getDownloadConfig();

    const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                              QStringLiteral("javascript")};
    for (const QString &scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, this, "openUrl");
    auto unset = qScopeGuard([&schemes] {
        for (const QString &scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    });
    opened.clear();
    MessageLog log;
    QTest::mouseClick(home->ui.label_privacy, Qt::LeftButton);
    QTest::mouseClick(home->ui.label_eula, Qt::LeftButton);
    home->onDownloadCompletePkg();

    const DownloadConfig builtIn;
    const QUrl page(address.toString());
    const bool configured = !address.toString().isEmpty();
    QList<QUrl> expected;
    if (webPage)
        expected = {page, page, page};
    else if (!configured)
        expected = {QUrl(builtIn.privacyUrl), QUrl(builtIn.eulaUrl)};
    QCOMPARE(opened, expected);
    // Whatever was not opened is said so, once per click.
    QCOMPARE(log.startingWith(QStringLiteral("[openInBrowser]:")).size(), 3 - expected.size());
}

QTEST_MAIN(tst_DownloadConfig)
#include "tst_downloadconfig.moc"
