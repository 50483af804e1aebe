// What of a package file the download engine left is kept for a download that continues it from its end:
// the leading part its control file records as written, read from control files as the engine writes them,
// and from one the real engine left after giving up on a download it fetched over several connections.
#include "engine/enginepartial.h"
#include "support/packageserver.h"
#include "support/testdata.h"
#include "support/testengine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <limits>

namespace {

constexpr qint64 kPiece = 1024 * 1024;
constexpr qint64 kBlock = 16 * 1024;

template<typename T>
QByteArray bigEndian(T value)
{
    QByteArray bytes(int(sizeof(T)), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A bitfield with the given bits set, the first in the highest bit of the first byte.
QByteArray bits(const QList<int> &set, int count)
{
    QByteArray field(int((count + 7) / 8), '\0');
    for (const int bit : set)
        field[bit / 8] = char(quint8(field.at(bit / 8)) | (0x80u >> (bit % 8)));
    return field;
}

struct Unfinished {
    quint32 index;
    QList<int> blocks;
    int spare = 0;               // bits set past its last block
    bool wrongLength = false;    // its bitfield recorded one byte short of its blocks'
};

// The bits with `spare` more set past the first `used` ones, which the engine leaves clear.
QByteArray bitsWithSpare(QList<int> set, int used, int spare)
{
    for (int bit = used; bit < used + spare; ++bit)
        set << bit;
    return bits(set, used);
}

// The head of a control file for a download from a web address, up to its bitfield length (as recorded,
// whatever the bitfield that follows).
QByteArray head(quint64 total, quint32 bitfieldLength, quint16 version = 1, const QByteArray &infoHash = {})
{
    return bigEndian(version) + bigEndian(quint32(0)) + bigEndian(quint32(infoHash.size())) + infoHash
           + bigEndian(quint32(kPiece)) + bigEndian(total) + bigEndian(quint64(0)) + bigEndian(bitfieldLength);
}

// A control file as the engine writes it for a download from a web address; `spare` sets that many bits
// past the last piece.
QByteArray control(qint64 total, const QList<int> &pieces, const QList<Unfinished> &unfinished = {},
                   quint16 version = 1, const QByteArray &infoHash = {}, int spare = 0)
{
    const int count = int((total + kPiece - 1) / kPiece);
    const QByteArray field = bitsWithSpare(pieces, count, spare);
    QByteArray bytes = head(quint64(total), quint32(field.size()), version, infoHash) + field
                       + bigEndian(quint32(unfinished.size()));
    for (const Unfinished &piece : unfinished) {
        const qint64 length = qMin(kPiece, total - piece.index * kPiece);
        QByteArray blocks = bitsWithSpare(piece.blocks, int((length + kBlock - 1) / kBlock), piece.spare);
        if (piece.wrongLength)
            blocks.chop(1);
        bytes += bigEndian(piece.index) + bigEndian(quint32(length)) + bigEndian(quint32(blocks.size())) + blocks;
    }
    return bytes;
}

QList<int> firstN(int n)
{
    QList<int> list;
    for (int i = 0; i < n; ++i)
        list << i;
    return list;
}

} // namespace

class tst_EnginePartial : public QObject
{
    Q_OBJECT

private slots:
    void wholePrefix_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("packageLength");
        QTest::addColumn<qint64>("prefix");
        const qint64 total = 20 * kPiece;
        // Three connections, each a piece into its own part of the file, as the engine left one.
        QTest::newRow("pieces apart, the first unfinished")
            << control(total, {0, 5, 10}, {{1, firstN(31)}, {6, firstN(30)}, {11, firstN(30)}}) << total
            << kPiece + 31 * kBlock;
        QTest::newRow("a run of pieces") << control(total, {0, 1, 2, 7}) << total << 3 * kPiece;
        QTest::newRow("no first piece") << control(total, {1, 2}, {{0, {1, 2}}}) << total << qint64(0);
        QTest::newRow("unfinished piece not after the run") << control(total, {0}, {{2, firstN(10)}}) << total
                                                            << kPiece;
        QTest::newRow("a block missing in the unfinished piece") << control(total, {0}, {{1, {0, 1, 3}}}) << total
                                                                 << kPiece + 2 * kBlock;
        QTest::newRow("every piece") << control(total, firstN(20)) << total << total;
        // The last piece is shorter than the others; its blocks end with it.
        const qint64 odd = 2 * kPiece + 5000;
        QTest::newRow("short last piece, its block done") << control(odd, {0, 1}, {{2, {0}}}) << odd << odd;
        QTest::newRow("length not known") << control(total, {0, 1}) << qint64(0) << 2 * kPiece;
        QTest::newRow("another package's length") << control(total, {0, 1}) << total + 1 << qint64(0);
        QTest::newRow("an older version") << control(total, {0, 1}, {}, 0) << total << qint64(0);
        QTest::newRow("a torrent's") << control(total, {0, 1}, {}, 1, QByteArray(20, 'h')) << total << qint64(0);
        QTest::newRow("cut in its bitfield") << control(total, {0, 1}).left(30) << total << qint64(0);
        // What follows the bitfield is only ever a gain: a record cut short takes none of it.
        QTest::newRow("cut in its unfinished pieces") << control(total, {0}, {{1, firstN(8)}}).chopped(3) << total
                                                      << kPiece;
        // Spare bits the engine never sets: the record is not one it wrote, or (after the bitfield) takes no part.
        QTest::newRow("every piece, and spare bits set past the last") << control(total, firstN(20), {}, 1, {}, 2)
                                                                       << total << qint64(0);
        // Seven pieces: the bitfield's one byte has a single bit past the last piece.
        QTest::newRow("seven pieces, every one") << control(7 * kPiece, firstN(7)) << 7 * kPiece << 7 * kPiece;
        QTest::newRow("seven pieces, and the one spare bit set") << control(7 * kPiece, firstN(7), {}, 1, {}, 1)
                                                                 << 7 * kPiece << qint64(0);
        QTest::newRow("spare bits set past the last block of the unfinished piece")
            << control(odd, {0, 1}, {{2, {0}, 3}}) << odd << 2 * kPiece;
        QTest::newRow("an unfinished piece's bitfield of the wrong length")
            << control(total, {0}, {{1, firstN(40), 0, true}}) << total << kPiece;
        // Lengths from a damaged file: far past any package, or past what the file holds.
        const QByteArray tail = bits({0, 1}, 8) + bigEndian(quint32(0));
        QTest::newRow("a total length at the top of the range")
            << head(quint64(std::numeric_limits<qint64>::max()), 1) + tail << qint64(0) << qint64(0);
        QTest::newRow("a total length past the range") << head(~quint64(0) - 5, 1) + tail << qint64(0) << qint64(0);
        QTest::newRow("a bitfield length past the file") << head(quint64(total), ~quint32(0)) + tail << total
                                                         << qint64(0);
        QTest::newRow("empty") << QByteArray() << total << qint64(0);
        QTest::newRow("not a control file") << QByteArray("#!/bin/sh\nexit 0\n") << total << qint64(0);
    }
    void wholePrefix()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, packageLength);
        QFETCH(qint64, prefix);
        QCOMPARE(EnginePartial::wholePrefix(bytes, packageLength), prefix);
    }

    // The file on disk is cut back to that part and the control file goes; a file without one stays as it is.
    void keepWholePrefix_data()
    {
        QTest::addColumn<QString>("controlFile"); // "none", "written", "garbage", "oversized"
        QTest::addColumn<bool>("cutShort");       // the package file ends inside piece 1
        QTest::addColumn<qint64>("kept");
        QTest::addColumn<qint64>("length");       // the file's length afterwards
        const qint64 onDisk = 6 * kPiece;
        QTest::newRow("no control file") << "none" << false << qint64(-1) << onDisk;
        QTest::newRow("a control file") << "written" << false << 2 * kPiece << 2 * kPiece;
        QTest::newRow("an unreadable control file") << "garbage" << false << qint64(0) << qint64(0);
        // A control file far larger than any the engine writes: not read at all.
        QTest::newRow("an oversized control file") << "oversized" << false << qint64(0) << qint64(0);
        // The package lost its end since: only what it still holds of the recorded part is kept.
        QTest::newRow("a package shorter than the recorded part") << "written" << true << kPiece + 1000
                                                                  << kPiece + 1000;
    }
    void keepWholePrefix()
    {
        QFETCH(QString, controlFile);
        QFETCH(bool, cutShort);
        QFETCH(qint64, kept);
        QFETCH(qint64, length);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("package_1.0.exe"));
        const QByteArray package = TestData::pattern(int(8 * kPiece));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Pieces 0, 1 and 5 written; 2 to 4 a gap.
            QCOMPARE(file.write(package.left(int(2 * kPiece))), 2 * kPiece);
            QVERIFY(file.seek(5 * kPiece));
            QCOMPARE(file.write(package.mid(int(5 * kPiece), int(kPiece))), kPiece);
            if (cutShort)
                QVERIFY(file.resize(kPiece + 1000));
        }
        const QByteArray before = TestData::fileContent(path);
        const QString controlPath = EnginePartial::controlFilePath(path);
        QCOMPARE(controlPath, path + QStringLiteral(".aria2"));
        if (controlFile != QLatin1String("none")) {
            QByteArray bytes = controlFile == QLatin1String("garbage") ? QByteArray("not one")
                                                                        : control(8 * kPiece, {0, 1, 5});
            if (controlFile == QLatin1String("oversized"))
                bytes += QByteArray(17 * 1024 * 1024, '\0');
            QFile file(controlPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }

        QCOMPARE(EnginePartial::keepWholePrefix(path, 8 * kPiece), kept);
        QCOMPARE(QFileInfo(path).size(), length);
        QCOMPARE(TestData::fileContent(path), controlFile == QLatin1String("none") ? before : package.left(int(length)));
        QVERIFY(!QFile::exists(controlPath));
    }

    // The real engine fetches a package over three connections, each into its own part of the file, until the
    // server goes away: the file it leaves holds gaps, and what is kept of it is the package's own beginning.
    void leftByTheEngine()
    {
        QString why;
        QVERIFY2(TestEngine::start(&why), qPrintable(why));
        PackageServer server;
        QVERIFY(server.isListening());
        const QByteArray package = TestData::pattern(int(12 * kPiece));
        server.addResource(QStringLiteral("/package.exe"), package);
        PackageServer::Faults slow;
        slow.bytesPerSecond = 2 * kPiece; // each connection: seconds for its part, so all three are under way
        server.setFaults(QStringLiteral("/package.exe"), slow);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QJsonObject options{{QStringLiteral("dir"), dir.path()},
                                  {QStringLiteral("out"), QStringLiteral("package.exe")},
                                  {QStringLiteral("split"), QStringLiteral("3")},
                                  {QStringLiteral("max-connection-per-server"), QStringLiteral("3")},
                                  {QStringLiteral("max-tries"), QStringLiteral("1")}};
        const QString gid = TestEngine::call(QStringLiteral("aria2.addUri"),
                                             {QJsonArray{server.url(QStringLiteral("/package.exe"))}, options},
                                             engineSecret())
                                .value(QStringLiteral("result"))
                                .toString();
        QVERIFY(!gid.isEmpty());
        const auto status = [&gid] {
            return TestEngine::call(QStringLiteral("aria2.tellStatus"), {gid}, engineSecret())
                .value(QStringLiteral("result"))
                .toObject();
        };
        QVERIFY(QTest::qWaitFor(
            [&] { return status().value(QStringLiteral("completedLength")).toString().toLongLong() >= 4 * kPiece; },
            30000));
        QVERIFY(server.goAway());
        QVERIFY(QTest::qWaitFor([&] { return status().value(QStringLiteral("status")).toString() == "error"; }, 30000));

        const QString path = dir.filePath(QStringLiteral("package.exe"));
        const QByteArray left = TestData::fileContent(path);
        const qint64 kept = EnginePartial::keepWholePrefix(path, package.size());
        qInfo("the engine left %d bytes on disk (%d requests); %lld kept", left.size(), server.requestCount(), kept);
        // Its file's length is no place to continue from: the bytes before it are not all the package's.
        QVERIFY(left.size() > kept);
        QVERIFY(left != package.left(left.size()));
        QVERIFY(kept >= kPiece);
        QCOMPARE(TestData::fileContent(path), package.left(int(kept)));
        QVERIFY(!QFile::exists(EnginePartial::controlFilePath(path)));
    }
};

KW_ENGINE_TEST_MAIN(tst_EnginePartial)
#include "tst_enginepartial.moc"
