#pragma once

#include <QRect>

class QWidget;

// What the installer's windows do differently on desktops that lack something a Windows desktop
// always has: a compositing manager (translucent margins) or a notification area (the tray icon).
namespace DesktopSupport {

// True when translucent pixels blend with what lies beneath the window.
bool composites();
// True when a tray host shows the installer's icon, so that a hidden window can be brought back.
bool hasTray();

// Takes a window out of the way without losing it: hidden when the tray can bring it back,
// minimised otherwise.
void putAway(QWidget *window);

// Where the desktop does not composite, limits the window to `visible` (rounded by `radius`) so that
// the transparent rest, which would show black, is not shown at all; elsewhere the whole window shows.
void clipToVisiblePart(QWidget *window, const QRect &visible, int radius);

} // namespace DesktopSupport
