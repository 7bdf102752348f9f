#include "platform/SharedThumbnails.h"

#include "platform/FileStamp.h"
#include "platform/Paths.h"
#include "platform/PngReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace vv {

namespace {

// No thumbnail file is larger than this: one of the largest size is a quarter of a megabyte of
// pixels even stored uncompressed, and its texts are a few lines. A larger file (a vast text in
// it, say) is passed over on its size, before the reader allocates anything for it.
constexpr qint64 kLargestThumbnailFile = 4 * 1024 * 1024;

constexpr QFile::Permissions kPrivateFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

qint64 wholeSeconds(qint64 ms)
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// Makes folder and its missing parents, each new one private to the user. Folders already
// there are taken as they are: they are the user's.
bool makePrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    if (parent == folder || !makePrivateFolder(parent))
        return false;
    return QDir().mkdir(folder, kPrivateFolder) || QFileInfo(folder).isDir();
}

} // namespace

QString sharedThumbnailFolder()
{
#ifdef Q_OS_WIN
    return QString();
#else
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!QDir::isAbsolutePath(cache)) {
        const QString home = QDir::homePath();
        if (home.isEmpty())
            return QString();
        cache = joinPath(home, QStringLiteral(".cache"));
    }
    return joinPath(QDir::cleanPath(cache), QStringLiteral("thumbnails"));
#endif
}

std::optional<ThumbOriginal> thumbOriginalOf(const QString &path)
{
    const FileStamp stamp = fileStampOf(path);
    if (stamp.size < 0)
        return std::nullopt;
    return ThumbOriginal{fileUri(QFile::encodeName(path)), wholeSeconds(stamp.modifiedMs),
                         stamp.size};
}

QImage findSharedThumbnail(const QString &folder, const ThumbOriginal &original, int edge)
{
    if (folder.isEmpty())
        return QImage();
    const QString name = thumbFileName(original.uri);
    for (const ThumbSize size : thumbSizesFor(edge)) {
        const QString path = joinPath(joinPath(folder, thumbFolderName(size)), name);
        const QFileInfo info(path);
        // A file with a chunk that claims more than it holds is damaged, and the reader would
        // allocate what it claims (see PngReading.h).
        if (info.isSymLink() || !info.isFile() || info.size() > kLargestThumbnailFile ||
            pngReadableLength(path) != info.size())
            continue;
        QImageReader reader(path, "png");
        reader.setDecideFormatFromContent(false);
        // The pixel size is checked before the pixels are read: a huge picture planted here is
        // never decoded.
        const QSize stored = reader.size();
        const int limit = thumbEdge(size);
        if (!stored.isValid() || stored.isEmpty() || stored.width() > limit ||
            stored.height() > limit)
            continue;
        const QImage thumbnail = reader.read();
        if (thumbnail.isNull() || !thumbKeysMatch(thumbnail, original) ||
            !thumbSharpEnough(thumbnail.size(), size, edge, thumbPictureSize(thumbnail)))
            continue;
        return thumbnail;
    }
    return QImage();
}

bool keepSharedThumbnail(const QString &folder, const ThumbOriginal &original, ThumbSize size,
                         const QImage &picture, QSize pictureSize)
{
    if (folder.isEmpty() || picture.isNull())
        return false;
    const int limit = thumbEdge(size);
    QImage thumbnail =
        picture.width() > limit || picture.height() > limit
            ? picture.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
    thumbnail = thumbnail.convertToFormat(QImage::Format_ARGB32);
    setThumbKeys(thumbnail, original, pictureSize);

    const QString place = joinPath(folder, thumbFolderName(size));
    if (!makePrivateFolder(place))
        return false;
    // A new file of the user's alone (QTemporaryFile makes it 0600 and never opens one that is
    // there already), renamed into place once it is whole.
    QTemporaryFile file(joinPath(place, QStringLiteral(".vavevizez-XXXXXX.png")));
    if (!file.open())
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(thumbnail) || !file.flush())
        return false;
    file.close();
    std::error_code failed;
    std::filesystem::rename(
        QFile::encodeName(file.fileName()).toStdString(),
        QFile::encodeName(joinPath(place, thumbFileName(original.uri))).toStdString(), failed);
    if (failed)
        return false;
    file.setAutoRemove(false);
    return true;
}

} // namespace vv
