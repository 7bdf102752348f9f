#include "platform/picture/PngFormat.h"

#include <QBuffer>
#include <QImageReader>

#include <libdeflate.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <cstdlib>
#include <cstring>

namespace vv::png {

namespace {

// The reader refuses pictures wider or taller than this.
constexpr std::uint32_t kLongestSide = 1000000;

void putBigEndian32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    out.push_back(std::uint8_t(value >> 24));
    out.push_back(std::uint8_t(value >> 16));
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

} // namespace

std::uint32_t bigEndian32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::uint16_t bigEndian16(const std::uint8_t *p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

bool isChunkType(const std::uint8_t *type, const char *name)
{
    return std::memcmp(type, name, 4) == 0;
}

int channelsOf(std::uint8_t colourType)
{
    switch (colourType) {
    case Grey:
    case Palette:
        return 1;
    case GreyAlpha:
        return 2;
    case Rgb:
        return 3;
    case Rgba:
        return 4;
    default:
        return 0;
    }
}

namespace {

// Takes IHDR's 13 bytes into out; false for what these decoders leave to Qt's reader: other
// depths and interlaced pictures (both taken when wide), unknown methods.
bool takeHeader(const std::uint8_t *data, Layout &out, bool wide)
{
    out.header = data;
    out.width = bigEndian32(data);
    out.height = bigEndian32(data + 4);
    out.depth = data[8];
    out.colourType = data[9];
    const bool depthTaken =
        out.depth == 8 || (wide && out.depth == 16 && out.colourType != Palette);
    out.interlaced = data[12] == 1;
    return out.width != 0 && out.height != 0 && out.width <= kLongestSide &&
           out.height <= kLongestSide && depthTaken && channelsOf(out.colourType) != 0 &&
           data[10] == 0 && data[11] == 0 && (data[12] == 0 || (wide && out.interlaced));
}

} // namespace

bool ChunkWalk::take(const Chunk &chunk, Layout &out, bool &ended)
{
    ended = false;
    const std::uint8_t *type = chunk.type;
    const std::uint32_t length = chunk.length;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = type[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    if (first) {
        first = false;
        return isChunkType(type, "IHDR") && length == 13 && takeHeader(chunk.data, out, wide);
    }
    if (isChunkType(type, "IDAT")) {
        if (place == AfterData)
            return false;
        place = InData;
        out.data.push_back(chunk);
        out.compressedBytes += length;
        return true;
    }
    if (place == InData)
        place = AfterData;
    if (isChunkType(type, "IEND")) {
        ended = true;
        return !out.data.empty();
    }
    if (isChunkType(type, "IHDR"))
        return false;
    if (place == BeforeData)
        out.beforeData.push_back(chunk);
    if (isChunkType(type, "PLTE")) {
        if (place != BeforeData || out.palette || out.transparency || length == 0 ||
            length % 3 != 0 || length > 768)
            return false;
        if (out.colourType == Grey || out.colourType == GreyAlpha)
            return false;
        out.palette = chunk.data;
        out.paletteCount = int(length / 3);
        return true;
    }
    if (isChunkType(type, "tRNS")) {
        if (place != BeforeData || out.transparency || (out.depth == 16 && out.colourType == Rgb))
            return false;
        out.transparency = chunk.data;
        out.transparencyLength = length;
        return true;
    }
    // Chunks that change how the pixels come out, read by Qt only before the image data.
    if (isChunkType(type, "iCCP") || isChunkType(type, "sRGB") || isChunkType(type, "gAMA") ||
        isChunkType(type, "cHRM")) {
        if (place == BeforeData)
            out.colourChunks = true;
        return true;
    }
    // Any other critical chunk is one the reader would refuse; other ancillary ones it ignores
    // (text, times, resolution, background and private ones).
    return !(type[0] >= 'A' && type[0] <= 'Z');
}

bool soundBeforeData(const Layout &out)
{
    const int most = out.depth == 16 ? 65535 : 255;
    switch (out.colourType) {
    case Grey:
        return !out.transparency ||
               (out.transparencyLength == 2 && bigEndian16(out.transparency) <= most);
    case Rgb:
        return !out.transparency ||
               (out.transparencyLength == 6 && bigEndian16(out.transparency) <= most &&
                bigEndian16(out.transparency + 2) <= most &&
                bigEndian16(out.transparency + 4) <= most);
    case Palette:
        return out.palette &&
               (!out.transparency || (out.transparencyLength != 0 &&
                                      out.transparencyLength <= std::uint32_t(out.paletteCount)));
    default: // alpha of their own
        return !out.transparency;
    }
}

bool readHeader(QFile &file, QByteArray &head, Layout &out)
{
    head = file.read(kHeadBytes);
    if (head.size() != kHeadBytes)
        return false;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(head.constData());
    const std::uint8_t *chunk = bytes + sizeof kSignature;
    if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0 ||
        std::uint32_t(libdeflate_crc32(0, chunk + 4, 4 + 13)) != bigEndian32(chunk + 8 + 13))
        return false;
    ChunkWalk walk;
    bool ended = false;
    return walk.take(Chunk{chunk + 4, chunk + 8, bigEndian32(chunk)}, out, ended);
}

namespace {

// The row filters for bpp bytes a pixel. The pixel to the left and the one above it are carried
// in locals from one pixel to the next, so no byte just written is read back from memory: each
// byte of a pixel is its own chain, and the chains of a pixel run side by side. Before the first
// pixel both are zero, which gives the first pixel's rule of every filter.
template <int Bpp> void unfilterSub(const std::uint8_t *src, std::uint8_t *dst, std::size_t length)
{
    std::uint8_t a[Bpp] = {};
    for (std::size_t i = 0; i < length; i += Bpp)
        for (int k = 0; k < Bpp; ++k)
            dst[i + k] = a[k] = std::uint8_t(src[i + k] + a[k]);
}

template <int Bpp>
void unfilterAverage(const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *dst,
                     std::size_t length)
{
    std::uint8_t a[Bpp] = {};
    for (std::size_t i = 0; i < length; i += Bpp)
        for (int k = 0; k < Bpp; ++k)
            dst[i + k] = a[k] = std::uint8_t(src[i + k] + ((unsigned(a[k]) + prev[i + k]) >> 1));
}

template <int Bpp>
void unfilterPaeth(const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *dst,
                   std::size_t length)
{
    int a[Bpp] = {};
    int c[Bpp] = {};
    for (std::size_t i = 0; i < length; i += Bpp) {
        for (int k = 0; k < Bpp; ++k) {
            const int b = prev[i + k];
            const int pa = std::abs(b - c[k]);
            const int pb = std::abs(a[k] - c[k]);
            const int pc = std::abs(a[k] + b - 2 * c[k]);
            const int predictor = (pa <= pb && pa <= pc) ? a[k] : (pb <= pc ? b : c[k]);
            a[k] = std::uint8_t(src[i + k] + predictor);
            dst[i + k] = std::uint8_t(a[k]);
            c[k] = b;
        }
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// Three or four bytes a pixel, a whole pixel at a time in 16-bit lanes: the instructions per
// pixel, not per byte, set the pace of the filters that read the pixel to the left.
template <int Bpp> __m128i loadPixel(const std::uint8_t *p)
{
    // Three bytes are put together in a register: through memory, the wider read of narrower
    // writes would stall every pixel.
    std::uint32_t v = 0;
    if constexpr (Bpp == 4)
        std::memcpy(&v, p, 4);
    else
        v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(std::int32_t(v)), _mm_setzero_si128());
}

template <int Bpp> void storePixel(std::uint8_t *p, __m128i wide)
{
    const auto v = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(wide, wide)));
    if constexpr (Bpp == 4) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = std::uint8_t(v);
        p[1] = std::uint8_t(v >> 8);
        p[2] = std::uint8_t(v >> 16);
    }
}

// The pixel as a QRgb: red, green, blue and alpha (opaque for three bytes) in Qt's order.
template <int Bpp> QRgb argbOf(__m128i wide)
{
    __m128i ordered = _mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 0, 1, 2));
    if constexpr (Bpp == 3)
        ordered = _mm_or_si128(ordered, _mm_set_epi16(0, 0, 0, 0, 0xff, 0, 0, 0));
    return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(ordered, ordered)));
}

inline __m128i absolute16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Sub (1), Average (3) or Paeth (4) on one row. With argb, each pixel is also written there,
// as the picture's scan line has it.
template <int Bpp, int Filter>
void unfilterWide(const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *dst,
                  std::size_t length, QRgb *argb)
{
    const __m128i low = _mm_set1_epi16(0xff);
    __m128i a = _mm_setzero_si128();
    __m128i c = _mm_setzero_si128();
    for (std::size_t i = 0; i < length; i += Bpp) {
        __m128i predictor = a;
        if constexpr (Filter == 3) {
            predictor = _mm_srli_epi16(_mm_add_epi16(a, loadPixel<Bpp>(prev + i)), 1);
        } else if constexpr (Filter == 4) {
            const __m128i b = loadPixel<Bpp>(prev + i);
            const __m128i bc = _mm_sub_epi16(b, c);
            const __m128i ac = _mm_sub_epi16(a, c);
            const __m128i pa = absolute16(bc);
            const __m128i pb = absolute16(ac);
            const __m128i pc = absolute16(_mm_add_epi16(bc, ac));
            // a where pa is the least (ties to a), else b where pb <= pc, else c.
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
            const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
            predictor = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
            c = b;
        }
        a = _mm_and_si128(_mm_add_epi16(loadPixel<Bpp>(src + i), predictor), low);
        storePixel<Bpp>(dst + i, a);
        if (argb)
            argb[i / Bpp] = argbOf<Bpp>(a);
    }
}
#endif

template <int Bpp>
bool unfilterRowOf(std::uint8_t filter, const std::uint8_t *src, const std::uint8_t *prev,
                   std::uint8_t *dst, std::size_t length, QRgb *argb, bool &stored)
{
    stored = false;
    (void)argb; // written by the wide filters alone
#if defined(__SSE2__) || defined(_M_X64)
    if constexpr (Bpp == 3 || Bpp == 4) {
        if (filter == 1 || filter == 3 || filter == 4) {
            if (filter == 1)
                unfilterWide<Bpp, 1>(src, prev, dst, length, argb);
            else if (filter == 3)
                unfilterWide<Bpp, 3>(src, prev, dst, length, argb);
            else
                unfilterWide<Bpp, 4>(src, prev, dst, length, argb);
            stored = argb != nullptr;
            return true;
        }
    }
#endif
    switch (filter) {
    case 0:
        std::memcpy(dst, src, length);
        return true;
    case 1:
        unfilterSub<Bpp>(src, dst, length);
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i)
            dst[i] = std::uint8_t(src[i] + prev[i]);
        return true;
    case 3:
        unfilterAverage<Bpp>(src, prev, dst, length);
        return true;
    case 4:
        unfilterPaeth<Bpp>(src, prev, dst, length);
        return true;
    default:
        return false;
    }
}

} // namespace

bool unfilterRow(const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *dst,
                 std::size_t length, int bpp, QRgb *argb, bool &stored)
{
    switch (bpp) {
    case 1:
        return unfilterRowOf<1>(src[0], src + 1, prev, dst, length, argb, stored);
    case 2:
        return unfilterRowOf<2>(src[0], src + 1, prev, dst, length, argb, stored);
    case 3:
        return unfilterRowOf<3>(src[0], src + 1, prev, dst, length, argb, stored);
    case 4:
        return unfilterRowOf<4>(src[0], src + 1, prev, dst, length, argb, stored);
    case 6:
        return unfilterRowOf<6>(src[0], src + 1, prev, dst, length, argb, stored);
    case 8:
        return unfilterRowOf<8>(src[0], src + 1, prev, dst, length, argb, stored);
    default:
        return false;
    }
}

void storeRow(const Layout &layout, const std::uint8_t *row, uchar *line, std::uint32_t width)
{
    auto *pixels = reinterpret_cast<QRgb *>(line);
    switch (layout.colourType) {
    case Grey:
    case Palette:
        std::memcpy(line, row, width);
        break;
    case GreyAlpha:
        for (std::uint32_t x = 0; x < width; ++x)
            pixels[x] = qRgba(row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]);
        break;
    case Rgb:
        if (layout.transparency) {
            const int r = bigEndian16(layout.transparency);
            const int g = bigEndian16(layout.transparency + 2);
            const int b = bigEndian16(layout.transparency + 4);
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t *p = row + 3 * x;
                const bool clear = p[0] == r && p[1] == g && p[2] == b;
                pixels[x] = qRgba(p[0], p[1], p[2], clear ? 0 : 255);
            }
        } else {
            for (std::uint32_t x = 0; x < width; ++x)
                pixels[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
        }
        break;
    case Rgba:
        for (std::uint32_t x = 0; x < width; ++x)
            pixels[x] = qRgba(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
        break;
    }
}

QImage::Format formatOf(const Layout &layout)
{
    switch (layout.colourType) {
    case Grey:
        return layout.transparency ? QImage::Format_Indexed8 : QImage::Format_Grayscale8;
    case Palette:
        return QImage::Format_Indexed8;
    case Rgb:
        return layout.transparency ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    default:
        return QImage::Format_ARGB32;
    }
}

QList<QRgb> colourTableOf(const Layout &layout)
{
    QList<QRgb> table;
    if (layout.colourType == Grey) {
        table.resize(256);
        for (int i = 0; i < 256; ++i)
            table[i] = qRgb(i, i, i);
        if (layout.transparency)
            table[bigEndian16(layout.transparency)] = 0;
    } else {
        table.resize(layout.paletteCount);
        for (int i = 0; i < layout.paletteCount; ++i) {
            const std::uint8_t *entry = layout.palette + 3 * i;
            const int alpha = std::uint32_t(i) < layout.transparencyLength && layout.transparency
                                  ? layout.transparency[i]
                                  : 255;
            table[i] = qRgba(entry[0], entry[1], entry[2], alpha);
        }
    }
    return table;
}

namespace {

// The colour space Qt's reader gives the file, learnt from a one-pixel picture with the same
// header and the same chunks before its image data: the reader's own rules decide, whatever
// they are (an ICC profile, sRGB, gamma with or without chromaticities, chunks it ignores).
bool colourSpaceOf(const Layout &layout, QColorSpace &space)
{
    std::vector<std::uint8_t> png(kSignature, kSignature + sizeof kSignature);
    const auto addChunk = [&png](const char *type, const std::uint8_t *data, std::uint32_t length) {
        putBigEndian32(png, length);
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data, data + length);
        putBigEndian32(png, std::uint32_t(libdeflate_crc32(0, png.data() + start, length + 4)));
    };
    std::uint8_t header[13];
    std::memcpy(header, layout.header, sizeof header);
    const std::uint8_t one[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(header, one, sizeof one);
    addChunk("IHDR", header, sizeof header);
    for (const Chunk &chunk : layout.beforeData) {
        if (isChunkType(chunk.type, "tEXt") || isChunkType(chunk.type, "zTXt") ||
            isChunkType(chunk.type, "iTXt"))
            continue;
        addChunk(reinterpret_cast<const char *>(chunk.type), chunk.data, chunk.length);
    }
    // One row: no filter, a zero sample per channel (of two bytes where samples are 16-bit).
    const std::uint8_t row[9] = {};
    std::uint8_t packed[64];
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(1);
    if (!compressor)
        return false;
    const std::size_t packedBytes = libdeflate_zlib_compress(
        compressor, row, std::size_t(1 + channelsOf(layout.colourType) * (layout.depth / 8)),
        packed, sizeof packed);
    libdeflate_free_compressor(compressor);
    if (packedBytes == 0)
        return false;
    addChunk("IDAT", packed, std::uint32_t(packedBytes));
    addChunk("IEND", nullptr, 0);

    QByteArray bytes(reinterpret_cast<const char *>(png.data()), qsizetype(png.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage pixel;
    if (!reader.read(&pixel))
        return false;
    space = pixel.colorSpace();
    return true;
}

} // namespace

bool takeColourSpace(const Layout &layout, QImage &image)
{
    if (!layout.colourChunks)
        return true;
    QColorSpace space;
    if (!colourSpaceOf(layout, space))
        return false;
    if (space.isValid())
        image.setColorSpace(space);
    return true;
}

} // namespace vv::png
