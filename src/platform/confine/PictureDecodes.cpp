#include "platform/confine/PictureDecodes.h"

#include "base/MessageName.h"

#include <utility>

namespace vv {

QString pictureLabel(const QString &path, const QString &label)
{
    if (!label.isEmpty())
        return label;
    return QString::fromUtf8("画像ファイル「%1」").arg(messageName(path));
}

QString pictureDecodeError(const QString &label, const QString &reason)
{
    return QString::fromUtf8("%1を読み込めません: %2").arg(label, reason);
}

Bitmap decodeForScreenHere(const QString &path, const QString &label,
                           const std::function<QSize(QSize)> &leastFor, const WorkControl *control)
{
    Bitmap bitmap = Bitmap::fromFileForDisplay(path, label, leastFor, {}, control);
    // A decoder that cannot scale as it reads gave the whole picture: it is kept at the pixels
    // the target needs. (One that scales gave at most a few more than those.)
    const QSize full = bitmap.fullSize();
    const QSize needed = leastFor(full);
    const QSize held = bitmap.size(); // a file's preview may be smaller than full
    if (!bitmap.isReduced() && !needed.isEmpty() &&
        qint64(held.width()) * held.height() > 2 * qint64(needed.width()) * needed.height()) {
        Bitmap shrunk;
        shrunk.drawScaled(bitmap, needed);
        shrunk.setFullSize(full);
        bitmap = std::move(shrunk);
    }
    return bitmap;
}

} // namespace vv
