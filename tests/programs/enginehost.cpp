// Starts the download engine the way the installer's start-up does, from installer-style arguments
// ("-type=1", "-log=<path>"), and reports what it did on standard output:
//   rpcPort=<port>  secret=<secret>  engineThread=<0|1>
// then waits for a line on standard input, reports "engineEnabled=<0|1>" (the download path the run's
// downloads take once the engine has settled: it serves, or its thread has ended and the switch that its
// end queued has run) and ends the way the installer ends.
// Usage: enginehost [--rpc-base=<first port to search>] [installer arguments...]
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "core/startupoptions.h"
#include "engine/enginestart.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {

// Whether a thread of this process carries the engine thread's name.
bool engineThreadRuns()
{
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "aria2-engine")
            return true;
    }
    return false;
}

// Whether a socket of this process listens on TCP port `port` over IPv4: the engine's JSON-RPC server once it
// serves. A socket of another process on the port (a holder that kept the engine from it) does not count.
bool listensOn(int port)
{
    QSet<QByteArray> ownSockets;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray path = QFile::encodeName(descriptors.filePath(fd));
        const ssize_t n = ::readlink(path.constData(), target, sizeof target - 1);
        const QByteArray link(target, n > 0 ? int(n) : 0);
        if (link.startsWith("socket:["))
            ownSockets.insert(link.mid(8).chopped(1));
    }
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray wanted = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    table.readLine(); // the column names
    while (!table.atEnd()) {
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."; 0A is LISTEN.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() > 9 && fields.at(1).endsWith(wanted) && fields.at(3) == "0A"
            && ownSockets.contains(fields.at(9)))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    int result = 0;
    {
        QCoreApplication app(argc, argv);
        // No install event may leave this machine: uploads go to a closed loopback port.
        DownloadConfig nowhere;
        nowhere.logApiUrl = QStringLiteral("https://127.0.0.1:1/common/addInstallLogs");
        EventRecord::instance()->setDownloadConfig(nowhere);

        const StartupOptions options = readStartupOptions(QCoreApplication::arguments());
        if (options.engineOff)
            EventRecord::instance()->setEngineEnabled(false);
        for (const QString &argument : QCoreApplication::arguments()) {
            if (argument.startsWith(QLatin1String("--rpc-base=")))
                rpcPort = argument.mid(11).toInt();
        }
        startEngine(options.engineLogPath);

        // The engine thread names itself once it runs; give it the moment to do so.
        for (int i = 0; i < 200 && engineStarted() && !engineThreadRuns(); ++i)
            QThread::msleep(10);
        std::printf("rpcPort=%d\nsecret=%s\nengineThread=%d\n", rpcPort,
                    engineStarted() ? qPrintable(engineSecret()) : "", engineThreadRuns() ? 1 : 0);
        std::fflush(stdout);

        std::string line;
        std::getline(std::cin, line);
        // An engine that cannot run prints why before its thread ends, and the switch to the plain path is
        // queued only at that end: until the engine serves or its thread is gone, the answer is not known.
        const QDeadlineTimer settling(30000);
        while (engineStarted() && engineThreadRuns() && !listensOn(rpcPort) && !settling.hasExpired())
            QThread::msleep(10);
        QCoreApplication::processEvents();
        std::printf("engineEnabled=%d\n", EventRecord::instance()->engineEnabled() ? 1 : 0);
        std::fflush(stdout);
        EventRecord::instance()->stop();
    }
    return finishProcess(result);
}
