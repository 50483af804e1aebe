#pragma once

#include <QByteArray>
#include <QObject>

// Software AES (128, 192 and 256-bit keys) that decrypts the downloaded configuration payload.
// It only decrypts; the forward block cipher exists because CFB and OFB decrypt with it.
// An object serves one call and keeps all its tables, so objects on different threads never interfere.
class QAESEncryption : public QObject
{
public:
    enum KeySize { AES_128 = 0, AES_192 = 1, AES_256 = 2 };
    enum BlockMode { ECB = 0, CBC = 1, CFB = 2, OFB = 3 };
    enum PaddingScheme { ZERO = 0, PKCS7 = 1, ISO = 2 };

    // Unknown key sizes work as AES-128; unknown modes decrypt to nothing.
    QAESEncryption(int level, int mode, int padding);
    ~QAESEncryption() override;

    // Decrypts with a temporary object. The padding selector does not affect the result:
    // callers remove padding afterwards with stripPadding.
    static QByteArray decryptData(int level, int mode, const QByteArray &data, const QByteArray &key,
                                  const QByteArray &iv, int padding);

    // Empty when the mode needs a vector and it is not 16 bytes, when the mode is unknown, or when
    // the key is shorter than the key size needs. A trailing partial block in ECB or CBC is dropped.
    QByteArray decodeData(const QByteArray &data, const QByteArray &key, const QByteArray &iv);

    // The key schedule followed by the key's unused tail bytes; empty for a key that is too short.
    QByteArray buildRoundKeys(const QByteArray &key);

    static QByteArray stripPadding(const QByteArray &data, int padding);

private:
    QByteArray cipher(const QByteArray &expandedKey, const QByteArray &block);
    QByteArray invCipher(const QByteArray &expandedKey, const QByteArray &block);

    void addRoundKey(int round, const QByteArray &expandedKey);
    void subBytes();
    void invSubBytes();
    void shiftRows();
    void invShiftRows();
    void mixColumns();
    void invMixColumns();

    int Nb;
    int blockLen;
    int level;
    int mode;
    int Nk;
    int Nr;
    int padding;
    QByteArray *state;

    quint8 sbox[256];
    quint8 rsbox[256];
    quint8 rcon[14];
};
