#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace vv {

class Cursor;

// Runs the draws of the thumbnail strip. Each draw is a task on the drawer's pool whose parallel
// loop over the ten slots hands every slot's work to the UI thread and waits for it there, so
// all list reads, decoding and control changes happen on the UI thread, one slot at a time.
//
// A newer draw supersedes the older ones: their late slots are dropped on the UI thread. The
// busy cursor goes up with the first of overlapping draws and the cursor in force before it
// comes back once, when the newest draw has handled its last slot (or when the draws are made
// void). Used on the UI thread only.
class ThumDrawer {
public:
    explicit ThumDrawer(Cursor *cursor);
    // Ends every draw, waiting for their tasks while taking only their hand-overs.
    ~ThumDrawer();
    ThumDrawer(const ThumDrawer &) = delete;
    ThumDrawer &operator=(const ThumDrawer &) = delete;

    // Starts a draw whose slot work is fill(slot), slot 0 to 9, and returns at once.
    void start(std::function<void(int slot)> fill);
    // Makes the running draws void (their remaining slots are dropped) and restores the cursor.
    void supersede();
    // True while a task of a draw has not yet ended.
    [[nodiscard]] bool isDrawing() const;

private:
    struct Shared;
    void drawEnded(quint64 generation);
    void restoreCursor();

    std::shared_ptr<Shared> shared;
    QObject relay; // lives on the UI thread: every hand-over is delivered to it
    // A pool of the strip's own: Qt's image scaling and conversion wait on the global pool from
    // the UI thread, which must never queue behind draws that wait for the UI thread.
    // Declared after relay, so it goes first, with no task left to use relay.
    QThreadPool pool;
    Cursor *cursor;
    bool busy = false;
};

} // namespace vv
