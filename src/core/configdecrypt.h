#pragma once

#include <QString>

// Turns the configuration service's reply into the configuration's JSON text: reads the reply's "data"
// member, decodes its Base64 (characters outside the alphabet, padding and line breaks included, are
// skipped), decrypts it with AES-256-CBC under the build's key and vector, removes the PKCS#7 padding and
// cuts the result at its first NUL byte. Empty when the reply has no usable "data".
QString decryptConfigText(const QString &replyText);
