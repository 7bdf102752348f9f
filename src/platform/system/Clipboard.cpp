/*
 * Hands pictures to the clipboard of the running Qt GUI application.
 */
#include "platform/system/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

namespace vv {

void QtClipboard::setImage(const QImage &image)
{
    QGuiApplication::clipboard()->setImage(image);
}

} // namespace vv
