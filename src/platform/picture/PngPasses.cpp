#include "platform/picture/PngPasses.h"

#include "base/WorkControl.h"

#include <QFile>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vv::png {

namespace {

// Reads exactly size bytes of the file; false when it has fewer left.
bool readExactly(QFile &file, std::uint8_t *to, qint64 size)
{
    return file.read(reinterpret_cast<char *>(to), size) == size;
}

std::size_t rowBytesOf(const Layout &layout)
{
    return std::size_t(layout.width) * std::size_t(channelsOf(layout.colourType)) *
           std::size_t(layout.depth / 8);
}

// The seven passes of an interlaced picture: the first pixel's column and row, and the steps
// across and down between its pixels.
struct PassPlace {
    std::uint32_t x0, y0, dx, dy;
};
constexpr PassPlace kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Compressed bytes are read, and skipped bytes inflated, this much at a time by each cursor.
constexpr std::size_t kCursorBytes = 64 * 1024;

// The image data's zlib stream inflated from its start on a file handle of its own, so that
// a pass of an interlaced picture can be read where it lies in the stream, side by side with
// the others. One cursor, the one that reads the stream to its end, checks every chunk's
// checksum, that the stream ends where the data does and that nothing follows it.
class StreamCursor {
public:
    StreamCursor(const QString &path, const std::vector<DataPiece> &pieces, bool checks)
        : file(path), pieces(pieces), checks(checks), state(std::make_unique<inflate_state>()),
          input(kCursorBytes)
    {
        isal_inflate_init(state.get());
        state->crc_flag = ISAL_ZLIB;
        state->avail_in = 0;
        crc = std::uint32_t(libdeflate_crc32(0, "IDAT", 4));
    }

    bool open() { return file.open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    // Inflates the next size bytes of the stream to out, or passes over them when out is
    // null; false when the stream is damaged or ends first.
    bool next(std::uint8_t *out, std::size_t size)
    {
        std::vector<std::uint8_t> discard;
        if (!out)
            discard.resize(std::min(size, kCursorBytes));
        while (size > 0) {
            if (state->avail_in == 0 && !refill() && damaged)
                return false;
            const std::size_t want = out ? size : std::min(size, discard.size());
            state->next_out = out ? out : discard.data();
            state->avail_out = std::uint32_t(std::min<std::size_t>(want, 1u << 30));
            const std::uint32_t wanted = state->avail_out;
            const std::uint32_t inBefore = state->avail_in;
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK)
                return false;
            const std::size_t made = wanted - state->avail_out;
            if (out)
                out += made;
            size -= made;
            if (made == 0 && state->avail_in == inBefore &&
                (state->block_state == ISAL_BLOCK_FINISH || ended))
                return false;
        }
        return true;
    }

    // True when the stream ends here, its checksum right, with no byte of data after it.
    bool atEnd()
    {
        std::uint8_t spare = 0;
        while (state->block_state != ISAL_BLOCK_FINISH) {
            if (state->avail_in == 0 && !refill() && damaged)
                return false;
            state->next_out = &spare;
            state->avail_out = 1;
            const std::uint32_t inBefore = state->avail_in;
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK || state->avail_out == 0)
                return false; // damaged, or more rows than the picture has
            if (state->avail_in == inBefore && ended && state->block_state != ISAL_BLOCK_FINISH)
                return false;
        }
        // The rest of the data is read, its checksums checked; none of it may hold a byte (the
        // inflater may have taken a few into its bit buffer already).
        return state->avail_in == 0 && state->read_in_length < 8 && !refill() && !damaged;
    }

private:
    // Reads the next compressed bytes; false at the end of the data (ended), or when a chunk's
    // checksum is wrong or the file cannot be read (damaged too).
    bool refill()
    {
        while (piece < pieces.size()) {
            const DataPiece &at = pieces[piece];
            if (used == at.length) {
                if (checks && crc != at.crc) {
                    damaged = ended = true;
                    return false;
                }
                ++piece;
                used = 0;
                crc = std::uint32_t(libdeflate_crc32(0, "IDAT", 4));
                continue;
            }
            if (used == 0 && !file.seek(at.offset)) {
                damaged = ended = true;
                return false;
            }
            const auto bytes = std::uint32_t(std::min<std::size_t>(at.length - used, input.size()));
            if (!readExactly(file, input.data(), bytes)) {
                damaged = ended = true;
                return false;
            }
            if (checks)
                crc = std::uint32_t(libdeflate_crc32(crc, input.data(), bytes));
            used += bytes;
            state->next_in = input.data();
            state->avail_in = bytes;
            return true;
        }
        ended = true;
        return false;
    }

    QFile file;
    const std::vector<DataPiece> &pieces;
    bool checks;
    std::unique_ptr<inflate_state> state;
    std::vector<std::uint8_t> input;
    std::size_t piece = 0;
    std::uint32_t used = 0;
    std::uint32_t crc = 0;
    bool ended = false;
    bool damaged = false;
};

// One pass of an interlaced picture: its place, its size and its rows as they are read, from
// a cursor of its own or from the passes inflated ahead.
struct Pass {
    PassPlace place;
    std::uint32_t width = 0, height = 0;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> filtered, above, current;
    std::unique_ptr<StreamCursor> cursor;
    const std::uint8_t *ahead = nullptr;

    [[nodiscard]] bool empty() const { return width == 0 || height == 0; }
    [[nodiscard]] std::size_t streamBytes() const { return empty() ? 0 : (rowBytes + 1) * height; }
};

// The seven passes' places and sizes in a picture of the layout.
void placePasses(const Layout &layout, Pass (&passes)[7])
{
    const std::size_t pixelBytes =
        std::size_t(channelsOf(layout.colourType)) * std::size_t(layout.depth / 8);
    for (int p = 0; p < 7; ++p) {
        Pass &pass = passes[p];
        pass.place = kAdam7[p];
        const PassPlace &at = pass.place;
        pass.width = layout.width > at.x0 ? (layout.width - at.x0 + at.dx - 1) / at.dx : 0;
        pass.height = layout.height > at.y0 ? (layout.height - at.y0 + at.dy - 1) / at.dy : 0;
        pass.rowBytes = std::size_t(pass.width) * pixelBytes;
    }
}

// The stream's bytes of every pass before the last that has pixels, and that pass.
std::size_t bytesBeforeLast(const Pass (&passes)[7], int &last)
{
    last = -1;
    std::size_t before = 0;
    std::size_t sum = 0;
    for (int p = 0; p < 7; ++p) {
        if (passes[p].empty())
            continue;
        before = sum;
        sum += passes[p].streamBytes();
        last = p;
    }
    return before;
}

} // namespace

std::size_t interlacedBytes(const Layout &layout, std::size_t aheadBound)
{
    Pass passes[7];
    placePasses(layout, passes);
    int last = -1;
    const std::size_t ahead = bytesBeforeLast(passes, last);
    const std::size_t row = rowBytesOf(layout) + 1;
    const bool inflatedAhead = ahead <= aheadBound;
    const std::size_t cursors = inflatedAhead ? 1 : 7;
    return (inflatedAhead ? ahead : 0) + cursors * (sizeof(inflate_state) + 2 * kCursorBytes) +
           7 * 3 * row + row + kMostDataPieces * sizeof(DataPiece);
}

bool readInterlaced(const QString &path, const Layout &layout, const std::vector<DataPiece> &pieces,
                    std::size_t aheadBound, const std::function<bool(const std::uint8_t *)> &take,
                    const WorkControl *control)
{
    const std::size_t pixelBytes =
        std::size_t(channelsOf(layout.colourType)) * std::size_t(layout.depth / 8);
    Pass passes[7];
    placePasses(layout, passes);
    int last = -1; // the last pass that has pixels, whose cursor reads the stream to its end
    const std::size_t aheadBytes = bytesBeforeLast(passes, last);
    if (last < 0)
        return false;
    const bool inflatedAhead = aheadBytes <= aheadBound;
    std::vector<std::uint8_t> ahead;
    if (inflatedAhead) {
        ahead.resize(aheadBytes);
        passes[last].cursor = std::make_unique<StreamCursor>(path, pieces, true);
        if (!passes[last].cursor->open() || !passes[last].cursor->next(ahead.data(), aheadBytes))
            return false;
    }
    std::size_t before = 0; // the stream's bytes before the pass
    for (int p = 0; p <= last; ++p) {
        Pass &pass = passes[p];
        if (pass.empty())
            continue;
        pass.filtered.resize(pass.rowBytes + 1);
        pass.above.assign(pass.rowBytes, 0);
        pass.current.resize(pass.rowBytes);
        if (inflatedAhead && p != last) {
            pass.ahead = ahead.data() + before;
        } else if (!inflatedAhead) {
            pass.cursor = std::make_unique<StreamCursor>(path, pieces, p == last);
            if (!pass.cursor->open() || !pass.cursor->next(nullptr, before))
                return false;
        }
        before += pass.streamBytes();
    }

    std::vector<std::uint8_t> row(rowBytesOf(layout));
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        if (control && y % 64 == 0)
            control->throwIfCancelled();
        for (Pass &pass : passes) {
            const PassPlace &at = pass.place;
            if (pass.empty() || y < at.y0 || (y - at.y0) % at.dy != 0)
                continue;
            const std::uint8_t *filtered = pass.ahead;
            if (pass.ahead) {
                pass.ahead += pass.rowBytes + 1;
            } else {
                if (!pass.cursor->next(pass.filtered.data(), pass.filtered.size()))
                    return false;
                filtered = pass.filtered.data();
            }
            bool stored = false;
            if (!unfilterRow(filtered, pass.above.data(), pass.current.data(), pass.rowBytes,
                             int(pixelBytes), nullptr, stored))
                return false;
            pass.above.swap(pass.current);
            const std::uint8_t *from = pass.above.data();
            std::uint8_t *to = row.data() + at.x0 * pixelBytes;
            const std::size_t step = at.dx * pixelBytes;
            for (std::uint32_t i = 0; i < pass.width; ++i, from += pixelBytes, to += step)
                std::memcpy(to, from, pixelBytes);
        }
        if (!take(row.data()))
            return false;
    }
    return passes[last].cursor->atEnd();
}

} // namespace vv::png
