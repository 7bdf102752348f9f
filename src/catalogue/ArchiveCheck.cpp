#include "catalogue/ArchiveCheck.h"

#include "platform/system/ThreadPriority.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace vv {

namespace {

// Each reader of its own holds the archive's whole directory as its library reads it (libzip
// keeps a few hundred bytes an entry): an archive of many entries gets fewer readers, so that
// the directories they hold add up to about this many entries, and one reader at the least.
constexpr qsizetype kReaderDirectoryEntries = 100000;

} // namespace

ArchiveCheck::ArchiveCheck(std::shared_ptr<const ArchiveReader> read, qsizetype first,
                           qsizetype entries, ScratchPlace scratchFolder, QObject *parent)
    : QObject(parent), source(std::move(read)), scratch(std::move(scratchFolder)), from(first),
      count(entries)
{
}

ArchiveCheck::~ArchiveCheck()
{
    // The workers use this object's members, so they are joined before those go.
    stop();
}

void ArchiveCheck::start()
{
    if (started || control.cancelled())
        return;
    started = true;
    next = from;
    limit = count;
    const qsizetype due = std::max<qsizetype>(0, count - from);
    const qsizetype affordable = kReaderDirectoryEntries / std::max<qsizetype>(1, source->count());
    const int threads =
        source->readsInOrder()
            ? 1
            : int(std::clamp<qsizetype>(
                  std::min<qsizetype>(QThread::idealThreadCount(), affordable), 1, due));
    if (due == 0) {
        finished = true;
        deliver();
        return;
    }
    working = threads;
    readers.reserve(std::size_t(threads));
    for (int k = 0; k < threads; ++k)
        readers.emplace_back([this] { work(); });
}

void ArchiveCheck::stop()
{
    control.cancel();
    for (std::thread &reader : readers)
        if (reader.joinable())
            reader.join();
}

void ArchiveCheck::work()
{
    // Nobody waits for the check: pages shown and decoded ahead come first.
    lowerThisThreadsPriority();
    try {
        const std::unique_ptr<ArchiveReader> own = source->another();
        ArchiveReader &reader = *own;
        reader.setControl(&control);
        for (;;) {
            // Indices are handed out in ascending order, so every entry before a damaged one is
            // already taken.
            const qsizetype i = next.fetch_add(1);
            if (i >= limit.load())
                break;
            if (!reader.refusal(i).isEmpty())
                continue;
            try {
                reader.verify(i, scratch);
            } catch (const Cancelled &) {
                throw;
            } catch (...) {
                noteDamage(i, std::current_exception());
                break;
            }
        }
    } catch (const Cancelled &) {
    } catch (...) {
        // The archive cannot be read again (gone, or changed since it was listed): nothing
        // from the first unchecked entry on can be vouched for.
        noteDamage(from, std::current_exception());
    }
    if (working.fetch_sub(1) == 1 && !control.cancelled())
        QMetaObject::invokeMethod(this, &ArchiveCheck::deliver, Qt::QueuedConnection);
}

void ArchiveCheck::noteDamage(qsizetype entry, std::exception_ptr error)
{
    const std::lock_guard lock(damageMutex);
    // The lowest entry wins: after damage at 9, a report for 6 replaces it and one for 8 is
    // dropped.
    if (damagedAt >= 0 && damagedAt <= entry)
        return;
    damagedAt = entry;
    damageError = std::move(error);
    limit = entry;
}

void ArchiveCheck::deliver()
{
    // A stop can come after the call was queued.
    if (control.cancelled())
        return;
    finished = true;
    Q_EMIT ended();
}

} // namespace vv
