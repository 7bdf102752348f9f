#pragma once

#include <QImage>
#include <QSize>

namespace vv {

// A new picture of this size and format for a decoder to fill, every byte zero: a decoder that
// skips pixels (a run-length BMP's jumps and line ends) leaves them as the first palette entry
// or transparent black, never as stale memory whose bytes could index past a short palette.
// A large one gets its pixels in the system's large pages where it offers them (Linux with
// transparent huge pages on request): a 24 MB picture is then mapped in a dozen page faults
// instead of six thousand, which is most of what the first write to it would otherwise cost.
// Everywhere else, and when the mapping fails, it is a plain QImage, cleared. Null when the
// size is empty or memory is short.
[[nodiscard]] QImage newPicture(QSize size, QImage::Format format);

} // namespace vv
