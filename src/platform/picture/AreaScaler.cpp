#include "platform/picture/AreaScaler.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace vv {

AreaScaler::AreaScaler(QSize source, QImage &target)
    : into(target), sourceWidth(source.width()), sourceHeight(source.height()),
      targetWidth(target.width()), targetHeight(target.height()), bytesPerPixel(target.depth() / 8)
{
    const qint64 s = sourceWidth;
    const qint64 t = targetWidth;
    spans.resize(size_t(std::max(targetWidth, 0)));
    for (qint64 j = 0; j < t; ++j) {
        // Target column j covers [j * s, (j + 1) * s); source column x covers [x * t, (x + 1) * t),
        // no wider, so it is shared with at most one neighbour on each side.
        const qint64 low = j * s;
        const qint64 high = low + s;
        Span &span = spans[size_t(j)];
        span.firstWhole = int((low + t - 1) / t);
        span.endWhole = int(high / t);
        span.lead = int(low / t);
        span.leadUnits = low % t == 0 ? 0 : std::uint32_t((low / t + 1) * t - low);
        span.trail = int(std::min(high / t, s - 1));
        span.trailUnits = high % t == 0 ? 0 : std::uint32_t(high - (high / t) * t);
    }
    const size_t values = size_t(std::max(targetWidth, 0)) * size_t(bytesPerPixel);
    across.resize(values);
    current.assign(values, 0.0);
    following.assign(values, 0.0);
    perUnit = 1.0 / (double(sourceWidth) * double(sourceHeight));
}

template <int Bytes> void AreaScaler::shrinkAcross(const uchar *row)
{
    std::uint32_t *sums = across.data();
    const auto whole = std::uint32_t(targetWidth);
    for (const Span &span : spans) {
        std::uint32_t sum[Bytes] = {};
#if defined(__SSE2__) || defined(_M_X64)
        if constexpr (Bytes == 4) {
            const __m128i zero = _mm_setzero_si128();
            __m128i total = zero;
            for (int x = span.firstWhole; x < span.endWhole; ++x) {
                std::int32_t pixel;
                std::memcpy(&pixel, row + qsizetype(x) * 4, 4);
                const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi32_si128(pixel), zero);
                total = _mm_add_epi32(total, _mm_unpacklo_epi16(wide, zero));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(sum), total);
        } else
#endif
        {
            for (int x = span.firstWhole; x < span.endWhole; ++x)
                for (int k = 0; k < Bytes; ++k)
                    sum[k] += row[qsizetype(x) * Bytes + k];
        }
        const uchar *lead = row + qsizetype(span.lead) * Bytes;
        const uchar *trail = row + qsizetype(span.trail) * Bytes;
        for (int k = 0; k < Bytes; ++k)
            sums[k] = sum[k] * whole + lead[k] * span.leadUnits + trail[k] * span.trailUnits;
        sums += Bytes;
    }
}

void AreaScaler::addRow(const uchar *row)
{
    if (nextSourceRow >= sourceHeight)
        return;
    const int y = nextSourceRow++;
    // Across: each source pixel's bytes, weighted by how much of each target column it covers.
    if (bytesPerPixel == 4)
        shrinkAcross<4>(row);
    else
        shrinkAcross<1>(row);
    // Down: the same for the target rows the source row covers.
    const qint64 start = qint64(y) * targetHeight;
    const qint64 targetRow = start / sourceHeight;
    const qint64 rowEnd = (targetRow + 1) * sourceHeight;
    const qint64 end = start + targetHeight;
    const double weight = double(std::min(end, rowEnd) - start);
    const double rest = double(targetHeight) - weight;
    const size_t values = across.size();
    double *sum = current.data();
    const std::uint32_t *shrunk = across.data();
    for (size_t i = 0; i < values; ++i)
        sum[i] += double(shrunk[i]) * weight;
    if (rest != 0.0) {
        double *next = following.data();
        for (size_t i = 0; i < values; ++i)
            next[i] += double(shrunk[i]) * rest;
    }
    if (end >= rowEnd)
        finishRow(int(targetRow));
}

void AreaScaler::finishRow(int targetRow)
{
    if (targetRow < targetHeight) {
        // Locals, not members: the byte stores could otherwise change them, as far as the
        // compiler can tell, and every one would be read again for every byte.
        uchar *out = into.scanLine(targetRow);
        const double *sum = current.data();
        const size_t values = current.size();
        const double scale = perUnit;
        for (size_t i = 0; i < values; ++i) {
            const int value = int(sum[i] * scale + 0.5);
            out[i] = uchar(value > 255 ? 255 : value);
        }
    }
    current.swap(following);
    std::fill(following.begin(), following.end(), 0.0);
}

} // namespace vv
