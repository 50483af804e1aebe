/*
 * Starts a private Xvfb without TCP and learns which display it took from the number it writes on
 * standard output; the caller's QProcess keeps the server running.
 */
#include "support/xserver.h"

#include <QStringList>

QByteArray startXServer(QProcess &server)
{
    // Xvfb writes the display number it took on the given descriptor.
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server.waitForStarted())
        return QByteArray();
    // Waits up to 20 seconds per chunk until a whole line is there: output "3\n" gives ":3", while
    // an exit or silence gives empty.
    while (!server.canReadLine() && server.waitForReadyRead(20000)) {
    }
    const QByteArray number = server.readLine().trimmed();
    return number.isEmpty() ? QByteArray() : ":" + number;
}
