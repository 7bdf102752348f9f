#include "platform/files/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    if (folder.isEmpty() || folder.endsWith(sep) || folder.endsWith(u'/'))
        return folder + name;
    return folder + sep + name;
}

QString settingsFileName(const QString &executablePath)
{
    const QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > 0 ? name.first(dot) : name) + QStringLiteral(".ini");
}

QString installMarker(const QString &executablePath)
{
    const QDir folder = QFileInfo(executablePath).absoluteDir();
    return QDir::toNativeSeparators(
        QDir::cleanPath(folder.filePath(QString::fromUtf8(VV_INSTALL_MARKER))));
}

FilePlaces filePlaces(const QString &executablePath)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(executablePath).absolutePath());
    const QString iniName = settingsFileName(executablePath);
    // Installed is what the install step says, never a guess from the folder's permissions: an
    // installed copy in a folder its user may write (~/.local/bin) leaves that folder alone.
    const bool installed = QFileInfo(installMarker(executablePath)).isFile();
    if (!installed && QFileInfo(folder).isWritable())
        return {folder, joinPath(folder, iniName), folder, true};
    const auto place = [](QStandardPaths::StandardLocation kind) {
        const QString dir =
            joinPath(QStandardPaths::writableLocation(kind), QStringLiteral("Vavevizez"));
        QDir().mkpath(dir); // a failure shows later, naming the file that could not be written
        return QDir::toNativeSeparators(dir);
    };
    const QString config = place(QStandardPaths::GenericConfigLocation);
    return {place(QStandardPaths::GenericCacheLocation), joinPath(config, iniName),
            place(QStandardPaths::GenericDataLocation), false};
}

} // namespace vv
