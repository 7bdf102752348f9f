#pragma once

#include <QColorSpace>

struct heif_color_profile_nclx;

namespace vv {

// The colour space a HEIF file's 'nclx' colour box describes (its primaries and white point, and
// its transfer curve: the BT.709 family, whose curve displays are taken to show as sRGB, and
// unknown curves counted as sRGB), read by libheif or, as the code points of ITU-T H.273, by
// libavif: either way the same conversion.
[[nodiscard]] QColorSpace colourSpaceOfNclx(const heif_color_profile_nclx &nclx);
[[nodiscard]] QColorSpace colourSpaceOfCicp(quint16 primaries, quint16 transfer);

} // namespace vv
