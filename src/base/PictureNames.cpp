/*
 * Holds the fixed list of picture extensions and tests an archive entry's name against it. The
 * test takes the extension that entryExtension cuts from the name and looks for an equal string in
 * the list.
 */
#include "base/PictureNames.h"

#include "base/NameRules.h"

namespace vv {

const QStringList &gazoExtTable()
{
    // Built at the first call, which C++ makes safe between threads, then handed out by reference
    // to the same list.
    static const QStringList table = {
        QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"),
        QStringLiteral(".png"),
        QStringLiteral(".bmp"),
        QStringLiteral(".gif"),
        QStringLiteral(".webp"),
        QStringLiteral(".ico"),
        QStringLiteral(".tif"),
        QStringLiteral(".tiff"),
        QStringLiteral(".heic"),
        QStringLiteral(".heif"),
        QStringLiteral(".avif"),
        QStringLiteral(".avifs"),
        QStringLiteral(".jxl"),
        // Camera RAW files, shown by the preview the camera embeds.
        QStringLiteral(".dng"),
        QStringLiteral(".cr2"),
        QStringLiteral(".cr3"),
        QStringLiteral(".nef"),
        QStringLiteral(".nrw"),
        QStringLiteral(".arw"),
        QStringLiteral(".srf"),
        QStringLiteral(".sr2"),
        QStringLiteral(".orf"),
        QStringLiteral(".rw2"),
        QStringLiteral(".raf"),
        QStringLiteral(".pef"),
        QStringLiteral(".srw"),
        QStringLiteral(".rwl"),
        QStringLiteral(".3fr"),
        QStringLiteral(".erf"),
        QStringLiteral(".kdc"),
        QStringLiteral(".mrw"),
        QStringLiteral(".x3f"),
        QStringLiteral(".iiq"),
    };
    return table;
}

bool isListedEntryName(QStringView entryName)
{
    const QString ext = entryExtension(entryName);
    // An extension of ".jpg" is found here and ".JPG" is not, as contains() compares with case by
    // default.
    return !ext.isEmpty() && gazoExtTable().contains(ext);
}

} // namespace vv
