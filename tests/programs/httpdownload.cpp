// Downloads one URL to a file through the HTTP layer's downloader, as the installer's plain
// download path does, and prints its resident memory: idle (before the download) and peak.
// Usage: httpdownload <url> <file>
#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "processmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

class Outcome : public QObject
{
    Q_OBJECT
public:
    int exitCode = 1;
public slots:
    void onDownloadSuccess(QString)
    {
        exitCode = 0;
        QCoreApplication::quit();
    }
    void onDownloadFailed(QString error)
    {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        QCoreApplication::exit(1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: httpdownload <url> <file>\n");
        return 2;
    }
    QFile::remove(QString::fromLocal8Bit(argv[2]));

    Outcome outcome;
    Wirelet::HttpClient client;
    Wirelet::HttpClient::instance();
    const qint64 idle = statusKiB("VmRSS");

    QElapsedTimer clock;
    clock.start();
    Wirelet::HttpRequest request = client.get(QString::fromLocal8Bit(argv[1]));
    request.download(QString::fromLocal8Bit(argv[2]));
    request.bindSlot(Wirelet::DownloadFileFinished, &outcome, "1onDownloadSuccess(QString)")
        .bindSlot(Wirelet::DownloadFileError, &outcome, "1onDownloadFailed(QString)");
    request.exec();
    app.exec();

    std::printf("seconds=%.3f idle_rss_kib=%lld peak_rss_kib=%lld\n", clock.nsecsElapsed() / 1e9, idle,
                statusKiB("VmHWM"));
    return outcome.exitCode;
}

#include "httpdownload.moc"
