#include "ui/ImageControl.h"

#include "viewer/FitGeometry.h"

#include <QPainter>
#include <QPainterPath>

namespace vv {

namespace {

constexpr qreal kMargin = 3.0;
// Drawn at this share of its size or more, the picture needs no scaled copy (see paintEvent).
constexpr double kLeastDirectScale = 0.9;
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
    drawnPending = true;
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
    const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
    // Near its own size (the margin takes a few pixels off a fitted picture) or enlarged, the
    // picture is drawn filtered as it is: interpolation then gives what smooth scaling would,
    // and no scaled copy is made. Shrunk further, as a turned picture is, a copy scaled once
    // with area averaging keeps fine detail, and repaints stay cheap.
    if (pixels.width() >= bmp.width() * kLeastDirectScale &&
        pixels.height() >= bmp.height() * kLeastDirectScale) {
        scaledCache = QPixmap();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, bmp.image());
        announceDrawn();
        return;
    }
    if (scaledCache.isNull() || scaledCache.size() != pixels) {
        scaledCache = QPixmap::fromImage(
            bmp.image().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaledCache.setDevicePixelRatio(devicePixelRatioF());
    }
    painter.drawPixmap(target.topLeft(), scaledCache);
    announceDrawn();
}

void ImageControl::announceDrawn()
{
    if (!drawnPending)
        return;
    drawnPending = false;
    Q_EMIT pictureDrawn();
}

} // namespace vv
