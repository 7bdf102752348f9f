#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace vv {

QList<QRect> QtScreens::workAreas() const
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace vv
