/*
 * Receives input over the picture and passes it to the form. Mouse and wheel events are accepted
 * first, so they do not travel on to the parent widget, and the form's handler then runs inside
 * guarded. Drags are answered at once from the form's verdict on their data, while the opening of
 * a drop waits for the event loop.
 */
#include "ui/DropTarget.h"

#include "platform/system/ErrorReport.h"
#include "ui/TForm1.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

namespace vv {

DropTarget::DropTarget(TForm1 *owner, QWidget *parent) : QWidget(parent), form(owner)
{
    setAcceptDrops(true);
    setCursor(Qt::ArrowCursor);
}

void DropTarget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Buttons already held count too: a right press during a left hold reports both.
    const Qt::MouseButtons buttons = event->buttons() | event->button();
    const QPointF pos = event->position();
    guarded([&] { form->DropTarget1MouseDown(buttons, pos); });
}

void DropTarget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF pos = event->position();
    guarded([&] { form->DropTarget1MouseMove(event->buttons(), pos); });
}

void DropTarget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const QPointF pos = event->position();
    guarded([&] { form->DropTarget1MouseUp(event->button(), pos); });
}

void DropTarget::wheelEvent(QWheelEvent *event)
{
    event->accept();
    if (const int step = wheel.add(event->angleDelta().y()))
        guarded([&] { form->DropTarget1MouseWheel(step); });
}

void DropTarget::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void DropTarget::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(form->DropTarget1DragOver(event->mimeData()));
    // A plain accept keeps the action set above; acceptProposedAction would put the source's
    // proposal back.
    event->accept();
}

void DropTarget::dropEvent(QDropEvent *event)
{
    event->setDropAction(form->DropTarget1DragOver(event->mimeData()));
    event->accept();
    // The drop is finished for its source before the open runs, so a long scan or an error box
    // never keeps the file manager waiting. Only the names are kept.
    auto names = std::make_shared<QMimeData>();
    // The event's data belongs to the drag and may be gone when the timer fires, so the URLs are
    // copied.
    names->setUrls(event->mimeData()->urls());
    QTimer::singleShot(0, form, [target = QPointer<TForm1>(form), names] {
        if (target)
            guarded([&] { target->DropTarget1DragDrop(names.get()); });
    });
}

} // namespace vv
