#pragma once

#include <QString>

namespace vv {

// The ten slide intervals, indexed by slideTimeNo.
inline constexpr int kSlideIntervalCount = 10;
inline constexpr int kDefaultSlideTimeNo = 2;

// The index itself when it is 0 to 9; otherwise the default 2 (3 seconds), so a value read
// from the settings never indexes the tables out of range.
[[nodiscard]] int validSlideTimeNo(int no);
// The interval at no in milliseconds (kankakuMs); out-of-range no as validSlideTimeNo.
[[nodiscard]] int kankakuMs(int no);
// The interval's caption (kankakuMei), e.g. "3秒"; out-of-range no as validSlideTimeNo.
[[nodiscard]] QString kankakuMei(int no);

} // namespace vv
