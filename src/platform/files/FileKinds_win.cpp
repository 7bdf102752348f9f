/*
 * Tests paths through QFileInfo; an existing name that really holds U+FFFD is not garbled.
 */
#include "platform/files/FileKinds.h"

#include <QFileInfo>

namespace vv {

bool isRegularFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool isGarbledPath(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

} // namespace vv
