/*
 * Detects Wayland from environment variables, steers Qt to X11 through another, and asks Qt for
 * each screen's available area.
 */
#include "platform/Screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace vv {

bool waylandSession()
{
    // Either sign suffices: with XDG_SESSION_TYPE=tty, a non-empty WAYLAND_DISPLAY still counts.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void preferX11OnWayland()
{
    // Qt reads this variable while constructing the application object; setting it later changes
    // nothing.
    if (waylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

QList<QRect> QtScreens::workAreas() const
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace vv
