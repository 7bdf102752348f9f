/*
 * Refuses an empty root with a message of its own, then hands the walk to the system's
 * walkFolderTree.
 */
#include "platform/files/DirWalker.h"

#include "base/Error.h"
#include "platform/files/FolderNames.h"

namespace vv {

QStringList walkFiles(const QString &root, const NameFilter &accepts, qsizetype limit,
                      WorkControl *control)
{
    if (root.isEmpty())
        throw Error(emptyFolderName());
    return walkFolderTree(root, accepts, limit, control);
}

} // namespace vv
