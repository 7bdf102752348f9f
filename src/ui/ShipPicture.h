#pragma once

#include <QImage>

namespace vv {

// The program's picture: a small sailing ship on blue water under a pale sky, drawn into a
// square of side pixels with a transparent outside. The same drawing as
// resources/icons/vavevizez.svg.
[[nodiscard]] QImage shipPicture(int side);

} // namespace vv
