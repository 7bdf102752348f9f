#include "platform/files/FolderNames.h"

#include "base/MessageName.h"
#include "platform/files/FileKinds.h"

#include <QLocale>

namespace vv {

QString cannotOpenFolder(const QString &root, const QString &reason)
{
    return QString::fromUtf8("フォルダ「%1」を開けません: %2").arg(messageName(root), reason);
}

QString folderNotFound(const QString &root)
{
    // Not found because its name could not be read: said so, as for a file of such a name.
    if (isGarbledPath(root))
        return cannotOpenFolder(
            root, QString::fromUtf8("フォルダ名に UTF-8 として読めない文字が含まれています"));
    return QString::fromUtf8("フォルダ「%1」が見つかりません").arg(messageName(root));
}

QString notAFolder(const QString &root)
{
    return QString::fromUtf8("「%1」はフォルダではありません").arg(messageName(root));
}

QString emptyFolderName()
{
    return QString::fromUtf8("フォルダ名が空のため、フォルダを開けません");
}

// The C locale's collator compares code points and ignores numeric mode, so a machine without
// a locale would list img10 before img2; fall back to a real collation there.
QCollator naturalCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace vv
