// Files and folders of this user's own, opened or made where others may have put something first: a FIFO
// in a file's place never holds an open, and what this process makes counts as its own whatever its real
// user id says.
#include "platform/filelock.h"
#include "platform/heldfile.h"
#include "platform/privatefolder.h"
#include "platform/safeopen.h"

#include "support/anotheruser.h"
#include "support/testdata.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <chrono>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_SafeOpen : public QObject
{
    Q_OBJECT

private slots:
    void fifoNeverWaits_data();
    void fifoNeverWaits();
    void ownIsTheEffectiveUser_data();
    void ownIsTheEffectiveUser();
    void lockNeverThroughALink_data();
    void lockNeverThroughALink();
    void refusalWithoutOpenLeavesNoStaleError();
    void refusalAfterTheChecksIsNoStaleError();
};

void tst_SafeOpen::fifoNeverWaits_data()
{
    QTest::addColumn<bool>("writing");
    // The download's file is opened by the HTTP layer without following a link, to read what an earlier
    // run left and to write the body.
    QTest::newRow("read without following") << false;
    QTest::newRow("write without following") << true;
}

void tst_SafeOpen::fifoNeverWaits()
{
    QFETCH(bool, writing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("package.exe"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    auto opened = std::async(std::launch::async, [path, writing] {
        QFile file(path);
        return Platform::openWithoutFollowing(file, writing ? QIODevice::WriteOnly | QIODevice::Truncate
                                                            : QIODevice::ReadOnly);
    });
    // An open that waits for the FIFO's other end would wait for ever: it gets one here, so that the row
    // ends and fails instead of hanging.
    const bool ended = opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    std::vector<int> otherEnds;
    while (opened.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int end = ::open(QFile::encodeName(path).constData(), (writing ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
        if (end >= 0)
            otherEnds.push_back(end);
    }
    const bool result = opened.get();
    for (const int end : otherEnds)
        ::close(end);
    QVERIFY2(ended, "the open waited for the FIFO's other end");
    QVERIFY(!result);
}

void tst_SafeOpen::ownIsTheEffectiveUser_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("held file") << "held file";
    QTest::newRow("private folder") << "private folder";
}

void tst_SafeOpen::ownIsTheEffectiveUser()
{
    // A process whose real id is another user's while its effective id is this user's: what it makes
    // belongs to its effective id, and must count as its own.
    QFETCH(QString, what);
    if (::geteuid() != 0)
        KW_SKIP_UNLESS_CI(QStringLiteral("the real user id can only be changed as root"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("own"));

    QCOMPARE(::setreuid(AnotherUser::kId, 0), 0);
    const auto restore = qScopeGuard([] { QCOMPARE(::setreuid(0, 0), 0); });
    QCOMPARE(::getuid(), uid_t(AnotherUser::kId));
    QCOMPARE(::geteuid(), uid_t(0));

    if (what == QLatin1String("held file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("package") == 7);
        file.close();
        QVERIFY(Platform::HeldFile::open(path) != nullptr);
    } else {
        QCOMPARE(Platform::makePrivateFolder(path), Platform::FolderState::Private);
        QVERIFY(!Platform::isTakenByAnotherUser(path));
    }
}

void tst_SafeOpen::lockNeverThroughALink_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("a link to a file of this user's") << "symbolic";
    QTest::newRow("a link to no file") << "symbolic to nothing";
    // A second name of a file of this user's kept elsewhere: locking it would tie this lock to that file.
    QTest::newRow("a hard link to a file of this user's") << "hard";
}

void tst_SafeOpen::lockNeverThroughALink()
{
    // Someone put a link where the install lock lies: the file it names is neither made, cut, changed nor
    // locked, and the lock is not had through it. A symbolic link is not even opened; a second hard name is
    // only seen on the file opened.
    QFETCH(QString, link);
    const bool hard = link == QLatin1String("hard");
    const bool targetExists = link != QLatin1String("symbolic to nothing");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("elsewhere")));
    const QString target = dir.filePath(QStringLiteral("elsewhere/precious"));
    const QByteArray content("what the link points at\n");
    if (targetExists) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    const QString lockPath = dir.filePath(QStringLiteral("install.lock"));
    if (hard)
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(lockPath).constData()), 0);
    else
        QVERIFY(QFile::link(target, lockPath));

    // Every open of the file (but for the hard link's, which is how its names are counted), or a file made
    // in its folder, is an event here.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
    const QString watched = targetExists ? target : dir.filePath(QStringLiteral("elsewhere"));
    const uint32_t events = (hard ? 0 : IN_OPEN) | IN_CREATE | IN_MODIFY | IN_ATTRIB;
    QVERIFY(::inotify_add_watch(watcher, QFile::encodeName(watched).constData(), events) >= 0);

    {
        const Platform::FileLock lock(lockPath);
        QCOMPARE(lock.outcome(), Platform::FileLock::Outcome::Failed);
        QVERIFY(!lock.error().isEmpty());
        char heard[4096];
        QCOMPARE(::read(watcher, heard, sizeof heard), ssize_t(-1));
        QCOMPARE(errno, EAGAIN);
        if (targetExists) {
            // Nothing of this process holds a lock on it: another open takes one at once.
            const int other = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(other >= 0);
            QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
            ::close(other);
        }
    }
    QCOMPARE(QFileInfo(lockPath).isSymLink(), !hard);
    if (targetExists)
        QCOMPARE(TestData::fileContent(target), content);
    else
        QVERIFY(!QFileInfo::exists(target));
}

void tst_SafeOpen::refusalWithoutOpenLeavesNoStaleError()
{
    // An error number left from an earlier call of the caller's is not this refusal's: a stale EACCES would
    // be told to the user as a folder that cannot be written.
    errno = EACCES;
    QString why;
    QCOMPARE(Platform::safeOpen(QString(), O_WRONLY | O_CREAT, Platform::RegularFile, &why), -1);
    QCOMPARE(errno, 0);
    QCOMPARE(why, QStringLiteral("no path"));
    QFile nameless;
    errno = EACCES;
    Platform::WriteRefusal refusal;
    QVERIFY(!Platform::openWithoutFollowing(nameless, QIODevice::WriteOnly, &refusal));
    QCOMPARE(refusal.kind, Platform::WriteRefusal::Failed);
    QCOMPARE(refusal.reason, QStringLiteral("no path"));
}

void tst_SafeOpen::refusalAfterTheChecksIsNoStaleError()
{
    // A file that passed every check of the system's can still be refused by QFile on grounds of its own,
    // with no system call failing: a name it takes for one of the program's embedded resources (':' first).
    // An error number left from an earlier call is not the reason then; QFile's words are.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto back = qScopeGuard([&before] { QDir::setCurrent(before); });
    const QString name = QStringLiteral(":package.exe");
    QFile qtOwn(name);
    QVERIFY(!qtOwn.open(QIODevice::WriteOnly));
    errno = EACCES;
    QFile file(name);
    Platform::WriteRefusal refusal;
    QVERIFY(!Platform::openWithoutFollowing(file, QIODevice::WriteOnly, &refusal));
    QCOMPARE(refusal.kind, Platform::WriteRefusal::Failed);
    QCOMPARE(refusal.reason, qtOwn.errorString());
}

QTEST_MAIN(tst_SafeOpen)
#include "tst_safeopen.moc"
