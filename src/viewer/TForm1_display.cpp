// Showing the selected file, fitting it to the panel, quarter turns and the list panel.
#include "ui/TForm1.h"

#include "catalogue/ImageMasks.h"
#include "platform/Cursor.h"
#include "platform/ErrorReport.h"
#include "ui/ImageControl.h"
#include "viewer/FitGeometry.h"
#include "viewer/SizeText.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>

namespace vv {

namespace {

// A size in logical pixels as device pixels of a screen with the given ratio.
QSize devicePixels(QSize logical, qreal ratio)
{
    if (ratio == 1.0)
        return logical;
    return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio));
}

} // namespace

void TForm1::gazoHyojFAIL()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    const QString path = item->text();
    lblFullPath->setText(folderPart(path));
    lblFilmei->setText(lastSegment(path));
    *gazoBmp = Bitmap::fromFile(path);
    pnlMainResize();
    lblOkisa->setText(sizeText(gazoBmp->size()));
}

void TForm1::pnlMainResize()
{
    if (!gazoBmp) // the panel can resize before the window is created
        return;
    try {
        // The fit is worked out in the panel's logical pixels; the display bitmap holds the
        // device pixels they cover, so the picture is as sharp as the screen allows.
        const QSizeF panel = pnlMain->size();
        const PanelPlacement place = placeInPanel(panel, !ListBox1->isHidden());
        ListBox1->setGeometry(place.list);
        ImageControl1->setGeometry(place.picture);
        // Without a picture of the current list the control keeps what it holds: nothing
        // before the first one, the black of a reset after a source without pictures. A
        // picture decoded for an earlier source never comes back (the reset drops it).
        if (ListBox1->count() == 0 || gazoBmp->isEmpty())
            return;
        hyojiBmp->setSize(
            devicePixels(fitToPanel(gazoBmp->size(), panel), pnlMain->devicePixelRatioF()));
        hyojiBmp->drawScaled(*gazoBmp);
        ImageControl1->setBitmap(*hyojiBmp);
    } catch (...) {
        // A layout that fails keeps what it had done so far, silently.
    }
}

void TForm1::acRkaitenExecute()
{
    ImageControl1->rotate(90);
}

void TForm1::acLkaitenExecute()
{
    ImageControl1->rotate(-90);
}

void TForm1::acLiViewExecute()
{
    if (ListBox1->count() == 0)
        return;
    if (services.cursor)
        services.cursor->showBusy();
    // The flip and the layout run as one later step, so the busy cursor shows before the
    // possibly slow redraw. Busy cursors nest, so a second toggle still ends on the normal one.
    QTimer::singleShot(0, this, [this] {
        ListBox1->setVisible(ListBox1->isHidden());
        pnlMainResize();
        if (services.cursor)
            services.cursor->restore();
    });
}

} // namespace vv
