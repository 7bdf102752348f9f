// The main window offscreen: start-up, opening files and folders, the labels, the list panel,
// turning the picture and the errors of bad input.
#include "support/FormFixture.h"
#include "support/StepHooks.h"

#include "platform/system/ErrorReport.h"
#include "ui/ImageControl.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>

#include <sys/stat.h>

using namespace vvtest;

namespace {

// The window title is compared with this whole string, including the notice after ※, so changing
// the title in the form means changing it here too.
const QString kTitle = QStringLiteral(
    "Vavevizez ※大きな画面や大量の画像、特にZIP圧縮ファイルを開くときはかなり時間がかかります。");

// A tree of n tiny images named img1.png .. imgN.png below root.
void writeTree(const QString &root, int n)
{
    // The picture is encoded once and the same bytes are written n times, which keeps the tests
    // that need 10000 files from encoding each one.
    QImage one(1, 1, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before it is saved.
    one.fill(Qt::blue);
    QByteArray png;
    {
        // The inner block ends the buffer's life, and with it its hold on png, before the loop
        // below reads the bytes.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        one.save(&buffer, "PNG");
    }
    QDir().mkpath(root);
    // Numbering starts at 1, so in natural order the file name's number is the list row plus one:
    // row 0 is img1.png and row 9999 is img10000.png.
    for (int i = 1; i <= n; ++i)
        writeBytes(root + QStringLiteral("/img%1.png").arg(i), png);
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot named with _data first to fill the
// rows its partner fetches. Each test builds its own temporary tree and its own Form, so hardly
// anything passes from one to the next; what is process-wide, such as the current directory, has
// to be put back by the test that changes it. A Form built without the second argument has
// finished start-up when its constructor returns, so checks follow directly. One built with false
// is not shown yet, which lets a test prepare settings or hooks and then call show() itself.
class TestForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsWithTitleAndDesignTexts();
    void openingAnImageShowsItsPlaceInItsTree();
    void openingAFolderShowsPositionZero();
    void relativeArgumentIsMadeAbsolute();
    void caseOfAZDecidesTheOpenedPosition();
    void exactNameWinsOverCaseTwin();
    void startupArgumentForms_data();
    void startupArgumentForms();
    void closeBeforeStartWritesNothingAndStartsNothing();
    void closeDuringStartStopsTheRemainingSteps();
    void textFileInTreeShowsFirstImage();
    void badSources_data();
    void badSources();
    void badImages_data();
    void badImages();
    void capListsTenThousand_data();
    void capListsTenThousand();
    void storedSourceMissing_data();
    void storedSourceMissing();
    void storedPathOfAMegabyteIsMissing_data();
    void storedPathOfAMegabyteIsMissing();
    void listPanelGeometryAndToggle();
    void listToggleWithEmptyListDoesNothing();
    void turnsAccumulateAndLayoutDiscardsThem();
    void transparentPictureDoesNotShowThePreviousOne();
    void resetBlacksOutPictureAndClearsCounterAndName();
    void selectingTheSelectedEntryShowsItAgain();
    void veryWidePictureGivesEmptyDisplay();
    void fifoNamedLikeAnImageIsNeverRead();
    void longWalkAnswersAndStopsOnClose();
};

void TestForm::startsWithTitleAndDesignTexts()
{
    // Started without an argument, nothing is opened, so the labels still hold the texts they were
    // designed with rather than a counter, size or name.
    Form f;
    QCOMPARE(f->windowTitle(), kTitle);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("枚目"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("サイズ"));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("ファイル名"));
    QCOMPARE(f->lblFullPath->text(), QStringLiteral("フルパス名"));
    QVERIFY(f->ListBox1->isHidden());
    QCOMPARE(f->ListBox1->count(), 0);
    QCOMPARE(f->exeFolda, f.exeDir.path());
    // The mask is compared as one string, so the order of the patterns counts as well as their
    // presence.
    QCOMPARE(f->gazoMask,
             QStringLiteral("*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.webp;*.ico;*.tif;*.tiff;"
                            "*.heic;*.heif;*.avif;*.avifs;*.jxl;*.dng;*.cr2;*.cr3;*.nef;*.nrw;"
                            "*.arw;*.srf;*.sr2;*.orf;*.rw2;*.raf;*.pef;*.srw;*.rwl;"
                            "*.3fr;*.erf;*.kdc;*.mrw;*.x3f;*.iiq"));
    // The picture control covers the panel, and nothing was reported.
    QCOMPARE(f->ImageControl1->geometry(), QRect(QPoint(0, 0), f->pnlMain->size()));
    QVERIFY(f.dialogs.errors.isEmpty());
    QVERIFY(f.dialogs.oks.isEmpty());
}

void TestForm::openingAnImageShowsItsPlaceInItsTree()
{
    // The tree is declared before the form in these tests: locals are destroyed in reverse order,
    // so the window is gone before the directory is deleted.
    QTemporaryDir tree;
    const QString root = tree.path();
    // Natural order; the subfolder's files stand where the subfolder sorts.
    writeImage(root + QStringLiteral("/a1.png"), {10, 10});
    writeImage(root + QStringLiteral("/a2.jpg"), {10, 10});
    writeImage(root + QStringLiteral("/b/c.png"), {10, 10});
    // Natural order compares the digits as numbers, so a10 belongs after a2; a plain string sort
    // would put it before.
    writeImage(root + QStringLiteral("/a10.bmp"), {10, 10});
    writeImage(root + QStringLiteral("/c.tif"), {64, 48});
    writeImage(root + QStringLiteral("/d.png"), {10, 10});
    // No pattern of the mask fits this name, so the expected list has six entries, not seven.
    writeBytes(root + QStringLiteral("/notes.txt"), "x");

    Form f({root + QStringLiteral("/c.tif")});
    QCOMPARE(listItems(*f),
             QStringList({root + QStringLiteral("/a1.png"), root + QStringLiteral("/a2.jpg"),
                          root + QStringLiteral("/a10.bmp"), root + QStringLiteral("/b/c.png"),
                          root + QStringLiteral("/c.tif"), root + QStringLiteral("/d.png")}));
    // The kinds used throughout are 0 for a single file, 1 for an archive and 2 for a folder.
    // Opening a file still lists its whole tree and then looks up the file's own row.
    QCOMPARE(f->filOrZip, 0);
    // Positions count from 0 and the label from 1: row 4 of six entries reads "5/6", and the track
    // bar runs from 0 to 5.
    QCOMPARE(f->openIban, 4);
    QCOMPARE(f->ListBox1->currentRow(), 4);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("5/6"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("64x48"));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("c.tif"));
    QCOMPARE(f->lblFullPath->text(), root);
    QCOMPARE(f->kensakuFolda, root);
    QCOMPARE(f->TrackBar1->maximum(), 5);
    QCOMPARE(f->TrackBar1->value(), 4);
    QCOMPARE(f->TrackBar1->Tag, 0);
    // gazoBmp keeps the picture at its own size, while hyojiBmp is the version scaled for the
    // panel.
    QCOMPARE(f->gazoBmp->size(), QSize(64, 48));
    // Fitted to the panel in one dimension, and the control holds a copy of it.
    const QSize fitted = f->hyojiBmp->size();
    // Which side touches the panel depends on the panel's shape, so either may match. A 64x48
    // picture in a panel of 1000 by 600 would become 800 by 600 and fill only the height.
    QVERIFY(fitted.width() == f->pnlMain->width() || fitted.height() == f->pnlMain->height());
    QCOMPARE(f->ImageControl1->bitmap().size(), fitted);
    QVERIFY(f.dialogs.errors.isEmpty());

    // A click in the list shows that entry.
    f->ListBox1->setCurrentRow(1);
    // The row change is signalled and handled inside setCurrentRow, so the labels can be checked
    // without running the event loop.
    QCOMPARE(f->lblBanme->text(), QStringLiteral("2/6"));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("a2.jpg"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("10x10"));
}

void TestForm::openingAFolderShowsPositionZero()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/x/one.png"), {20, 10});
    writeImage(tree.path() + QStringLiteral("/x/two.png"), {30, 10});
    Form f({tree.path() + QStringLiteral("/x")});
    // Unlike a file open, a folder open has no entry to look up, so it starts at row 0.
    QCOMPARE(f->filOrZip, 2);
    QCOMPARE(f->ListBox1->count(), 2);
    QCOMPARE(f->ListBox1->currentRow(), 0);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/2"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("20x10"));
    QCOMPARE(f->openIban, 0);
    QCOMPARE(f->zipFilMei, tree.path() + QStringLiteral("/x"));

    // A folder open keeps openIban as the last file open left it.
    f->zipFilMei = tree.path() + QStringLiteral("/x/two.png");
    f->FZ7OpenFile(f->zipFilMei);
    // "one.png" sorts before "two.png", so the file opened by name is found at row 1.
    QCOMPARE(f->openIban, 1);
    f->FZ7OpenFolda(tree.path() + QStringLiteral("/x"));
    // openIban is therefore not the current row: after this folder open it still says 1 while the
    // list stands on row 0.
    QCOMPARE(f->openIban, 1);
    QCOMPARE(f->ListBox1->currentRow(), 0);
}

void TestForm::relativeArgumentIsMadeAbsolute()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/pics/a.png"), {10, 10});
    writeImage(tree.path() + QStringLiteral("/pics/b.png"), {12, 10});
    // The current directory belongs to the whole process. It is restored before the first check
    // because a failing QCOMPARE returns at once and would leave later tests in a deleted
    // directory.
    const QString before = QDir::currentPath();
    QDir::setCurrent(tree.path());
    Form f({QStringLiteral("pics/b.png")});
    QDir::setCurrent(before);
    // The path was made absolute during start-up, while the directory was still the tree, so
    // switching back does not change what it names.
    QCOMPARE(f->zipFilMei, tree.path() + QStringLiteral("/pics/b.png"));
    QCOMPARE(f->lblBanme->text(), QStringLiteral("2/2"));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("12x10"));
}

void TestForm::caseOfAZDecidesTheOpenedPosition()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {10, 10});
    writeImage(tree.path() + QStringLiteral("/pic.png"), {10, 10});
    writeImage(tree.path() + QStringLiteral("/é.png"), {10, 10});
    Form f;
    // Only A-Z fold: PIC.PNG finds pic.png, É.png finds nothing and shows position 0.
    f->zipFilMei = tree.path() + QStringLiteral("/PIC.PNG");
    f->FZ7OpenFile(f->zipFilMei);
    // Where é sorts relative to p may depend on the collation, so the expected row is looked up in
    // the list instead of being written as a number.
    QCOMPARE(f->ListBox1->currentRow(),
             listItems(*f).indexOf(tree.path() + QStringLiteral("/pic.png")));
    // Row 0 is also what a failed lookup gives, so only a row above 0 proves that PIC.PNG was
    // really matched.
    QVERIFY(f->ListBox1->currentRow() > 0);
    f->zipFilMei = tree.path() + QStringLiteral("/É.png");
    f->FZ7OpenFile(f->zipFilMei);
    // The previous open set openIban to a row above 0, so this 0 comes from the failed lookup and
    // is not left over.
    QCOMPARE(f->openIban, 0);
    QCOMPARE(f->ListBox1->currentRow(), 0);
}

void TestForm::exactNameWinsOverCaseTwin()
{
    // Side by side on a case-sensitive file system these are two pictures: the one opened shows.
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/Photo.JPG"), {10, 10});
    writeImage(tree.path() + QStringLiteral("/photo.jpg"), {30, 10});
    // Both names are tried, since one of them would be found even by a search that ignores case
    // and stops at the first hit.
    for (const QString &name : {QStringLiteral("photo.jpg"), QStringLiteral("Photo.JPG")}) {
        Form f({tree.path() + u'/' + name});
        QCOMPARE(f->ListBox1->currentItem()->text(), tree.path() + u'/' + name);
        QCOMPARE(f->lblFilmei->text(), name);
    }
    // Without an exact match the first name equal but for A-Z case is taken.
    Form f({tree.path() + QStringLiteral("/PHOTO.jpg")});
    // Both files equal PHOTO.jpg once A-Z is folded, so the earlier row wins, whichever of the two
    // sorts there.
    QCOMPARE(f->ListBox1->currentRow(), 0);
}

void TestForm::startupArgumentForms_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown"); // size label; empty: an error and an empty list
    // The form of the text decides the kind, not what is on disk: a trailing separator means a
    // folder.
    QTest::newRow("dotted folder with separator")
        << QStringLiteral("my.photos/") << 2 << QStringLiteral("21x9");
    // Without the separator the dot makes the same folder look like a file name. Its parent's tree
    // is listed, the name matches no entry, and position 0 shows the 5x5 picture.
    QTest::newRow("dotted folder without")
        << QStringLiteral("my.photos") << 0 << QStringLiteral("5x5");
    QTest::newRow("empty argument") << QString() << 2 << QString();
}

void TestForm::startupArgumentForms()
{
    QFETCH(QString, argument);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    // The parent tree holds another picture first, so opening it instead is visible.
    QTemporaryDir tree;
    // The space after "a" does not matter; what counts is that this name sorts before my.photos,
    // so the size label tells which of the two trees was opened.
    writeImage(tree.path() + QStringLiteral("/a first.png"), {5, 5});
    writeImage(tree.path() + QStringLiteral("/my.photos/in.png"), {21, 9});
    const QString before = QDir::currentPath();
    QDir::setCurrent(tree.path());
    Form f({argument});
    QDir::setCurrent(before);
    QCOMPARE(f->filOrZip, kind);
    if (shown.isEmpty()) {
        QCOMPARE(f.dialogs.errors.size(), 1);
        QCOMPARE(f->ListBox1->count(), 0);
    } else {
        QVERIFY(f.dialogs.errors.isEmpty());
        QCOMPARE(f->lblOkisa->text(), shown);
    }
}

void TestForm::closeBeforeStartWritesNothingAndStartsNothing()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {10, 10});
    // With false the window is left unshown, so the test can place show() and close() directly
    // after each other.
    Form f({tree.path() + QStringLiteral("/a.png")}, false);
    QSignalSpy closed(f.form.get(), &vv::TForm1::closed);
    f->show();
    // No event loop runs between show() and close(), so start-up has had no chance to begin.
    f->close(); // a close request that comes before the window is on screen
    QCOMPARE(closed.size(), 1);
    // That something does not happen cannot be polled for. The wait runs the event loop long
    // enough for a start step still queued to show itself.
    QTest::qWait(200);
    QVERIFY(!f->isStarted());
    QCOMPARE(f->ListBox1->count(), 0);
    // The settings file would appear in the program folder; a window that never started has
    // nothing to store.
    QVERIFY(!QFileInfo::exists(f.exeDir.filePath(QStringLiteral("Vavevizez.ini"))));
}

void TestForm::closeDuringStartStopsTheRemainingSteps()
{
    // The cap message is open during start-up when the close comes: nothing after it runs.
    QTemporaryDir tree;
    // Exactly 10000 images are enough to bring up the cap message, which is the moment the test
    // needs inside start-up.
    writeTree(tree.path(), 10000);
    Form f({tree.path()}, false);
    // The hook runs when the message would be on screen, so close() arrives in the middle of the
    // open and not after it.
    f.dialogs.onOk = [&f] { f->close(); };
    f->show();
    QTRY_VERIFY(f->isClosing());
    // A start cut short still counts as started, so waiting for this marks the end of the start
    // sequence.
    QTRY_VERIFY(f->isStarted());
    QCOMPARE(f.dialogs.oks.size(), 1);
    // The steps after the open (window modes among them) would show the window again.
    QTest::qWait(100);
    QVERIFY(f->isHidden());
}

void TestForm::textFileInTreeShowsFirstImage()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/z.png"), {10, 10});
    writeBytes(tree.path() + QStringLiteral("/notes.txt"), "hello");
    // The opened file is not an image and so not in the list; its tree is shown from position 0
    // instead.
    Form f({tree.path() + QStringLiteral("/notes.txt")});
    QCOMPARE(f->ListBox1->count(), 1);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/1"));

    // A tree without images: empty list, picture blacked out, counter and name empty, no message.
    QTemporaryDir empty;
    writeBytes(empty.path() + QStringLiteral("/notes.txt"), "hello");
    // The same form is used again, so z.png is still displayed and the blackout below has a
    // picture to remove.
    f->zipFilMei = empty.path() + QStringLiteral("/notes.txt");
    f->FZ7OpenFile(f->zipFilMei);
    QCOMPARE(f->ListBox1->count(), 0);
    QVERIFY(f->lblBanme->text().isEmpty());
    QVERIFY(f->lblFilmei->text().isEmpty());
    QCOMPARE(f->ImageControl1->bitmap().image().pixelColor(0, 0), QColor(Qt::black));
    QVERIFY(f.dialogs.errors.isEmpty());
    QVERIFY(f.dialogs.oks.isEmpty());
}

void TestForm::badSources_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<int>("kind");
    QTest::newRow("missing folder") << QStringLiteral("gone") << 2;
    // A name without an extension is taken for a folder, and opening it as one fails because it is
    // a file.
    QTest::newRow("extensionless file") << QStringLiteral("README") << 2;
    // The extension alone makes this kind 1. The picture inside must not be listed, although the
    // folder could be walked.
    QTest::newRow("folder named x.zip") << QStringLiteral("x.zip") << 1;
}

void TestForm::badSources()
{
    QFETCH(QString, relative);
    QFETCH(int, kind);
    QTemporaryDir tree;
    writeBytes(tree.path() + QStringLiteral("/README"), "read me");
    QDir().mkpath(tree.path() + QStringLiteral("/x.zip"));
    writeImage(tree.path() + QStringLiteral("/x.zip/inner.png"), {10, 10});
    writeImage(tree.path() + QStringLiteral("/good/g.png"), {33, 22});

    const QString bad = tree.path() + u'/' + relative;
    Form f({bad});
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(bad), qPrintable(f.dialogs.errors.first()));
    QCOMPARE(f->ListBox1->count(), 0);
    // A failed open leaves the kind and path of the attempt in place; only a stored source that is
    // missing at start-up clears them, as storedSourceMissing checks.
    QCOMPARE(f->filOrZip, kind);
    QCOMPARE(f->zipFilMei, bad);

    // The next open works, and the list still reacts to selection changes.
    f->zipFilMei = tree.path() + QStringLiteral("/good/g.png");
    f->FZ7OpenFile(f->zipFilMei);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("33x22"));
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/1"));
    // Were a failed open to leave updates off or signals blocked, the list would no longer repaint
    // or report a new row.
    QVERIFY(f->ListBox1->updatesEnabled());
    QVERIFY(!f->ListBox1->signalsBlocked());
}

void TestForm::badImages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("vanish");
    QTest::newRow("undecodable") << QByteArray("this is no picture") << false;
    QTest::newRow("zero bytes") << QByteArray() << false;
    // This file exists while the tree is listed and is removed before it is selected, so the list
    // holds an entry with nothing behind it.
    QTest::newRow("vanished") << QByteArray() << true;
}

void TestForm::badImages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, vanish);
    QTemporaryDir tree;
    // The leading digits fix the order: the good picture is row 0 and the bad one row 1.
    writeImage(tree.path() + QStringLiteral("/1 good.png"), {40, 30});
    const QString bad = tree.path() + QStringLiteral("/2 bad.jpg");
    writeBytes(bad, bytes);
    Form f({tree.path() + QStringLiteral("/1 good.png")});
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("40x30"));
    // QImage copies on write, so this keeps the pixels shown now even if the control's picture is
    // changed later.
    const QImage before = f->ImageControl1->bitmap().image();
    if (vanish)
        QFile::remove(bad);

    f->ListBox1->setCurrentRow(1); // as a click in the list does
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY2(f.dialogs.errors.first().contains(bad), qPrintable(f.dialogs.errors.first()));
    // The previous picture and size stay; the labels name the new entry.
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("40x30"));
    QCOMPARE(f->gazoBmp->size(), QSize(40, 30));
    QCOMPARE(f->ImageControl1->bitmap().image(), before);
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("2 bad.jpg"));
    QCOMPARE(f->lblBanme->text(), QStringLiteral("2/2"));

    f->ListBox1->setCurrentRow(0);
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("1 good.png"));
    // Going back to the good picture adds no error; the one counted is still that of the bad
    // entry.
    QCOMPARE(f.dialogs.errors.size(), 1);
}

void TestForm::capListsTenThousand_data()
{
    QTest::addColumn<int>("images");
    QTest::newRow("10001") << 10001;
    // Reaching the cap is enough for the message: 10000 images are all listed and it still
    // appears, while 9999 stay silent.
    QTest::newRow("exactly 10000") << 10000;
    QTest::newRow("9999") << 9999;
}

void TestForm::capListsTenThousand()
{
    QFETCH(int, images);
    QTemporaryDir tree;
    writeTree(tree.path(), images);
    Form f({tree.path()});
    QCOMPARE(f->ListBox1->count(), qMin(images, 10000));
    const QStringList expected =
        images >= 10000
            ? QStringList{QStringLiteral(
                  "Vavevizez\r\n検索ファイル数が10000以上になりましたので\r\n検索を打ち切りました")}
            : QStringList{};
    QCOMPARE(f.dialogs.oks, expected);
    QCOMPARE(f->ListBox1->item(0)->text(), tree.path() + QStringLiteral("/img1.png"));
    // The last entry must be img10000.png, also with 10001 files: the entries kept are the first
    // in natural order, not whichever the file system returned first.
    QCOMPARE(f->ListBox1->item(f->ListBox1->count() - 1)->text(),
             tree.path() + QStringLiteral("/img%1.png").arg(qMin(images, 10000)));
    QCOMPARE(f->lblBanme->text(), QStringLiteral("1/%1").arg(qMin(images, 10000)));
}

void TestForm::storedSourceMissing_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder") << 2
                            << QStringLiteral(
                                   "Vavevizez\r\nフォルダ「%1」\r\nが見当たりませんので、Vavevizez."
                                   "exeを単独で起動します。");
    QTest::newRow("archive")
        << 1
        << QStringLiteral("Vavevizez\r\nファイル「%1」\r\nが見当たりませんので、Vavevizez."
                          "exeを単独で起動します。");
    QTest::newRow("file") << 0
                          << QStringLiteral(
                                 "Vavevizez\r\nファイル「%1」\r\nが見当たりませんので、Vavevizez."
                                 "exeを単独で起動します。");
    // An empty message stands for a kind that is not checked at start-up: no box appears and both
    // stored values stay as read.
    QTest::newRow("unknown kind") << 7 << QString();
}

void TestForm::storedSourceMissing()
{
    QFETCH(int, stored);
    QFETCH(QString, message);
    QTemporaryDir tree;
    // This path is never created. All rows use it, so only the stored kind decides between the
    // folder and the file wording.
    const QString gone = tree.path() + QStringLiteral("/gone.zip");
    // The start is held back so that the settings are written before start-up reads them.
    Form f({}, false);
    writeSettings(
        *f, QStringLiteral("[filOrZipMode]\nfilOrZip=%1\nzipFilMei=%2\n").arg(stored).arg(gone));
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*f));
    QTRY_VERIFY(f->isStarted());
    if (message.isEmpty()) {
        QVERIFY(f.dialogs.oks.isEmpty());
        QCOMPARE(f->zipFilMei, gone);
        QCOMPARE(f->filOrZip, stored);
    } else {
        QCOMPARE(f.dialogs.oks, QStringList{message.arg(gone)});
        // After the message the window goes on as if started alone: no path, kind 0 and an empty
        // list.
        QVERIFY(f->zipFilMei.isEmpty());
        QCOMPARE(f->filOrZip, 0);
    }
    QCOMPARE(f->ListBox1->count(), 0);
    QVERIFY(f.dialogs.errors.isEmpty());
}

// A damaged settings file with a path of a megabyte: the path is too long to name anything, so
// the source is missing at once, and the message quotes it shortened (a megabyte of text would
// freeze the box's layout for many seconds).
void TestForm::storedPathOfAMegabyteIsMissing_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("folder") << 2 << QStringLiteral("Vavevizez\r\nフォルダ「/");
    QTest::newRow("archive") << 1 << QStringLiteral("Vavevizez\r\nファイル「/");
}

void TestForm::storedPathOfAMegabyteIsMissing()
{
    QFETCH(int, stored);
    QFETCH(QString, prefix);
    // The distinct ending makes it visible that the shortened text keeps the end of the path as
    // well as its beginning.
    const QString huge =
        QStringLiteral("/") + QString(1024 * 1024, u'd') + QStringLiteral("/終わり.zip");
    Form f({}, false);
    writeSettings(
        *f, QStringLiteral("[filOrZipMode]\nfilOrZip=%1\nzipFilMei=%2\n").arg(stored).arg(huge));
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*f));
    QTRY_VERIFY(f->isStarted());
    QCOMPARE(f.dialogs.oks.size(), 1);
    const QString text = f.dialogs.oks.first();
    // The limit covers the whole message, wording included, against a path of more than 1048576
    // characters.
    QVERIFY2(text.size() < 300, qPrintable(QString::number(text.size())));
    QVERIFY2(text.startsWith(prefix), qPrintable(text));
    // The ellipsis between two runs of d shows that the cut is made in the middle.
    QVERIFY2(text.contains(QStringLiteral("dddd…dddd")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("dddd/終わり.zip」\r\nが見当たりませんので")),
             qPrintable(text));
    QVERIFY(f->zipFilMei.isEmpty());
    QCOMPARE(f->filOrZip, 0);
    QCOMPARE(f->ListBox1->count(), 0);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestForm::listPanelGeometryAndToggle()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {100, 100});
    Form f({tree.path() + QStringLiteral("/a.png")});
    f->resize(1064, 683); // the design size; the stored one is 800 by 500
    // The panel follows the window only once the layout has run, so its height is read after this
    // wait.
    QTRY_COMPARE(f->pnlMain->width(), 1064);
    const int ph = f->pnlMain->height();

    f->acLiViewExecute();
    // The toggle only sets the wait cursor here; the list itself changes later, from the event
    // loop, which is why the checks below poll.
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTRY_VERIFY(!f->ListBox1->isHidden());
    QVERIFY(!QGuiApplication::overrideCursor());
    // Half of 1064 is 532, the width of both the list and the picture. The list starts 8 pixels in
    // and down and ends at the panel's lower edge, as 8 + (ph - 8) = ph.
    QCOMPARE(f->ListBox1->geometry(), QRect(8, 8, 532, ph - 8));
    QCOMPARE(f->ImageControl1->geometry(), QRect(532, 0, 532, ph));
    // The display bitmap stays fitted to the whole panel.
    QCOMPARE(f->hyojiBmp->size(), QSize(ph, ph));

    // Two toggles in a row: back to hidden, and the normal cursor at the end.
    f->acLiViewExecute();
    // The second call comes before the event loop has carried out the first, so both are pending
    // together. The list was shown before, and the pair leaves it shown.
    f->acLiViewExecute();
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Override cursors form a stack, and overrideCursor() is null only when it is empty, so each
    // cursor set by a toggle must have been taken off again.
    QTRY_VERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!f->ListBox1->isHidden());
    f->acLiViewExecute();
    QTRY_VERIFY(f->ListBox1->isHidden());
    QCOMPARE(f->ImageControl1->geometry(), QRect(0, 0, 1064, ph));
}

void TestForm::listToggleWithEmptyListDoesNothing()
{
    Form f;
    const QRect before = f->ImageControl1->geometry();
    f->acLiViewExecute();
    QVERIFY(!QGuiApplication::overrideCursor());
    // Gives a deferred toggle time to run, so the checks below would notice one that had been
    // queued after all.
    QTest::qWait(20);
    QVERIFY(f->ListBox1->isHidden());
    QCOMPARE(f->ImageControl1->geometry(), before);
}

void TestForm::turnsAccumulateAndLayoutDiscardsThem()
{
    QTemporaryDir tree;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    // PNG is lossless, so the mark survives saving and can be found again in the turned picture.
    image.setPixelColor(0, 0, Qt::red); // top left marks the turn
    QVERIFY(image.save(tree.path() + QStringLiteral("/m.png")));
    Form f({tree.path() + QStringLiteral("/m.png")});
    const QImage shown = f->ImageControl1->bitmap().image();
    const QSize fitted = shown.size();

    f->acRkaitenExecute();
    QCOMPARE(f->ImageControl1->bitmap().size(), fitted.transposed());
    // A right turn brings the top-left corner to the top right.
    QCOMPARE(f->ImageControl1->bitmap().image().pixelColor(fitted.height() - 1, 0).red(), 255);
    QCOMPARE(f->gazoBmp->size(), QSize(40, 20));
    // Only the control's bitmap is turned. The source and the fitted picture stay as they were, so
    // a layout can start from them again.
    QCOMPARE(f->hyojiBmp->size(), fitted);

    f->acRkaitenExecute();
    f->acLkaitenExecute();
    f->acLkaitenExecute();
    // Two right turns and two left turns cancel out, and the result must equal the first picture
    // pixel for pixel.
    QCOMPARE(f->ImageControl1->bitmap().image(), shown);
    f->acLkaitenExecute();
    QCOMPARE(f->ImageControl1->bitmap().size(), fitted.transposed());

    f->resize(900, 600); // any layout shows the picture unturned again
    // Until the layout has run the control still holds the transposed size, so the poll cannot
    // succeed too early.
    QTRY_COMPARE(f->ImageControl1->bitmap().size(), f->hyojiBmp->size());
    QVERIFY(f->hyojiBmp->size() != fitted);
    // The 40x20 source is wider than high, so a wide bitmap means the turn is gone.
    QCOMPARE(f->ImageControl1->bitmap().size().width() > f->ImageControl1->bitmap().size().height(),
             true);
}

void TestForm::transparentPictureDoesNotShowThePreviousOne()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/1.png"), {50, 50}, Qt::red);
    // Both pictures have the same size, so the display bitmap does not change its dimensions; red
    // pixels left in it would show through the transparent ones.
    writeImage(tree.path() + QStringLiteral("/2.png"), {50, 50}, Qt::transparent);
    Form f({tree.path() + QStringLiteral("/1.png")});
    QCOMPARE(f->ImageControl1->bitmap().image().pixelColor(10, 10).red(), 255);
    f->ListBox1->setCurrentRow(1);
    QCOMPARE(f->ImageControl1->bitmap().size(), f->hyojiBmp->size());
    QCOMPARE(f->ImageControl1->bitmap().image().pixelColor(10, 10).alpha(), 0);
}

void TestForm::resetBlacksOutPictureAndClearsCounterAndName()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/a.png"), {100, 50}, Qt::green);
    Form f({tree.path() + QStringLiteral("/a.png")});
    const QSize size = f->ImageControl1->bitmap().size();
    // Set to something other than 0 so that the check below proves allReset() clears it.
    f->thumHajime = 30;
    f->allReset();
    QCOMPARE(f->ListBox1->count(), 0);
    // The blackout keeps the bitmap's dimensions and replaces only its pixels.
    QCOMPARE(f->ImageControl1->bitmap().size(), size);
    QCOMPARE(f->ImageControl1->bitmap().image().pixelColor(size.width() / 2, size.height() / 2),
             QColor(Qt::black));
    QVERIFY(f->lblBanme->text().isEmpty());
    QVERIFY(f->lblFilmei->text().isEmpty());
    // The size label and the path label keep their texts.
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("100x50"));
    QCOMPARE(f->lblFullPath->text(), tree.path());
    QCOMPARE(f->thumHajime, 0);
    QVERIFY(f->thumDirty);

    // A later layout (a resize) must not bring the previous source's picture back.
    const QSize panel = f->pnlMain->size();
    f->resize(f->width() - 40, f->height() - 30);
    QTRY_VERIFY(f->pnlMain->size() != panel);
    // Called directly as well, so that a layout has certainly run at the new size before the
    // picture is checked.
    f->pnlMainResize();
    const QImage shown = f->ImageControl1->bitmap().image();
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::black));
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("100x50"));
}

void TestForm::selectingTheSelectedEntryShowsItAgain()
{
    QTemporaryDir tree;
    const QString path = tree.path() + QStringLiteral("/a.png");
    writeImage(path, {10, 10});
    Form f({path});
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("10x10"));
    writeImage(path, {20, 10});
    // Row 0 is already current, so setCurrentRow(0) would signal nothing. The direct call must
    // read the file again, and the new width of 20 proves it did.
    f->lbxChangeDraw(0);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("20x10"));
}

void TestForm::veryWidePictureGivesEmptyDisplay()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/wide.png"), {20000, 2});
    Form f({tree.path() + QStringLiteral("/wide.png")});
    // Fitted to a panel 800 wide, the height would be 2 * 800 / 20000 = 0.08, which becomes 0. An
    // empty display is the expected result, not an error.
    QCOMPARE(f->hyojiBmp->size().height(), 0);
    QVERIFY(f->ImageControl1->bitmap().isEmpty());
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("20000x2"));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestForm::fifoNamedLikeAnImageIsNeverRead()
{
    QTemporaryDir tree;
    writeImage(tree.path() + QStringLiteral("/b.png"), {6, 4});
    const QString fifo = tree.path() + QStringLiteral("/a.jpg");
    // Opening a FIFO for reading blocks until something writes to it, so trying to decode this one
    // would hang the test. Its name sorts before b.png, so it would be the first entry if it were
    // listed.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened by name it is not in the list, so the tree's first image shows; nothing blocks.
    Form f({fifo});
    QCOMPARE(listItems(*f), QStringList{tree.path() + QStringLiteral("/b.png")});
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("6x4"));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestForm::longWalkAnswersAndStopsOnClose()
{
    // A link to a big folder elsewhere is followed: the walk takes long, the window answers,
    // and a close during it stops it and leaves no half-built list.
    if (!QFileInfo(QStringLiteral("/usr/share")).isDir())
        QSKIP("no big folder to link to");
    QTemporaryDir tree;
    // This picture lies in the tree itself, so the empty list at the end means that entries
    // already found are dropped, not that there were none.
    writeImage(tree.path() + QStringLiteral("/a.png"), {4, 4});
    QVERIFY(QFile::link(QStringLiteral("/usr"), tree.path() + QStringLiteral("/usr")));
    Form f;
    AnswerGaps gaps;
    QElapsedTimer sinceClose;
    // The action runs from inside the walk, at its first step. The timer is declared earlier
    // because the lambda refers to it.
    const vvtest::ActAtFirstStep closeDuringWalk(f.form.get(), [&] {
        sinceClose.start();
        f->close();
    });
    f->zipFilMei = tree.path();
    vv::guarded([&] { f->FZ7OpenFolda(f->zipFilMei); });
    const qint64 stopMs = sinceClose.elapsed();
    // The close was handled while the open ran: the window answered during it.
    QVERIFY(vvtest::ActAtFirstStep::hasActed());
    QVERIFY(f->isClosing());
    QCOMPARE(f->ListBox1->count(), 0);
    QVERIFY(f.dialogs.errors.isEmpty());
    // The times depend on the machine and its disk, so they are only logged and not compared with
    // a limit.
    qInfo("walk: window unanswered at most %lld ms; stopped %lld ms after the close",
          gaps.longestMs(), stopMs);
}

// Supplies main() with the application object the widgets need. The test class is defined in this
// .cpp, so its moc output has to be included below.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
