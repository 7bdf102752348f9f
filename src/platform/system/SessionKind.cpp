/*
 * Judges the session by environment variables and passes the platform choice to Qt the same way,
 * before Qt reads it.
 */
#include "platform/system/SessionKind.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace vv {

bool waylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland" ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void preferX11OnWayland()
{
    if (waylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace vv
