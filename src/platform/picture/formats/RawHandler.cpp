#include "platform/picture/formats/RawHandler.h"

#include "platform/picture/JpegMarkers.h"
#include "platform/picture/formats/DecoderNotes.h"
#include "platform/picture/formats/RawHeads.h"
#include "platform/picture/formats/RawPreviews.h"

#include <QBuffer>
#include <QFileDevice>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QTransform>
#include <QVariant>

#include <libraw/libraw.h>

#include <algorithm>

namespace vv {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
// What LibRaw's own bookkeeping, its tables and a processed picture's histogram take beside the
// pictures counted one by one.
constexpr qint64 kLibraryBytes = 8 * kMiB;
// The most of a file that is not on disk (a buffer in memory, say) read to open it.
constexpr qint64 kMostUnmappedBytes = 512 * kMiB;

// More bytes than the limit QImageReader keeps for every format.
bool exceedsAllocationLimit(qint64 bytes)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 && bytes > qint64(megabytes) << 20;
}

// A file's bytes, all of them: mapped when the device is a file on disk, read otherwise (peeked
// when the device must stay where it is); none for a stream.
class FileBytes {
public:
    FileBytes(QIODevice *device, bool peekOnly)
    {
        if (!device || !device->isOpen() || !device->isReadable())
            return;
        if (auto *file = qobject_cast<QFileDevice *>(device)) {
            const qint64 size = file->size();
            if (size > 0)
                if (uchar *bytes = file->map(0, size)) {
                    mappedFrom = file;
                    mapped = bytes;
                    view = QByteArrayView(bytes, size);
                    return;
                }
        }
        // A stream (a pipe, a socket) is not read: its size is not known before it ends.
        if (device->isSequential())
            return;
        const qint64 most = std::min(device->size() - device->pos(), kMostUnmappedBytes);
        held = peekOnly ? device->peek(most) : device->read(most);
        view = held;
    }
    ~FileBytes()
    {
        if (mappedFrom && mapped)
            mappedFrom->unmap(mapped);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    [[nodiscard]] QByteArrayView bytes() const { return view; }
    // What the file takes in memory besides what the system's page cache holds anyway.
    [[nodiscard]] qint64 heldBytes() const { return held.size(); }

private:
    QPointer<QFileDevice> mappedFrom;
    uchar *mapped = nullptr;
    QByteArray held;
    QByteArrayView view;
};

// Opens bytes with LibRaw; false when it does not take them for a camera RAW file. LibRaw reads
// from the bytes without a copy and never writes them.
bool openWith(LibRaw &raw, QByteArrayView bytes)
{
    if (bytes.size() < kRawHeadBytes || !mayBeCameraRaw(bytes.first(kRawHeadBytes)))
        return false;
    void *data = const_cast<char *>(bytes.data());
    return raw.open_buffer(data, size_t(bytes.size())) == LIBRAW_SUCCESS &&
           raw.imgdata.sizes.width > 0 && raw.imgdata.sizes.height > 0;
}

// The turn of LibRaw's orientation (0 to 7: bit 2 a transposition; 3 half a turn; 5 and 6 a
// quarter turn counter-clockwise and clockwise), in Qt's words.
QImageIOHandler::Transformations turnOf(int flip)
{
    switch (flip & 7) {
    case 1:
        return QImageIOHandler::TransformationMirror;
    case 2:
        return QImageIOHandler::TransformationFlip;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 5:
        return QImageIOHandler::TransformationRotate270;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

// Turns a picture as stored into the picture as shown: a mirror first, then a quarter turn.
// Quarter turns move pixels, nothing is resampled.
void turn(QImage &image, QImageIOHandler::Transformations how)
{
    if (how == QImageIOHandler::TransformationNone)
        return;
    const bool mirror = how.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = how.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (how.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
}

// Size covers target in both sides.
bool covers(QSize size, QSize target)
{
    return size.width() >= target.width() && size.height() >= target.height();
}

// A preview may stand for the picture at target: it covers it, or its longer side is at least
// half of target's (a little softer on screen, where the sensor's data would take a second).
bool usableFor(QSize preview, QSize target)
{
    if (preview.isEmpty())
        return false;
    return covers(preview, target) || 2 * std::max(preview.width(), preview.height()) >=
                                          std::max(target.width(), target.height());
}

// Picture fitted into target, its proportions kept, never enlarged; a size within a pixel of
// target is target itself.
QImage fitInto(QImage picture, QSize target)
{
    if (picture.isNull() || !target.isValid() || target.isEmpty() || covers(target, picture.size()))
        return picture;
    QSize fitted = picture.size().scaled(target, Qt::KeepAspectRatio).expandedTo({1, 1});
    if (qAbs(fitted.width() - target.width()) <= 1 && qAbs(fitted.height() - target.height()) <= 1)
        fitted = target;
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A JPEG preview decoded, scaled while it is decoded to fit target (as stored) when it is
// larger; null when it is damaged or cut short (the decoder would fill what is missing with
// grey).
QImage decodeJpeg(QByteArrayView jpeg, QSize target)
{
    const JpegMarkers markers = walkJpegMarkers(jpeg);
    if (!markers.started || !markers.complete || markers.scans > kMostJpegScans)
        return {};
    QByteArray bytes = QByteArray::fromRawData(jpeg.data(), jpeg.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false); // the camera's orientation is the file's, not the preview's
    const QSize own = reader.size();
    if (!own.isValid() || own.isEmpty())
        return {};
    if (target.isValid() && !target.isEmpty() && !covers(target, own))
        reader.setScaledSize(own.scaled(target, Qt::KeepAspectRatio).expandedTo({1, 1}));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

// One preview of the file: its bytes (in the file, or LibRaw's copy) and its size as stored.
struct Preview {
    RawPreview::Kind kind = RawPreview::Kind::Jpeg;
    QByteArrayView bytes;
    QSize size;
    int colours = 3; // a bitmap's samples a pixel: 3 (RGB) or 1 (grey)

    [[nodiscard]] qint64 area() const { return qint64(size.width()) * size.height(); }
    // The most its decode holds: its bytes, its pixels and one fitted or turned copy beside them.
    [[nodiscard]] qint64 peakBytes() const { return bytes.size() + area() * 4 * 2; }
};

// A bitmap preview (8-bit samples, rows one after another) as a picture; null when its bytes
// are fewer than its size needs.
QImage bitmapPicture(const Preview &preview)
{
    const int width = preview.size.width(), height = preview.size.height();
    if (width <= 0 || height <= 0 || (preview.colours != 1 && preview.colours != 3) ||
        qint64(preview.bytes.size()) < qint64(width) * height * preview.colours)
        return {};
    const QImage view(reinterpret_cast<const uchar *>(preview.bytes.data()), width, height,
                      qsizetype(width) * preview.colours,
                      preview.colours == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    return view.convertToFormat(QImage::Format_RGB32);
}

QImage decodePreview(const Preview &preview, QSize target)
{
    return preview.kind == RawPreview::Kind::Jpeg ? decodeJpeg(preview.bytes, target)
                                                  : bitmapPicture(preview);
}

// The previews to try for target, in order: those that cover it, the smallest first; then
// those usable for it, the largest first.
QList<Preview> choicesFor(QList<Preview> previews, QSize target)
{
    std::stable_sort(previews.begin(), previews.end(),
                     [](const Preview &a, const Preview &b) { return a.area() < b.area(); });
    QList<Preview> out;
    for (const Preview &preview : previews)
        if (covers(preview.size, target))
            out.append(preview);
    for (auto it = previews.crbegin(); it != previews.crend(); ++it)
        if (!covers(it->size, target) && usableFor(it->size, target))
            out.append(*it);
    return out;
}

} // namespace

struct RawHandler::Parsed {
    FileBytes file;
    std::unique_ptr<LibRaw> raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    QSize stored; // the camera's picture size, as stored
    QSize shown;  // and as shown
    QList<Preview> previews;
    qint64 previewPeakBytes = 0;
    qint64 sensorPeakBytes = 0;

    Parsed(QIODevice *device) : file(device, false) {}

    [[nodiscard]] QSize largestPreview() const
    {
        QSize largest;
        for (const Preview &preview : previews)
            if (preview.area() > qint64(largest.width()) * largest.height())
                largest = preview.size;
        return largest;
    }
};

RawHandler::RawHandler() = default;
RawHandler::~RawHandler() = default;

bool RawHandler::canRead(QIODevice *device)
{
    if (!device || device->peek(kRawHeadBytes).size() < kRawHeadBytes ||
        !mayBeCameraRaw(device->peek(kRawHeadBytes)))
        return false;
    const FileBytes bytes(device, true);
    const auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    return openWith(*raw, bytes.bytes());
}

bool RawHandler::canRead() const
{
    if (parseTried)
        return parsed != nullptr;
    if (!canRead(device()))
        return false;
    const_cast<RawHandler *>(this)->setFormat(QByteArrayLiteral("raw"));
    return true;
}

bool RawHandler::parse() const
{
    if (parseTried)
        return parsed != nullptr;
    parseTried = true;
    if (!device())
        return false;
    auto out = std::make_unique<Parsed>(device());
    LibRaw &raw = *out->raw;
    if (!openWith(raw, out->file.bytes()))
        return false;
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    out->turn = turnOf(sizes.flip);
    const bool transposed = out->turn.testFlag(QImageIOHandler::TransformationRotate90);
    out->stored = QSize(sizes.width, sizes.height);
    out->shown = transposed ? out->stored.transposed() : out->stored;

    // The previews the file's IFDs hold; LibRaw 0.20 names one more of a file, the largest it
    // finds (in the makers' own notes too, and in files that are no TIFF).
    const QByteArrayView bytes = out->file.bytes();
    for (const RawPreview &found : tiffPreviews(bytes))
        out->previews.append({found.kind, bytes.sliced(found.offset, found.length), found.size});
    if (raw.unpack_thumb() == LIBRAW_SUCCESS) {
        const libraw_thumbnail_t &thumb = raw.imgdata.thumbnail;
        Preview own;
        own.bytes = QByteArrayView(thumb.thumb, thumb.thumb ? qsizetype(thumb.tlength) : 0);
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            own.size = jpegFrameSize(own.bytes);
        } else if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
            own.kind = RawPreview::Kind::Rgb;
            own.size = QSize(thumb.twidth, thumb.theight);
            own.colours = thumb.tcolors;
            if (bitmapPicture(own).isNull())
                own.size = QSize();
        }
        const bool known =
            std::any_of(out->previews.cbegin(), out->previews.cend(),
                        [&](const Preview &p) { return p.kind == own.kind && p.size == own.size; });
        if (own.size.isValid() && !own.size.isEmpty() && !known)
            out->previews.append(own);
    }
    const qint64 file = out->file.heldBytes() + kLibraryBytes;
    const qint64 ownCopy = raw.imgdata.thumbnail.thumb ? raw.imgdata.thumbnail.tlength : 0;
    qint64 mostPreview = 0;
    for (const Preview &preview : out->previews)
        mostPreview = std::max(mostPreview, preview.peakBytes());
    out->previewPeakBytes = file + ownCopy + mostPreview;
    // The sensor's data, LibRaw's half-size picture (four 16-bit samples a pixel), its 8-bit
    // copy, the picture made from it and one fitted or turned copy.
    const qint64 sensorSamples = qint64(sizes.raw_width) * sizes.raw_height;
    const qint64 perSample = raw.imgdata.idata.filters != 0 ? 2 : 8;
    const qint64 halfPixels = qint64((sizes.width + 1) / 2) * ((sizes.height + 1) / 2);
    out->sensorPeakBytes = file + sensorSamples * perSample + halfPixels * (8 + 3 + 4 + 4);
    parsed = std::move(out);
    return true;
}

bool RawHandler::read(QImage *image)
{
    if (!parse())
        return false;
    Parsed &p = *parsed;
    const bool transposed = p.turn.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize asked = scaledSize.isValid() && !scaledSize.isEmpty() ? scaledSize : p.shown;
    const QSize target = transposed ? asked.transposed() : asked; // as stored
    const QList<Preview> choices = choicesFor(p.previews, target);
    const auto fromPreviews = [&](const QList<Preview> &previews) {
        if (exceedsAllocationLimit(p.previewPeakBytes))
            return QImage();
        for (const Preview &preview : previews)
            if (QImage decoded = decodePreview(preview, target); !decoded.isNull())
                return decoded;
        return QImage();
    };
    const auto fromSensor = [&] {
        if (exceedsAllocationLimit(p.sensorPeakBytes))
            return QImage();
        LibRaw &raw = *p.raw;
        raw.imgdata.params.half_size = 1;
        raw.imgdata.params.user_flip = 0; // turned here, as a preview is
        raw.imgdata.params.output_bps = 8;
        raw.imgdata.params.use_camera_wb = 1;
        if (raw.unpack() != LIBRAW_SUCCESS || raw.dcraw_process() != LIBRAW_SUCCESS)
            return QImage();
        int error = LIBRAW_SUCCESS;
        libraw_processed_image_t *made = raw.dcraw_make_mem_image(&error);
        if (!made)
            return QImage();
        // The sensor's data and LibRaw's own picture are given back before the copy is made;
        // LibRaw's copy of its preview goes with them.
        raw.recycle();
        const QByteArrayView file = p.file.bytes();
        p.previews.removeIf([&](const Preview &preview) {
            return preview.bytes.data() < file.data() ||
                   preview.bytes.data() + preview.bytes.size() > file.data() + file.size();
        });
        QImage out;
        if (made->type == LIBRAW_IMAGE_BITMAP && made->bits == 8 &&
            (made->colors == 3 || made->colors == 1) && made->width > 0 && made->height > 0 &&
            qint64(made->data_size) >= qint64(made->width) * made->height * made->colors)
            out =
                QImage(made->data, made->width, made->height, qsizetype(made->width) * made->colors,
                       made->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8)
                    .convertToFormat(QImage::Format_RGB32);
        LibRaw::dcraw_clear_mem(made);
        return fitInto(std::move(out), target);
    };
    // The previews that serve target, else the sensor's data, else any preview at all.
    QImage picture = fromPreviews(choices);
    if (picture.isNull())
        picture = fromSensor();
    if (picture.isNull()) {
        QList<Preview> rest = p.previews;
        std::stable_sort(rest.begin(), rest.end(),
                         [](const Preview &a, const Preview &b) { return a.area() > b.area(); });
        picture = fromPreviews(rest);
    }
    if (picture.isNull())
        return false;
    picture = fitInto(std::move(picture), target);
    turn(picture, p.turn);
    *image = std::move(picture);
    return true;
}

QVariant RawHandler::option(ImageOption option) const
{
    switch (option) {
    case Size:
        return parse() ? QVariant(parsed->shown) : QVariant();
    case Description:
        if (!parse())
            return QString();
        // A preview at least half the picture's size is what every size asked is served from.
        return QStringLiteral("%1: %2")
            .arg(QLatin1String(kDecodePeakBytesKey))
            .arg(usableFor(parsed->largestPreview(), parsed->stored)
                     ? parsed->previewPeakBytes
                     : std::max(parsed->previewPeakBytes, parsed->sensorPeakBytes));
    case ScaledSize:
        return scaledSize;
    default:
        return {};
    }
}

void RawHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == ScaledSize)
        scaledSize = value.toSize();
}

bool RawHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == Description;
}

} // namespace vv
