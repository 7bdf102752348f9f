// The thumbnail strip offscreen: slots, showing and hiding, paging, hints, clicks, archives,
// the busy cursor and draws that supersede each other.
#include "support/Encoders.h"
#include "support/FormFixture.h"
#include "support/ZipFixture.h"

#include "thumbs/ThumDrawer.h"
#include "thumbs/ThumbImage.h"

#include <QDirIterator>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolButton>

using namespace vvtest;

namespace {

// A folder of n pictures p01.png .. pNN.png, 160 x 40 each.
QString writeFolder(const QTemporaryDir &dir, int n, const QString &sub = QStringLiteral("pics"))
{
    const QString root = dir.path() + u'/' + sub;
    for (int i = 1; i <= n; ++i)
        writeImage(root + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0')), {160, 40});
    return root;
}

bool drawing(const Form &f)
{
    return f->thumDrawer && f->thumDrawer->isDrawing();
}

// The hints of the ten slots, in slot order.
QStringList hints(const Form &f)
{
    QStringList out;
    for (const vv::ThumbImage *slot : f->thumGazo)
        out << slot->toolTip();
    return out;
}

// The hints of a page at start in a list of count entries: one-based positions, blank beyond
// the end.
QStringList pageHints(int start, int count)
{
    QStringList out;
    for (int i = 0; i < 10; ++i)
        out << (start + i < count ? QString::number(start + i + 1) : QString());
    return out;
}

bool isBlank(const vv::ThumbImage *slot)
{
    const QImage &image = slot->bitmap().image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

QToolButton *pager(const Form &f, const QString &text)
{
    for (QToolButton *b :
         {f->sbtnLeft, f->sbtnLeft2, f->sbtnLeft3, f->sbtnRight, f->sbtnRight2, f->sbtnRight3})
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestThumbs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slotsAndHiddenStrip();
    void emptyListDoesNothing();
    void paging_data();
    void paging();
    void click_data();
    void click();
    void showingAgainDrawsNothingNew();
    void newSourceBlanksTheSlots();
    void supersededDrawsEndOnTheNewestPage();
    void archiveSlotsDeleteTheirCopies();
    void newFormatsShowInTheStrip_data();
    void newFormatsShowInTheStrip();
    void stepsWhileArchiveSlotsDraw();
    void windowGoesWhileDrawing_data();
    void windowGoesWhileDrawing();
};

void TestThumbs::slotsAndHiddenStrip()
{
    QTemporaryDir dir;
    Form f({writeFolder(dir, 3)});
    QVERIFY(!f->thumOn);
    QVERIFY(f->pnlThumMain->isHidden());
    QCOMPARE(f->StatusBar1->height(), 25);
    for (int i = 0; i < 10; ++i) {
        const vv::ThumbImage *slot = f->thumGazo[size_t(i)];
        QVERIFY(slot);
        QCOMPARE(slot->objectName(), QStringLiteral("LInam%1").arg(i));
        QCOMPARE(slot->parentWidget(), f->pnlThumb);
        QCOMPARE(slot->geometry(), QRect(i * 80, 0, 80, 80));
        QVERIFY(isBlank(slot));
    }
    QVERIFY(!f->thumDrawer); // nothing drawn before the strip is first shown

    f->acThumb->trigger();
    QVERIFY(f->thumOn);
    QVERIFY(f->pnlThumMain->isVisible() && f->pnlThumb->isVisible());
    QCOMPARE(f->StatusBar1->height(), 105);
    QVERIFY(!f->thumDirty);
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(0, 3));
    // Previews fit 80 x 80 with proportions kept.
    QCOMPARE(f->thumGazo[0]->bitmap().size(), QSize(80, 20));
    QVERIFY(isBlank(f->thumGazo[3]));

    f->acThumb->trigger();
    QVERIFY(!f->thumOn);
    QVERIFY(f->pnlThumMain->isHidden() && f->pnlThumb->isHidden());
    QCOMPARE(f->StatusBar1->height(), 25);
}

void TestThumbs::emptyListDoesNothing()
{
    Form f;
    QCOMPARE(f->ListBox1->count(), 0);
    f->acThumbExecute();
    QVERIFY(!f->thumOn);
    QVERIFY(f->pnlThumMain->isHidden());
    f->thumHajime = 5;
    for (const QString &text :
         {QStringLiteral("<1"), QStringLiteral("<3"), QStringLiteral("1>"), QStringLiteral("3>")})
        pager(f, text)->click();
    QCOMPARE(f->thumHajime, 5);
    QVERIFY(!f->thumDrawer);
    QCOMPARE(f.cursor.busy, 0);
}

void TestThumbs::paging_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("1> three times then <1")
        << 0
        << QStringList{QStringLiteral("1>"), QStringLiteral("1>"), QStringLiteral("1>"),
                       QStringLiteral("<1")}
        << QList<int>{10, 20, 24, 14};
    QTest::newRow("<3 from 12") << 12 << QStringList{QStringLiteral("<3")} << QList<int>{0};
    QTest::newRow("2> and 3> clamp, <2 back")
        << 0 << QStringList{QStringLiteral("2>"), QStringLiteral("3>"), QStringLiteral("<2")}
        << QList<int>{20, 24, 4};
}

void TestThumbs::paging()
{
    QFETCH(int, from);
    QFETCH(QStringList, presses);
    QFETCH(QList<int>, starts);
    QTemporaryDir dir;
    Form f({writeFolder(dir, 25)});
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    f->thumHajime = from;
    for (qsizetype i = 0; i < presses.size(); ++i) {
        QTest::mouseClick(pager(f, presses[i]), Qt::LeftButton);
        QCOMPARE(f->thumHajime, starts[i]);
        QTRY_VERIFY(!drawing(f));
        QCOMPARE(hints(f), pageHints(starts[i], 25));
        for (int s = 0; s < 10; ++s)
            QCOMPARE(isBlank(f->thumGazo[size_t(s)]), starts[i] + s >= 25);
        QVERIFY(!f->thumDirty);
    }
    QCOMPARE(f.cursor.busy, f.cursor.restores);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestThumbs::click_data()
{
    QTest::addColumn<int>("drawnAt");
    QTest::addColumn<int>("hajime"); // the page start when clicked
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("row"); // selected afterwards
    QTest::newRow("slot 7 of the page at 30") << 30 << 30 << 7 << 37;
    // The page start of the click counts, not the one the slot was drawn for.
    QTest::newRow("current start, not the drawn one") << 0 << 10 << 2 << 12;
    QTest::newRow("blank slot beyond the end") << 35 << 35 << 7 << 0;
    QTest::newRow("last entry") << 35 << 35 << 4 << 39;
}

void TestThumbs::click()
{
    QFETCH(int, drawnAt);
    QFETCH(int, hajime);
    QFETCH(int, slot);
    QFETCH(int, row);
    QTemporaryDir dir;
    Form f({writeFolder(dir, 40)});
    f->acThumbExecute();
    f->thumHajime = drawnAt;
    f->ThumDraw(drawnAt);
    QTRY_VERIFY(!drawing(f));
    f->thumHajime = hajime;
    QCOMPARE(f->ListBox1->currentRow(), 0);
    QTest::mouseClick(f->thumGazo[size_t(slot)], Qt::LeftButton);
    QCOMPARE(f->ListBox1->currentRow(), row);
    QCOMPARE(f->lblBanme->text(), QStringLiteral("%1/40").arg(row + 1));
    // Clicking the entry already selected changes nothing; a right click is no click.
    QSignalSpy changes(f->ListBox1, &QListWidget::currentRowChanged);
    QTest::mouseClick(f->thumGazo[size_t(slot)], Qt::LeftButton);
    QTest::mouseClick(f->thumGazo[0], Qt::RightButton);
    QCOMPARE(changes.count(), 0);
    // Only slots are handled.
    f->MyImageClick(f->pnlThumb);
    QCOMPARE(f->ListBox1->currentRow(), row);
}

void TestThumbs::showingAgainDrawsNothingNew()
{
    QTemporaryDir dir;
    Form f({writeFolder(dir, 12)});
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(f.cursor.busy, 1);
    QCOMPARE(f.cursor.restores, 1);
    f->acThumbExecute();
    f->acThumbExecute();
    QVERIFY(f->thumOn);
    QVERIFY(!drawing(f));
    QCOMPARE(f.cursor.busy, 1);
    QCOMPARE(hints(f), pageHints(0, 12));
    QVERIFY(!isBlank(f->thumGazo[9]));
}

void TestThumbs::newSourceBlanksTheSlots()
{
    QTemporaryDir dir;
    const QString first = writeFolder(dir, 25);
    const QString second = writeFolder(dir, 4, QStringLiteral("other"));
    Form f({first});
    f->acThumbExecute();
    f->ThumTugi(10);
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(f->thumHajime, 10);

    f->zipFilMei = second;
    f->FZ7OpenFolda(second);
    QCOMPARE(f->ListBox1->count(), 4);
    QCOMPARE(f->thumHajime, 0);
    QVERIFY(f->thumDirty);
    QVERIFY(f->thumOn);
    for (const vv::ThumbImage *slot : f->thumGazo) {
        QVERIFY(isBlank(slot));
        QVERIFY(slot->toolTip().isEmpty());
    }
    // Hiding and showing draws the first page of the new list.
    f->acThumbExecute();
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(0, 4));
    QCOMPARE(f.cursor.busy, f.cursor.restores);
}

void TestThumbs::supersededDrawsEndOnTheNewestPage()
{
    QTemporaryDir dir;
    Form f({writeFolder(dir, 40)});
    f->acThumbExecute(); // the first draw
    f->ThumTugi(10);
    f->ThumTugi(10);
    QCOMPARE(f->thumHajime, 20);
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(20, 40));
    // The busy cursor went up once and came back once, to the cursor of before.
    QCOMPARE(f.cursor.busy, 1);
    QCOMPARE(f.cursor.restores, 1);
    QVERIFY(!QGuiApplication::overrideCursor());

    // A newer page while slots of the older one are already filled.
    f->ThumDraw(0);
    QTRY_VERIFY(!f->thumGazo[0]->toolTip().isEmpty() || !drawing(f));
    f->ThumDraw(30);
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(30, 40));
    QCOMPARE(f.cursor.busy, f.cursor.restores);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestThumbs::newFormatsShowInTheStrip_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("folder") << false;
    QTest::newRow("comic book archive") << true;
}

// HEIC, HEIF, AVIF and JPEG XL pictures each fill their slot, from a folder as from an archive.
void TestThumbs::newFormatsShowInTheStrip()
{
    QFETCH(bool, archive);
    QTemporaryDir dir;
    const QList<std::pair<QString, QRgb>> pictures = {{QStringLiteral("a.heic"), 0xFFC82828},
                                                      {QStringLiteral("b.heif"), 0xFF28B43C},
                                                      {QStringLiteral("c.avif"), 0xFF3246C8},
                                                      {QStringLiteral("d.jxl"), 0xFFDCC83C}};
    QList<ZipEntry> entries;
    for (const auto &[name, colour] : pictures) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.path() + QStringLiteral("/pics/") + name;
        QDir().mkpath(dir.path() + QStringLiteral("/pics"));
        const QString problem = encodePicture(image, path);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QFile::remove(path + QStringLiteral(".source.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        entries.append({name.toUtf8(), file.readAll()});
    }
    QString source = dir.path() + QStringLiteral("/pics");
    if (archive) {
        source = dir.path() + QStringLiteral("/book.cbz");
        writeZip(source, entries);
    }
    Form f({source});
    QCOMPARE(f->filOrZip, archive ? 1 : 2);
    QCOMPARE(f->ListBox1->count(), 4);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("160x120"));
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    for (int i = 0; i < 4; ++i) {
        const QImage slot = f->thumGazo[size_t(i)]->bitmap().image();
        QCOMPARE(slot.size(), QSize(80, 60));
        const QRgb centre = slot.pixel(40, 30);
        const QRgb want = pictures[i].second;
        QVERIFY2(qAbs(qRed(centre) - qRed(want)) <= 10 &&
                     qAbs(qGreen(centre) - qGreen(want)) <= 10 &&
                     qAbs(qBlue(centre) - qBlue(want)) <= 10,
                 qPrintable(pictures[i].first + u' ' + QString::number(centre, 16)));
    }
    QVERIFY(isBlank(f->thumGazo[4]));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestThumbs::archiveSlotsDeleteTheirCopies()
{
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/pics.zip");
    writeZip(archive, {{"a/b/one.png", pngBytes({100, 50})},
                       {"two.png", pngBytes({30, 60})},
                       {"bad.png", QByteArray("not a picture")},
                       {"sub/three.png", pngBytes({10, 10})},
                       // Names that differ in case only share one copy, which the slots
                       // decode at the same time.
                       {"twin.png", pngBytes({1600, 800})},
                       {"TWIN.png", pngBytes({1600, 800})},
                       {"Twin.png", pngBytes({1600, 800})}});
    Form f({archive});
    QCOMPARE(f->filOrZip, 1);
    QCOMPARE(f->ListBox1->count(), 7);
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QString(),
                                    QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                    QStringLiteral("7"), QString(), QString(), QString()}));
    QCOMPARE(f->thumGazo[0]->bitmap().size(), QSize(80, 40));
    QCOMPARE(f->thumGazo[1]->bitmap().size(), QSize(30, 60)); // never enlarged
    QVERIFY(isBlank(f->thumGazo[2]));
    QCOMPARE(f->thumGazo[3]->bitmap().size(), QSize(10, 10));
    for (const int twin : {4, 5, 6})
        QCOMPARE(f->thumGazo[size_t(twin)]->bitmap().size(), QSize(80, 40));

    // No copy is left, not even of the entry that failed; the folders made for them stay, in
    // the strip's own folder inside the scratch folder.
    const QString scratch = f->scratchFolder() + QStringLiteral("/thumbs");
    QDirIterator files(f->scratchFolder(), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    QVERIFY(QFileInfo(scratch + QStringLiteral("/a/b")).isDir());
    QVERIFY(QFileInfo(scratch + QStringLiteral("/sub")).isDir());
    QVERIFY(f.dialogs.errors.isEmpty()); // each slot fails silently
    QCOMPARE(f.cursor.busy, f.cursor.restores);
}

void TestThumbs::stepsWhileArchiveSlotsDraw()
{
    // The strip extracts the entries of its page while the user steps through the same
    // entries: every picture shown is the right one, and nothing fails.
    QTemporaryDir dir;
    const QString archive = dir.path() + QStringLiteral("/pics.zip");
    const QList<QColor> colours = {Qt::red,    Qt::green,   Qt::blue,     Qt::cyan,     Qt::magenta,
                                   Qt::yellow, Qt::darkRed, Qt::darkBlue, Qt::darkCyan, Qt::gray};
    QList<ZipEntry> entries;
    for (int i = 0; i < colours.size(); ++i)
        entries.append(
            {QStringLiteral("p%1.png").arg(i).toUtf8(), pngBytes({1200, 900}, colours[i])});
    writeZip(archive, entries);
    Form f({archive});
    QCOMPARE(f->ListBox1->count(), 10);
    for (int round = 0; round < 3; ++round) {
        f->acThumbExecute(); // shows the strip and draws the page
        for (int i = 1; i <= colours.size(); ++i) {
            f->acTugi->trigger();
            const int row = i % int(colours.size());
            const QImage shown = f->hyojiBmp->image();
            QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), colours[row]);
        }
        QTRY_VERIFY(!drawing(f));
        f->acThumbExecute(); // hides it; showing it again draws anew
        f->thumDirty = true;
    }
    QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
}

void TestThumbs::windowGoesWhileDrawing_data()
{
    QTest::addColumn<bool>("afterASlot");
    QTest::newRow("at once") << false;
    QTest::newRow("after a slot") << true;
}

void TestThumbs::windowGoesWhileDrawing()
{
    QFETCH(bool, afterASlot);
    QTemporaryDir dir;
    Form f({writeFolder(dir, 30)});
    f->acThumbExecute();
    f->ThumTugi(10);
    f->ThumTugi(10);
    if (afterASlot)
        QTRY_VERIFY(!f->thumGazo[0]->toolTip().isEmpty() || !drawing(f));
    // The window goes with draws under way, their tasks waiting for the UI thread: no hang,
    // no crash, and the cursor back as it was.
    f.form.reset();
    QCOMPARE(f.cursor.busy, f.cursor.restores);
    QVERIFY(!QGuiApplication::overrideCursor());
}

QTEST_MAIN(TestThumbs)
#include "tst_thumbs.moc"
