#include "processes.h"

#include "nulcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform {

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(65536);
}

QString baseName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The names one process goes by, each once, in the order comm, executable, first argument.
QStringList imageNames(const QString &processDir)
{
    QStringList names;
    const auto add = [&names](const QString &name) {
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    add(QString::fromUtf8(readSmallFile(processDir + QStringLiteral("/comm"))).trimmed());
    // A deleted executable reads as "<path> (deleted)": the name is still that of the file it was.
    QString exe = QFileInfo(processDir + QStringLiteral("/exe")).symLinkTarget();
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    add(baseName(exe));
    const QByteArray commandLine = readSmallFile(processDir + QStringLiteral("/cmdline"));
    // A command line with no NUL at all is a title the process wrote over its arguments (as setproctitle
    // does), not an argument list: it names no image.
    if (commandLine.contains('\0'))
        add(baseName(QString::fromUtf8(cutAtNul(commandLine))));
    return names;
}

// Whether the process runs for this installer's user: its real user id (the first of status's "Uid:" line)
// is ours. The real id says whom a process was started by; a program another user started carries that
// user's, even a set-user-id one of ours, and the kernel lets a user who is not root signal just the
// processes whose real (or saved) id is theirs. A process whose status cannot be read is not ours.
bool runsForThisUser(const QString &processDir)
{
    const QByteArray status = readSmallFile(processDir + QStringLiteral("/status"));
    const int start = status.indexOf("\nUid:");
    if (start < 0)
        return false;
    const int end = status.indexOf('\n', start + 1);
    const QList<QByteArray> ids = status.mid(start + 5, end < 0 ? -1 : end - start - 5).simplified().split(' ');
    bool number = false;
    const uint realId = ids.value(0).toUInt(&number);
    return number && realId == uint(::getuid());
}

// Debian 12's C library declares its pidfd wrappers without C linkage for C++: the calls are made directly.
int openProcess(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

bool killProcess(int process)
{
    return ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0;
}

QList<qint64> processIds(const QString &procRoot)
{
    QList<qint64> ids;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && pid > 0)
            ids.append(pid);
    }
    return ids;
}

} // namespace

QString processListing(const QString &procRoot)
{
    QString listing;
    for (const qint64 pid : processIds(procRoot)) {
        const QString processDir = procRoot + QLatin1Char('/') + QString::number(pid);
        if (!runsForThisUser(processDir))
            continue;
        for (const QString &name : imageNames(processDir))
            listing += name + QLatin1Char('\n');
    }
    return listing;
}

int killProcessesNamed(const QString &imageName)
{
    if (imageName.isEmpty())
        return 0;
    const qint64 self = qint64(::getpid());
    int killed = 0;
    for (const qint64 pid : processIds(QStringLiteral("/proc"))) {
        if (pid == self)
            continue;
        // The process is held by a descriptor before it is looked at: the signal goes to the process that
        // was checked, or to none when it has ended, never to another that took its number meanwhile.
        const int process = openProcess(pid_t(pid));
        if (process < 0)
            continue;
        const QString processDir = QStringLiteral("/proc/") + QString::number(pid);
        if (runsForThisUser(processDir)) {
            const QStringList names = imageNames(processDir);
            for (const QString &name : names) {
                if (name.compare(imageName, Qt::CaseInsensitive) == 0) {
                    if (killProcess(process))
                        ++killed;
                    break;
                }
            }
        }
        ::close(process);
    }
    return killed;
}

qint64 startDetachedProgram(const QString &program, const QStringList &arguments)
{
    qint64 pid = -1;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return -1;
    return pid;
}

ProgramRun runProgram(const QString &program, const QStringList &arguments, int startTimeoutMs, int finishTimeoutMs)
{
    ProgramRun run;
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments);
    if (!process->waitForStarted(startTimeoutMs)) {
        run.error = process->errorString();
        if (process->state() != QProcess::NotRunning) {
            // Started after all, too late to be waited for: it is left to itself, as one that runs long.
            run.state = ProgramRun::State::Running;
            return run;
        }
        delete process;
        return run;
    }
    if (!process->waitForFinished(finishTimeoutMs)) {
        // Destroying the QProcess would kill the program; a long installer must go on, so the object is
        // deliberately kept for the rest of the process (Qt's child handling still reaps the program).
        run.state = ProgramRun::State::Running;
        return run;
    }
    run.state = ProgramRun::State::Ended;
    run.crashed = process->exitStatus() == QProcess::CrashExit;
    run.exitCode = process->exitCode();
    delete process;
    return run;
}

} // namespace Platform
