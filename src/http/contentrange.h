#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace Wirelet {

// "bytes first-last/total" of a 206; total is 0 when the server gives "*". `valid` is false for anything
// else (a missing header included).
struct ContentRange
{
    bool valid = false;
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
};

ContentRange parseContentRange(const QByteArray &header);

} // namespace Wirelet
