#pragma once

#include "platform/picture/Bitmap.h"

#include <QWidget>

namespace vv {

// One slot of the thumbnail strip: shows its bitmap scaled to the largest size that fits the
// slot, proportions kept, centred; a cleared (transparent) bitmap shows nothing. A left click
// (press and release inside the slot) emits clicked.
class ThumbImage : public QWidget {
    Q_OBJECT
public:
    explicit ThumbImage(QWidget *parent = nullptr);

    [[nodiscard]] const Bitmap &bitmap() const { return bmp; }
    void setBitmap(Bitmap bitmap);
    // Clears the bitmap to fully transparent and drops the hint of the entry it showed.
    void clear();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Bitmap bmp;
    bool pressed = false;
};

} // namespace vv
