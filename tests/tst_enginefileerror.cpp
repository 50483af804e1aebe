// What the download engine's reason for a failed download says of the package file: each of its numbers
// for a file it could not create, open or write is this machine's refusal, its kind told by the system's
// words after "cause:" (or the "errNum=" the message gives), and every other number is none. The messages
// are the engine's own forms; the causes are this machine's strerror texts, as the engine in this process
// writes them.
#include "engine/enginefileerror.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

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
        const Platform::WriteRefusal refusal = engineWriteRefusal(code, message);
        QCOMPARE(int(refusal.kind), kind);
        QCOMPARE(refusal.reason, reason);
    }
};

QTEST_GUILESS_MAIN(tst_EngineFileError)
#include "tst_enginefileerror.moc"
