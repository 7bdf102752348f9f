// Decoding at the scale shown and decoding ahead: what the window shows must be what a full
// decode fitted to the panel shows, whichever path the picture took.
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/RawFixture.h"
#include "support/StepHooks.h"
#include "support/ToolArchives.h"
#include "support/ZipFixture.h"

#include "platform/picture/Bitmap.h"
#include "platform/system/Clipboard.h"
#include "platform/system/Screens.h"
#include "platform/system/Wallpaper.h"
#include "ui/ImageControl.h"
#include "viewer/FitGeometry.h"
#include "viewer/PictureAhead.h"
#include "viewer/StartPicture.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// How long a test waits for the worker: generous, as sanitizers and a busy machine slow it.
constexpr int kWorkerWait = 60000;

// A picture with smooth gradients and a few hard edges: colour flows left to right and top to
// bottom, so a picture that is shifted, stretched or turned compares badly.
QImage pattern(QSize size, QColor tint = Qt::white)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(255 * x / w * tint.red() / 255, 255 * y / h * tint.green() / 255,
                           (128 + 127 * (x - y) / (w + h)) * tint.blue() / 255);
    }
    QPainter painter(&image);
    painter.setBrush(Qt::black);
    painter.drawRect(w / 5, h / 5, w / 6, h / 6);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(QRect(w / 2, h / 2, w / 4, h / 4));
    return image;
}

void writePattern(const QString &path, QSize size, QColor tint = Qt::white)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY2(pattern(size, tint).save(path, nullptr, 95), qPrintable(path));
}

QByteArray jpegBytes(QSize size, QColor tint)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pattern(size, tint).save(&buffer, "JPG", 95);
    return bytes;
}

// What a full decode fitted to the panel gives: the reference for every reduced path.
QImage fullDecodeFitted(const QString &path, QSize displaySize)
{
    const vv::Bitmap full = vv::Bitmap::fromFile(path);
    vv::Bitmap fitted;
    fitted.drawScaled(full, displaySize);
    return fitted.image();
}

// Mean and largest difference of any channel, over pictures of the same size.
struct Difference {
    double mean = 0;
    int largest = 0;
};
Difference difference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int channels[] = {qAbs(qRed(p[col]) - qRed(q[col])),
                                    qAbs(qGreen(p[col]) - qGreen(q[col])),
                                    qAbs(qBlue(p[col]) - qBlue(q[col]))};
            for (const int c : channels) {
                sum += c;
                d.largest = qMax(d.largest, c);
            }
        }
    }
    d.mean = double(sum) / (3.0 * x.width() * x.height());
    return d;
}

// The key under which the window caches a file (or an archive entry) for its panel now.
vv::PictureKey keyOf(vv::TForm1 &f, const QString &file, const QString &entry = QString())
{
    return vv::PictureKey::of(file, entry, f.coverTarget());
}

void openFile(vv::TForm1 &f, const QString &path)
{
    f.zipFilMei = path;
    f.FZ7OpenFile(path);
}

} // namespace

class TestDisplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scaledDecodeShowsFullDecode_data();
    void scaledDecodeShowsFullDecode();
    void growingPanelDecodesAgain();
    void quarterTurnKeepsDecode();
    void shownPictureHeldOnce();
    void aheadHitShowsFreshDecode();
    void aheadHitInArchive();
    void aheadHitRefitsFromFreshDecode_data();
    void aheadHitRefitsFromFreshDecode();
    void wholeDecodeIsKeptAtTheDisplaysSize();
    void shownPictureOutlivesItsFile_data();
    void shownPictureOutlivesItsFile();
    void newSourceClearsCache();
    void passedOverDecodesAreDropped();
#ifdef Q_OS_LINUX
    void passedOverDecodesStop();
#endif
    void aheadMissesReplacedPicture_data();
    void aheadMissesReplacedPicture();
    void badFileAheadReportsOnce();
    void heldKeyEndsOnRightPicture();
    void startPictureShowsWhatIsOpened_data();
    void startPictureShowsWhatIsOpened();
    void startPictureOfARawFileIsItsPreview();
};

void TestDisplay::scaledDecodeShowsFullDecode_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("reduced");
    QTest::newRow("landscape 4000x3000") << QSize(4000, 3000) << true;
    QTest::newRow("portrait 1200x4001") << QSize(1201, 4001) << true;
    QTest::newRow("small, enlarged") << QSize(300, 200) << false;
}

void TestDisplay::scaledDecodeShowsFullDecode()
{
    QFETCH(QSize, size);
    QFETCH(bool, reduced);
    vvtest::Form f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    writePattern(path, size);
    openFile(*f, path);
    // The size label gives the picture's own size; the decoded bitmap is smaller when it can be.
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    QCOMPARE(f->gazoBmp->fullSize(), size);
    QCOMPARE(f->gazoBmp->isReduced(), reduced);
    if (reduced)
        QVERIFY(f->gazoBmp->width() <= size.width() / 2);
    // Never fewer pixels than the fit needs, upright or turned.
    const QSize least = f->displayTarget().leastDecoded(size);
    QVERIFY(f->gazoBmp->width() >= least.width() && f->gazoBmp->height() >= least.height());
    // The picture is what a full decode fitted to the panel gives, within scaling rounding.
    const QImage shown = f->hyojiBmp->image();
    QCOMPARE(shown.size(),
             vv::devicePixels(vv::fitToPanel(size, f->pnlMain->size()), f->displayTarget().ratio));
    const Difference d = difference(shown, fullDecodeFitted(path, shown.size()));
    QVERIFY2(d.mean < 2.0 && d.largest < 80,
             qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest)));
}

void TestDisplay::growingPanelDecodesAgain()
{
    vvtest::Form f;
    f->resize(600, 400);
    QTRY_COMPARE(f->size(), QSize(600, 400));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    writePattern(path, {4000, 3000});
    openFile(*f, path);
    const QSize small = f->gazoBmp->size();
    QCOMPARE(small, QSize(500, 375)); // an eighth covers a panel this small
    // With no display known, a panel grown past the picture has it read again, as a far read:
    // with the busy cursor, and the window answering.
    const int busyBefore = f.cursor.busy;
    f->resize(1800, 1300);
    QTRY_VERIFY(f->gazoBmp->width() > small.width());
    QVERIFY(f.cursor.busy > busyBefore);
    QCOMPARE(f.cursor.restores, f.cursor.busy);
    const QSize least = f->displayTarget().leastDecoded({4000, 3000});
    QVERIFY(f->gazoBmp->width() >= least.width() && f->gazoBmp->height() >= least.height());
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("4000x3000"));
    const QImage shown = f->hyojiBmp->image();
    const Difference d = difference(shown, fullDecodeFitted(path, shown.size()));
    QVERIFY2(d.mean < 2.0, qPrintable(QString::number(d.mean)));
    // Shrinking again keeps the larger decode.
    const qint64 grown = f->gazoBmp->image().cacheKey();
    f->resize(700, 500);
    QTRY_COMPARE(f->size(), QSize(700, 500));
    QCOMPARE(f->gazoBmp->image().cacheKey(), grown);
}

void TestDisplay::quarterTurnKeepsDecode()
{
    vvtest::Form f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tall.jpg"));
    writePattern(path, {1600, 4000});
    openFile(*f, path);
    const qint64 decoded = f->gazoBmp->image().cacheKey();
    const QSize shown = f->ImageControl1->bitmap().size();
    f->acRkaitenExecute();
    QCOMPARE(f->ImageControl1->bitmap().size(), shown.transposed());
    QCOMPARE(f->gazoBmp->image().cacheKey(), decoded);
    // The decode already covers the turned fit.
    const QSize turnedFit = vv::devicePixels(vv::fitToPanel({4000, 1600}, f->pnlMain->size()),
                                             f->displayTarget().ratio);
    QVERIFY(f->gazoBmp->height() >= turnedFit.width() && f->gazoBmp->width() >= turnedFit.height());
}

void TestDisplay::shownPictureHeldOnce()
{
    vvtest::Form f;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    writePattern(a, {800, 600}, Qt::red);
    writePattern(b, {800, 600}, Qt::cyan);
    openFile(*f, a);
    const auto pixels = [](const vv::Bitmap &bitmap) { return bitmap.image().constBits(); };
    // The control shows the display bitmap's own pixels, not a copy of them.
    QCOMPARE(pixels(f->ImageControl1->bitmap()), pixels(*f->hyojiBmp));
    // A hit shows the pixels the worker drew, and the cache keeps the same ones.
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(keyOf(*f, b)), kWorkerWait);
    const uchar *drawnAhead = pixels(f->pictureAhead().find(keyOf(*f, b))->fitted);
    f->acTugi->trigger();
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("b.jpg"));
    QCOMPARE(pixels(*f->hyojiBmp), drawnAhead);
    QCOMPARE(pixels(f->ImageControl1->bitmap()), drawnAhead);
    // Fitting again to the same panel keeps sharing them.
    f->pnlMainResize();
    QCOMPARE(pixels(*f->hyojiBmp), drawnAhead);
    // A turn gives the control turned pixels of its own; the display bitmap stays upright.
    const QImage upright = f->hyojiBmp->image().copy();
    f->acRkaitenExecute();
    QCOMPARE(f->ImageControl1->bitmap().size(), upright.size().transposed());
    QCOMPARE(f->hyojiBmp->image(), upright);
}

void TestDisplay::aheadHitShowsFreshDecode()
{
    vvtest::Form f;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    writePattern(a, {3000, 2000}, Qt::red);
    writePattern(b, {2000, 3000}, Qt::green);
    openFile(*f, a);
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(keyOf(*f, b)), kWorkerWait);
    f->acTugi->trigger();
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("b.jpg"));
    const QImage hit = f->hyojiBmp->image();
    const QStringList labels = {f->lblFilmei->text(), f->lblFullPath->text(), f->lblOkisa->text(),
                                f->lblBanme->text()};
    QCOMPARE(labels[2], QStringLiteral("2000x3000"));
    // The same entry decoded afresh shows the same picture, to within the rounding of the two
    // ways of shrinking it (the worker shrinks the rows as it decodes them), and the very same
    // labels.
    f->pictureAhead().clear();
    f->lbxChangeDraw(1);
    QCOMPARE(f->hyojiBmp->image().format(), hit.format());
    QCOMPARE(f->hyojiBmp->image().size(), hit.size());
    const Difference d = difference(f->hyojiBmp->image(), hit);
    QVERIFY2(d.mean < 1.0 && d.largest <= 3,
             qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest)));
    QCOMPARE((QStringList{f->lblFilmei->text(), f->lblFullPath->text(), f->lblOkisa->text(),
                          f->lblBanme->text()}),
             labels);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestDisplay::aheadHitInArchive()
{
    vvtest::Form f;
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("pages.zip"));
    vvtest::writeZip(zip, {{"p1.jpg", jpegBytes({1600, 1200}, Qt::red)},
                           {"sub/p2.jpg", jpegBytes({1200, 1600}, Qt::green)},
                           {"p3.jpg", jpegBytes({1600, 1200}, Qt::blue)}});
    openFile(*f, zip);
    QCOMPARE(f->ListBox1->count(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(
        f->pictureAhead().contains(keyOf(*f, zip, QStringLiteral("sub/p2.jpg"))), kWorkerWait);
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);
    f->acTugi->trigger();
    const QImage hit = f->hyojiBmp->image();
    const QStringList labels = {f->lblFilmei->text(), f->lblFullPath->text(), f->lblOkisa->text()};
    QCOMPARE(labels, (QStringList{QStringLiteral("p2.jpg"), zip, QStringLiteral("1200x1600")}));
    f->pictureAhead().clear();
    f->lbxChangeDraw(1);
    QCOMPARE(f->hyojiBmp->image().format(), hit.format());
    QCOMPARE(f->hyojiBmp->image().size(), hit.size());
    const Difference d = difference(f->hyojiBmp->image(), hit);
    QVERIFY2(d.mean < 1.0 && d.largest <= 3,
             qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest)));
    QCOMPARE((QStringList{f->lblFilmei->text(), f->lblFullPath->text(), f->lblOkisa->text()}),
             labels);
    // No copy is left behind by either path.
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);
    QVERIFY(!QFile::exists(f->scratchFolder() + QStringLiteral("/view/sub/p2.jpg")));
    for (const int lane : {0, 1})
        QVERIFY(
            !QFile::exists(f->scratchFolder() + QStringLiteral("/ahead/%1/sub/p2.jpg").arg(lane)));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestDisplay::aheadHitRefitsFromFreshDecode_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("landscape") << QSize(3000, 2000);
    QTest::newRow("portrait") << QSize(2000, 3000);
}

void TestDisplay::aheadHitRefitsFromFreshDecode()
{
    QFETCH(QSize, size);
    vvtest::Form f;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    writePattern(a, size, Qt::red);
    writePattern(b, size, Qt::green);
    openFile(*f, a);
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(keyOf(*f, b)), kWorkerWait);
    // Decoded ahead, the picture is kept decoded for the panels the window can have, with its
    // own size, beside its copy fitted to the panel.
    const vv::ShownPicture ahead = *f->pictureAhead().find(keyOf(*f, b));
    QVERIFY(ahead.bitmap.image().constBits() != ahead.fitted.image().constBits());
    QCOMPARE(ahead.bitmap.fullSize(), size);
    const QSize least = f->coverTarget().leastDecoded(size);
    QVERIFY(ahead.bitmap.width() >= least.width() && ahead.bitmap.height() >= least.height());
    f->acTugi->trigger();
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    // Shown on the panel it was fitted to, the fitted copy is shown as it is.
    QCOMPARE(f->gazoBmp->image().constBits(), ahead.bitmap.image().constBits());
    QCOMPARE(f->hyojiBmp->image().constBits(), ahead.fitted.image().constBits());
    // Another fit (a smaller window) is drawn from the decode kept, not from the file.
    const QString moved = dir.filePath(QStringLiteral("moved.jpg"));
    QVERIFY(QFile::rename(b, moved));
    const QSize before = f->hyojiBmp->size();
    f->resize(f->width() - 60, f->height() - 60);
    QTRY_VERIFY(f->hyojiBmp->size() != before);
    QCOMPARE(f->gazoBmp->image().constBits(), ahead.bitmap.image().constBits());
    const QImage shown = f->hyojiBmp->image();
    const Difference d = difference(shown, fullDecodeFitted(moved, shown.size()));
    QVERIFY2(d.mean < 2.0 && d.largest < 80,
             qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest)));
    QVERIFY(f.dialogs.errors.isEmpty());
}

namespace {

// The pattern with fine detail over it: cells 5 pixels wide, alternately darker, which a
// picture decoded for a small panel and enlarged again has lost.
QImage detailedPattern(QSize size, QColor tint)
{
    QImage image = pattern(size, tint);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((x / 5 + y / 5) % 2 != 0)
                line[x] =
                    qRgb(qRed(line[x]) * 3 / 5, qGreen(line[x]) * 3 / 5, qBlue(line[x]) * 3 / 5);
    }
    return image;
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes;
}

// How sharp a picture is: the mean difference of grey between neighbouring pixels.
double sharpness(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y + 1 < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        const uchar *below = grey.constScanLine(y + 1);
        for (int x = 0; x + 1 < grey.width(); ++x)
            sum += qAbs(line[x] - line[x + 1]) + qAbs(line[x] - below[x]);
    }
    return double(sum) / qMax(1.0, double(grey.width() - 1) * (grey.height() - 1));
}

} // namespace

// A picture whose decoder cannot scale as it reads is kept at what the largest display needs,
// not at its full size, and is still shown as a full decode fitted to the panel.
void TestDisplay::wholeDecodeIsKeptAtTheDisplaysSize()
{
    vv::FixedScreens screens{{QRect(0, 0, 1920, 1080)}};
    vvtest::Form f({}, true, [&](vv::Services &s) { s.screens = &screens; });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bmp"));
    const QSize full(4000, 3000);
    QVERIFY(pattern(full).save(path, "BMP"));
    openFile(*f, path);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("4000x3000"));
    QCOMPARE(f->gazoBmp->fullSize(), full);
    QCOMPARE(f->gazoBmp->size(), f->coverTarget().leastDecoded(full));
    const QImage shown = f->hyojiBmp->image();
    const Difference d = difference(shown, fullDecodeFitted(path, shown.size()));
    QVERIFY2(d.mean < 2.0 && d.largest < 80,
             qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest)));
}

void TestDisplay::shownPictureOutlivesItsFile_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("file opened") << QStringLiteral("file");
    QTest::newRow("file decoded ahead") << QStringLiteral("ahead");
    QTest::newRow("entry of a 7z book") << QStringLiteral("7z");
}

// The shown picture is kept decoded for every panel the displays allow: once its file (or its
// book) has gone, a larger window, frame-only mode, the strip, the copy and the wallpaper are
// still as sharp as a full decode fitted to the panel.
void TestDisplay::shownPictureOutlivesItsFile()
{
    QFETCH(QString, source);
    struct Clipboard : vv::Clipboard {
        void setImage(const QImage &image) override { images.append(image); }
        QList<QImage> images;
    } clipboard;
    struct Wallpaper : vv::Wallpaper {
        void set(const QString &path) override { paths.append(path); }
        QStringList paths;
    } wallpaper;
    vv::FixedScreens screens{{QRect(0, 0, 1920, 1080)}};
    QTemporaryDir dir;
    vvtest::Form f({}, true, [&](vv::Services &s) {
        s.screens = &screens;
        s.clipboard = &clipboard;
        s.wallpaper = &wallpaper;
        s.wallpaperFolder = dir.path();
    });
    f->resize(600, 400);
    QTRY_COMPARE(f->size(), QSize(600, 400));
    const QSize full(4000, 3000);
    const QString a = dir.filePath(QStringLiteral("a.jpg"));
    const QString b = dir.filePath(QStringLiteral("b.jpg"));
    const QString book = dir.filePath(QStringLiteral("book.cb7"));
    QString shownFile = a;
    const QImage pictures[] = {detailedPattern(full, Qt::red), detailedPattern(full, Qt::white)};
    if (source == QStringLiteral("7z")) {
        vvtest::writeToolArchive(QStringLiteral("7z"), book,
                                 {{QStringLiteral("p1.jpg"), jpegOf(pictures[0])},
                                  {QStringLiteral("p2.jpg"), jpegOf(pictures[1])}});
        openFile(*f, book);
        QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);
        f->acTugi->trigger();
        shownFile = book;
    } else {
        vvtest::writeBytes(a, jpegOf(pictures[1]));
        vvtest::writeBytes(b, jpegOf(pictures[0]));
        openFile(*f, a);
        if (source == QStringLiteral("ahead")) {
            QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(keyOf(*f, b)), kWorkerWait);
            QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);
            f->acTugi->trigger();
            shownFile = b;
        }
    }
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("4000x3000"));
    QVERIFY(f.dialogs.errors.isEmpty());
    // The reference: the picture, in full, as a file of its own.
    const QString reference = dir.filePath(QStringLiteral("reference.jpg"));
    if (source == QStringLiteral("7z")) {
        vvtest::writeBytes(reference, jpegOf(pictures[1]));
        QVERIFY(QFile::rename(book, dir.filePath(QStringLiteral("moved.cb7"))));
    } else {
        QVERIFY(QFile::rename(shownFile, reference));
    }
    const auto sharp = [&](const QImage &image, const char *what) {
        const QImage expected = fullDecodeFitted(reference, image.size());
        const Difference d = difference(image, expected);
        const double ratio = sharpness(image) / sharpness(expected);
        QVERIFY2(
            ratio > 0.8 && d.mean < 6.0,
            qPrintable(QStringLiteral("%1: sharpness %2 of the full decode's, mean difference %3")
                           .arg(QLatin1String(what))
                           .arg(ratio)
                           .arg(d.mean)));
    };
    const auto fittedNow = [&] { return f->displayTarget().fittedSize(full); };
    f->resize(1700, 1000);
    QTRY_COMPARE(f->hyojiBmp->size(), fittedNow());
    sharp(f->hyojiBmp->image(), "larger window");
    f->acWaku->trigger();
    QTRY_VERIFY(f->Panel1->isHidden());
    QTRY_COMPARE(f->hyojiBmp->size(), fittedNow());
    sharp(f->hyojiBmp->image(), "frame-only");
    f->acWaku->trigger();
    f->acThumb->trigger();
    QTRY_VERIFY(!f->pnlThumMain->isHidden());
    QTRY_COMPARE(f->hyojiBmp->size(), fittedNow());
    sharp(f->hyojiBmp->image(), "strip");
    f->acCopy->trigger();
    QCOMPARE(clipboard.images.size(), 1);
    sharp(clipboard.images.first(), "copy");
    f.dialogs.answers = {true};
    f->acKabe->trigger();
    QCOMPARE(wallpaper.paths.size(), 1);
    sharp(QImage(wallpaper.paths.first()), "wallpaper");
    QVERIFY2(f.dialogs.errors.isEmpty(), qPrintable(f.dialogs.errors.join(u'\n')));
}

void TestDisplay::newSourceClearsCache()
{
    vvtest::Form f;
    QTemporaryDir dir;
    const QString a1 = dir.filePath(QStringLiteral("one/a1.jpg"));
    const QString a2 = dir.filePath(QStringLiteral("one/a2.jpg"));
    writePattern(a1, {640, 480});
    writePattern(a2, {640, 480}, Qt::red);
    writePattern(dir.filePath(QStringLiteral("two/b1.jpg")), {640, 480}, Qt::blue);
    openFile(*f, a1);
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(keyOf(*f, a2)), kWorkerWait);
    f->FZ7OpenFolda(dir.filePath(QStringLiteral("two")));
    QVERIFY(!f->pictureAhead().contains(keyOf(*f, a1)));
    QVERIFY(!f->pictureAhead().contains(keyOf(*f, a2)));
    QCOMPARE(f->pictureAhead().cachedCount(), 1); // the picture shown now
    QVERIFY(f->pictureAhead().cachedBytes() <= vv::PictureAhead::kByteBound);
}

void TestDisplay::passedOverDecodesAreDropped()
{
    QTemporaryDir dir;
    const vv::DisplayTarget target{QSizeF(800, 600), 1.0};
    QList<vv::PictureKey> keys;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(i));
        writePattern(path, {3000, 2000}, i % 2 ? Qt::red : Qt::blue);
        keys << vv::PictureKey::of(path, QString(), target);
    }
    vv::PictureAhead ahead(dir.path());
    // The window decodes p3 itself while the workers decode p1 and p2, which the user has
    // passed: neither is kept, whether it ends before or after.
    ahead.request(keys[0], {keys[1], keys[2]});
    ahead.passOver(keys[3]);
    QTRY_VERIFY_WITH_TIMEOUT(ahead.isIdle(), kWorkerWait);
    // The workers have ended: what they handed over is queued, and arrives now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!ahead.contains(keys[1]));
    QVERIFY(!ahead.contains(keys[2]));
    // A later request wants them again.
    ahead.request(keys[3], {keys[2]});
    QTRY_VERIFY_WITH_TIMEOUT(ahead.contains(keys[2]), kWorkerWait);
}

#ifdef Q_OS_LINUX
// A worker's decode the user has passed stops at its next step, rather than decoding the rest of
// a picture no one will see: each of the two decodes held at its first band ends there, having
// read a small part of its file.
void TestDisplay::passedOverDecodesStop()
{
    QTemporaryDir dir;
    const vv::DisplayTarget target{QSizeF(800, 600), 1.0};
    QList<vv::PictureKey> keys;
    qint64 begun = 0;
    for (int i = 0; i < 3; ++i) {
        // Noise: a JPEG several megabytes long, decoded in many bands.
        QImage noise(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)),
                                                  noise.width());
        const QString path = dir.filePath(QStringLiteral("n%1.jpg").arg(i));
        QVERIFY(noise.save(path, "JPG", 95));
        keys << vv::PictureKey::of(path, QString(), target);
        if (i > 0)
            begun += QFileInfo(path).size();
    }
    vv::PictureAhead ahead(dir.path());
    const vvtest::StepGate gate; // after ahead: opened before ahead waits for its workers
    const qint64 before = vvtest::bytesReadByThisProcess();
    QVERIFY(before >= 0);
    ahead.request(keys[0], {keys[1], keys[2]});
    // Both decodes are held at their first band.
    QTRY_COMPARE_WITH_TIMEOUT(vvtest::StepGate::works(), 2, kWorkerWait);
    ahead.passOver(keys[0]);
    vvtest::StepGate::open();
    QTRY_VERIFY_WITH_TIMEOUT(ahead.isIdle(), kWorkerWait);
    QCOMPARE(vvtest::StepGate::works(), 2);
    QCOMPARE(vvtest::StepGate::mostSteps(), 1);
    const qint64 read = vvtest::bytesReadByThisProcess() - before;
    QVERIFY2(read < begun / 2,
             qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(begun)));
    QVERIFY(!ahead.contains(keys[1]));
    QVERIFY(!ahead.contains(keys[2]));
}
#endif

void TestDisplay::aheadMissesReplacedPicture_data()
{
    QTest::addColumn<bool>("inArchive");
    QTest::addColumn<bool>("renamedOver"); // as mv does; else rewritten in place, as cp -p does
    QTest::newRow("file rewritten in place") << false << false;
    QTest::newRow("file renamed over") << false << true;
    QTest::newRow("archive rewritten in place") << true << false;
    QTest::newRow("archive renamed over") << true << true;
}

void TestDisplay::aheadMissesReplacedPicture()
{
    // The next picture is replaced by another of the same size and modification time, as
    // copying tools leave it: the new one is shown, never the one decoded ahead.
    QFETCH(bool, inArchive);
    QFETCH(bool, renamedOver);
    vvtest::Form f;
    QTemporaryDir dir;
    // Uncompressed pictures of one size have one byte length, whatever their colour.
    const auto bmp = [](QColor colour) { return vvtest::imageBytes({400, 300}, colour, "BMP"); };
    const QString archive = dir.filePath(QStringLiteral("pages.zip"));
    const QString replaced = inArchive ? archive : dir.filePath(QStringLiteral("b.bmp"));
    const QString entry = inArchive ? QStringLiteral("p2.bmp") : QString();
    const auto write = [&](const QString &path, QColor second) {
        if (inArchive)
            vvtest::writeZip(path, {{"p1.bmp", bmp(Qt::red), true}, {"p2.bmp", bmp(second), true}});
        else
            vvtest::writeBytes(path, bmp(second));
    };
    if (!inArchive)
        vvtest::writeBytes(dir.filePath(QStringLiteral("a.bmp")), bmp(Qt::red));
    write(replaced, Qt::green);
    openFile(*f, inArchive ? archive : dir.filePath(QStringLiteral("a.bmp")));
    QTRY_VERIFY_WITH_TIMEOUT(f->pictureAhead().contains(keyOf(*f, replaced, entry)), kWorkerWait);
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);

    const QFileInfo before(replaced);
    const qint64 size = before.size();
    const QDateTime modified = before.lastModified();
    const QString other = dir.filePath(QStringLiteral("other"));
    write(other, Qt::blue);
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    if (renamedOver) {
        QCOMPARE(std::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(replaced).constData()),
                 0);
    } else {
        QFile from(other);
        QFile to(replaced);
        QVERIFY(from.open(QIODevice::ReadOnly));
        QVERIFY(to.open(QIODevice::ReadWrite));
        QCOMPARE(to.write(from.readAll()), size);
        QVERIFY(to.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const QFileInfo after(replaced);
    QCOMPARE(after.size(), size);
    QCOMPARE(after.lastModified(), modified);

    f->acTugi->trigger();
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("400x300"));
    QCOMPARE(f->gazoBmp->image().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestDisplay::badFileAheadReportsOnce()
{
    vvtest::Form f;
    QTemporaryDir dir;
    writePattern(dir.filePath(QStringLiteral("a.jpg")), {640, 480});
    vvtest::writeBytes(dir.filePath(QStringLiteral("b.jpg")), QByteArray("not a picture"));
    openFile(*f, dir.filePath(QStringLiteral("a.jpg")));
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);
    // The workers have ended: what they handed over is queued, and arrives now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!f->pictureAhead().contains(keyOf(*f, dir.filePath(QStringLiteral("b.jpg")))));
    f->acTugi->trigger();
    QCOMPARE(f.dialogs.errors.size(), 1);
    QVERIFY(f.dialogs.errors.first().contains(QStringLiteral("b.jpg")));
    // The previous picture and its size stay; the labels name the new entry.
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("640x480"));
    QCOMPARE(f->lblFilmei->text(), QStringLiteral("b.jpg"));
    // Coming back to it reports it again, once.
    f->acMae->trigger();
    f->acTugi->trigger();
    QCOMPARE(f.dialogs.errors.size(), 2);
}

void TestDisplay::heldKeyEndsOnRightPicture()
{
    vvtest::Form f;
    QTemporaryDir dir;
    const QList<QColor> colours = {Qt::red,     Qt::green,  Qt::blue,    Qt::cyan,
                                   Qt::magenta, Qt::yellow, Qt::darkRed, Qt::darkGreen};
    for (int i = 0; i < colours.size(); ++i) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        image.fill(colours[i]);
        QVERIFY(image.save(dir.filePath(QStringLiteral("p%1.jpg").arg(i)), nullptr, 95));
    }
    openFile(*f, dir.filePath(QStringLiteral("p0.jpg")));
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &*f;
    // A held key: repeated presses queued faster than pictures are shown.
    const int steps = 13;
    for (int i = 0; i < steps; ++i)
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right,
                                                          Qt::NoModifier, QString(), i > 0));
    const int last = steps % int(colours.size());
    QTRY_COMPARE_WITH_TIMEOUT(f->lblFilmei->text(), QStringLiteral("p%1.jpg").arg(last),
                              kWorkerWait);
    QTRY_VERIFY_WITH_TIMEOUT(f->isAheadIdle(), kWorkerWait);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(f->ListBox1->currentRow(), last);
    const QImage shown = f->hyojiBmp->image();
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    const QColor want = colours[last];
    QVERIFY2(qAbs(centre.red() - want.red()) < 8 && qAbs(centre.green() - want.green()) < 8 &&
                 qAbs(centre.blue() - want.blue()) < 8,
             qPrintable(centre.name()));
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestDisplay::startPictureShowsWhatIsOpened_data()
{
    // What happens between the early decode and the window's first show of the file.
    // aimedAt: a panel named before the window names its own (empty: only the window's).
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QSizeF>("aimedAt");
    QTest::newRow("nothing") << QString() << QSizeF(1920, 1080) << QSizeF();
    QTest::newRow("file replaced") << QStringLiteral("replace") << QSizeF(1920, 1080) << QSizeF();
    QTest::newRow("decoded for a smaller screen") << QString() << QSizeF(120, 90) << QSizeF();
    QTest::newRow("file damaged") << QStringLiteral("damage") << QSizeF(1920, 1080) << QSizeF();
    QTest::newRow("fitted to another panel") << QString() << QSizeF(1920, 1080) << QSizeF(300, 200);
}

void TestDisplay::startPictureShowsWhatIsOpened()
{
    QFETCH(QString, meanwhile);
    QFETCH(QSizeF, screen);
    QFETCH(QSizeF, aimedAt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    writePattern(path, {4000, 3000}, Qt::white);
    std::optional<vv::StartPicture> early;
    early.emplace(path, vv::DisplayTarget{screen, 1.0});
    if (!aimedAt.isEmpty())
        early->aim(vv::DisplayTarget{aimedAt, 1.0});
    // The change comes after the early decode has (most likely) ended, with a modification
    // time of its own; either way the window must show the file as it is now.
    QTest::qWait(meanwhile.isEmpty() ? 0 : 1100);
    if (meanwhile == QStringLiteral("replace"))
        writePattern(path, {3000, 2000}, Qt::cyan);
    else if (meanwhile == QStringLiteral("damage"))
        vvtest::writeBytes(path, QByteArray("not a picture"));
    vvtest::Form f({path}, true, [&](vv::Services &s) { s.startPicture = &*early; });
    if (meanwhile == QStringLiteral("damage")) {
        QCOMPARE(f.dialogs.errors.size(), 1);
        QVERIFY(f.dialogs.errors.first().contains(path));
        return;
    }
    QVERIFY(f.dialogs.errors.isEmpty());
    const QSize full = meanwhile.isEmpty() ? QSize(4000, 3000) : QSize(3000, 2000);
    QCOMPARE(f->lblOkisa->text(), QStringLiteral("%1x%2").arg(full.width()).arg(full.height()));
    const QSize least = f->displayTarget().leastDecoded(full);
    QVERIFY(f->gazoBmp->width() >= least.width() && f->gazoBmp->height() >= least.height());
    const QImage shown = f->hyojiBmp->image();
    const Difference d = difference(shown, fullDecodeFitted(path, shown.size()));
    QVERIFY2(d.mean < 2.0 && d.largest < 80,
             qPrintable(QStringLiteral("mean %1, largest %2").arg(d.mean).arg(d.largest)));
    // Taken at once, the decode comes fitted to the window's panel by its own thread, and the
    // window shows those pixels; fitted to any other panel, the window fits it itself.
    const bool fittedEarly = meanwhile.isEmpty() && screen.width() > 1000 && aimedAt.isEmpty();
    QCOMPARE(shown.cacheKey() == f->gazoFitted.image().cacheKey(), fittedEarly);
    // It is handed over once.
    QVERIFY(early->take(path, f->displayTarget()) == std::nullopt);
}

// A camera RAW file decoded early is shown by its preview, here half the camera's size, which
// is what a decode for any panel gives: the window takes it.
void TestDisplay::startPictureOfARawFileIsItsPreview()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.dng"));
    vvtest::RawShape shape;
    shape.sensor = QSize(256, 192);
    shape.picture = QImage(shape.sensor, QImage::Format_RGB32);
    shape.picture.fill(Qt::green);
    QImage preview(128, 96, QImage::Format_RGB32);
    preview.fill(Qt::red);
    shape.jpegPreviews = {preview};
    vvtest::writeBytes(path, vvtest::dngFile(shape));
    const vv::DisplayTarget screen{QSizeF(1920, 1080), 1.0};
    vv::StartPicture early(path, screen);
    early.aim(screen);
    const std::optional<vv::ShownPicture> taken = early.take(path, screen);
    QVERIFY(taken);
    QCOMPARE(taken->bitmap.size(), QSize(128, 96));
    QCOMPARE(taken->bitmap.fullSize(), QSize(256, 192));
}

QTEST_MAIN(TestDisplay)
#include "tst_display.moc"
