#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>

namespace vv {

// A new picture of this size and format for a decoder to fill, every byte zero: a decoder that
// skips pixels (a run-length BMP's jumps and line ends) leaves them as the first palette entry
// or transparent black, never as stale memory whose bytes could index past a short palette.
// A large one (on Linux) is mapped with all its pages made present at once: a 24 MB picture
// then takes no page fault instead of six thousand, which were most of what the first write to
// it cost, and a decode on another thread no longer waits, fault after fault, for the lock
// that a start-up's library loading holds on the process's memory map. Ordinary pages, not
// large ones: under a hypervisor a fresh large page now and then costs many times its size in
// time. Everywhere else, and when the mapping fails, it is a plain QImage, cleared. Null when
// the size is empty or memory is short.
[[nodiscard]] QImage newPicture(QSize size, QImage::Format format);

// A block of bytes for a decoder's own use, a whole file read at once say; a large one is mapped
// as a large picture is. Its bytes are not cleared (a mapped one's are zero); data() is null
// when memory is short.
class ByteBlock {
public:
    explicit ByteBlock(std::size_t bytes);
    ~ByteBlock();
    ByteBlock(const ByteBlock &) = delete;
    ByteBlock &operator=(const ByteBlock &) = delete;

    [[nodiscard]] uchar *data() const { return bytes; }

private:
    uchar *bytes = nullptr;
    void *mapping = nullptr; // where the block was mapped whole, else null
};

} // namespace vv
