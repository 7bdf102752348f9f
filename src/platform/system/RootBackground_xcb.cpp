// The root window's background on an X server without a desktop to ask.
#include "platform/system/Wallpaper.h"

#include <QImage>
#include <QPainter>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vv {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The pixmap a root property names, or none.
xcb_pixmap_t pixmapProperty(xcb_connection_t *c, xcb_window_t root, xcb_atom_t property)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->type != XCB_ATOM_PIXMAP || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_NONE;
    return *static_cast<const xcb_pixmap_t *>(xcb_get_property_value(reply.get()));
}

// The visual's pixel layout is 32 bits of 0xRRGGBB, the one Format_RGB32 has.
bool takesRgb32(const xcb_setup_t *setup, const xcb_screen_t *screen)
{
    if (screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24)
            return f.data->bits_per_pixel == 32;
    return false;
}

} // namespace

bool setRootWindowBackground(const QImage &picture)
{
    if (picture.isNull())
        return false;
    int screenNumber = 0;
    Connection connection(xcb_connect(nullptr, &screenNumber));
    xcb_connection_t *c = connection.get();
    if (xcb_connection_has_error(c))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(c);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;
    if (!screen || !takesRgb32(setup, screen))
        return false;

    const QSize size(screen->width_in_pixels, screen->height_in_pixels);
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        const QImage fitted = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&canvas);
        p.drawImage((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2,
                    fitted);
    }

    // The pixmap outlives this connection, so the background stays after the program ends;
    // the one a previous setter left behind this way is released.
    const xcb_window_t root = screen->root;
    const xcb_atom_t rootId = atom(c, "_XROOTPMAP_ID");
    const xcb_atom_t setterId = atom(c, "ESETROOT_PMAP_ID");
    const xcb_pixmap_t old = pixmapProperty(c, root, setterId);
    if (old != XCB_NONE && old == pixmapProperty(c, root, rootId))
        xcb_kill_client(c, old);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);

    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, root, uint16_t(size.width()),
                      uint16_t(size.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // Strips of whole rows, each within the server's request size.
    const uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    const int rowBytes = int(canvas.bytesPerLine());
    const int rowsPerStrip = std::max(1, int(maxBytes / uint32_t(rowBytes)));
    for (int y = 0; y < size.height(); y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, size.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(size.width()),
                      uint16_t(rows), 0, int16_t(y), 0, screen->root_depth,
                      uint32_t(rows * rowBytes), canvas.constScanLine(y));
    }
    xcb_free_gc(c, gc);

    if (rootId != XCB_ATOM_NONE && setterId != XCB_ATOM_NONE) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootId, XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, setterId, XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
    }
    const uint32_t background = pixmap;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXMAP, &background);
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    // A round trip before the connection closes: the server may drop requests it has not read
    // yet from a client that is gone.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return !xcb_connection_has_error(c);
}

} // namespace vv
