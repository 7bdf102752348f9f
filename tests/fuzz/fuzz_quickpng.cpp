// The quick PNG paths on any bytes: they never read or write outside the file and the picture,
// and whatever they decode, Qt's PNG reader decodes to the same picture (the streamed path's
// shrunk as it shrinks it). Odd inputs have their chunks' checksums put right first, so that
// mutations get past the checksum to the pixels.
#include "platform/picture/AreaScaler.h"
#include "platform/picture/FittedPng.h"
#include "platform/picture/QuickPng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryFile>

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void fixChecksums(QByteArray &png)
{
    qsizetype at = 8;
    while (png.size() - at >= 12) {
        const auto *p = reinterpret_cast<const std::uint8_t *>(png.constData()) + at;
        const std::uint32_t length = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                                     (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        if (length > std::uint32_t(png.size() - at - 12))
            return;
        const std::uint32_t crc = std::uint32_t(libdeflate_crc32(0, p + 4, length + 4));
        char *out = png.data() + at + 8 + length;
        out[0] = char(crc >> 24);
        out[1] = char(crc >> 16);
        out[2] = char(crc >> 8);
        out[3] = char(crc);
        at += qsizetype(length) + 12;
    }
}

// The reader's picture of input, or null.
QImage readerPicture(QByteArray &input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage expected;
    if (!reader.read(&expected))
        return QImage();
    return expected;
}

// The streamed path, fitted to a third of the header's size (at most 64 pixels a side): what
// it decodes is the reader's picture, premultiplied and shrunk.
void checkStreamed(QByteArray &input)
{
    static QTemporaryFile *const file = [] {
        auto *made = new QTemporaryFile;
        if (!made->open())
            std::abort();
        return made;
    }();
    if (!file->resize(0) || !file->seek(0) || file->write(input) != input.size() || !file->flush())
        std::abort();
    // The header's size, where there is one.
    QSize claimed(1, 1);
    if (input.size() >= 24) {
        const auto *p = reinterpret_cast<const std::uint8_t *>(input.constData()) + 16;
        const auto side = [](const std::uint8_t *q) {
            return std::min<std::uint32_t>((std::uint32_t(q[0]) << 24) |
                                               (std::uint32_t(q[1]) << 16) |
                                               (std::uint32_t(q[2]) << 8) | q[3],
                                           1u << 30);
        };
        claimed = QSize(int(side(p)), int(side(p + 4)));
    }
    const QSize fit = QSize(std::min(claimed.width() / 3, 64), std::min(claimed.height() / 3, 64))
                          .expandedTo(QSize(1, 1));
    const QImage fitted = vv::decodeFittedPng(file->fileName(), fit);
    if (fitted.isNull())
        return;
    if (fitted.size() != fit)
        std::abort();
    // The reader is asked only about pictures it decodes in a moment.
    if (qint64(claimed.width()) * claimed.height() > 4 * 1024 * 1024)
        return;
    const QImage expected = readerPicture(input);
    if (expected.isNull())
        std::abort(); // decoded here, refused by the reader
    // A 16-bit picture is brought to 8 bits a sample as Qt brings it, then premultiplied.
    const QImage premultiplied = expected.convertToFormat(QImage::Format_ARGB32)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage shrunk(fit, QImage::Format_ARGB32_Premultiplied);
    vv::AreaScaler scaler(premultiplied.size(), shrunk);
    for (int y = 0; y < premultiplied.height(); ++y)
        scaler.addRow(premultiplied.constScanLine(y));
    if (fitted.colorSpace() != expected.colorSpace())
        std::abort();
    for (int y = 0; y < fit.height(); ++y)
        if (std::memcmp(fitted.constScanLine(y), shrunk.constScanLine(y), size_t(fit.width()) * 4))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr qint64 kPeakBytes = 64LL * 1024 * 1024;
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size % 2)
        fixChecksums(input);
    checkStreamed(input);
    const QByteArrayView file(input);
    const QImage quick = vv::decodeQuickPng(file, kPeakBytes);
    if (quick.isNull())
        return 0;
    const QImage expected = readerPicture(input);
    if (expected.isNull())
        std::abort(); // decoded here, refused by the reader
    if (expected.format() != quick.format() || expected.size() != quick.size() ||
        expected.colorTable() != quick.colorTable() || expected.colorSpace() != quick.colorSpace())
        std::abort();
    const qsizetype bytesPerRow = (qsizetype(quick.width()) * quick.depth() + 7) / 8;
    for (int y = 0; y < quick.height(); ++y)
        if (std::memcmp(quick.constScanLine(y), expected.constScanLine(y), size_t(bytesPerRow)))
            std::abort();
    return 0;
}
