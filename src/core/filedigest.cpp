#include "filedigest.h"

#include "platform/heldfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {
constexpr qint64 kEventInterval = 8; // milliseconds
}

QString fileMd5(const Platform::HeldFile &file, bool processEvents)
{
    // OpenSSL's MD5 is the assembly one, a little faster on large packages than Qt's portable one.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return QString();

    // Handling events costs far more than hashing one block; handled every 8 ms they keep the window
    // just as live without halving the throughput.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    char block[8192];
    // By offset: events handled between blocks never move where the next block is read from.
    for (qint64 offset = 0;;) {
        const qint64 read = file.readAt(offset, block, qint64(sizeof block));
        if (read < 0)
            return QString(); // a read error is no digest of the file
        if (read == 0)
            break;
        offset += read;
        EVP_DigestUpdate(context.get(), block, size_t(read));
        if (processEvents && sinceEvents.elapsed() >= kEventInterval) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }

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

std::shared_ptr<Platform::HeldFile> completePackage(const QString &path, qint64 expectedSize, const QString &md5,
                                                    bool processEvents)
{
    const std::shared_ptr<Platform::HeldFile> file = Platform::HeldFile::open(path);
    if (!file)
        return nullptr;
    const qint64 size = file->size();
    if (size > expectedSize) {
        QFile::remove(path);
        return nullptr;
    }
    if (size < expectedSize || !sameDigest(fileMd5(*file, processEvents), md5))
        return nullptr;
    return file;
}
