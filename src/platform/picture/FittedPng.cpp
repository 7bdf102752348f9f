#include "platform/picture/FittedPng.h"

#include "base/WorkControl.h"
#include "platform/picture/AreaScaler.h"
#include "platform/picture/DecodeBudget.h"
#include "platform/picture/PixelMemory.h"
#include "platform/picture/PngFormat.h"
#include "platform/picture/PngPasses.h"

#include <QFile>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vv {

using namespace png;

namespace {

// The compressed data is read and inflated this much at a time.
constexpr std::size_t kBlockBytes = 256 * 1024;
// Rows are inflated into bands of about this size, handed over to be shrunk.
constexpr std::size_t kInflatedBytes = 512 * 1024;
// Chunks other than image data longer than this in all before it (a vast text, say) are left
// to Qt's reader: colour profiles and the like are kilobytes.
constexpr std::size_t kMostOtherChunkBytes = 16 * 1024 * 1024;

// A 16-bit sample brought to 8 bits, rounded as Qt brings its 64-bit pixels to 32.
inline std::uint8_t narrowed(const std::uint8_t *sample)
{
    const unsigned value = bigEndian16(sample) + 128u;
    return std::uint8_t((value - (value >> 8)) >> 8);
}

// The rows of the picture, one after another as they are inflated: each has its filter undone,
// becomes premultiplied QRgb pixels (16-bit samples brought to 8 bits) and is folded into the
// fitted picture.
class RowSink {
public:
    RowSink(const Layout &layout, QImage &fitted)
        : layout(layout), channels(channelsOf(layout.colourType)),
          pixelBytes(channels * (layout.depth / 8)), rowBytes(rowBytesOf(layout)),
          above(rowBytes, 0), current(rowBytes), line(layout.width),
          scaler(QSize(int(layout.width), int(layout.height)), fitted)
    {
        wide = layout.depth == 16;
        straight = !wide && (layout.colourType == Rgba ||
                             (layout.colourType == Rgb && !layout.transparency));
        alpha = layout.colourType == Rgba || layout.colourType == GreyAlpha ||
                layout.transparency != nullptr;
        if (!wide && (layout.colourType == Grey || layout.colourType == Palette)) {
            table = colourTableOf(layout);
            // An index past the palette shows its first colour, as the reader has it.
            table.resize(256, table.value(0));
        }
    }

    [[nodiscard]] std::size_t filteredRowBytes() const { return rowBytes + 1; }
    [[nodiscard]] bool complete() const { return done == layout.height; }

    // The next row, its filter byte first; false when it is damaged or one too many.
    bool add(const std::uint8_t *filtered)
    {
        if (done == layout.height)
            return false;
        bool stored = false;
        if (!unfilterRow(filtered, above.data(), current.data(), rowBytes, pixelBytes,
                         straight ? line.data() : nullptr, stored))
            return false;
        take(current.data(), stored);
        above.swap(current);
        return true;
    }

    // The next row without its filter (the samples of a row put together from an interlaced
    // picture's passes); false when it is one too many.
    bool addSamples(const std::uint8_t *samples)
    {
        if (done == layout.height)
            return false;
        take(samples, false);
        return true;
    }

    // The bytes of one row of the layout's samples, its filter byte not counted.
    static std::size_t rowBytesOf(const Layout &layout)
    {
        return std::size_t(layout.width) * std::size_t(channelsOf(layout.colourType)) *
               std::size_t(layout.depth / 8);
    }
    // The bytes a sink for the layout holds, shrinking into a picture width pixels wide: two
    // rows of samples and one of pixels, and the scaler's sums across and down.
    static std::size_t bytesFor(const Layout &layout, int width)
    {
        return 2 * rowBytesOf(layout) + std::size_t(layout.width) * 4 + std::size_t(width) * 4 * 20;
    }

private:
    // Folds a row of samples into the fitted picture; stored: its pixels are in line already.
    void take(const std::uint8_t *samples, bool stored)
    {
        if (wide) {
            storeWideRow(samples);
        } else if (!stored) {
            if (table.isEmpty()) {
                storeRow(layout, samples, reinterpret_cast<uchar *>(line.data()), layout.width);
            } else {
                const QRgb *colours = table.constData();
                for (std::uint32_t x = 0; x < layout.width; ++x)
                    line[x] = colours[samples[x]];
            }
        }
        if (alpha)
            for (QRgb &pixel : line)
                if (qAlpha(pixel) != 255)
                    pixel = qPremultiply(pixel);
        scaler.addRow(reinterpret_cast<const uchar *>(line.data()));
        ++done;
    }

    // A 16-bit row as QRgb pixels, each sample rounded to 8 bits; a tRNS colour is matched in
    // all 16 bits.
    void storeWideRow(const std::uint8_t *p)
    {
        const std::uint8_t *key = layout.transparency;
        for (std::uint32_t x = 0; x < layout.width; ++x, p += pixelBytes) {
            switch (layout.colourType) {
            case Grey: {
                const std::uint8_t g = narrowed(p);
                const bool clear = key && bigEndian16(p) == bigEndian16(key);
                line[x] = qRgba(g, g, g, clear ? 0 : 255);
                break;
            }
            case GreyAlpha: {
                const std::uint8_t g = narrowed(p);
                line[x] = qRgba(g, g, g, narrowed(p + 2));
                break;
            }
            case Rgb: {
                const bool clear = key && std::memcmp(p, key, 6) == 0;
                line[x] = qRgba(narrowed(p), narrowed(p + 2), narrowed(p + 4), clear ? 0 : 255);
                break;
            }
            default:
                line[x] = qRgba(narrowed(p), narrowed(p + 2), narrowed(p + 4), narrowed(p + 6));
            }
        }
    }

    const Layout &layout;
    int channels;
    int pixelBytes;
    std::size_t rowBytes;
    std::vector<std::uint8_t> above, current;
    std::vector<QRgb> line;
    QList<QRgb> table; // grey and palette pictures: the colour of every sample
    bool wide = false;
    bool straight = false;
    bool alpha = false;
    AreaScaler scaler;
    std::uint32_t done = 0;
};

// Bands of whole rows, handed from the thread that reads and inflates the file to one that
// undoes their filters and shrinks them: the two halves of the work run side by side.
class RowBands {
public:
    RowBands(RowSink &sink, std::size_t bandBytes) : sink(sink)
    {
        for (std::vector<std::uint8_t> &band : bands) {
            band.resize(bandBytes);
            empty.push_back(band.data());
        }
        worker = std::thread([this] { run(); });
    }
    ~RowBands()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        worker.join();
    }
    RowBands(const RowBands &) = delete;
    RowBands &operator=(const RowBands &) = delete;

    // A band to fill, once one is free; null once a row handed over was refused.
    std::uint8_t *take()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return failed || !empty.empty(); });
        if (failed)
            return nullptr;
        std::uint8_t *band = empty.back();
        empty.pop_back();
        return band;
    }

    // Hands over the first bytes of a band taken: whole rows.
    void pass(std::uint8_t *band, std::size_t bytes)
    {
        {
            const std::lock_guard lock(mutex);
            full.emplace_back(band, bytes);
        }
        changed.notify_all();
    }

    // Waits until every band handed over is done with; false when a row was refused.
    bool finish()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return failed || (full.empty() && !busy); });
        return !failed;
    }

private:
    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !full.empty(); });
            if (stopping)
                return;
            const auto [band, bytes] = full.front();
            full.pop_front();
            busy = true;
            const bool skip = failed;
            lock.unlock();
            bool taken = true;
            const std::size_t rowBytes = sink.filteredRowBytes();
            for (std::size_t at = 0; !skip && taken && at < bytes; at += rowBytes)
                taken = sink.add(band + at);
            lock.lock();
            busy = false;
            failed = failed || !taken;
            empty.push_back(band);
            changed.notify_all();
        }
    }

    RowSink &sink;
    std::array<std::vector<std::uint8_t>, 3> bands;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t *> empty;
    std::deque<std::pair<std::uint8_t *, std::size_t>> full;
    bool busy = false;
    bool failed = false;
    bool stopping = false;
    std::thread worker;
};

// The zlib stream of the image data, inflated as its pieces come into bands of whole rows.
class RowInflater {
public:
    explicit RowInflater(RowSink &sink)
        : sink(sink), state(std::make_unique<inflate_state>()),
          bandBytes(std::max(sink.filteredRowBytes(),
                             kInflatedBytes / sink.filteredRowBytes() * sink.filteredRowBytes())),
          bands(sink, bandBytes), band(bands.take())
    {
        isal_inflate_init(state.get());
        // The zlib header is read and the Adler-32 of the data checked.
        state->crc_flag = ISAL_ZLIB;
    }

    // The next piece of the compressed stream (none: the stream is over); false when the
    // stream is damaged, or runs past the picture's last row.
    bool add(const std::uint8_t *data, std::size_t size)
    {
        state->next_in = const_cast<std::uint8_t *>(data);
        state->avail_in = std::uint32_t(size);
        for (;;) {
            if (state->block_state == ISAL_BLOCK_FINISH) {
                finished = true;
                // Bytes after the end of the stream, some perhaps in the inflater's bit buffer.
                return state->avail_in == 0 && state->read_in_length < 8;
            }
            if (!band)
                return false;
            state->next_out = band + filled;
            state->avail_out = std::uint32_t(bandBytes - filled);
            const std::uint32_t inBefore = state->avail_in;
            if (isal_inflate(state.get()) != ISAL_DECOMP_OK)
                return false;
            const std::size_t made = bandBytes - filled - state->avail_out;
            filled += made;
            if (filled == bandBytes && !handOver())
                return false;
            if (made == 0 && state->avail_in == inBefore)
                return true; // wants more input
        }
    }

    // True when the stream ended with the picture's last row, and nothing of it is left over.
    [[nodiscard]] bool complete()
    {
        return add(nullptr, 0) && finished && handOver() && filled == 0 && bands.finish() &&
               sink.complete();
    }

private:
    // Hands the band's whole rows over, and goes on in a new band with the rest.
    bool handOver()
    {
        std::uint8_t *next = bands.take();
        if (!next)
            return false;
        const std::size_t whole = filled - filled % sink.filteredRowBytes();
        std::memcpy(next, band + whole, filled - whole);
        bands.pass(band, whole);
        band = next;
        filled -= whole;
        return true;
    }

    RowSink &sink;
    std::unique_ptr<inflate_state> state;
    std::size_t bandBytes;
    RowBands bands;
    std::uint8_t *band;
    std::size_t filled = 0;
    bool finished = false;
};

// Every pass of an interlaced picture but the last is inflated ahead into memory when it takes
// at most this much (see setInterlacedAheadBytes).
std::atomic<std::size_t> mostAheadBytes{kInterlacedAheadBytes};

// Reads exactly size bytes of the file; false when it has fewer left.
bool readExactly(QFile &file, std::uint8_t *to, qint64 size)
{
    return file.read(reinterpret_cast<char *>(to), size) == size;
}

QImage decodeStreamed(const QString &path, QSize fitTo, const WorkControl *control)
{
    QFile file(path);
    if (fitTo.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QImage();
    std::uint8_t signature[sizeof kSignature];
    if (!readExactly(file, signature, sizeof signature) ||
        std::memcmp(signature, kSignature, sizeof kSignature) != 0)
        return QImage();

    Layout layout;
    ChunkWalk walk(true);
    // The data of every chunk before the image data, where the layout points.
    std::vector<std::vector<std::uint8_t>> kept;
    std::size_t keptBytes = 0;
    DecodeBudget::Reservation reserved;
    QImage fitted;
    std::optional<RowSink> rows;
    std::optional<RowInflater> inflater;
    std::vector<DataPiece> pieces; // an interlaced picture's image data
    std::vector<std::uint8_t> block(kBlockBytes);
    for (;;) {
        std::uint8_t head[8];
        if (!readExactly(file, head, sizeof head))
            return QImage();
        const std::uint32_t length = bigEndian32(head);
        const std::uint8_t *type = head + 4;
        if (length > kLongestChunk)
            return QImage();
        std::uint8_t stored[4];
        bool ended = false;
        if (isChunkType(type, "IDAT") && !walk.atHeader()) {
            if (!walk.inData()) {
                // The first image data: everything before it is known.
                if (!walk.take(Chunk{type, nullptr, length}, layout, ended) ||
                    !soundBeforeData(layout))
                    return QImage();
                if (fitTo.width() > int(layout.width) || fitTo.height() > int(layout.height))
                    return QImage();
                // The fitted picture, the sink's rows and sums, the bands of inflated rows
                // (three, each of at least a row) or an interlaced picture's passes, and the
                // block read, with the chunks kept.
                const std::size_t filteredRow = RowSink::rowBytesOf(layout) + 1;
                const qint64 needs =
                    qint64(fitTo.width()) * fitTo.height() * 4 +
                    qint64(RowSink::bytesFor(layout, fitTo.width())) +
                    (layout.interlaced
                         ? qint64(interlacedBytes(layout, mostAheadBytes.load()))
                         : 3 * qint64(std::max(filteredRow, kInflatedBytes) + filteredRow) +
                               qint64(sizeof(inflate_state))) +
                    qint64(block.size() + keptBytes);
                reserved = DecodeBudget::shared().reserve(needs, control);
                if (!reserved.held())
                    return QImage();
                fitted = newPicture(fitTo, QImage::Format_ARGB32_Premultiplied);
                if (fitted.isNull())
                    return QImage();
                rows.emplace(layout, fitted);
                if (!layout.interlaced)
                    inflater.emplace(*rows);
            } else if (!walk.take(Chunk{type, nullptr, length}, layout, ended)) {
                return QImage();
            }
            // An interlaced picture's data is read pass by pass once every chunk is walked:
            // here only where each chunk lies is noted.
            if (layout.interlaced) {
                const DataPiece piece{file.pos(), length, 0};
                if (pieces.size() == kMostDataPieces || !file.seek(piece.offset + length) ||
                    !readExactly(file, stored, sizeof stored))
                    return QImage();
                pieces.push_back(piece);
                pieces.back().crc = bigEndian32(stored);
                continue;
            }
            std::uint32_t crc = std::uint32_t(libdeflate_crc32(0, type, 4));
            for (std::uint32_t left = length; left > 0;) {
                if (control)
                    control->throwIfCancelled();
                const auto piece = std::uint32_t(std::min<std::size_t>(left, block.size()));
                if (!readExactly(file, block.data(), piece))
                    return QImage();
                crc = std::uint32_t(libdeflate_crc32(crc, block.data(), piece));
                if (!inflater->add(block.data(), piece))
                    return QImage();
                left -= piece;
            }
            if (!readExactly(file, stored, sizeof stored) || crc != bigEndian32(stored))
                return QImage();
            continue;
        }
        keptBytes += rows ? 0 : length;
        if (length > kMostOtherChunkBytes || keptBytes > kMostOtherChunkBytes)
            return QImage();
        std::vector<std::uint8_t> data(std::size_t(length) + 4);
        std::memcpy(data.data(), type, 4);
        if (!readExactly(file, data.data() + 4, length) ||
            !readExactly(file, stored, sizeof stored) ||
            std::uint32_t(libdeflate_crc32(0, data.data(), data.size())) != bigEndian32(stored))
            return QImage();
        kept.push_back(std::move(data));
        const std::uint8_t *chunk = kept.back().data();
        if (!walk.take(Chunk{chunk, chunk + 4, length}, layout, ended))
            return QImage();
        if (ended)
            break;
        // Chunks after the image data are checked, not kept.
        if (rows)
            kept.pop_back();
    }
    if (!rows)
        return QImage();
    if (layout.interlaced) {
        const auto take = [&](const std::uint8_t *row) { return rows->addSamples(row); };
        if (!readInterlaced(path, layout, pieces, mostAheadBytes.load(), take, control) ||
            !rows->complete())
            return QImage();
    } else if (!inflater->complete()) {
        return QImage();
    }
    if (!takeColourSpace(layout, fitted))
        return QImage();
    return fitted;
}

} // namespace

void setInterlacedAheadBytes(std::size_t bytes)
{
    mostAheadBytes = bytes;
}

QImage decodeFittedPng(const QString &path, QSize fitTo, const WorkControl *control)
{
    // A second thread that cannot be started, or buffers that cannot be had, leave the picture
    // to the other decoders, as any file this path does not take.
    try {
        return decodeStreamed(path, fitTo, control);
    } catch (const std::system_error &) {
        return QImage();
    } catch (const std::bad_alloc &) {
        return QImage();
    }
}

} // namespace vv
