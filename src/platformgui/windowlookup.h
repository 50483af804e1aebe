#pragma once

#include <QString>

// Finding and bringing forward a top-level window of another process, by its window class and title.
// On X11 the class is the second WM_CLASS string and the title _NET_WM_NAME (or WM_NAME).
// Without an X11 display nothing is found and the other calls do nothing.
namespace Platform {

using WindowId = quint32; // 0: no window

WindowId findTopLevelWindow(const QString &windowClass, const QString &title);
// True when the window is iconified (ICCCM WM_STATE IconicState).
bool isWindowMinimised(WindowId window);
// Brings an iconified window back and activates it.
void restoreWindow(WindowId window);
// Raises the window and gives it the input focus (through the window manager when one runs).
void bringToForeground(WindowId window);

} // namespace Platform
