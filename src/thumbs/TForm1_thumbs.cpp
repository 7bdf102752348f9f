// The thumbnail strip: ten previews of a page of the list, drawn in the background.
#include "ui/TForm1.h"

#include "catalogue/ImageMasks.h"
#include "catalogue/KeptArchive.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ExtractedEntry.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/files/Paths.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/PictureCopy.h"
#include "platform/system/ErrorReport.h"
#include "thumbs/FilePreview.h"
#include "thumbs/ThumDrawer.h"
#include "thumbs/ThumPaging.h"
#include "thumbs/ThumbImage.h"

#include <QFrame>
#include <QListWidget>
#include <QtMath>

#include <array>

namespace vv {

namespace {

constexpr int kSlotSize = 80;
constexpr int kStatusBarShown = 105;
constexpr int kStatusBarHidden = 25;

} // namespace

// Starts the strip again at the top of the list, marks it for drawing and blanks the slots. A
// draw still running belongs to the old list: its remaining slots are dropped.
void TForm1::thumHajimeSet()
{
    thumHajime = 0;
    thumDirty = true;
    if (thumDrawer)
        thumDrawer->supersede();
    for (ThumbImage *slot : thumGazo) {
        if (slot)
            slot->clear();
    }
}

void TForm1::CreateImageControl()
{
    for (int i = 0; i < kThumSlots; ++i) {
        if (thumGazo[size_t(i)])
            continue;
        auto *slot = new ThumbImage(pnlThumb);
        slot->setObjectName(QStringLiteral("LInam%1").arg(i));
        slot->setGeometry(i * kSlotSize, 0, kSlotSize, kSlotSize);
        connect(slot, &ThumbImage::clicked, this,
                [this, slot] { guarded([&] { MyImageClick(slot); }); });
        slot->show();
        thumGazo[size_t(i)] = slot;
    }
}

void TForm1::acThumbExecute()
{
    if (ListBox1->count() == 0)
        return;
    thumOn = !thumOn;
    if (thumOn) {
        StatusBar1->setFixedHeight(kStatusBarShown);
        pnlThumMain->show();
        if (thumDirty) {
            ThumDraw(thumHajime);
            thumDirty = false;
        }
        pnlThumb->show();
    } else {
        pnlThumb->hide();
        pnlThumMain->hide();
        StatusBar1->setFixedHeight(kStatusBarHidden);
    }
}

void TForm1::ThumMae(int kazu)
{
    if (ListBox1->count() == 0)
        return;
    thumHajime = thumPageBack(thumHajime, kazu);
    ThumDraw(thumHajime);
}

void TForm1::ThumTugi(int kazu)
{
    const int count = ListBox1->count();
    if (count == 0)
        return;
    thumHajime = thumPageForward(thumHajime, kazu, count);
    ThumDraw(thumHajime);
}

void TForm1::ThumDraw(int ist)
{
    if (!thumDrawer)
        thumDrawer = std::make_unique<ThumDrawer>(services.cursor);
    for (ThumbImage *slot : thumGazo) {
        if (slot)
            slot->clear();
    }
    // The page is read from the list now; the previews are decoded on the drawer's threads,
    // each archive entry through a reader of its own that shares the kept archive's directory.
    std::array<QString, kThumSlots> items;
    std::array<int, kThumSlots> positions{};
    for (int i = 0; i < kThumSlots; ++i) {
        positions[size_t(i)] = thumSlotPosition(ist, i, ListBox1->count());
        if (positions[size_t(i)] >= 0)
            items[size_t(i)] = ListBox1->item(positions[size_t(i)])->text();
    }
    std::shared_ptr<const ArchiveReader> directory;
    if (filOrZip == 1) {
        try {
            directory = keptArchive->reader(zipFilMei).another();
        } catch (...) {
            // the archive cannot be read now: every slot stays blank
        }
    }
    const bool archive = filOrZip == 1;
    // Previews hold the device pixels their slot is drawn with, so they stay sharp on a screen
    // of more than one device pixel to a logical one.
    const int edge = qCeil(kSlotSize * pnlThumb->devicePixelRatioF());
    // Files of the list may have thumbnails in the cache the desktop shares; archive entries
    // have no file of their own and never go there.
    const PreviewCache cache{services.thumbnailFolder, {scratchFolder()}};
    // Copies go to a folder of the strip's own inside the scratch folder: the picture on screen
    // and the decode-ahead workers extract into folders of their own, at any moment, and must
    // never meet them.
    const ScratchPlace scratch = scratchPlace(CopyUse::Strip);
    // A slot that fails stays blank, silently.
    const auto load = [items, archive, directory, scratch, edge,
                       cache](int i) -> std::optional<Bitmap> {
        const QString &item = items[size_t(i)];
        if (item.isEmpty() || (archive && !directory))
            return std::nullopt;
        try {
            if (!archive)
                return filePreview(item, edge, cache);
            const std::unique_ptr<ArchiveReader> zip = directory->another();
            // The copy goes on every path; folders made for it stay.
            std::optional<Bitmap> preview;
            useExtractedEntry(
                *zip, item, scratch, pictureCopyBound(item), FailedCopy::Remove,
                [&](const QString &copy) { preview = decodeThumbnail(copy, QSize(edge, edge)); });
            return preview;
        } catch (...) {
            return std::nullopt;
        }
    };
    const auto show = [this, positions](int i, std::optional<Bitmap> bitmap) {
        ThumbImage *slot = thumGazo[size_t(i)];
        if (!slot || positions[size_t(i)] < 0)
            return;
        if (!bitmap) {
            slot->clear();
            return;
        }
        slot->setBitmap(std::move(*bitmap));
        slot->setToolTip(QString::number(positions[size_t(i)] + 1));
    };
    thumDrawer->start(load, show);
}

void TForm1::sbtnLeftClick()
{
    ThumMae(10);
}

void TForm1::sbtnLeft2Click()
{
    ThumMae(20);
}

void TForm1::sbtnLeft3Click()
{
    ThumMae(30);
}

void TForm1::sbtnRightClick()
{
    ThumTugi(10);
}

void TForm1::sbtnRight2Click()
{
    ThumTugi(20);
}

void TForm1::sbtnRight3Click()
{
    ThumTugi(30);
}

// Selects the entry of the clicked slot on the page shown now.
void TForm1::MyImageClick(QObject *sender)
{
    const auto *slot = qobject_cast<ThumbImage *>(sender);
    if (!slot)
        return;
    const QString name = slot->objectName();
    const int n = name.size() > 5 ? name.at(5).digitValue() : -1;
    if (n < 0)
        return;
    const int p = thumSlotPosition(thumHajime, n, ListBox1->count());
    if (p < 0)
        return;
    ListBox1->setCurrentRow(p);
    ListBox1->scrollToItem(ListBox1->currentItem());
}

} // namespace vv
