#include "platform/picture/formats/HeifHandler.h"

#include "platform/picture/PreviewQuality.h"
#include "platform/picture/formats/CicpColour.h"
#include "platform/picture/formats/DecodeThreads.h"
#include "platform/picture/formats/DecoderNotes.h"
#include "platform/picture/formats/FittedSize.h"
#include "platform/picture/formats/HeifBoxes.h"

#include <QColorSpace>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QVariant>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vv {

namespace {

// Enough of the file to read the length of its 'ftyp' box, and the most of that box looked at.
constexpr qint64 kSniffBytes = 16;
constexpr qint64 kMostBrandBytes = 4096;
struct ContextFree {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(const heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(const heif_image *image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
    void operator()(heif_color_profile_nclx *nclx) const { heif_nclx_color_profile_free(nclx); }
};
using HandlePtr = std::unique_ptr<heif_image_handle, HandleRelease>;

// More bytes than the limit QImageReader keeps for every format.
bool exceedsAllocationLimit(qint64 bytes)
{
    const int megabytes = QImageReader::allocationLimit();
    return megabytes > 0 && bytes > qint64(megabytes) << 20;
}

// The brands of the 'ftyp' box the device begins with, peeked.
std::optional<HeifBrands> brandsOf(QIODevice *device)
{
    const QByteArray head = device->peek(kSniffBytes);
    const qint64 length = std::min<qint64>(heifBrandsLength(head), kMostBrandBytes);
    return readHeifBrands(length > head.size() ? device->peek(length) : head);
}

bool isSequenceBrand(const HeifBrands &brands)
{
    for (const FourCc brand : {fourCc("msf1"), fourCc("hevc"), fourCc("hevx"), fourCc("hevm"),
                               fourCc("hevs"), fourCc("avis")})
        if (brands.has(brand))
            return true;
    return false;
}

QString codingName(FourCc type)
{
    QByteArray name(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i) {
        const char c = char(type >> (24 - 8 * i));
        name[i] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    return QString::fromLatin1(name);
}

// Why libheif cannot decode the file's primary picture, when the boxes already say; empty when
// they do not.
QString refusalOf(const QByteArray &data, const std::optional<HeifPicture> &picture,
                  const HeifBrands &brands)
{
    if (!picture) {
        if (holdsSequenceOnly(data) || isSequenceBrand(brands))
            return QString::fromUtf8("静止画のない画像シーケンス (動画) のファイルです。"
                                     "表示できるのは静止画だけです");
        return {};
    }
    // A grid, overlay or derived picture is as decodable as the pictures it is made of.
    const FourCc type = picture->coding;
    const bool decodable =
        (type == fourCc("hvc1") && heif_have_decoder_for_format(heif_compression_HEVC) != 0) ||
        (type == fourCc("av01") && heif_have_decoder_for_format(heif_compression_AV1) != 0) ||
        type == fourCc("grid") || type == fourCc("iovl") || type == fourCc("iden");
    if (!decodable)
        return QString::fromUtf8("この符号化方式 (%1) の HEIF 画像には対応していません")
            .arg(codingName(type));
    return {};
}

// The longest side the library may make a canvas of: a square of it stays within the
// allocation limit. The library checks each side of what it is about to decode (a grid's canvas
// among them) against this before it allocates, where the sizes the handle reports may be far
// smaller (a 1 KB file had it allocate 1.6 GB for a grid its boxes called 64x64). Its own
// default, 32768, stays the most; a limit of a few GB never lowers it.
int longestSideLimit()
{
    constexpr int kLibraryDefault = 32768;
    const int megabytes = QImageReader::allocationLimit();
    if (megabytes <= 0)
        return kLibraryDefault;
    const double side = std::sqrt(double(megabytes) * 1024 * 1024 / 4);
    return int(std::min(side, double(kLibraryDefault)));
}

QSize sizeOf(const heif_image_handle *handle)
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The colour space the image's profile names; invalid (taken as sRGB) when it names none or
// one Qt cannot read.
QColorSpace colourSpaceOf(const heif_image_handle *handle)
{
    switch (heif_image_handle_get_color_profile_type(handle)) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)),
                       Qt::Uninitialized);
        if (icc.isEmpty() ||
            heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
            return {};
        return QColorSpace::fromIccProfile(icc);
    }
    case heif_color_profile_type_nclx: {
        heif_color_profile_nclx *nclx = nullptr;
        const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &nclx);
        // The profile is ours to free even when the library reports it unusable.
        const std::unique_ptr<heif_color_profile_nclx, NclxFree> held(nclx);
        if (error.code != heif_error_Ok || !nclx)
            return {};
        return colourSpaceOfNclx(*nclx);
    }
    default:
        return {};
    }
}

// The file's own thumbnail when it can stand for the picture at size: at least that large and
// of the picture's proportions (within a pixel of the thumbnail's size).
HandlePtr thumbnailFor(const heif_image_handle *primary, QSize size)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return nullptr;
    QList<heif_item_id> ids(count);
    ids.resize(heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count));
    const QSize full = sizeOf(primary);
    for (const heif_item_id id : ids) {
        heif_image_handle *thumb = nullptr;
        if (heif_image_handle_get_thumbnail(primary, id, &thumb).code != heif_error_Ok || !thumb)
            continue;
        HandlePtr held(thumb);
        const QSize own = sizeOf(thumb);
        const qint64 skew =
            qAbs(qint64(own.width()) * full.height() - qint64(own.height()) * full.width());
        if (own.width() >= size.width() && own.height() >= size.height() &&
            skew <= qint64(qMax(full.width(), full.height())))
            return held;
    }
    return nullptr;
}

void releaseImage(void *image)
{
    heif_image_release(static_cast<heif_image *>(image));
}

// Decodes handle into 8-bit RGB(A) pixels that the returned QImage holds without a copy.
QImage decode(const heif_image_handle *handle)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->convert_hdr_to_8bit = 1;
    heif_image *decoded = nullptr;
    // RGBA in both cases: an opaque picture's fourth byte is set opaque, so its pixels are
    // RGBX, which Qt scales and draws as they are.
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          options.get())
                .code != heif_error_Ok ||
        !decoded)
        return {};
    std::unique_ptr<heif_image, ImageRelease> held(decoded);
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 ||
        heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8)
        return {};
    const QImage::Format format = !alpha ? QImage::Format_RGBX8888
                                  : heif_image_handle_is_premultiplied_alpha(handle)
                                      ? QImage::Format_RGBA8888_Premultiplied
                                      : QImage::Format_RGBA8888;
    QImage image(pixels, width, height, stride, format, releaseImage, held.release());
    // Drawing and scaling work on premultiplied pixels: converted once here, in place.
    if (format == QImage::Format_RGBA8888)
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return image;
}

} // namespace

struct HeifHandler::Parsed {
    QByteArray data; // the file; the context reads it without a copy
    std::unique_ptr<heif_context, ContextFree> context;
    HandlePtr primary;
    QSize shown;          // the size of the picture decoded, its transforms applied
    qint64 peakBytes = 0; // what its decode holds at once
};

HeifHandler::HeifHandler() = default;
HeifHandler::~HeifHandler() = default;

QByteArray HeifHandler::formatOf(QIODevice *device)
{
    if (!device)
        return {};
    // By every brand the file names, not by the major one alone: most cameras write mif1
    // first, and whether the picture can be decoded is for its boxes to say.
    const std::optional<HeifBrands> brands = brandsOf(device);
    if (!brands || !brands->isHeif())
        return {};
    return brands->isAvif() ? QByteArrayLiteral("avif") : QByteArrayLiteral("heif");
}

bool HeifHandler::canRead() const
{
    // Once the file is read the device is at its end: what the parse found stands. A HEIF file
    // that cannot be shown is still ours, and says why.
    if (parseTried)
        return parsed || !refusal.isEmpty();
    const QByteArray name = formatOf(device());
    if (name.isEmpty())
        return false;
    const_cast<HeifHandler *>(this)->setFormat(name);
    return true;
}

bool HeifHandler::parse() const
{
    if (parseTried)
        return parsed != nullptr;
    parseTried = true;
    if (!device())
        return false;
    const std::optional<HeifBrands> brands = brandsOf(device());
    if (!brands || !brands->isHeif())
        return false;
    auto out = std::make_unique<Parsed>();
    out->data = device()->readAll();
    const std::optional<HeifPicture> picture = readHeifPicture(out->data);
    refusal = refusalOf(out->data, picture, *brands);
    if (!refusal.isEmpty())
        return false;
    out->context.reset(heif_context_alloc());
    if (!out->context)
        return false;
    if (heif_context_read_from_memory_without_copy(out->context.get(), out->data.constData(),
                                                   size_t(out->data.size()), nullptr)
            .code != heif_error_Ok)
        return false;
    heif_image_handle *primary = nullptr;
    if (heif_context_get_primary_image_handle(out->context.get(), &primary).code != heif_error_Ok ||
        !primary)
        return false;
    out->primary.reset(primary);
    // libheif gives the size its 'ispe' box claims, with the transforms listed after it; the
    // picture it decodes is the coded frame's (or the grid's), with every transform.
    out->shown = picture && !picture->shown.isEmpty() ? picture->shown : sizeOf(primary);
    if (out->shown.isEmpty())
        return false;
    out->peakBytes = picture ? heifDecodePeakBytes(*picture, decodeThreads())
                             : qint64(out->shown.width()) * out->shown.height() * 16;
    // Set once the boxes are read, so that a picture too large by its own boxes is still
    // refused by the size check before read(), in the words every format uses.
    heif_context_set_maximum_image_size_limit(out->context.get(), longestSideLimit());
    // A grid's tiles are decoded on as many threads as there are cores (libheif 1.15 decodes
    // only whole pictures: a grid shown smaller is still built whole, then scaled).
    heif_context_set_max_decoding_threads(out->context.get(), decodeThreads());
    parsed = std::move(out);
    return true;
}

bool HeifHandler::read(QImage *image)
{
    if (!parse())
        return false;
    const heif_image_handle *primary = parsed->primary.get();
    if (exceedsAllocationLimit(parsed->peakBytes))
        return false;
    HandlePtr thumbnail;
    if (scaledSize.isValid() && !scaledSize.isEmpty() && quality >= 0 && quality <= kPreviewQuality)
        thumbnail = thumbnailFor(primary, scaledSize);
    QImage decoded = decode(thumbnail ? thumbnail.get() : primary);
    if (decoded.isNull())
        return false;
    if (scaledSize.isValid() && !scaledSize.isEmpty() && decoded.size() != scaledSize) {
        // The size asked for has the proportions announced; a picture of others (boxes that
        // claim another size than the data holds) is fitted into it, never stretched.
        const QSize target = fittedSize(decoded.size(), scaledSize);
        decoded = decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    decoded.setColorSpace(colourSpaceOf(primary));
    *image = std::move(decoded);
    return true;
}

QVariant HeifHandler::option(ImageOption option) const
{
    switch (option) {
    case Size:
        return parse() ? QVariant(parsed->shown) : QVariant();
    case Description: {
        QString notes;
        if (parse())
            notes = QStringLiteral("%1: %2")
                        .arg(QLatin1String(kDecodePeakBytesKey))
                        .arg(parsed->peakBytes);
        else if (!refusal.isEmpty())
            notes = QStringLiteral("%1: %2").arg(QLatin1String(kDecodeRefusalKey), refusal);
        return notes;
    }
    case ScaledSize:
        return scaledSize;
    case Quality:
        return quality;
    default:
        return {};
    }
}

void HeifHandler::setOption(ImageOption option, const QVariant &value)
{
    if (option == ScaledSize)
        scaledSize = value.toSize();
    else if (option == Quality)
        quality = value.toInt();
}

bool HeifHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == Quality || option == Description;
}

} // namespace vv
