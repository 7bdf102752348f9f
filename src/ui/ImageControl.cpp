#include "ui/ImageControl.h"

#include "viewer/FitGeometry.h"

#include <QPainter>
#include <QPainterPath>

namespace vv {

namespace {

constexpr qreal kMargin = 3.0;
constexpr qreal kCornerRadius = 6.0;
const QColor kBackground(0x26, 0x28, 0x2c);

} // namespace

ImageControl::ImageControl(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void ImageControl::setBitmap(const Bitmap &bitmap)
{
    // The pixels are shared, not copied: the picture on screen is held once. A turn makes the
    // control a turned copy of its own; the caller's next drawing gets new pixels.
    bmp = bitmap;
    changed();
}

void ImageControl::fillBlack()
{
    // Without a picture there is nothing to blacken, and nothing to draw again.
    if (bmp.isEmpty())
        return;
    bmp.clear(Qt::black);
    changed();
}

void ImageControl::rotate(int degrees)
{
    bmp.rotate(degrees);
    changed();
}

QRectF ImageControl::pictureRect() const
{
    return fitCentred(bmp.size(), QRectF(rect()), kMargin);
}

void ImageControl::changed()
{
    scaledCache = QPixmap();
    update();
}

void ImageControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scaledCache = QPixmap();
    // The drop target on top of the picture covers exactly the control.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setGeometry(rect());
}

void ImageControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(background, kBackground);

    const QRectF target = pictureRect();
    if (target.isEmpty() || bmp.isEmpty())
        return;
    // Scaling once per size keeps repaints (hover, expose) cheap for large pictures.
    const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
    if (scaledCache.isNull() || scaledCache.size() != pixels) {
        scaledCache = QPixmap::fromImage(
            bmp.image().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaledCache.setDevicePixelRatio(devicePixelRatioF());
    }
    painter.drawPixmap(target.topLeft(), scaledCache);
}

} // namespace vv
