#pragma once

#include <QByteArray>
#include <QProcess>

// Starts an X server of the caller's own (Xvfb, 1280x1024x24, no TCP) in `server` on a display number it
// picks itself among the free ones, and returns that display (":<n>"); empty when it did not come up. Windows
// shown there meet no other test's windows, and no other test's presses or window manager reach them.
QByteArray startXServer(QProcess &server);
