#include "platform/archive/EmptyScratch.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vv {

namespace {

// A folder below the one already open, never through a link; -1 when it is not a folder (a
// link, a file, or gone meanwhile).
int openFolderIn(int parent, const char *name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Deletes everything inside the open folder dir, which it closes. Each name is looked at where
// it is, without following it: a folder is emptied through its own descriptor and removed, and
// anything else (a link included) is removed itself, so nothing outside is ever reached.
void emptyOpenFolder(int dir)
{
    DIR *stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = openFolderIn(dir, name.c_str());
            if (sub >= 0) {
                emptyOpenFolder(sub);
                if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0)
                    continue;
            }
            // Replaced by a link or a file since it was looked at: that is removed as it is.
            if (errno != ELOOP && errno != ENOTDIR)
                continue;
        }
        ::unlinkat(dir, name.c_str(), 0);
    }
    ::closedir(stream); // closes dir too
}

} // namespace

void emptyScratchFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    // The folder that holds the scratch folder is the user's own setup and taken as it is; the
    // scratch folder is opened from it without following a link.
    const QFileInfo info(folder);
    const int parent = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const int dir = openFolderIn(parent, QFile::encodeName(info.fileName()).constData());
    ::close(parent);
    if (dir >= 0)
        emptyOpenFolder(dir);
}

} // namespace vv
