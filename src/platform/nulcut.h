#pragma once

#include <QByteArray>

namespace Platform {

// The bytes before the first NUL, or all of them when there is none. Texts that cross a C boundary (a
// device's padded field, a process's argument list, a JSON-RPC or HTTP body, a string handed to a C
// library) end at their first NUL, whatever the buffer holds after it.
inline QByteArray cutAtNul(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

} // namespace Platform
