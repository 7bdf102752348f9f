#include "platform/picture/QuickPng.h"

#include "platform/picture/DecodeBudget.h"
#include "platform/picture/PixelMemory.h"
#include "platform/picture/PngFormat.h"

#include <QFile>

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vv {

using namespace png;

namespace {

std::uint64_t leastPeakOf(const Layout &layout);

// Walks the chunks; false for anything this path leaves to Qt's reader. A picture whose decode
// would take more than peakBytes is left at its header, before its other chunks are read.
bool walkChunks(const std::uint8_t *file, std::size_t size, Layout &out, qint64 peakBytes)
{
    if (size < sizeof kSignature || std::memcmp(file, kSignature, sizeof kSignature) != 0)
        return false;
    std::size_t at = sizeof kSignature;
    ChunkWalk walk;
    for (;;) {
        if (size - at < 12)
            return false; // no IEND
        const std::uint32_t length = bigEndian32(file + at);
        if (length > kLongestChunk || size - at - 12 < length)
            return false;
        const std::uint8_t *type = file + at + 4;
        const std::uint8_t *data = type + 4;
        const std::uint32_t stored = bigEndian32(data + length);
        if (std::uint32_t(libdeflate_crc32(0, type, std::size_t(length) + 4)) != stored)
            return false;
        at += std::size_t(length) + 12;
        const bool header = walk.atHeader();
        bool ended = false;
        if (!walk.take(Chunk{type, data, length}, out, ended))
            return false;
        if (header && (peakBytes < 0 || leastPeakOf(out) > std::uint64_t(peakBytes)))
            return false;
        if (ended)
            return soundBeforeData(out);
    }
}

struct Decompressor {
    libdeflate_decompressor *d = libdeflate_alloc_decompressor();
    ~Decompressor()
    {
        if (d)
            libdeflate_free_decompressor(d);
    }
};

// Inflates the whole stream into exactly size bytes at out; false unless it fills them exactly
// and the stream ends where the image data does.
bool inflateAll(const Layout &layout, std::uint8_t *out, std::size_t size)
{
    // One IDAT is inflated where it lies; several are joined first.
    std::vector<std::uint8_t> joined;
    const void *input = layout.data.front().data;
    if (layout.data.size() > 1) {
        joined.reserve(layout.compressedBytes);
        for (const Chunk &chunk : layout.data)
            joined.insert(joined.end(), chunk.data, chunk.data + chunk.length);
        input = joined.data();
    }
    const Decompressor decompressor;
    if (!decompressor.d)
        return false;
    std::size_t used = 0;
    std::size_t written = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor.d, input, layout.compressedBytes, out, size, &used, &written);
    return result == LIBDEFLATE_SUCCESS && used == layout.compressedBytes && written == size;
}

// The sizes a decode of the walked file works with.
struct Plan {
    int channels = 0;
    std::uint64_t rowBytes = 0;
    std::uint64_t filteredRow = 0;
    std::uint64_t inflatedBytes = 0;
    QImage::Format format = QImage::Format_Invalid;
    std::uint64_t lineBytes = 0;
    std::uint64_t pictureBytes = 0;
    bool inPlace = false;
    std::uint64_t peak = 0;
};

Plan planOf(const Layout &layout)
{
    Plan plan;
    plan.channels = channelsOf(layout.colourType);
    plan.rowBytes = std::uint64_t(layout.width) * std::uint64_t(plan.channels);
    plan.filteredRow = plan.rowBytes + 1;
    plan.inflatedBytes = plan.filteredRow * layout.height;
    plan.format = formatOf(layout);
    const std::uint64_t depth = QImage::toPixelFormat(plan.format).bitsPerPixel() / 8;
    plan.lineBytes = (std::uint64_t(layout.width) * depth + 3) / 4 * 4;
    plan.pictureBytes = plan.lineBytes * layout.height;
    // Where the inflated stream takes no more room than the picture (RGB and grey with alpha,
    // which grow to four bytes a pixel) it is inflated into the picture's own memory, behind
    // the rows written from it: a row is written only over rows already read.
    plan.inPlace = plan.filteredRow <= plan.lineBytes;
    // The compressed stream counts once as the file's bytes read, twice when its chunks are
    // joined.
    const std::uint64_t compressed = layout.compressedBytes * (layout.data.size() > 1 ? 2 : 1);
    plan.peak = plan.inPlace ? plan.pictureBytes + compressed
                             : plan.inflatedBytes + plan.pictureBytes + compressed;
    return plan;
}

// The peak of a decode before the compressed stream is known.
std::uint64_t leastPeakOf(const Layout &layout)
{
    return planOf(layout).peak;
}

// Reads the file's head alone into head and its header into out; false unless it is a PNG
// header this path takes with spareBytes left for its decode.
bool readHeaderWithin(QFile &file, QByteArray &head, Layout &out, qint64 spareBytes)
{
    return readHeader(file, head, out) && spareBytes >= 0 &&
           leastPeakOf(out) <= std::uint64_t(spareBytes);
}

// Runs work on the file's bytes, read into memory; false when it cannot be read, or when the
// file together with the least its header says the decode needs is larger than peakBytes: such
// a file is refused on its header, before the rest of it is read. The file is read, not
// mapped: a file cut short by another program while it is decoded must end as a damaged
// picture, never as a fault in reading a mapped page. The file, its stream joined once more and
// the least the decode needs are reserved from the decode budget before the file is read; false
// when the budget can never hold them.
template <typename Work> bool withFileBytes(const QString &path, qint64 peakBytes, Work &&work)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    QByteArray head;
    Layout header;
    if (size <= 0 || size > peakBytes || !readHeaderWithin(file, head, header, peakBytes - size) ||
        !file.seek(0))
        return false;
    const DecodeBudget::Reservation reserved =
        DecodeBudget::shared().reserve(2 * size + qint64(leastPeakOf(header)));
    if (!reserved.held())
        return false;
    const ByteBlock bytes{std::size_t(size)};
    if (!bytes.data() || file.read(reinterpret_cast<char *>(bytes.data()), size) != size)
        return false;
    work(QByteArrayView(bytes.data(), size));
    return true;
}

} // namespace

bool isColourPngByHeader(const QString &path, qint64 peakBytes)
{
    QFile file(path);
    QByteArray head;
    Layout layout;
    return file.open(QIODevice::ReadOnly) && file.size() <= peakBytes &&
           readHeaderWithin(file, head, layout, peakBytes - file.size()) &&
           layout.colourType != Grey && layout.colourType != Palette;
}

QImage decodeQuickPng(QByteArrayView file, qint64 peakBytes)
{
    Layout layout;
    if (!walkChunks(reinterpret_cast<const std::uint8_t *>(file.data()), std::size_t(file.size()),
                    layout, peakBytes))
        return QImage();
    const Plan plan = planOf(layout);
    if (peakBytes < 0 || plan.peak > std::uint64_t(peakBytes))
        return QImage();
    const int channels = plan.channels;
    const std::uint64_t rowBytes = plan.rowBytes;
    const std::uint64_t filteredRow = plan.filteredRow;
    const std::uint64_t inflatedBytes = plan.inflatedBytes;
    const QImage::Format format = plan.format;
    const std::uint64_t lineBytes = plan.lineBytes;
    const std::uint64_t pictureBytes = plan.pictureBytes;
    const bool inPlace = plan.inPlace;

    std::unique_ptr<std::uint8_t[]> ownInflated;
    QImage image;
    const std::uint8_t *inflated = nullptr;
    if (inPlace) {
        image = newPicture(QSize(int(layout.width), int(layout.height)), format);
        if (image.isNull() || std::uint64_t(image.bytesPerLine()) != lineBytes)
            return QImage();
        std::uint8_t *tail = image.bits() + (pictureBytes - inflatedBytes);
        if (!inflateAll(layout, tail, std::size_t(inflatedBytes)))
            return QImage();
        inflated = tail;
    } else {
        ownInflated.reset(new (std::nothrow) std::uint8_t[std::size_t(inflatedBytes)]);
        if (!ownInflated || !inflateAll(layout, ownInflated.get(), std::size_t(inflatedBytes)))
            return QImage();
        image = newPicture(QSize(int(layout.width), int(layout.height)), format);
        if (image.isNull())
            return QImage();
        inflated = ownInflated.get();
    }

    std::vector<std::uint8_t> rows(std::size_t(rowBytes) * 2);
    std::uint8_t *prev = rows.data();
    std::uint8_t *current = rows.data() + rowBytes;
    std::memset(prev, 0, std::size_t(rowBytes));
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const bool straightColour =
        layout.colourType == Rgba || (layout.colourType == Rgb && !layout.transparency);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        const std::uint8_t *src = inflated + filteredRow * y;
        uchar *line = bits + stride * qsizetype(y);
        // The scan line is written as the row is read only where it cannot reach bytes of the
        // row not read yet (inflated in place, the last rows' lines reach into their own).
        const bool lineBeforeRow = !inPlace || line + stride <= src;
        bool stored = false;
        if (!unfilterRow(src, prev, current, std::size_t(rowBytes), channels,
                         straightColour && lineBeforeRow ? reinterpret_cast<QRgb *>(line) : nullptr,
                         stored))
            return QImage();
        if (!stored)
            storeRow(layout, current, line, layout.width);
        std::swap(prev, current);
    }
    ownInflated.reset();

    if (format == QImage::Format_Indexed8) {
        image.setColorTable(colourTableOf(layout));
        // An index past the palette shows its first colour, as the reader has it.
        if (layout.colourType == Palette && layout.paletteCount < 256) {
            const auto count = std::uint8_t(layout.paletteCount);
            for (std::uint32_t y = 0; y < layout.height; ++y) {
                uchar *line = bits + stride * qsizetype(y);
                for (std::uint32_t x = 0; x < layout.width; ++x)
                    if (line[x] >= count)
                        line[x] = 0;
            }
        }
    }
    if (!takeColourSpace(layout, image))
        return QImage();
    return image;
}

QImage decodeQuickPng(const QString &path, qint64 peakBytes)
{
    QImage image;
    withFileBytes(path, peakBytes,
                  [&](QByteArrayView file) { image = decodeQuickPng(file, peakBytes); });
    return image;
}

} // namespace vv
