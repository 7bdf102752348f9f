#pragma once

#include "viewer/WheelStep.h"

#include <QWidget>

namespace vv {

class TForm1;

// The transparent layer over the picture: it hands mouse presses, moves, releases, wheel steps
// and dropped files to the main window's handlers.
class DropTarget : public QWidget {
    Q_OBJECT
public:
    DropTarget(TForm1 *form, QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TForm1 *form;
    WheelStep wheel;
};

} // namespace vv
