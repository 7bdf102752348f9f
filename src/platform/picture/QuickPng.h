#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace vv {

// The quick way through the PNGs most pictures are: 8 bits a sample, not interlaced, grey, grey
// with alpha, RGB, RGBA or a palette (with or without tRNS). The whole compressed stream is
// inflated at once, the row filters undone and the pixels written straight into the picture,
// in the format and with the colour space Qt's PNG reader gives the same file.
//
// Returns a null image for every other file: another kind, one whose decode would take more
// than peakBytes in all (the picture, the inflated stream and the compressed one), and one with
// anything amiss (a bad checksum, a chunk out of place, an unknown critical chunk, a stream that
// ends early or runs long). Qt's reader then decodes it, streaming its rows, and reports any
// damage in its own words.
[[nodiscard]] QImage decodeQuickPng(QByteArrayView file, qint64 peakBytes);
// The same for a file on disk, read whole first (never mapped: a file cut short meanwhile is a
// damaged picture, not a fault). The file counts against peakBytes too, and a file whose header
// alone shows that the two would pass it is refused before the rest of it is read.
[[nodiscard]] QImage decodeQuickPng(const QString &path, qint64 peakBytes);

// True when the file's header names an 8-bit RGB, RGBA or grey-with-alpha picture, not
// interlaced, that decodeQuickPng may take within peakBytes: both this path and Qt's reader,
// should the file's later chunks send it there, decode such a picture with code of their own,
// never drawing with the UI library. Only the header is read, so the answer costs no more for a
// large file than for a small one.
[[nodiscard]] bool isColourPngByHeader(const QString &path, qint64 peakBytes);

// The bound the display's decode gives decodeQuickPng: a 24 MP photo passes; the 144 MP picture
// of a 12000-pixel square does not, and is streamed (see FittedPng.h), its rows shrunk as they
// come.
inline constexpr qint64 kQuickPngPeakBytes = 192LL * 1024 * 1024;

} // namespace vv
