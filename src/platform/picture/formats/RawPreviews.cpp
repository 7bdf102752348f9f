/*
 * Walks the directories of a TIFF-like file through a queue of offsets and gathers the embedded
 * pictures that can be shown without decoding sensor data. For each directory, tiffPreviews first
 * notes where the wanted tags keep their values, then queues the directories it points to, and
 * last tests its thumbnail tags and strips. TiffBytes does the bounds-checked, byte-order-aware
 * reads, and stripRange turns a strip list into one byte range. Data claimed to be JPEG counts
 * only if jpegFrameSize finds a usable frame header in it. Results hold offsets into the file, no
 * pixels.
 */
#include "platform/picture/formats/RawPreviews.h"

#include <QtEndian>

#include <algorithm>
#include <optional>

namespace vv {

namespace {

// Bounds of the walk: a real file has a handful of IFDs of a few dozen tags.
constexpr int kMostIfds = 64;
constexpr int kMostEntries = 1024;
constexpr int kMostSubIfds = 32;
constexpr int kMostStrips = 4096;
// The most markers passed over before a JPEG's frame header.
constexpr int kMostMarkers = 256;

// The TIFF types whose values the walk reads.
constexpr quint16 kShort = 3;
constexpr quint16 kLong = 4;
constexpr quint16 kIfd = 13;

// Reads integers in the file's byte order and gives nullopt for a read that would pass the end. It
// only views the bytes, so the caller's buffer must outlive it.
class TiffBytes {
public:
    TiffBytes(QByteArrayView bytes, bool bigEndian) : bytes(bytes), big(bigEndian) {}

    [[nodiscard]] qint64 size() const { return bytes.size(); }
    [[nodiscard]] bool holds(qint64 offset, qint64 length) const
    {
        // Comparing length with what is left after offset, instead of adding the two, keeps huge
        // values from overflowing.
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    [[nodiscard]] std::optional<quint16> u16(qint64 at) const
    {
        if (!holds(at, 2))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(bytes.data() + at);
        return big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    [[nodiscard]] std::optional<quint32> u32(qint64 at) const
    {
        if (!holds(at, 4))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(bytes.data() + at);
        return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }

private:
    QByteArrayView bytes;
    bool big;
};

// One IFD entry: its type, count, and where its values are (in the entry or elsewhere).
struct Entry {
    quint16 type = 0;
    quint32 count = 0;
    qint64 values = 0;
};

// Value i of a SHORT, LONG or IFD entry.
std::optional<quint32> valueOf(const TiffBytes &tiff, const Entry &entry, quint32 i)
{
    // Beyond the count lie bytes of something else, so such an index gives nothing even when the
    // file holds them.
    if (i >= entry.count)
        return std::nullopt;
    if (entry.type == kShort)
        return tiff.u16(entry.values + 2 * qint64(i));
    if (entry.type == kLong || entry.type == kIfd)
        return tiff.u32(entry.values + 4 * qint64(i));
    return std::nullopt;
}

// The wanted tags of one directory; a tag that is absent, of another type or out of bounds stays
// empty.
struct Ifd {
    std::optional<Entry> subfile, width, height, bits, compression, photometric, samples,
        stripOffsets, stripCounts, jpegOffset, jpegLength, subIfds;
};

// Passes an absent tag on as nullopt, so callers can compare the result with a number directly: an
// empty optional equals none.
std::optional<quint32> first(const TiffBytes &tiff, const std::optional<Entry> &entry)
{
    return entry ? valueOf(tiff, *entry, 0) : std::nullopt;
}

// The one range the strips of an IFD make up, when each follows the one before.
std::optional<std::pair<qint64, qint64>> stripRange(const TiffBytes &tiff, const Ifd &ifd)
{
    if (!ifd.stripOffsets || !ifd.stripCounts || ifd.stripOffsets->count == 0 ||
        ifd.stripOffsets->count != ifd.stripCounts->count ||
        ifd.stripOffsets->count > quint32(kMostStrips))
        return std::nullopt;
    const std::optional<quint32> start = valueOf(tiff, *ifd.stripOffsets, 0);
    if (!start)
        return std::nullopt;
    // end is where the next strip must begin. Offsets 1000 and 1600 with lengths 600 and 400 give
    // the range 1000, 1000; a second offset of 1700 would leave a gap and give nothing.
    qint64 end = *start;
    for (quint32 i = 0; i < ifd.stripOffsets->count; ++i) {
        const std::optional<quint32> at = valueOf(tiff, *ifd.stripOffsets, i);
        const std::optional<quint32> length = valueOf(tiff, *ifd.stripCounts, i);
        if (!at || !length || qint64(*at) != end)
            return std::nullopt;
        end += *length;
    }
    if (!tiff.holds(*start, end - *start))
        return std::nullopt;
    return std::pair{qint64(*start), end - *start};
}

} // namespace

QSize jpegFrameSize(QByteArrayView jpeg)
{
    const auto byte = [&](qint64 at) { return uchar(jpeg[at]); };
    if (jpeg.size() < 4 || byte(0) != 0xff || byte(1) != 0xd8)
        return {};
    qint64 at = 2;
    // The loop condition guarantees the four bytes read below: marker and segment length. Fill
    // bytes use up rounds too, so a long run of them also ends the search.
    for (int markers = 0; markers < kMostMarkers && at + 4 <= jpeg.size(); ++markers) {
        if (byte(at) != 0xff)
            return {};
        const uchar marker = byte(at + 1);
        if (marker == 0xff) { // fill bytes before a marker
            ++at;
            continue;
        }
        const qint64 length = (qint64(byte(at + 2)) << 8) | byte(at + 3);
        // The length counts its own two bytes, so a smaller value is malformed.
        if (length < 2)
            return {};
        // Three codes in this range are not frame headers: 0xc4 (Huffman tables), 0xc8 (reserved)
        // and 0xcc (arithmetic conditioning).
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            // A frame header: only the DCT kinds a preview is written in are taken.
            if (marker > 0xc2 || at + 9 > jpeg.size())
                return {};
            // Height comes before width, after the one byte of sample precision at offset 4.
            const int height = (int(byte(at + 5)) << 8) | byte(at + 6);
            const int width = (int(byte(at + 7)) << 8) | byte(at + 8);
            return width > 0 && height > 0 ? QSize(width, height) : QSize();
        }
        if (marker == 0xd9 || marker == 0xda) // the end, or data before any frame header
            return {};
        // Steps over the two marker bytes and the segment: at 2 with length 16, the next marker is
        // at 20.
        at += 2 + length;
    }
    return {};
}

QList<RawPreview> tiffPreviews(QByteArrayView file)
{
    if (file.size() < 8 || file[0] != file[1] || (file[0] != 'I' && file[0] != 'M'))
        return {};
    const TiffBytes tiff(file, file[0] == 'M');
    QList<RawPreview> found;
    const auto add = [&](RawPreview preview) {
        // The same picture can be reached twice, for instance by the thumbnail tags and by the
        // strips of one directory.
        if (!found.contains(preview))
            found.append(preview);
    };
    const auto addJpeg = [&](qint64 offset, qint64 length) {
        // The range must be checked first, since sliced requires one that lies inside the file.
        if (length <= 0 || !tiff.holds(offset, length))
            return;
        const QSize size = jpegFrameSize(file.sliced(offset, length));
        if (size.isValid())
            add({RawPreview::Kind::Jpeg, offset, length, size});
    };

    // Directories are taken first in, first out. seen breaks loops of offsets, and its size bounds
    // the walk, since unreadable directories are entered in it too.
    QList<qint64> pending;
    QList<qint64> seen;
    if (const std::optional<quint32> ifd0 = tiff.u32(4))
        pending.append(*ifd0);
    while (!pending.isEmpty() && seen.size() < kMostIfds) {
        const qint64 at = pending.takeFirst();
        // An offset of 0 marks the end of a chain.
        if (at <= 0 || seen.contains(at))
            continue;
        seen.append(at);
        const std::optional<quint16> count = tiff.u16(at);
        // The 4 extra bytes are the offset of the next directory. This check is what makes the
        // unchecked dereferences in the entry loop valid.
        if (!count || *count > kMostEntries || !tiff.holds(at + 2, qint64(*count) * 12 + 4))
            continue;
        Ifd ifd;
        for (int i = 0; i < *count; ++i) {
            const qint64 entryAt = at + 2 + 12 * qint64(i);
            const quint16 tag = *tiff.u16(entryAt);
            Entry entry{*tiff.u16(entryAt + 2), *tiff.u32(entryAt + 4), entryAt + 8};
            const qint64 width = entry.type == kShort ? 2 : 4;
            if (entry.type != kShort && entry.type != kLong && entry.type != kIfd)
                continue;
            // Values of up to 4 bytes sit in the entry itself; larger ones are replaced there by
            // their offset. Two SHORTs fit, while three take 6 bytes and lie elsewhere.
            if (qint64(entry.count) * width > 4) {
                entry.values = *tiff.u32(entryAt + 8);
                if (!tiff.holds(entry.values, qint64(entry.count) * width))
                    continue;
            }
            switch (tag) {
            case 0xfe:
                ifd.subfile = entry;
                break;
            case 0x100:
                ifd.width = entry;
                break;
            case 0x101:
                ifd.height = entry;
                break;
            case 0x102:
                ifd.bits = entry;
                break;
            case 0x103:
                ifd.compression = entry;
                break;
            case 0x106:
                ifd.photometric = entry;
                break;
            case 0x111:
                ifd.stripOffsets = entry;
                break;
            case 0x115:
                ifd.samples = entry;
                break;
            case 0x117:
                ifd.stripCounts = entry;
                break;
            case 0x14a:
                ifd.subIfds = entry;
                break;
            case 0x201:
                ifd.jpegOffset = entry;
                break;
            case 0x202:
                ifd.jpegLength = entry;
                break;
            default:
                break;
            }
        }
        if (const std::optional<quint32> next = tiff.u32(at + 2 + qint64(*count) * 12))
            pending.append(*next);
        // Each directory adds at most 33 offsets, its successor and 32 sub-directories, so the
        // queue stays small whatever count the file claims.
        if (ifd.subIfds)
            for (quint32 i = 0; i < std::min<quint32>(ifd.subIfds->count, kMostSubIfds); ++i)
                if (const std::optional<quint32> sub = valueOf(tiff, *ifd.subIfds, i))
                    pending.append(*sub);

        if (const auto offset = first(tiff, ifd.jpegOffset))
            if (const auto length = first(tiff, ifd.jpegLength))
                addJpeg(*offset, *length);
        const std::optional<quint32> compression = first(tiff, ifd.compression);
        const std::optional<std::pair<qint64, qint64>> strips = stripRange(tiff, ifd);
        if (!strips)
            continue;
        // Both JPEG compression codes are tried; the frame header decides, so losslessly
        // compressed sensor data is dropped here.
        if (compression == 6u || compression == 7u) {
            addJpeg(strips->first, strips->second);
            continue;
        }
        // Uncompressed 8-bit RGB, marked as a reduced picture of the one the file holds.
        const std::optional<quint32> width = first(tiff, ifd.width);
        const std::optional<quint32> height = first(tiff, ifd.height);
        // A missing subfile tag counts as 0 and rules the picture out. The 65535 limits keep the
        // casts to int and the 64-bit product in range. Strips may be longer than the pixels need,
        // but only the needed bytes are recorded: 160 x 120 gives 57600.
        if (compression == 1u && first(tiff, ifd.photometric) == 2u &&
            first(tiff, ifd.samples) == 3u && first(tiff, ifd.bits) == 8u &&
            (first(tiff, ifd.subfile).value_or(0) & 1u) != 0 && width && height && *width > 0 &&
            *height > 0 && *width <= 65535 && *height <= 65535 &&
            strips->second >= qint64(*width) * *height * 3)
            add({RawPreview::Kind::Rgb, strips->first, qint64(*width) * *height * 3,
                 QSize(int(*width), int(*height))});
    }
    return found;
}

} // namespace vv
