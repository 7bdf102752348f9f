/*
 * Finds how much of a PNG can be read before a chunk overruns the file, and presents that much as
 * a read-only device. The walk reads just the eight-byte chunk headers, seeking over data and
 * checksums. The device takes the length as given and checks no chunks itself.
 */
#include "platform/PngReading.h"

#include "platform/PngFormat.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace vv {

namespace {

class FilePrefix : public QIODevice {
public:
    FilePrefix(const QString &path, qint64 length) : file(path), length(length) {}

    bool open(OpenMode mode) override
    {
        if ((mode & WriteOnly) || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return false;
        return QIODevice::open(ReadOnly | Unbuffered);
    }
    void close() override
    {
        QIODevice::close();
        file.close();
    }
    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return length; }
    bool seek(qint64 pos) override
    {
        // Moves both positions together, because readData counts what is left from the inner
        // file's position; length itself is a valid target.
        return pos >= 0 && pos <= length && QIODevice::seek(pos) && file.seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = length - file.pos();
        if (left <= 0)
            return 0;
        return file.read(data, std::min(maxSize, left));
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile file;
    qint64 length;
};

} // namespace

qint64 pngReadableLength(const QString &path)
{
    // Unbuffered: a buffered file would read ahead 16 KB at every chunk header it seeks to.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    const qint64 size = file.size();
    std::uint8_t head[8];
    if (file.read(reinterpret_cast<char *>(head), sizeof head) != qint64(sizeof head) ||
        std::memcmp(head, png::kSignature, sizeof head) != 0)
        return size;
    for (qint64 at = sizeof head; size - at >= 8;) {
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(head), 8) != 8)
            return at;
        const qint64 length = png::bigEndian32(head);
        // Twelve bytes go to length, type and checksum: in a 100-byte file, a chunk at 33 may
        // claim 55, while 56 returns 33. With under 12 bytes left the right side is negative, so
        // even an empty chunk fails.
        if (length > size - at - 12)
            return at;
        if (png::isChunkType(head + 4, "IEND"))
            break;
        at += length + 12;
    }
    return size;
}

std::unique_ptr<QIODevice> filePrefix(const QString &path, qint64 length)
{
    return std::make_unique<FilePrefix>(path, length);
}

} // namespace vv
