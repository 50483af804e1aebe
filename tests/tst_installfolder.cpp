/*
 * Tests how the home page picks the install folder and how install folders are named and made. It
 * looks for the product's executable on PATH and trims a build-dependent family folder off its
 * end; with nothing found, it falls back to /opt or ~/.local/opt. It also covers the local data
 * folder, the installer's arguments and path, the folder dialog, and the permissions of folders
 * made under an open umask. One fixture, modal answerer and home page are made in initTestCase and
 * shared by every case. Cases that change PATH put it back from the copy saved at construction.
 */
#include "core/appconfig.h"
#include "core/installpaths.h"
#include "platform/folders.h"
#include "ui/homepage.h"

#include "buildsettings.h"
#include "support/installfixture.h"
#include "support/modalanswerer.h"
#include "support/recordedevents.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Where the product goes: the folder of an already installed product found on PATH, else the programs
// folder, or the one the user picks.
class tst_InstallFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void registeredFolder_data();
    void registeredFolder();
    void suffix_data();
    void suffix();
    void localAppData();
    void installerArgumentsAndLaunch();
    void dialog_data();
    void dialog();
    void foldersMadeUnderOpenUmask_data();
    void foldersMadeUnderOpenUmask();

private:
    std::unique_ptr<InstallFixture> fixture;
    std::unique_ptr<ModalAnswerer> boxes;
    std::unique_ptr<HomePage> home;
    // Root under which registeredFolder makes each row's product folder; each row removes its own
    // afterwards.
    QTemporaryDir folders;
    // PATH as it was when the test object was built; every change to PATH is undone from this
    // copy.
    QByteArray path = qgetenv("PATH");
};

void tst_InstallFolder::initTestCase()
{
    fixture = std::make_unique<InstallFixture>();
    QVERIFY(fixture->isReady());
    boxes = std::make_unique<ModalAnswerer>();
    home = std::make_unique<HomePage>();
    // Polls the event loop until Install is enabled before any case uses the page.
    QTRY_VERIFY(home->ui.install_btn->isEnabled());
}

void tst_InstallFolder::cleanupTestCase()
{
    // Undone here too, in case a failed row returned before its own restore.
    qputenv("PATH", path);
    home.reset();
    fixture.reset();
}

void tst_InstallFolder::registeredFolder_data()
{
    QTest::addColumn<QString>("productFolder"); // under the temporary folder; empty: nothing on PATH
    QTest::addColumn<QString>("installDir");    // likewise; empty: the programs folder

    // The family folder the build's product cuts off (see suffix below).
    const QString family = QLatin1String(BuildSettings::productKey) == QLatin1String("pelora-setup")
                               ? QStringLiteral("Pelora")
                               : QStringLiteral("Quillex");
    // With key "pelora-setup" the family is "Pelora": an executable in <tmp>/Programs/Pelora gives
    // the install folder <tmp>/Programs.
    QTest::newRow("family folder cut off") << "Programs/" + family << "Programs";
    // The trim compares case-sensitively, so "pelora" stays on the path.
    QTest::newRow("family folder in lower case kept") << "Programs/" + family.toLower()
                                                      << "Programs/" + family.toLower();
    QTest::newRow("product's own folder kept") << "Programs/Kestrowan" << "Programs/Kestrowan";
    QTest::newRow("nothing registered") << "" << "";
}

void tst_InstallFolder::registeredFolder()
{
    QFETCH(QString, productFolder);
    QFETCH(QString, installDir);

    const QString executable = AppConfig::instance()->app_name + QStringLiteral(".exe");
    // PATH stays unchanged for the empty row; otherwise the product folder goes first so the
    // lookup finds it before anything else.
    QByteArray searchPath = path;
    if (!productFolder.isEmpty()) {
        const QString folder = folders.filePath(productFolder);
        QVERIFY(QDir().mkpath(folder));
        QFile product(folder + QLatin1Char('/') + executable);
        QVERIFY(product.open(QIODevice::WriteOnly));
        product.close();
        // An empty file with the owner execute bit set is all the PATH lookup is given to find.
        QVERIFY(product.setPermissions(product.permissions() | QFileDevice::ExeOwner));
        searchPath = QFile::encodeName(folder) + ':' + path;
    }
    qputenv("PATH", searchPath);

    // Recomputes config.installDir from the current PATH.
    home->absoluteFile();
    if (productFolder.isEmpty()) {
        // The fallback depends on whether this process may write to /opt, so either outcome
        // passes.
        const bool optWritable = ::access("/opt", W_OK) == 0;
        QCOMPARE(home->config.installDir, optWritable ? QStringLiteral("/opt") : QDir::homePath() + QStringLiteral("/.local/opt"));
    } else {
        QCOMPARE(Platform::registeredAppPath(executable), folders.filePath(productFolder) + QLatin1Char('/') + executable);
        QCOMPARE(home->config.installDir, folders.filePath(installDir));
    }
    qputenv("PATH", path);
    // Removing the folder keeps a later row from finding this row's executable.
    if (!productFolder.isEmpty())
        QDir(folders.filePath(productFolder)).removeRecursively();
}

void tst_InstallFolder::suffix_data()
{
    QTest::addColumn<QString>("productKey");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("trimmed");

    // Each key cuts only its own family folder: pelora cuts /Pelora, while kestrowan and quillex
    // both cut /Quillex.
    QTest::newRow("pelora cuts /Pelora") << "pelora-setup" << "/opt/Pelora" << "/opt";
    QTest::newRow("pelora keeps /Quillex") << "pelora-setup" << "/opt/Quillex" << "/opt/Quillex";
    QTest::newRow("kestrowan cuts /Quillex") << "kestrowan-setup" << "/opt/Quillex" << "/opt";
    QTest::newRow("quillex cuts /Quillex") << "quillex-setup" << "/opt/Quillex" << "/opt";
    // Only a final path component is trimmed; the same name in the middle stays.
    QTest::newRow("only at the end") << "kestrowan-setup" << "/opt/Quillex/bin" << "/opt/Quillex/bin";
}

void tst_InstallFolder::suffix()
{
    QFETCH(QString, productKey);
    QFETCH(QString, folder);
    QFETCH(QString, trimmed);
    QCOMPARE(trimRegisteredSuffix(folder, productKey), trimmed);
}

void tst_InstallFolder::localAppData()
{
    // The page's field and the platform call must both agree with the fixture's data folder.
    QCOMPARE(home->localAppDataDir, fixture->dataHome());
    QCOMPARE(Platform::localAppDataFolder(), fixture->dataHome());
}

void tst_InstallFolder::installerArgumentsAndLaunch()
{
    const QString productDir = productInstallDir(QStringLiteral("/srv/Apps"), QStringLiteral("Kestrowan"));
    QCOMPARE(productDir, QStringLiteral("/srv/Apps/Kestrowan"));
    // A folder that already ends with a separator still gets one (the product's installer expects it).
    QCOMPARE(productInstallDir(QStringLiteral("/srv/Apps/"), QStringLiteral("Kestrowan")),
             QStringLiteral("/srv/Apps//Kestrowan"));
    // "-path=" and the folder are separate list elements, not one joined argument.
    QCOMPARE(installerArguments(productDir, QStringLiteral("English")),
             (QStringList{QStringLiteral("/S"), QStringLiteral("-path="), QStringLiteral("/srv/Apps/Kestrowan"),
                          QStringLiteral("-language=English")}));
    QCOMPARE(productExecutable(productDir, QStringLiteral("Kestrowan")),
             QStringLiteral("/srv/Apps/Kestrowan/Kestrowan.exe"));
}

void tst_InstallFolder::dialog_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("cancelled") << false;
    QTest::newRow("chosen") << true;
}

void tst_InstallFolder::dialog()
{
    QFETCH(bool, choose);

    const QString before = QStringLiteral("/srv/before");
    home->config.installDir = before;
    home->setInstallPathText(before, 240);
    const QString chosen = fixture->installRoot();
    // An empty folder makes the answerer cancel the dialog.
    boxes->setFolder(choose ? chosen : QString());
    // Counts are taken before the click so the checks are relative to what earlier cases recorded.
    const int recorded = recordedEvents(fixture->sink(), QStringLiteral("install_settings_location"));
    const int dialogs = boxes->folderDialogs();

    // A press anywhere in the folder box opens the dialog.
    QTest::mouseClick(home->ui.setup_path, Qt::LeftButton);
    QCOMPARE(boxes->folderDialogs(), dialogs + 1);
    // Cancelling leaves the folder set before the click.
    QCOMPARE(home->config.installDir, choose ? chosen : before);
    const QFontMetrics metrics(home->ui.setup_path->font());
    QCOMPARE(home->ui.setup_path->text(), metrics.elidedText(choose ? chosen : before, Qt::ElideRight, 240));
    // Recorded whether or not a folder was chosen.
    QCOMPARE(recordedEvents(fixture->sink(), QStringLiteral("install_settings_location")), recorded + 1);
}

void tst_InstallFolder::foldersMadeUnderOpenUmask_data()
{
    QTest::addColumn<QString>("made"); // what the installer makes: "install folder" or "cache folder"
    QTest::newRow("install folder") << "install folder";
    QTest::newRow("cache folder as temporary folder") << "cache folder";
}

void tst_InstallFolder::foldersMadeUnderOpenUmask()
{
    // Under umask 000 a folder made with the usual mode is open to everyone: anyone could replace the
    // product between its install and its start, or a package in the cache. None the installer makes is.
    QFETCH(QString, made);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString top = root.filePath(QStringLiteral("made"));
    // Three missing levels, so the check covers intermediate folders made along the way, not only
    // the last.
    const QString folder = top + QStringLiteral("/deeper/Product");
    // umask(0) returns the previous mask, which the scope guard restores.
    const mode_t umask = ::umask(0);
    // A null array marks an unset variable, so restore can unset it rather than set it empty.
    const auto keep = [](const char *name) {
        return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    };
    const QByteArray temp = keep("TMPDIR");
    const QByteArray cache = keep("XDG_CACHE_HOME");
    const auto restore = qScopeGuard([&] {
        ::umask(umask);
        for (const auto &[name, value] : {std::pair("TMPDIR", temp), std::pair("XDG_CACHE_HOME", cache)}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    });

    if (made == QLatin1String("install folder")) {
        // As the install start makes it, and then the product's own folder in it.
        QVERIFY(home->ensureDir(folder));
    } else {
        // A temporary folder that is not there: the user's cache folder takes its place, made when missing.
        qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("gone"))));
        // TMPDIR points at a missing folder, so the temporary folder comes from this cache path,
        // which does not exist yet.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder));
        QCOMPARE(Platform::temporaryFolder(), folder);
    }
    for (const QString &path : {top, top + QStringLiteral("/deeper"), folder}) {
        QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
        // 0x0022 is QFileDevice's WriteGroup | WriteOther; neither may be set on any of the three
        // folders.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::Permissions(0x0022), QFileDevice::Permissions());
    }
}

// Creates the application and runs the private slots in declaration order, each _data slot feeding
// its case.
QTEST_MAIN(tst_InstallFolder)
#include "tst_installfolder.moc"
