// The image list: building it from a folder tree or a file, and showing its selected entry.
#include "ui/TForm1.h"

#include "base/Error.h"
#include "base/WorkControl.h"
#include "catalogue/CatalogueTexts.h"
#include "catalogue/FolderScan.h"
#include "catalogue/ImageMasks.h"
#include "platform/files/FileKinds.h"
#include "platform/system/ErrorReport.h"
#include "platform/system/ResponsiveWait.h"
#include "ui/ImageControl.h"
#include "ui/ListUpdate.h"
#include "ui/MessageBoxes.h"
#include "viewer/PictureAhead.h"

#include <QLabel>
#include <QListWidget>

namespace vv {

void TForm1::runOpenWork(const std::function<void(WorkControl &)> &work)
{
    // A newer open makes the one still walking void; so does a close.
    if (openWork)
        openWork->cancel();
    const auto control = std::make_shared<WorkControl>();
    openWork = control;
    if (closing)
        control->cancel();
    try {
        runResponsive(
            *control, [&] { work(*control); },
            [this](const QString &where) { lblFullPath->setText(where); });
    } catch (...) {
        if (openWork == control)
            openWork.reset();
        throw;
    }
    if (openWork == control)
        openWork.reset();
}

void TForm1::fillFromFolderTree(const QString &root)
{
    allReset();
    ListBox1->clear();
    kensakuFolda = root;
    // The walk runs before the list's bulk update begins, so that a newer open coming during
    // the walk meets a list that is not in the middle of an update.
    QStringList found;
    runOpenWork([&found, walkRoot = root, masks = gazoMask](WorkControl &control) {
        // The walk stops at the cap: what is listed and said is the same as after a full walk.
        found = MyGetFiles(walkRoot, masks, kListCap, &control);
    });
    int count = 0;
    {
        ListUpdate bulk(ListBox1);
        const qsizetype take = qMin<qsizetype>(found.size(), kListCap);
        ListBox1->addItems(found.first(take));
        count = int(take);
        if (count >= kListCap) {
            if (count >= 2)
                lblFullPath->setText(found[count - 2]);
            myMesejBoxOk(services.dialogs, capMessage(kListCap));
        } else if (count > 0) {
            lblFullPath->setText(found[count - 1]);
        }
    }
    if (count > 0) {
        thumHajime = 0;
        thumDirty = true;
    }
}

void TForm1::listset(const QString &filmei)
{
    fillFromFolderTree(folderPart(filmei));
    // The exact name first: beside Photo.JPG, photo.jpg is another picture. Only without an
    // exact match does the first name equal but for A-Z case count.
    openIban = 0;
    int folded = -1;
    for (int i = 0; i < ListBox1->count(); ++i) {
        const QString item = ListBox1->item(i)->text();
        if (item == filmei) {
            openIban = i;
            return;
        }
        if (folded < 0 && equalsFoldAZ(item, filmei))
            folded = i;
    }
    if (folded >= 0)
        openIban = folded;
}

void TForm1::Foldalistset(const QString &folmei)
{
    fillFromFolderTree(folmei);
}

void TForm1::FZ7OpenFile(const QString &)
{
    // Callers store the path in zipFilMei first; the open works on that.
    allReset();
    ListBox1->clear();
    const QString path = zipFilMei;
    if (isArchivePath(path)) {
        filOrZip = 1;
        forgetGarbledSource(path);
        try {
            filMeiFromZip(path);
        } catch (const Error &) {
            // Damage that ended the listing after some pages is said, and then the first page
            // is shown as for a sound book, unless another source was opened while it was said.
            if (ListBox1->count() == 0)
                throw;
            reportCurrentException();
            if (closing || filOrZip != 1 || zipFilMei != path)
                return;
        }
        lbxChangeDraw(0);
    } else {
        filOrZip = 0;
        forgetGarbledSource(path);
        listset(path);
        lbxChangeDraw(openIban);
    }
}

void TForm1::FZ7OpenFolda(const QString &fz7Folda)
{
    allReset();
    ListBox1->clear();
    thumHajimeSet();
    filOrZip = 2;
    const QString folder = fz7Folda; // often zipFilMei itself, which a garbled path clears
    forgetGarbledSource(folder);
    Foldalistset(folder);
    lbxChangeDraw(0);
}

// A path that reached us garbled can be found neither now nor at the next start: the open
// reports it by its own message, and the settings keep no source.
void TForm1::forgetGarbledSource(const QString &path)
{
    if (!isGarbledPath(path))
        return;
    zipFilMei.clear();
    filOrZip = 0;
}

void TForm1::allReset()
{
    // Whatever the previous source still had open or running goes with it.
    stopArchiveCheck();
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clear();
    }
    ImageControl1->fillBlack();
    // The decoded picture belongs to the list it came from: a later layout must not bring it
    // back under a new list. The size label keeps its text until the next picture is shown.
    *gazoBmp = Bitmap();
    gazoFitted = Bitmap();
    // Pictures decoded ahead belong to the source they came from.
    if (ahead)
        ahead->clear();
    aheadRow = -1;
    aheadDirection = 1;
    thumHajimeSet();
    lblBanme->clear();
    lblFilmei->clear();
}

void TForm1::lbxChangeDraw(int iban)
{
    const int count = ListBox1->count();
    if (count == 0)
        return;
    {
        // The entry is shown by the direct call below, once, whether or not the selection moves.
        const QSignalBlocker quiet(ListBox1);
        ListBox1->setCurrentRow(qBound(0, iban, count - 1));
        ListBox1->scrollToItem(ListBox1->currentItem());
    }
    ListBox1Change();
}

void TForm1::positionLabelsSet()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    TrackBar1->Tag = 1;
    TrackBar1->setMaximum(ListBox1->count() - 1);
    TrackBar1->setValue(row);
    lblBanme->setText(QString::number(row + 1) + u'/' + QString::number(ListBox1->count()));
    TrackBar1->Tag = 0;
}

void TForm1::ListBox1Change()
{
    if (ListBox1->currentRow() < 0)
        return;
    positionLabelsSet();
    FZgazoHyoj(filOrZip);
}

void TForm1::FZgazoHyoj(int fOrZ)
{
    if (fOrZ == 0 || fOrZ == 2)
        gazoHyojFAIL();
    else if (fOrZ == 1)
        ZIPfilHyouji(zipFilMei);
}

} // namespace vv
