#include "engine/enginepartial.h"

#include "platform/privatefolder.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace EnginePartial {

namespace {

constexpr quint16 kVersion = 1;
constexpr qint64 kBlockLength = 16 * 1024;
// A control file holds one bit per piece: far below this for any package; a larger file is none of ours.
constexpr qint64 kMaxControlFileSize = 16 * 1024 * 1024;

// Reads big-endian numbers from the front of the bytes; once a read runs past the end, every read fails.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : bytes(bytes) {}

    template<typename T>
    bool read(T *value)
    {
        if (!take(sizeof(T)))
            return false;
        *value = qFromBigEndian<T>(bytes.constData() + pos - sizeof(T));
        return true;
    }
    bool read(qint64 length, QByteArray *value)
    {
        if (length < 0 || !take(length))
            return false;
        *value = bytes.mid(int(pos - length), int(length));
        return true;
    }

private:
    bool take(qint64 n)
    {
        if (pos + n > bytes.size())
            return false;
        pos += n;
        return true;
    }

    const QByteArray &bytes;
    qint64 pos = 0;
};

// For a >= 0 and b > 0, without the overflow of (a + b - 1) / b near the top of the range: the numbers come
// from a file on disk, which may hold anything.
qint64 ceilDiv(qint64 a, qint64 b)
{
    return a / b + (a % b != 0 ? 1 : 0);
}

// Whether no bit past the first `used` ones is set: the engine leaves the spare bits of a bitfield's last byte
// clear, so a field with one set is not one it wrote.
bool spareBitsClear(const QByteArray &bitfield, qint64 used)
{
    for (qint64 bit = used; bit < qint64(bitfield.size()) * 8; ++bit) {
        if (quint8(bitfield.at(int(bit / 8))) & (0x80u >> (bit % 8)))
            return false;
    }
    return true;
}

// How many bits from the first (the highest bit of the first byte) are set in a row.
qint64 leadingSetBits(const QByteArray &bitfield)
{
    qint64 count = 0;
    for (const char byte : bitfield) {
        for (int bit = 7; bit >= 0; --bit) {
            if (!(quint8(byte) & (1u << bit)))
                return count;
            ++count;
        }
    }
    return count;
}

// The leading finished blocks of the unfinished piece `index` among the ones recorded after the bitfield, in
// bytes; 0 when that piece is not among them or its record does not fit the piece.
qint64 unfinishedPieceLead(Reader &reader, qint64 index, qint64 pieceLength)
{
    quint32 count = 0;
    if (!reader.read(&count))
        return 0;
    for (quint32 i = 0; i < count; ++i) {
        quint32 pieceIndex = 0;
        quint32 length = 0;
        quint32 bitfieldLength = 0;
        QByteArray bitfield;
        if (!reader.read(&pieceIndex) || !reader.read(&length) || !reader.read(&bitfieldLength)
            || !reader.read(bitfieldLength, &bitfield))
            return 0;
        if (pieceIndex != index)
            continue;
        const qint64 blocks = ceilDiv(length, kBlockLength);
        if (length != pieceLength || bitfieldLength != ceilDiv(blocks, 8) || !spareBitsClear(bitfield, blocks))
            return 0;
        return qMin<qint64>(leadingSetBits(bitfield) * kBlockLength, length);
    }
    return 0;
}

} // namespace

QString controlFilePath(const QString &filePath)
{
    return filePath + QStringLiteral(".aria2");
}

qint64 wholePrefix(const QByteArray &control, qint64 packageLength)
{
    Reader reader(control);
    quint16 version = 0;
    quint32 extension = 0;
    quint32 infoHashLength = 0;
    quint32 pieceLength = 0;
    quint64 totalLength = 0;
    quint64 uploadLength = 0;
    quint32 bitfieldLength = 0;
    QByteArray bitfield;
    // A download from a web address has no info hash.
    if (!reader.read(&version) || version != kVersion || !reader.read(&extension) || !reader.read(&infoHashLength)
        || infoHashLength != 0 || !reader.read(&pieceLength) || !reader.read(&totalLength)
        || !reader.read(&uploadLength) || !reader.read(&bitfieldLength))
        return 0;
    const qint64 total = qint64(totalLength);
    if (pieceLength == 0 || total <= 0 || (packageLength > 0 && total != packageLength))
        return 0;
    const qint64 pieces = ceilDiv(total, pieceLength);
    if (bitfieldLength != ceilDiv(pieces, 8) || !reader.read(bitfieldLength, &bitfield)
        || !spareBitsClear(bitfield, pieces))
        return 0;
    const qint64 finished = qMin(leadingSetBits(bitfield), pieces);
    if (finished == pieces)
        return total;
    const qint64 thisPiece = qMin<qint64>(pieceLength, total - finished * pieceLength);
    return finished * pieceLength + unfinishedPieceLead(reader, finished, thisPiece);
}

qint64 keepWholePrefix(const QString &filePath, qint64 packageLength)
{
    const QString controlPath = controlFilePath(filePath);
    if (!QFileInfo(controlPath).exists() && !QFileInfo(controlPath).isSymLink())
        return -1;
    qint64 prefix = 0;
    QFile control(controlPath);
    if (Platform::openWithoutFollowing(control, QIODevice::ReadOnly) && control.size() <= kMaxControlFileSize)
        prefix = wholePrefix(control.read(kMaxControlFileSize), packageLength);
    control.close();

    QFile package(filePath);
    if (QFileInfo(filePath).exists() && Platform::openWithoutFollowing(package, QIODevice::ReadWrite)) {
        prefix = qMin(prefix, package.size());
        if (!package.resize(prefix)) {
            // A file that keeps its gaps must not be continued: it goes, and the download starts afresh.
            package.close();
            QFile::remove(filePath);
            prefix = 0;
        }
    } else {
        prefix = 0;
    }
    package.close();
    QFile::remove(controlPath);
    return prefix;
}

} // namespace EnginePartial
