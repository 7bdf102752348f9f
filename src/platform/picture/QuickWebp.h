#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace vv {

class WorkControl;

// The quick way through WebP pictures, lossy and lossless, with or without alpha, still or
// animated (the first frame on its canvas, as an animated GIF is shown): libwebp decodes on two
// threads where the picture allows it (a lossy one filters beside decoding), straight into the
// picture's own memory, in the format and with the colour space Qt's WebP reader gives the same
// file: Format_RGB32 for a still picture without alpha, Format_ARGB32 (straight alpha) for one
// with alpha and for every animation, whose canvas is transparent where the first frame leaves
// it.
//
// Returns a null image for a file that cannot be opened and for one libwebp gives up on
// (damaged, cut short) as it gives up on it for Qt's reader, which then reports the damage in
// its own words; and for one whose first frame needs more memory than its header let
// quickWebpPeakBytes count, which the reader then decodes within a reservation of its own.
//
// With fitTo valid, no larger than the picture in either side and not its size, libwebp shrinks
// the picture to fitTo as it decodes it, averaging the area each pixel covers, and the picture
// at its own size never exists in memory; it then comes as Format_ARGB32_Premultiplied, as a
// picture fitted for the screen (opaque for a still picture whose header claims no alpha, as
// Qt's RGB32 picture is shown). An animation whose first frame does not cover its canvas is
// decoded at its own size.
//
// With a control, a decode that control cancels ends between two steps of the file's bytes
// (a few milliseconds of work each) and throws Cancelled.
[[nodiscard]] QImage decodeQuickWebp(const QString &path, QSize fitTo = QSize(),
                                     const WorkControl *control = nullptr);

// The most decodeQuickWebp(path, fitTo) holds at once, read from the file's first bytes: the
// file read whole, the picture it gives, libwebp's own planes (a lossless picture is decoded
// whole into four bytes a pixel of its own first) and, for a picture with a colour profile, a
// converted copy. -1 when the first bytes are no WebP header this path can read; Qt's reader
// then has the file.
[[nodiscard]] qint64 quickWebpPeakBytes(const QString &path, QSize fitTo = QSize());

// The size decodeQuickWebp gives a picture of the given size asked to fit fitTo (but for an
// animation whose first frame does not cover its canvas).
[[nodiscard]] QSize quickWebpSize(QSize full, QSize fitTo);

} // namespace vv
