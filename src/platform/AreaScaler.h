#pragma once

#include <QImage>
#include <QSize>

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
    template <int Bytes> void shrinkAcross(const uchar *row, float whole);
    void finishRow(int targetRow);

    QImage &into;
    int sourceWidth, sourceHeight, targetWidth, targetHeight, bytesPerPixel;
    int nextSourceRow = 0;
    // A source column covers targetWidth units, a target column sourceWidth: source column x
    // gives firstWeight[x] units to target column firstColumn[x], and the rest to the next.
    // Sums are kept in float: a target pixel's sum stays below 2^24 units of its own size, so
    // the average comes out right to far less than a level.
    std::vector<int> firstColumn;
    std::vector<float> firstWeight;
    std::vector<float> across;    // one source row, shrunk across
    std::vector<float> current;   // the target row being summed
    std::vector<float> following; // the part of the row after it already summed
    float perUnit; // 1 / the units a target pixel covers
};

} // namespace vv
