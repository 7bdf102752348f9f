// Systems without an X server's root window.
#include "platform/system/Wallpaper.h"

#include <QImage>

namespace vv {

bool setRootWindowBackground(const QImage &)
{
    return false;
}

} // namespace vv
