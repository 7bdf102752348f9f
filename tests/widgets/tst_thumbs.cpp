// The thumbnail strip offscreen: slots, showing and hiding, paging, hints, clicks, archives,
// the busy cursor and draws that supersede each other.
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/RawFixture.h"
#include "support/ZipFixture.h"

#include "platform/files/FileStamp.h"
#include "platform/picture/SharedThumbnails.h"
#include "thumbs/ThumDrawer.h"
#include "thumbs/ThumbImage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFrame>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolButton>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

// The thumbnail cache shared with the desktop, in a temporary folder: XDG_CACHE_HOME points
// there while the object lives, and a window made with its setUp uses it as the real program
// does.
class SharedCache {
public:
    SharedCache()
    {
        old = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.path() + QStringLiteral("/cache")));
    }
    ~SharedCache()
    {
        if (old.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", old);
    }
    QString folder() const { return dir.path() + QStringLiteral("/cache/thumbnails"); }
    // The thumbnail file of size ("normal", "large") for the file of that URI.
    QString file(const QByteArray &uri, const QString &size = QStringLiteral("normal")) const
    {
        return folder() + u'/' + size + u'/' +
               QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
               QStringLiteral(".png");
    }
    // The files below the cache folder, relative to it, sorted.
    QStringList files() const
    {
        QStringList out;
        QDirIterator it(folder(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(folder()).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    static void use(vv::Services &services)
    {
        services.thumbnailFolder = vv::sharedThumbnailFolder();
    }

    QTemporaryDir dir;

private:
    QByteArray old;
};

// The URI of a file of the temporary folder: its path needs no escape there.
QByteArray uriOf(const QString &folder, const QByteArray &escapedName)
{
    return "file://" + QFile::encodeName(folder) + '/' + escapedName;
}

// A thumbnail as another program would leave it: a picture of size and colour with the keys.
QByteArray thumbnailPng(QSize size, QColor colour, const QList<std::pair<QString, QString>> &keys)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    for (const auto &[key, value] : keys)
        image.setText(key, value);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor centreColour(const vv::ThumbImage *slot)
{
    const QImage &image = slot->bitmap().image();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

QString mtimeText(const QString &path)
{
    return QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch());
}

// A second name for the file at from.
bool hardLink(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#else
    return QFile::copy(from, to);
#endif
}

// The kind of chunk (tEXt, zTXt, iTXt) that holds each text of the PNG file, by key.
QMap<QByteArray, QByteArray> textChunkKinds(const QString &path)
{
    const QByteArray png = readAll(path);
    QMap<QByteArray, QByteArray> kinds;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            const QByteArray data = png.mid(at + 8, length);
            kinds.insert(data.left(data.indexOf('\0')), type);
        }
        at += 12 + length;
    }
    return kinds;
}

// What the desktop's own library says of the thumbnail of the file at path in the cache that
// XDG_CACHE_HOME names ("TRUE", "FALSE"); empty when it says nothing.
QByteArray glibVerdict(const QString &gio, const QString &path)
{
    QProcess info;
    info.start(gio, {QStringLiteral("info"), QStringLiteral("-a"),
                     QStringLiteral("thumbnail::is-valid"), path});
    if (!info.waitForFinished(-1) || info.exitCode() != 0)
        return {};
    const QByteArray key("thumbnail::is-valid:");
    for (const QByteArray &line : info.readAllStandardOutput().split('\n'))
        if (line.trimmed().startsWith(key))
            return line.trimmed().mid(key.size()).trimmed();
    return {};
}

constexpr QFile::Permissions kOwnerRead = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

} // namespace

class TestThumbs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void slotsAndHiddenStrip();
    void emptyListDoesNothing();
    void paging_data();
    void paging();
    void pagersInReachAtEveryWidth_data();
    void pagersInReachAtEveryWidth();
    void click_data();
    void click();
    void showingAgainDrawsNothingNew();
    void newSourceBlanksTheSlots();
    void supersededDrawsEndOnTheNewestPage();
    void archiveSlotsDeleteTheirCopies();
    void newFormatsShowInTheStrip_data();
    void newFormatsShowInTheStrip();
    void rawFilesShowTheirPreviews_data();
    void rawFilesShowTheirPreviews();
    void stepsWhileArchiveSlotsDraw();
    void windowGoesWhileDrawing_data();
    void windowGoesWhileDrawing();
    void sharedThumbnailFound_data();
    void sharedThumbnailFound();
    void sharedThumbnailWritten();
    void sharedCacheKeptOut_data();
    void sharedCacheKeptOut();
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

void TestThumbs::pagersInReachAtEveryWidth_data()
{
    QTest::addColumn<int>("width"); // 0: the first-run size, -1: the narrowest the window takes
    QTest::newRow("first run") << 0;
    QTest::newRow("narrowest") << -1;
    QTest::newRow("600") << 600;
    QTest::newRow("849") << 849;
    QTest::newRow("design width") << 1064;
}

// At every width the window can have, each pager lies wholly inside the window, is the widget a
// click at its middle meets, and pages by its step when clicked there. Where the strip fits, the
// forward pagers stand at their place right of the ten slots.
void TestThumbs::pagersInReachAtEveryWidth()
{
    QFETCH(int, width);
    QTemporaryDir dir;
    Form f({writeFolder(dir, 100)});
    if (width == 0)
        QCOMPARE(f->frameGeometry().width(), 800);
    else
        f->resize(width < 0 ? 1 : width, f->height());
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    QTRY_COMPARE(f->pnlThumMain->width(), f->StatusBar1->contentsRect().width());
    if (width < 0)
        QVERIFY(f->width() < 850);
    const QRect window = f->rect();
    const struct {
        QToolButton *button;
        int from;
        int to;
    } pagers[] = {{f->sbtnRight, 0, 10}, {f->sbtnRight2, 0, 20}, {f->sbtnRight3, 0, 30},
                  {f->sbtnLeft, 60, 50}, {f->sbtnLeft2, 60, 40}, {f->sbtnLeft3, 60, 30}};
    for (const auto &[button, from, to] : pagers) {
        const QRect place(button->mapTo(&*f, QPoint(0, 0)), button->size());
        QVERIFY2(window.contains(place), qPrintable(button->text()));
        const QPoint middle = place.center();
        QCOMPARE(f->childAt(middle), button);
        f->thumHajime = from;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->mapFrom(&*f, middle));
        QCOMPARE(f->thumHajime, to);
        QTRY_VERIFY(!drawing(f));
    }
    if (f->pnlThumMain->width() >= 850)
        QCOMPARE(f->pnlThumRight->geometry(), QRect(825, 0, 25, 80));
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

void TestThumbs::rawFilesShowTheirPreviews_data()
{
    QTest::addColumn<bool>("archive");
    QTest::newRow("folder") << false;
    QTest::newRow("comic book archive") << true;
}

// Camera RAW files fill their slots from the preview the camera embeds, and the size shown is
// the camera's, twice the preview's here.
void TestThumbs::rawFilesShowTheirPreviews()
{
    QFETCH(bool, archive);
    QTemporaryDir dir;
    const QList<std::pair<QString, QRgb>> pictures = {{QStringLiteral("a.dng"), 0xFFC82828},
                                                      {QStringLiteral("b.pef"), 0xFF3246C8}};
    QList<ZipEntry> entries;
    QDir().mkpath(dir.path() + QStringLiteral("/pics"));
    for (const auto &[name, colour] : pictures) {
        vvtest::RawShape shape;
        shape.sensor = QSize(320, 240);
        shape.picture = QImage(shape.sensor, QImage::Format_RGB32);
        shape.picture.fill(Qt::green);
        QImage preview(160, 120, QImage::Format_RGB32);
        preview.fill(colour);
        shape.jpegPreviews = {preview};
        const QByteArray bytes =
            name.endsWith(u".dng") ? vvtest::dngFile(shape) : vvtest::pefFile(shape);
        QFile file(dir.path() + QStringLiteral("/pics/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        entries.append({name.toUtf8(), bytes});
    }
    QString source = dir.path() + QStringLiteral("/pics");
    if (archive) {
        source = dir.path() + QStringLiteral("/book.cbz");
        writeZip(source, entries);
    }
    Form f({source});
    QCOMPARE(f->ListBox1->count(), 2);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("320x240"));
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    for (int i = 0; i < 2; ++i) {
        const QImage slot = f->thumGazo[size_t(i)]->bitmap().image();
        QCOMPARE(slot.size(), QSize(80, 60));
        const QRgb centre = slot.pixel(40, 30);
        const QRgb want = pictures[i].second;
        QVERIFY2(qAbs(qRed(centre) - qRed(want)) <= 10 &&
                     qAbs(qGreen(centre) - qGreen(want)) <= 10 &&
                     qAbs(qBlue(centre) - qBlue(want)) <= 10,
                 qPrintable(pictures[i].first + u' ' + QString::number(centre, 16)));
    }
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
    // the strip's own folder inside the scratch folder. A picture decoded ahead has its copy
    // until that decode ends.
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), 30000);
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

void TestThumbs::sharedThumbnailFound_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("used");
    QTest::newRow("matching") << QStringLiteral("matching") << true;
    QTest::newRow("matching, no size key") << QStringLiteral("no size key") << true;
    QTest::newRow("matching, large only") << QStringLiteral("large") << true;
    QTest::newRow("older MTime") << QStringLiteral("older") << false;
    QTest::newRow("another file size") << QStringLiteral("size") << false;
    QTest::newRow("URI of another file") << QStringLiteral("uri") << false;
    QTest::newRow("no MTime") << QStringLiteral("no mtime") << false;
    QTest::newRow("damaged") << QStringLiteral("damaged") << false;
    QTest::newRow("cut short") << QStringLiteral("cut") << false;
    QTest::newRow("a chunk claiming gigabytes") << QStringLiteral("claims") << false;
    QTest::newRow("larger than a thumbnail can be") << QStringLiteral("vast text") << false;
    QTest::newRow("too large for its folder") << QStringLiteral("too large") << false;
    QTest::newRow("coarser than the slot") << QStringLiteral("coarse") << false;
    QTest::newRow("a link to a picture elsewhere") << QStringLiteral("link") << false;
}

// A thumbnail in the cache the desktop shares stands for its file only while its keys say it is
// that file as it is now; whatever else lies there is passed over and replaced by a fresh one,
// and nothing outside the cache is touched.
void TestThumbs::sharedThumbnailFound()
{
    if (vv::sharedThumbnailFolder().isEmpty())
        QSKIP("the desktop keeps no shared thumbnail cache here");
    QFETCH(QString, kind);
    QFETCH(bool, used);
    SharedCache cache;
    QTemporaryDir dir;
    const QString folder = writeFolder(dir, 1);
    const QString picture = folder + QStringLiteral("/p01.png");
    const QByteArray uri = uriOf(folder, "p01.png");
    QString key =
        cache.file(uri, kind == u"large" ? QStringLiteral("large") : QStringLiteral("normal"));
    const QString mtime = mtimeText(picture);
    const QString bytes = QString::number(QFileInfo(picture).size());
    QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("Thumb::URI"), QString::fromUtf8(uri)},
        {QStringLiteral("Thumb::MTime"), mtime},
        {QStringLiteral("Thumb::Size"), bytes}};
    QSize size(128, 32);
    if (kind == u"no size key")
        keys.removeAt(2);
    else if (kind == u"older")
        keys[1].second = QString::number(mtime.toLongLong() - 60);
    else if (kind == u"size")
        keys[2].second = QString::number(bytes.toLongLong() + 1);
    else if (kind == u"uri")
        keys[0].second = QString::fromUtf8(uriOf(folder, "p02.png"));
    else if (kind == u"no mtime")
        keys.removeAt(1);
    else if (kind == u"large")
        size = QSize(256, 64);
    else if (kind == u"too large")
        size = QSize(512, 128);
    else if (kind == u"coarse")
        size = QSize(40, 10);
    else if (kind == u"vast text") { // a text of noise, megabytes even compressed
        QString noise(6 * 1024 * 1024, u' ');
        QRandomGenerator random(3);
        for (QChar &c : noise)
            c = QChar(u'!' + int(random.bounded(94)));
        keys.append({QStringLiteral("Comment"), noise});
    }
    QByteArray png = thumbnailPng(size, Qt::blue, keys);
    if (kind == u"damaged")
        png = png.left(40) + QByteArray(200, 'x');
    else if (kind == u"cut")
        png.chop(60);
    else if (kind == u"claims") // after IHDR, a text of 2 GiB that the file does not hold
        png.insert(33, QByteArray("\x7f\xff\xff\xf0tEXtThumb", 13));
    // The old thumbnail has a second name outside the cache, and a link there points outside:
    // neither of those files may change.
    const QString outside = dir.path() + QStringLiteral("/outside.png");
    writeBytes(outside, png);
    QDir().mkpath(QFileInfo(key).path());
    if (kind == u"link")
        QVERIFY(QFile::link(outside, key));
    else
        QVERIFY(hardLink(outside, key));

    const qint64 peakBefore = vvtest::peakResidentKb();
    Form f({folder}, true, SharedCache::use);
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(0, 1));
    QCOMPARE(f->thumGazo[0]->bitmap().size(), QSize(80, 20));
    QCOMPARE(centreColour(f->thumGazo[0]), used ? QColor(Qt::blue) : QColor(Qt::red));
    // Nothing is allocated for what a chunk claims.
    QVERIFY(vvtest::peakResidentKb() - peakBefore < 512 * 1024);
    {
        QFile kept(outside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), png);
    }
    const QString normal = cache.file(uri);
    if (used) {
        QCOMPARE(cache.files().size(), 1);
        return;
    }
    // The fresh thumbnail is a file of the cache's own, of the file as it is now.
    const QFileInfo fresh(normal);
    QVERIFY(fresh.isFile() && !fresh.isSymLink());
    QImageReader reader(normal);
    const QImage thumbnail = reader.read();
    QCOMPARE(thumbnail.size(), QSize(128, 32));
    QCOMPARE(thumbnail.pixelColor(64, 16), QColor(Qt::red));
    QCOMPARE(thumbnail.text(QStringLiteral("Thumb::MTime")), mtime);
    QCOMPARE(thumbnail.text(QStringLiteral("Thumb::URI")), QString::fromUtf8(uri));
    QVERIFY(f.dialogs.errors.isEmpty());
}

// A page of files not yet in the cache leaves a normal thumbnail of each, as the desktop's
// programs expect it (every key in a tEXt chunk, however long), and the next page takes them as
// they are.
void TestThumbs::sharedThumbnailWritten()
{
    if (vv::sharedThumbnailFolder().isEmpty())
        QSKIP("the desktop keeps no shared thumbnail cache here");
    SharedCache cache;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/pics");
    struct Picture {
        QString name;
        QByteArray escaped;
        QSize size;
        QSize thumb;
    };
    const QList<Picture> pictures = {
        {QStringLiteral("a b#写.png"), "a%20b%23%E5%86%99.png", {1600, 800}, {128, 64}},
        {QStringLiteral("tall.jpg"), "tall.jpg", {300, 900}, {42, 128}},
        {QStringLiteral("small.png"), "small.png", {60, 30}, {60, 30}},
        {QStringLiteral("zz a picture whose name is long, 写真.jpg"),
         "zz%20a%20picture%20whose%20name%20is%20long,%20%E5%86%99%E7%9C%9F.jpg",
         {640, 480},
         {128, 96}}};
    for (const Picture &p : pictures)
        writeImage(folder + u'/' + p.name, p.size, Qt::red);
    // A picture's own texts are not its thumbnail's, even keys of another file.
    writeBytes(folder + QStringLiteral("/small.png"),
               thumbnailPng({60, 30}, Qt::red,
                            {{QStringLiteral("Comment"), QString(100, u'c')},
                             {QStringLiteral("Thumb::URI"), QStringLiteral("file:///elsewhere")}}));

    Form f({folder}, true, SharedCache::use);
    f->acThumbExecute();
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(0, 4));
    QStringList names;
    for (const Picture &p : pictures)
        names << QDir(cache.folder()).relativeFilePath(cache.file(uriOf(folder, p.escaped)));
    names.sort();
    QCOMPARE(cache.files(), names); // nothing else: no temporary file left, no large one

    // The desktop's library judges them too, where it is installed.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    QList<vv::FileStamp> stamps;
    for (const Picture &p : pictures) {
        const QString file = folder + u'/' + p.name;
        const QString thumb = cache.file(uriOf(folder, p.escaped));
        QImageReader reader(thumb);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), p.thumb);
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image.text(QStringLiteral("Thumb::URI")),
                 QString::fromUtf8(uriOf(folder, p.escaped)));
        QCOMPARE(image.text(QStringLiteral("Thumb::MTime")), mtimeText(file));
        QCOMPARE(image.text(QStringLiteral("Thumb::Size")),
                 QString::number(QFileInfo(file).size()));
        QCOMPARE(image.text(QStringLiteral("Thumb::Image::Width")),
                 QString::number(p.size.width()));
        QCOMPARE(image.text(QStringLiteral("Thumb::Image::Height")),
                 QString::number(p.size.height()));
        QVERIFY(!image.text(QStringLiteral("Software")).isEmpty());
        const QMap<QByteArray, QByteArray> kinds = textChunkKinds(thumb);
        QCOMPARE(kinds.keys(),
                 QByteArrayList({"Software", "Thumb::Image::Height", "Thumb::Image::Width",
                                 "Thumb::MTime", "Thumb::Size", "Thumb::URI"}));
        QCOMPARE(kinds.values(), QByteArrayList(kinds.size(), "tEXt"));
        if (!gio.isEmpty())
            QCOMPARE(glibVerdict(gio, file), QByteArray("TRUE"));
        const QFile::Permissions mode = QFileInfo(thumb).permissions();
        QCOMPARE(mode & (kOwnerRead | QFile::ExeOwner | kOthers), kOwnerRead);
        stamps << vv::fileStampOf(thumb);
    }
    // The folders made for the cache are the user's alone.
    for (const QString &made : {cache.folder(), cache.folder() + QStringLiteral("/normal")}) {
        const QFile::Permissions mode = QFileInfo(made).permissions();
        QCOMPARE(mode & (kOwnerRead | QFile::ExeOwner | kOthers), kOwnerRead | QFile::ExeOwner);
    }

    // Drawn again, the page takes the thumbnails as they are: none is written anew.
    f->ThumDraw(0);
    QTRY_VERIFY(!drawing(f));
    QCOMPARE(hints(f), pageHints(0, 4));
    for (qsizetype i = 0; i < pictures.size(); ++i)
        QCOMPARE(vv::fileStampOf(cache.file(uriOf(folder, pictures[i].escaped))), stamps[i]);
    QCOMPARE(f->thumGazo[0]->bitmap().size(), QSize(80, 40));
    QCOMPARE(f->thumGazo[1]->bitmap().size(), QSize(60, 30)); // small.png, never enlarged
    QCOMPARE(f->thumGazo[2]->bitmap().size(), QSize(26, 80)); // tall.jpg
    QCOMPARE(f->thumGazo[3]->bitmap().size(), QSize(80, 60));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestThumbs::sharedCacheKeptOut_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("archive entries") << QStringLiteral("archive");
    QTest::newRow("files in the scratch folder") << QStringLiteral("scratch");
    QTest::newRow("pictures inside the cache") << QStringLiteral("cache");
    QTest::newRow("a cache that cannot be made") << QStringLiteral("blocked");
}

// Archive entries have no file of their own and copies in the scratch folder are gone a moment
// later: no thumbnail of them is kept, nor of the cache's own pictures. A cache that cannot be
// written costs nothing but the thumbnails.
void TestThumbs::sharedCacheKeptOut()
{
    if (vv::sharedThumbnailFolder().isEmpty())
        QSKIP("the desktop keeps no shared thumbnail cache here");
    QFETCH(QString, source);
    SharedCache cache;
    QTemporaryDir dir;
    QStringList before;
    std::unique_ptr<Form> f;
    if (source == u"archive") {
        const QString archive = dir.path() + QStringLiteral("/pics.zip");
        writeZip(archive, {{"a/one.png", pngBytes({100, 50})}, {"two.png", pngBytes({30, 60})}});
        f = std::make_unique<Form>(QStringList{archive}, true, SharedCache::use);
    } else {
        f = std::make_unique<Form>(QStringList{}, true, SharedCache::use);
        QString folder = dir.path() + QStringLiteral("/pics");
        if (source == u"scratch")
            folder = (*f)->scratchFolder() + QStringLiteral("/mine");
        else if (source == u"cache")
            folder = cache.folder() + QStringLiteral("/normal");
        writeImage(folder + QStringLiteral("/one.png"), {100, 50});
        writeImage(folder + QStringLiteral("/two.png"), {30, 60});
        if (source == u"blocked")
            writeBytes(cache.folder(), "not a folder");
        before = cache.files();
        (*f)->zipFilMei = folder;
        (*f)->FZ7OpenFolda(folder);
    }
    Form &form = *f;
    QCOMPARE(form->ListBox1->count(), 2);
    form->acThumbExecute();
    QTRY_VERIFY(!drawing(form));
    QCOMPARE(hints(form), pageHints(0, 2));
    QCOMPARE(form->thumGazo[0]->bitmap().size(), QSize(80, 40));
    QCOMPARE(form->thumGazo[1]->bitmap().size(), QSize(30, 60));
    if (source == u"blocked")
        QVERIFY(QFileInfo(cache.folder()).isFile());
    else
        QCOMPARE(cache.files(), before);
    QVERIFY(form.dialogs.errors.isEmpty());
}

QTEST_MAIN(TestThumbs)
#include "tst_thumbs.moc"
