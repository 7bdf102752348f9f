#pragma once

// The strip's drawing workers. It touches no widget, but it exists only to draw the strip's
// slots, page by page, answering on the window's thread, so it lives with the strip.

#include "platform/picture/Bitmap.h"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>

namespace vv {

class Cursor;

// Runs the draws of the thumbnail strip. Each draw is a task on the drawer's pool whose parallel
// loop over the ten slots loads every slot's preview on the pool's threads, several at once,
// and hands each preview to the UI thread, which puts it in its slot. The UI thread only ever
// places a small bitmap, so it stays responsive while a page fills.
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

    // Starts a draw and returns at once. For each slot, 0 to 9, load(slot) runs on a thread of
    // the pool (nothing when the slot stays blank), then show(slot, preview) on the UI thread.
    using Load = std::function<std::optional<Bitmap>(int slot)>;
    using Show = std::function<void(int slot, std::optional<Bitmap> preview)>;
    void start(Load load, Show show);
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
