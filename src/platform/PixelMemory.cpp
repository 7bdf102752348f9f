#include "platform/PixelMemory.h"

#include <cstring>
#include <new>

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

// A mapping of at least bytes whose start, returned in pixels, lies on a large-page boundary
// and whose whole large pages are advised to be large; null when the mapping fails.
Mapping *mapLarge(std::size_t bytes, uchar *&pixels)
{
    // One large page more than needed, so that the pixels can start on a large-page boundary.
    const std::size_t length = bytes + kLargePage;
    void *start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    const auto aligned =
        (reinterpret_cast<std::uintptr_t>(start) + kLargePage - 1) & ~(kLargePage - 1);
    pixels = reinterpret_cast<uchar *>(aligned);
    // Only advice: where large pages are off, or none is free, the pages are ordinary ones.
    madvise(pixels, bytes / kLargePage * kLargePage, MADV_HUGEPAGE);
    return new Mapping{start, length};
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
    uchar *pixels = nullptr;
    Mapping *mapping = mapLarge(std::size_t(bytes), pixels);
    if (!mapping)
        return clearedImage(size, format);
    QImage image(pixels, size.width(), size.height(), qsizetype(lineBytes), format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

ByteBlock::ByteBlock(std::size_t size)
{
    if (size >= kLeastBytes) {
        void *start = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (start != MAP_FAILED) {
            mapping = new Mapping{start, size};
            bytes = static_cast<uchar *>(start);
        }
    }
    if (!mapping)
        bytes = new (std::nothrow) uchar[size == 0 ? 1 : size];
}

ByteBlock::~ByteBlock()
{
    if (mapping)
        unmap(mapping);
    else
        delete[] bytes;
}

#else

QImage newPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return QImage();
    return clearedImage(size, format);
}

ByteBlock::ByteBlock(std::size_t size) : bytes(new (std::nothrow) uchar[size == 0 ? 1 : size]) {}

ByteBlock::~ByteBlock()
{
    delete[] bytes;
}

#endif

} // namespace vv
