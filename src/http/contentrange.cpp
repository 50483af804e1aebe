/*
 * Parses a "bytes first-last/total" Content-Range value into a ContentRange, marking it valid only
 * when all three numbers parse and are consistent.
 */
#include "http/contentrange.h"

namespace Wirelet {

ContentRange parseContentRange(const QByteArray &header)
{
    ContentRange range;
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return range;
    const QByteArray byteRange = value.mid(6).trimmed();
    const int dash = byteRange.indexOf('-');
    const int slash = byteRange.indexOf('/');
    // indexOf gives -1 when a sign is missing. The check also rejects a missing first number
    // ("-5/10") and a slash before the dash.
    if (dash <= 0 || slash <= dash)
        return range;
    bool firstOk = false;
    bool lastOk = false;
    range.first = byteRange.left(dash).toLongLong(&firstOk);
    range.last = byteRange.mid(dash + 1, slash - dash - 1).toLongLong(&lastOk);
    const QByteArray total = byteRange.mid(slash + 1);
    bool totalOk = total == "*";
    if (!totalOk)
        range.total = total.toLongLong(&totalOk);
    range.valid = firstOk && lastOk && totalOk && range.first >= 0 && range.last >= range.first
                  && (range.total == 0 || range.last < range.total);
    return range;
}

} // namespace Wirelet
