#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

// A file system of a test's own that answers as a network file system may, where local ones never do: the
// close of a file says the bytes written did not reach the disk, or a write takes nothing and says no error.
// Served by this process itself through the kernel's FUSE device (no FUSE library), on a thread of its own;
// its files are plain regular files to every program and live in memory. Mounted in this process's own mount
// namespace (OwnMounts::enterOwnNamespace, whose rules hold). Root only, and only where /dev/fuse can be had.
class FuseDisk
{
public:
    FuseDisk();
    ~FuseDisk(); // takes the mount away and ends the thread that serves it
    FuseDisk(const FuseDisk &) = delete;
    FuseDisk &operator=(const FuseDisk &) = delete;

    // Mounts the file system, empty, on `folder`, which must exist. Empty when done, else why not.
    QString mountOn(const QString &folder);

    // From now on the close of a file that was written since its last close fails with the system error
    // `error` (EIO, ENOSPC, EDQUOT, ...), once: as a network file system that writes back at the close says
    // that the bytes did not arrive. 0: closes succeed.
    void failCloseAfterWrite(int error) { m_closeError = error; }
    // From now on writes take no more once a file holds `bytes`: the write that reaches that length is taken
    // in part, every later one takes nothing and says no error. -1: writes are taken whole.
    void takeNoMoreThan(qint64 bytes) { m_byteLimit = bytes; }
    // How many closes failed so far.
    int failedCloses() const { return m_failedCloses; }

private:
    struct State;
    void serve();

    int m_device = -1;
    QString m_folder;
    std::unique_ptr<State> m_state;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_closeError{0};
    std::atomic<qint64> m_byteLimit{-1};
    std::atomic<int> m_failedCloses{0};
};
