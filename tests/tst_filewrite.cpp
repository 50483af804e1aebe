// Why this machine refuses a file: the kinds the system's error numbers tell. A used-up quota cannot be
// played on a machine whose kernel keeps no quotas; it is told by the same number wherever it happens, so
// the rows name the numbers themselves. The download rows (tst_httpresponse, tst_emptydiskinstall) meet the
// full disk and the read-only folder for real.
#include "platform/filewrite.h"

#include <QtTest>

#include <cerrno>

class tst_FileWrite : public QObject
{
    Q_OBJECT

private slots:
    void refusalOfErrorNumber_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("refusal");
        const int noRoom = int(Platform::WriteRefusal::NoRoom);
        const int notWritable = int(Platform::WriteRefusal::NotWritable);
        const int none = int(Platform::WriteRefusal::None);
        QTest::newRow("full disk (ENOSPC)") << ENOSPC << noRoom;
        QTest::newRow("quota used up (EDQUOT)") << EDQUOT << noRoom;
        QTest::newRow("read-only file system (EROFS)") << EROFS << notWritable;
        QTest::newRow("folder closed to this user (EACCES)") << EACCES << notWritable;
        QTest::newRow("not permitted (EPERM)") << EPERM << notWritable;
        // A broken disk, a folder gone, a link in the file's place: not a matter of room or permission.
        QTest::newRow("I/O error (EIO)") << EIO << none;
        QTest::newRow("no such folder (ENOENT)") << ENOENT << none;
        QTest::newRow("a link (ELOOP)") << ELOOP << none;
        QTest::newRow("no error") << 0 << none;
    }

    void refusalOfErrorNumber()
    {
        QFETCH(int, error);
        QFETCH(int, refusal);
        QCOMPARE(int(Platform::writeRefusalOf(error)), refusal);
    }
};

QTEST_GUILESS_MAIN(tst_FileWrite)
#include "tst_filewrite.moc"
