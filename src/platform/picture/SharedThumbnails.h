#pragma once

#include "platform/picture/SharedThumbKeys.h"

#include <QImage>
#include <QString>

#include <optional>

namespace vv {

// The folder of the thumbnail cache the desktop's file managers and viewers share:
// $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails when that variable is unset or not an
// absolute path. Empty where the desktop keeps no such cache (Windows).
[[nodiscard]] QString sharedThumbnailFolder();

// What a thumbnail records of the picture file at path (an absolute path); nullopt when there
// is no regular file there.
[[nodiscard]] std::optional<ThumbOriginal> thumbOriginalOf(const QString &path);

// Looks the picture file described by original up in the shared cache below folder and returns
// a thumbnail that shows as sharp as a decode fitted into a square of edge pixels (see
// thumbSharpEnough), the smallest size first; a null image when there is none. Only a regular
// PNG file whose keys match the file as it is now is taken: anything else there (damaged,
// stale, of another file, too large for its folder, a link) is passed over, never trusted.
// Safe on any thread.
[[nodiscard]] QImage findSharedThumbnail(const QString &folder, const ThumbOriginal &original,
                                         int edge);

// Keeps a thumbnail of the given size in the shared cache below folder, made from picture (a
// decode of the file at least as large as the size's square, or the file's whole picture):
// picture fitted into the square, never enlarged, as an RGBA PNG carrying the keys of original
// and the picture's own size pictureSize, each in a tEXt chunk as the desktop's readers want
// them, and none of the picture's own texts. Missing folders are made private to the user (0700);
// the file is written private (0600) under a temporary name in its folder and renamed over the
// old one, so a reader never sees half a thumbnail and a link there is replaced, never written
// through. False when it could not be kept (the cache is simply left as it was). Safe on any
// thread.
bool keepSharedThumbnail(const QString &folder, const ThumbOriginal &original, ThumbSize size,
                         const QImage &picture, QSize pictureSize);

} // namespace vv
