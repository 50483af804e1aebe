// Starts the download engine the way the installer's start-up does, from installer-style arguments
// ("-type=1", "-log=<path>"), and reports what it did on standard output:
//   rpcPort=<port>  secret=<secret>  engineThread=<0|1>
// then waits for a line on standard input, reports "engineEnabled=<0|1>" (the download path the run's
// downloads would take once the events queued so far have run) and ends the way the installer ends.
// Usage: enginehost [--rpc-base=<first port to search>] [installer arguments...]
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "core/startupoptions.h"
#include "engine/enginestart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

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
        QCoreApplication::processEvents();
        std::printf("engineEnabled=%d\n", EventRecord::instance()->engineEnabled() ? 1 : 0);
        std::fflush(stdout);
        EventRecord::instance()->stop();
    }
    return finishProcess(result);
}
