// Downloads one URL through the in-process download engine driven by Aria2Client over JSON-RPC, as
// the installer's engine path does, and prints the time and resident memory (idle before the download,
// and peak).
// Usage: enginedownload <url> <folder> <file name>
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "core/jsontext.h"
#include "engine/aria2client.h"
#include "engine/enginestart.h"
#include "processmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    int result = 1;
    {
        QCoreApplication app(argc, argv);
        if (argc != 4) {
            std::fprintf(stderr, "usage: enginedownload <url> <folder> <file name>\n");
            return 2;
        }
        // No install event may leave this machine: uploads go to a closed loopback port.
        DownloadConfig nowhere;
        nowhere.logApiUrl = QStringLiteral("https://127.0.0.1:1/common/addInstallLogs");
        EventRecord::instance()->setDownloadConfig(nowhere);

        startEngine(QString());
        // The installer asks for a download long after start-up; here the engine gets the moment it
        // needs to listen, outside the measured time.
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(rpcPort));
            if (probe.waitForConnected(50))
                break;
            QThread::msleep(50);
        }
        Aria2Client client;
        const qint64 idle = statusKiB("VmRSS");
        QElapsedTimer clock;
        QObject::connect(&client, &Aria2Client::sigDownloadState, &app, [&](const QString &data) {
            const QString state = stringToJson(data).value(QStringLiteral("state")).toString();
            if (state == QLatin1String("complete") || state == QLatin1String("error")) {
                result = state == QLatin1String("complete") ? 0 : 1;
                QCoreApplication::quit();
            }
        });
        clock.start();
        client.startDownload(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                             QString::fromLocal8Bit(argv[3]), false);
        app.exec();
        std::printf("seconds=%.3f idle_rss_kib=%lld peak_rss_kib=%lld\n", clock.nsecsElapsed() / 1e9, idle,
                    statusKiB("VmHWM"));
        EventRecord::instance()->stop();
    }
    return finishProcess(result);
}
