#pragma once

#include "viewer/PictureAhead.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>

namespace vv {

// The picture file named on the command line, decoded on a thread of its own while the window
// is being made and mapped, for a panel as large as the screen. The window takes it when it
// shows that file first; a picture too small for the panel it is shown in, or of a file that
// changed meanwhile, is not taken. A decode that fails leaves nothing, and the normal show
// reports the error.
//
// It can be made before the application object: the decoder for the file is chosen on the
// calling thread, so the thread only reads.
class StartPicture {
public:
    StartPicture(QString path, DisplayTarget screen);
    ~StartPicture();
    StartPicture(const StartPicture &) = delete;
    StartPicture &operator=(const StartPicture &) = delete;

    // The panel the picture is going to be shown in, once the window knows it: the decode is
    // then also fitted to it on the thread, exactly as the layout would fit it. The first call
    // counts.
    void aim(const DisplayTarget &panel);

    // Waits for the decode to end and hands the picture over, once: to the first call, and
    // only when it is of path as the file is now and at least as large as target needs. Aimed
    // at target, it comes fitted, and then kept only fitted (see keepOnlyFitted).
    [[nodiscard]] std::optional<ShownPicture> take(const QString &path,
                                                   const DisplayTarget &target);

private:
    struct Decoded {
        std::optional<Bitmap> bitmap;
        Bitmap fitted;
        DisplayTarget fittedFor;
    };

    Decoded decode();
    void release();

    QString path;
    PictureKey key;
    std::mutex mutex;
    std::condition_variable aimed;
    std::optional<DisplayTarget> panel; // guarded by mutex
    bool released = false;              // guarded by mutex: no aim is coming any more
    std::future<Decoded> decoded;
    bool taken = false;
};

} // namespace vv
