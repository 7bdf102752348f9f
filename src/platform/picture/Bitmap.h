#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace vv {

class WorkControl;

// A picture in memory: a small value class over QImage. Empty (0 by 0) when default-made.
class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(QImage image);

    // Decodes a file, the format chosen by content, EXIF orientation applied. Throws vv::Error
    // naming the file when it is not a regular file, cannot be read, is not a picture, or would
    // need more memory at once than the whole decode budget (see DecodeBudget.h), which every
    // decode here reserves from before it allocates; a PNG that the reader could not decode
    // within it comes streamed, in 32-bit colour, when that fits.
    [[nodiscard]] static Bitmap fromFile(const QString &path);
    // The same, with label naming the picture in messages in place of the file's path (a copy
    // of an archive entry is named by its archive and entry).
    [[nodiscard]] static Bitmap fromFile(const QString &path, const QString &label);
    // Decodes a file for the screen: a decoder that can scale while it reads (JPEG: by eighths,
    // 1/8 to 7/8, in its DCT) delivers the smallest of those scales that still gives at least
    // leastFor(full size) pixels in width and height; every other format is decoded in full.
    // fullSize() keeps the picture's own size as its header gives it. Errors as fromFile.
    //
    // fitFor, when given, names the size the picture is shown at (from its full size, both as
    // shown): a decoder that can shrink the picture while it reads (a JPEG or PNG of the common
    // kinds) delivers it at that size, never holding more of it; any other decode is as above.
    // Without it, a PNG of the common kinds shown smaller than its own size is shrunk as it is
    // read to leastFor(full size).
    // control, when given, can stop a decode that stops between rows (see decodeQuickJpeg): it
    // then throws Cancelled.
    [[nodiscard]] static Bitmap fromFileForDisplay(const QString &path, const QString &label,
                                                   const std::function<QSize(QSize)> &leastFor,
                                                   const std::function<QSize(QSize)> &fitFor = {},
                                                   const WorkControl *control = nullptr);
    // Decodes a file fitted into box without enlarging it, letting the decoder scale as it reads.
    // fullSize() keeps the picture's own size, as shown, when its header gives it.
    [[nodiscard]] static Bitmap thumbnailFromFile(const QString &path, QSize box);

    [[nodiscard]] QSize size() const { return img.size(); }
    [[nodiscard]] int width() const { return img.width(); }
    [[nodiscard]] int height() const { return img.height(); }
    [[nodiscard]] bool isEmpty() const
    {
        return img.isNull() || img.width() <= 0 || img.height() <= 0;
    }
    [[nodiscard]] const QImage &image() const { return img; }
    // The picture's own size: larger than size() when it was decoded at a reduced scale, or
    // when it is shown by the preview its file carries (a camera RAW file).
    [[nodiscard]] QSize fullSize() const { return full.isValid() ? full : img.size(); }
    // True when a decode for a larger size would give more pixels: decoded at a reduced scale,
    // and not a file's preview, which is as large as it comes.
    [[nodiscard]] bool isReduced() const
    {
        return full.isValid() && full != img.size() && !filePreview;
    }
    // Records that this bitmap shows, resized, a picture of the given full size.
    void setFullSize(QSize size) { full = size; }

    // Fills every pixel with colour (transparent by default).
    void clear(const QColor &colour = Qt::transparent);
    // Becomes the whole source scaled smoothly to size, with premultiplied alpha: transparent
    // where the source is, nothing of the previous content showing through. An empty size
    // makes it empty; an empty source leaves it as it is.
    void drawScaled(const Bitmap &source, QSize size);
    // Turns the picture by a multiple of 90 degrees (positive: clockwise); width and height swap
    // for odd quarter turns. Exact: no pixel is resampled.
    void rotate(int degrees);
    // Saves with the encoder chosen by the file extension; throws vv::Error naming the file.
    void save(const QString &path) const;

private:
    QImage img;
    QSize full;               // the picture's own size, when decoded at a reduced scale
    bool filePreview = false; // shown by its file's preview, as large as the file offers
};

// Raises the decoders' allocation limit to a bound taken from the machine's memory (at least
// 1 GiB, at most half of physical memory); QT_IMAGEIO_MAXALLOC, in megabytes, overrides it.
// Sets it anew at every call: for tests that change the environment.
void applyImageAllocationLimit();
// Sets the limit, and makes the image format plugins linked into the program, once, at the first
// call from any thread; later calls leave both as they are. A plugin's one object is made
// unguarded on first use, so it must be made before two threads can decode at once. The program
// calls it before any thread can decode; every decode calls it too, for programs that decode
// without having called it (tests).
void ensureImageDecodingSetUp();
// The limit in force, in bytes.
[[nodiscard]] qint64 imageAllocationLimitBytes();

} // namespace vv
