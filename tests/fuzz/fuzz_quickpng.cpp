// The quick PNG path on any bytes: it never reads or writes outside the file and the picture,
// and whatever it decodes, Qt's PNG reader decodes to the same picture. Odd inputs have their
// chunks' checksums put right first, so that mutations get past the checksum to the pixels.
#include "platform/QuickPng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <libdeflate.h>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr qint64 kPeakBytes = 64LL * 1024 * 1024;
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size % 2)
        fixChecksums(input);
    const QByteArrayView file(input);
    const QImage quick = vv::decodeQuickPng(file, kPeakBytes);
    if (quick.isNull())
        return 0;
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage expected;
    if (!reader.read(&expected))
        std::abort(); // decoded here, refused by the reader
    if (expected.format() != quick.format() || expected.size() != quick.size() ||
        expected.colorTable() != quick.colorTable() ||
        expected.colorSpace() != quick.colorSpace())
        std::abort();
    const qsizetype bytesPerRow = (qsizetype(quick.width()) * quick.depth() + 7) / 8;
    for (int y = 0; y < quick.height(); ++y)
        if (std::memcmp(quick.constScanLine(y), expected.constScanLine(y), size_t(bytesPerRow)))
            std::abort();
    return 0;
}
