#include "base/PictureNames.h"

#include "base/NameRules.h"

namespace vv {

const QStringList &gazoExtTable()
{
    static const QStringList table = {
        QStringLiteral(".jpg"),   QStringLiteral(".jpeg"), QStringLiteral(".png"),
        QStringLiteral(".bmp"),   QStringLiteral(".gif"),  QStringLiteral(".webp"),
        QStringLiteral(".ico"),   QStringLiteral(".tif"),  QStringLiteral(".tiff"),
        QStringLiteral(".heic"),  QStringLiteral(".heif"), QStringLiteral(".avif"),
        QStringLiteral(".avifs"), QStringLiteral(".jxl"),
    };
    return table;
}

bool isListedEntryName(QStringView entryName)
{
    const QString ext = entryExtension(entryName);
    return !ext.isEmpty() && gazoExtTable().contains(ext);
}

} // namespace vv
