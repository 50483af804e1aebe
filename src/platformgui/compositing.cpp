#include "compositing.h"

#include <QGuiApplication>
#include <QX11Info>

namespace Platform {

bool desktopComposites()
{
    // Qt's X11 plug-in follows the compositing manager's selection as it comes and goes, so this asks
    // no round trip of the X server. Other window systems (Wayland, the off-screen one) always blend.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    return QX11Info::isCompositingManagerRunning();
}

} // namespace Platform
