#pragma once

#include <QByteArrayView>
#include <QList>
#include <QSize>

namespace vv {

// A preview a camera RAW file carries: where its bytes are in the file, and its size as stored.
struct RawPreview {
    enum class Kind {
        Jpeg, // a baseline or progressive JPEG
        Rgb,  // 8-bit RGB samples, rows one after another
    };
    Kind kind = Kind::Jpeg;
    qint64 offset = 0;
    qint64 length = 0;
    QSize size;

    friend bool operator==(const RawPreview &, const RawPreview &) = default;
};

// The previews of a RAW file that is a TIFF (DNG, and most makers' kinds), found by walking its
// IFDs, their chain and their sub-IFDs: JPEG pictures pointed at by the thumbnail tags or held
// in one strip of a JPEG-compressed IFD, their size read from the JPEG's own frame header (a
// lossless JPEG, as a camera stores its sensor data, is none), and reduced-resolution IFDs of
// uncompressed 8-bit RGB. Every offset, length and count is checked against the file; a walk of
// a damaged or hostile file ends early, with the previews found so far. In file order, each
// once. Empty for a file that is not a TIFF.
[[nodiscard]] QList<RawPreview> tiffPreviews(QByteArrayView file);

// The size a JPEG's frame header gives, when it is a baseline, extended or progressive JPEG (the
// kinds a preview is); invalid otherwise, and for bytes that do not begin as a JPEG.
[[nodiscard]] QSize jpegFrameSize(QByteArrayView jpeg);

} // namespace vv
