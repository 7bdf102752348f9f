// The folder walk on POSIX systems: names as the file system's bytes, folders known by device
// and inode.
#include "platform/files/DirWalker.h"

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/files/FolderNames.h"
#include "platform/files/Paths.h"

#include <QCollator>
#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>
#include <vector>

namespace vv {

namespace {

// One name of a folder: as shown (and tested by the name filter), and the bytes the file system
// holds, which are what the walk opens so that no name is lost in decoding.
struct Name {
    QString text;
    QByteArray bytes;
    unsigned char type = DT_UNKNOWN; // what the folder listing says it is
};

// Names that collate equal ("a.jpg" and "A.jpg") keep the order of their bytes.
void sortNaturally(std::vector<Name> &names, const QCollator &collator)
{
    vv::sortNaturally(names, collator,
                      [](const Name &a, const Name &b) { return a.bytes < b.bytes; });
}

using FolderKey = std::pair<dev_t, ino_t>;

QString systemReason(int error)
{
    if (error == EACCES || error == EPERM)
        return QString::fromUtf8("アクセスが拒否されました");
    return QString::fromLocal8Bit(std::strerror(error));
}

// All names in a folder, hidden ones included, unsorted; false when it cannot be opened.
// readdir is used instead of QDir because Qt drops names that are not valid UTF-8 without a
// trace; here they are kept, shown with U+FFFD, so opening one later reports it by name.
bool readNames(const QByteArray &folder, std::vector<Name> &names, int *error)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        *error = errno;
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        QByteArray bytes(raw);
        QString text = QFile::decodeName(bytes);
        names.push_back({std::move(text), std::move(bytes), entry->d_type});
    }
    ::closedir(dir);
    return true;
}

// Kernel file systems that show processes, devices and settings as folders: a walk that went
// into one (through /proc/<pid>/cwd, a link to /sys, or a file opened at /) would list
// thousands of paths that are no pictures, slowly. They are known by their type, not by path.
bool isPseudoFileSystemType(const QByteArray &type)
{
    static const QSet<QByteArray> pseudo{
        "proc",      "sysfs",       "devtmpfs", "devpts",   "cgroup",    "cgroup2",    "debugfs",
        "tracefs",   "securityfs",  "pstore",   "bpf",      "configfs",  "fusectl",    "mqueue",
        "hugetlbfs", "binfmt_misc", "autofs",   "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs"};
    return pseudo.contains(type);
}

// The file-system type of each mounted device, from the kernel's mount table; empty where the
// system has none (the walk then enters every folder).
std::map<dev_t, QByteArray> mountedTypes()
{
    std::map<dev_t, QByteArray> types;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return types;
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the device is the third
    // field, the type follows the lone "-".
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 3 || dash < 0 || dash + 1 >= fields.size())
            continue;
        const QList<QByteArray> number = fields[2].split(':');
        if (number.size() != 2)
            continue;
        types[makedev(number[0].toUInt(), number[1].toUInt())] = fields[dash + 1];
    }
    return types;
}

QByteArray joinedBytes(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

class Walker {
public:
    Walker(const NameFilter &accepts, qsizetype limit, WorkControl *control)
        : accepts(accepts), limit(limit), control(control)
    {
    }

    QStringList run(const QString &root)
    {
        const QByteArray rootBytes = QFile::encodeName(root);
        struct stat st {};
        if (::stat(rootBytes.constData(), &st) != 0) {
            const int error = errno;
            if (error == ENOENT)
                throw Error(folderNotFound(root));
            if (error == ENOTDIR)
                throw Error(notAFolder(root));
            throw Error(cannotOpenFolder(root, systemReason(error)));
        }
        if (!S_ISDIR(st.st_mode))
            throw Error(notAFolder(root));
        std::vector<Name> names;
        int error = 0;
        if (!readNames(rootBytes, names, &error))
            throw Error(cannotOpenFolder(root, systemReason(error)));
        walked.insert({st.st_dev, st.st_ino});
        markAncestorsWalked(rootBytes);
        rootDevice = st.st_dev;
        walkNames(root, rootBytes, std::move(names));
        return found;
    }

private:
    bool full() const { return limit > 0 && found.size() >= limit; }

    // The folders above root count as walked, so a link back up to one of them (or to "/")
    // is never followed.
    void markAncestorsWalked(const QByteArray &rootBytes)
    {
        char *resolved = ::realpath(rootBytes.constData(), nullptr);
        if (!resolved)
            return;
        QByteArray path(resolved);
        std::free(resolved);
        while (!path.isEmpty()) {
            const qsizetype slash = path.lastIndexOf('/');
            path = slash <= 0 ? (path == "/" ? QByteArray() : QByteArray("/")) : path.left(slash);
            struct stat st {};
            if (!path.isEmpty() && ::stat(path.constData(), &st) == 0)
                walked.insert({st.st_dev, st.st_ino});
        }
    }

    // A folder on a kernel file system is entered only when the walk started on that one.
    bool enters(const struct stat &folder)
    {
        if (folder.st_dev == rootDevice)
            return true;
        if (!types)
            types = mountedTypes();
        const auto type = types->find(folder.st_dev);
        return type == types->end() || !isPseudoFileSystemType(type->second);
    }

    void walkFolder(const QString &folder, const QByteArray &bytes)
    {
        std::vector<Name> names;
        int error = 0;
        if (readNames(bytes, names, &error))
            walkNames(folder, bytes, std::move(names));
    }

    void walkNames(const QString &folder, const QByteArray &bytes, std::vector<Name> names)
    {
        // A name the listing already shows to be a plain file is kept only when it matches, and
        // needs no further look: most of a big tree is settled without a stat or a sort key.
        std::erase_if(
            names, [this](const Name &name) { return name.type == DT_REG && !accepts(name.text); });
        sortNaturally(names, collator);
        for (const Name &name : names) {
            if (full())
                return;
            if (control)
                control->throwIfCancelled();
            if (name.type == DT_REG) {
                add(joinPath(folder, name.text));
                continue;
            }
            const QByteArray path = joinedBytes(bytes, name.bytes);
            struct stat st {};
            if (::stat(path.constData(), &st) != 0)
                continue; // a dangling link, or gone since the folder was read
            if (S_ISDIR(st.st_mode)) {
                if (enters(st) && walked.insert({st.st_dev, st.st_ino}).second)
                    walkFolder(joinPath(folder, name.text), path);
            } else if (S_ISREG(st.st_mode) && accepts(name.text)) {
                add(joinPath(folder, name.text));
            }
        }
    }

    void add(QString path)
    {
        found.append(std::move(path));
        if (control)
            control->report(found.last());
    }

    const NameFilter &accepts;
    const qsizetype limit;
    WorkControl *const control;
    const QCollator collator = naturalCollator();
    std::set<FolderKey> walked;
    QStringList found;
    dev_t rootDevice = 0;
    std::optional<std::map<dev_t, QByteArray>> types; // read when the walk first changes device
};

} // namespace

QStringList walkFolderTree(const QString &root, const NameFilter &accepts, qsizetype limit,
                           WorkControl *control)
{
    return Walker(accepts, limit, control).run(root);
}

} // namespace vv
