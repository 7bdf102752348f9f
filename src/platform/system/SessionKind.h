#pragma once

// Which kind of graphical session the program runs in, and the platform it asks Qt for.
namespace vv {

// True on a Wayland session, also while this program itself runs through XWayland.
[[nodiscard]] bool waylandSession();
// On a Wayland session, runs the program through XWayland unless the user named a platform:
// placing the window, keeping it on top and dropping its frame need X11. Call before the
// application object is made.
void preferX11OnWayland();

} // namespace vv
