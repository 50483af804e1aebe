// Hashes one file the way the installer checks its package (held open, read through its descriptor) and
// prints "<digest> <seconds>".
// Usage: md5file <path> events|plain|qt
//   events: fileMd5 of the held file with the event loop run between blocks (the engine path)
//   plain:  the same without events (the plain download path)
//   qt:     Qt's own MD5 over the same 8192-byte blocks, for comparison

#include "core/filedigest.h"
#include "platform/heldfile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTextStream>

#include <memory>

static QString qtMd5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    char block[8192];
    qint64 read;
    while ((read = file.read(block, sizeof block)) > 0)
        hash.addData(block, int(read));
    return QString::fromLatin1(hash.result().toHex());
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = argv[2];

    // A window on screen, as when the installer hashes its package behind the downloading window.
    QLabel window(QStringLiteral("hashing"));
    window.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    QString digest;
    if (mode == "qt") {
        digest = qtMd5(path);
    } else {
        // Opening is part of the check the installer makes, so it is timed too.
        const std::shared_ptr<Platform::HeldFile> package = Platform::HeldFile::open(path);
        digest = package ? fileMd5(*package, mode == "events") : QString();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    QTextStream(stdout) << digest << ' ' << QString::number(seconds, 'f', 3) << '\n';
    return digest.isEmpty() ? 1 : 0;
}
