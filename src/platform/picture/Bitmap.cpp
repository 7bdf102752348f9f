#include "platform/picture/Bitmap.h"

#include "base/DecodeLimit.h"
#include "base/Error.h"
#include "base/MessageName.h"
#include "platform/files/FileKinds.h"
#include "platform/picture/DecodeBudget.h"
#include "platform/picture/FittedPng.h"
#include "platform/picture/JpegMarkers.h"
#include "platform/picture/PixelMemory.h"
#include "platform/picture/PngReading.h"
#include "platform/picture/PreviewQuality.h"
#include "platform/picture/QuickJpeg.h"
#include "platform/picture/QuickPng.h"
#include "platform/picture/QuickWebp.h"
#include "platform/picture/formats/DecoderNotes.h"
#include "platform/picture/formats/ImageFormatsPlugin.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPluginLoader>
#include <QTransform>
#include <QtPlugin>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// HEIF, AVIF and JPEG XL: imported here, where pictures are decoded, so that every program and
// test that decodes through Bitmap (and every QImageReader beside it) reads them.
Q_IMPORT_PLUGIN(ImageFormatsPlugin)

namespace vv {

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// How messages name a picture: "画像ファイル「path」" unless the caller knows it better.
QString fileLabel(const QString &path)
{
    return QString::fromUtf8("画像ファイル「%1」").arg(messageName(path));
}

QString decodeError(const QString &label, const QString &reason)
{
    return QString::fromUtf8("%1を読み込めません: %2").arg(label, reason);
}

// The program's own decoders (HEIF, AVIF, JPEG XL) tell before decoding why a file of theirs
// cannot be shown, and the most their decode holds at once (see DecoderNotes.h): the library's
// planes and copies beside the picture, a grid's canvas, all counted against the limit.
void requireDecoderNotesMet(QImageReader &reader, const QString &label, QSize size)
{
    const QByteArray format = reader.format();
    if (format != "heif" && format != "heic" && format != "avif" && format != "jxl" &&
        format != "raw")
        return;
    if (const QString refusal = reader.text(QLatin1String(kDecodeRefusalKey)); !refusal.isEmpty())
        throw Error(decodeError(label, refusal));
    bool known = false;
    const qint64 peak = reader.text(QLatin1String(kDecodePeakBytesKey)).toLongLong(&known);
    if (known && peak > imageAllocationLimitBytes())
        throw Error(decodeError(label, tooLargeReason(size)));
}

// Anything but a regular file is refused before a reader touches it: reading a FIFO or a
// device would block or never end.
void requireRegularFile(const QString &path, const QString &label)
{
    if (isRegularFile(path))
        return;
    if (path.isEmpty())
        throw Error(QString::fromUtf8("画像ファイル名が空です"));
    if (!QFileInfo::exists(path)) {
        // A name whose bytes were not UTF-8 comes back from the folder walk with U+FFFD in it
        // and can no longer be found under that name.
        if (path.contains(QChar::ReplacementCharacter))
            throw Error(decodeError(
                label, QString::fromUtf8("ファイル名に UTF-8 として読めない文字が含まれています")));
        throw Error(QString::fromUtf8("%1が見つかりません").arg(label));
    }
    if (QFileInfo(path).isDir())
        throw Error(decodeError(label, QString::fromUtf8("フォルダです")));
    throw Error(decodeError(label, QString::fromUtf8("通常のファイルではありません")));
}

// A JPEG is walked over before it is decoded. The decoder fills the part of a file that ends
// early with grey and says so only in the log, so a file cut short is refused as damaged, as a
// PNG cut short is by its decoder; and one with absurdly many scans, which would keep the
// decoder busy for many seconds, is refused as damaged too.
void requireSoundJpeg(const QString &path, const QString &label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // the reader reports it
    const qint64 size = file.size();
    JpegMarkers markers;
    if (uchar *mapped = size > 0 ? file.map(0, size) : nullptr) {
        markers = walkJpegMarkers(QByteArrayView(mapped, size));
        file.unmap(mapped);
    } else {
        markers = walkJpegMarkers(file.readAll());
    }
    if (!markers.started)
        return;
    if (markers.scans > kMostJpegScans)
        throw Error(decodeError(
            label, QString::fromUtf8("画像が壊れています (スキャンが %1 個を超えています)")
                       .arg(kMostJpegScans)));
    if (!markers.complete)
        throw Error(decodeError(
            label, QString::fromUtf8("ファイルが途中で切れています (画像のデータが足りません)")));
}

// A file no decoder takes that may be a HEIF, AVIF or JPEG XL picture, when the module that
// decodes those is missing or damaged, is refused with what became of the module and where it
// was looked for, rather than as a format the program does not read.
void requireFormatModule(const QString &path, const QString &label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // the reader reports it
    if (const QString reason = missingDecoderFor(file.read(12)); !reason.isEmpty())
        throw Error(decodeError(label, reason));
}

// The bits a pixel of the format holds, not counting a byte of alpha that is ignored (a 24-bit
// picture in 32-bit pixels counts 24).
int depthOf(QImage::Format format)
{
    const QPixelFormat pixel = QImage::toPixelFormat(format);
    int bits = int(pixel.bitsPerPixel());
    if (pixel.alphaUsage() == QPixelFormat::IgnoresAlpha)
        bits -= int(pixel.alphaSize());
    return bits;
}

// An icon file holds the same picture at several sizes and depths; the reader starts at the
// first, often the smallest. The largest by area is shown, of those the deepest.
void chooseLargestIcon(QImageReader &reader)
{
    const int count = reader.imageCount();
    int best = -1;
    qint64 bestArea = -1;
    int bestDepth = -1;
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i))
            continue;
        const QSize size = reader.size();
        const qint64 area = size.isValid() ? qint64(size.width()) * size.height() : 0;
        const int depth = depthOf(reader.imageFormat());
        if (area > bestArea || (area == bestArea && depth > bestDepth)) {
            best = i;
            bestArea = area;
            bestDepth = depth;
        }
    }
    if (best >= 0)
        reader.jumpToImage(best);
}

// Opens a reader on a regular file, the format decided by content. A PNG with a chunk
// that claims more than the file holds is read only up to that chunk (see PngReading.h),
// through the device returned, which the reader needs as long as it is used.
[[nodiscard]] std::unique_ptr<QIODevice> prepareReader(QImageReader &reader, const QString &path,
                                                       const QString &label)
{
    ensureImageDecodingSetUp();
    requireRegularFile(path, label);
    reader.setFileName(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    std::unique_ptr<QIODevice> device;
    // A camera RAW file that is a TIFF is shown by its camera's preview, not by the small
    // picture Qt's TIFF reader finds at its front.
    if (reader.format() == "tiff" && isCameraRaw(path)) {
        reader.setDecideFormatFromContent(false);
        reader.setFormat(QByteArrayLiteral("raw"));
        reader.setFileName(path);
    }
    if (reader.format().isEmpty())
        requireFormatModule(path, label);
    if (reader.format() == "ico" || reader.format() == "cur")
        chooseLargestIcon(reader);
    if (reader.format() == "jpeg")
        requireSoundJpeg(path, label);
    if (reader.format() == "png") {
        PngReadable readable = pngReadable(path);
        if (readable.length >= 0 &&
            (readable.length < QFileInfo(path).size() || !readable.leftOut.empty())) {
            device = pngView(path, std::move(readable));
            reader.setDevice(device.get());
        }
    }
    requireDecoderNotesMet(reader, label, reader.size());
    return device;
}

[[noreturn]] void throwTooLarge(QImageReader &reader, const QString &label)
{
    throw Error(decodeError(label, tooLargeReason(reader.size())));
}

// The most a decode by the reader into a picture of the given size holds at once: the picture
// in the format the decoder gives (a 16-bit PNG: eight bytes a pixel) and a converted copy
// beside it (premultiplied, turned, brought to sRGB or to 32 bits). A PNG's reader also copies
// the texts it reads several times over: it is given a megabyte of them at most (see
// PngReading.h).
qint64 readerPeakBytes(QImageReader &reader, QSize decoded)
{
    const int bits = QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel();
    const qint64 bytes = bits > 0 ? qMax(bits, 8) / 8 : 4;
    const qint64 pixels = qint64(decoded.width()) * decoded.height();
    constexpr qint64 kTextCopies = 16 * kMiB;
    const qint64 texts = reader.format() == "png" ? kTextCopies : 0;
    // The program's own decoders tell the most their decode holds at once (DecoderNotes.h); a
    // picture's own texts in other formats are never taken for that.
    const QByteArray format = reader.format();
    bool known = false;
    const qint64 told = format == "heif" || format == "heic" || format == "avif" ||
                                format == "jxl" || format == "raw"
                            ? reader.text(QLatin1String(kDecodePeakBytesKey)).toLongLong(&known)
                            : 0;
    // A camera RAW file is shown by its preview, a fraction of the camera's picture size given.
    if (format == "raw" && known)
        return told;
    return qMax(pixels * (bytes + qMax<qint64>(bytes, 4)) + texts, known ? told : 0);
}

// Reserves from the decode budget what the reader's decode of the picture at the given size
// holds; a picture that needs more than the whole budget is refused as too large. Nothing is
// reserved when the header gives no size: the reader's allocation limit alone bounds it.
DecodeBudget::Reservation reserveForReader(QImageReader &reader, QSize decoded,
                                           const QString &label,
                                           const WorkControl *control = nullptr)
{
    if (!decoded.isValid() || decoded.isEmpty())
        return {};
    DecodeBudget::Reservation reserved =
        DecodeBudget::shared().reserve(readerPeakBytes(reader, decoded), control);
    if (!reserved.held())
        throwTooLarge(reader, label);
    return reserved;
}

// True when pictures in the colour space look the same converted to sRGB: sRGB itself, and the
// "gamma 2.2 with sRGB primaries" that many tools write for sRGB (it differs from the sRGB curve
// by a few levels in the shadows, so samples start at a quarter of full scale).
bool looksLikeSrgb(const QColorSpace &space, const QColorSpace &srgb)
{
    if (space == srgb)
        return true;
    constexpr int kLevels = 4;
    const QColorTransform toSrgb = space.transformationToColorSpace(srgb);
    constexpr QRgb samples[] = {0xff404040, 0xff808080, 0xffc0c0c0, 0xffffffff, 0xffff4040,
                                0xff40ff40, 0xff4040ff, 0xff804040, 0xff408040, 0xff404080,
                                0xffc08060, 0xff60c080, 0xff8060c0};
    for (const QRgb sample : samples) {
        const QRgb mapped = toSrgb.map(sample);
        if (qAbs(qRed(mapped) - qRed(sample)) > kLevels ||
            qAbs(qGreen(mapped) - qGreen(sample)) > kLevels ||
            qAbs(qBlue(mapped) - qBlue(sample)) > kLevels)
            return false;
    }
    return true;
}

// A picture with an embedded colour profile (Adobe RGB, Display P3, a grey profile...) is
// converted to sRGB, the colours the screen is taken to show; one without a profile, or with
// one that is sRGB in all but name, is left as it is.
void toSrgb(QImage &image)
{
    const QColorSpace space = image.colorSpace();
    const QColorSpace srgb(QColorSpace::SRgb);
    if (!space.isValid() || looksLikeSrgb(space, srgb))
        return;
    // The conversion works on RGB pixels; grey and palette pictures become RGB first.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        break;
    default:
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    image.convertToColorSpace(srgb);
}

// A palette picture gets an entry for every index its pixels can hold: decoders store indices
// from the file as they are (a run-length BMP can name entry 200 of a palette of 8), and Qt's
// painter, which draws and scales the picture, looks them up without a bound. Entries past the
// file's own palette are opaque black.
void coverEveryIndex(QImage &image)
{
    int entries = 0;
    switch (image.format()) {
    case QImage::Format_Indexed8:
        entries = 256;
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        entries = 2;
        break;
    default:
        return;
    }
    if (image.colorCount() >= entries)
        return;
    QList<QRgb> table = image.colorTable();
    table.resize(entries, qRgb(0, 0, 0));
    image.setColorTable(table);
}

// Reads into prepared when the decoder can use it (one of the size and format it delivers),
// into pixels of its own otherwise.
QImage readImage(QImageReader &reader, const QString &label, QImage prepared = QImage())
{
    QImage image = std::move(prepared);
    if (!reader.read(&image) || image.isNull()) {
        QString reason = reader.errorString();
        if (reason.isEmpty())
            reason = QString::fromUtf8("画像として解釈できません");
        throw Error(decodeError(label, reason));
    }
    coverEveryIndex(image);
    toSrgb(image);
    return image;
}

// A PNG of the common kinds, decoded the quick way (see QuickPng.h) and brought to sRGB as the
// reader's picture would be; null for every other file, which the reader then decodes.
QImage quickPng(QImageReader &reader, const QString &path)
{
    if (reader.format() != "png")
        return QImage();
    QImage image = decodeQuickPng(path, kQuickPngPeakBytes);
    if (!image.isNull())
        toSrgb(image);
    return image;
}

// Turns a picture decoded as it is stored the way the reader's EXIF orientation says, as the
// reader turns the pictures it decodes itself: a mirror first, then a quarter turn. Quarter
// turns move pixels, nothing is resampled or drawn.
void turnAsShown(QImage &image, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone)
        return;
    if (turn == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
        return;
    }
    image = std::move(image).mirrored(turn.testFlag(QImageIOHandler::TransformationMirror),
                                      turn.testFlag(QImageIOHandler::TransformationFlip));
    if (turn.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
}

// A JPEG of the common kinds decoded the quick way at eighths/8 (see QuickJpeg.h), turned and
// brought to sRGB as the reader's picture would be; null for every other file, which the reader
// then decodes.
QImage quickJpeg(QImageReader &reader, const QString &path, const QString &label, int eighths,
                 QSize fitTo = QSize(), const WorkControl *control = nullptr)
{
    if (reader.format() != "jpeg")
        return QImage();
    // The picture at that scale and, while it is turned or brought to sRGB, a copy.
    const QSize stored = reader.size();
    const qint64 scaled =
        (qint64(stored.width()) * eighths + 7) / 8 * ((qint64(stored.height()) * eighths + 7) / 8);
    const DecodeBudget::Reservation reserved =
        DecodeBudget::shared().reserve(stored.isValid() ? scaled * 8 : 0, control);
    if (!reserved.held())
        throwTooLarge(reader, label);
    QImage image = decodeQuickJpeg(path, eighths, fitTo, control);
    // Shrunk to the shown size, it is in the format of a picture fitted for the screen: colour
    // comes so already, grey is converted.
    if (!image.isNull() && fitTo.isValid() && image.size() == fitTo &&
        image.format() == QImage::Format_Grayscale8)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        turnAsShown(image, reader.transformation());
        toSrgb(image);
    }
    return image;
}

// A WebP picture decoded the quick way (see QuickWebp.h), shrunk to fitTo when that is smaller
// and brought to sRGB as the reader's picture would be; null for a file the quick path leaves,
// which the reader then decodes or reports. What the decode holds is reserved before it
// starts, as the reader's would be.
QImage quickWebp(QImageReader &reader, const QString &path, const QString &label,
                 QSize fitTo = QSize(), const WorkControl *control = nullptr)
{
    if (reader.format() != "webp")
        return QImage();
    const qint64 peak = quickWebpPeakBytes(path, fitTo);
    if (peak < 0)
        return QImage();
    const DecodeBudget::Reservation reserved = DecodeBudget::shared().reserve(peak, control);
    if (!reserved.held())
        throwTooLarge(reader, label);
    QImage image = decodeQuickWebp(path, fitTo, control);
    if (!image.isNull())
        toSrgb(image);
    return image;
}

} // namespace

Bitmap::Bitmap(QImage image) : img(std::move(image)) {}

Bitmap Bitmap::fromFile(const QString &path)
{
    return fromFile(path, fileLabel(path));
}

Bitmap Bitmap::fromFile(const QString &path, const QString &label)
{
    QImageReader reader;
    const auto device = prepareReader(reader, path, label);
    if (QImage quick = quickPng(reader, path); !quick.isNull())
        return Bitmap(std::move(quick));
    if (QImage quick = quickJpeg(reader, path, label, 8); !quick.isNull())
        return Bitmap(std::move(quick));
    if (QImage quick = quickWebp(reader, path, label); !quick.isNull())
        return Bitmap(std::move(quick));
    const QSize stored = reader.size();
    DecodeBudget::Reservation reserved;
    try {
        reserved = reserveForReader(reader, stored, label);
    } catch (const Error &) {
        // A PNG too large for the reader may still stream within the budget, as 32-bit colour.
        if (reader.format() == "png")
            if (QImage streamed = decodeFittedPng(path, stored); !streamed.isNull()) {
                toSrgb(streamed);
                return Bitmap(std::move(streamed));
            }
        throw;
    }
    return Bitmap(readImage(reader, label));
}

Bitmap Bitmap::fromFileForDisplay(const QString &path, const QString &label,
                                  const std::function<QSize(QSize)> &leastFor,
                                  const std::function<QSize(QSize)> &fitFor,
                                  const WorkControl *control)
{
    QImageReader reader;
    const auto device = prepareReader(reader, path, label);
    const QSize stored = reader.size();
    QSize full;
    int eighths = 8;
    QSize fitTo; // in the stored orientation
    if (stored.isValid() && !stored.isEmpty()) {
        // The scaled size applies before the EXIF turn: work in the stored orientation.
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        full = turned ? stored.transposed() : stored;
        if (fitFor) {
            fitTo = fitFor(full);
            if (turned)
                fitTo.transpose();
        }
        if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
            QSize least = leastFor(full);
            if (turned)
                least.transpose();
            // A size the decoder reaches by its own scaling: JPEG's DCT scales by any number of
            // eighths, so the stored size times 1/8 to 7/8, the smallest that is large enough
            // (rounded down, so the decoder picks exactly that fraction). 3/8 of a 24 MP photo
            // covers a 1080-line screen in 13.5 MB where a half takes 24 MB.
            for (int fewer = 1; fewer < 8; ++fewer) {
                const QSize reduced(int(qint64(stored.width()) * fewer / 8),
                                    int(qint64(stored.height()) * fewer / 8));
                if (!reduced.isEmpty() && reduced.width() >= least.width() &&
                    reduced.height() >= least.height()) {
                    reader.setScaledSize(reduced);
                    eighths = fewer;
                    break;
                }
            }
        }
    }
    // A PNG is shrunk as it streams, to the shown size or else to the least the display needs;
    // one shown at its own size is decoded whole the quick way (and fitted once, by the caller),
    // or streamed when it is too large for that.
    if (reader.format() == "png") {
        const QSize target = !full.isValid() ? QSize() : fitTo.isValid() ? fitTo : leastFor(full);
        const bool shrinks =
            target.isValid() && (target.width() < full.width() || target.height() < full.height());
        const auto streamed = [&]() -> std::optional<Bitmap> {
            QImage fitted = decodeFittedPng(path, target, control);
            if (fitted.isNull())
                return std::nullopt;
            toSrgb(fitted);
            Bitmap out(std::move(fitted));
            if (out.size() != full)
                out.full = full;
            return out;
        };
        if (shrinks)
            if (std::optional<Bitmap> out = streamed())
                return std::move(*out);
        if (QImage quick = quickPng(reader, path); !quick.isNull()) {
            if (quick.format() == QImage::Format_ARGB32)
                quick.convertTo(QImage::Format_ARGB32_Premultiplied);
            return Bitmap(std::move(quick));
        }
        if (!shrinks && target.isValid())
            if (std::optional<Bitmap> out = streamed())
                return std::move(*out);
    }
    // A WebP is shrunk by libwebp as it decodes, to the shown size or else to the least the
    // display needs; straight alpha is premultiplied in place, as below.
    if (reader.format() == "webp" && full.isValid()) {
        const QSize target = fitTo.isValid() ? fitTo : leastFor(full);
        if (QImage quick = quickWebp(reader, path, label, target, control); !quick.isNull()) {
            if (quick.format() == QImage::Format_ARGB32)
                quick.convertTo(QImage::Format_ARGB32_Premultiplied);
            Bitmap out(std::move(quick));
            if (full != out.size())
                out.full = full;
            return out;
        }
    }
    // The quick JPEG path decodes at that fraction too, and can shrink the rows to the shown
    // size as they come; like the reader's, its picture is the full size's when not reduced.
    if (QImage quick = quickJpeg(reader, path, label, eighths, fitTo, control); !quick.isNull()) {
        Bitmap out(std::move(quick));
        if (full.isValid() && full != out.size())
            out.full = full;
        return out;
    }
    // The decoder's own pixels would be mapped page by page as it writes them.
    const QSize decoded = reader.scaledSize().isValid() ? reader.scaledSize() : stored;
    const DecodeBudget::Reservation reserved =
        reserveForReader(reader, reader.format() == "jpeg" ? decoded : stored, label, control);
    QImage image = readImage(reader, label, newPicture(decoded, reader.imageFormat()));
    // Straight alpha is premultiplied in place: drawing and smooth scaling work on premultiplied
    // pixels and would otherwise make a converted copy of the whole picture.
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    Bitmap out(std::move(image));
    // The header's size stands for the picture only where the decoder scaled it; otherwise the
    // decoded pixels are the picture (a GIF's reader gives its first frame's size, its picture
    // is the whole screen's). A camera RAW file is shown by its preview, whatever its size: the
    // camera's picture size stands for it.
    if ((reader.scaledSize().isValid() || reader.format() == "raw") && full.isValid() &&
        full != out.size())
        out.full = full;
    out.filePreview = reader.format() == "raw";
    return out;
}

Bitmap Bitmap::thumbnailFromFile(const QString &path, QSize box)
{
    QImageReader reader;
    const QString label = fileLabel(path);
    const auto device = prepareReader(reader, path, label);
    if (box.isEmpty())
        return Bitmap();
    const QSize stored = reader.size();
    QSize shown;
    if (stored.isValid() && !stored.isEmpty()) {
        // The scaled size is applied before the EXIF turn, so fit the picture as it will be
        // shown and hand the reader the size in its stored orientation.
        const bool turned =
            reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        shown = turned ? stored.transposed() : stored;
        if (shown.width() > box.width() || shown.height() > box.height()) {
            QSize fitted = shown.scaled(box, Qt::KeepAspectRatio);
            fitted = fitted.expandedTo(QSize(1, 1));
            reader.setScaledSize(turned ? fitted.transposed() : fitted);
            // A preview the file carries will do (a HEIF file's own thumbnail).
            reader.setQuality(kPreviewQuality);
            // A PNG of the kinds that stream is shrunk as its rows come, never held whole.
            if (reader.format() == "png" &&
                reader.transformation() == QImageIOHandler::TransformationNone)
                if (QImage streamed = decodeFittedPng(path, fitted); !streamed.isNull()) {
                    toSrgb(streamed);
                    Bitmap thumbnail(std::move(streamed));
                    thumbnail.setFullSize(shown);
                    return thumbnail;
                }
            // A WebP is shrunk by libwebp as it decodes; an animation whose first frame covers
            // a part of its canvas comes whole, and is shrunk here.
            if (QImage quick = quickWebp(reader, path, label, fitted); !quick.isNull()) {
                if (quick.size() != fitted)
                    quick = quick.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                Bitmap thumbnail(std::move(quick));
                thumbnail.setFullSize(shown);
                return thumbnail;
            }
        }
    }
    const DecodeBudget::Reservation reserved = reserveForReader(
        reader,
        reader.format() == "jpeg" && reader.scaledSize().isValid() ? reader.scaledSize() : stored,
        label);
    Bitmap thumbnail(readImage(reader, label));
    if (shown.isValid())
        thumbnail.setFullSize(shown);
    return thumbnail;
}

void Bitmap::clear(const QColor &colour)
{
    if (isEmpty())
        return;
    // Every pixel is overwritten, so a decoded picture without alpha (or with a palette) may be
    // replaced by a drawing surface that can hold the colour exactly, and pixels shared with
    // another bitmap by new ones instead of a copy.
    if (img.format() != QImage::Format_ARGB32_Premultiplied || !img.isDetached())
        img = QImage(img.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(colour);
}

void Bitmap::drawScaled(const Bitmap &source, QSize size)
{
    if (size.isEmpty()) {
        *this = Bitmap();
        return;
    }
    if (source.isEmpty())
        return;
    // QImage's smooth scaling averages areas when it shrinks, which keeps fine detail far better
    // than the painter's bilinear filter when a photo is drawn much smaller than it is. Its
    // result is taken as it is: drawn over transparent it would come out unchanged, so neither
    // a cleared bitmap nor a second pass over the pixels is needed.
    QImage scaled = source.img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.convertTo(QImage::Format_ARGB32_Premultiplied);
    img = std::move(scaled);
    full = QSize();
    filePreview = false;
}

void Bitmap::rotate(int degrees)
{
    const int turn = ((degrees % 360) + 360) % 360;
    if (turn == 0 || turn % 90 != 0 || isEmpty())
        return;
    // Qt turns exact quarter turns by moving pixels, without resampling.
    img = img.transformed(QTransform().rotate(turn));
    if (full.isValid() && turn % 180 != 0)
        full.transpose();
}

void Bitmap::save(const QString &path) const
{
    QImageWriter writer(path);
    if (!writer.write(img)) {
        // The writer's own texts are English; the reason is told by its kind.
        QString reason;
        switch (writer.error()) {
        case QImageWriter::InvalidImageError:
            reason = QString::fromUtf8("画像が空です");
            break;
        case QImageWriter::UnsupportedFormatError:
            reason = QString::fromUtf8("この形式では保存できません");
            break;
        case QImageWriter::DeviceError:
            reason = QString::fromUtf8("ファイルを書き込めません");
            break;
        default:
            reason = QString::fromUtf8("書き込みに失敗しました");
        }
        throw Error(QString::fromUtf8("画像ファイル「%1」を保存できません: %2")
                        .arg(messageName(path), reason));
    }
}

void applyImageAllocationLimit()
{
    const int megabytes = decodeLimitMegabytesForMachine();
    QImageReader::setAllocationLimit(megabytes);
    setDecodeLimitMegabytes(megabytes);
}

void ensureImageDecodingSetUp()
{
    static std::once_flag once;
    std::call_once(once, [] {
        applyImageAllocationLimit();
        (void)QPluginLoader::staticInstances();
    });
}

qint64 imageAllocationLimitBytes()
{
    const int megabytes = QImageReader::allocationLimit();
    if (megabytes <= 0) // Qt's "no limit"
        return std::numeric_limits<qint64>::max();
    return qint64(megabytes) * kMiB;
}

} // namespace vv
