#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>

namespace vv {

class WorkControl;

// A PNG of the kinds decodeQuickPng takes (8 bits a sample, not interlaced; grey, grey with
// alpha, RGB, RGBA or a palette), and those of 16 bits a sample (each brought to 8 bits as Qt
// brings it; RGB with a tRNS colour aside) or interlaced, decoded as a stream and shrunk to
// fitTo as its rows come: the file is read a block at a time, inflated a block at a time, and
// each row, once its filter is undone, is folded into the fitted picture (see AreaScaler).
// Neither the file nor the picture is ever held whole, so a picture of any size takes a few
// megabytes beyond the fitted one (an interlaced one, at most kInterlacedAheadBytes more).
// Comes as Format_ARGB32_Premultiplied, with the colour space Qt's reader gives the file.
// What the decode holds is reserved from the decode budget before it is allocated; a decode
// that the budget can never hold returns a null image.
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

// An interlaced picture is read pass by pass. Its passes before the last (half the picture or
// less) are inflated ahead into memory when they take at most this many bytes, and the stream
// is then inflated once, the last pass as its rows come; a larger picture's passes are each
// read through a cursor of their own in the stream, which is then inflated about twice over.
inline constexpr std::size_t kInterlacedAheadBytes = 64 * 1024 * 1024;
// Sets that bound for the decodes that follow (tests read small pictures through cursors).
void setInterlacedAheadBytes(std::size_t bytes);

} // namespace vv
