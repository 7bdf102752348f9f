#include "platform/picture/QuickWebp.h"

#include "base/WorkControl.h"
#include "platform/picture/PixelMemory.h"

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QRect>
#include <QRgb>
#include <QSysInfo>

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vv {

namespace {

// Qt's reader takes the picture's kind (alpha or not) from the features of the file's first
// bytes, as many as libwebp's features record holds; so does this path, so that both give a
// picture of one format.
constexpr qint64 kFeatureBytes = qint64(sizeof(WebPBitstreamFeatures));
// The header this path reads before it reserves anything: the RIFF header and the first chunk
// or two.
constexpr qint64 kHeadBytes = 4096;

constexpr qint64 kPixelBytes = 4;

// A VP8X header's flag for an ICC profile (libwebp's ICCP_FLAG), and where the flags lie.
constexpr int kFlagsAt = 20;
constexpr uchar kProfileFlag = 0x20;

// What the first bytes of a file tell.
struct Header {
    QSize canvas;
    bool alpha = false;
    bool animated = false;
    // Neither when the first bytes do not tell (an animation's frames may be either).
    bool lossy = false;
    bool lossless = false;
    bool profile = false;
};

bool readHeader(const uchar *bytes, qint64 size, Header &out)
{
    WebPBitstreamFeatures features;
    if (size <= 0 || WebPGetFeatures(bytes, std::size_t(size), &features) != VP8_STATUS_OK ||
        features.width <= 0 || features.height <= 0)
        return false;
    out.canvas = QSize(features.width, features.height);
    out.alpha = features.has_alpha != 0;
    out.animated = features.has_animation != 0;
    out.lossy = features.format == 1;
    out.lossless = features.format == 2;
    out.profile = size > kFlagsAt && std::memcmp(bytes + 12, "VP8X", 4) == 0 &&
                  (bytes[kFlagsAt] & kProfileFlag) != 0;
    return true;
}

bool shrinksTo(QSize full, QSize fitTo)
{
    return fitTo.isValid() && !fitTo.isEmpty() && fitTo.width() <= full.width() &&
           fitTo.height() <= full.height() && fitTo != full;
}

// The most a decode holds at once: the file, the picture, libwebp's planes for a frame of the
// given size (a lossless frame whole in four bytes a pixel; a lossy one's alpha plane, and the
// four bytes a pixel its lossless coding may be decoded through first; rows of its own for
// either) and a converted copy for a colour profile.
qint64 peakOf(qint64 fileBytes, QSize decoded, QSize frame, bool lossy, bool alpha, bool profile)
{
    const qint64 picture = qint64(decoded.width()) * decoded.height() * kPixelBytes;
    const qint64 framePixels = qint64(frame.width()) * frame.height();
    const qint64 planes =
        lossy ? (alpha ? framePixels * (kPixelBytes + 1) : 0) : framePixels * kPixelBytes;
    constexpr qint64 kRows = 64;
    const qint64 rows = qint64(frame.width()) * kPixelBytes * kRows + 1024 * 1024;
    return fileBytes + picture * (profile ? 2 : 1) + planes + rows;
}

// An animation's first frame may cover a part of its canvas only, and is then decoded at the
// canvas's size, and it may be lossy or lossless: which, the header does not tell.
qint64 headerPeak(const Header &header, qint64 fileBytes, QSize fitTo)
{
    const QSize decoded = header.animated ? header.canvas : quickWebpSize(header.canvas, fitTo);
    const auto peak = [&](bool lossy) {
        return peakOf(fileBytes, decoded, header.canvas, lossy, header.alpha, header.profile);
    };
    if (header.lossy || header.lossless)
        return peak(header.lossy);
    return std::max(peak(true), peak(false));
}

// libwebp's orders for the bytes of Qt's 32-bit formats, straight and premultiplied.
WEBP_CSP_MODE modeFor(bool premultiplied)
{
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        return premultiplied ? MODE_bgrA : MODE_BGRA;
    return premultiplied ? MODE_Argb : MODE_ARGB;
}

struct Demuxer {
    WebPDemuxer *demuxer = nullptr;
    ~Demuxer() { WebPDemuxDelete(demuxer); }
};

struct FirstFrame {
    WebPIterator frame{};
    bool held = false;
    ~FirstFrame()
    {
        if (held)
            WebPDemuxReleaseIterator(&frame);
    }
};

struct Incremental {
    WebPIDecoder *decoder = nullptr;
    ~Incremental() { WebPIDelete(decoder); }
};

// True when every chunk of a frame's bytes (an ALPH chunk, then the VP8 or VP8L one; a bare
// bitstream has none) lies whole within them, as libwebp's whole decoder requires, which Qt's
// reader uses; its incremental decoder decodes what a cut-short chunk holds. An ALPH chunk counts
// its padding byte, the image chunk does not.
bool chunksComplete(const std::uint8_t *bytes, std::size_t length)
{
    std::size_t at = 0;
    while (length - at >= 8) {
        const std::uint8_t *chunk = bytes + at;
        const std::uint64_t size = std::uint64_t(chunk[4]) | std::uint64_t(chunk[5]) << 8 |
                                   std::uint64_t(chunk[6]) << 16 | std::uint64_t(chunk[7]) << 24;
        const bool image = std::memcmp(chunk, "VP8 ", 4) == 0 || std::memcmp(chunk, "VP8L", 4) == 0;
        if (!image && std::memcmp(chunk, "ALPH", 4) != 0)
            return true; // a bare bitstream, without chunks
        const std::uint64_t whole = 8 + size + (image ? 0 : size & 1);
        if (whole > length - at)
            return false;
        if (image)
            return true;
        at += std::size_t(whole);
    }
    return true;
}

enum class Outcome { Decoded, Failed, Stopped };

// The bytes are handed to libwebp's incremental decoder a step at a time, so that a cancelled
// decode ends between two steps; each step is a small part of the work, and a suspended step
// resumes where it stopped.
constexpr std::size_t kSteps = 32;
constexpr std::size_t kLeastStep = 64 * 1024;

// Decodes one frame's bytes into size pixels at first, lines stride bytes apart, shrunk to size
// by libwebp when scaled.
Outcome decodeFrame(const std::uint8_t *bytes, std::size_t length, uchar *first, qsizetype stride,
                    QSize size, bool scaled, bool premultiplied, const WorkControl *control)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return Outcome::Failed;
    config.options.use_threads = 1;
    if (scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = size.width();
        config.options.scaled_height = size.height();
    }
    config.output.colorspace = modeFor(premultiplied);
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = first;
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size =
        std::size_t(stride) * std::size_t(size.height() - 1) + std::size_t(size.width()) * 4;
    Incremental incremental{WebPIDecode(nullptr, 0, &config)};
    if (!incremental.decoder)
        return Outcome::Failed;
    const std::size_t step = std::max(kLeastStep, length / kSteps);
    std::size_t given = 0;
    for (;;) {
        if (control && control->stopsHere())
            return Outcome::Stopped;
        given = std::min(length, given + step);
        const VP8StatusCode status = WebPIUpdate(incremental.decoder, bytes, given);
        if (status == VP8_STATUS_OK)
            break;
        // Suspended with every byte given: the picture ends before its data does. The
        // incremental decoder is stricter there than the whole one, which Qt's reader uses: a
        // token partition that ends a few bytes early stops the one, not the other. The whole
        // decoder, given every byte at once, has the last word.
        if (status != VP8_STATUS_SUSPENDED || given == length) {
            if (control && control->stopsHere())
                return Outcome::Stopped;
            return WebPDecode(bytes, length, &config) == VP8_STATUS_OK ? Outcome::Decoded
                                                                       : Outcome::Failed;
        }
    }
    // What the decoder wrote must be the picture asked for, in full.
    int lastRow = 0;
    int width = 0;
    int height = 0;
    if (!WebPIDecGetRGB(incremental.decoder, &lastRow, &width, &height, nullptr) ||
        width != size.width() || height != size.height() || lastRow != height)
        return Outcome::Failed;
    return Outcome::Decoded;
}

} // namespace

QSize quickWebpSize(QSize full, QSize fitTo)
{
    return shrinksTo(full, fitTo) ? fitTo : full;
}

qint64 quickWebpPeakBytes(const QString &path, QSize fitTo)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(kHeadBytes);
    Header header;
    if (!readHeader(reinterpret_cast<const uchar *>(head.constData()), head.size(), header))
        return -1;
    return headerPeak(header, file.size(), fitTo);
}

QImage decodeQuickWebp(const QString &path, QSize fitTo, const WorkControl *control)
{
    // The file is read whole, never mapped: one cut short by another program while it is
    // decoded is a damaged picture, not a fault in reading a mapped page.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const qint64 size = file.size();
    if (size <= 0 || quint64(size) > std::numeric_limits<std::size_t>::max())
        return QImage();
    const ByteBlock block{std::size_t(size)};
    if (!block.data() || file.read(reinterpret_cast<char *>(block.data()), size) != size)
        return QImage();
    const std::uint8_t *bytes = block.data();

    // The reservation was made for what the first bytes claim; a file whose frame needs more
    // than that is left to the reader, which reserves for itself.
    Header header;
    if (!readHeader(bytes, std::min(size, kHeadBytes), header))
        return QImage();
    const qint64 allowed = headerPeak(header, size, fitTo);
    // Qt's reader decides between RGB32 and ARGB32 on the first bytes alone.
    Header kind;
    if (!readHeader(bytes, std::min(size, kFeatureBytes), kind))
        kind = header;

    const WebPData data{bytes, std::size_t(size)};
    const Demuxer demuxer{WebPDemux(&data)};
    if (!demuxer.demuxer)
        return QImage();
    const QSize canvas(int(WebPDemuxGetI(demuxer.demuxer, WEBP_FF_CANVAS_WIDTH)),
                       int(WebPDemuxGetI(demuxer.demuxer, WEBP_FF_CANVAS_HEIGHT)));
    FirstFrame first;
    first.held = WebPDemuxGetFrame(demuxer.demuxer, 1, &first.frame) != 0;
    if (!first.held || canvas != header.canvas)
        return QImage();
    const WebPIterator &frame = first.frame;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) != VP8_STATUS_OK)
        return QImage();
    if (!chunksComplete(frame.fragment.bytes, frame.fragment.size))
        return QImage();
    const QRect area(frame.x_offset, frame.y_offset, frame.width, frame.height);
    if (area.isEmpty() || !QRect(QPoint(0, 0), canvas).contains(area))
        return QImage();
    const bool covers = area == QRect(QPoint(0, 0), canvas);
    const QSize decoded = covers ? quickWebpSize(canvas, fitTo) : canvas;
    const bool scaled = decoded != canvas;
    if (peakOf(size, decoded, area.size(), features.format == 1, features.has_alpha != 0,
               header.profile) > allowed)
        return QImage();

    // An animation is shown as its first frame on the canvas, as Qt's reader composes it:
    // transparent where the frame does not reach.
    QImage::Format format =
        header.animated || kind.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (scaled)
        format = QImage::Format_ARGB32_Premultiplied;
    QImage image = newPicture(decoded, format);
    if (image.isNull())
        return QImage();
    const qsizetype stride = image.bytesPerLine();
    uchar *at = image.bits() + qsizetype(area.y()) * stride + qsizetype(area.x()) * kPixelBytes;
    // libwebp premultiplies a shrunk picture with alpha, and an animation's frame, which Qt's
    // reader lays on its canvas with whatever alpha it holds; a still picture the header says
    // has none is shown opaque whatever it holds, as Qt's reader gives it in RGB32.
    const bool opaque = !kind.alpha && !header.animated;
    const Outcome outcome =
        decodeFrame(frame.fragment.bytes, frame.fragment.size, at, stride,
                    scaled ? decoded : area.size(), scaled, scaled && !opaque, control);
    if (outcome == Outcome::Stopped)
        throw Cancelled();
    if (outcome == Outcome::Failed)
        return QImage();
    if (scaled && opaque)
        for (int y = 0; y < decoded.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < decoded.width(); ++x)
                line[x] |= 0xff000000u;
        }
    // A frame blended over the transparent canvas comes as Qt's reader composes it, through
    // premultiplied pixels of 16 bits a channel: no colour where it is clear, and the colour of
    // the faintest levels of alpha as they come back from that. A band of rows at a time, so
    // that the copies take no more than libwebp's rows did.
    if (header.animated && kind.alpha && frame.blend_method == WEBP_MUX_BLEND && !scaled) {
        constexpr int kBand = 16;
        for (int top = 0; top < area.height(); top += kBand) {
            const int rows = std::min(kBand, area.height() - top);
            uchar *band = at + qsizetype(top) * stride;
            const QImage blended = QImage(band, area.width(), rows, stride, format)
                                       .convertToFormat(QImage::Format_RGBA64_Premultiplied)
                                       .convertToFormat(format);
            if (blended.isNull())
                return QImage();
            for (int y = 0; y < rows; ++y)
                std::memcpy(band + qsizetype(y) * stride, blended.constScanLine(y),
                            std::size_t(area.width()) * kPixelBytes);
        }
    }

    const std::uint32_t flags = WebPDemuxGetI(demuxer.demuxer, WEBP_FF_FORMAT_FLAGS);
    WebPChunkIterator profile{};
    if ((flags & ICCP_FLAG) && WebPDemuxGetChunk(demuxer.demuxer, "ICCP", 1, &profile)) {
        // Copied: a profile's parser wants its bytes aligned, and the file goes when this ends.
        const QByteArray icc(reinterpret_cast<const char *>(profile.chunk.bytes),
                             qsizetype(profile.chunk.size));
        WebPDemuxReleaseChunkIterator(&profile);
        image.setColorSpace(QColorSpace::fromIccProfile(icc));
    }
    return image;
}

} // namespace vv
