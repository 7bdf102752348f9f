#include "platform/picture/JpegMarkers.h"

#include <cstring>

namespace vv {

namespace {

constexpr unsigned char kPrefix = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kFirstRestart = 0xD0;
constexpr unsigned char kLastRestart = 0xD7;
constexpr unsigned char kTemporary = 0x01;

// The position of the next 0xFF at or after from, or size when there is none.
qsizetype nextPrefix(const unsigned char *data, qsizetype size, qsizetype from)
{
    if (from >= size)
        return size;
    const void *found = std::memchr(data + from, kPrefix, size_t(size - from));
    return found ? static_cast<const unsigned char *>(found) - data : size;
}

// The position of the marker that ends coded data starting at from: an 0xFF followed by neither
// a stuffed zero nor a restart marker (fill bytes of 0xFF before a marker are skipped). size
// when the data runs to the end.
qsizetype endOfCodedData(const unsigned char *data, qsizetype size, qsizetype from)
{
    qsizetype at = nextPrefix(data, size, from);
    while (at + 1 < size) {
        const unsigned char next = data[at + 1];
        if (next == kPrefix) {
            ++at;
            continue;
        }
        if (next != 0 && (next < kFirstRestart || next > kLastRestart))
            return at;
        at = nextPrefix(data, size, at + 2);
    }
    return size;
}

} // namespace

JpegMarkers walkJpegMarkers(QByteArrayView bytes)
{
    JpegMarkers out;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    if (size < 2 || data[0] != kPrefix || data[1] != kStartOfImage)
        return out;
    out.started = true;
    qsizetype at = 2;
    while (at < size) {
        // A marker: 0xFF, any number of fill bytes 0xFF, then its code. Anything else here is
        // skipped up to the next 0xFF.
        at = nextPrefix(data, size, at);
        while (at + 1 < size && data[at + 1] == kPrefix)
            ++at;
        if (at + 1 >= size)
            return out;
        const unsigned char code = data[at + 1];
        at += 2;
        if (code == kEndOfImage) {
            out.complete = true;
            return out;
        }
        if (code == 0 || code == kStartOfImage || code == kTemporary ||
            (code >= kFirstRestart && code <= kLastRestart))
            continue; // no segment follows
        if (at + 2 > size)
            return out;
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        if (length < 2 || at + length > size)
            return out;
        at += length;
        if (code == kStartOfScan) {
            if (++out.scans > kMostJpegScans)
                return out;
            at = endOfCodedData(data, size, at);
        }
    }
    return out;
}

} // namespace vv
