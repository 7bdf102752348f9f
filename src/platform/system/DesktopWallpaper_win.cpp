// The wallpaper on Windows: the system's own setting.
#include "platform/system/Wallpaper.h"

#include <qt_windows.h>

#include <string>

namespace vv {

void DesktopWallpaper::set(const QString &path)
{
    std::wstring native = path.toStdWString();
    SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, native.data(), SPIF_SENDCHANGE);
}

} // namespace vv
