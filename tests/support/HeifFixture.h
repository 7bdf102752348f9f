#pragma once

// HEIF files edited box by box, for fixtures the encoders do not write: other brands, transforms
// listed in another order, a size the data does not have, a grid of one tile many times over.
// Each works on files as heif-enc and avifenc write them: 'ftyp', 'meta', then 'mdat'.

#include <QByteArray>
#include <QList>
#include <QSize>

#include <optional>

namespace vvtest {

namespace heif {

inline QByteArray be(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
    return out;
}

inline quint64 readBe(const QByteArray &bytes, qsizetype at, int count)
{
    quint64 value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | quint8(bytes.at(at + i));
    return value;
}

inline QByteArray box(const char *type, const QByteArray &body)
{
    return be(quint64(8 + body.size()), 4) + QByteArray(type, 4) + body;
}

struct Child {
    QByteArray type;
    QByteArray body;
};

inline QList<Child> children(const QByteArray &data)
{
    QList<Child> out;
    qsizetype at = 0;
    while (data.size() - at >= 8) {
        const qsizetype size = qsizetype(readBe(data, at, 4));
        if (size < 8 || size > data.size() - at)
            break;
        out.append({data.mid(at + 4, 4), data.mid(at + 8, size - 8)});
        at += size;
    }
    return out;
}

inline QByteArray joined(const QList<Child> &list)
{
    QByteArray out;
    for (const Child &c : list)
        out += box(c.type.constData(), c.body);
    return out;
}

inline Child *find(QList<Child> &list, const char *type)
{
    for (Child &c : list)
        if (c.type == type)
            return &c;
    return nullptr;
}

// The iloc body with every offset into the file moved by delta (the boxes before 'mdat' grew).
inline QByteArray shiftedLocations(QByteArray iloc, qint64 delta)
{
    const int version = quint8(iloc[0]);
    const int offsetSize = quint8(iloc[4]) >> 4, lengthSize = quint8(iloc[4]) & 15;
    const int baseSize = quint8(iloc[5]) >> 4;
    const int indexSize = version >= 1 ? quint8(iloc[5]) & 15 : 0;
    qsizetype at = 6;
    const int countSize = version < 2 ? 2 : 4;
    const quint64 count = readBe(iloc, at, countSize);
    at += countSize;
    const auto shift = [&](qsizetype where, int size) {
        if (size > 0)
            iloc.replace(where, size, be(readBe(iloc, where, size) + quint64(delta), size));
    };
    for (quint64 i = 0; i < count; ++i) {
        at += version < 2 ? 2 : 4;
        int method = 0;
        if (version >= 1) {
            method = int(readBe(iloc, at, 2) & 15);
            at += 2;
        }
        at += 2; // data reference
        const qsizetype base = at;
        at += baseSize;
        const quint64 extents = readBe(iloc, at, 2);
        at += 2;
        if (method == 0 && baseSize > 0)
            shift(base, baseSize);
        for (quint64 e = 0; e < extents; ++e) {
            at += indexSize;
            if (method == 0 && baseSize == 0)
                shift(at, offsetSize);
            at += offsetSize + lengthSize;
        }
    }
    return iloc;
}

// The file with its 'meta' box rebuilt by edit, the data after it and the offsets into it kept.
template <typename Edit> QByteArray withMeta(const QByteArray &file, Edit &&edit)
{
    QList<Child> top = children(file);
    Child *meta = find(top, "meta");
    if (!meta)
        return {};
    QList<Child> inside = children(meta->body.mid(4));
    const qsizetype before = meta->body.size();
    edit(inside);
    const QByteArray rebuilt = meta->body.left(4) + joined(inside);
    const qint64 delta = rebuilt.size() - before;
    if (delta != 0)
        if (Child *iloc = find(inside, "iloc"))
            iloc->body = shiftedLocations(iloc->body, delta);
    meta->body = meta->body.left(4) + joined(inside);
    return joined(top);
}

inline quint32 primaryItem(QList<Child> &meta)
{
    const Child *pitm = find(meta, "pitm");
    return pitm ? quint32(readBe(pitm->body, 4, quint8(pitm->body[0]) == 0 ? 2 : 4)) : 0;
}

// The primary item's properties (whole boxes) added after the ones it lists, in order; with
// ispeLast its 'ispe' is listed after them too, as some writers list it (libheif then reports
// the size before the transforms).
inline QByteArray withProperties(const QByteArray &file, const QList<QByteArray> &properties,
                                 bool ispeLast)
{
    return withMeta(file, [&](QList<Child> &meta) {
        const quint32 primary = primaryItem(meta);
        Child *iprp = find(meta, "iprp");
        QList<Child> parts = children(iprp->body);
        Child *ipco = find(parts, "ipco");
        Child *ipma = find(parts, "ipma");
        const QList<Child> existing = children(ipco->body);
        int ispeIndex = 0;
        for (qsizetype i = 0; i < existing.size(); ++i)
            if (existing[i].type == "ispe")
                ispeIndex = int(i) + 1;
        for (const QByteArray &p : properties)
            ipco->body += p;
        // ipma of version 0 with one-byte associations, as both encoders write it.
        QByteArray out = ipma->body.left(8);
        const quint64 count = readBe(ipma->body, 4, 4);
        qsizetype at = 8;
        for (quint64 i = 0; i < count; ++i) {
            const quint32 item = quint32(readBe(ipma->body, at, 2));
            const int n = quint8(ipma->body[at + 2]);
            QByteArray list = ipma->body.mid(at + 3, n);
            at += 3 + n;
            if (item == primary) {
                for (qsizetype p = 0; p < properties.size(); ++p)
                    list += char(0x80 | (existing.size() + 1 + p));
                if (ispeLast)
                    for (qsizetype k = 0; k < list.size(); ++k)
                        if ((quint8(list[k]) & 0x7f) == ispeIndex) {
                            const char ispe = list[k];
                            list.remove(k, 1);
                            list += ispe;
                            break;
                        }
            }
            out += be(item, 2) + char(list.size()) + list;
        }
        ipma->body = out;
        iprp->body = joined(parts);
    });
}

// The primary item's 'ispe' claiming size, whatever the data holds.
inline QByteArray withClaimedSize(const QByteArray &file, QSize size)
{
    return withMeta(file, [&](QList<Child> &meta) {
        Child *iprp = find(meta, "iprp");
        QList<Child> parts = children(iprp->body);
        Child *ipco = find(parts, "ipco");
        QList<Child> properties = children(ipco->body);
        for (Child &p : properties)
            if (p.type == "ispe")
                p.body = be(0, 4) + be(quint64(size.width()), 4) + be(quint64(size.height()), 4);
        ipco->body = joined(properties);
        iprp->body = joined(parts);
    });
}

// The file with its 'ftyp' naming these brands instead; as many as it named, so that nothing
// after it moves.
inline QByteArray withBrands(const QByteArray &file, const QByteArray &major,
                             const QList<QByteArray> &compatible)
{
    QByteArray out = file;
    const qsizetype size = qsizetype(readBe(file, 0, 4));
    if (compatible.size() * 4 != size - 16)
        return {};
    out.replace(8, 4, major);
    for (qsizetype i = 0; i < compatible.size(); ++i)
        out.replace(16 + 4 * i, 4, compatible[i]);
    return out;
}

// The coded picture of a one-picture HEIC as heif-enc writes it: its configuration box, its
// 'ispe' and its data.
struct Coded {
    QByteArray hvcC; // the whole box
    QByteArray ispe; // the whole box
    QByteArray data;
};

inline std::optional<Coded> codedPicture(const QByteArray &file)
{
    QList<Child> top = children(file);
    Child *meta = find(top, "meta");
    if (!meta)
        return std::nullopt;
    QList<Child> inside = children(meta->body.mid(4));
    Child *iprp = find(inside, "iprp");
    Child *iloc = find(inside, "iloc");
    if (!iprp || !iloc)
        return std::nullopt;
    QList<Child> parts = children(iprp->body);
    Coded coded;
    for (const Child &p : children(find(parts, "ipco")->body)) {
        if (p.type == "hvcC")
            coded.hvcC = box("hvcC", p.body);
        else if (p.type == "ispe")
            coded.ispe = box("ispe", p.body);
    }
    // One item, version 0 with 4-byte fields: its base offset, one extent.
    const QByteArray &l = iloc->body;
    if (quint8(l[0]) != 0 || readBe(l, 6, 2) != 1 || quint8(l[4]) != 0x44)
        return std::nullopt;
    const int baseSize = quint8(l[5]) >> 4;
    qsizetype at = 12;
    const quint64 base = readBe(l, at, baseSize);
    at += baseSize + 2;
    const quint64 offset = readBe(l, at, 4), length = readBe(l, at + 4, 4);
    coded.data = file.mid(qsizetype(base + offset), qsizetype(length));
    return coded;
}

// A HEIC whose primary picture is a grid of columns by rows tiles, every one the same coded
// picture, declared canvas wide by high: a few kilobytes that ask for a canvas of any size.
inline QByteArray gridOfOneTile(const Coded &tile, int columns, int rows, QSize canvas)
{
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
    const QByteArray hdlr = box("hdlr", be(0, 4) + be(0, 4) + "pict" + be(0, 12) + '\0');
    const QByteArray pitm = box("pitm", be(0, 4) + be(1, 2));
    const QByteArray infe1 = box("infe", be(0x02000000, 4) + be(1, 2) + be(0, 2) + "grid" + '\0');
    // The tile is hidden: only the grid is a picture of its own.
    const QByteArray infe2 = box("infe", be(0x02000001, 4) + be(2, 2) + be(0, 2) + "hvc1" + '\0');
    const QByteArray iinf = box("iinf", be(0, 4) + be(2, 2) + infe1 + infe2);
    QByteArray dimg = be(1, 2) + be(quint64(columns) * quint64(rows), 2);
    for (int i = 0; i < columns * rows; ++i)
        dimg += be(2, 2);
    const QByteArray iref = box("iref", be(0, 4) + box("dimg", dimg));
    const QByteArray gridData = be(0, 1) + be(1, 1) + be(quint64(rows - 1), 1) +
                                be(quint64(columns - 1), 1) + be(quint64(canvas.width()), 4) +
                                be(quint64(canvas.height()), 4);
    const QByteArray idat = box("idat", gridData);
    const QByteArray gridIspe =
        box("ispe", be(0, 4) + be(quint64(canvas.width()), 4) + be(quint64(canvas.height()), 4));
    const QByteArray ipco = box("ipco", tile.hvcC + tile.ispe + gridIspe);
    const QByteArray ipma = box("ipma", be(0, 4) + be(2, 4) + be(1, 2) + be(1, 1) + be(3, 1) +
                                            be(2, 2) + be(2, 1) + be(0x81, 1) + be(2, 1));
    const QByteArray iprp = box("iprp", ipco + ipma);
    // iloc version 1: the grid's data in idat, the tile's in mdat, at an offset known once the
    // boxes before it are.
    const auto ilocFor = [&](quint64 tileOffset) {
        return box("iloc", be(0x01000000, 4) + be(0x44, 1) + be(0x00, 1) + be(2, 2) + be(1, 2) +
                               be(1, 2) + be(0, 2) + be(1, 2) + be(0, 4) +
                               be(quint64(gridData.size()), 4) + be(2, 2) + be(0, 2) + be(0, 2) +
                               be(1, 2) + be(tileOffset, 4) + be(quint64(tile.data.size()), 4));
    };
    const auto metaFor = [&](quint64 tileOffset) {
        return box("meta",
                   be(0, 4) + hdlr + pitm + ilocFor(tileOffset) + iinf + iref + iprp + idat);
    };
    const qsizetype before = ftyp.size() + metaFor(0).size() + 8;
    return ftyp + metaFor(quint64(before)) + box("mdat", tile.data);
}

} // namespace heif

} // namespace vvtest
