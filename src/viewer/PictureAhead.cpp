#include "viewer/PictureAhead.h"

#include "catalogue/ImageMasks.h"
#include "catalogue/KeptArchive.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/files/FileStamp.h"
#include "platform/files/Paths.h"
#include "platform/picture/PictureCopy.h"

#include <QRunnable>

#include <functional>
#include <optional>

#include <utility>

namespace vv {

namespace {

// store adds this amount and drop subtracts it again, so it must come out the same for a picture
// as long as it is cached.
qint64 pictureBytes(const ShownPicture &picture)
{
    const QImage &bitmap = picture.bitmap.image();
    const QImage &fitted = picture.fitted.image();
    // Pixels the two share count once.
    if (bitmap.cacheKey() == fitted.cacheKey())
        return bitmap.sizeInBytes();
    return bitmap.sizeInBytes() + fitted.sizeInBytes();
}

} // namespace

// Fits by the full size, not the decoded one, so a reduced decode gets the same result: a 6000 by
// 3000 picture on a 1200 by 900 panel at ratio 1 becomes 1200 by 600.
Bitmap fittedToPanel(const Bitmap &bitmap, const DisplayTarget &target)
{
    Bitmap fitted;
    fitted.drawScaled(bitmap, target.fittedSize(bitmap.fullSize()));
    return fitted;
}

// Stamps the file as it is now, so a file replaced under the same name gets a different key. For
// an archive entry the stamp is that of the archive. A key with negative bytes is refused by the
// cache and by request.
PictureKey PictureKey::of(const QString &file, const QString &entry, const DisplayTarget &target)
{
    const FileStamp stamp = fileStampOf(file);
    PictureKey key;
    key.file = file;
    key.entry = entry;
    key.bytes = stamp.size;
    key.modified = stamp.modifiedMs;
    key.volume = stamp.volume;
    key.fileNumber = stamp.fileNumber;
    key.changed = stamp.changedNs;
    key.target = target;
    return key;
}

ShownPicture decodePicture(const PictureKey &key, const QString &label, const ScratchPlace &folder,
                           FailedCopy failedCopy, ArchiveReader *reader, const WorkControl *control)
{
    const auto least = [target = key.target](QSize full) { return target.leastDecoded(full); };
    const auto decode = [&](const QString &file) {
        ShownPicture picture;
        picture.bitmap =
            decodeForScreen(file, label, {key.target.panel, key.target.ratio, least}, control);
        return picture;
    };
    if (key.entry.isEmpty())
        return decode(key.file);
    ShownPicture out;
    std::unique_ptr<ArchiveReader> own;
    if (!reader)
        own = openArchive(key.file);
    ArchiveReader &zip = reader ? *reader : *own;
    const QString copy = zip.extract(key.entry, folder, pictureCopyBound(label));
    try {
        out = decode(copy);
    } catch (...) {
        if (failedCopy == FailedCopy::Remove)
            removeScratchCopy(folder, key.entry);
        throw;
    }
    removeScratchCopy(folder, key.entry);
    out.fileName = afterLastSeparatorOrColon(copy);
    return out;
}

PictureAhead::PictureAhead(QString base, QObject *parent) : QObject(parent), base(std::move(base))
{
    pool.setMaxThreadCount(kWorkers);
    for (Lane &lane : lanes)
        lane.archive = std::make_unique<KeptArchive>();
}

// Tasks capture this, so the object must outlive them: the new generation turns away one that is
// just starting, clear discards those still queued, and waitForDone blocks until the running ones
// end.
PictureAhead::~PictureAhead()
{
    ++generation;
    pool.clear();
    pool.waitForDone();
}

bool PictureAhead::contains(const PictureKey &key) const
{
    if (key.bytes < 0)
        return false;
    for (const auto &[cachedKey, picture] : cache)
        if (cachedKey == key)
            return true;
    return false;
}

// The caller must hold flightsMutex, since workers add and remove flights.
std::shared_ptr<PictureAhead::Flight> PictureAhead::flightOf(const PictureKey &key) const
{
    for (const std::shared_ptr<Flight> &flight : flights)
        if (flight->key == key)
            return flight;
    return nullptr;
}

bool PictureAhead::isStillWanted(const PictureKey &key) const
{
    return workerKeys.contains(key);
}

// Takes the mutex itself, so it must not be called with flightsMutex held: a QMutex is not
// recursive and would deadlock.
bool PictureAhead::isUnderWay(const PictureKey &key)
{
    const QMutexLocker lock(&flightsMutex);
    return flightOf(key) != nullptr;
}

// Blocks the calling thread until the running decode of this key ends. An empty result means there
// was nothing to wait for or the decode gave no picture, and the caller has to decode for itself.
std::optional<ShownPicture> PictureAhead::awaitUnderWay(const PictureKey &key)
{
    if (key.bytes < 0)
        return std::nullopt;
    pool.clear(); // what still waits would compete with the caller's own decode
    std::shared_ptr<Flight> flight;
    {
        QMutexLocker lock(&flightsMutex);
        flight = flightOf(key);
        // A decode already stopped ends without its picture.
        if (!flight || flight->control.cancelled())
            return std::nullopt;
        if (!workerKeys.contains(key))
            workerKeys << key; // the window waits for it: it is kept
        // The wait releases the mutex, which the worker needs to mark its flight ended. wakeAll is
        // called for every flight that ends, so the loop checks that it was this one.
        while (!flight->ended)
            flightEnded.wait(&flightsMutex);
    }
    // The flight has left the list, but the shared pointer keeps it alive, and its picture no
    // longer changes once ended is set. The worker's queued delivery may still follow; its own
    // contains check then skips the key.
    if (flight->picture && !contains(key))
        keep(key, *flight->picture);
    return flight->picture;
}

std::optional<ShownPicture> PictureAhead::find(const PictureKey &key)
{
    if (key.bytes < 0)
        return std::nullopt;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first == key) {
            // Moves the node to the front without copying it; the back of the list is thus the
            // least recently used.
            cache.splice(cache.begin(), cache, it);
            return cache.front().second;
        }
    }
    return std::nullopt;
}

void PictureAhead::keep(const PictureKey &key, const ShownPicture &picture)
{
    if (key.bytes < 0 || contains(key))
        return;
    // The picture on screen matters most until the next request says otherwise.
    if (!wanted.isEmpty() && priority(key) != 0) {
        // With wanted as A, B, C, keeping C gives C, A, B. A key not listed at all would have rank
        // -1, which store refuses.
        wanted.removeAll(key);
        wanted.prepend(key);
    }
    store(key, picture);
}

// A lower rank matters more: 0 is the picture shown and -1 one not wanted. With no list every key
// ranks 0.
qsizetype PictureAhead::priority(const PictureKey &key) const
{
    if (wanted.isEmpty())
        return 0;
    return wanted.indexOf(key);
}

void PictureAhead::drop(std::list<std::pair<PictureKey, ShownPicture>>::iterator it)
{
    bytes -= pictureBytes(it->second);
    cache.erase(it);
}

// Files a picture only if it is wanted and fits the bound. When pictures that matter as much or
// more leave too little room, it is left out.
void PictureAhead::store(const PictureKey &key, const ShownPicture &picture)
{
    const qsizetype rank = priority(key);
    const qint64 size = pictureBytes(picture);
    if (rank < 0 || size > kByteBound)
        return;
    // Room is made by dropping what matters less, least recently used first; what matters
    // more is never dropped for this one.
    for (auto it = cache.end(); bytes + size > kByteBound && it != cache.begin();) {
        // Walks from the back. If the bound were 100 with 90 held, a picture of 30 at rank 1 would
        // push out one of 25 at rank 2, leaving 65 and then 95. it++ steps past the node before it
        // is erased, so the next decrement lands on the one before it.
        --it;
        const qsizetype other = priority(it->first);
        if (other < 0 || other > rank || wanted.isEmpty())
            drop(it++);
    }
    if (bytes + size > kByteBound)
        return;
    cache.emplace_front(key, picture);
    bytes += size;
}

// The caller must hold flightsMutex. Cancelling only signals the decode; its worker takes the
// flight off the list when it ends.
void PictureAhead::stopUnwantedFlights()
{
    for (const std::shared_ptr<Flight> &flight : flights)
        if (!isStillWanted(flight->key))
            flight->control.cancel();
}

// Lets a running decode of this key go on and stops the others. The cache and the ranks in wanted
// stay as they are until the next request.
void PictureAhead::passOver(const PictureKey &key)
{
    pool.clear();
    const QMutexLocker lock(&flightsMutex);
    workerKeys = {key};
    stopUnwantedFlights();
}

void PictureAhead::request(const PictureKey &shown, const QList<PictureKey> &keys,
                           const DisplayTarget &panel)
{
    pool.clear(); // what was still waiting is superseded
    {
        const QMutexLocker lock(&flightsMutex);
        workerKeys = keys;
        stopUnwantedFlights();
    }
    wanted = QList<PictureKey>{shown} + keys;
    for (auto it = cache.begin(); it != cache.end();) {
        if (priority(it->first) < 0)
            drop(it++);
        else
            ++it;
    }
    const int current = generation.load();
    for (const PictureKey &key : keys) {
        if (key.bytes < 0 || contains(key) || isUnderWay(key))
            continue;
        const DisplayTarget fitTo = panel.panel.isEmpty() ? key.target : panel;
        pool.start(QRunnable::create([this, key, current, fitTo] {
            if (generation.load() != current)
                return;
            auto flight = std::make_shared<Flight>();
            flight->key = key;
            int lane = 0;
            {
                const QMutexLocker lock(&flightsMutex);
                // The user is already past it.
                if (!isStillWanted(key))
                    return;
                while (lanes[size_t(lane)].busy)
                    ++lane; // a pool of kWorkers threads: one lane is always free
                lanes[size_t(lane)].busy = true;
                flights << flight;
            }
            std::optional<ShownPicture> picture;
            try {
                Lane &own = lanes[size_t(lane)];
                ArchiveReader *reader =
                    key.entry.isEmpty() ? nullptr : &own.archive->reader(key.file);
                picture = decodePicture(key, key.file, copyFolder(base, CopyUse::Ahead, lane),
                                        FailedCopy::Remove, reader, &flight->control);
                bool wanted = false;
                {
                    const QMutexLocker lock(&flightsMutex);
                    wanted = isStillWanted(key);
                }
                // The layout's own scaling, done here, so a hit only shares pixels; a picture
                // the user has passed meanwhile goes at once. The decoded bitmap stays beside
                // it: shown, it serves every other panel size without the file.
                if (wanted) {
                    if (fitTo.fittedSize(picture->bitmap.fullSize()) == picture->bitmap.size())
                        picture->fitted = picture->bitmap;
                    else
                        picture->fitted = fittedToPanel(picture->bitmap, fitTo);
                }
                // A file replaced while it was decoded is not kept under its old key.
                if (!wanted || !(PictureKey::of(key.file, key.entry, key.target) == key))
                    picture.reset();
            } catch (...) {
                picture.reset(); // the normal path shows the error when the user gets there
            }
            {
                const QMutexLocker lock(&flightsMutex);
                flight->picture = picture;
                flight->ended = true;
                flights.removeOne(flight);
                // The source changed while this decode ran: its reader goes now (clear() left
                // it to this worker).
                if (generation.load() != current)
                    lanes[size_t(lane)].archive->drop();
                lanes[size_t(lane)].busy = false;
            }
            flightEnded.wakeAll();
            if (!picture)
                return;
            QMetaObject::invokeMethod(
                this,
                [this, key, current, picture = std::move(*picture)] {
                    {
                        const QMutexLocker lock(&flightsMutex);
                        if (!isStillWanted(key))
                            return; // passed over since it ended
                    }
                    if (generation.load() == current && !contains(key))
                        store(key, picture);
                },
                Qt::QueuedConnection);
        }));
    }
}

// Forgets everything tied to the current source. The generation goes up first, so a task that
// starts meanwhile gives up.
void PictureAhead::clear()
{
    ++generation;
    pool.clear();
    // The readers of the previous archive close: an idle worker's now, a busy worker's when
    // its decode ends (it sees the new generation).
    {
        const QMutexLocker lock(&flightsMutex);
        for (Lane &lane : lanes)
            if (!lane.busy)
                lane.archive->drop();
        // With no keys left, the next call cancels every flight.
        workerKeys.clear();
        stopUnwantedFlights();
    }
    wanted.clear();
    cache.clear();
    bytes = 0;
}

bool PictureAhead::isIdle()
{
    // Counts running threads only; a finished picture may still be waiting in the event queue to
    // be stored.
    return pool.activeThreadCount() == 0;
}

} // namespace vv
