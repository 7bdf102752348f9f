#include "platform/picture/formats/AvifHandler.h"

#include "platform/picture/AreaScaler.h"
#include "platform/picture/PreviewQuality.h"
#include "platform/picture/formats/CicpColour.h"
#include "platform/picture/formats/DecodeThreads.h"
#include "platform/picture/formats/DecoderNotes.h"
#include "platform/picture/formats/FittedSize.h"
#include "platform/picture/formats/HeifBoxes.h"
#include "platform/picture/formats/HeifHandler.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QVariant>

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vv {

namespace {

// The rows converted from YUV at a time where the picture is scaled as they come, and the rows
// converted beside them above and below, so that the chroma each row is made from is the same
// as in a conversion of the whole picture (an even number: a strip starts on a chroma row).
constexpr int kStripRows = 64;
constexpr int kStripMargin = 4;

struct DecoderFree {
    void operator()(avifDecoder *decoder) const { avifDecoderDestroy(decoder); }
};
struct ImageFree {
    void operator()(avifImage *image) const { avifImageDestroy(image); }
};

// More bytes than the limit QImageReader keeps for every format.
bool exceedsAllocationLimit(qint64 bytes)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 && bytes > qint64(megabytes) << 20;
}

// True when a crop starting at (x, y) starts on a chroma sample of the format, as a view of
// the planes must.
bool onChromaSample(avifPixelFormat format, quint32 x, quint32 y)
{
    switch (format) {
    case AVIF_PIXEL_FORMAT_YUV420:
        return x % 2 == 0 && y % 2 == 0;
    case AVIF_PIXEL_FORMAT_YUV422:
        return x % 2 == 0;
    default:
        return true;
    }
}

// Converts the rows [top, top + rows) of the crop of image into 8-bit RGBA at pixels: opaque
// pictures with their fourth byte set opaque, alpha premultiplied.
bool convertRows(const avifImage *image, const QRect &crop, int top, int rows, uchar *pixels,
                 qsizetype rowBytes)
{
    avifCropRect rect{quint32(crop.x()), quint32(crop.y() + top), quint32(crop.width()),
                      quint32(rows)};
    const std::unique_ptr<avifImage, ImageFree> view(avifImageCreateEmpty());
    if (!view || avifImageSetViewRect(view.get(), image, &rect) != AVIF_RESULT_OK)
        return false;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, view.get());
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.alphaPremultiplied = AVIF_TRUE;
    rgb.pixels = pixels;
    rgb.rowBytes = quint32(rowBytes);
    return avifImageYUVToRGB(view.get(), &rgb) == AVIF_RESULT_OK;
}

// Converts the crop of image into into, scaled to its size: whole where the sizes are the same,
// else a strip of rows at a time folded in as they come, or (for a picture asked larger than it
// is) whole and then enlarged.
bool convertInto(const avifImage *image, const QRect &crop, QImage &into)
{
    const int width = crop.width(), height = crop.height();
    if (into.size() == crop.size())
        return convertRows(image, crop, 0, height, into.bits(), into.bytesPerLine());
    if (into.width() > width || into.height() > height) {
        QImage whole(crop.size(), into.format());
        if (whole.isNull() ||
            !convertRows(image, crop, 0, height, whole.bits(), whole.bytesPerLine()))
            return false;
        into = whole.scaled(into.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return !into.isNull();
    }
    const qsizetype rowBytes = qsizetype(width) * 4;
    std::vector<uchar> strip(size_t(rowBytes) * (kStripRows + 2 * kStripMargin));
    AreaScaler scaler(crop.size(), into);
    for (int y = 0; y < height; y += kStripRows) {
        const int rows = std::min(kStripRows, height - y);
        const int top = std::max(0, y - kStripMargin);
        const int bottom = std::min(height, y + rows + kStripMargin);
        if (!convertRows(image, crop, top, bottom - top, strip.data(), rowBytes))
            return false;
        for (int row = y; row < y + rows; ++row)
            scaler.addRow(strip.data() + qsizetype(row - top) * rowBytes);
    }
    return true;
}

// Fills into (of the turned size) with from turned anticlockwise by quarterTurns quarters and
// then mirrored (0: top and bottom exchanged, 1: left and right; -1: not mirrored), as 'irot'
// and 'imir' say in that order.
void turnInto(const QImage &from, QImage &into, int quarterTurns, int mirror)
{
    const int sw = from.width(), sh = from.height();
    const int tw = into.width(), th = into.height();
    for (int dy = 0; dy < th; ++dy) {
        auto *out = reinterpret_cast<quint32 *>(into.scanLine(dy));
        for (int dx = 0; dx < tw; ++dx) {
            // The pixel before the mirror, then before the turn.
            const int rx = mirror == 1 ? tw - 1 - dx : dx;
            const int ry = mirror == 0 ? th - 1 - dy : dy;
            int sx = rx, sy = ry;
            switch (quarterTurns) {
            case 1:
                sx = sw - 1 - ry;
                sy = rx;
                break;
            case 2:
                sx = sw - 1 - rx;
                sy = sh - 1 - ry;
                break;
            case 3:
                sx = ry;
                sy = sh - 1 - rx;
                break;
            default:
                break;
            }
            out[dx] = reinterpret_cast<const quint32 *>(from.constScanLine(sy))[sx];
        }
    }
}

} // namespace

struct AvifHandler::Parsed {
    std::unique_ptr<avifDecoder, DecoderFree> decoder;
    HeifPicture picture; // as the boxes describe it
    QSize coded;         // the coded frame
    QRect crop;          // of the coded frame: the clean aperture, or all of it
    int quarterTurns = 0;
    int mirror = -1;
    QSize shown;
    bool alpha = false;
    QColorSpace colourSpace;
    qint64 peakBytes = 0;
};

AvifHandler::AvifHandler() = default;
AvifHandler::~AvifHandler() = default;

bool AvifHandler::canRead() const
{
    if (parseTried)
        return parsed || (heifReader && heifReader->canRead());
    if (HeifHandler::formatOf(device()) != "avif")
        return false;
    const_cast<AvifHandler *>(this)->setFormat(QByteArrayLiteral("avif"));
    return true;
}

HeifHandler &AvifHandler::heif() const
{
    if (!heifReader) {
        heifDevice.setData(data);
        heifDevice.open(QIODevice::ReadOnly);
        heifReader = std::make_unique<HeifHandler>();
        heifReader->setDevice(&heifDevice);
        heifReader->setFormat(QByteArrayLiteral("avif"));
        if (scaledSize.isValid())
            heifReader->setOption(ScaledSize, scaledSize);
        heifReader->setOption(Quality, quality);
    }
    return *heifReader;
}

bool AvifHandler::previewAsked() const
{
    return scaledSize.isValid() && !scaledSize.isEmpty() && quality >= 0 &&
           quality <= kPreviewQuality;
}

bool AvifHandler::parse() const
{
    if (parseTried)
        return parsed || heifReader;
    parseTried = true;
    if (!device())
        return false;
    data = device()->readAll();
    const std::optional<HeifPicture> picture = readHeifPicture(data);
    // A single AV1 picture whose transforms are listed in the order libavif applies them;
    // everything else is the HEIF reader's, refusals among it.
    if (!picture || picture->itemType != fourCc("av01") || !picture->transformsInOrder) {
        heif();
        return true;
    }
    auto out = std::make_unique<Parsed>();
    out->picture = *picture;
    out->decoder.reset(avifDecoderCreate());
    avifDecoder *decoder = out->decoder.get();
    if (!decoder) {
        heif();
        return true;
    }
    decoder->maxThreads = decodeThreads();
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // As lenient as libheif about boxes that change nothing shown; a crop it cannot make exactly
    // is left to libheif, which rounds it.
    decoder->strictFlags = AVIF_STRICT_CLAP_VALID;
    const avifImage *image = decoder->image;
    if (avifDecoderSetSource(decoder, AVIF_DECODER_SOURCE_PRIMARY_ITEM) != AVIF_RESULT_OK ||
        avifDecoderSetIOMemory(decoder, reinterpret_cast<const uint8_t *>(data.constData()),
                               size_t(data.size())) != AVIF_RESULT_OK ||
        avifDecoderParse(decoder) != AVIF_RESULT_OK || !(image = decoder->image) ||
        image->depth > 12 || image->yuvFormat == AVIF_PIXEL_FORMAT_NONE) {
        heif();
        return true;
    }
    out->coded = QSize(int(image->width), int(image->height));
    out->crop = QRect(QPoint(0, 0), out->coded);
    if (image->transformFlags & AVIF_TRANSFORM_CLAP) {
        avifCropRect rect{};
        avifDiagnostics diagnostics{};
        if (!avifCropRectConvertCleanApertureBox(&rect, &image->clap, image->width, image->height,
                                                 image->yuvFormat, &diagnostics) ||
            !onChromaSample(image->yuvFormat, rect.x, rect.y) || rect.width == 0 ||
            rect.height == 0) {
            heif();
            return true;
        }
        out->crop = QRect(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
    }
    if (image->transformFlags & AVIF_TRANSFORM_IROT)
        out->quarterTurns = image->irot.angle & 3;
    if (image->transformFlags & AVIF_TRANSFORM_IMIR)
        out->mirror = image->imir.mode & 1;
    out->shown = out->quarterTurns % 2 == 0 ? out->crop.size() : out->crop.size().transposed();
    // The boxes read the coded frame's size from the AV1 sequence header: a file whose 'ispe'
    // claims another is the HEIF reader's, which shows what the data holds.
    if (out->coded != picture->built || out->shown != picture->shown || out->shown.isEmpty()) {
        heif();
        return true;
    }
    out->alpha = decoder->alphaPresent != 0;
    if (image->icc.size > 0)
        out->colourSpace = QColorSpace::fromIccProfile(QByteArray(
            reinterpret_cast<const char *>(image->icc.data), qsizetype(image->icc.size)));
    else
        out->colourSpace = colourSpaceOfCicp(quint16(image->colorPrimaries),
                                             quint16(image->transferCharacteristics));
    out->peakBytes = avifDecodePeakBytes(*picture, kStripRows + 2 * kStripMargin);
    parsed = std::move(out);
    return true;
}

bool AvifHandler::read(QImage *image)
{
    if (!parse())
        return false;
    if (!parsed || (previewAsked() && parsed->picture.thumbnail))
        return heif().read(image);
    if (exceedsAllocationLimit(parsed->peakBytes))
        return false;
    avifDecoder *decoder = parsed->decoder.get();
    if (avifDecoderNextImage(decoder) != AVIF_RESULT_OK)
        return false;
    const avifImage *frame = decoder->image;
    if (!frame || QSize(int(frame->width), int(frame->height)) != parsed->coded ||
        !frame->yuvPlanes[AVIF_CHAN_Y])
        return false;
    QSize target = parsed->shown;
    if (scaledSize.isValid() && !scaledSize.isEmpty() && scaledSize != target) {
        target = fittedSize(parsed->shown, scaledSize);
    }
    const QImage::Format format =
        parsed->alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888;
    const bool turned = parsed->quarterTurns != 0 || parsed->mirror >= 0;
    // The picture the reader handed over is filled where it is of the size and format made.
    const bool intoGiven = image->size() == target && image->format() == format;
    QImage made;
    if (!turned) {
        if (!intoGiven)
            made = QImage(target, format);
        QImage &into = intoGiven ? *image : made;
        if (into.isNull() || !convertInto(frame, parsed->crop, into))
            return false;
    } else {
        QImage before(parsed->quarterTurns % 2 == 0 ? target : target.transposed(), format);
        if (before.isNull() || !convertInto(frame, parsed->crop, before))
            return false;
        if (!intoGiven)
            made = QImage(target, format);
        QImage &into = intoGiven ? *image : made;
        if (into.isNull())
            return false;
        turnInto(before, into, parsed->quarterTurns, parsed->mirror);
    }
    if (!intoGiven)
        *image = std::move(made);
    image->setColorSpace(parsed->colourSpace);
    return true;
}

QVariant AvifHandler::option(ImageOption option) const
{
    switch (option) {
    case ScaledSize:
        return scaledSize;
    case Quality:
        return quality;
    default:
        break;
    }
    if (!parse())
        return {};
    if (!parsed)
        return heif().option(option);
    switch (option) {
    case Size:
        return parsed->shown;
    case ImageFormat:
        return parsed->alpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBX8888;
    case Description:
        return QStringLiteral("%1: %2")
            .arg(QLatin1String(kDecodePeakBytesKey))
            .arg(parsed->peakBytes);
    default:
        return {};
    }
}

void AvifHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == ScaledSize)
        scaledSize = value.toSize();
    else if (option == Quality)
        quality = value.toInt();
    if (heifReader)
        heifReader->setOption(option, value);
}

bool AvifHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == Quality || option == Description ||
           option == ImageFormat;
}

} // namespace vv
