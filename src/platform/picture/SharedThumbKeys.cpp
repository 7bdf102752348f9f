/*
 * Ties a shared thumbnail to its picture file by name and by embedded texts, and judges whether
 * one that was found will do. A path's bytes become a URI, whose hash names the thumbnail;
 * thumbKeys lists the same URI with the file's time and size as texts, and thumbKeysMatch later
 * compares them with the file's current state. The size thumbPictureSize reads back lets
 * thumbSharpEnough accept small pictures. The functions share only the constant key names.
 */
#include "platform/picture/SharedThumbKeys.h"

#include <QCryptographicHash>
#include <QImage>

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

namespace vv {

namespace {

const QString kUri = QStringLiteral("Thumb::URI");
const QString kMTime = QStringLiteral("Thumb::MTime");
const QString kSize = QStringLiteral("Thumb::Size");
const QString kWidth = QStringLiteral("Thumb::Image::Width");
const QString kHeight = QStringLiteral("Thumb::Image::Height");
const QString kSoftware = QStringLiteral("Software");

bool keptAsIs(unsigned char c)
{
    // Plain ASCII ranges, whatever the locale: a byte of 0x80 or above never passes, which keeps
    // the URI ASCII.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("/!$&'()*+,-.:=@_~").find(char(c)) != std::string_view::npos;
}

// A decimal integer and nothing else; nullopt otherwise.
std::optional<qint64> decimal(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // toLongLong alone would take "+12" and " 12"; both are refused here. "-5" passes, so callers
    // check the sign where it matters.
    if (!ok || text.isEmpty() || text.startsWith(u'+') || text.trimmed() != text)
        return std::nullopt;
    return value;
}

} // namespace

int thumbEdge(ThumbSize size)
{
    return size == ThumbSize::Normal ? 128 : 256;
}

QString thumbFolderName(ThumbSize size)
{
    return size == ThumbSize::Normal ? QStringLiteral("normal") : QStringLiteral("large");
}

QByteArray fileUri(const QByteArray &localPath)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray uri("file://");
    uri.reserve(uri.size() + localPath.size() * 3);
    for (const char ch : localPath) {
        // Where char is signed, byte 0xC3 would be negative and its shift would index before kHex;
        // unsigned, it gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (keptAsIs(c)) {
            uri.append(ch);
        } else {
            uri.append('%');
            uri.append(kHex[c >> 4]);
            uri.append(kHex[c & 0xF]);
        }
    }
    return uri;
}

QString thumbFileName(const QByteArray &uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

bool thumbKeysMatch(const QImage &thumbnail, const ThumbOriginal &original)
{
    if (thumbnail.text(kUri).toUtf8() != original.uri)
        return false;
    const std::optional<qint64> mtime = decimal(thumbnail.text(kMTime));
    if (!mtime || *mtime != original.mtime)
        return false;
    const QString size = thumbnail.text(kSize);
    if (size.isEmpty())
        return true;
    // A size that is present but no plain number refuses the thumbnail, unlike a missing one.
    const std::optional<qint64> bytes = decimal(size);
    return bytes && *bytes == original.size;
}

QList<std::pair<QString, QString>> thumbKeys(const ThumbOriginal &original, QSize picture)
{
    // The URI is ASCII: every other byte is written as %XX.
    QList<std::pair<QString, QString>> keys = {{kUri, QString::fromLatin1(original.uri)},
                                               {kMTime, QString::number(original.mtime)},
                                               {kSize, QString::number(original.size)}};
    // With the size unknown both keys are left out, and thumbPictureSize then gives an invalid
    // size.
    if (picture.isValid() && !picture.isEmpty()) {
        keys.append({kWidth, QString::number(picture.width())});
        keys.append({kHeight, QString::number(picture.height())});
    }
    keys.append({kSoftware, QStringLiteral("Vavevizez")});
    return keys;
}

QSize thumbPictureSize(const QImage &thumbnail)
{
    const std::optional<qint64> width = decimal(thumbnail.text(kWidth));
    const std::optional<qint64> height = decimal(thumbnail.text(kHeight));
    // The upper bound is checked while the values are still 64-bit, before the narrowing below.
    if (!width || !height || *width <= 0 || *height <= 0 || *width > INT_MAX || *height > INT_MAX)
        return {};
    return {int(*width), int(*height)};
}

QList<ThumbSize> thumbSizesFor(int edge)
{
    // Edge 100 gives both sizes, 200 only Large, and 300 an empty list.
    if (edge <= thumbEdge(ThumbSize::Normal))
        return {ThumbSize::Normal, ThumbSize::Large};
    if (edge <= thumbEdge(ThumbSize::Large))
        return {ThumbSize::Large};
    return {};
}

bool thumbSharpEnough(QSize thumb, ThumbSize size, int edge, QSize picture)
{
    const int limit = thumbEdge(size);
    if (thumb.isEmpty() || thumb.width() > limit || thumb.height() > limit)
        return false;
    int needed = edge;
    // A 90x60 picture asked at edge 256 needs only 90, so its 90x60 thumbnail passes; with the
    // picture's size unknown it fails.
    if (picture.isValid() && !picture.isEmpty())
        needed = std::min(needed, std::max(picture.width(), picture.height()));
    return std::max(thumb.width(), thumb.height()) >= needed;
}

} // namespace vv
