#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace vv {

class WorkControl;

// A PNG of the kinds decodeQuickPng takes (8 bits a sample, not interlaced; grey, grey with
// alpha, RGB, RGBA or a palette), decoded as a stream and shrunk to fitTo as its rows come: the
// file is read a block at a time, inflated a block at a time, and each row, once its filter is
// undone, is folded into the fitted picture (see AreaScaler). Neither the file nor the picture
// is ever held whole, so a picture of any size takes a few megabytes beyond the fitted one.
// Comes as Format_ARGB32_Premultiplied, with the colour space Qt's reader gives the file.
//
// The display decodes every PNG it shows smaller than its own size this way, and one shown at
// its own size when it is too large for decodeQuickPng.
//
// Returns a null image for every other file, for a fitTo empty or larger than the picture, and
// for a file with anything amiss (a bad checksum, a chunk out of place, a stream that ends
// early or runs long); Qt's reader then decodes it, or reports the damage in its own words.
// With a control, a decode that control cancels ends between two blocks and throws Cancelled.
[[nodiscard]] QImage decodeFittedPng(const QString &path, QSize fitTo,
                                     const WorkControl *control = nullptr);

} // namespace vv
