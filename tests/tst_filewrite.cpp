// Why this machine refuses a file: every error the system gives for creating, writing or finishing a file is
// a refusal that no new request cures, and the kind decides what the user is told. A used-up quota cannot be
// played on a machine whose kernel keeps no quotas; it is told by the same number wherever it happens, so the
// rows name the numbers themselves. The download rows (tst_httpresponse, tst_emptydiskinstall) meet the full
// disk, the read-only folder and the failing disk for real.
#include "platform/filewrite.h"

#include "support/fusedisk.h"
#include "support/testenv.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>

#include <sys/resource.h>

class tst_FileWrite : public QObject
{
    Q_OBJECT

private slots:
    void refusalOfErrorNumber_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("kind");
        const int noRoom = Platform::WriteRefusal::NoRoom;
        const int notWritable = Platform::WriteRefusal::NotWritable;
        const int failed = Platform::WriteRefusal::Failed;
        const int none = Platform::WriteRefusal::None;
        QTest::newRow("full disk or no inodes left (ENOSPC)") << ENOSPC << noRoom;
        QTest::newRow("quota used up (EDQUOT)") << EDQUOT << noRoom;
        QTest::newRow("read-only file system (EROFS)") << EROFS << notWritable;
        QTest::newRow("folder closed to this user (EACCES)") << EACCES << notWritable;
        QTest::newRow("not permitted (EPERM)") << EPERM << notWritable;
        // Not a matter of room or permission, and no less this machine's: a broken disk, a file too large for
        // its file system, a folder gone or in the file's place, a link.
        QTest::newRow("failing disk (EIO)") << EIO << failed;
        QTest::newRow("file too large (EFBIG)") << EFBIG << failed;
        QTest::newRow("a folder in the file's place (EISDIR)") << EISDIR << failed;
        QTest::newRow("no such folder (ENOENT)") << ENOENT << failed;
        QTest::newRow("a link (ELOOP)") << ELOOP << failed;
        // Only asks for the call again.
        QTest::newRow("interrupted (EINTR)") << EINTR << none;
        QTest::newRow("try again (EAGAIN)") << EAGAIN << none;
        QTest::newRow("no error") << 0 << none;
    }

    void refusalOfErrorNumber()
    {
        QFETCH(int, error);
        QFETCH(int, kind);
        const Platform::WriteRefusal refusal = Platform::WriteRefusal::ofError(error);
        QCOMPARE(int(refusal.kind), kind);
        QCOMPARE(refusal.refused(), kind != Platform::WriteRefusal::None);
        // The user is told the system's own words for it.
        QCOMPARE(refusal.reason, refusal.refused() ? QString::fromLocal8Bit(std::strerror(error)) : QString());
        // A report carries the kind as a word and gets the same kind back.
        QCOMPARE(int(Platform::WriteRefusal::kindNamed(Platform::WriteRefusal::kindName(refusal.kind))), kind);
    }

    // Writes that the system refuses part way: what reached the file is told, and why the rest did not.
    void writeRefusedPartWay_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        // A file system whose largest file is smaller than the package (FAT32's 4 GiB), played by this
        // process's own file size limit: the system says EFBIG once the limit is reached.
        QTest::newRow("larger than the file system's largest file") << "limit" << int(Platform::WriteRefusal::Failed)
                                                                    << QString::fromLocal8Bit(std::strerror(EFBIG));
        QTest::newRow("a device that is always full") << "/dev/full" << int(Platform::WriteRefusal::NoRoom)
                                                      << QString::fromLocal8Bit(std::strerror(ENOSPC));
        // A file system (a network one) that takes part of a write, then nothing, and says no error: a write
        // that takes nothing is no progress, and no later one would be either.
        QTest::newRow("a file system that takes nothing and says no error")
            << "fuse" << int(Platform::WriteRefusal::Failed) << "the file system took no more of the file";
    }

    void writeRefusedPartWay()
    {
        QFETCH(QString, where);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        constexpr qint64 kLimit = 64 * 1024;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(where == "limit" ? dir.filePath("big.bin") : where);
        const QByteArray bytes(3 * kLimit, 'x');
        std::future<Platform::FileWrite> writing;
        // Gone before the write is waited for at the end (declared after it): its going away ends a write that
        // would never end.
        std::unique_ptr<FuseDisk> disk;
        if (where == "fuse") {
            disk = std::make_unique<FuseDisk>();
            const QString why = disk->mountOn(dir.path());
            if (!why.isEmpty())
                KW_SKIP_UNLESS_CI(QStringLiteral("no file system of its own: ") + why);
            disk->takeNoMoreThan(kLimit);
            file.setFileName(dir.filePath("big.bin"));
        }
        struct rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previousHandler);
        });
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        if (where == "limit") {
            struct rlimit limited = before;
            limited.rlim_cur = kLimit;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        writing = std::async(std::launch::async, [&file, &bytes] { return Platform::writeAll(file, bytes); });
        QVERIFY2(writing.wait_for(std::chrono::seconds(10)) == std::future_status::ready, "the write never ended");
        const Platform::FileWrite write = writing.get();
        QCOMPARE(write.written, where == "/dev/full" ? qint64(0) : kLimit);
        QCOMPARE(int(write.refusal.kind), kind);
        QCOMPARE(write.refusal.reason, reason);
    }
};

QTEST_GUILESS_MAIN(tst_FileWrite)
#include "tst_filewrite.moc"
