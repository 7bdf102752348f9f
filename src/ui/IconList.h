#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

namespace vv {

// The number of pictures in the icon list.
inline constexpr int kIconCount = 22;

// The icon list's pictures, each 32 by 16: a 16 by 16 glyph on the left and its greyed copy on
// the right. Index order: fldr2opn, arrow2l, arrow2r, arrow1dl, arrow1dr, vcrplay, time,
// arrow3u, arrow3d, comppc1, copy, npad, picture, help, fileopen, fldropen, arrow2u, arrow2d,
// doorshut, field, form, Item 0.
[[nodiscard]] QList<QImage> iconPictures();
// The icons as controls show them: the whole picture, except the last ("Item 0"), which shows
// only its right half.
[[nodiscard]] QList<QIcon> iconList();

} // namespace vv
