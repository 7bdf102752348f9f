/*
 * Splits the mask string at ";", builds a name filter from the parts and lets walkFiles do the
 * walk.
 */
#include "catalogue/FolderScan.h"

#include "catalogue/ImageMasks.h"
#include "platform/files/DirWalker.h"

namespace vv {

QStringList MyGetFiles(const QString &folder, const QString &mask, qsizetype limit,
                       WorkControl *control)
{
    return walkFiles(folder, maskFilter(splitMasks(mask)), limit, control);
}

} // namespace vv
