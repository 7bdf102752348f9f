/*
 * Tests paths by asking the file system: stat follows links, and an existing name that really
 * holds U+FFFD is not garbled.
 */
#include "platform/files/FileKinds.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vv {

bool isRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isGarbledPath(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

} // namespace vv
