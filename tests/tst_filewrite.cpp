// Why this machine refuses a file: every error the system gives for creating, writing or finishing a file is
// a refusal that no new request cures, and the kind decides what the user is told. A used-up quota cannot be
// played on a machine whose kernel keeps no quotas; it is told by the same number wherever it happens, so the
// rows name the numbers themselves. The download rows (tst_httpresponse, tst_emptydiskinstall) meet the full
// disk, the read-only folder and the failing disk for real.
#include "platform/filewrite.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>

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
        QTest::addColumn<int>("error");
        // A file system whose largest file is smaller than the package (FAT32's 4 GiB), played by this
        // process's own file size limit: the system says EFBIG once the limit is reached.
        QTest::newRow("larger than the file system's largest file") << "limit" << int(Platform::WriteRefusal::Failed)
                                                                    << EFBIG;
        QTest::newRow("a device that is always full") << "/dev/full" << int(Platform::WriteRefusal::NoRoom) << ENOSPC;
    }

    void writeRefusedPartWay()
    {
        QFETCH(QString, where);
        QFETCH(int, kind);
        QFETCH(int, error);
        constexpr qint64 kLimit = 64 * 1024;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previousHandler);
        });
        QFile file(where == "limit" ? dir.filePath("big.bin") : where);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        if (where == "limit") {
            struct rlimit limited = before;
            limited.rlim_cur = kLimit;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const QByteArray bytes(3 * kLimit, 'x');
        const Platform::FileWrite write = Platform::writeAll(file, bytes);
        QCOMPARE(write.written, where == "limit" ? kLimit : qint64(0));
        QCOMPARE(int(write.refusal.kind), kind);
        QCOMPARE(write.refusal.reason, QString::fromLocal8Bit(std::strerror(error)));
    }
};

QTEST_GUILESS_MAIN(tst_FileWrite)
#include "tst_filewrite.moc"
