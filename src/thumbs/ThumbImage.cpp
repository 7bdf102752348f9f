/*
 * Paints one bitmap fitted into the widget and reports a left click on it. Setting or clearing the
 * bitmap only stores it and asks for a repaint, which does the scaling.
 */
#include "thumbs/ThumbImage.h"

#include "viewer/FitGeometry.h"

#include <QMouseEvent>
#include <QPainter>

namespace vv {

ThumbImage::ThumbImage(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ThumbImage::setBitmap(Bitmap bitmap)
{
    bmp = std::move(bitmap);
    update();
}

void ThumbImage::clear()
{
    bmp.clear();
    setToolTip(QString());
    update();
}

void ThumbImage::paintEvent(QPaintEvent *)
{
    if (bmp.isEmpty())
        return;
    const QRectF target = fitCentred(bmp.size(), QRectF(rect()), 0);
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, bmp.image());
}

void ThumbImage::mousePressEvent(QMouseEvent *event)
{
    pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void ThumbImage::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed = false;
    QWidget::mouseReleaseEvent(event);
    // Emitted last, when pressed is already reset and the base class has run, so a connected slot
    // finds the click finished.
    if (click)
        Q_EMIT clicked();
}

} // namespace vv
