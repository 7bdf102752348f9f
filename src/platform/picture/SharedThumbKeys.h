#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <utility>

class QImage;

namespace vv {

// The sizes of the thumbnail cache that file managers and viewers share: a thumbnail of each
// size lives in a folder of its own and fits a square of its edge.
enum class ThumbSize { Normal, Large };

[[nodiscard]] int thumbEdge(ThumbSize size);           // 128, 256
[[nodiscard]] QString thumbFolderName(ThumbSize size); // "normal", "large"

// The file URI of an absolute local path given as the file system's bytes: "file://" and the
// path, every byte but letters, digits, "/" and !$&'()*+,-.:=@_~ written as %XX (upper-case
// hex). The desktop's own libraries write it the same way, so their thumbnails are found.
[[nodiscard]] QByteArray fileUri(const QByteArray &localPath);
// The name of a thumbnail of the file with that URI: the lower-case hex MD5 of the URI, ".png".
[[nodiscard]] QString thumbFileName(const QByteArray &uri);

// What a thumbnail must say about its picture file to stand for it.
struct ThumbOriginal {
    QByteArray uri;
    qint64 mtime = 0; // seconds since the epoch
    qint64 size = 0;  // bytes
    bool operator==(const ThumbOriginal &) const = default;
};
// True when the thumbnail's keys name this file as it is now: Thumb::URI equal, Thumb::MTime
// present and equal, Thumb::Size equal when present.
[[nodiscard]] bool thumbKeysMatch(const QImage &thumbnail, const ThumbOriginal &original);
// The keys of a thumbnail of original, with the picture's own size (as shown) when known: key
// and text, in the order they are written, all of them Latin-1.
[[nodiscard]] QList<std::pair<QString, QString>> thumbKeys(const ThumbOriginal &original,
                                                           QSize picture);
// The picture's own size as the thumbnail's keys give it; invalid when they do not.
[[nodiscard]] QSize thumbPictureSize(const QImage &thumbnail);

// The cache's sizes worth looking up for a preview fitted into a square of edge pixels, the
// smallest first: a thumbnail of a smaller size would show coarser than a decode of the file.
[[nodiscard]] QList<ThumbSize> thumbSizesFor(int edge);
// True when a thumbnail of pixel size thumb, found in the folder of size, shows as sharp in a
// square of edge pixels as a decode of the picture would: it fits the folder's square, and its
// longer side reaches edge, or the picture's own longer side when that is shorter (picture
// invalid: not known, so edge is asked for).
[[nodiscard]] bool thumbSharpEnough(QSize thumb, ThumbSize size, int edge, QSize picture);

} // namespace vv
