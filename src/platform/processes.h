#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Running processes, read from /proc. A process's image names are its command name, the base name of its
// executable and the base name of its first argument: the names it is shown and started by.
namespace Platform {

// The image names of every running process of this user's (its real user id is this process's), one name
// a line (a process's repeated names once); other users' processes are never listed. Empty when the
// process table cannot be read. `procRoot` stands for "/proc".
QString processListing(const QString &procRoot = QStringLiteral("/proc"));

// Ends every process of this user's (as processListing counts them) other than this one with SIGKILL
// whose image names include `imageName`, compared exactly but ignoring case; nothing is matched as a
// pattern and no shell runs, and another user's process is never signalled, also when this one runs as
// root. Returns how many were sent the signal.
int killProcessesNamed(const QString &imageName);

// Starts `program` with `arguments`, each passed as one argument (no shell), detached from this process:
// it goes on after this process ends. The process id, or -1 when it could not be started.
qint64 startDetachedProgram(const QString &program, const QStringList &arguments);

// What became of a program run by runProgram.
struct ProgramRun {
    enum class State { NotStarted, Ended, Running };
    State state = State::NotStarted;
    int exitCode = 0;      // when it has ended normally
    bool crashed = false;  // ended by a signal
    QString error;         // why it could not be started
};

// Starts `program` with `arguments` (no shell), waits up to `startTimeoutMs` for it to start and then up to
// `finishTimeoutMs` for it to end. A program still running then is left running, also after this process
// ends. Blocks the calling thread; meant for a worker thread.
ProgramRun runProgram(const QString &program, const QStringList &arguments, int startTimeoutMs, int finishTimeoutMs);

} // namespace Platform
