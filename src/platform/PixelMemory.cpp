#include "platform/PixelMemory.h"

#include <cstring>

#ifdef __linux__
#include <sys/mman.h>

#include <cstdint>
#include <limits>
#endif

namespace vv {

namespace {

// A picture of QImage's own allocation, its bytes zero like those of a fresh mapping.
QImage clearedImage(QSize size, QImage::Format format)
{
    QImage image(size, format);
    if (!image.isNull())
        std::memset(image.bits(), 0, std::size_t(image.sizeInBytes()));
    return image;
}

} // namespace

#ifdef __linux__

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
// Below this a picture gains little: a few large pages at most, and more of it in the edges.
constexpr std::size_t kLeastBytes = std::size_t(4) << 20;

struct Mapping {
    void *start;
    std::size_t length;
};

void unmap(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}

} // namespace

QImage newPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // The scan line length QImage itself would use: 32-bit aligned.
    const std::uint64_t lineBytes = ((std::uint64_t(size.width()) * std::uint64_t(depth) + 31) >> 5)
                                    << 2;
    const std::uint64_t bytes = lineBytes * std::uint64_t(size.height());
    // Pictures of under a byte per pixel are small: QImage's own allocation does.
    if (depth < 8 || bytes < kLeastBytes ||
        bytes > std::uint64_t(std::numeric_limits<qsizetype>::max()) - kLargePage)
        return clearedImage(size, format);
    // One large page more than needed, so that the pixels can start on a large-page boundary.
    const std::size_t length = std::size_t(bytes) + kLargePage;
    void *start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return clearedImage(size, format);
    const auto aligned =
        (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
    auto *pixels = reinterpret_cast<uchar *>(aligned);
    // Only advice: where large pages are off, or none is free, the pages are ordinary ones.
    madvise(pixels, std::size_t(bytes) / kLargePage * kLargePage, MADV_HUGEPAGE);
    auto *mapping = new Mapping{start, length};
    QImage image(pixels, size.width(), size.height(), qsizetype(lineBytes), format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

#else

QImage newPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    return clearedImage(size, format);
}

#endif

} // namespace vv
