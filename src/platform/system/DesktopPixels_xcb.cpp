// The desktop's size from the X server's root window.
#include "platform/system/DesktopPixels.h"

#include <QByteArray>
#include <QtGlobal>
#include <xcb/xcb.h>

namespace vv {

std::optional<QSize> desktopPixelsBeforeGui()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    std::optional<QSize> size;
    if (!xcb_connection_has_error(connection)) {
        // The root window of the server's screen spans every display on it.
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it)) {
            if (i == screenNumber) {
                const QSize root(it.data->width_in_pixels, it.data->height_in_pixels);
                if (!root.isEmpty())
                    size = root;
                break;
            }
        }
    }
    xcb_disconnect(connection);
    return size;
}

} // namespace vv
