#pragma once

#include <QSize>

#include <optional>

namespace vv {

// The size of the whole desktop, every display together, in device pixels: no window's
// picture panel can be larger. Read from the display server directly, so it is known before
// the application object is made and the UI library has connected; none where it cannot be
// known that way (another windowing system, no server, a platform other than X11 named).
[[nodiscard]] std::optional<QSize> desktopPixelsBeforeGui();

} // namespace vv
