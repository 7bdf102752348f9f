#pragma once

#include "platform/picture/PngFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vv {
class WorkControl;
}

// An interlaced PNG read pass by pass, its rows put together whole, top to bottom, without the
// picture ever being held: each pass is read where it lies in the image data's stream.
namespace vv::png {

// Where an IDAT chunk's data lies in the file, and the checksum stored after it.
struct DataPiece {
    qint64 offset;
    std::uint32_t length;
    std::uint32_t crc;
};

// An interlaced picture's data is taken in no more than this many chunks.
inline constexpr std::size_t kMostDataPieces = 65536;

// The bytes readInterlaced holds for a picture of the layout: the passes inflated ahead, or a
// cursor per pass; three rows per pass, a whole row put together, the chunks' places.
[[nodiscard]] std::size_t interlacedBytes(const Layout &layout, std::size_t aheadBound);

// Reads the interlaced picture of the layout whose image data lies in the file at path in
// pieces, and hands take each row's samples, without its filter, in order; false when the
// data is damaged (a bad checksum, a stream that ends early or runs long, bytes after it), or
// take refuses a row. Every pass but the last is half the picture or less: when it takes at
// most aheadBound bytes the passes before the last are inflated ahead into memory and the
// stream is inflated once, the last pass as its rows come; else each pass is read through a
// cursor of its own on the file, and the stream is inflated about twice over. With a control,
// a decode that control cancels ends between two rows and throws Cancelled.
bool readInterlaced(const QString &path, const Layout &layout, const std::vector<DataPiece> &pieces,
                    std::size_t aheadBound, const std::function<bool(const std::uint8_t *)> &take,
                    const WorkControl *control);

} // namespace vv::png
