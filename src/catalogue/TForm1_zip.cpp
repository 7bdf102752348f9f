// The archive source (ZIP, RAR, 7z, tar, behind one reader interface): listing an archive's images
// and showing one entry at a time through the scratch folder. The listing checks the entries up to
// the first picture before that picture is shown; the rest are checked in the background while the
// user looks. The listed archive stays open between pictures while its file is unchanged.
#include "ui/TForm1.h"

#include "base/Error.h"
#include "base/MessageName.h"
#include "base/WorkControl.h"
#include "catalogue/ArchiveCheck.h"
#include "catalogue/CatalogueTexts.h"
#include "catalogue/ImageMasks.h"
#include "catalogue/KeptArchive.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/files/Paths.h"
#include "platform/system/Cursor.h"
#include "platform/system/ErrorReport.h"
#include "platform/system/ResponsiveWait.h"
#include "ui/ListUpdate.h"
#include "ui/MessageBoxes.h"
#include "viewer/PictureAhead.h"
#include "viewer/SizeText.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>

#include <algorithm>
#include <exception>

namespace vv {

namespace {

QString messageOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (...) {
        return {};
    }
}

} // namespace

QString TForm1::scratchFolder() const
{
    return joinPath(exeFolda, QString::fromUtf16(kScratchFolderName));
}

ScratchPlace TForm1::scratchPlace(CopyUse use) const
{
    return copyFolder(exeFolda, use);
}

void TForm1::filMeiFromZip(const QString &filmei)
{
    allReset();
    ListBox1->clear();
    // The directory is read and the entries up to the first picture are checked off the UI
    // thread: a huge or slow archive keeps the window answering, and a close or a newer open
    // stops it. The work fills copies that the window takes over once it has ended.
    QStringList listed;
    QList<qsizetype> listedEntries;
    QStringList leftOut;
    std::exception_ptr damage;
    std::shared_ptr<ArchiveReader> opened;
    qsizetype checkFrom = 0;
    // Taken before the open, so that a change of the file during it is noticed when showing.
    const KeptArchive::Stamp stamp = KeptArchive::stampOf(filmei);
    const ScratchPlace scratch = scratchPlace(CopyUse::Window);
    runOpenWork([&, archive = filmei, scratch](WorkControl &control) {
        opened = openArchive(archive, &control);
        ArchiveReader &zip = *opened;
        zip.setControl(&control);
        const qsizetype count = zip.count();
        checkFrom = count;
        for (qsizetype i = 0; i < count; ++i) {
            const QString name = zip.name(i);
            const bool checking = i < checkFrom;
            if (checking)
                control.report(joinPath(archive, name));
            // An entry that can never be shown (a name leading outside the scratch folder, a
            // size beyond any picture) is left out; the rest of the archive is still listed.
            if (const QString reason = zip.refusal(i); !reason.isEmpty()) {
                leftOut << QStringLiteral("%1 (%2)").arg(messageName(name), reason);
                continue;
            }
            // Up to the first picture every entry is checked as extracting it would, image or
            // not: a damaged entry ends the listing here, with what came before it listed.
            if (checking) {
                try {
                    zip.verify(i, scratch);
                } catch (const Cancelled &) {
                    throw;
                } catch (...) {
                    damage = std::current_exception();
                    return;
                }
            }
            if (isListedEntryName(name)) {
                listed << name;
                listedEntries << i;
                if (checking)
                    checkFrom = i + 1;
            }
        }
    });
    opened->setControl(nullptr);
    keptArchive->keep(opened, stamp);
    archiveKind = opened->kind();
    archiveInOrder = opened->readsInOrder();
    {
        ListUpdate bulk(ListBox1);
        ListBox1->addItems(listed);
    }
    archiveListedEntries = listedEntries;
    // Entries refused by their header are said once, also when a damaged entry ended the
    // listing (its error follows).
    if (!leftOut.isEmpty())
        myMesejBoxOk(services.dialogs, leftOutMessage(opened->kind(), filmei, leftOut));
    // Damage met while the list of entries was read ends the listing after the last entry
    // read, as damage met by the check of an entry does.
    if (!damage)
        damage = opened->listingDamage();
    if (damage)
        std::rethrow_exception(damage);
    openIban = 0;
    if (checkFrom >= opened->count() || closing)
        return;
    // The rest is checked once the first picture is on screen.
    archiveCheck = std::make_unique<ArchiveCheck>(opened->another(), checkFrom, opened->count(),
                                                  scratchPlace(CopyUse::Check));
    connect(archiveCheck.get(), &ArchiveCheck::ended, this,
            [this] { guarded([this] { archiveCheckEnded(); }); });
    QMetaObject::invokeMethod(archiveCheck.get(), &ArchiveCheck::start, Qt::QueuedConnection);
}

bool TForm1::archiveCheckRunning() const
{
    return archiveCheck && archiveCheck->running();
}

void TForm1::stopArchiveCheck()
{
    if (farRead) // a far read of the old source is not wanted any more
        farRead->cancel();
    archiveCheck.reset(); // its readers stop between two reads and are waited for
    keptArchive->drop();
    archiveListedEntries.clear();
    archiveShowFailure.clear();
}

void TForm1::archiveCheckEnded()
{
    if (!archiveCheck)
        return;
    const qsizetype damaged = archiveCheck->damagedEntry();
    const std::exception_ptr error = archiveCheck->damage();
    if (damaged < 0)
        return;
    // The list ends before the damaged entry, as if the listing had stopped there.
    const int keep =
        int(std::lower_bound(archiveListedEntries.cbegin(), archiveListedEntries.cend(), damaged) -
            archiveListedEntries.cbegin());
    if (keep < ListBox1->count()) {
        const int row = ListBox1->currentRow();
        {
            ListUpdate bulk(ListBox1);
            ListBox1->model()->removeRows(keep, ListBox1->count() - keep);
        }
        archiveListedEntries.resize(keep);
        thumDirty = true;
        // The first picture was checked before it was listed, so at least it stays.
        if (row >= keep) {
            // The picture shown was cut off: the last entry that stays is shown instead. A
            // failure to show it is said on its own; the damage is said all the same.
            guarded([&] { lbxChangeDraw(keep - 1); });
        } else {
            positionLabelsSet();
        }
    }
    // An entry whose damage was already said when it was selected is not said twice.
    if (const QString text = messageOf(error); !text.isEmpty() && text == archiveShowFailure)
        return;
    std::rethrow_exception(error);
}

ShownPicture TForm1::archivePicture(const PictureKey &key, const QString &label)
{
    std::shared_ptr<ArchiveReader> reader = keptArchive->sharedReader(key.file);
    // While an older far read still holds the kept reader, this one reads through its own.
    if (farReads > 0)
        reader = reader->another();
    if (!reader->isFarFrom(reader->find(key.entry)))
        return decodePicture(key, label, scratchPlace(CopyUse::Window), FailedCopy::Keep,
                             reader.get());
    return farPicture(key, label, reader);
}

ShownPicture TForm1::shownPictureAgain(const PictureKey &key, const QString &label)
{
    std::shared_ptr<ArchiveReader> reader;
    if (!key.entry.isEmpty()) {
        reader = keptArchive->sharedReader(key.file);
        if (farReads > 0)
            reader = reader->another();
    }
    const QString where = lblFullPath->text();
    const auto restore = qScopeGuard([this, where] { lblFullPath->setText(where); });
    return farPicture(key, label, reader);
}

ShownPicture TForm1::farPicture(const PictureKey &key, const QString &label,
                                const std::shared_ptr<ArchiveReader> &reader)
{
    const auto control = std::make_shared<WorkControl>();
    farRead = control;
    if (closing)
        control->cancel();
    ++farReads;
    if (services.cursor)
        services.cursor->showBusy();
    if (reader)
        reader->setControl(control.get());
    const auto done = qScopeGuard([this, reader, control] {
        if (reader)
            reader->setControl(nullptr);
        if (services.cursor)
            services.cursor->restore();
        --farReads;
        if (farRead == control)
            farRead.reset();
    });
    ShownPicture picture;
    runResponsive(
        *control,
        [&, reader, scratch = scratchPlace(CopyUse::Window)] {
            picture =
                decodePicture(key, label, scratch, FailedCopy::Keep, reader.get(), control.get());
        },
        [this](const QString &where) { lblFullPath->setText(where); });
    return picture;
}

void TForm1::ZIPfilHyouji(const QString &ofilmei)
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (ListBox1->count() == 0 || !item)
        return;
    const QString name = item->text();
    // A newer picture makes a far read still under way void, also one this picture does not
    // need the reader for.
    if (farRead)
        farRead->cancel();
    lblFilmei->setText(name);
    // The entry comes from the decode-ahead cache, or is extracted into the scratch folder
    // (which checks its CRC, so an entry the background check has not reached yet is never
    // shown unchecked), decoded and its copy removed. The message names what the user opened,
    // not the copy.
    const QString label = QStringLiteral("%1ファイル「%2」のエントリ「%3」")
                              .arg(archiveKind.isEmpty() ? QStringLiteral("ZIP") : archiveKind,
                                   messageName(ofilmei), messageName(name));
    ShownPicture shown;
    try {
        shown = pictureToShow(ofilmei, name, label);
    } catch (const Error &failure) {
        // The reader is opened afresh next time rather than trusted after a failure.
        keptArchive->drop();
        archiveShowFailure = failure.message();
        throw;
    }
    *gazoBmp = shown.bitmap;
    gazoFitted = shown.fitted;
    gazoFile = ofilmei;
    gazoEntry = name;
    gazoLabel = label;
    pnlMainResize();
    lblOkisa->setText(sizeText(gazoBmp->fullSize()));
    lblFullPath->setText(ofilmei);
    lblFilmei->setText(shown.fileName);
    lookAheadWhenDrawn();
}

} // namespace vv
