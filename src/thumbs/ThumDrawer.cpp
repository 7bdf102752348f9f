#include "thumbs/ThumDrawer.h"

#include "platform/Cursor.h"
#include "thumbs/ThumPaging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <numeric>
#include <vector>

namespace vv {

namespace {

constexpr unsigned long kStopPollMs = 5;

} // namespace

// What the tasks share with the UI thread.
struct ThumDrawer::Shared {
    std::atomic<quint64> generation{0}; // the newest draw; older draws are void
    std::atomic<bool> stopped{false};   // the drawer is going: every draw is void
    QMutex mutex;
    QWaitCondition ended;
    int running = 0; // tasks not yet ended, under mutex

    [[nodiscard]] bool isVoid(quint64 draw) const { return stopped || draw != generation; }
    void taskEnded()
    {
        const QMutexLocker lock(&mutex);
        --running;
        ended.wakeAll();
    }
};

ThumDrawer::ThumDrawer(Cursor *cursorIn) : shared(std::make_shared<Shared>()), cursor(cursorIn) {}

ThumDrawer::~ThumDrawer()
{
    shared->stopped = true;
    restoreCursor();
    // A task may be waiting for the UI thread to take a hand-over, so the wait keeps delivering
    // the hand-overs (now void) to the relay, and nothing else.
    QMutexLocker lock(&shared->mutex);
    while (shared->running > 0) {
        lock.unlock();
        QCoreApplication::sendPostedEvents(&relay, QEvent::MetaCall);
        lock.relock();
        if (shared->running > 0)
            shared->ended.wait(&shared->mutex, kStopPollMs);
    }
}

void ThumDrawer::start(std::function<void(int slot)> fill)
{
    const quint64 draw = ++shared->generation; // a later page makes this one's late slots void
    if (!busy && cursor) {
        cursor->showBusy();
        busy = true;
    }
    {
        const QMutexLocker lock(&shared->mutex);
        ++shared->running;
    }
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->start([this, pool, state = shared, draw, fill = std::move(fill)] {
        std::vector<int> slots(kThumSlots);
        std::iota(slots.begin(), slots.end(), 0);
        QtConcurrent::blockingMap(pool, slots, [&](int slot) {
            if (state->isVoid(draw))
                return;
            QMetaObject::invokeMethod(
                &relay,
                [&] {
                    if (!state->isVoid(draw))
                        fill(slot);
                },
                Qt::BlockingQueuedConnection);
        });
        QMetaObject::invokeMethod(
            &relay,
            [&] {
                if (!state->stopped)
                    drawEnded(draw);
            },
            Qt::BlockingQueuedConnection);
        state->taskEnded();
    });
}

void ThumDrawer::supersede()
{
    ++shared->generation;
    restoreCursor();
}

bool ThumDrawer::isDrawing() const
{
    const QMutexLocker lock(&shared->mutex);
    return shared->running > 0;
}

void ThumDrawer::drawEnded(quint64 draw)
{
    if (draw == shared->generation)
        restoreCursor();
}

void ThumDrawer::restoreCursor()
{
    if (busy && cursor)
        cursor->restore();
    busy = false;
}

} // namespace vv
