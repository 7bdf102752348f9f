// Showing the selected file, fitting it to the panel, quarter turns and the list panel.
#include "ui/TForm1.h"

#include "base/MessageName.h"
#include "catalogue/ImageMasks.h"
#include "catalogue/KeptArchive.h"
#include "platform/files/Paths.h"
#include "platform/system/Cursor.h"
#include "platform/system/ErrorReport.h"
#include "platform/system/Screens.h"
#include "ui/ImageControl.h"
#include "viewer/FitGeometry.h"
#include "viewer/PictureAhead.h"
#include "viewer/SizeText.h"
#include "viewer/StartPicture.h"

#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vv {

void TForm1::gazoHyojFAIL()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    const QString path = item->text();
    lblFullPath->setText(folderPart(path));
    lblFilmei->setText(lastSegment(path));
    const QString label = QString::fromUtf8("画像ファイル「%1」").arg(messageName(path));
    // A newer picture makes a far read of the one before void.
    if (farRead)
        farRead->cancel();
    const ShownPicture shown = pictureToShow(QString(), path, label);
    *gazoBmp = shown.bitmap;
    gazoFitted = shown.fitted;
    gazoFile = path;
    gazoEntry.clear();
    gazoLabel = label;
    pnlMainResize();
    // The size label gives the picture's own size, also when it was decoded at a reduced scale.
    lblOkisa->setText(sizeText(gazoBmp->fullSize()));
    lookAheadWhenDrawn();
}

DisplayTarget TForm1::displayTarget() const
{
    return {pnlMain->size(), pnlMain->devicePixelRatioF()};
}

DisplayTarget TForm1::coverTarget() const
{
    DisplayTarget cover = displayTarget();
    if (services.screens) {
        const LargestDisplay largest = services.screens->largestDisplay();
        cover.panel = cover.panel.expandedTo(QSizeF(largest.size));
        cover.ratio = std::max(cover.ratio, largest.ratio);
    }
    return cover;
}

PictureAhead &TForm1::pictureAhead()
{
    if (!ahead)
        ahead = std::make_unique<PictureAhead>(exeFolda);
    return *ahead;
}

ShownPicture TForm1::pictureToShow(const QString &archive, const QString &name,
                                   const QString &label)
{
    const DisplayTarget cover = coverTarget();
    const PictureKey key = archive.isEmpty() ? PictureKey::of(name, QString(), cover)
                                             : PictureKey::of(archive, name, cover);
    if (std::optional<ShownPicture> hit = pictureAhead().find(key))
        return *hit;
    // A worker already decoding it is quicker than a second decode beside it.
    if (std::optional<ShownPicture> done = pictureAhead().awaitUnderWay(key))
        return *done;
    if (services.startPicture && archive.isEmpty()) {
        if (std::optional<ShownPicture> early =
                services.startPicture->take(name, displayTarget())) {
            pictureAhead().keep(key, *early);
            return *early;
        }
    }
    // The user has got past whatever the workers decode: their pictures are dropped as they
    // end, unfitted, so three decodes do not each end with a picture and a fitted copy.
    pictureAhead().passOver(key);
    // A miss in an archive reads through the kept archive: no directory read per picture.
    ShownPicture picture = archive.isEmpty()
                               ? decodePicture(key, label, scratchPlace(CopyUse::Window))
                               : archivePicture(key, label);
    pictureAhead().keep(key, picture);
    return picture;
}

void TForm1::lookAheadWhenDrawn()
{
    aheadPending = true;
    aheadFallback->start();
}

void TForm1::startPendingLookAhead()
{
    if (!aheadPending)
        return;
    aheadPending = false;
    aheadFallback->stop();
    if (!closing)
        lookAhead();
}

bool TForm1::isAheadIdle()
{
    // A closing window asks for nothing more.
    return (!aheadPending || closing) && pictureAhead().isIdle();
}

void TForm1::lookAhead()
{
    const int count = ListBox1->count();
    const int row = ListBox1->currentRow();
    if (count < 2 || row < 0)
        return;
    // The direction of travel follows the last step, a wrap from one end to the other included;
    // a jump keeps the direction there was.
    if (aheadRow >= 0 && row != aheadRow) {
        if (row == (aheadRow + 1) % count)
            aheadDirection = 1;
        else if (row == (aheadRow - 1 + count) % count)
            aheadDirection = -1;
    }
    aheadRow = row;
    const DisplayTarget target = coverTarget();
    QList<PictureKey> keys;
    // An archive read in order (a solid one decodes every entry before the one it reads) is
    // decoded ahead only onwards: a step back or a wrap to its end would read it from the start.
    const bool onwardsOnly = filOrZip == 1 && archiveInOrder;
    for (const int step : {aheadDirection, -aheadDirection, 2 * aheadDirection}) {
        if (onwardsOnly && (step < 0 || row + step >= count))
            continue;
        const int neighbour = ((row + step) % count + count) % count;
        if (neighbour == row)
            continue;
        const QString text = ListBox1->item(neighbour)->text();
        const PictureKey key = filOrZip == 1 ? PictureKey::of(zipFilMei, text, target)
                                             : PictureKey::of(text, QString(), target);
        if (!keys.contains(key))
            keys << key;
    }
    const QString shown = ListBox1->item(row)->text();
    pictureAhead().request(filOrZip == 1 ? PictureKey::of(zipFilMei, shown, target)
                                         : PictureKey::of(shown, QString(), target),
                           keys, displayTarget());
}

void TForm1::pnlMainResize()
{
    if (!gazoBmp) // the panel can resize before the window is created
        return;
    try {
        // The fit is worked out in the panel's logical pixels; the display bitmap holds the
        // device pixels they cover, so the picture is as sharp as the screen allows.
        const auto placeControls = [this] {
            const PanelPlacement place = placeInPanel(pnlMain->size(), !ListBox1->isHidden());
            ListBox1->setGeometry(place.list);
            ImageControl1->setGeometry(place.picture);
        };
        placeControls();
        // Without a picture of the current list the control keeps what it holds: nothing
        // before the first one, the black of a reset after a source without pictures. A
        // picture decoded for an earlier source never comes back (the reset drops it).
        if (ListBox1->count() == 0 || gazoBmp->isEmpty())
            return;
        // The shown picture was decoded to cover every panel the displays allow; a panel grown
        // past that (a window spanning two displays, a display added) has it decoded again, as
        // a far read, so the window answers meanwhile. Should that fail (the file is gone), the
        // reduced one stays.
        if (gazoBmp->isReduced() && !readingAgain) {
            const QSize least = displayTarget().leastDecoded(gazoBmp->fullSize());
            if (least.width() > gazoBmp->width() || least.height() > gazoBmp->height()) {
                readingAgain = true;
                const auto ended = qScopeGuard([this] { readingAgain = false; });
                const QString file = gazoFile;
                const QString entry = gazoEntry;
                try {
                    Bitmap larger =
                        shownPictureAgain(PictureKey::of(file, entry, coverTarget()), gazoLabel)
                            .bitmap;
                    // Another picture shown meanwhile, or a file replaced by another picture,
                    // is not mixed into this one.
                    if (gazoFile == file && gazoEntry == entry &&
                        larger.fullSize() == gazoBmp->fullSize() &&
                        larger.width() > gazoBmp->width()) {
                        *gazoBmp = std::move(larger);
                        gazoFitted = Bitmap();
                    }
                } catch (...) {
                }
                // The window answered meanwhile: the panel, the list and the picture may have
                // changed.
                placeControls();
                if (ListBox1->count() == 0 || gazoBmp->isEmpty())
                    return;
            }
        }
        // The panel may have changed while the picture was read again.
        const DisplayTarget target = displayTarget();
        const QSize fitted = target.fittedSize(gazoBmp->fullSize());
        // The fit works on the picture's own size, so a reduced decode is fitted exactly as the
        // full picture would be.
        // The worker may have drawn exactly this already: its pixels are shared.
        if (!gazoFitted.isEmpty() && gazoFitted.size() == fitted) {
            *hyojiBmp = gazoFitted;
        } else {
            hyojiBmp->drawScaled(*gazoBmp, fitted);
        }
        ImageControl1->setBitmap(*hyojiBmp);
        fittedFor = target;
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
