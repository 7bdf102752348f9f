/*
 * Reads Qt's current screen list on each call and caches nothing, so the application object must
 * exist first.
 */
#include "platform/system/Screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vv {

QList<QRect> QtScreens::workAreas() const
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

LargestDisplay QtScreens::largestDisplay() const
{
    LargestDisplay largest{QSize(0, 0), 1.0};
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Width and height grow separately: 1920x1080 and 1080x1920 give 1920x1920, a size neither
        // display has.
        largest.size = largest.size.expandedTo(screen->size());
        largest.ratio = std::max(largest.ratio, screen->devicePixelRatio());
    }
    return largest;
}

} // namespace vv
