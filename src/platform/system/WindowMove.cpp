/*
 * Hands the drag to the platform; without a window handle nothing happens.
 */
#include "platform/system/WindowMove.h"

#include <QWidget>
#include <QWindow>

namespace vv {

void SystemWindowMove::start(QWidget &window)
{
    if (QWindow *handle = window.windowHandle())
        handle->startSystemMove();
}

} // namespace vv
