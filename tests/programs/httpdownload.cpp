// Downloads one URL to a file through the HTTP layer's downloader, as the installer's plain
// download path does, and prints its resident memory: idle (before the download) and peak.
// Usage: httpdownload <url> <file> [--file-size-limit=<bytes>]
// Each outcome is printed as a line, "success <file>" or "error <text>"; the program goes on for a moment
// after the first, so that a second one would show. The size limit plays a disk that fills up.
#include "http/httpclient.h"
#include "http/httpresponse.h"
#include "processmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace {

class Outcome : public QObject
{
    Q_OBJECT
public:
    int exitCode = 1;
public slots:
    void onDownloadSuccess(QString file)
    {
        std::printf("success %s\n", qPrintable(file));
        end(0);
    }
    void onDownloadFailed(QString error)
    {
        std::printf("error %s\n", qPrintable(error));
        std::fprintf(stderr, "%s\n", qPrintable(error));
        end(1);
    }

private:
    void end(int code)
    {
        if (ended)
            return;
        ended = true;
        exitCode = code;
        std::fflush(stdout);
        QTimer::singleShot(300, [] { QCoreApplication::quit(); });
    }
    bool ended = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: httpdownload <url> <file> [--file-size-limit=<bytes>]\n");
        return 2;
    }
    if (argc == 4) {
        const QByteArray option(argv[3]);
        const QByteArray prefix("--file-size-limit=");
        if (!option.startsWith(prefix))
            return 2;
        const rlim_t limit = rlim_t(option.mid(prefix.size()).toLongLong());
        const rlimit bound{limit, limit};
        // Past the limit a write fails (EFBIG) instead of the signal ending the process, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &bound) != 0)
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
