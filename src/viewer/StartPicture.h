#pragma once

#include "viewer/PictureAhead.h"

#include <future>
#include <optional>

namespace vv {

// The picture file named on the command line, decoded on a thread of its own while the window
// is being made and mapped, for a panel as large as the screen. The window takes it when it
// shows that file first; a picture too small for the panel it is shown in, or of a file that
// changed meanwhile, is not taken. A decode that fails leaves nothing, and the normal show
// reports the error.
class StartPicture {
public:
    StartPicture(QString path, DisplayTarget screen);
    ~StartPicture();
    StartPicture(const StartPicture &) = delete;
    StartPicture &operator=(const StartPicture &) = delete;

    // Waits for the decode to end and hands the picture over, once: to the first call, and
    // only when it is of path as the file is now and at least as large as target needs.
    [[nodiscard]] std::optional<Bitmap> take(const QString &path, const DisplayTarget &target);

private:
    QString path;
    PictureKey key;
    std::future<std::optional<Bitmap>> decoded;
    bool taken = false;
};

} // namespace vv
