// The quick PNG path on any bytes: it never reads or writes outside the file and the picture,
// and whatever it decodes, Qt's PNG reader decodes to the same picture.
#include "platform/QuickPng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr qint64 kPeakBytes = 64LL * 1024 * 1024;
    const QByteArrayView file(data, qsizetype(size));
    const QImage quick = vv::decodeQuickPng(file, kPeakBytes);
    if (quick.isNull())
        return 0;
    QByteArray bytes = file.toByteArray();
    QBuffer buffer(&bytes);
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
