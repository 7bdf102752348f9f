#pragma once

#include <QColorSpace>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <vector>

// The pieces of a PNG that the quick decoders share: the rules for the chunks they take, the
// row filters, and the pixels and colour space each row and file come out with.
namespace vv::png {

inline constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
inline constexpr std::uint32_t kLongestChunk = 0x7fffffffu;

enum ColourType : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

std::uint32_t bigEndian32(const std::uint8_t *p);
std::uint16_t bigEndian16(const std::uint8_t *p);
bool isChunkType(const std::uint8_t *type, const char *name);

// One chunk of the file: its type and data. The data of IDAT may be absent where a decoder
// streams it.
struct Chunk {
    const std::uint8_t *type;
    const std::uint8_t *data;
    std::uint32_t length;
};

// What the walk over the chunks found in a file these decoders take.
struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colourType = 0;
    std::uint8_t depth = 8;               // bits a sample: 8, or 16 where the walk takes them
    bool interlaced = false;              // Adam7, where the walk takes it
    const std::uint8_t *header = nullptr; // IHDR's 13 bytes
    const std::uint8_t *palette = nullptr;
    int paletteCount = 0;
    const std::uint8_t *transparency = nullptr;
    std::uint32_t transparencyLength = 0;
    bool colourChunks = false;     // iCCP, sRGB, gAMA or cHRM before the image data
    std::vector<Chunk> beforeData; // every chunk between IHDR and the first IDAT
    std::vector<Chunk> data;       // the IDAT chunks, in order
    std::size_t compressedBytes = 0;
};

int channelsOf(std::uint8_t colourType);

// The walk over a file's chunks, one at a time, each already checked against its checksum.
class ChunkWalk {
public:
    // streamed: 16-bit samples are taken too (not for palettes, which have none, nor for RGB
    // with a tRNS colour, whose pixels Qt's reader gives misplaced: a decoder that took them
    // would show the file otherwise than the reader), and interlaced pictures.
    explicit ChunkWalk(bool streamed = false) : wide(streamed) {}

    // Takes the next chunk into out; false for anything these decoders leave to Qt's reader:
    // other depths, interlaced pictures (both as streamed says), unknown methods, a chunk out
    // of place, an unknown critical chunk. Sets ended at IEND. The data of the chunks before
    // IDAT must stay where they are while out is used.
    bool take(const Chunk &chunk, Layout &out, bool &ended);
    [[nodiscard]] bool atHeader() const { return first; }
    [[nodiscard]] bool inData() const { return place == InData; }

private:
    enum { BeforeData, InData, AfterData } place = BeforeData;
    bool first = true;
    bool wide = false;
};

// True when the chunks before the image data (PLTE, tRNS) are valid for the colour type as
// Qt's reader takes them.
bool soundBeforeData(const Layout &layout);

// The signature, then IHDR: its length, type, 13 bytes and checksum.
inline constexpr qint64 kHeadBytes = sizeof kSignature + 8 + 13 + 4;

// Reads the file's head into head and walks its header into out; false unless it is a PNG
// header these decoders take.
bool readHeader(QFile &file, QByteArray &head, Layout &out);

// Undoes one row's filter: src is the filtered row (filter byte first), prev the row above
// without its filter (zeros for the first row), dst receives this row without its filter;
// length is a whole number of pixels of bpp bytes (1 to 4, 6 or 8). Given argb (RGB without tRNS,
// and RGBA), the filters that run a pixel at a time also write the picture's scan line there, and
// say so in stored.
bool unfilterRow(const std::uint8_t *src, const std::uint8_t *prev, std::uint8_t *dst,
                 std::size_t length, int bpp, QRgb *argb, bool &stored);

// Writes one row without its filter into the picture's scan line, in formatOf's format.
void storeRow(const Layout &layout, const std::uint8_t *row, uchar *line, std::uint32_t width);
// The format Qt's reader gives the file.
QImage::Format formatOf(const Layout &layout);
// The colour table of an Indexed8 picture of the file, as Qt's reader gives it.
QList<QRgb> colourTableOf(const Layout &layout);
// Gives the picture the colour space Qt's reader gives the file (leaves it as it is when the
// file has no colour chunks before its image data); false when it cannot be learnt.
bool takeColourSpace(const Layout &layout, QImage &image);

} // namespace vv::png
