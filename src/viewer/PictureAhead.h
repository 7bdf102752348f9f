#pragma once

// Decoding ahead, for the window's display. It touches no widget, but it is the window's own
// engine (it runs on the window's thread, and its workers answer there through queued calls),
// so it lives beside the display it feeds rather than in a room below.

#include "base/WorkControl.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/picture/Bitmap.h"
#include "viewer/FitGeometry.h"
#include "viewer/PictureDecode.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QMutex>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <optional>

namespace vv {

class KeptArchive;
class ArchiveReader;

// Decoding ahead: two workers decode the pictures the user is likely to want next, and a small
// cache bounded in bytes holds them until they are shown. Only the UI thread calls it; a result
// that arrives after the source changed is dropped, and a failed decode leaves nothing behind,
// so showing that picture later fails the normal way.
class PictureAhead : public QObject {
    Q_OBJECT
public:
    // Archive entries are extracted by each worker into its own folder of the scratch folder
    // below base (see copyFolder).
    explicit PictureAhead(QString base, QObject *parent = nullptr);
    ~PictureAhead() override;

    // The cached picture for key, if any (the pixels are shared, not copied).
    [[nodiscard]] std::optional<ShownPicture> find(const PictureKey &key);
    // For a picture the cache does not hold: when a worker is decoding it now, waits for that
    // decode to end and returns (and keeps) its picture; nothing when it failed. Otherwise
    // returns nothing at once, and no waiting decode starts before the next request, so the
    // caller decodes it alone and no worker decodes it a second time.
    [[nodiscard]] std::optional<ShownPicture> awaitUnderWay(const PictureKey &key);
    // Keeps a picture decoded elsewhere (the one just shown), so stepping back finds it.
    void keep(const PictureKey &key, const ShownPicture &picture);
    // The window decodes key itself, the user having got past every picture the workers are
    // decoding: their results are no longer wanted and are dropped as they end, neither fitted
    // nor kept, and nothing waiting starts, until the next request.
    void passOver(const PictureKey &key);
    // Decodes the keys in order of priority, replacing whatever was still waiting; cached keys
    // are skipped. shown is the picture on screen. Only these stay cached: a picture that no
    // longer neighbours the shown one is dropped, and a result that does not fit the bound
    // makes room only by dropping pictures of lower priority, else it is not kept. Each
    // picture also comes fitted to panel (when it is empty: to its key's target).
    void request(const PictureKey &shown, const QList<PictureKey> &keys,
                 const DisplayTarget &panel = {});
    // A new source: everything cached, waiting or under way is dropped, and the workers' readers
    // of the previous archive are closed (a busy worker's as soon as its decode ends).
    void clear();
    // True when no decode is waiting or under way.
    [[nodiscard]] bool isIdle();
    [[nodiscard]] int cachedCount() const { return int(cache.size()); }
    [[nodiscard]] qint64 cachedBytes() const { return bytes; }
    [[nodiscard]] bool contains(const PictureKey &key) const;

    // The bound of the cache in bytes.
    static constexpr qint64 kByteBound = 64LL * 1024 * 1024;

private:
    void store(const PictureKey &key, const ShownPicture &picture);
    // Priority of a key: its place among the wanted ones (0 is the shown picture); -1 when it
    // is not wanted. With no request yet, every key is wanted.
    [[nodiscard]] qsizetype priority(const PictureKey &key) const;
    void drop(std::list<std::pair<PictureKey, ShownPicture>>::iterator it);
    [[nodiscard]] bool isUnderWay(const PictureKey &key);

    // A decode a worker has begun, which the UI thread can wait for, and stop once the user is
    // past it.
    struct Flight {
        PictureKey key;
        bool ended = false;
        std::optional<ShownPicture> picture;
        WorkControl control;
    };
    // Stops the decodes of keys the workers may no longer decode; flightsMutex must be held.
    void stopUnwantedFlights();
    static constexpr int kWorkers = 2;
    // Each worker extracts into a folder of its own below folder and keeps its own reader of
    // the archive it last read.
    struct Lane {
        bool busy = false;
        std::unique_ptr<KeptArchive> archive;
    };

    // The decode of key a worker has begun; flightsMutex must be held.
    [[nodiscard]] std::shared_ptr<Flight> flightOf(const PictureKey &key) const;
    // Whether a worker's decode of key is still worth doing or keeping; flightsMutex must be
    // held.
    [[nodiscard]] bool isStillWanted(const PictureKey &key) const;

    QString base;
    QThreadPool pool;
    QMutex flightsMutex; // guards flights and lanes
    QWaitCondition flightEnded;
    QList<std::shared_ptr<Flight>> flights;
    QList<PictureKey> workerKeys; // what the workers may decode: the last request's keys
    std::array<Lane, kWorkers> lanes;
    std::atomic<int> generation{0};
    std::list<std::pair<PictureKey, ShownPicture>> cache; // most recently used first
    QList<PictureKey> wanted; // the shown picture, then the requested keys in order
    qint64 bytes = 0;
};

} // namespace vv
