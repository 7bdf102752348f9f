#pragma once

// Camera RAW files written byte by byte: a TIFF writer (little-endian IFDs with sub-IFDs,
// strips and a JPEG thumbnail by its two tags) and, over it, the two kinds the tests make: a DNG
// (IFD0 an 8-bit RGB preview, its sub-IFDs the raw CFA picture and JPEG previews) and a PEF as a
// Pentax camera writes it (IFD0 the raw picture, known by its Make, with a JPEG preview).
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>

namespace vvtest {

enum TiffType : quint16 { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kSRational = 10 };

struct TiffEntry {
    quint16 tag = 0;
    quint16 type = kLong;
    quint32 count = 0;
    QByteArray value; // little-endian, count values of the type
};

// One IFD: its entries, the strip it points at (StripOffsets and StripByteCounts are added when
// there is one), a JPEG thumbnail pointed at by JPEGInterchangeFormat(Length), and sub-IFDs.
struct TiffIfd {
    QList<TiffEntry> entries;
    QByteArray strip;
    QByteArray jpegThumbnail;
    QList<TiffIfd> subIfds;

    TiffIfd &add(quint16 tag, quint16 type, quint32 count, QByteArray value)
    {
        entries.append({tag, type, count, std::move(value)});
        return *this;
    }
    TiffIfd &shorts(quint16 tag, std::initializer_list<quint16> values)
    {
        QByteArray bytes;
        for (const quint16 v : values)
            bytes.append(char(v & 0xff)).append(char(v >> 8));
        return add(tag, kShort, quint32(values.size()), bytes);
    }
    TiffIfd &longs(quint16 tag, std::initializer_list<quint32> values)
    {
        QByteArray bytes;
        for (const quint32 v : values) {
            char b[4];
            qToLittleEndian(v, b);
            bytes.append(b, 4);
        }
        return add(tag, kLong, quint32(values.size()), bytes);
    }
    TiffIfd &bytes(quint16 tag, std::initializer_list<quint8> values)
    {
        QByteArray out;
        for (const quint8 v : values)
            out.append(char(v));
        return add(tag, kByte, quint32(values.size()), out);
    }
    TiffIfd &text(quint16 tag, const QByteArray &value)
    {
        return add(tag, kAscii, quint32(value.size() + 1), value + '\0');
    }
    TiffIfd &srationals(quint16 tag, std::initializer_list<std::pair<qint32, qint32>> values)
    {
        QByteArray out;
        for (const auto &[n, d] : values) {
            char b[8];
            qToLittleEndian(n, b);
            qToLittleEndian(d, b + 4);
            out.append(b, 8);
        }
        return add(tag, kSRational, quint32(values.size()), out);
    }
};

namespace detail {

inline int typeSize(quint16 type)
{
    switch (type) {
    case kShort:
        return 2;
    case kLong:
        return 4;
    case kSRational:
        return 8;
    default:
        return 1;
    }
}

inline void putLong(QByteArray &out, qsizetype at, quint32 v)
{
    qToLittleEndian(v, out.data() + at);
}

inline void align(QByteArray &out)
{
    if (out.size() % 2)
        out.append('\0');
}

// Writes ifd (its data and sub-IFDs first) and returns its offset; next is the offset of the
// IFD that follows it in its chain (0: none).
inline quint32 writeIfd(QByteArray &out, const TiffIfd &ifd, quint32 next)
{
    TiffIfd whole = ifd;
    if (!ifd.strip.isEmpty()) {
        align(out);
        const quint32 at = quint32(out.size());
        out.append(ifd.strip);
        whole.longs(0x111, {at}).longs(0x117, {quint32(ifd.strip.size())});
    }
    if (!ifd.jpegThumbnail.isEmpty()) {
        align(out);
        const quint32 at = quint32(out.size());
        out.append(ifd.jpegThumbnail);
        whole.longs(0x201, {at}).longs(0x202, {quint32(ifd.jpegThumbnail.size())});
    }
    if (!ifd.subIfds.isEmpty()) {
        QByteArray offsets;
        for (const TiffIfd &sub : ifd.subIfds) {
            char b[4];
            qToLittleEndian(writeIfd(out, sub, 0), b);
            offsets.append(b, 4);
        }
        whole.add(0x14a, kLong, quint32(ifd.subIfds.size()), offsets);
    }
    std::stable_sort(whole.entries.begin(), whole.entries.end(),
                     [](const TiffEntry &a, const TiffEntry &b) { return a.tag < b.tag; });
    align(out);
    const quint32 start = quint32(out.size());
    const qsizetype n = whole.entries.size();
    qsizetype extra = start + 2 + 12 * n + 4;
    QByteArray table(2 + 12 * n + 4, '\0');
    QByteArray outside;
    table[0] = char(n & 0xff);
    table[1] = char(n >> 8);
    for (qsizetype i = 0; i < n; ++i) {
        const TiffEntry &e = whole.entries[i];
        char *at = table.data() + 2 + 12 * i;
        qToLittleEndian(e.tag, at);
        qToLittleEndian(e.type, at + 2);
        qToLittleEndian(e.count, at + 4);
        if (e.value.size() <= 4) {
            std::copy(e.value.begin(), e.value.end(), at + 8);
        } else {
            qToLittleEndian(quint32(extra + outside.size()), at + 8);
            outside.append(e.value);
            if (outside.size() % 2)
                outside.append('\0');
        }
    }
    putLong(table, 2 + 12 * n, next);
    out.append(table);
    out.append(outside);
    return start;
}

} // namespace detail

// A little-endian TIFF file of the IFD chain given (IFD0 first).
inline QByteArray tiffFile(const QList<TiffIfd> &chain)
{
    QByteArray out("II*\0\0\0\0\0", 8);
    quint32 next = 0;
    for (qsizetype i = chain.size() - 1; i >= 0; --i)
        next = detail::writeIfd(out, chain[i], next);
    detail::putLong(out, 4, next);
    return out;
}

inline QByteArray jpegOf(const QImage &image, int quality = 92)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// The picture's pixels as 8-bit RGB rows, as an uncompressed TIFF strip holds them.
inline QByteArray rgbStrip(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return out;
}

// A picture of the raw sensor, RGGB, 16 bits a sample below a white level of 4095: each 2x2
// cell holds the red, green and blue of picture's pixel at its place (picture is scaled to the
// sensor's half size), so that a half-size decode shows picture's colours.
inline QByteArray cfaStrip(const QImage &picture, int width, int height)
{
    const QImage half = picture.scaled(width / 2, height / 2, Qt::IgnoreAspectRatio)
                            .convertToFormat(QImage::Format_RGB32);
    QByteArray out(qsizetype(width) * height * 2, '\0');
    auto put = [&](int x, int y, int level) {
        const quint16 v = quint16(level * 4095 / 255);
        qToLittleEndian(v, out.data() + (qsizetype(y) * width + x) * 2);
    };
    for (int y = 0; y + 1 < height; y += 2)
        for (int x = 0; x + 1 < width; x += 2) {
            const QRgb p = half.pixel(x / 2, y / 2);
            put(x, y, qRed(p));
            put(x + 1, y, qGreen(p));
            put(x, y + 1, qGreen(p));
            put(x + 1, y + 1, qBlue(p));
        }
    return out;
}

struct RawShape {
    QImage picture;             // what the sensor saw, scaled to the sensor
    QSize sensor{128, 96};      // the raw picture's size
    int orientation = 1;        // the TIFF Orientation tag of IFD0
    QList<QImage> jpegPreviews; // JPEG previews (a DNG's sub-IFDs; a PEF's first one only)
    QImage rgbPreview;          // a DNG's IFD0 picture, 8-bit RGB, when not null
    bool previewsCut = false;   // each JPEG preview cut to half its bytes, its end missing
    QSize claimedSensor;        // a raw size claimed beyond the data held, when valid
};

inline QByteArray previewBytes(const RawShape &shape, const QImage &preview)
{
    const QByteArray jpeg = jpegOf(preview);
    return shape.previewsCut ? jpeg.left(jpeg.size() / 2) : jpeg;
}

// The raw sensor IFD of a DNG.
inline TiffIfd dngRawIfd(const RawShape &shape)
{
    TiffIfd raw;
    const QSize claimed = shape.claimedSensor.isValid() ? shape.claimedSensor : shape.sensor;
    const auto w = quint32(claimed.width()), h = quint32(claimed.height());
    raw.longs(0xfe, {0})
        .longs(0x100, {w})
        .longs(0x101, {h})
        .shorts(0x102, {16})
        .shorts(0x103, {1})
        .shorts(0x106, {32803})
        .shorts(0x115, {1})
        .longs(0x116, {h})
        .shorts(0x11c, {1})
        .shorts(0x828d, {2, 2})
        .bytes(0x828e, {0, 1, 1, 2})
        .shorts(0xc61d, {4095});
    raw.strip = cfaStrip(shape.picture, shape.sensor.width(), shape.sensor.height());
    return raw;
}

inline TiffIfd dngJpegIfd(const RawShape &shape, const QImage &preview)
{
    TiffIfd ifd;
    ifd.longs(0xfe, {1})
        .longs(0x100, {quint32(preview.width())})
        .longs(0x101, {quint32(preview.height())})
        .shorts(0x102, {8, 8, 8})
        .shorts(0x103, {7})
        .shorts(0x106, {6})
        .shorts(0x115, {3})
        .longs(0x116, {quint32(preview.height())});
    ifd.strip = previewBytes(shape, preview);
    return ifd;
}

// A DNG: IFD0 its RGB preview (or no picture at all), camera names, the DNG version, an identity
// colour matrix and the orientation; sub-IFDs the raw picture and then each JPEG preview.
inline QByteArray dngFile(const RawShape &shape)
{
    TiffIfd ifd0;
    const QImage &ifd0Picture = shape.rgbPreview;
    if (!ifd0Picture.isNull()) {
        ifd0.longs(0xfe, {1})
            .longs(0x100, {quint32(ifd0Picture.width())})
            .longs(0x101, {quint32(ifd0Picture.height())})
            .shorts(0x102, {8, 8, 8})
            .shorts(0x103, {1})
            .shorts(0x106, {2})
            .shorts(0x115, {3})
            .longs(0x116, {quint32(ifd0Picture.height())})
            .shorts(0x11c, {1});
        ifd0.strip = rgbStrip(ifd0Picture);
    } else {
        ifd0.longs(0xfe, {1});
    }
    ifd0.text(0x10f, "Vavevizez")
        .text(0x110, "Test Camera")
        .shorts(0x112, {quint16(shape.orientation)})
        .bytes(0xc612, {1, 4, 0, 0})
        .bytes(0xc613, {1, 1, 0, 0})
        .text(0xc614, "Vavevizez Test Camera")
        .srationals(0xc621, {{10000, 10000},
                             {0, 10000},
                             {0, 10000},
                             {0, 10000},
                             {10000, 10000},
                             {0, 10000},
                             {0, 10000},
                             {0, 10000},
                             {10000, 10000}})
        .shorts(0xc65a, {21});
    ifd0.subIfds.append(dngRawIfd(shape));
    for (const QImage &preview : shape.jpegPreviews)
        ifd0.subIfds.append(dngJpegIfd(shape, preview));
    return tiffFile({ifd0});
}

// A PEF as a Pentax camera writes it: IFD0 the raw picture, uncompressed, 16 bits a sample,
// with Make and Model and the orientation; IFD1 its first JPEG preview, by the thumbnail tags.
inline QByteArray pefFile(const RawShape &shape)
{
    TiffIfd ifd0;
    const QSize claimed = shape.claimedSensor.isValid() ? shape.claimedSensor : shape.sensor;
    const auto w = quint32(claimed.width()), h = quint32(claimed.height());
    ifd0.longs(0xfe, {0})
        .longs(0x100, {w})
        .longs(0x101, {h})
        .shorts(0x102, {16})
        .shorts(0x103, {1})
        .shorts(0x106, {32803})
        .text(0x10f, "PENTAX Corporation")
        .text(0x110, "PENTAX K10D")
        .shorts(0x112, {quint16(shape.orientation)})
        .shorts(0x115, {1})
        .longs(0x116, {h})
        .shorts(0x11c, {1})
        .shorts(0x828d, {2, 2})
        .bytes(0x828e, {0, 1, 1, 2});
    ifd0.strip = cfaStrip(shape.picture, shape.sensor.width(), shape.sensor.height());
    if (shape.jpegPreviews.isEmpty())
        return tiffFile({ifd0});
    TiffIfd ifd1;
    ifd1.longs(0xfe, {1}).shorts(0x103, {6});
    ifd1.jpegThumbnail = previewBytes(shape, shape.jpegPreviews.first());
    return tiffFile({ifd0, ifd1});
}

} // namespace vvtest
