// Moving through the list: buttons, keys, mouse gestures, wheels and the seek bar; closing.
#include "ui/TForm1.h"

#include "platform/system/WindowMove.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <cmath>

namespace vv {

namespace {

// A right-button drag of more than this many pixels steps; up to it, the press is a click.
constexpr float kDragSlop = 4.0F;
// The value of rDragMode while a right-button press on the picture is being tracked.
constexpr int kRightDragTracking = 222;

// The keys that move through the list panel when it has the focus.
bool isListMoveKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

void TForm1::listMaeTugi(int maetugi)
{
    const int count = ListBox1->count();
    int i = ListBox1->currentRow() + maetugi;
    if (i < 0)
        i = count - 1;
    else if (i > count - 1)
        i = 0;
    ListBox1->setCurrentRow(i);
}

void TForm1::acMaeExecute()
{
    if (ListBox1->count() > 0)
        listMaeTugi(-1);
}

void TForm1::acTugiExecute()
{
    if (ListBox1->count() > 0)
        listMaeTugi(1);
}

void TForm1::btnMaeMouseDown(Qt::MouseButtons buttons)
{
    if (ListBox1->count() == 0)
        return;
    if (buttons & Qt::RightButton)
        ListBox1->setCurrentRow(0);
    else if (buttons & Qt::LeftButton)
        listMaeTugi(-1);
}

void TForm1::btnTugiMouseDown(Qt::MouseButtons buttons)
{
    if (ListBox1->count() == 0)
        return;
    if (buttons & Qt::RightButton)
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    else if (buttons & Qt::LeftButton)
        listMaeTugi(1);
}

// The first and last items: the menu opens only over a non-empty list, but a list emptied while
// it was open must stay as it is.
void TForm1::pmSaisyoClick()
{
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
}

void TForm1::pmSaigoClick()
{
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TForm1::FormKeyDown(QKeyEvent *event)
{
    // The focused list panel keeps its moving keys also at its ends, where it leaves them
    // unused: they must not step round through the table.
    if (ListBox1->hasFocus() && isListMoveKey(event->key()))
        return;
    const QString text = event->text();
    mykeyDown(event->key(), text.isEmpty() ? QChar() : text.front(), event->modifiers());
}

void TForm1::mykeyDown(int key, QChar keyChar, Qt::KeyboardModifiers)
{
    // Every rule is tried in turn; none consumes the key.
    const QChar c = keyChar.toUpper();
    if (c == u'F')
        acOpenFile->trigger();
    if (key == Qt::Key_Left || key == Qt::Key_Up)
        acMae->trigger();
    if (key == Qt::Key_Right || key == Qt::Key_Down)
        acTugi->trigger();
    if (c == u'L')
        acLkaiten->trigger();
    if (c == u'R')
        acRkaiten->trigger();
    if (c == u'S')
        acSlide->trigger();
    if (c == u'T')
        popupIntervalMenuAtButton();
    if (c == u'Z')
        acSaizen->trigger();
    if (c == u'W')
        acWaku->trigger();
    if (c == u'K')
        acKabe->trigger();
    if (c == u'C')
        bmpToClip();
    if (c == u'V')
        acLiView->trigger();
    if (c == u'M')
        acThumb->trigger();
    if (c == u'A')
        acAbout->trigger();
    if (c == u'E')
        acClose->trigger();
    if (key == Qt::Key_PageUp && ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    if (key == Qt::Key_PageDown && ListBox1->count() > 0)
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    if (key == Qt::Key_Escape)
        showMinimized();
}

void TForm1::DropTarget1MouseDown(Qt::MouseButtons buttons, QPointF pos)
{
    if (ListBox1->count() == 0)
        return;
    if (buttons & Qt::LeftButton) {
        // The move starts once the pointer travels with the button held: a window manager
        // handed a press whose release has come already stays in its move until a later click.
        lDragPending = true;
        lDragFrom = pos;
    } else if (buttons & Qt::MiddleButton) {
        wakuOnOff(wakunomi);
    } else if (buttons & Qt::RightButton) {
        rDragX0 = float(pos.x());
        rDragDX = 0;
        rDragMode = kRightDragTracking;
    }
}

void TForm1::DropTarget1MouseMove(Qt::MouseButtons buttons, QPointF pos)
{
    if (ListBox1->count() == 0)
        return;
    if (lDragPending && !(buttons & Qt::LeftButton))
        lDragPending = false;
    if (lDragPending && (pos - lDragFrom).manhattanLength() >= QApplication::startDragDistance()) {
        lDragPending = false;
        static SystemWindowMove systemMove;
        (services.windowMove ? *services.windowMove : systemMove).start(*this);
    }
    if (rDragMode == kRightDragTracking)
        rDragDX = float(pos.x() - double(rDragX0));
}

void TForm1::DropTarget1MouseUp(Qt::MouseButton button, QPointF)
{
    if (button == Qt::LeftButton)
        lDragPending = false;
    if (ListBox1->count() == 0 || rDragMode != kRightDragTracking)
        return;
    if (std::abs(rDragDX) > kDragSlop) {
        listMaeTugi(rDragDX > 0 ? 1 : -1);
        rDragDX = 0;
    } else {
        PMenuMain->popup(QCursor::pos());
    }
    rDragMode = 0;
}

void TForm1::DropTarget1MouseWheel(int delta)
{
    if (ListBox1->count() == 0 || delta == 0)
        return;
    listMaeTugi(delta > 0 ? -1 : 1);
}

// The panel shows only over a non-empty list, but a list emptied while it was shown must stay
// as it is.
void TForm1::ListBox1MouseWheel(int delta)
{
    if (ListBox1->count() > 0)
        listMaeTugi(delta > 0 ? -1 : 1);
}

void TForm1::TrackBar1Change()
{
    if (ListBox1->count() == 0 || TrackBar1->Tag == 1)
        return;
    try {
        TrackBar1->setMaximum(ListBox1->count() - 1);
        const int row = TrackBar1->value();
        if (row != ListBox1->currentRow()) {
            // The entry is shown here rather than through the change signal, whose failures
            // would be reported.
            {
                const QSignalBlocker quiet(ListBox1);
                ListBox1->setCurrentRow(row);
            }
            ListBox1Change();
        }
        lblBanme->setText(QString::number(ListBox1->currentRow() + 1) + u'/' +
                          QString::number(ListBox1->count()));
    } catch (...) {
        // Moving the seek bar never brings up an error; the entry that failed stays selected.
    }
}

void TForm1::TrackBar1Click()
{
    if (ListBox1->count() == 0)
        return;
    TrackBar1->Tag = 0;
    TrackBar1Change();
}

void TForm1::TrackBar1MouseWheel(int delta)
{
    if (ListBox1->count() == 0)
        return;
    TrackBar1->Tag = 0;
    TrackBar1->setValue(TrackBar1->value() - (delta > 0) + (delta < 0));
    lblBanme->setText(QString::number(ListBox1->currentRow() + 1) + u'/' +
                      QString::number(ListBox1->count()));
}

void TForm1::btnCloseMouseDown(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        close();
}

void TForm1::acCloseExecute()
{
    close();
}

} // namespace vv
