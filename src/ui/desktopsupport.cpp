/*
 * Wraps the platform compositing check and Qt's tray availability, and builds two window policies
 * on them: putting a window away, and masking its invisible margin.
 */
#include "ui/desktopsupport.h"

#include "platformgui/compositing.h"

#include <QPainterPath>
#include <QRegion>
#include <QSystemTrayIcon>
#include <QWidget>

namespace DesktopSupport {

bool composites()
{
    return Platform::desktopComposites();
}

bool hasTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void putAway(QWidget *window)
{
    if (hasTray())
        window->hide();
    else
        window->showMinimized();
}

void clipToVisiblePart(QWidget *window, const QRect &visible, int radius)
{
    if (composites()) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    QRegion region(visible);
    if (radius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(visible), radius, radius);
        region = QRegion(path.toFillPolygon().toPolygon());
    }
    // Comparing first avoids setting an identical mask again on every resize or show.
    if (window->mask() != region)
        window->setMask(region);
}

} // namespace DesktopSupport
