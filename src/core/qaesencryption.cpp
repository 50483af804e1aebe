/*
 * Decrypts byte arrays with AES in ECB, CBC, CFB or OFB mode; padding is removed afterwards by the
 * separate static stripPadding. decodeData expands the key once with buildRoundKeys, then hands
 * each 16-byte block to invCipher or, for CFB and OFB, to cipher. Those two point the member state
 * at a local copy of the block, so the round steps (addRoundKey, subBytes, shiftRows, mixColumns
 * and their inverses) work on it in place, and they reset it to null before returning. The round
 * steps may therefore only run inside cipher or invCipher. The constructor copies the substitution
 * and round-constant tables into each object.
 */
#include "qaesencryption.h"

#include <cstring>

namespace {

// Copied into sbox by the constructor; subBytes and buildRoundKeys replace a byte b with entry b.
const quint8 kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// Copied into rsbox, where invSubBytes looks bytes up. invCipher only undoes cipher while this
// table maps each kSbox entry back to its index.
const quint8 kInvSbox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d,
};

// Entry 0 is never read (the schedule indexes it with i / Nk, which starts at 1); entries 11 to 13
// go beyond what AES-128 needs and are never reached either.
const quint8 kRcon[14] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36, 0x6c, 0xd8, 0xab};

// Doubles x in the field: shift left and, when the top bit falls off, fold in 0x1b. For example
// 0x57 gives 0xae, and 0x80 gives 0x00 ^ 0x1b = 0x1b.
inline quint8 xtime(quint8 x)
{
    return quint8((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
quint8 gmul(quint8 a, quint8 b)
{
    // Shift-and-add over the bits of b, low bit first, with at most eight passes. Tracing
    // gmul(0x57, 0x13): bit 0 adds 0x57, bit 1 adds xtime(0x57) = 0xae and bit 4 adds 0x07 (0x57
    // doubled four times), giving 0x57 ^ 0xae ^ 0x07 = 0xfe.
    quint8 product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return product;
}

// Byte-wise XOR over the length of the shorter operand.
QByteArray xorBytes(const QByteArray &a, const QByteArray &b)
{
    // Truncating to the shorter length is what lets CFB and OFB end on a partial block: 10 data
    // bytes against a 16-byte keystream block give 10 bytes.
    const int n = qMin(a.size(), b.size());
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = char(a.at(i) ^ b.at(i));
    return out;
}

} // namespace

// state stays null except while cipher or invCipher runs. Nb and blockLen fix one 16-byte block of
// four 4-byte columns.
QAESEncryption::QAESEncryption(int level, int mode, int padding)
    : Nb(4), blockLen(16), level(level), mode(mode), padding(padding), state(nullptr)
{
    std::memcpy(sbox, kSbox, sizeof sbox);
    std::memcpy(rsbox, kInvSbox, sizeof rsbox);
    std::memcpy(rcon, kRcon, sizeof rcon);

    // Nk is the key length in 4-byte words and Nr the round count; AES-256, for example, needs a
    // 32-byte key and 15 round keys.
    switch (level) {
    case AES_192:
        Nk = 6;
        Nr = 12;
        break;
    case AES_256:
        Nk = 8;
        Nr = 14;
        break;
    default:
        Nk = 4;
        Nr = 10;
        break;
    }
}

QAESEncryption::~QAESEncryption() = default;

QByteArray QAESEncryption::decryptData(int level, int mode, const QByteArray &data, const QByteArray &key,
                                       const QByteArray &iv, int padding)
{
    // A fresh object per call, so no tables or state pointer are shared between calls.
    QAESEncryption aes(level, mode, padding);
    return aes.decodeData(data, key, iv);
}

QByteArray QAESEncryption::buildRoundKeys(const QByteArray &key)
{
    // Reading past a short key would take bytes that are not there; such a key yields no schedule.
    if (key.size() < 4 * Nk)
        return QByteArray();

    // Each new word is inserted right after the schedule so far, so any key bytes beyond 4*Nk end up
    // behind the schedule and never take part.
    QByteArray roundKey = key;
    // One 4-byte word per column for each of the Nr + 1 round keys. AES-128 needs 44 words (176
    // bytes), so the loop appends words 4 to 43 after the 16-byte key.
    const int words = Nb * (Nr + 1);
    for (int i = Nk; i < words; ++i) {
        quint8 temp[4];
        for (int k = 0; k < 4; ++k)
            temp[k] = quint8(roundKey.at(4 * (i - 1) + k));

        // Each word at a multiple of Nk is rotated one byte left, substituted and mixed with a
        // round constant. i / Nk peaks at 10 for AES-128 (i = 40), at 8 for AES-192 and at 7 for
        // AES-256.
        if (i % Nk == 0) {
            const quint8 first = temp[0];
            temp[0] = sbox[temp[1]];
            temp[1] = sbox[temp[2]];
            temp[2] = sbox[temp[3]];
            temp[3] = sbox[first];
            temp[0] ^= rcon[i / Nk];
        } else if (level == AES_256 && i % Nk == 4) {
            for (quint8 &b : temp)
                b = sbox[b];
        }

        QByteArray word(4, Qt::Uninitialized);
        for (int k = 0; k < 4; ++k)
            word[k] = char(temp[k] ^ quint8(roundKey.at(4 * (i - Nk) + k)));
        roundKey.insert(4 * i, word);
    }
    return roundKey;
}

// Round r uses schedule bytes 16r to 16r + 15, so round Nr reads the last 16 bytes of the
// schedule, e.g. bytes 160 to 175 for AES-128.
void QAESEncryption::addRoundKey(int round, const QByteArray &expandedKey)
{
    uchar *s = reinterpret_cast<uchar *>(state->data());
    const int base = round * blockLen;
    for (int j = 0; j < blockLen; ++j)
        s[j] ^= quint8(expandedKey.at(base + j));
}

void QAESEncryption::subBytes()
{
    // Like every round step, it works on the 16 bytes that state points to, so state must have
    // been set by cipher or invCipher.
    uchar *s = reinterpret_cast<uchar *>(state->data());
    for (int j = 0; j < blockLen; ++j)
        s[j] = sbox[s[j]];
}

void QAESEncryption::invSubBytes()
{
    uchar *s = reinterpret_cast<uchar *>(state->data());
    for (int j = 0; j < blockLen; ++j)
        s[j] = rsbox[s[j]];
}

// The block is stored column by column: byte 4c + r is row r of column c.
void QAESEncryption::shiftRows()
{
    uchar *s = reinterpret_cast<uchar *>(state->data());
    // Row r turns left by r columns: for r = 1, column 0 receives the byte from column 1 and
    // column 3 receives the one from column 0. Row 0 stays.
    for (int r = 1; r < 4; ++r) {
        uchar row[4];
        for (int c = 0; c < 4; ++c)
            row[c] = s[4 * ((c + r) % 4) + r];
        for (int c = 0; c < 4; ++c)
            s[4 * c + r] = row[c];
    }
}

void QAESEncryption::invShiftRows()
{
    uchar *s = reinterpret_cast<uchar *>(state->data());
    // The reverse turn moves the byte in column c to column c + r, so for r = 1 column 0's byte
    // goes to column 1, undoing shiftRows.
    for (int r = 1; r < 4; ++r) {
        uchar row[4];
        for (int c = 0; c < 4; ++c)
            row[(c + r) % 4] = s[4 * c + r];
        for (int c = 0; c < 4; ++c)
            s[4 * c + r] = row[c];
    }
}

void QAESEncryption::mixColumns()
{
    uchar *s = reinterpret_cast<uchar *>(state->data());
    for (int c = 0; c < 4; ++c) {
        uchar *col = s + 4 * c;
        // The four bytes are copied first because every output byte needs all four original ones;
        // writing in place would feed new values into the later rows.
        const quint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        col[0] = gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3;
        col[1] = a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3;
        col[2] = a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3);
        col[3] = gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2);
    }
}

void QAESEncryption::invMixColumns()
{
    uchar *s = reinterpret_cast<uchar *>(state->data());
    for (int c = 0; c < 4; ++c) {
        uchar *col = s + 4 * c;
        const quint8 a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
        // These coefficients invert the 2, 3, 1, 1 mix in mixColumns, so invMixColumns applied
        // after mixColumns gives back the column.
        col[0] = gmul(a0, 0x0e) ^ gmul(a1, 0x0b) ^ gmul(a2, 0x0d) ^ gmul(a3, 0x09);
        col[1] = gmul(a0, 0x09) ^ gmul(a1, 0x0e) ^ gmul(a2, 0x0b) ^ gmul(a3, 0x0d);
        col[2] = gmul(a0, 0x0d) ^ gmul(a1, 0x09) ^ gmul(a2, 0x0e) ^ gmul(a3, 0x0b);
        col[3] = gmul(a0, 0x0b) ^ gmul(a1, 0x0d) ^ gmul(a2, 0x09) ^ gmul(a3, 0x0e);
    }
}

QByteArray QAESEncryption::cipher(const QByteArray &expandedKey, const QByteArray &block)
{
    // Works on a copy. state points at it only until the end of this call and is then reset, so it
    // never dangles. Every call in decodeData passes a 16-byte block.
    QByteArray output = block;
    state = &output;

    // Key 0 first, then Nr - 1 full rounds, then a last round without mixColumns that uses key Nr.
    addRoundKey(0, expandedKey);
    for (int round = 1; round < Nr; ++round) {
        subBytes();
        shiftRows();
        mixColumns();
        addRoundKey(round, expandedKey);
    }
    subBytes();
    shiftRows();
    addRoundKey(Nr, expandedKey);

    state = nullptr;
    return output;
}

QByteArray QAESEncryption::invCipher(const QByteArray &expandedKey, const QByteArray &block)
{
    QByteArray output = block;
    state = &output;

    // Runs the steps of cipher in reverse order with keys Nr down to 0; the last round again skips
    // the column mix.
    addRoundKey(Nr, expandedKey);
    for (int round = Nr - 1; round > 0; --round) {
        invShiftRows();
        invSubBytes();
        addRoundKey(round, expandedKey);
        invMixColumns();
    }
    invShiftRows();
    invSubBytes();
    addRoundKey(0, expandedKey);

    state = nullptr;
    return output;
}

QByteArray QAESEncryption::decodeData(const QByteArray &data, const QByteArray &key, const QByteArray &iv)
{
    // Modes above ECB use the vector. A negative mode skips this check and ends in the default
    // case with nothing.
    if (mode > ECB && iv.size() != blockLen)
        return QByteArray();

    const QByteArray expandedKey = buildRoundKeys(key);
    if (expandedKey.isEmpty())
        return QByteArray();

    QByteArray result;
    switch (mode) {
    case ECB:
        // The block cipher needs whole blocks; a trailing partial block carries no recoverable data.
        for (int o = 0; o + blockLen <= data.size(); o += blockLen)
            result.append(invCipher(expandedKey, data.mid(o, blockLen)));
        break;
    case CBC: {
        // Each plaintext block is the decrypted block XOR the ciphertext block before it, with the
        // vector used for the first: P1 = D(C1) ^ iv, P2 = D(C2) ^ C1.
        QByteArray chain = iv;
        for (int o = 0; o + blockLen <= data.size(); o += blockLen) {
            const QByteArray block = data.mid(o, blockLen);
            result.append(xorBytes(invCipher(expandedKey, block), chain));
            chain = block;
        }
        break;
    }
    case CFB:
        // CFB decrypts with the forward cipher: the first segment is XORed with E(iv), and each
        // later one with E of the ciphertext block before it.
        result.append(xorBytes(data.left(blockLen), cipher(expandedKey, iv)));
        // The loop runs while another segment follows. So 40 bytes give segments 0-15, 16-31 and a
        // final 8-byte one from 32-39, whose keystream E(bytes 16-31) is truncated to 8 bytes.
        for (int o = 0; o + blockLen < data.size(); o += blockLen)
            result.append(xorBytes(data.mid(o + blockLen, blockLen), cipher(expandedKey, data.mid(o, blockLen))));
        break;
    case OFB: {
        // The keystream grows by encrypting its own last block until it covers the data, e.g. 48
        // bytes for 40, and xorBytes drops the excess. Empty data gives an empty result.
        QByteArray keystream = cipher(expandedKey, iv);
        while (keystream.size() < data.size())
            keystream.append(cipher(expandedKey, keystream.right(blockLen)));
        result = xorBytes(data, keystream);
        break;
    }
    default:
        break;
    }
    return result;
}

QByteArray QAESEncryption::stripPadding(const QByteArray &data, int padding)
{
    // This check also keeps the PKCS7 case from reading index -1.
    if (data.isEmpty())
        return data;

    switch (padding) {
    case ZERO: {
        // Every trailing zero byte is removed, including zeros that were part of the data;
        // all-zero input becomes empty.
        int end = data.size();
        while (end > 0 && data.at(end - 1) == '\0')
            --end;
        return data.left(end);
    }
    case PKCS7: {
        // The count is read as a signed byte and the padding bytes are not compared with it.
        const int n = static_cast<signed char>(data.at(data.size() - 1));
        // For example, 32 bytes ending in 0x04 give 28. A last byte of 0x80 or more reads as
        // negative and leaves the data whole, as does a count above the length.
        if (n >= 1 && n <= data.size())
            return data.left(data.size() - n);
        return data;
    }
    case ISO: {
        int last = data.size() - 1;
        while (last >= 0 && data.at(last) == '\0')
            --last;
        // Trailing zeros are skipped, and the 0x80 before them is removed together with them: 41
        // 80 00 00 leaves 41. Without that marker, or when all bytes are zero, the data comes back
        // unchanged, zeros included.
        if (last >= 0 && quint8(data.at(last)) == 0x80)
            return data.left(last);
        return data;
    }
    default:
        return data;
    }
}
