#include "support/testdata.h"

#include <QFile>

namespace TestData {

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Unsigned: the product passes the range of int past 271,000 bytes.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((quint32(i) * 7919u + quint32(i) / 13) & 0xffu);
    return bytes;
}

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace TestData
