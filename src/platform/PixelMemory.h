#pragma once

#include <QImage>
#include <QSize>

namespace vv {

// A new, uninitialised picture of this size and format for a decoder or a scaler to fill.
// A large one gets its pixels in the system's large pages where it offers them (Linux with
// transparent huge pages on request): a 24 MB picture is then mapped in a dozen page faults
// instead of six thousand, which is most of what the first write to it would otherwise cost.
// Everywhere else, and when the mapping fails, it is a plain QImage. Null when the size is
// empty or memory is short.
[[nodiscard]] QImage newPicture(QSize size, QImage::Format format);

} // namespace vv
