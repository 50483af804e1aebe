// Downloads one URL to a file through the HTTP layer's downloader, as the installer's plain
// download path does, and prints its resident memory: idle (before the download) and peak.
// Usage: httpdownload <url> <file> [--file-size-limit=<bytes>] [--address-space-limit=<bytes>]
//                     [--expected-bytes=<bytes>]
// Each outcome is printed as a line, "success <file>" or "error <text>"; the program goes on for a moment
// after the first, so that a second one would show. The size limit plays a disk that fills up; the address
// space limit a machine that will not hand out a large block at once; the expected length is the one the
// installer's size probe would give.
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

bool setLimit(int resource, const QByteArray &value)
{
    bool ok = false;
    const rlim_t limit = rlim_t(value.toLongLong(&ok));
    const rlimit bound{limit, limit};
    return ok && setrlimit(resource, &bound) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: httpdownload <url> <file> [--file-size-limit=<bytes>] "
                             "[--address-space-limit=<bytes>] [--expected-bytes=<bytes>]\n");
        return 2;
    }
    qint64 expectedBytes = 0;
    for (int i = 3; i < argc; ++i) {
        const QByteArray option(argv[i]);
        const int equals = option.indexOf('=');
        const QByteArray name = option.left(equals);
        const QByteArray value = option.mid(equals + 1);
        bool ok = true;
        if (name == "--file-size-limit") {
            // Past the limit a write fails (EFBIG) instead of the signal ending the process, as on a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            ok = setLimit(RLIMIT_FSIZE, value);
        } else if (name == "--address-space-limit") {
            ok = setLimit(RLIMIT_AS, value);
        } else if (name == "--expected-bytes") {
            expectedBytes = value.toLongLong(&ok);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "httpdownload: bad option %s\n", argv[i]);
            return 2;
        }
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
    request.downloadSettings.expectedBytes = expectedBytes;
    request.bindSlot(Wirelet::DownloadFileFinished, &outcome, "1onDownloadSuccess(QString)")
        .bindSlot(Wirelet::DownloadFileError, &outcome, "1onDownloadFailed(QString)");
    request.exec();
    app.exec();

    std::printf("seconds=%.3f idle_rss_kib=%lld peak_rss_kib=%lld\n", clock.nsecsElapsed() / 1e9, idle,
                statusKiB("VmHWM"));
    return outcome.exitCode;
}

#include "httpdownload.moc"
