#include "filedigest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qint64 kEventInterval = 8; // milliseconds

} // namespace

QString fileMd5(const QString &path, bool processEvents)
{
    QFile file(path);
    // Unbuffered: every block goes straight from the file into the digest, without a copy in between.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QString();

    // OpenSSL's MD5 is the assembly one, a little faster on large packages than Qt's portable one.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return QString();

    // Handling events costs far more than hashing one block; handled every 8 ms they keep the window
    // just as live without halving the throughput.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    char block[8192];
    for (;;) {
        const qint64 read = file.read(block, sizeof block);
        if (read < 0)
            return QString(); // a read error is no digest of the file
        if (read == 0)
            break;
        EVP_DigestUpdate(context.get(), block, size_t(read));
        if (processEvents && sinceEvents.elapsed() >= kEventInterval) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    file.close();

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool sameDigest(const QString &computed, const QString &configured)
{
    const QString ours = computed.trimmed();
    return !ours.isEmpty() && ours.compare(configured.trimmed(), Qt::CaseInsensitive) == 0;
}

bool isDownloadComplete(const QString &path, qint64 expectedSize, const QString &md5, bool processEvents)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    file.close();

    if (size > expectedSize) {
        QFile::remove(path);
        return false;
    }
    if (size < expectedSize)
        return false;
    return sameDigest(fileMd5(path, processEvents), md5);
}
