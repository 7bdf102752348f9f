/*
 * Spreads each source row over the target columns it overlaps, then adds the result to the one or
 * two target rows it overlaps. The constructor works out the column shares once; addRow applies
 * them and keeps two row sums, which finishRow writes out and rotates. Rows must come in order,
 * since their position is only counted.
 */
#include "platform/AreaScaler.h"

#include <algorithm>

namespace vv {

AreaScaler::AreaScaler(QSize source, QImage &target)
    : into(target), sourceWidth(source.width()), sourceHeight(source.height()),
      targetWidth(target.width()), targetHeight(target.height()),
      bytesPerPixel(target.depth() / 8)
{
    firstColumn.resize(size_t(sourceWidth));
    firstWeight.resize(size_t(sourceWidth));
    for (int x = 0; x < sourceWidth; ++x) {
        const qint64 start = qint64(x) * targetWidth;
        const qint64 column = start / sourceWidth;
        const qint64 columnEnd = (column + 1) * sourceWidth;
        firstColumn[size_t(x)] = int(column);
        // With 5 columns shrunk to 3, x = 1 spans units 3 to 6 and column 0 ends at 5, so 2 units
        // go there and 1 to column 1.
        firstWeight[size_t(x)] = float(std::min<qint64>(start + targetWidth, columnEnd) - start);
    }
    const size_t values = size_t(targetWidth) * size_t(bytesPerPixel);
    across.resize(values);
    current.assign(values, 0.0F);
    following.assign(values, 0.0F);
    perUnit = float(1.0 / (double(sourceWidth) * double(sourceHeight)));
}

template <int Bytes> void AreaScaler::shrinkAcross(const uchar *row, float whole)
{
    float *sums = across.data();
    for (int x = 0; x < sourceWidth; ++x) {
        const uchar *pixel = row + qsizetype(x) * Bytes;
        const float weight = firstWeight[size_t(x)];
        const float rest = whole - weight;
        float *sum = sums + qsizetype(firstColumn[size_t(x)]) * Bytes;
        for (int k = 0; k < Bytes; ++k)
            sum[k] += float(pixel[k]) * weight;
        // The last source column ends exactly on the last target edge, so its rest is 0; without
        // this test the write would run past the end of across.
        if (rest != 0.0F)
            for (int k = 0; k < Bytes; ++k)
                sum[Bytes + k] += float(pixel[k]) * rest;
    }
}

void AreaScaler::addRow(const uchar *row)
{
    if (nextSourceRow >= sourceHeight)
        return;
    const int y = nextSourceRow++;
    // Across: each source pixel's bytes, weighted by how much of each target column it covers.
    std::fill(across.begin(), across.end(), 0.0F);
    const float whole = float(targetWidth);
    if (bytesPerPixel == 4)
        shrinkAcross<4>(row, whole);
    else
        shrinkAcross<1>(row, whole);
    // Down: the same for the target rows the source row covers.
    const qint64 start = qint64(y) * targetHeight;
    const qint64 targetRow = start / sourceHeight;
    const qint64 rowEnd = (targetRow + 1) * sourceHeight;
    const qint64 end = start + targetHeight;
    const float weight = float(std::min(end, rowEnd) - start);
    const float rest = float(targetHeight) - weight;
    const size_t values = across.size();
    float *sum = current.data();
    const float *shrunk = across.data();
    for (size_t i = 0; i < values; ++i)
        sum[i] += shrunk[i] * weight;
    if (rest != 0.0F) {
        float *next = following.data();
        for (size_t i = 0; i < values; ++i)
            next[i] += shrunk[i] * rest;
    }
    // The target is no taller than the source, so a source row crosses at most one target edge.
    // With 5 rows to 3, row 1 ends at 6, past 5, and finishes target row 0.
    if (end >= rowEnd)
        finishRow(int(targetRow));
}

void AreaScaler::finishRow(int targetRow)
{
    if (targetRow < targetHeight) {
        // Locals, not members: the byte stores could otherwise change them, as far as the
        // compiler can tell, and every one would be read again for every byte.
        uchar *out = into.scanLine(targetRow);
        const float *sum = current.data();
        const size_t values = current.size();
        const float scale = perUnit;
        for (size_t i = 0; i < values; ++i) {
            // Adding 0.5 rounds to nearest, and the cap keeps a float excess from wrapping to a
            // dark byte.
            const int value = int(sum[i] * scale + 0.5F);
            out[i] = uchar(value > 255 ? 255 : value);
        }
    }
    // The share already summed for the next row becomes its starting sum.
    current.swap(following);
    std::fill(following.begin(), following.end(), 0.0F);
}

} // namespace vv
