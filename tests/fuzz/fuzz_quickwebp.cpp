// The quick WebP path on any bytes: it never reads or writes outside the file and the picture,
// it gives a picture exactly when Qt's WebP reader does, and then the reader's; shrunk for the
// screen, it gives the size asked for.
#include "platform/picture/QuickWebp.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QTemporaryFile>

#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// What the fuzzer lets one decode hold: a picture of some millions of pixels.
constexpr qint64 kPeakBytes = 64LL * 1024 * 1024;

QString fileOf(const QByteArray &input)
{
    static QTemporaryFile *const file = [] {
        auto *made = new QTemporaryFile;
        if (!made->open())
            std::abort();
        return made;
    }();
    if (!file->resize(0) || !file->seek(0) || file->write(input) != input.size() || !file->flush())
        std::abort();
    return file->fileName();
}

QImage readerPicture(QByteArray &input)
{
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "webp");
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = fileOf(input);
    const qint64 peak = vv::quickWebpPeakBytes(path);
    if (peak < 0 || peak > kPeakBytes)
        return 0;
    const QImage quick = vv::decodeQuickWebp(path);
    const QImage expected = readerPicture(input);
    if (quick.isNull() != expected.isNull())
        std::abort(); // one of the two decodes what the other refuses
    if (quick.isNull())
        return 0;
    if (expected.format() != quick.format() || expected.size() != quick.size() ||
        expected.colorSpace() != quick.colorSpace())
        std::abort();
    // An animation without alpha leaves the canvas around its first frame as the reader's
    // memory happened to hold it: only the frame is compared there.
    QRect compared(QPoint(0, 0), quick.size());
    const WebPData whole{data, size};
    if (WebPDemuxer *demuxer = WebPDemux(&whole)) {
        const std::uint32_t flags = WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS);
        WebPIterator frame;
        if ((flags & ANIMATION_FLAG) && !(flags & ALPHA_FLAG) &&
            WebPDemuxGetFrame(demuxer, 1, &frame)) {
            compared = QRect(frame.x_offset, frame.y_offset, frame.width, frame.height);
            WebPDemuxReleaseIterator(&frame);
        }
        WebPDemuxDelete(demuxer);
    }
    for (int y = compared.top(); y <= compared.bottom(); ++y)
        if (std::memcmp(quick.constScanLine(y) + compared.left() * 4,
                        expected.constScanLine(y) + compared.left() * 4,
                        size_t(compared.width()) * 4))
            std::abort();
    // Shrunk to a third (at most 64 pixels a side) as it is decoded.
    const QSize fit = QSize(std::min(quick.width() / 3, 64), std::min(quick.height() / 3, 64))
                          .expandedTo(QSize(1, 1));
    const QImage shrunk = vv::decodeQuickWebp(path, fit);
    if (shrunk.isNull() || (shrunk.size() != fit && shrunk.size() != quick.size()))
        std::abort();
    return 0;
}
