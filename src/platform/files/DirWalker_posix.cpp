#include "platform/files/DirWalker.h"

#include "base/Error.h"
#include "base/MessageName.h"
#include "base/WorkControl.h"
#include "platform/files/Paths.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#ifdef Q_OS_WIN
#include <QDir>
#else
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utility>
#endif

namespace vv {

namespace {

QString cannotOpenFolder(const QString &root, const QString &reason)
{
    return QString::fromUtf8("フォルダ「%1」を開けません: %2").arg(messageName(root), reason);
}

QString folderNotFound(const QString &root)
{
    // Not found because its name could not be read: said so, as for a file of such a name.
    if (isGarbledPath(root))
        return cannotOpenFolder(
            root, QString::fromUtf8("フォルダ名に UTF-8 として読めない文字が含まれています"));
    return QString::fromUtf8("フォルダ「%1」が見つかりません").arg(messageName(root));
}

QString notAFolder(const QString &root)
{
    return QString::fromUtf8("「%1」はフォルダではありません").arg(messageName(root));
}

QString emptyFolderName()
{
    return QString::fromUtf8("フォルダ名が空のため、フォルダを開けません");
}

// The C locale's collator compares code points and ignores numeric mode, so a machine without
// a locale would list img10 before img2; fall back to a real collation there.
QCollator naturalCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// One name of a folder: as shown (and tested by the name filter) and, on Unix, the bytes the
// file system holds, which are what the walk opens so that no name is lost in decoding.
struct Name {
    QString text;
#ifndef Q_OS_WIN
    QByteArray bytes;
    unsigned char type = DT_UNKNOWN; // what the folder listing says it is
#endif
};

void sortNaturally(std::vector<Name> &names, const QCollator &collator)
{
    // One collation key per name, compared many times: far cheaper than asking the collator
    // for every comparison of a big folder.
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        keyed.emplace_back(collator.sortKey(names[i].text), i);
    std::sort(keyed.begin(), keyed.end(), [&names](const auto &a, const auto &b) {
        const int order = a.first.compare(b.first);
        if (order != 0)
            return order < 0;
#ifdef Q_OS_WIN
        return names[a.second].text < names[b.second].text; // "a.jpg" and "A.jpg" collate equal
#else
        return names[a.second].bytes < names[b.second].bytes;
#endif
    });
    std::vector<Name> sorted;
    sorted.reserve(names.size());
    for (const auto &entry : keyed)
        sorted.push_back(std::move(names[entry.second]));
    names = std::move(sorted);
}

#ifndef Q_OS_WIN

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

#else // Q_OS_WIN

// Windows names are UTF-16 already, so QDir loses nothing; a folder is known by its canonical
// path, which resolves links and junctions.
class Walker {
public:
    Walker(const NameFilter &accepts, qsizetype limit, WorkControl *control)
        : accepts(accepts), limit(limit), control(control)
    {
    }

    QStringList run(const QString &root)
    {
        const QFileInfo info(root);
        if (!info.exists())
            throw Error(folderNotFound(root));
        if (!info.isDir())
            throw Error(notAFolder(root));
        const QDir dir(root);
        if (!dir.isReadable())
            throw Error(cannotOpenFolder(root, QString::fromUtf8("アクセスが拒否されました")));
        walked.insert(info.canonicalFilePath());
        // A link back up to a folder above root is never followed.
        for (QDir up(info.canonicalFilePath()); up.cdUp();)
            walked.insert(up.canonicalPath());
        walkFolder(root);
        return found;
    }

private:
    bool full() const { return limit > 0 && found.size() >= limit; }

    void walkFolder(const QString &folder)
    {
        const QStringList entries = QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        std::vector<Name> names;
        names.reserve(size_t(entries.size()));
        for (const QString &entry : entries)
            names.push_back({entry});
        sortNaturally(names, collator);
        for (const Name &name : names) {
            if (full())
                return;
            if (control)
                control->throwIfCancelled();
            const QString path = joinPath(folder, name.text);
            const QFileInfo info(path);
            if (info.isDir()) {
                const QString key = info.canonicalFilePath();
                if (!key.isEmpty() && walked.insert(key).second)
                    walkFolder(path);
            } else if (info.isFile() && accepts(name.text)) {
                found.append(path);
                if (control)
                    control->report(path);
            }
        }
    }

    const NameFilter &accepts;
    const qsizetype limit;
    WorkControl *const control;
    const QCollator collator = naturalCollator();
    std::set<QString> walked;
    QStringList found;
};

#endif

} // namespace

QStringList walkFiles(const QString &root, const NameFilter &accepts, qsizetype limit,
                      WorkControl *control)
{
    if (root.isEmpty())
        throw Error(emptyFolderName());
    return Walker(accepts, limit, control).run(root);
}

bool isRegularFile(const QString &path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return QFileInfo(path).isFile();
#else
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

bool isGarbledPath(const QString &path)
{
    return path.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(path);
}

} // namespace vv
