#include "platform/system/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace vv {

// Qt keeps override cursors on a stack, which is exactly "remember, show busy, restore".
void QtCursor::showBusy()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtCursor::restore()
{
    QGuiApplication::restoreOverrideCursor();
}

} // namespace vv
