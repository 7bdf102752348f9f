#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace vv {

// A picture in memory: a small value class over QImage. Empty (0 by 0) when default-made.
class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(QImage image);

    // Decodes a file, the format chosen by content, EXIF orientation applied. Throws vv::Error
    // naming the file when it is not a regular file, cannot be read, is not a picture, or would
    // need more memory than the allocation limit allows.
    [[nodiscard]] static Bitmap fromFile(const QString &path);
    // The same, with label naming the picture in messages in place of the file's path (a copy
    // of an archive entry is named by its archive and entry).
    [[nodiscard]] static Bitmap fromFile(const QString &path, const QString &label);
    // Decodes a file fitted into box without enlarging it, letting the decoder scale as it reads.
    [[nodiscard]] static Bitmap thumbnailFromFile(const QString &path, QSize box);

    [[nodiscard]] QSize size() const { return img.size(); }
    [[nodiscard]] int width() const { return img.width(); }
    [[nodiscard]] int height() const { return img.height(); }
    [[nodiscard]] bool isEmpty() const
    {
        return img.isNull() || img.width() <= 0 || img.height() <= 0;
    }
    [[nodiscard]] const QImage &image() const { return img; }

    // Gives the bitmap a new size; the pixels are reallocated only when the size changes. An empty
    // size makes it empty.
    void setSize(QSize size);
    // Fills every pixel with colour (transparent by default).
    void clear(const QColor &colour = Qt::transparent);
    // Draws the whole source into the whole bitmap with smooth interpolation, after clearing it
    // to transparent so nothing of the previous content shows through transparent areas.
    void drawScaled(const Bitmap &source);
    // Turns the picture by a multiple of 90 degrees (positive: clockwise); width and height swap
    // for odd quarter turns. Exact: no pixel is resampled.
    void rotate(int degrees);
    // Saves with the encoder chosen by the file extension; throws vv::Error naming the file.
    void save(const QString &path) const;

private:
    QImage img;
};

// Raises the decoders' allocation limit to a bound taken from the machine's memory (at least
// 1 GiB, at most half of physical memory); QT_IMAGEIO_MAXALLOC, in megabytes, overrides it.
// Called once at start-up and by tests.
void applyImageAllocationLimit();
// The limit in force, in bytes.
[[nodiscard]] qint64 imageAllocationLimitBytes();

} // namespace vv
