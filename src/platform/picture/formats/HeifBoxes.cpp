/*
 * Reads the box structure of a HEIF or AVIF file without decoding it, and reckons from that how
 * large the picture comes out and how much memory its decode takes. readMeta turns the 'meta' box
 * into lookup tables, PictureReader follows the primary item through them and applies its
 * transforms, and readHeifPicture joins the two. The peak functions then work from the HeifPicture
 * alone. The tables are views into the caller's bytes, which must stay alive while they are used.
 * Input cut short ends a walk or clears a reader's ok flag.
 */
#include "platform/picture/formats/HeifBoxes.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

namespace vv {

namespace {

// A file may hold this many boxes at one level, items, references and properties; past that
// the rest is not looked at (libheif refuses such files itself).
constexpr qsizetype kMostEntries = 65536;
// Grids and overlays may be derived from one another, iden from those: libheif follows a few
// levels.
constexpr int kMostDepth = 8;

// Big-endian fields read one after another; a read past the end gives 0 and clears ok.
class Fields {
public:
    explicit Fields(QByteArrayView bytes) : data(bytes) {}

    quint64 take(int bytes)
    {
        // Moving to the end makes later reads of one byte or more fail as well, and nothing sets
        // ok back to true, so a caller can read a run of fields and test ok once after the last.
        // Reading 0 bytes succeeds and gives 0, which the optional fields of 'iloc' rely on.
        if (bytes < 0 || bytes > 8 || data.size() - at < bytes) {
            ok = false;
            at = data.size();
            return 0;
        }
        // The first byte ends up highest: 0x01 0x2C gives 1 * 256 + 44 = 300.
        quint64 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | quint8(data[at + i]);
        at += bytes;
        return value;
    }
    quint32 u8() { return quint32(take(1)); }
    quint32 u16() { return quint32(take(2)); }
    quint32 u32() { return quint32(take(4)); }
    void skip(qsizetype bytes)
    {
        if (bytes < 0 || data.size() - at < bytes) {
            ok = false;
            at = data.size();
            return;
        }
        at += bytes;
    }
    [[nodiscard]] QByteArrayView rest() const { return data.sliced(at); }
    [[nodiscard]] bool atEnd() const { return at >= data.size(); }

    bool ok = true;

private:
    QByteArrayView data;
    qsizetype at = 0;
};

struct Box {
    FourCc type = 0;
    QByteArrayView body;
};

// The boxes that follow one another in data; the walk ends at one that does not fit.
QList<Box> boxesIn(QByteArrayView data)
{
    QList<Box> out;
    qsizetype at = 0;
    while (data.size() - at >= 8 && out.size() < kMostEntries) {
        Fields header(data.sliced(at));
        quint64 size = header.u32();
        const FourCc type = header.u32();
        qsizetype headerSize = 8;
        // A size of 1 means the real one follows in 64 bits, making the header 16 bytes long; a
        // size of 0 means the box runs to the end of data.
        if (size == 1) {
            size = header.take(8);
            headerSize = 16;
            if (!header.ok)
                break;
        } else if (size == 0) {
            size = quint64(data.size() - at);
        }
        // A size below the header's own would make the body's length negative, and a 64-bit size
        // of 0 would keep the walk in place; one past the remaining bytes would slice beyond data.
        if (size < quint64(headerSize) || size > quint64(data.size() - at))
            break;
        out.append({type, data.sliced(at + headerSize, qsizetype(size) - headerSize)});
        at += qsizetype(size);
    }
    return out;
}

QByteArrayView firstBody(const QList<Box> &boxes, FourCc type)
{
    for (const Box &box : boxes)
        if (box.type == type)
            return box.body;
    return {};
}

bool holds(const QList<Box> &boxes, FourCc type)
{
    return std::any_of(boxes.begin(), boxes.end(), [type](const Box &b) { return b.type == type; });
}

// A full box's body after its version and flags.
QByteArrayView afterVersion(QByteArrayView body)
{
    return body.size() >= 4 ? body.sliced(4) : QByteArrayView();
}

struct Extent {
    quint64 offset = 0;
    quint64 length = 0;
};
// Where an item's bytes lie: the extents' offsets count from base within the source that method
// picks, and the extents joined in order make up the data.
struct Location {
    int method = 0; // 0: the file, 1: the 'idat' box
    quint64 base = 0;
    QList<Extent> extents;
};

// The 'meta' box read into the tables the picture is found by.
struct Meta {
    quint32 primary = 0;
    QHash<quint32, FourCc> types;
    QHash<quint32, Location> locations;
    // References by kind, from an item to others in order.
    QHash<quint32, QList<quint32>> derivedFrom;     // dimg
    QList<std::pair<quint32, quint32>> auxiliaries; // auxl: (auxiliary, its picture)
    QList<quint32> thumbnailed;                     // thmb: the pictures a thumbnail is of
    QList<Box> properties;                          // ipco, in order
    QHash<quint32, QList<int>> associations;        // ipma: indexes into properties, in order
    QByteArrayView idat;
    QByteArrayView file;
};

void readItemInfo(QByteArrayView body, Meta &meta)
{
    Fields f(body);
    const quint32 version = f.u8();
    f.skip(3);
    f.take(version == 0 ? 2 : 4); // the count: the boxes themselves say
    for (const Box &infe : boxesIn(f.rest())) {
        if (infe.type != fourCc("infe"))
            continue;
        Fields e(infe.body);
        const quint32 v = e.u8();
        e.skip(3);
        if (v < 2)
            continue; // no item type in versions 0 and 1
        const quint32 id = v == 2 ? e.u16() : e.u32();
        e.u16(); // protection index
        const FourCc type = e.u32();
        if (e.ok)
            meta.types.insert(id, type);
    }
}

void readLocations(QByteArrayView body, Meta &meta)
{
    Fields f(body);
    const quint32 version = f.u8();
    f.skip(3);
    const quint32 sizes = f.u8();
    // Two sizes are packed in a byte, four bits each: 0x48 means offsets of 4 bytes and lengths of
    // 8. A size of 0 leaves the field out and take then gives 0; one over 8 clears ok once such a
    // field is read, which ends the loop.
    const int offsetSize = int(sizes >> 4), lengthSize = int(sizes & 15);
    const quint32 more = f.u8();
    const int baseSize = int(more >> 4);
    const int indexSize = version == 1 || version == 2 ? int(more & 15) : 0;
    const quint32 count = version < 2 ? f.u16() : f.u32();
    for (quint32 i = 0; i < count && f.ok && i < kMostEntries; ++i) {
        const quint32 id = version < 2 ? f.u16() : f.u32();
        Location location;
        if (version == 1 || version == 2)
            location.method = int(f.u16() & 15);
        f.u16(); // data reference
        location.base = f.take(baseSize);
        const quint32 extents = f.u16();
        for (quint32 e = 0; e < extents && f.ok; ++e) {
            f.take(indexSize);
            Extent extent;
            extent.offset = f.take(offsetSize);
            extent.length = f.take(lengthSize);
            // Past 64 an extent is still read, so that the next item starts at the right byte, but
            // it is no longer kept.
            if (location.extents.size() < 64)
                location.extents.append(extent);
        }
        if (f.ok)
            meta.locations.insert(id, location);
    }
}

void readReferences(QByteArrayView body, Meta &meta)
{
    Fields f(body);
    const quint32 version = f.u8();
    f.skip(3);
    const int idSize = version == 0 ? 2 : 4;
    qsizetype entries = 0;
    for (const Box &reference : boxesIn(f.rest())) {
        Fields r(reference.body);
        const quint32 from = quint32(r.take(idSize));
        const quint32 count = r.u16();
        QList<quint32> to;
        for (quint32 i = 0; i < count && r.ok && ++entries < kMostEntries; ++i) {
            const quint32 id = quint32(r.take(idSize));
            if (r.ok)
                to.append(id);
        }
        // The first 'dimg' reference from an item is kept and later ones are passed over. The
        // order of its ids matters, since the first part stands for the coding of the whole.
        if (reference.type == fourCc("dimg") && !meta.derivedFrom.contains(from))
            meta.derivedFrom.insert(from, to);
        else if (reference.type == fourCc("auxl"))
            for (const quint32 id : to)
                meta.auxiliaries.append({from, id});
        else if (reference.type == fourCc("thmb"))
            meta.thumbnailed += to;
    }
}

void readProperties(QByteArrayView body, Meta &meta)
{
    const QList<Box> children = boxesIn(body);
    meta.properties = boxesIn(firstBody(children, fourCc("ipco")));
    qsizetype entries = 0;
    for (const Box &box : children) {
        if (box.type != fourCc("ipma"))
            continue;
        Fields f(box.body);
        const quint32 version = f.u8();
        const quint32 flags = quint32(f.take(3));
        const quint32 count = f.u32();
        for (quint32 i = 0; i < count && f.ok && entries < kMostEntries; ++i) {
            const quint32 id = version < 1 ? f.u16() : f.u32();
            const quint32 associations = f.u8();
            // An item listed again, here or in another 'ipma', adds to its list. The reference
            // stays valid because nothing is inserted in the table while the inner loop runs.
            QList<int> &list = meta.associations[id];
            for (quint32 a = 0; a < associations && f.ok; ++a, ++entries) {
                // The top bit is a flag and not part of the index. Indexes count from 1, with 0
                // for no property, so a byte of 0x83 names the third property and is stored as 2.
                const int index = (flags & 1) != 0 ? int(f.u16() & 0x7fff) : int(f.u8() & 0x7f);
                if (index > 0)
                    list.append(index - 1);
            }
        }
    }
}

std::optional<Meta> readMeta(QByteArrayView file)
{
    const QList<Box> top = boxesIn(file);
    const QByteArrayView body = afterVersion(firstBody(top, fourCc("meta")));
    if (body.isEmpty())
        return std::nullopt;
    Meta meta;
    meta.file = file;
    const QList<Box> children = boxesIn(body);
    const QByteArrayView pitm = firstBody(children, fourCc("pitm"));
    if (pitm.isEmpty())
        return std::nullopt;
    Fields p(pitm);
    const quint32 version = p.u8();
    p.skip(3);
    meta.primary = version == 0 ? p.u16() : p.u32();
    if (!p.ok)
        return std::nullopt;
    meta.idat = firstBody(children, fourCc("idat"));
    // The order of these boxes does not matter: each reader fills tables of its own, and they are
    // joined by item number later.
    for (const Box &box : children) {
        if (box.type == fourCc("iinf"))
            readItemInfo(box.body, meta);
        else if (box.type == fourCc("iloc"))
            readLocations(box.body, meta);
        else if (box.type == fourCc("iref"))
            readReferences(box.body, meta);
        else if (box.type == fourCc("iprp"))
            readProperties(box.body, meta);
    }
    return meta;
}

// The first bytes of an item's data, at most limit of them.
QByteArray itemData(const Meta &meta, quint32 id, qsizetype limit)
{
    const auto found = meta.locations.constFind(id);
    if (found == meta.locations.constEnd())
        return {};
    const QByteArrayView source = found->method == 1   ? meta.idat
                                  : found->method == 0 ? meta.file
                                                       : QByteArrayView();
    QByteArray out;
    for (const Extent &extent : found->extents) {
        const quint64 start = found->base + extent.offset;
        if (start > quint64(source.size()))
            break;
        // A length of 0 means up to the end of the source. The two cuts after it keep the slice
        // inside the source and the result within limit: with 60 of 64 bytes gathered, an extent
        // of 100 adds 4.
        quint64 length = extent.length == 0 ? quint64(source.size()) - start : extent.length;
        length = std::min<quint64>(length, quint64(source.size()) - start);
        length = std::min<quint64>(length, quint64(limit - out.size()));
        out += source.sliced(qsizetype(start), qsizetype(length));
        if (out.size() >= limit)
            break;
    }
    return out;
}

QList<Box> propertiesOf(const Meta &meta, quint32 id)
{
    QList<Box> out;
    for (const int index : meta.associations.value(id))
        if (index < meta.properties.size())
            out.append(meta.properties[index]);
    return out;
}

QSize ispeOf(const QList<Box> &properties)
{
    // With no 'ispe' box the view is empty, both reads fail and the invalid size is returned. A
    // side past INT_MAX is turned away too, as it would not fit an int.
    Fields f(afterVersion(firstBody(properties, fourCc("ispe"))));
    const quint32 width = f.u32(), height = f.u32();
    if (!f.ok || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return {};
    return QSize(int(width), int(height));
}

// Reads AV1's leb128 number.
quint64 leb128(Fields &f)
{
    quint64 value = 0;
    // Seven bits a byte, the lowest first, the top bit saying that more follow: 0xAC 0x02 gives 44
    // + (2 << 7) = 300. The encoding ends after eight bytes at the latest.
    for (int i = 0; i < 8; ++i) {
        const quint32 byte = f.u8();
        value |= quint64(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

// Reads bits from the highest of each byte downwards, across byte borders: the first 3 bits of
// 0xA0 give 5. Like Fields it gives 0 past the end and clears ok, so one test after a run of reads
// is enough. A count above 32 would push the first bits out of the result.
class Bits {
public:
    explicit Bits(QByteArrayView bytes) : data(bytes) {}
    quint32 take(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i) {
            if (at >= data.size() * 8) {
                ok = false;
                return 0;
            }
            value = value << 1 | ((quint8(data[at / 8]) >> (7 - at % 8)) & 1);
            ++at;
        }
        return value;
    }
    bool ok = true;

private:
    QByteArrayView data;
    qsizetype at = 0;
};

// The largest frame an AV1 sequence header allows, which is the size the decoder delivers.
QSize av1SequenceSize(QByteArrayView header)
{
    Bits b(header);
    b.take(3); // seq_profile
    b.take(1); // still_picture
    // reduced_still_picture_header: the short form has just a level here, without timing or
    // operating points. The long form's fields are read in order to get past them, since a single
    // bit misjudged would shift the sizes that follow.
    if (b.take(1) != 0) {
        b.take(5); // seq_level_idx
    } else {
        bool decoderModel = false;
        int delayLength = 0;
        if (b.take(1) != 0) { // timing_info_present_flag
            b.take(32);
            b.take(32);
            if (b.take(1) != 0) { // equal_picture_interval: uvlc
                int zeros = 0;
                while (b.ok && b.take(1) == 0 && zeros < 32)
                    ++zeros;
                b.take(zeros);
            }
            decoderModel = b.take(1) != 0;
            if (decoderModel) {
                delayLength = int(b.take(5)) + 1;
                b.take(32);
                b.take(5);
                b.take(5);
            }
        }
        const bool displayDelay = b.take(1) != 0;
        const int points = int(b.take(5)) + 1;
        for (int i = 0; i < points && b.ok; ++i) {
            b.take(12);
            if (b.take(5) > 7)
                b.take(1);
            if (decoderModel && b.take(1) != 0) {
                b.take(delayLength);
                b.take(delayLength);
                b.take(1);
            }
            if (displayDelay && b.take(1) != 0)
                b.take(4);
        }
    }
    // First come the widths of the two size fields, then the sizes, all stored less one: a field
    // of 12 bits holding 3999 means 4000 pixels.
    const int widthBits = int(b.take(4)) + 1;
    const int heightBits = int(b.take(4)) + 1;
    const quint64 width = quint64(b.take(widthBits)) + 1;
    const quint64 height = quint64(b.take(heightBits)) + 1;
    if (!b.ok || width > quint64(INT_MAX) || height > quint64(INT_MAX))
        return {};
    return QSize(int(width), int(height));
}

// The frame size the first sequence header among AV1 OBUs gives; invalid when there is none.
QSize av1FrameSize(QByteArrayView obus)
{
    Fields f(obus);
    for (int i = 0; i < 64 && !f.atEnd() && f.ok; ++i) {
        const quint32 header = f.u8();
        const int type = int(header >> 3) & 15;
        if ((header & 4) != 0)
            f.u8(); // extension
        const quint64 size = (header & 2) != 0 ? leb128(f) : quint64(f.rest().size());
        if (!f.ok || size > quint64(f.rest().size()))
            return {};
        if (type == 1)
            return av1SequenceSize(f.rest().first(qsizetype(size)));
        f.skip(qsizetype(size));
    }
    return {};
}

// The clean aperture of 'clap' cut from a picture of size, rounded as libheif crops.
QSize cropped(QByteArrayView clap, QSize size)
{
    Fields f(clap);
    const auto fraction = [&f](bool isSigned) {
        const quint32 n = f.u32(), d = f.u32();
        const double numerator = isSigned ? double(qint32(n)) : double(n);
        return d == 0 ? 0.0 : numerator / double(d);
    };
    const double width = fraction(false), height = fraction(false);
    const double horizontal = fraction(true), vertical = fraction(true);
    if (!f.ok)
        return size;
    // In doubles throughout: the fractions may put the aperture far outside any int.
    const auto side = [](int whole, double kept, double offset) {
        // The offset runs from the picture's centre to the aperture's. With 100 pixels, 50 kept
        // and offset 0, first is floor(49.5 - 24.5 + 0.5) = 25 and last is 74; both are then
        // clamped to the picture.
        double first = std::floor(offset + (whole - 1) / 2.0 - (kept - 1) / 2 + 0.5);
        double last = first + std::floor(kept + 0.5) - 1;
        first = std::max(first, 0.0);
        last = std::min(last, double(whole) - 1);
        return last >= first ? int(last - first + 1) : 0;
    };
    const QSize out(side(size.width(), width, horizontal), side(size.height(), height, vertical));
    // An aperture that leaves no pixel on a side is disregarded, and the picture keeps its whole
    // size.
    return out.isEmpty() ? size : out;
}

struct Coding {
    int bitDepth = 8;
    // Samples per pixel counted in halves, so that 4:2:0, at one and a half samples, stays a whole
    // number: 2 for grey, 3 for 4:2:0, 4 for 4:2:2, 6 for 4:4:4. The default stands where no
    // configuration box tells otherwise.
    int halves = 6;
    bool hevc = false;
};

// Depth and chroma from the coding's configuration box, else from 'pixi'.
Coding codingOf(const QList<Box> &properties)
{
    Coding coding;
    for (const Box &box : properties) {
        Fields f(box.body);
        if (box.type == fourCc("av1C")) {
            f.u8();
            f.u8();
            const quint32 bits = f.u8();
            if (!f.ok)
                continue;
            // 0x40 marks more than 8 bits, and 0x20 then tells 12 from 10. x and y below say
            // whether chroma is halved across and down; grey is asked first, as it has no chroma
            // to halve.
            coding.bitDepth = (bits & 0x40) == 0 ? 8 : (bits & 0x20) != 0 ? 12 : 10;
            const bool grey = (bits & 0x10) != 0, x = (bits & 8) != 0, y = (bits & 4) != 0;
            coding.halves = grey ? 2 : x && y ? 3 : x ? 4 : 6;
        } else if (box.type == fourCc("hvcC")) {
            // Sixteen bytes of profile, level and the like come first. The depths are stored less
            // 8, and the larger of luma and chroma counts, as one figure serves for all planes.
            f.skip(16);
            const quint32 chroma = f.u8() & 3;
            const quint32 luma = (f.u8() & 7) + 8;
            const quint32 other = (f.u8() & 7) + 8;
            if (!f.ok)
                continue;
            coding.bitDepth = int(std::max(luma, other));
            coding.hevc = true;
            coding.halves = chroma == 0 ? 2 : chroma == 1 ? 3 : chroma == 2 ? 4 : 6;
        } else if (box.type == fourCc("pixi")) {
            f.skip(4);
            const quint32 channels = f.u8();
            // This can raise the depth but not lower it; a configuration box later in the list
            // sets it anew.
            for (quint32 i = 0; i < channels && f.ok; ++i)
                coding.bitDepth = std::max(coding.bitDepth, int(f.u8()));
        }
    }
    return coding;
}

class PictureReader {
public:
    explicit PictureReader(const Meta &meta) : meta(meta) {}

    // The size item's decode delivers, and into picture what its making needs.
    QSize shownSize(quint32 id, int depth, HeifPicture *picture)
    {
        // Items may refer to one another in a circle; the depth bound ends that with an invalid
        // size.
        if (depth > kMostDepth)
            return {};
        const QList<Box> properties = propertiesOf(meta, id);
        const FourCc type = meta.types.value(id);
        QSize size = builtSize(id, type, properties, depth, picture);
        if (picture && depth == 0) {
            picture->itemType = type;
            picture->built = size;
            if (picture->coding == 0)
                picture->coding = type;
        }
        // The rank of each transform in the order MIAF lists them: clap, irot, imir.
        int lastRank = -1;
        // A file that lists irot and then clap brings rank 0 after rank 1, which clears
        // transformsInOrder.
        const auto ranked = [&](int rank) {
            if (picture && depth == 0 && rank < lastRank)
                picture->transformsInOrder = false;
            lastRank = std::max(lastRank, rank);
        };
        for (const Box &box : properties) {
            if (box.type == fourCc("irot")) {
                ranked(1);
                // The low bit is set for one quarter turn and for three, which swap the sides;
                // half a turn leaves the size as it is.
                if (!box.body.isEmpty() && (quint8(box.body[0]) & 1) != 0)
                    size.transpose();
            } else if (box.type == fourCc("clap")) {
                ranked(0);
                size = cropped(box.body, size);
            } else if (box.type == fourCc("imir")) {
                ranked(2);
            } else {
                continue;
            }
            if (picture)
                picture->transformed = true;
        }
        return size;
    }

private:
    QSize builtSize(quint32 id, FourCc type, const QList<Box> &properties, int depth,
                    HeifPicture *picture)
    {
        if (type == fourCc("grid") || type == fourCc("iovl")) {
            const QList<quint32> parts = meta.derivedFrom.value(id);
            if (picture && depth == 0) {
                picture->tiles = int(parts.size());
                if (!parts.isEmpty())
                    picture->coding = meta.types.value(parts.first());
                // The tiles' coding; libheif decodes every tile alike.
                if (!parts.isEmpty())
                    codeAs(propertiesOf(meta, parts.first()), picture);
                // An overlay's canvas is RGB with alpha, whatever its pictures are.
                if (type == fourCc("iovl"))
                    picture->samplesPerPixelHalves = 8;
                // Gathers the largest width and height among the first 64 tiles. Passing no
                // picture keeps the nested calls from filling it in, and from walking the tiles of
                // tiles in turn, so the work does not multiply.
                for (const quint32 part : parts.first(std::min<qsizetype>(parts.size(), 64)))
                    picture->tileSize =
                        picture->tileSize.expandedTo(shownSize(part, depth + 1, nullptr));
            }
            // Kept in a variable because f is a view into it. A grid's data starts with version,
            // flags, rows and columns, and the lowest flag bit widens the sizes from 16 to 32
            // bits. Where the data is too short, 'ispe' answers instead.
            const QByteArray data = itemData(meta, id, 64);
            Fields f(data);
            if (type == fourCc("grid")) {
                f.u8();
                const bool wide = (f.u8() & 1) != 0;
                f.u8();
                f.u8();
                const quint64 w = f.take(wide ? 4 : 2), h = f.take(wide ? 4 : 2);
                return f.ok && w <= quint64(INT_MAX) && h <= quint64(INT_MAX)
                           ? QSize(int(w), int(h))
                           : ispeOf(properties);
            }
            f.u8();
            const bool wide = (f.u8() & 1) != 0;
            f.skip(8); // the fill colour
            const quint64 w = f.take(wide ? 4 : 2), h = f.take(wide ? 4 : 2);
            return f.ok && w <= quint64(INT_MAX) && h <= quint64(INT_MAX) ? QSize(int(w), int(h))
                                                                          : ispeOf(properties);
        }
        if (picture && depth == 0)
            codeAs(properties, picture);
        if (type == fourCc("iden")) {
            const QList<quint32> parts = meta.derivedFrom.value(id);
            if (parts.isEmpty())
                return {};
            if (picture && depth == 0) {
                codeAs(propertiesOf(meta, parts.first()), picture);
                picture->coding = meta.types.value(parts.first());
            }
            // The source item's own transforms are applied within this call, before those of the
            // item derived from it.
            return shownSize(parts.first(), depth + 1, nullptr);
        }
        if (type == fourCc("av01")) {
            // The sequence header is in the configuration box or else at the data's start.
            const QByteArrayView config = firstBody(properties, fourCc("av1C"));
            // The four bytes before the OBUs hold the coding's parameters. The frame size from the
            // bitstream goes before 'ispe', which may claim another.
            QSize frame = config.size() > 4 ? av1FrameSize(config.sliced(4)) : QSize();
            if (!frame.isValid())
                frame = av1FrameSize(itemData(meta, id, 4096));
            if (frame.isValid())
                return frame;
        }
        return ispeOf(properties);
    }

    static void codeAs(const QList<Box> &properties, HeifPicture *picture)
    {
        const Coding coding = codingOf(properties);
        picture->bitDepth = coding.bitDepth;
        picture->samplesPerPixelHalves = coding.halves;
        picture->hevc = coding.hevc;
    }

    const Meta &meta;
};

bool isAlphaUrn(QByteArrayView urn)
{
    return urn.startsWith("urn:mpeg:hevc:2015:auxid:1") ||
           urn.startsWith("urn:mpeg:avc:2015:auxid:1") ||
           urn.startsWith("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha");
}

} // namespace

bool HeifBrands::isHeif() const
{
    static constexpr FourCc kBrands[] = {
        fourCc("mif1"), fourCc("mif2"), fourCc("heic"), fourCc("heix"), fourCc("heim"),
        fourCc("heis"), fourCc("avif"), fourCc("avio"), fourCc("msf1"), fourCc("hevc"),
        fourCc("hevx"), fourCc("hevm"), fourCc("hevs"), fourCc("avis"), fourCc("miaf")};
    return std::any_of(std::begin(kBrands), std::end(kBrands),
                       [this](FourCc brand) { return has(brand); });
}

bool HeifBrands::isAvif() const
{
    // An AVIF major brand settles it. Otherwise an HEVC brand rules AVIF out, so a file of major
    // brand mif1 that lists both heic and avif does not count as AVIF.
    for (const FourCc brand : {fourCc("avif"), fourCc("avis"), fourCc("avio")})
        if (major == brand)
            return true;
    for (const FourCc brand : {fourCc("heic"), fourCc("heix"), fourCc("heim"), fourCc("heis"),
                               fourCc("hevc"), fourCc("hevx"), fourCc("hevm"), fourCc("hevs")})
        if (has(brand))
            return false;
    return has(fourCc("avif")) || has(fourCc("avis")) || has(fourCc("avio"));
}

qsizetype heifBrandsLength(QByteArrayView head)
{
    Fields f(head);
    const quint32 size = f.u32();
    // The size is the box's own claim and may be larger than head; 0 is the answer for bytes that
    // do not start with an 'ftyp' box.
    return f.ok && f.u32() == fourCc("ftyp") ? qsizetype(size) : 0;
}

std::optional<HeifBrands> readHeifBrands(QByteArrayView head)
{
    const qsizetype length = heifBrandsLength(head);
    // Header, major brand and minor version take 16 bytes together; this also turns away the size
    // codes 0 and 1.
    if (length < 16)
        return std::nullopt;
    Fields f(head.first(std::min(length, head.size())));
    f.skip(8);
    HeifBrands brands;
    brands.major = f.u32();
    f.u32(); // minor version
    while (f.ok && brands.compatible.size() < 256) {
        const FourCc brand = f.u32();
        if (f.ok)
            brands.compatible.append(brand);
    }
    return brands;
}

std::optional<HeifPicture> readHeifPicture(QByteArrayView file)
{
    const std::optional<Meta> meta = readMeta(file);
    if (!meta || !meta->types.contains(meta->primary))
        return std::nullopt;
    HeifPicture picture;
    PictureReader reader(*meta);
    picture.shown = reader.shownSize(meta->primary, 0, &picture);
    picture.thumbnail = meta->thumbnailed.contains(meta->primary);
    // An auxiliary picture can also be a depth map or the like, so the type in its 'auxC' decides
    // whether it counts as alpha.
    for (const auto &[auxiliary, of] : meta->auxiliaries) {
        if (of != meta->primary)
            continue;
        for (const Box &box : propertiesOf(*meta, auxiliary))
            if (box.type == fourCc("auxC") && isAlphaUrn(afterVersion(box.body)))
                picture.alpha = true;
    }
    return picture;
}

bool holdsSequenceOnly(QByteArrayView file)
{
    const QList<Box> top = boxesIn(file);
    return holds(top, fourCc("moov")) && !holds(top, fourCc("meta"));
}

namespace {

// Widened before multiplying: two sides of INT_MAX stay below 2^62. An invalid size counts as no
// pixels.
qint64 area(QSize size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

// The bytes of the planes of a picture of this coding and this many pixels.
qint64 planeBytes(const HeifPicture &picture, qint64 pixels)
{
    // The halving comes last so that no half sample is lost early: 10-bit 4:2:0 with alpha gives
    // (3 + 2) * 2 / 2 = 5 bytes a pixel.
    const qint64 sampleBytes = picture.bitDepth > 8 ? 2 : 1;
    const qint64 halves = picture.samplesPerPixelHalves + (picture.alpha ? 2 : 0);
    return pixels * halves * sampleBytes / 2;
}

// Boxes may claim sizes no machine holds: past a trillion pixels the figure is the largest
// there is, where the sums could not be made.
bool pastEveryMachine(const HeifPicture &picture)
{
    // Within these bounds the planes of one picture come to at most 2^40 * 64 * 2 = 2^47 before
    // the halving, well inside 64 bits.
    constexpr qint64 kMostPixels = qint64(1) << 40;
    return area(picture.shown) > kMostPixels || area(picture.built) > kMostPixels ||
           area(picture.tileSize) > kMostPixels ||
           picture.samplesPerPixelHalves + (picture.alpha ? 2 : 0) > 64;
}

} // namespace

qint64 heifDecodePeakBytes(const HeifPicture &picture, int tileThreads)
{
    if (pastEveryMachine(picture))
        return std::numeric_limits<qint64>::max();
    const auto planes = [&](qint64 pixels) { return planeBytes(picture, pixels); };
    // A decoder keeps the frame it delivers and the ones it works on beside libheif's copy:
    // libde265 four frames' worth, dav1d three (as measured by bench_decode_peak).
    const qint64 decoderFrames = picture.hevc ? 4 : 3;
    const qint64 built = area(picture.built);
    // The larger area counts, so a crop does not lower the estimate.
    const qint64 shown = std::max(area(picture.shown), built);
    // For a 4000x3000 HEVC picture in 8-bit 4:2:0, without tiles or transforms, the planes take 18
    // million bytes, the decoder's frames 72 million and the finished picture 48 million: 138
    // million together.
    qint64 peak = planes(built);
    if (picture.tiles > 0) {
        // Tiles are counted as decoded side by side, up to the number of threads; one at work
        // costs its decoder's frames and one copy more.
        const qint64 atOnce = std::min<qint64>(picture.tiles, std::max(tileThreads, 1));
        peak += atOnce * (decoderFrames + 1) * planes(area(picture.tileSize));
    } else {
        peak += decoderFrames * planes(built);
    }
    if (picture.transformed)
        peak += planes(shown);
    if (picture.bitDepth > 8)
        peak += shown * 8;
    return peak + shown * 4;
}

qint64 avifDecodePeakBytes(const HeifPicture &picture, int stripRows)
{
    if (pastEveryMachine(picture))
        return std::numeric_limits<qint64>::max();
    // dav1d's three frames' worth, as with libheif, of the picture and of its alpha.
    constexpr qint64 kDecoderFrames = 3;
    const qint64 built = area(picture.built);
    const qint64 shown = std::max(area(picture.shown), built);
    const qint64 width = std::max(picture.built.width(), picture.built.height());
    const qint64 strip = width * std::max(stripRows, 0) * 4;
    // For 4000x3000 in 8-bit 4:2:0 without transforms and with strips of 64 rows: 54 million bytes
    // of decoder frames, 1,024,000 for the strip and 48 million for the picture. A transform
    // counts the picture twice, for its turned copy.
    return kDecoderFrames * planeBytes(picture, built) + strip +
           shown * 4 * (picture.transformed ? 2 : 1);
}

} // namespace vv
