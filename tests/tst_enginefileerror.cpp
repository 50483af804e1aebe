// What the download engine's reason for a failed download says of the package file: each of its numbers
// for a file it could not create, open or write is this machine's refusal, its kind told by the system's
// words after "cause:" (or the "errNum=" the message gives), and every other number is none. The messages
// are the engine's own forms; the causes are this machine's strerror texts, as the engine in this process
// writes them.
#include "engine/enginefileerror.h"
#include "platform/filesizelimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>

#include <signal.h>
#include <sys/resource.h>

namespace {
QString words(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

class tst_EngineFileError : public QObject
{
    Q_OBJECT

private slots:
    void engineCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        const int noRoom = Platform::WriteRefusal::NoRoom;
        const int notWritable = Platform::WriteRefusal::NotWritable;
        const int failed = Platform::WriteRefusal::Failed;
        const int none = Platform::WriteRefusal::None;
        const QString write = QStringLiteral("Failed to write into the file /d/p.exe, cause: %1");
        const QString open = QStringLiteral("Failed to open the file /d/p.exe, cause: %1");

        // 9: not enough disk space, with or without a cause.
        QTest::newRow("9, the engine's own check") << 9 << QString() << noRoom << words(ENOSPC);
        QTest::newRow("9, with its cause") << 9 << write.arg(words(ENOSPC)) << noRoom << words(ENOSPC);
        // 15: an existing file that could not be opened.
        QTest::newRow("15, closed to this user") << 15 << open.arg(words(EACCES)) << notWritable << words(EACCES);
        QTest::newRow("15, a folder in its place") << 15 << open.arg(words(EISDIR)) << failed << words(EISDIR);
        // 16: a file that could not be created or emptied; no inodes left is no room, not a folder that
        // cannot be written.
        QTest::newRow("16, read-only file system") << 16 << open.arg(words(EROFS)) << notWritable << words(EROFS);
        QTest::newRow("16, no inodes left") << 16 << open.arg(words(ENOSPC)) << noRoom << words(ENOSPC);
        // 17: a file I/O error: a quota, a failing disk, a file too large for its file system.
        QTest::newRow("17, quota used up") << 17 << write.arg(words(EDQUOT)) << noRoom << words(EDQUOT);
        QTest::newRow("17, quota, by its errNum")
            << 17 << QStringLiteral("errNum=%1 Failed to write, cause: something").arg(EDQUOT) << noRoom << words(EDQUOT);
        QTest::newRow("17, failing disk") << 17 << write.arg(words(EIO)) << failed << words(EIO);
        QTest::newRow("17, file too large") << 17 << write.arg(words(EFBIG)) << failed << words(EFBIG);
        QTest::newRow("17, a cause of no system's words") << 17 << write.arg("a torn page") << failed << "a torn page";
        QTest::newRow("17, no cause") << 17 << "File I/O error" << failed << "File I/O error";
        // 18: a folder that could not be made.
        QTest::newRow("18, read-only file system")
            << 18 << QStringLiteral("Failed to make the directory /d, cause: %1").arg(words(EROFS)) << notWritable
            << words(EROFS);
        QTest::newRow("18, no cause") << 18 << QString() << failed << "the engine could not write the file";
        // Network and server failures, whatever words come with them: a new request may cure those.
        QTest::newRow("1, unknown") << 1 << write.arg(words(EIO)) << none << QString();
        QTest::newRow("3, not found") << 3 << "Resource not found" << none << QString();
        QTest::newRow("6, network problem")
            << 6 << QStringLiteral("Network problem has occurred. cause:%1").arg(words(ECONNRESET)) << none << QString();
        QTest::newRow("none told") << 0 << QString() << none << QString();
    }

    void engineCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        // No folder to ask: the report alone tells.
        const Platform::WriteRefusal refusal = engineWriteRefusal(code, message, QString());
        QCOMPARE(int(refusal.kind), kind);
        QCOMPARE(refusal.reason, reason);
    }

    // The report keeps only the engine's outermost words: the download's folder is asked what the system says
    // to a file written there now (a folder the engine could not make: the nearest one above it), and where
    // the system takes such a file, the engine's words are all there is. The read-only folder and the failing
    // disk that the probe tells are met for real in tst_emptydiskinstall.
    void engineWordsOnly_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("writable folder: the engine's words") << 16 << "here" << int(Platform::WriteRefusal::Failed)
                                                             << "Download aborted.";
        QTest::newRow("a folder not made: the one above, writable") << 18 << "missing/sub"
                                                                   << int(Platform::WriteRefusal::Failed)
                                                                   << "Download aborted.";
        QTest::newRow("a network failure asks nothing") << 6 << "file/sub" << int(Platform::WriteRefusal::None)
                                                        << QString();
    }

    void engineWordsOnly()
    {
        QFETCH(int, code);
        QFETCH(QString, folder);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Platform::WriteRefusal refusal =
            engineWriteRefusal(code, QStringLiteral("Download aborted."), dir.filePath(folder == "here" ? "" : folder));
        QCOMPARE(int(refusal.kind), kind);
        QCOMPARE(refusal.reason, reason);
    }

    // What the system says to a file written in a folder.
    void probeFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(!Platform::probeFolderWrite(dir.path()).refused());
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
        const Platform::WriteRefusal missing = Platform::probeFolderWrite(dir.filePath("missing"));
        QCOMPARE(missing.kind, Platform::WriteRefusal::Failed);
        QCOMPARE(missing.reason, words(ENOENT));
    }

    // A package longer than the user's file-size limit: the engine's write failed with its own words only;
    // the probe at the package's length finds why, and the process lives on through the signal that comes
    // with it.
    void pastFileSizeLimit()
    {
        constexpr qint64 kLimit = 1 << 20;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct rlimit before;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        struct sigaction previous;
        QCOMPARE(::sigaction(SIGXFSZ, nullptr, &previous), 0);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            ::sigaction(SIGXFSZ, &previous, nullptr);
        });
        QVERIFY(Platform::surviveFileSizeLimit());
        struct rlimit limited = before;
        limited.rlim_cur = kLimit;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);

        const QString flush = QStringLiteral("Write disk cache flush failure index=3");
        const Platform::WriteRefusal past = engineWriteRefusal(18, flush, dir.path(), 3 * kLimit);
        QCOMPARE(past.kind, Platform::WriteRefusal::Failed);
        QCOMPARE(past.reason, words(EFBIG));
        QCOMPARE(Platform::probeFolderWrite(dir.path(), kLimit + 1).reason, words(EFBIG));
        QVERIFY(!Platform::probeFolderWrite(dir.path(), kLimit).refused());
        // Within the limit the engine's own words are all there is.
        QCOMPARE(engineWriteRefusal(18, flush, dir.path(), kLimit).reason, flush);
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_EngineFileError)
#include "tst_enginefileerror.moc"
