#include "configdecrypt.h"

#include "buildsettings.h"
#include "jsontext.h"
#include "qaesencryption.h"
#include "platform/nulcut.h"

#include <QByteArray>

namespace {

// The key text is 64 characters, of which the first 32 are the AES-256 key bytes as they stand.
QByteArray configKey()
{
    return QByteArray(BuildSettings::aesKey).left(32);
}

QByteArray configIv()
{
    return QByteArray(BuildSettings::aesIv);
}

} // namespace

QString decryptConfigText(const QString &replyText)
{
    const QString data = stringToJson(replyText).value(QStringLiteral("data")).toString();
    if (data.isEmpty())
        return QString();
    // The lenient decoder skips every character outside the alphabet and never fails.
    const QByteArray cipherText = QByteArray::fromBase64(data.toUtf8(), QByteArray::Base64Encoding);
    const QByteArray plain = QAESEncryption::decryptData(QAESEncryption::AES_256, QAESEncryption::CBC, cipherText,
                                                         configKey(), configIv(), QAESEncryption::ISO);
    return QString::fromUtf8(Platform::cutAtNul(QAESEncryption::stripPadding(plain, QAESEncryption::PKCS7)));
}
