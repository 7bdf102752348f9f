// Moving through the list: buttons, keys, mouse gestures, wheels and the seek bar; closing.
#include "ui/TForm1.h"

namespace vv {

void TForm1::listMaeTugi(int) {}
void TForm1::acMaeExecute() {}
void TForm1::acTugiExecute() {}
void TForm1::btnMaeMouseDown(Qt::MouseButtons) {}
void TForm1::btnTugiMouseDown(Qt::MouseButtons) {}
void TForm1::pmSaisyoClick() {}
void TForm1::pmSaigoClick() {}
void TForm1::FormKeyDown(QKeyEvent *) {}
void TForm1::mykeyDown(int, QChar, Qt::KeyboardModifiers) {}
void TForm1::DropTarget1MouseDown(Qt::MouseButtons, QPointF) {}
void TForm1::DropTarget1MouseMove(Qt::MouseButtons, QPointF) {}
void TForm1::DropTarget1MouseUp(Qt::MouseButton, QPointF) {}
void TForm1::DropTarget1MouseWheel(int) {}
void TForm1::ListBox1MouseWheel(int) {}
void TForm1::TrackBar1Change() {}
void TForm1::TrackBar1Click() {}
void TForm1::TrackBar1MouseWheel(int) {}
void TForm1::btnCloseMouseDown(Qt::MouseButtons) {}
void TForm1::acCloseExecute() {}

} // namespace vv
