/*
 * Installs a handler that stores every Qt message in a process-wide list, wakes any waiter and
 * passes the message on to the earlier handler. waitFor() sleeps on the condition variable until
 * enough matching messages have arrived.
 */
#include "support/messagelog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex mutex;
std::condition_variable arrived;
QStringList collected;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler next;
    {
        std::lock_guard<std::mutex> lock(mutex);
        collected.append(message);
        // Copied under the lock but called after it is released, so the mutex is not held while
        // the earlier handler runs.
        next = previous;
    }
    arrived.notify_all();
    if (next)
        next(type, context, message);
}

// Takes no lock itself; its only caller is waitFor's predicate, which runs with the mutex held.
int countStartingWith(const QString &prefix)
{
    int count = 0;
    for (const QString &message : collected)
        count += message.startsWith(prefix) ? 1 : 0;
    return count;
}

} // namespace

MessageLog::MessageLog()
{
    std::lock_guard<std::mutex> lock(mutex);
    collected.clear();
    previous = qInstallMessageHandler(collect);
}

MessageLog::~MessageLog()
{
    std::lock_guard<std::mutex> lock(mutex);
    qInstallMessageHandler(previous);
    previous = nullptr;
}

QStringList MessageLog::messages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return collected;
}

QStringList MessageLog::startingWith(const QString &prefix) const
{
    std::lock_guard<std::mutex> lock(mutex);
    QStringList result;
    for (const QString &message : collected) {
        if (message.startsWith(prefix))
            result.append(message);
    }
    return result;
}

bool MessageLog::waitFor(const QString &prefix, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before any wait, so earlier messages count: with two "x" messages
    // in, waitFor("x", 2) returns true at once.
    return arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return countStartingWith(prefix) >= count; });
}
