#include "enginestart.h"

#include "core/startupoptions.h"
#include "engine/enginerun.h"
#include "platform/freeport.h"
#include "platform/modulepath.h"
#include "platform/privatefile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRandomGenerator>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

int rpcPort = 6800;

namespace {

std::atomic<bool> engineThreadStarted{false};

// The engine's log as the engine is to open it: the file this process opened at `logPath`, named through
// its descriptor, which stays open for the rest of the process (as long as the engine may log). The engine
// opens its log by name and would follow a link planted at the path, or create the file readable by
// everyone; it is handed only a file that is this user's alone. Empty when `logPath` is empty or cannot
// be opened so: then the engine runs without a log.
QString engineLogArgument(const QString &logPath)
{
    if (logPath.isEmpty())
        return QString();
    QString why;
    const int fd = Platform::openPrivateFile(logPath, &why);
    if (fd < 0) {
        qDebug().noquote() << "[engine log] not written to" << logPath << "-" << why;
        return QString();
    }
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

} // namespace

int findFreePort()
{
    return Platform::findBindablePort(rpcPort, 101);
}

QString engineSecret()
{
    static const QString secret = [] {
        quint32 words[8];
        QRandomGenerator::system()->fillRange(words);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
    }();
    return secret;
}

std::vector<std::string> engineArguments(const QString &logPath)
{
    // JSON-RPC is served on 127.0.0.1 alone, the address the client sends its secret to: with IPv6 on,
    // the engine would also listen on [::1] and go on serving there when another program holds
    // 127.0.0.1 on the port. Without CORS no web page reads its answers. The package URL is fetched as
    // one file: nothing it returns may make the engine follow a torrent or a metalink or listen for peers.
    std::vector<std::string> arguments{
        Platform::modulePath().toStdString(),
        "--enable-rpc=true",
        "--rpc-listen-all=false",
        "--disable-ipv6=true",
        "--continue=true",
        "--min-split-size=1M",
        "--split=10",
        "--file-allocation=none",
        "--follow-torrent=false",
        "--follow-metalink=false",
        "--enable-dht=false",
        "--enable-dht6=false",
        "--bt-enable-lpd=false",
        "--enable-peer-exchange=false",
    };
    if (!logPath.isEmpty()) {
        arguments.push_back("--log-level=debug");
        arguments.push_back(QStringLiteral("--log=%1").arg(logPath).toUtf8().toStdString());
    }
    arguments.push_back("--no-proxy=true");
    arguments.push_back("--rpc-secret=" + engineSecret().toStdString());
    arguments.push_back("--rpc-listen-port=" + std::to_string(rpcPort));
    return arguments;
}

void startEngine(QString logPath)
{
    if (!engineSwitch())
        return;
    const int port = findFreePort();
    if (port > 0)
        rpcPort = port;
    start_aria2(engineArguments(engineLogArgument(logPath)));
}

bool engineStarted()
{
    return engineThreadStarted.load();
}

int finishProcess(int result)
{
    if (!engineStarted())
        return result;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(result);
}

extern "C" int start_aria2(std::vector<std::string> arguments)
{
    // Never joined, detached or deleted: the thread lives as long as the process.
    new std::thread([list = std::move(arguments)]() mutable {
        runEngine(list);
        // The engine only ends when it could not run (a log file it cannot open, 127.0.0.1 held on its
        // port): nothing of ours would ever answer on that port, and whatever does must never see the
        // secret, so this run's downloads take the plain path.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { setEngineSwitch(false); }, Qt::QueuedConnection);
    });
    engineThreadStarted = true;
    return 1;
}
