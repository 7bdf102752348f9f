// Without X11 the desktop's size is only known once the UI library is up.
#include "platform/system/DesktopPixels.h"

namespace vv {

std::optional<QSize> desktopPixelsBeforeGui()
{
    return std::nullopt;
}

} // namespace vv
