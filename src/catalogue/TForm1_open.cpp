// Opening a new source by the open-file dialog, the folder dialog or a drop on the picture.
#include "ui/TForm1.h"

#include "catalogue/ImageMasks.h"
#include "platform/system/Dialogs.h"
#include "ui/ListUpdate.h"

#include <QMimeData>
#include <QUrl>

namespace vv {

void TForm1::acOpenFileExecute()
{
    if (!services.dialogs)
        return;
    const QString chosen = services.dialogs->openFileName();
    if (chosen.isEmpty())
        return;
    // The dialog always opens as a file, whatever the chosen name looks like.
    zipFilMei = chosen;
    FZ7OpenFile(zipFilMei);
}

void TForm1::acOpenFoldaExecute()
{
    if (!services.dialogs)
        return;
    const QString chosen = services.dialogs->folderName();
    if (chosen.isEmpty())
        return;
    zipFilMei = chosen;
    FZ7OpenFolda(zipFilMei);
}

void TForm1::btnFileOpenMouseDown(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        acOpenFile->trigger();
    else if (buttons & Qt::RightButton)
        acOpenFolda->trigger();
}

Qt::DropAction TForm1::DropTarget1DragOver(const QMimeData *)
{
    return Qt::CopyAction;
}

void TForm1::DropTarget1DragDrop(const QMimeData *data)
{
    // Only the first dropped name counts; a drop without a file name (text, a web link) does
    // nothing.
    const QList<QUrl> urls = data ? data->urls() : QList<QUrl>();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return;
    const QString name = urls.constFirst().toLocalFile();
    if (name.isEmpty())
        return;
    ListUpdate bulk(ListBox1);
    zipFilMei = name;
    if (looksLikeFile(zipFilMei))
        FZ7OpenFile(zipFilMei);
    else
        FZ7OpenFolda(zipFilMei);
}

} // namespace vv
