#include "platform/archive/EmptyScratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vv {

void emptyScratchFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || info.isSymLink() || info.isJunction() || !info.isDir())
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // removeRecursively deletes the links it meets as links; a link here is removed itself.
        if (entry.isDir() && !entry.isSymLink() && !entry.isJunction())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace vv
