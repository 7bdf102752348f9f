#pragma once

#include "platform/picture/Bitmap.h"

#include <QPixmap>
#include <QWidget>

namespace vv {

// The picture control: paints its own bitmap on a dark rounded background, scaled to fit inside
// a 3-pixel margin and centred. Its bitmap is a full copy of what the layout drew; turning it
// changes only this copy.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget *parent = nullptr);

    [[nodiscard]] const Bitmap &bitmap() const { return bmp; }
    void setBitmap(const Bitmap &bitmap);
    // Fills the bitmap with opaque black; it keeps its size.
    void fillBlack();
    void rotate(int degrees);
    // Where the bitmap is painted, in the control's coordinates.
    [[nodiscard]] QRectF pictureRect() const;

Q_SIGNALS:
    // A bitmap given by setBitmap has been painted for the first time.
    void pictureDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void changed();
    void announceDrawn();

    Bitmap bmp;
    bool drawnPending = false; // setBitmap gave a bitmap not painted yet
    QPixmap scaledCache; // the bitmap shrunk to the last painted size, when it is much smaller
};

} // namespace vv
