#include "platform/archive/ExtractedEntry.h"

#include "base/NameRules.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ScratchFiles.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>

namespace vv {

namespace {

// The copies in use, by folder and A-Z-folded entry name: a thread holds its copy's name here
// while it extracts and uses it, so no other thread rewrites or deletes that copy meanwhile.
class CopiesInUse {
public:
    class Held {
    public:
        Held(CopiesInUse &copies, QString name) : copies(copies), name(std::move(name))
        {
            QMutexLocker lock(&copies.mutex);
            while (copies.held.contains(this->name))
                copies.released.wait(&copies.mutex);
            copies.held.insert(this->name);
        }
        ~Held()
        {
            {
                const QMutexLocker lock(&copies.mutex);
                copies.held.remove(name);
            }
            copies.released.wakeAll();
        }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

    private:
        CopiesInUse &copies;
        QString name;
    };

private:
    QMutex mutex;
    QWaitCondition released;
    QSet<QString> held;
};

CopiesInUse &copiesInUse()
{
    static CopiesInUse copies;
    return copies;
}

} // namespace

void useExtractedEntry(ArchiveReader &reader, const QString &entry, const ScratchPlace &folder,
                       const CopyBound &bound, FailedCopy failed,
                       const std::function<void(const QString &copy)> &use)
{
    const CopiesInUse::Held held(copiesInUse(), folder.path() + u'\n' + lowerAZ(entry));
    const QString copy = reader.extract(entry, folder, bound);
    try {
        use(copy);
    } catch (...) {
        if (failed == FailedCopy::Remove)
            removeScratchCopy(folder, entry);
        throw;
    }
    removeScratchCopy(folder, entry);
}

} // namespace vv
