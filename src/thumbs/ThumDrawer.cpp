#include "thumbs/ThumDrawer.h"

#include "platform/system/Cursor.h"
#include "thumbs/ThumPaging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>

namespace vv {

namespace {

constexpr unsigned long kStopPollMs = 5;
constexpr int kHelpers = 3; // besides the task itself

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

void ThumDrawer::start(Load load, Show show)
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
    pool.start([this, state = shared, draw, load = std::move(load), show = std::move(show)] {
        // The parallel loop: this task and the helpers that find a free thread take the slots
        // one by one. The task always takes part, so the loop ends even when no helper starts.
        std::atomic<int> next{0};
        const auto loop = [&] {
            for (int slot = next++; slot < kThumSlots; slot = next++) {
                if (state->isVoid(draw))
                    continue;
                std::optional<Bitmap> preview = load(slot);
                if (state->isVoid(draw))
                    continue;
                QMetaObject::invokeMethod(
                    &relay,
                    [&] {
                        if (!state->isVoid(draw))
                            show(slot, std::move(preview));
                    },
                    Qt::BlockingQueuedConnection);
            }
        };
        QSemaphore helpersDone;
        int helpers = 0;
        while (helpers < kHelpers && pool.tryStart([&] {
            loop();
            helpersDone.release();
        }))
            ++helpers;
        loop();
        helpersDone.acquire(helpers);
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
