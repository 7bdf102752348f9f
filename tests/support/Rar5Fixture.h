#pragma once

// RAR 5 archives written at test time: stored (uncompressed) entries only, which is all the free
// tools cannot make and all the tests need. Each block is a header (CRC32 of the header, its
// size, type, flags, fields) optionally followed by a data area.
#include "support/Checks.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTest>

namespace vvtest {

struct Rar5Entry {
    QByteArray name; // UTF-8 as stored; "/" separates folders
    QByteArray data;
    bool folder = false;
    bool unknownSize = false; // the header declares no unpacked size
    bool badHeaderCrc = false;
    // When set, the entry is a "file copy" of the entry of that name: its header declares the
    // size of the data it copies and a redirection record names the other entry; it stores
    // no data.
    QByteArray copyOf = {};
};

inline QByteArray rar5Vint(quint64 value)
{
    QByteArray out;
    do {
        char byte = char(value & 0x7f);
        value >>= 7;
        if (value)
            byte = char(byte | 0x80);
        out.append(byte);
    } while (value);
    return out;
}

inline QByteArray rar5Le32(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

inline quint32 rar5Crc(const QByteArray &bytes)
{
    return crc32Of(bytes);
}

// One block: type, header flags and fields after them; a data area when data is not null; an
// extra area after the fields when extra is not empty.
inline QByteArray rar5Block(quint64 type, quint64 flags, const QByteArray &fields,
                            const QByteArray *data = nullptr, bool badCrc = false,
                            const QByteArray &extra = {})
{
    QByteArray body =
        rar5Vint(type) + rar5Vint(flags | (data ? 0x0002 : 0) | (extra.isEmpty() ? 0 : 0x0001));
    if (!extra.isEmpty())
        body += rar5Vint(quint64(extra.size()));
    if (data)
        body += rar5Vint(quint64(data->size()));
    body += fields + extra;
    const QByteArray sized = rar5Vint(quint64(body.size())) + body;
    quint32 crc = rar5Crc(sized);
    if (badCrc)
        crc ^= 0x5a5a5a5a;
    QByteArray block = rar5Le32(crc) + sized;
    if (data)
        block += *data;
    return block;
}

inline QByteArray rar5Bytes(const QList<Rar5Entry> &entries)
{
    QByteArray out("Rar!\x1a\x07\x01\x00", 8);
    out += rar5Block(1, 0, rar5Vint(0)); // main header, no archive flags
    for (const Rar5Entry &e : entries) {
        // File flags: 0x1 folder, 0x4 data CRC present, 0x8 unpacked size unknown.
        quint64 fileFlags = e.folder ? 0x1 : 0x4;
        if (e.unknownSize)
            fileFlags |= 0x8;
        QByteArray fields = rar5Vint(fileFlags);
        fields += rar5Vint(e.unknownSize ? 0 : quint64(e.data.size()));
        fields += rar5Vint(e.folder ? 0x10 : 0x20); // attributes: folder, or archive bit
        if (!e.folder) {
            fields += rar5Le32(rar5Crc(e.data));
        }
        fields += rar5Vint(0); // compression: version 0, stored
        fields += rar5Vint(0); // host: Windows, so the attributes above are DOS attributes
        fields += rar5Vint(quint64(e.name.size())) + e.name;
        QByteArray extra;
        const QByteArray none;
        const QByteArray *data = e.folder ? nullptr : &e.data;
        if (!e.copyOf.isEmpty()) {
            // A redirection record (type 5) of kind 5, file copy, no flags, the target's name.
            const QByteArray record = rar5Vint(5) + rar5Vint(5) + rar5Vint(0) +
                                      rar5Vint(quint64(e.copyOf.size())) + e.copyOf;
            extra = rar5Vint(quint64(record.size())) + record;
            data = &none;
        }
        out += rar5Block(2, 0, fields, data, e.badHeaderCrc, extra);
    }
    out += rar5Block(5, 0, rar5Vint(0)); // end of archive
    return out;
}

inline void writeRar5(const QString &path, const QList<Rar5Entry> &entries)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray bytes = rar5Bytes(entries);
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace vvtest
