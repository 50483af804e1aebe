/*
 * Finds the system's display name by scanning an os-release text for PRETTY_NAME lines and undoing
 * their shell quoting; operatingSystemName reads the first of the two usual locations that opens
 * and falls back to "Linux".
 */
#include "osname.h"

#include <QFile>

namespace Platform {

QByteArray prettyNameFromOsRelease(const QByteArray &contents)
{
    static const QByteArray key("PRETTY_NAME=");
    QByteArray name;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (!line.startsWith(key))
            continue;
        const QByteArray value = line.mid(key.size());
        // The name is cleared at each matching line, so the last PRETTY_NAME line in the text
        // wins.
        name.clear();
        // The file uses shell quoting: single quotes take everything literally, double quotes let a
        // backslash escape the next character, and so does a bare backslash.
        char quote = 0;
        // For example the value "A\"B" gives A"B, 'A\B' gives A\B, and a backslash at the very end
        // is kept by the last branch.
        for (int i = 0; i < value.size(); ++i) {
            const char c = value.at(i);
            if (quote == '\'') {
                if (c == '\'')
                    quote = 0;
                else
                    name += c;
            } else if (c == '\\' && i + 1 < value.size()) {
                name += value.at(++i);
            } else if (quote == '"' && c == '"') {
                quote = 0;
            } else if (!quote && (c == '"' || c == '\'')) {
                quote = c;
            } else {
                name += c;
            }
        }
    }
    return name;
}

QByteArray operatingSystemName()
{
    for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = prettyNameFromOsRelease(file.readAll());
        // The first file that opens decides: an empty name there gives "Linux" without the second
        // file being read.
        return name.isEmpty() ? QByteArray("Linux") : name;
    }
    return QByteArray("Linux");
}

} // namespace Platform
