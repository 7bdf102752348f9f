#include "platform/picture/SharedThumbnails.h"

#include "platform/files/FileStamp.h"
#include "platform/files/Paths.h"
#include "platform/picture/PngReading.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include <libdeflate.h>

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

void appendBigEndian32(QByteArray &out, quint32 value)
{
    for (const int shift : {24, 16, 8, 0})
        out.append(char((value >> shift) & 0xFF));
}

// A tEXt chunk of the key and text, or nothing when they cannot stand in one: a key of 1 to 79
// Latin-1 characters, a text in Latin-1 without NUL.
std::optional<QByteArray> textChunk(const QString &key, const QString &text)
{
    const auto latin1 = [](const QString &s) -> std::optional<QByteArray> {
        for (const QChar c : s)
            if (c.unicode() == 0 || c.unicode() > 0xFF)
                return std::nullopt;
        return s.toLatin1();
    };
    const std::optional<QByteArray> name = latin1(key);
    const std::optional<QByteArray> value = latin1(text);
    if (!name || !value || name->isEmpty() || name->size() > 79)
        return std::nullopt;
    QByteArray chunk;
    const QByteArray data = *name + '\0' + *value;
    appendBigEndian32(chunk, quint32(data.size()));
    chunk += "tEXt" + data;
    appendBigEndian32(chunk, quint32(libdeflate_crc32(0, chunk.constData() + 4, 4 + data.size())));
    return chunk;
}

// The thumbnail as a PNG file with texts, all of them tEXt chunks right after IHDR. Qt's writer
// puts a text of 40 characters or more in a zTXt chunk and one beyond Latin-1 in an iTXt chunk,
// while the desktop's readers take a thumbnail's keys from tEXt chunks alone: the pixels are
// written without texts, and the texts go in here. Empty when it cannot be made.
QByteArray thumbnailPng(const QImage &thumbnail, const QList<std::pair<QString, QString>> &texts)
{
    // The same pixels and colour space without the texts of the picture it was made from.
    QImage pixels(thumbnail.constBits(), thumbnail.width(), thumbnail.height(),
                  thumbnail.bytesPerLine(), thumbnail.format());
    pixels.setColorSpace(thumbnail.colorSpace());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(pixels))
        return {};
    // The signature, then IHDR: its length, type, 13 bytes and checksum.
    constexpr qsizetype kAfterHeader = 8 + 4 + 4 + 13 + 4;
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR" ||
        png.mid(8, 4) != QByteArray("\0\0\0\x0d", 4))
        return {};
    QByteArray chunks;
    for (const auto &[key, text] : texts) {
        const std::optional<QByteArray> chunk = textChunk(key, text);
        if (!chunk)
            return {};
        chunks += *chunk;
    }
    return png.insert(kAfterHeader, chunks);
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
    const QByteArray png = thumbnailPng(thumbnail, thumbKeys(original, pictureSize));
    if (png.isEmpty())
        return false;

    const QString place = joinPath(folder, thumbFolderName(size));
    if (!makePrivateFolder(place))
        return false;
    // A new file of the user's alone (QTemporaryFile makes it 0600 and never opens one that is
    // there already), renamed into place once it is whole.
    QTemporaryFile file(joinPath(place, QStringLiteral(".vavevizez-XXXXXX.png")));
    if (!file.open())
        return false;
    if (file.write(png) != png.size() || !file.flush())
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
