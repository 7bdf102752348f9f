#include "platform/picture/QuickJpeg.h"

#include "base/WorkControl.h"
#include "platform/picture/AreaScaler.h"
#include "platform/picture/PixelMemory.h"

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QSysInfo>

#include <csetjmp>
#include <cstdio> // the library's header needs FILE and size_t
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include <jerror.h>

namespace vv {

namespace {

// The library reports a failure through error_exit, which must not return: it jumps back to
// the step that called the library (see the steps below), and the decode gives up.
struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void giveUp(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Failure *>(info->err)->jump, 1);
}

// Warnings (extraneous bytes before a marker and the like) are what every decoder passes over.
void passOver(j_common_ptr, int) {}

constexpr std::size_t kBlock = 64 * 1024;

// The file, read a block at a time: no copy of the whole file is made, and a file cut short
// after its markers were walked ends the decode as a failure, never as a fault.
struct FileSource {
    jpeg_source_mgr manager;
    QFile *file = nullptr;
    JOCTET block[kBlock];
};

FileSource &sourceOf(j_decompress_ptr info)
{
    return *reinterpret_cast<FileSource *>(info->src);
}

void startSource(j_decompress_ptr) {}

boolean fillBlock(j_decompress_ptr info)
{
    FileSource &source = sourceOf(info);
    const qint64 got = source.file->read(reinterpret_cast<char *>(source.block), kBlock);
    if (got <= 0) {
        // The bytes ran out before the picture's end.
        info->err->msg_code = JERR_INPUT_EOF;
        info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
    }
    source.manager.next_input_byte = source.block;
    source.manager.bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void skipBytes(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    FileSource &source = sourceOf(info);
    if (std::size_t(count) <= source.manager.bytes_in_buffer) {
        source.manager.next_input_byte += count;
        source.manager.bytes_in_buffer -= std::size_t(count);
        return;
    }
    const qint64 beyond = qint64(count) - qint64(source.manager.bytes_in_buffer);
    source.manager.bytes_in_buffer = 0;
    // A seek past the end is found by the next fill.
    source.file->seek(source.file->pos() + beyond);
}

void endSource(j_decompress_ptr) {}

// Everything one decode holds, its address fixed for the library's callbacks.
struct Decode {
    jpeg_decompress_struct info{};
    Failure failure{};
    FileSource source;
};

// Each step calls the library under a jump point of its own and says whether it got through.
// No object with a destructor lives in these frames or in the callbacks the library calls,
// so a failure's jump skips nothing.

bool readHeader(Decode &decode)
{
    if (setjmp(decode.failure.jump))
        return false;
    jpeg_read_header(&decode.info, TRUE);
    return true;
}

bool calculateSize(Decode &decode)
{
    if (setjmp(decode.failure.jump))
        return false;
    jpeg_calc_output_dimensions(&decode.info);
    return true;
}

// The embedded ICC profile, in the library's memory (freed with free), or null.
bool readProfile(Decode &decode, JOCTET **profile, unsigned int *length)
{
    if (setjmp(decode.failure.jump))
        return false;
    if (!jpeg_read_icc_profile(&decode.info, profile, length))
        *profile = nullptr;
    return true;
}

constexpr int kRowsAtOnce = 16;

enum class Rows { Read, Failed, Stopped };

// Decodes every row into the picture at first (rows stride bytes apart), or, with a scaler,
// into the strip (kRowsAtOnce rows of stride bytes) and from there into the scaler; stops
// between two bands once control is cancelled.
Rows readRows(Decode &decode, uchar *first, qsizetype stride, AreaScaler *scaler,
              const WorkControl *control)
{
    if (setjmp(decode.failure.jump))
        return Rows::Failed;
    jpeg_start_decompress(&decode.info);
    JSAMPROW rows[kRowsAtOnce];
    while (decode.info.output_scanline < decode.info.output_height) {
        if (control && control->stopsHere())
            return Rows::Stopped;
        const JDIMENSION at = decode.info.output_scanline;
        JDIMENSION count = 0;
        for (; count < JDIMENSION(kRowsAtOnce) && at + count < decode.info.output_height; ++count)
            rows[count] = first + qsizetype(scaler ? count : at + count) * stride;
        const JDIMENSION read = jpeg_read_scanlines(&decode.info, rows, count);
        if (read == 0)
            return Rows::Failed;
        if (scaler)
            for (JDIMENSION i = 0; i < read; ++i)
                scaler->addRow(rows[i]);
    }
    jpeg_finish_decompress(&decode.info);
    return Rows::Read;
}

} // namespace

QSize quickJpegSize(QSize stored, int eighths)
{
    return QSize(int((qint64(stored.width()) * eighths + 7) / 8),
                 int((qint64(stored.height()) * eighths + 7) / 8));
}

QImage decodeQuickJpeg(const QString &path, int eighths, QSize fitTo, const WorkControl *control)
{
    if (eighths < 1 || eighths > 8)
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    const auto decode = std::make_unique<Decode>();
    jpeg_decompress_struct &info = decode->info;
    info.err = jpeg_std_error(&decode->failure.manager);
    decode->failure.manager.error_exit = giveUp;
    decode->failure.manager.emit_message = passOver;
    jpeg_create_decompress(&info);
    decode->source.file = &file;
    decode->source.manager.next_input_byte = nullptr;
    decode->source.manager.bytes_in_buffer = 0;
    decode->source.manager.init_source = startSource;
    decode->source.manager.fill_input_buffer = fillBlock;
    decode->source.manager.skip_input_data = skipBytes;
    decode->source.manager.resync_to_restart = jpeg_resync_to_restart;
    decode->source.manager.term_source = endSource;
    info.src = &decode->source.manager;
    // The profile's pieces are kept as the header is read.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);

    QImage image;
    Rows rows = Rows::Failed;
    JOCTET *profile = nullptr;
    unsigned int profileLength = 0;
    if (readHeader(*decode)) {
        QImage::Format format = QImage::Format_Invalid;
        if (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) {
            info.out_color_space = JCS_GRAYSCALE;
            format = QImage::Format_Grayscale8;
        } else if (info.num_components == 3 &&
                   (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB)) {
            // Format_RGB32 is 0xffRRGGBB in a 32-bit word; the library fills X with 0xff.
            info.out_color_space =
                QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
            format = QImage::Format_RGB32;
        }
        info.scale_num = unsigned(eighths);
        info.scale_denom = 8;
        if (format != QImage::Format_Invalid && calculateSize(*decode) &&
            readProfile(*decode, &profile, &profileLength)) {
            const QSize decoded(int(info.output_width), int(info.output_height));
            const bool fits = fitTo.isValid() && !fitTo.isEmpty() &&
                              fitTo.width() <= decoded.width() &&
                              fitTo.height() <= decoded.height();
            // Opaque colour pixels are the same bytes in the premultiplied format a fitted
            // picture is drawn from, so no converted copy of it is ever made.
            if (fits && format == QImage::Format_RGB32)
                format = QImage::Format_ARGB32_Premultiplied;
            if (fits && fitTo != decoded) {
                image = newPicture(fitTo, format);
                if (!image.isNull()) {
                    const qsizetype stride = qsizetype(decoded.width()) * (image.depth() / 8);
                    std::vector<uchar> strip(size_t(stride) * kRowsAtOnce);
                    AreaScaler scaler(decoded, image);
                    rows = readRows(*decode, strip.data(), stride, &scaler, control);
                }
            } else {
                image = newPicture(decoded, format);
                if (!image.isNull())
                    rows = readRows(*decode, image.bits(), image.bytesPerLine(), nullptr, control);
            }
            if (rows != Rows::Read)
                image = QImage();
        }
    }
    jpeg_destroy_decompress(&info);
    if (rows == Rows::Stopped) {
        std::free(profile);
        throw Cancelled();
    }
    if (!image.isNull() && profile) {
        const QColorSpace space = QColorSpace::fromIccProfile(
            QByteArray::fromRawData(reinterpret_cast<const char *>(profile), int(profileLength)));
        if (space.isValid())
            image.setColorSpace(space);
    }
    std::free(profile);
    return image;
}

} // namespace vv
