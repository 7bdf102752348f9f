/*
 * Builds a file's stamp from a single stat call, so its fields all describe the same file.
 */
#include "platform/files/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace vv {

FileStamp fileStampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    // Cut to whole milliseconds: 5 s and 7,900,000 ns give 5007.
    stamp.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    stamp.volume = quint64(st.st_dev);
    stamp.fileNumber = quint64(st.st_ino);
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

} // namespace vv
