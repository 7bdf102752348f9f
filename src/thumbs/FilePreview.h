#pragma once

// The strip's previews of picture files. It touches no widget, but it holds the strip's own
// rules (slot size, which cache a preview may come from), so it lives with the strip; the cache
// itself is in the picture room.

#include "platform/picture/Bitmap.h"

#include <QString>
#include <QStringList>

namespace vv {

// Where the strip's previews of picture files may come from and go to.
struct PreviewCache {
    QString folder; // the shared thumbnail cache; empty: previews are only decoded
    // Folders whose files are never looked up in the cache nor kept there: the scratch folder,
    // whose copies are gone a moment later, and the cache itself. Absolute paths.
    QStringList keptOut;
};

// A preview of the picture file at path (an absolute path) fitted into a square of edge pixels,
// proportions kept, never enlarged. Taken from the shared cache when that holds a thumbnail of
// the file as it is now, sharp enough for edge; otherwise decoded from the file, and the
// decode kept in the cache as its normal thumbnail (and its large one when edge is larger than
// a normal one), unless the file changed while it was read. Safe on any thread. Throws as
// Bitmap::thumbnailFromFile when the file cannot be decoded.
[[nodiscard]] Bitmap filePreview(const QString &path, int edge, const PreviewCache &cache);

// True when path lies in folder or below it (a lexical test on cleaned absolute paths).
[[nodiscard]] bool isInFolder(const QString &path, const QString &folder);

} // namespace vv
