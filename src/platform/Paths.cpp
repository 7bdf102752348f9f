/*
 * Turns Qt's slash-separated paths into native ones and joins folder and name as plain text.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vv {

QString executableFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString absolutePath(const QString &path)
{
    if (path.isEmpty())
        return QDir::toNativeSeparators(QDir::currentPath());
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
}

QString joinPath(const QString &folder, const QString &name)
{
    const QChar sep = QDir::separator();
    // An empty folder gives the bare name, not a path from the root.
    if (folder.isEmpty() || folder.endsWith(sep) || folder.endsWith(u'/'))
        return folder + name;
    return folder + sep + name;
}

} // namespace vv
