#pragma once

#include <QImage>
#include <QString>

namespace vv {

class WorkControl;

// The quick way through the JPEGs most pictures are: grey, YCbCr or RGB, baseline or
// progressive, decoded by libjpeg at eighths/8 of the stored size (1 to 8) in its DCT, straight
// into the picture's own memory, read from the file a block at a time. Grey comes out as
// Format_Grayscale8, colour as Format_RGB32, with the colour space of an embedded ICC profile,
// in the stored orientation: the same pixels Qt's JPEG reader gives.
//
// Returns a null image for every other file (CMYK and YCCK, a file that cannot be opened) and
// for a file the library gives up on; Qt's reader then decodes it, or reports the damage in its
// own words. A size beyond what the library accepts is given up on before any pixel memory is
// taken.
//
// With fitTo valid and no larger than the decoded size, the rows are shrunk into a picture of
// that size as they come (see AreaScaler), and the decoded picture never exists in memory;
// colour then comes as Format_ARGB32_Premultiplied, opaque, as a picture fitted for the screen
// (also when the decoded size is already fitTo).
//
// With a control, a decode that control cancels ends between two bands of rows and throws
// Cancelled: a picture the user has already passed stops taking a processor and memory.
[[nodiscard]] QImage decodeQuickJpeg(const QString &path, int eighths, QSize fitTo = QSize(),
                                     const WorkControl *control = nullptr);

// The size decodeQuickJpeg gives a picture stored at size at eighths/8: each side rounded up,
// as the library scales.
[[nodiscard]] QSize quickJpegSize(QSize stored, int eighths);

} // namespace vv
