/*
 * Finds out whether entries of a ZIP archive claim the same stored bytes. The tail of the file
 * leads to the central directory, its records give one byte range for each entry with a readable
 * local header, and the sorted ranges are compared with the furthest end reached so far. A
 * directory record that does not read ends the walk with nullopt instead of a verdict on half the
 * entries. The functions share no state but the position of the devices, which readAt sets anew.
 */
#include "platform/archive/ZipRanges.h"

#include "base/WorkControl.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <utility>
#include <vector>

namespace vv {

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kZip64Locator = 0x07064b50;
constexpr quint32 kZip64EndOfDirectory = 0x06064b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kMaxCommentSize = 0xFFFF;
constexpr qint64 kDirectoryEntrySize = 46;
constexpr qint64 kLocalHeaderSize = 30;
constexpr quint16 kZip64ExtraId = 0x0001;

// These three readers check no bounds: the caller must already hold the whole field, as after a
// readAt of the full record. The bytes need no alignment.
quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 u64(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// A short read counts as failure, so on true out holds exactly length bytes. The sign check also
// catches 64-bit archive values that turn negative when cast to qint64, and a locator place before
// the start of the file.
bool readAt(QIODevice &device, qint64 offset, qint64 length, QByteArray &out)
{
    if (offset < 0 || length < 0 || !device.seek(offset))
        return false;
    out = device.read(length);
    return out.size() == length;
}

struct Directory {
    quint64 offset = 0;
    quint64 entries = 0;
};

std::optional<Directory> findDirectory(QIODevice &device)
{
    const qint64 size = device.size();
    if (size < kEndRecordSize)
        return std::nullopt;
    // Only a comment of at most 65535 bytes may follow the end record, so 65557 bytes are enough;
    // a shorter file is read whole.
    const qint64 tailStart = std::max<qint64>(0, size - kEndRecordSize - kMaxCommentSize);
    QByteArray tail;
    if (!readAt(device, tailStart, size - tailStart, tail))
        return std::nullopt;
    // The starting place leaves room for one whole record. Without a comment the first try hits:
    // in a 1000-byte archive that is byte 978.
    for (qsizetype at = tail.size() - kEndRecordSize; at >= 0; --at) {
        if (u32(tail, at) != kEndOfDirectory)
            continue;
        Directory dir{u32(tail, at + 16), u16(tail, at + 10)};
        // A full field says that the real value stands in the ZIP64 record, found through the
        // 20-byte locator right before this one. Without a locator the narrow values stand, so a
        // plain archive of exactly 65535 entries still reads.
        const bool wide = dir.offset == 0xFFFFFFFFu || dir.entries == 0xFFFFu;
        const qint64 locatorAt = tailStart + at - 20;
        QByteArray locator;
        if (wide && readAt(device, locatorAt, 20, locator) && u32(locator, 0) == kZip64Locator) {
            QByteArray record;
            if (!readAt(device, qint64(u64(locator, 8)), 56, record) ||
                u32(record, 0) != kZip64EndOfDirectory)
                return std::nullopt;
            dir.entries = u64(record, 32);
            dir.offset = u64(record, 48);
        }
        return dir;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> entryRangesOverlap(QIODevice &archive)
{
    // One device can play both parts because readAt seeks before each read.
    return entryRangesOverlap(archive, archive);
}

std::optional<bool> entryRangesOverlap(QIODevice &archive, QIODevice &headers,
                                       const WorkControl *control)
{
    const std::optional<Directory> dir = findDirectory(archive);
    if (!dir || dir->offset >= quint64(archive.size()))
        return std::nullopt;
    // Every entry takes at least one directory record, which bounds a lying entry count.
    if (dir->entries > quint64(archive.size()) / kDirectoryEntrySize)
        return std::nullopt;

    std::vector<std::pair<quint64, quint64>> ranges; // [start, end)
    ranges.reserve(std::size_t(dir->entries));
    qint64 at = qint64(dir->offset);
    QByteArray record, variable, local;
    for (quint64 i = 0; i < dir->entries; ++i) {
        if (control)
            control->throwIfCancelled();
        if (!readAt(archive, at, kDirectoryEntrySize, record) || u32(record, 0) != kDirectoryEntry)
            return std::nullopt;
        quint64 compressed = u32(record, 20);
        const quint64 uncompressed = u32(record, 24);
        const quint16 nameLength = u16(record, 28);
        const quint16 extraLength = u16(record, 30);
        const quint16 commentLength = u16(record, 32);
        quint64 offset = u32(record, 42);
        if (!readAt(archive, at + kDirectoryEntrySize, nameLength + extraLength, variable))
            return std::nullopt;
        // ZIP64 values stand in the extra field, in this order, for each field that is full.
        for (qsizetype e = nameLength; e + 4 <= variable.size();) {
            const quint16 id = u16(variable, e);
            const quint16 length = u16(variable, e + 2);
            if (id == kZip64ExtraId) {
                qsizetype v = e + 4;
                const qsizetype end = std::min<qsizetype>(v + length, variable.size());
                const auto take = [&](quint64 &field) {
                    if (v + 8 <= end) {
                        field = u64(variable, v);
                        v += 8;
                    }
                };
                // The value is not used, but its eight bytes must be stepped over: when this size
                // and the offset are full and the compressed size is not, the offset stands at v +
                // 8, not at v.
                quint64 ignored = uncompressed;
                if (uncompressed == 0xFFFFFFFFu)
                    take(ignored);
                if (compressed == 0xFFFFFFFFu)
                    take(compressed);
                if (offset == 0xFFFFFFFFu)
                    take(offset);
                break;
            }
            e += 4 + length;
        }
        // The entry's comment is not read but must be counted to land on the next record: name 10,
        // extra 28 and comment 6 give a step of 90.
        at += kDirectoryEntrySize + nameLength + extraLength + commentLength;
        // An entry without a readable local header can never be extracted (the reader checks
        // the header too); it is left out here, and the others are still judged: one broken
        // entry must not hide many others that share a stream.
        if (!readAt(headers, qint64(offset), kLocalHeaderSize, local) ||
            u32(local, 0) != kLocalHeader)
            continue;
        const quint64 start = offset;
        // The name and extra lengths come from the local header, as its extra field may differ in
        // length from the directory's. Offset 1000, name 8, extra 20 and 500 compressed bytes end
        // at 1558.
        const quint64 end =
            offset + kLocalHeaderSize + u16(local, 26) + u16(local, 28) + compressed;
        if (end < start)
            return true; // a size that wraps around cannot describe real data
        ranges.emplace_back(start, end);
    }
    std::sort(ranges.begin(), ranges.end());
    quint64 reached = 0;
    for (const auto &[start, end] : ranges) {
        // Ranges that only touch are fine: [0, 100) and [100, 250) pass, then [200, 300) starts
        // before 250 and overlaps. Two records naming one local header overlap too, since a range
        // has at least 30 bytes.
        if (start < reached)
            return true;
        reached = std::max(reached, end);
    }
    return false;
}

} // namespace vv
