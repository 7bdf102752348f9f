// On X11 the window manager is asked directly: the always-on-top state by a _NET_WM_STATE
// message to the root window, the frame by the window's Motif hints. Changing the UI library's
// flags on a shown window would build a new native window instead.
#include "platform/system/WindowModes.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vv {

namespace {

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

// The program's own connection to the X server, or null on another platform.
xcb_connection_t *x11Connection()
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != u"xcb")
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
#else
    return nullptr; // a UI library built without X11: its flags are the only way
#endif
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                               &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The connection and the native window of a shown window, or nulls.
struct Shown {
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
};

Shown shownWindow(const QWindow *window)
{
    if (!window || !window->isVisible() || !window->handle())
        return {};
    xcb_connection_t *c = x11Connection();
    if (!c || xcb_connection_has_error(c))
        return {};
    return {c, xcb_window_t(window->winId())};
}

// Brings the window's own flags into step with what the window manager was told. On a shown
// X11 window this changes the same properties again, in place.
void setFlag(QWindow *window, Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = window->flags();
    flags.setFlag(flag, on);
    window->setFlags(flags);
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint32_t kHintsDecorations = 1u << 1;
constexpr uint32_t kDecorBorder = 1u << 1;
constexpr uint32_t kDecorResize = 1u << 2;
constexpr uint32_t kDecorTitle = 1u << 3;
constexpr uint32_t kDecorMenu = 1u << 4;
constexpr uint32_t kDecorMinimize = 1u << 5;
constexpr uint32_t kDecorMaximize = 1u << 6;
constexpr uint32_t kFramed =
    kDecorBorder | kDecorResize | kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize;
using MotifHints = std::array<uint32_t, 5>;

MotifHints motifHints(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
{
    MotifHints hints{};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, property, property, 0, hints.size());
    const Owned<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                &std::free);
    if (reply && reply->format == 32) {
        const auto count =
            std::min<size_t>(xcb_get_property_value_length(reply.get()) / 4, hints.size());
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), count * 4);
    }
    return hints;
}

xcb_window_t rootOf(xcb_connection_t *c, xcb_window_t window)
{
    const Owned<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    return tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

bool keepAboveInPlace(QWindow *window, bool above)
{
    const Shown shown = shownWindow(window);
    if (!shown.connection)
        return false;
    xcb_connection_t *c = shown.connection;
    const xcb_window_t root = rootOf(c, shown.window);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t aboveAtom = atom(c, "_NET_WM_STATE_ABOVE");
    if (root == XCB_WINDOW_NONE || state == XCB_ATOM_NONE || aboveAtom == XCB_ATOM_NONE)
        return false;
    // A window the manager already handles asks it by a message; the state property is the
    // manager's to write.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = shown.window;
    message.type = state;
    message.data.data32[0] = above ? 1 : 0; // add or remove
    message.data.data32[1] = aboveAtom;
    message.data.data32[3] = 1; // from an application
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(c);
    setFlag(window, Qt::WindowStaysOnTopHint, above);
    return true;
}

bool dropFrameInPlace(QWindow *window, bool frameless)
{
    const Shown shown = shownWindow(window);
    if (!shown.connection)
        return false;
    xcb_connection_t *c = shown.connection;
    const xcb_atom_t property = atom(c, "_MOTIF_WM_HINTS");
    if (property == XCB_ATOM_NONE)
        return false;
    // The functions the window offers stay as they are; only its decorations change.
    MotifHints hints = motifHints(c, shown.window, property);
    hints[0] |= kHintsDecorations;
    hints[2] = frameless ? 0 : kFramed;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, shown.window, property, property, 32,
                        hints.size(), hints.data());
    xcb_flush(c);
    setFlag(window, Qt::FramelessWindowHint, frameless);
    return true;
}

} // namespace vv
