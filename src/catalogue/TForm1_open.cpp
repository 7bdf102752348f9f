// Opening a new source by the open-file dialog, the folder dialog or a drop on the picture.
#include "ui/TForm1.h"

namespace vv {

void TForm1::acOpenFileExecute() {}
void TForm1::acOpenFoldaExecute() {}
void TForm1::btnFileOpenMouseDown(Qt::MouseButtons) {}

Qt::DropAction TForm1::DropTarget1DragOver(const QMimeData *)
{
    return Qt::CopyAction;
}

void TForm1::DropTarget1DragDrop(const QMimeData *) {}

} // namespace vv
