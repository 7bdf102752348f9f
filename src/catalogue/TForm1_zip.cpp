// The ZIP source: listing an archive's images and showing one entry at a time through the
// scratch folder. Each operation opens its own reader, which closes on every path.
#include "ui/TForm1.h"

#include "catalogue/CatalogueTexts.h"
#include "catalogue/ImageMasks.h"
#include "platform/Paths.h"
#include "platform/WorkControl.h"
#include "platform/ZipArchive.h"
#include "ui/ListUpdate.h"
#include "ui/MessageBoxes.h"
#include "viewer/PictureAhead.h"
#include "viewer/SizeText.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>

#include <exception>

namespace vv {

QString TForm1::scratchFolder() const
{
    return joinPath(exeFolda, QStringLiteral("temp"));
}

void TForm1::filMeiFromZip(const QString &filmei)
{
    allReset();
    ListBox1->clear();
    // The check of every entry runs off the UI thread: an archive of gigabytes keeps the window
    // answering, and a close or a newer open stops it. It works on copies of what it needs.
    QStringList listed;
    QStringList leftOut;
    std::exception_ptr damage;
    runOpenWork([&, archive = filmei, scratch = scratchFolder()](WorkControl &control) {
        ZipArchive zip(archive);
        zip.setControl(&control);
        const qsizetype count = zip.count();
        for (qsizetype i = 0; i < count; ++i) {
            const QString name = zip.name(i);
            control.report(joinPath(archive, name));
            // An entry that can never be shown (a name leading outside the scratch folder, a
            // size beyond any picture) is left out; the rest of the archive is still listed.
            if (const QString reason = zip.refusal(i); !reason.isEmpty()) {
                leftOut << QStringLiteral("%1 (%2)").arg(name, reason);
                continue;
            }
            // Every other entry is checked as extracting it would, image or not: a damaged
            // entry ends the listing here, with what came before it listed.
            try {
                zip.verify(i, scratch);
            } catch (const Cancelled &) {
                throw;
            } catch (...) {
                damage = std::current_exception();
                return;
            }
            if (isListedEntryName(name))
                listed << name;
        }
    });
    {
        ListUpdate bulk(ListBox1);
        ListBox1->addItems(listed);
    }
    // Entries refused by their header are said once, also when a damaged entry ended the
    // listing (its error follows).
    if (!leftOut.isEmpty())
        myMesejBoxOk(services.dialogs, leftOutMessage(filmei, leftOut));
    if (damage)
        std::rethrow_exception(damage);
    openIban = 0;
}

void TForm1::ZIPfilHyouji(const QString &ofilmei)
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (ListBox1->count() == 0 || !item)
        return;
    const QString name = item->text();
    lblFilmei->setText(name);
    // The entry comes from the decode-ahead cache, or is extracted into the scratch folder,
    // decoded and its copy removed. The message names what the user opened, not the copy.
    const QString label = QStringLiteral("ZIPファイル「%1」のエントリ「%2」").arg(ofilmei, name);
    const ShownPicture shown = pictureToShow(ofilmei, name, label);
    *gazoBmp = shown.bitmap;
    gazoFitted = shown.fitted;
    gazoFile = ofilmei;
    gazoEntry = name;
    gazoLabel = label;
    pnlMainResize();
    lblOkisa->setText(sizeText(gazoBmp->fullSize()));
    lblFullPath->setText(ofilmei);
    lblFilmei->setText(shown.fileName);
    lookAhead();
}

} // namespace vv
