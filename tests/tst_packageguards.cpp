// The two guards that stand between a downloaded package and its run, each on its own: opening the package
// to hold it (Platform::HeldFile::open) and the check of its path before the run (refusedPackagePath). Each
// must refuse by itself what it is meant to refuse, since the other one would hide its fault in a whole
// install. And the mode the held package is left with once it is made executable.
#include "core/downloadfolder.h"
#include "platform/heldfile.h"
#include "support/anotheruser.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>

class tst_PackageGuards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldFileOpen_data();
    void heldFileOpen();
    void packagePathCheck_data();
    void packagePathCheck();
    void ownerExecutable_data();
    void ownerExecutable();

private:
    // Puts `kind` at `path` (see plantedRows); false with the reason recorded when it cannot.
    bool plant(const QString &kind, const QString &path);

    QTemporaryDir root;
    QString downloadDir;
};

namespace {

// What can lie at the package's path, and whether each guard takes it.
void plantedRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("taken");

    QTest::newRow("own regular file") << "own" << true;
    QTest::newRow("link to an own regular file") << "link" << false;
    QTest::newRow("another user's regular file") << "other" << false;
    QTest::newRow("FIFO without a writer") << "fifo" << false;
    QTest::newRow("nothing") << "missing" << false;
}

bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // The mode asked for, whatever the umask took from it.
    const bool moded = ::fchmod(fd, mode) == 0;
    ::close(fd);
    return written && moded;
}

} // namespace

void tst_PackageGuards::initTestCase()
{
    QVERIFY(root.isValid());
    // A download folder as the installer makes it: the user's folder and the product's, both 0700.
    downloadDir = userDownloadRoot(root.path()) + QStringLiteral("/Demo");
    QCOMPARE(prepareDownloadFolder(downloadDir), QString());
}

bool tst_PackageGuards::plant(const QString &kind, const QString &path)
{
    return TestEnv::checked([&] {
        QFile::remove(path);
        const QByteArray name = QFile::encodeName(path);
        if (kind == QLatin1String("own")) {
            QVERIFY(writeFile(path, "#!/bin/sh\n", 0600));
        } else if (kind == QLatin1String("link")) {
            // The link itself is the user's, in the user's own folder, and so is the file it leads to.
            const QString target = path + QStringLiteral(".target");
            QVERIFY(writeFile(target, "#!/bin/sh\n", 0600));
            QVERIFY(QFile::link(target, path));
        } else if (kind == QLatin1String("other")) {
            if (::geteuid() != 0)
                KW_SKIP_UNLESS_CI(QStringLiteral("a file of another user can only be made as root"));
            QVERIFY(writeFile(path, "#!/bin/sh\n", 0644));
            QCOMPARE(::chown(name.constData(), AnotherUser::kId, AnotherUser::kId), 0);
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        }
    });
}

void tst_PackageGuards::heldFileOpen_data()
{
    plantedRows();
}

void tst_PackageGuards::heldFileOpen()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    const QString path = downloadDir + QStringLiteral("/held.exe");
    KW_STEP(plant(kind, path));

    // In a thread of its own: an open that waits for a FIFO's writer must fail the row, not hang the test.
    std::future<std::shared_ptr<Platform::HeldFile>> opening =
        std::async(std::launch::async, [path] { return Platform::HeldFile::open(path); });
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer lets a blocked open return, so that the thread ends.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        opening.wait();
        if (writer >= 0)
            ::close(writer);
        QFAIL("the open waited for a writer");
    }
    const std::shared_ptr<Platform::HeldFile> held = opening.get();
    QCOMPARE(held != nullptr, taken);
    if (held) {
        QCOMPARE(held->path(), path);
        QCOMPARE(held->size(), qint64(10));
    }
}

void tst_PackageGuards::packagePathCheck_data()
{
    plantedRows();
}

void tst_PackageGuards::packagePathCheck()
{
    QFETCH(QString, kind);
    QFETCH(bool, taken);
    const QString path = downloadDir + QStringLiteral("/checked.exe");
    KW_STEP(plant(kind, path));

    // The folders are the user's alone: whatever is refused is the package itself.
    QCOMPARE(refusedPackagePath(downloadDir, path), taken ? QString() : path);
}

void tst_PackageGuards::ownerExecutable_data()
{
    QTest::addColumn<int>("mode");

    // As the downloads leave the package under the usual masks, and one only its owner may read.
    QTest::newRow("0600") << 0600;
    QTest::newRow("0644") << 0644;
    QTest::newRow("0400") << 0400;
}

void tst_PackageGuards::ownerExecutable()
{
    QFETCH(int, mode);
    const QString path = downloadDir + QStringLiteral("/executable.exe");
    QFile::remove(path);
    QVERIFY(writeFile(path, "#!/bin/sh\n", mode_t(mode)));
    const std::shared_ptr<Platform::HeldFile> held = Platform::HeldFile::open(path);
    QVERIFY(held);
    QVERIFY(held->makeOwnerExecutable());

    // Its owner can still read it (a script is read by its interpreter, through /proc/self/fd as well) and
    // now run it; nobody else gained a way to change it.
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const int now = int(info.st_mode & 07777);
    QVERIFY2((now & 0500) == 0500, qPrintable(QString::number(now, 8)));
    QVERIFY2((now & 0022) == 0, qPrintable(QString::number(now, 8)));
    // Nothing else of the mode changed.
    QCOMPARE(now & ~0100, mode);
}

QTEST_GUILESS_MAIN(tst_PackageGuards)
#include "tst_packageguards.moc"
