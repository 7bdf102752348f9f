#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

namespace vv {

// Shrinks a picture whose rows arrive one after another, top to bottom, into a picture of a
// smaller (or equal) size, each pixel the exact average of the source area it covers: rows are
// folded in as they come and none is kept, so a decoder can fit a picture it never holds whole.
// Works on the bytes of each pixel alike (Format_RGB32's four, Format_Grayscale8's one).
class AreaScaler {
public:
    // into: the picture to fill, already of the target size and of a format of 1 or 4 bytes a
    // pixel; source: the size of the picture whose rows are added. The target is no larger than
    // the source in either direction.
    AreaScaler(QSize source, QImage &into);

    // The next source row: source.width() pixels of the target's format.
    void addRow(const uchar *row);

private:
    // Measured in units where a source column is targetWidth wide and a target column
    // sourceWidth: the source columns wholly inside a target column, and the two it shares
    // with its neighbours, with the units of each that fall inside it (0 where none is shared).
    struct Span {
        int firstWhole, endWhole;
        int lead, trail;
        std::uint32_t leadUnits, trailUnits;
    };
    template <int Bytes> void shrinkAcross(const uchar *row);
    void finishRow(int targetRow);

    QImage &into;
    int sourceWidth, sourceHeight, targetWidth, targetHeight, bytesPerPixel;
    int nextSourceRow = 0;
    std::vector<Span> spans;
    // Sums across one source row, exact in integers (at most 255 x sourceWidth each), then
    // down: a target pixel's sum is below 2^53 and exact in a double too.
    std::vector<std::uint32_t> across;
    std::vector<double> current;   // the target row being summed
    std::vector<double> following; // the part of the row after it already summed
    double perUnit;                // 1 / the units a target pixel covers
};

} // namespace vv
