// The folder walk on Windows.
#include "platform/files/DirWalker.h"

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/files/FolderNames.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <set>
#include <vector>

namespace vv {

namespace {

// One name of a folder, as shown and tested by the name filter.
struct Name {
    QString text;
};

// Names that collate equal ("a.jpg" and "A.jpg") keep the order of their code points.
void sortNaturally(std::vector<Name> &names, const QCollator &collator)
{
    vv::sortNaturally(names, collator,
                      [](const Name &a, const Name &b) { return a.text < b.text; });
}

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

} // namespace

QStringList walkFolderTree(const QString &root, const NameFilter &accepts, qsizetype limit,
                           WorkControl *control)
{
    return Walker(accepts, limit, control).run(root);
}

} // namespace vv
