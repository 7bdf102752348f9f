/*
 * Probes an entry's first bytes with Qt's image reader, throwing Error when no format is
 * recognised, else returning the image allocation limit.
 */
#include "platform/picture/PictureCopy.h"

#include "base/Error.h"
#include "platform/picture/Bitmap.h"

#include <QBuffer>
#include <QImageReader>

namespace vv {

CopyBound pictureCopyBound(const QString &label)
{
    // Captures label by value, as the returned function can outlive the caller's string.
    return [label](QByteArrayView head) -> quint64 {
        ensureImageDecodingSetUp();
        QByteArray bytes = head.toByteArray();
        // The buffer points at bytes without copying, so bytes must outlive it.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The format is told by content, as the decode tells it.
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        if (reader.format().isEmpty())
            throw Error(
                QString::fromUtf8("%1を読み込めません: %2").arg(label, reader.errorString()));
        return quint64(imageAllocationLimitBytes());
    };
}

} // namespace vv
