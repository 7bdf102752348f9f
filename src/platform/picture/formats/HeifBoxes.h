#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSize>

#include <optional>

namespace vv {

// What the boxes of a HEIF file (HEIC, AVIF) say, read without a decoder: the brands of its
// 'ftyp', and the primary picture of its 'meta' as libheif's decode will deliver it.

using FourCc = quint32;
[[nodiscard]] constexpr FourCc fourCc(const char (&name)[5])
{
    return FourCc(quint8(name[0])) << 24 | FourCc(quint8(name[1])) << 16 |
           FourCc(quint8(name[2])) << 8 | FourCc(quint8(name[3]));
}

// The 'ftyp' box a file begins with: its major brand and its compatible brands.
struct HeifBrands {
    FourCc major = 0;
    QList<FourCc> compatible;

    [[nodiscard]] bool has(FourCc brand) const
    {
        return major == brand || compatible.contains(brand);
    }
    // Some brand of a HEIF file: a still picture (mif1, mif2, heic, heix, heim, heis, avif,
    // avio), a picture sequence (msf1, hevc, hevx, hevm, hevs, avis), or MIAF.
    [[nodiscard]] bool isHeif() const;
    // AVIF: the AV1 brands (avif, avis, avio) stand before the HEVC ones.
    [[nodiscard]] bool isAvif() const;
};

// The 'ftyp' box at the start of head, when head begins with one; the brands of a box cut short
// by the end of head are those head holds.
[[nodiscard]] std::optional<HeifBrands> readHeifBrands(QByteArrayView head);
// How many bytes of the file's start hold its 'ftyp' box, as its header says (at most a few
// kilobytes are ever worth reading).
[[nodiscard]] qsizetype heifBrandsLength(QByteArrayView head);

// The primary picture as the boxes describe it.
struct HeifPicture {
    FourCc itemType = 0; // hvc1, av01, grid, iovl, iden, or another coding
    FourCc coding = 0;   // the coded pictures' type: the item's own, or its first part's
    // The picture the decoder builds before the transforms: the coded frame (an AV1 sequence
    // header's size, else the 'ispe'), or a grid's or overlay's canvas.
    QSize built;
    // After the clean aperture ('clap') and rotation ('irot') in the order they are listed,
    // as libheif applies them: the size of the picture decoded.
    QSize shown;
    bool transformed = false;      // a rotation, mirror or crop is applied (each a copy of it)
    bool transformsInOrder = true; // listed as MIAF lists them: crop, then rotation, then mirror
    bool thumbnail = false;        // a thumbnail of the picture is stored beside it
    int bitDepth = 8;              // the deepest sample
    int samplesPerPixelHalves = 6; // colour samples a pixel, in halves: 4:2:0 3, 4:4:4 6, grey 2
    bool alpha = false;
    bool hevc = false; // coded in HEVC (else AV1, or not known)
    int tiles = 0;     // the pictures a grid or overlay is made of
    QSize tileSize;    // the largest of them
};

// The primary picture of file's 'meta', or nothing when the file holds none ('pitm' naming no
// item): a picture sequence alone, or a file that is not HEIF.
[[nodiscard]] std::optional<HeifPicture> readHeifPicture(QByteArrayView file);
// True when file holds a movie ('moov': a picture sequence) and no 'meta' at its top level.
[[nodiscard]] bool holdsSequenceOnly(QByteArrayView file);

// The most bytes libheif's decode of the picture into 8-bit RGBA holds at once, the returned
// picture included: the decoder's own frames, libheif's copy of the planes (a grid's canvas,
// with the tiles decoded at once, up to tileThreads), a copy for each transform, the 16-bit
// RGBA a deeper picture passes through, and the RGBA picture itself.
[[nodiscard]] qint64 heifDecodePeakBytes(const HeifPicture &picture, int tileThreads);
// The most bytes libavif's decode of a one-picture AVIF into 8-bit RGBA holds at once, at any
// size it is asked for: the decoder's frames (libavif takes their planes without a copy), the
// rows converted at a time (stripRows, a picture's width each) where the picture is scaled as
// they come, and the picture itself at its full size, twice over when it is turned or mirrored
// (before the turn, and after).
[[nodiscard]] qint64 avifDecodePeakBytes(const HeifPicture &picture, int stripRows);

} // namespace vv
