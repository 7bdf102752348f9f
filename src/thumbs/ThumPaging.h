#pragma once

namespace vv {

// Ten previews make a page of the thumbnail strip.
inline constexpr int kThumSlots = 10;

// The start of the page zobun entries back: never below 0.
[[nodiscard]] int thumPageBack(int hajime, int zobun);
// The start of the page zobun entries forward in a list of count entries: never beyond the last
// entry, count - 1. For an empty list the result is 0.
[[nodiscard]] int thumPageForward(int hajime, int zobun, int count);
// The list position shown in slot n of the page at hajime, or -1 when that position is outside
// a list of count entries (the slot is blank).
[[nodiscard]] int thumSlotPosition(int hajime, int n, int count);

} // namespace vv
