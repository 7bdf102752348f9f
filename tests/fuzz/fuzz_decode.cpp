// The display decode as the window runs it, over any bytes of one picture format: the file
// written once per input, then the format chosen by content, the scaled decode for a panel,
// the EXIF turn, the colour conversion and the picture memory, and the fit to that panel (for
// every other input made while decoding, as decoding ahead does).
// Only vv::Error may come out, and a picture that decodes is a whole one. Built once per
// format (VV_DECODE_FORMAT); an input that reads as another format is left to that format's
// target.
#include "base/Error.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/formats/ImageFormatsPlugin.h"
#include "viewer/FitGeometry.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

// Far below the viewer's own limit, so that a few bytes claiming a huge picture are refused
// at once instead of filling the fuzzer's memory; still large enough for the picture memory's
// own mappings (from 4 MB).
constexpr const char *kAllocationLimitMb = "64";

// Panels of the window's shapes: an ordinary one, a small one on a dense screen, a tall thin
// one that makes the least decoded size lopsided.
const vv::DisplayTarget kTargets[] = {
    {QSizeF(1280, 720), 1.0},
    {QSizeF(300, 200), 2.0},
    {QSizeF(64, 4096), 1.25},
};

QFile *inputFile;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_IMAGEIO_MAXALLOC", kAllocationLimitMb);
    vv::applyImageAllocationLimit();
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    inputFile = new QFile(
        folder.filePath(QStringLiteral("input.") + QString::fromLatin1(VV_DECODE_FORMAT)));
    if (!inputFile->open(QIODevice::ReadWrite | QIODevice::Truncate))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray format;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        format = QImageReader::imageFormat(&buffer);
    }
    // A camera RAW file that is a TIFF is read as one, as the bitmap service reads it: it is
    // known from the file itself.
    if (format == "tiff" || format == VV_DECODE_FORMAT) {
        if (!inputFile->resize(0) || !inputFile->seek(0) ||
            inputFile->write(bytes) != qint64(bytes.size()) || !inputFile->flush())
            std::abort();
        if (format == "tiff" && vv::isCameraRaw(inputFile->fileName()))
            format = "raw";
    }
    if (format != VV_DECODE_FORMAT)
        return -1; // not kept in this format's corpus

    const vv::DisplayTarget &target = kTargets[size % std::size(kTargets)];
    const auto fit = [&](QSize full) { return target.fittedSize(full); };
    // Every other input is decoded as decoding ahead does it, shrunk to the panel as it is read
    // where the decoder can.
    const bool ahead = (size / std::size(kTargets)) % 2 != 0;
    vv::Bitmap bitmap;
    try {
        bitmap = vv::Bitmap::fromFileForDisplay(
            inputFile->fileName(), inputFile->fileName(),
            [&](QSize full) { return target.leastDecoded(full); },
            ahead ? std::function<QSize(QSize)>(fit) : std::function<QSize(QSize)>());
    } catch (const vv::Error &) {
        return 0;
    }
    // A decoded picture has pixels, and a reduced one is smaller than its own size.
    if (bitmap.isEmpty())
        std::abort();
    const QSize full = bitmap.fullSize();
    if (bitmap.width() > full.width() || bitmap.height() > full.height())
        std::abort();
    vv::Bitmap fitted;
    fitted.drawScaled(bitmap, fit(full));
    return 0;
}
