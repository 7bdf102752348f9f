#include "platform/picture/PngReading.h"

#include "platform/picture/PngFormat.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vv {

namespace {

// The texts Qt's reader is given of a file, in all: a few lines of title, author and comment
// are kilobytes. The reader copies each text several times over as it reads it, so the texts
// past this are left out of what it reads.
constexpr qint64 kMostTextBytes = 1024 * 1024;
// A file whose texts are left out in more places than this is read only up to there.
constexpr std::size_t kMostLeftOut = 4096;

bool isText(const std::uint8_t *type)
{
    return png::isChunkType(type, "tEXt") || png::isChunkType(type, "zTXt") ||
           png::isChunkType(type, "iTXt");
}

// The file's first length bytes, the ranges left out skipped over: what is read at pos comes
// from the file at pos plus the bytes of the ranges left out before it.
class FileView : public QIODevice {
public:
    FileView(const QString &path, PngReadable readable)
        : file(path), leftOut(std::move(readable.leftOut))
    {
        length = readable.length;
        for (const auto &[from, to] : leftOut)
            length -= to - from;
    }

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
        if (pos < 0 || pos > length || !QIODevice::seek(pos))
            return false;
        at = pos;
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && at < length) {
            // Where at lies in the file, and how far the bytes go on there unbroken.
            qint64 place = at;
            qint64 end = length;
            qint64 shift = 0;
            for (const auto &[from, to] : leftOut) {
                if (from - shift > at) {
                    end = from - shift;
                    break;
                }
                shift += to - from;
            }
            place = at + shift;
            const qint64 want = std::min(maxSize - done, end - at);
            if (!file.seek(place))
                return done > 0 ? done : -1;
            const qint64 got = file.read(data + done, want);
            if (got <= 0)
                return done > 0 ? done : got;
            done += got;
            at += got;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile file;
    std::vector<std::pair<qint64, qint64>> leftOut;
    qint64 length = 0;
    qint64 at = 0;
};

} // namespace

PngReadable pngReadable(const QString &path)
{
    PngReadable readable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return readable;
    const qint64 size = file.size();
    readable.length = size;
    std::uint8_t head[8];
    if (file.read(reinterpret_cast<char *>(head), sizeof head) != qint64(sizeof head) ||
        std::memcmp(head, png::kSignature, sizeof head) != 0)
        return readable;
    qint64 texts = 0;
    for (qint64 at = sizeof head; size - at >= 8;) {
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(head), 8) != 8) {
            readable.length = at;
            break;
        }
        const qint64 length = png::bigEndian32(head);
        if (length > size - at - 12) {
            readable.length = at;
            break;
        }
        if (png::isChunkType(head + 4, "IEND"))
            break;
        const qint64 next = at + length + 12;
        if (isText(head + 4) && (texts += length) > kMostTextBytes) {
            if (!readable.leftOut.empty() && readable.leftOut.back().second == at) {
                readable.leftOut.back().second = next;
            } else if (readable.leftOut.size() == kMostLeftOut) {
                readable.length = at;
                break;
            } else {
                readable.leftOut.emplace_back(at, next);
            }
        }
        at = next;
    }
    return readable;
}

qint64 pngReadableLength(const QString &path)
{
    return pngReadable(path).length;
}

std::unique_ptr<QIODevice> pngView(const QString &path, PngReadable readable)
{
    return std::make_unique<FileView>(path, std::move(readable));
}

} // namespace vv
