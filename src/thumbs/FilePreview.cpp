#include "thumbs/FilePreview.h"

#include "platform/confine/PictureDecodes.h"
#include "platform/picture/SharedThumbnails.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vv {

namespace {

// picture fitted into a square of edge pixels, never enlarged; the fit is that of whole, the
// picture's own size, when known, so a preview made through a larger decode has the size a
// direct decode would have.
QImage fitted(const QImage &picture, int edge, QSize whole)
{
    const QSize box(edge, edge);
    const QSize from = whole.isValid() && !whole.isEmpty() ? whole : picture.size();
    if (from.width() <= edge && from.height() <= edge && picture.size() == from)
        return picture;
    QSize target = from.width() > edge || from.height() > edge
                       ? from.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                       : from;
    if (target == picture.size())
        return picture;
    return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool keptOut(const QString &path, const QStringList &folders)
{
    const auto inAny = [&folders](const QString &file) {
        return std::any_of(folders.begin(), folders.end(),
                           [&file](const QString &folder) { return isInFolder(file, folder); });
    };
    if (inAny(path))
        return true;
    // Reached through a link, the file may still be one of theirs.
    const QString real = QFileInfo(path).canonicalFilePath();
    return !real.isEmpty() && real != path && inAny(real);
}

} // namespace

bool isInFolder(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString file = QDir::cleanPath(path);
    QString base = QDir::cleanPath(folder);
    if (!base.endsWith(u'/'))
        base += u'/';
    return file.startsWith(base);
}

Bitmap filePreview(const QString &path, int edge, const PreviewCache &cache)
{
    const QSize box(edge, edge);
    std::optional<ThumbOriginal> original;
    if (!cache.folder.isEmpty()) {
        QStringList folders = cache.keptOut;
        folders.append(cache.folder);
        for (const QString &folder : QStringList(folders)) {
            const QString real = QFileInfo(folder).canonicalFilePath();
            if (!real.isEmpty())
                folders.append(real);
        }
        if (!keptOut(path, folders))
            original = thumbOriginalOf(path);
    }
    if (!original)
        return decodeThumbnail(path, box);

    const QImage found = findSharedThumbnail(cache.folder, *original, edge);
    if (!found.isNull())
        return Bitmap(fitted(found, edge, QSize()));

    // One decode serves the slot and the cache: fitted into the larger of the two squares, which
    // costs a JPEG no more, as its decoder scales by eighths.
    const int normal = thumbEdge(ThumbSize::Normal);
    const int large = thumbEdge(ThumbSize::Large);
    const int decodeEdge = edge <= normal ? normal : std::max(edge, large);
    const Bitmap decoded = decodeThumbnail(path, {decodeEdge, decodeEdge});
    if (thumbOriginalOf(path) == original) {
        keepSharedThumbnail(cache.folder, *original, ThumbSize::Normal, decoded.image(),
                            decoded.fullSize());
        if (edge > normal)
            keepSharedThumbnail(cache.folder, *original, ThumbSize::Large, decoded.image(),
                                decoded.fullSize());
    }
    return Bitmap(fitted(decoded.image(), edge, decoded.fullSize()));
}

} // namespace vv
