#include "platform/picture/formats/JxlHandler.h"

#include "platform/picture/formats/DecoderNotes.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QVariant>

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <climits>
#include <limits>
#include <memory>

namespace vv {

namespace {

// Enough of the file to tell a bare codestream (2 bytes) or the container (12 bytes).
constexpr qint64 kSniffBytes = 12;

struct DecoderDestroy {
    void operator()(JxlDecoder *decoder) const { JxlDecoderDestroy(decoder); }
};
using DecoderPtr = std::unique_ptr<JxlDecoder, DecoderDestroy>;
struct RunnerDestroy {
    void operator()(void *runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// More bytes than the limit QImageReader keeps for every format.
bool exceedsAllocationLimit(qint64 bytes)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 && bytes > qint64(megabytes) << 20;
}

// The most bytes the decode of a picture of this header holds at once: the decoder keeps a
// 32-bit sample for every channel of every pixel (its integers, or floats) while it writes the
// 8-bit RGBA picture.
qint64 decodePeakBytes(const JxlBasicInfo &info)
{
    const qint64 channels = qint64(info.num_color_channels) + info.num_extra_channels;
    const qint64 pixels = qint64(info.xsize) * qint64(info.ysize); // each below 2^32
    const qint64 perPixel = 4 + 4 * channels;
    // A header may claim more than any machine holds: the figure stops at the largest there is.
    if (pixels > std::numeric_limits<qint64>::max() / perPixel)
        return std::numeric_limits<qint64>::max();
    return pixels * perPixel;
}

DecoderPtr decoderFor(const QByteArray &data, int events)
{
    DecoderPtr decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), reinterpret_cast<const uint8_t *>(data.constData()),
                           size_t(data.size())) != JXL_DEC_SUCCESS)
        return nullptr;
    JxlDecoderCloseInput(decoder.get());
    return decoder;
}

bool isSrgb(const JxlColorEncoding &encoding)
{
    return (encoding.color_space == JXL_COLOR_SPACE_RGB ||
            encoding.color_space == JXL_COLOR_SPACE_GRAY) &&
           encoding.white_point == JXL_WHITE_POINT_D65 &&
           (encoding.color_space == JXL_COLOR_SPACE_GRAY ||
            encoding.primaries == JXL_PRIMARIES_SRGB) &&
           encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// The pixels a picture of this header is delivered in.
QImage::Format formatOf(const JxlBasicInfo &info)
{
    if (info.alpha_bits == 0)
        return QImage::Format_RGBX8888;
    return info.alpha_premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                    : QImage::Format_RGBA8888;
}

// The colour space of the pixels the decoder delivers; invalid (taken as sRGB) when Qt cannot
// read its profile.
QColorSpace dataColourSpace(const JxlDecoder *decoder)
{
    JxlColorEncoding encoding{};
    if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        isSrgb(encoding))
        return QColorSpace(QColorSpace::SRgb);
    size_t size = 0;
    if (JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0)
        return {};
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       reinterpret_cast<uint8_t *>(icc.data()),
                                       size) != JXL_DEC_SUCCESS)
        return {};
    return QColorSpace::fromIccProfile(icc);
}

} // namespace

bool JxlHandler::canRead(QIODevice *device)
{
    if (!device)
        return false;
    const QByteArray head = device->peek(kSniffBytes);
    const JxlSignature signature =
        JxlSignatureCheck(reinterpret_cast<const uint8_t *>(head.constData()), size_t(head.size()));
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

bool JxlHandler::canRead() const
{
    if (headerRead)
        return true;
    if (!canRead(device()))
        return false;
    const_cast<JxlHandler *>(this)->setFormat(QByteArrayLiteral("jxl"));
    return true;
}

bool JxlHandler::readHeader() const
{
    if (headerTried)
        return headerRead;
    headerTried = true;
    if (!canRead(device()))
        return false;
    data = device()->readAll();
    DecoderPtr decoder = decoderFor(data, JXL_DEC_BASIC_INFO);
    if (!decoder || JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return false;
    // The decoder turns the picture by its orientation, and the size it gives is the turned one.
    headerRead = info.xsize > 0 && info.ysize > 0 && info.xsize <= uint32_t(INT_MAX) &&
                 info.ysize <= uint32_t(INT_MAX);
    return headerRead;
}

bool JxlHandler::read(QImage *image)
{
    if (!readHeader())
        return false;
    const QSize size(int(info.xsize), int(info.ysize));
    if (exceedsAllocationLimit(decodePeakBytes(info)))
        return false;
    DecoderPtr decoder = decoderFor(data, JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE);
    if (!decoder)
        return false;
    std::unique_ptr<void, RunnerDestroy> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (runner && JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner,
                                              runner.get()) != JXL_DEC_SUCCESS)
        return false;

    const QImage::Format format = formatOf(info);
    // Four 8-bit samples a pixel whatever the file holds: the decoder rounds deeper samples,
    // repeats grey into red, green and blue, and sets the fourth sample opaque when there is
    // no alpha.
    const JxlPixelFormat pixelFormat{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage out;
    QColorSpace space;
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_COLOR_ENCODING: {
            // A picture stored in the decoder's own colour space (lossy XYB) is delivered as
            // sRGB rather than the linear light it would choose, which 8 bits band.
            JxlColorEncoding srgb{};
            JxlColorEncodingSetToSRGB(&srgb, info.num_color_channels == 1);
            JxlDecoderSetPreferredColorProfile(decoder.get(), &srgb);
            space = dataColourSpace(decoder.get());
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t bytes = 0;
            if (JxlDecoderImageOutBufferSize(decoder.get(), &pixelFormat, &bytes) !=
                JXL_DEC_SUCCESS)
                return false;
            // The picture the caller prepared is filled when it is the one needed.
            if (image && image->size() == size && image->format() == format && image->isDetached())
                out = std::move(*image);
            else if (!QImageIOHandler::allocateImage(size, format, &out))
                return false;
            if (size_t(out.bytesPerLine()) * size_t(out.height()) != bytes ||
                JxlDecoderSetImageOutBuffer(decoder.get(), &pixelFormat, out.bits(), bytes) !=
                    JXL_DEC_SUCCESS)
                return false;
            break;
        }
        case JXL_DEC_FULL_IMAGE: {
            // The first frame is the picture; an animation shows as a still.
            if (out.isNull())
                return false;
            if (out.format() == QImage::Format_RGBA8888)
                out.convertTo(QImage::Format_RGBA8888_Premultiplied);
            out.setColorSpace(space);
            *image = std::move(out);
            return true;
        }
        default: // an error, or input that ends before the picture does
            return false;
        }
    }
}

QVariant JxlHandler::option(ImageOption option) const
{
    if (option == Size)
        return readHeader() ? QVariant(QSize(int(info.xsize), int(info.ysize))) : QVariant();
    if (option == ImageFormat && readHeader())
        return formatOf(info);
    if (option == Description && readHeader())
        return QStringLiteral("%1: %2")
            .arg(QLatin1String(kDecodePeakBytesKey))
            .arg(decodePeakBytes(info));
    return {};
}

bool JxlHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat || option == Description;
}

} // namespace vv
