#pragma once

// The start-up picture, for the window's first display. It touches no widget, but it exists
// only to hand the window its first picture and is made by main before the window, so it
// lives beside the display rather than in a room below.

#include "viewer/PictureAhead.h"

#include <memory>
#include <optional>

namespace vv {

// The picture file named on the command line, decoded on a thread of its own while the window
// is being made and mapped, for a panel as large as the screen. The window takes it when it
// shows that file first; a picture too small for the panel it is shown in, or of a file that
// changed meanwhile, is not taken. A decode that fails leaves nothing, and the normal show
// reports the error.
//
// It can be made before the application object for a file canStartBeforeApplication accepts:
// the decoder for the file is chosen on the calling thread, the thread only decodes until the
// window aims it, and the fit that follows runs with the application made.
//
// Nothing ever waits for the thread: a close while it decodes ends the program at once (see
// isUnderWay), and the thread keeps what it shares with this object alive on its own.
class StartPicture {
public:
    StartPicture(QString path, DisplayTarget screen);
    ~StartPicture();
    // True when the file's decode needs nothing of the application object: a JPEG, whose
    // decoder scales and turns it by itself, a colour PNG of the quick path's kinds and a WebP
    // whose header the quick path reads. Any other picture is decoded once the object is made.
    [[nodiscard]] static bool canStartBeforeApplication(const QString &path);
    StartPicture(const StartPicture &) = delete;
    StartPicture &operator=(const StartPicture &) = delete;

    // The panel the picture is going to be shown in, once the window knows it: the decode is
    // then also fitted to it on the thread, exactly as the layout would fit it. The first call
    // counts. Called with the application object made.
    void aim(const DisplayTarget &panel);

    // Waits for the decode to end and hands the picture over, once: to the first call, and
    // only when it is of path as the file is now and at least as large as target needs. Aimed
    // at target, it also comes fitted to it, beside the decode as large as the screen. The window
    // keeps painting while it waits and a close is taken; keys wait for the end, pointer input
    // is dropped. When the program leaves meanwhile, throws Cancelled.
    [[nodiscard]] std::optional<ShownPicture> take(const QString &path,
                                                   const DisplayTarget &target);

    // True while the thread is still decoding or fitting: the process then ends without the
    // usual teardown, so nothing is taken down under the thread.
    [[nodiscard]] bool isUnderWay() const;

private:
    struct Shared;
    static void decodeOnThread(const std::shared_ptr<Shared> &shared);
    void release();
    void waitForEnd();

    QString path;
    PictureKey key;
    std::shared_ptr<Shared> shared; // null when nothing is decoded
    bool taken = false;
};

} // namespace vv
