/*
 * Checks QAESEncryption's decryption, padding removal and key schedule against published vectors
 * and against OpenSSL encryption. Every test is data-driven: each _data slot adds rows and QtTest
 * runs the paired slot once per row. Rows pass levels and modes as plain ints, 0 to 2 for 128, 192
 * and 256-bit keys and 0 to 3 for ECB, CBC, CFB and OFB, so out-of-range values can be fed in as
 * well. decryptData leaves padding in place; stripPadding removes it separately, as matchesOpenSsl
 * does after decrypting OpenSSL's output.
 */
#include <QRandomGenerator>
#include <QtTest>

#include <openssl/evp.h>

#include "buildsettings.h"
#include "core/qaesencryption.h"

namespace {

using Aes = QAESEncryption;

// Turns hex text into the bytes it spells, so the vectors read as in the published tables.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// NIST SP 800-38A example material (F.2, F.3, F.4).
const QByteArray kNistKey128 = hex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray kNistKey256 = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray kNistIv = hex("000102030405060708090a0b0c0d0e0f");
// Four 16-byte blocks; each cipher text below is this text encrypted with kNistIv under
// kNistKey128, or kNistKey256 for kCbc256, in its named mode.
const QByteArray kNistPlain = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                  "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const QByteArray kCbc128 = hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                               "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
const QByteArray kCbc256 = hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                               "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
const QByteArray kCfb128 = hex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
                               "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
const QByteArray kOfb128 = hex("3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
                               "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e");
const QByteArray kEcb128 = hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                               "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");

// Rows are levels 0 to 2, columns modes 0 to 3 in the order ECB, CBC, CFB, OFB, matching the ints
// the test rows use; callers must keep both in range.
const EVP_CIPHER *evpCipher(int level, int mode)
{
    static const EVP_CIPHER *(*const table[3][4])() = {
        {EVP_aes_128_ecb, EVP_aes_128_cbc, EVP_aes_128_cfb128, EVP_aes_128_ofb},
        {EVP_aes_192_ecb, EVP_aes_192_cbc, EVP_aes_192_cfb128, EVP_aes_192_ofb},
        {EVP_aes_256_ecb, EVP_aes_256_cbc, EVP_aes_256_cfb128, EVP_aes_256_ofb},
    };
    return table[level][mode]();
}

// Reference encryption by OpenSSL, the same way the configuration service produces its payload.
QByteArray evpEncrypt(int level, int mode, const QByteArray &plain, const QByteArray &key, const QByteArray &iv,
                      bool pkcs7)
{
    // out has room for plain plus 32 bytes, more than the one 16-byte block PKCS#7 can add (17
    // bytes become 32). The && chain stops at the first OpenSSL step that fails, and any failure
    // gives an empty array; ECB gets no vector.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size() + 32, Qt::Uninitialized);
    int len = 0;
    int tail = 0;
    const bool ok = EVP_EncryptInit_ex(ctx, evpCipher(level, mode), nullptr,
                                       reinterpret_cast<const uchar *>(key.constData()),
                                       mode == Aes::ECB ? nullptr : reinterpret_cast<const uchar *>(iv.constData()))
        && EVP_CIPHER_CTX_set_padding(ctx, pkcs7 ? 1 : 0)
        && EVP_EncryptUpdate(ctx, reinterpret_cast<uchar *>(out.data()), &len,
                             reinterpret_cast<const uchar *>(plain.constData()), plain.size())
        && EVP_EncryptFinal_ex(ctx, reinterpret_cast<uchar *>(out.data()) + len, &tail);
    EVP_CIPHER_CTX_free(ctx);
    return ok ? out.left(len + tail) : QByteArray();
}

QByteArray randomBytes(QRandomGenerator &rng, int n)
{
    // Each byte is drawn from 0 to 255, and a generator seeded the same way gives the same bytes
    // on every run.
    QByteArray bytes(n, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(rng.bounded(256));
    return bytes;
}

} // namespace

class tst_Aes : public QObject
{
    Q_OBJECT

private slots:
    void fips197Ecb_data();
    void fips197Ecb();
    void decrypts_data();
    void decrypts();
    void emptyResult_data();
    void emptyResult();
    void longKeyUsesFirst32Bytes_data();
    void longKeyUsesFirst32Bytes();
    void stripPadding_data();
    void stripPadding();
    void matchesOpenSsl_data();
    void matchesOpenSsl();
};

void tst_Aes::fips197Ecb_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipherText");

    QTest::newRow("AES-128") << int(Aes::AES_128) << hex("000102030405060708090a0b0c0d0e0f")
                             << hex("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("AES-192") << int(Aes::AES_192) << hex("000102030405060708090a0b0c0d0e0f1011121314151617")
                             << hex("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("AES-256") << int(Aes::AES_256)
                             << hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                             << hex("8ea2b7ca516745bfeafc49904b496089");
}

void tst_Aes::fips197Ecb()
{
    QFETCH(int, level);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipherText);

    // The expected output is the whole block even though PKCS7 is passed, because decryptData
    // strips no padding.
    QCOMPARE(Aes::decryptData(level, Aes::ECB, cipherText, key, QByteArray(), Aes::PKCS7),
             hex("00112233445566778899aabbccddeeff"));
}

void tst_Aes::decrypts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("cipherText");
    QTest::addColumn<QByteArray>("plainText");

    QTest::newRow("CBC AES-128") << 0 << 1 << kNistKey128 << kNistIv << kCbc128 << kNistPlain;
    QTest::newRow("CBC AES-256") << 2 << 1 << kNistKey256 << kNistIv << kCbc256 << kNistPlain;
    QTest::newRow("CFB128 AES-128") << 0 << 2 << kNistKey128 << kNistIv << kCfb128 << kNistPlain;
    QTest::newRow("OFB AES-128") << 0 << 3 << kNistKey128 << kNistIv << kOfb128 << kNistPlain;
    QTest::newRow("ECB AES-128") << 0 << 0 << kNistKey128 << kNistIv << kEcb128 << kNistPlain;

    // Stream-like modes keep a partial last block.
    QTest::newRow("CFB 20 bytes") << 0 << 2 << kNistKey128 << kNistIv << kCfb128.left(20) << kNistPlain.left(20);
    QTest::newRow("OFB 20 bytes") << 0 << 3 << kNistKey128 << kNistIv << kOfb128.left(20) << kNistPlain.left(20);
    // Shorter than one block, CFB still gives all 5 bytes.
    QTest::newRow("CFB 5 bytes") << 0 << 2 << kNistKey128 << kNistIv << kCfb128.left(5) << kNistPlain.left(5);

    // Block modes drop a trailing partial block.
    QTest::newRow("CBC 20 bytes") << 0 << 1 << kNistKey128 << kNistIv << kCbc128.left(20) << kNistPlain.left(16);
    // 20 bytes of CBC hold one whole block and give 16; 63 bytes of ECB hold three and give 48.
    QTest::newRow("ECB 63 bytes") << 0 << 0 << kNistKey128 << kNistIv << kEcb128.left(63) << kNistPlain.left(48);

    // ECB never looks at the vector.
    for (int n : {0, 15, 17})
        QTest::addRow("ECB with %d-byte vector", n)
            << 0 << 0 << kNistKey128 << QByteArray(n, 'v') << kEcb128 << kNistPlain;

    // Unknown key sizes work as AES-128; key bytes beyond the 16 in use are ignored.
    QTest::newRow("KeySize 7") << 7 << 1 << kNistKey128 << kNistIv << kCbc128 << kNistPlain;
    QTest::newRow("KeySize -1") << -1 << 3 << kNistKey128 << kNistIv << kOfb128 << kNistPlain;
    QTest::newRow("KeySize 7, longer key") << 7 << 1 << kNistKey128 + "tail" << kNistIv << kCbc128 << kNistPlain;
}

void tst_Aes::decrypts()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, cipherText);
    QFETCH(QByteArray, plainText);

    // The padding selector passed in never changes what comes out.
    for (int padding : {0, 1, 2, 9})
        QCOMPARE(Aes::decryptData(level, mode, cipherText, key, iv, padding), plainText);
}

void tst_Aes::emptyResult_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("data");

    const char *names[] = {"ECB", "CBC", "CFB", "OFB"};
    // CBC to OFB only, since ECB ignores the vector: n = 0 gives an empty vector, 15 gives 15
    // bytes, and 17 gives kNistIv's 16 bytes plus one 'x', so no vector here is 16 bytes long.
    // names is indexed by mode, ECB at 0.
    for (int mode = Aes::CBC; mode <= Aes::OFB; ++mode)
        for (int n : {0, 15, 17})
            QTest::addRow("%s with %d-byte vector", names[mode], n)
                << 0 << mode << kNistKey128 << kNistIv.left(n) + QByteArray(n > 16 ? 1 : 0, 'x') << kCbc128;

    // Modes outside 0 to 3 give nothing.
    QTest::newRow("mode 4") << 0 << 4 << kNistKey128 << kNistIv << kCbc128;
    QTest::newRow("mode -1") << 0 << -1 << kNistKey128 << kNistIv << kCbc128;

    // Empty input decrypts to empty in every mode, here at AES-256.
    for (int mode = Aes::ECB; mode <= Aes::OFB; ++mode)
        QTest::addRow("%s empty data", names[mode]) << 2 << mode << kNistKey256 << kNistIv << QByteArray();

    // A key shorter than the key size needs gives nothing rather than reading bytes that are not there.
    QTest::newRow("AES-128, 15-byte key") << 0 << 1 << kNistKey128.left(15) << kNistIv << kCbc128;
    QTest::newRow("AES-192, 23-byte key") << 1 << 1 << kNistKey256.left(23) << kNistIv << kCbc128;
    QTest::newRow("AES-256, 31-byte key") << 2 << 3 << kNistKey256.left(31) << kNistIv << kCbc128;
    // AES-256 needs 32 key bytes; 16 are too few, even in ECB, which otherwise ignores little.
    QTest::newRow("AES-256, 16-byte key") << 2 << 0 << kNistKey128 << kNistIv << kCbc128;
    QTest::newRow("empty key") << 0 << 0 << QByteArray() << kNistIv << kCbc128;
}

void tst_Aes::emptyResult()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, data);

    const QByteArray result = Aes::decryptData(level, mode, data, key, iv, Aes::PKCS7);
    QVERIFY(result.isEmpty());
}

// Tails of 32 bytes appended to the 32-byte key, from all zeros to text; none of them may change
// the result.
void tst_Aes::longKeyUsesFirst32Bytes_data()
{
    QTest::addColumn<QByteArray>("tail");

    QTest::newRow("zeros") << QByteArray(32, '\0');
    QTest::newRow("0xff") << QByteArray(32, '\xff');
    QTest::newRow("key repeated") << kNistKey256;
    QTest::newRow("text") << QByteArray("0123456789abcdef0123456789abcdef");
}

void tst_Aes::longKeyUsesFirst32Bytes()
{
    QFETCH(QByteArray, tail);

    const QByteArray key = kNistKey256 + tail;
    QCOMPARE(Aes::decryptData(Aes::AES_256, Aes::CBC, kCbc256, key, kNistIv, Aes::PKCS7), kNistPlain);

    // The unused bytes trail the 240-byte schedule untouched.
    Aes aes(Aes::AES_256, Aes::CBC, Aes::PKCS7);
    // AES-256 expands to 15 round keys of 16 bytes, 240 in all; with a 64-byte key the result is
    // 240 + 32 = 272 bytes, and its first 240 equal the schedule of the 32-byte key alone.
    const QByteArray schedule = aes.buildRoundKeys(key);
    QCOMPARE(schedule.size(), 240 + 32);
    QCOMPARE(schedule.left(240), aes.buildRoundKeys(kNistKey256));
    QCOMPARE(schedule.mid(240), tail);
}

void tst_Aes::stripPadding_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");

    // Selectors by row name: 1 for PKCS#7, 2 for ISO (0x80 then zeros), 0 for trailing zeros; any
    // other value returns the data unchanged.
    const QByteArray fifteen(15, 'a');
    // PKCS#7 reads only the last byte as a count: 0x10 removes all 16 bytes, while 0x11 asks for
    // more than the 16 there and 0x00 for none, so both leave the data whole.
    QTest::newRow("PKCS#7 full block of 0x10") << 1 << fifteen + '\x10' << QByteArray();
    QTest::newRow("PKCS#7 0x11 longer than data") << 1 << fifteen + '\x11' << fifteen + '\x11';
    QTest::newRow("PKCS#7 0x00") << 1 << fifteen + '\0' << fifteen + '\0';
    // As a signed char 0x90 is negative, so nothing is removed.
    QTest::newRow("PKCS#7 0x90 negative") << 1 << fifteen + '\x90' << fifteen + '\x90';
    // Only the last byte counts: 0x03 removes the three bytes 07 01 03 without checking that they
    // all equal 3.
    QTest::newRow("PKCS#7 values not compared") << 1 << QByteArray("abcd\x07\x01\x03") << QByteArray("abcd");
    QTest::newRow("PKCS#7 one byte") << 1 << QByteArray("ab\x01") << QByteArray("ab");
    QTest::newRow("PKCS#7 empty") << 1 << QByteArray() << QByteArray();

    // ISO drops trailing zeros and then one 0x80; without an 0x80 before them, as in all zeros or
    // 41 42 00, nothing is removed.
    QTest::newRow("ISO 41 80 00 00") << 2 << hex("41800000") << hex("41");
    QTest::newRow("ISO 41 80") << 2 << hex("4180") << hex("41");
    QTest::newRow("ISO lone 80") << 2 << hex("80") << QByteArray();
    QTest::newRow("ISO all zero") << 2 << hex("000000") << hex("000000");
    QTest::newRow("ISO 41 42") << 2 << hex("4142") << hex("4142");
    QTest::newRow("ISO 41 42 00") << 2 << hex("414200") << hex("414200");
    QTest::newRow("ISO empty") << 2 << QByteArray() << QByteArray();

    // Zero padding drops every trailing zero byte and keeps inner ones, so all zeros become empty.
    QTest::newRow("zeros 41 00 00") << 0 << hex("410000") << hex("41");
    QTest::newRow("zeros inner kept") << 0 << hex("41004200") << hex("410042");
    QTest::newRow("zeros all zero") << 0 << hex("00000000") << QByteArray();
    QTest::newRow("zeros none") << 0 << hex("4142") << hex("4142");
    QTest::newRow("zeros empty") << 0 << QByteArray() << QByteArray();

    // Selectors 3 and -1 match no scheme and leave the data as it is, even where PKCS#7 or zero
    // padding would strip.
    QTest::newRow("selector 3") << 3 << fifteen + '\x01' << fifteen + '\x01';
    QTest::newRow("selector -1") << -1 << hex("410000") << hex("410000");
}

void tst_Aes::stripPadding()
{
    QFETCH(int, padding);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);

    QCOMPARE(Aes::stripPadding(data, padding), expected);
}

void tst_Aes::matchesOpenSsl_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("pkcs7");

    // The configuration payload: AES-256-CBC with PKCS#7, the key and vector texts' characters as bytes.
    const QByteArray settingsKey(BuildSettings::aesKey);
    const QByteArray settingsIv(BuildSettings::aesIv);
    // Lengths around the 16-byte block edge: PKCS#7 turns 15 bytes into 16, 16 into 32 and 0 into
    // one full block of padding.
    for (int length : {0, 1, 15, 16, 17, 100, 4096})
        QTest::addRow("settings CBC-256 PKCS#7 %d", length)
            << 2 << 1 << settingsKey << settingsIv << length << true;

    // A fixed seed keeps keys, vectors and row names the same on every run.
    QRandomGenerator rng(0x5eed);
    const char *modeNames[] = {"ECB", "CBC", "CFB", "OFB"};
    for (int level = 0; level <= 2; ++level) {
        for (int mode = Aes::ECB; mode <= Aes::OFB; ++mode) {
            // The key length fits the level: 16, 24 or 32 bytes.
            const QByteArray key = randomBytes(rng, 16 + 8 * level);
            const QByteArray iv = randomBytes(rng, 16);
            // With padding off, OpenSSL refuses ECB and CBC input that is not whole blocks, so
            // those modes get multiples of 16; CFB and OFB take any length.
            const bool wholeBlocks = mode == Aes::ECB || mode == Aes::CBC;
            const QList<int> lengths = wholeBlocks ? QList<int>{16, 64, 1024} : QList<int>{1, 15, 16, 33, 1000};
            for (int length : lengths)
                QTest::addRow("AES-%d %s %d", 128 + 64 * level, modeNames[mode], length)
                    << level << mode << key << iv << length << false;
        }
    }
}

void tst_Aes::matchesOpenSsl()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(int, length);
    QFETCH(bool, pkcs7);

    // Seed from the row: length 16, level 0, mode 1 gives 16 * 31 + 0 * 7 + 1 = 497.
    QRandomGenerator rng(quint32(length * 31 + level * 7 + mode));
    const QByteArray plain = randomBytes(rng, length);
    const int keyBytes = 16 + 8 * level;
    // OpenSSL reads as many key bytes as the cipher needs, so it gets exactly those, while
    // decryptData gets the whole key.
    const QByteArray cipherText = evpEncrypt(level, mode, plain, key.left(keyBytes), iv, pkcs7);
    // Empty cipher text is accepted only for length 0; any other empty result means an OpenSSL
    // step failed.
    QVERIFY(!cipherText.isEmpty() || length == 0);

    // The ISO selector changes nothing here because decryptData leaves padding; PKCS#7 is then
    // removed by stripPadding, so 17 bytes come back from 32.
    QByteArray decrypted = Aes::decryptData(level, mode, cipherText, key, iv, Aes::ISO);
    if (pkcs7)
        decrypted = Aes::stripPadding(decrypted, Aes::PKCS7);
    QCOMPARE(decrypted, plain);
}

// No application object is made, as none of these tests needs an event loop.
QTEST_APPLESS_MAIN(tst_Aes)
#include "tst_aes.moc"
