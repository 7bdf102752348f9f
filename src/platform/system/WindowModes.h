#pragma once

class QWindow;

namespace vv {

// Always-on-top and frame-only changed on a shown window in place: the same native window, never
// unmapped, keeping its focus, its maximised or normal state and its normal bounds. The window's
// own flags are brought into step. Each returns false, having done nothing, where the platform
// offers no such change or the window is not shown; the caller then changes the flags through the
// UI library, which may build a new native window.
[[nodiscard]] bool keepAboveInPlace(QWindow *window, bool above);
[[nodiscard]] bool dropFrameInPlace(QWindow *window, bool frameless);

} // namespace vv
