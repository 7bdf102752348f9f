#include "platform/picture/PixelMemory.h"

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

// Below this a picture is left to QImage's own allocation, cleared.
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

// A mapping of bytes whose pages are all made present, and zero, before it is returned: the
// system fills them in one pass instead of one fault per page as they are first written. Null
// when the mapping fails.
Mapping *mapPresent(std::size_t bytes)
{
    void *start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    return new Mapping{start, bytes};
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
        bytes > std::uint64_t(std::numeric_limits<qsizetype>::max()))
        return clearedImage(size, format);
    Mapping *mapping = mapPresent(std::size_t(bytes));
    if (!mapping)
        return clearedImage(size, format);
    QImage image(static_cast<uchar *>(mapping->start), size.width(), size.height(),
                 qsizetype(lineBytes), format, unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

ByteBlock::ByteBlock(std::size_t size)
{
    if (size >= kLeastBytes) {
        if (auto *present = mapPresent(size)) {
            mapping = present;
            bytes = static_cast<uchar *>(present->start);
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
