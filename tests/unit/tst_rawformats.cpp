// Camera RAW files through the image plugin of our own, written here byte by byte: a DNG (its
// RGB preview in IFD0, JPEG previews in sub-IFDs, the sensor's CFA data) and a PEF (known by its
// maker's name, the sensor's data in IFD0 and a JPEG preview in IFD1). Each is shown by its
// preview when that covers the size asked or comes within half of it, turned by the camera's
// orientation, reduced and never enlarged, with the camera's picture size as its full size; a
// file whose previews are too small, missing or damaged is decoded from its sensor data at half
// size; one LibRaw cannot read gives the usual message naming the file. The sources are told
// apart by colour: the sensor saw green beside blue, the JPEG previews are red beside blue, the
// RGB preview yellow beside blue, a second, smaller JPEG preview magenta beside blue.

#include "base/Error.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/formats/RawHeads.h"
#include "support/Checks.h"
#include "support/Files.h"
#include "support/PictureChecks.h"
#include "support/RawFixture.h"
#include "support/Seeds.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

using vvtest::errorOf;

constexpr QSize kSensor(256, 192);

// Colour on the left half, blue on the right.
QImage halves(QSize size, QColor left)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height(), left);
    return image;
}

// Which source a pixel came from: 's' the sensor (green), 'j' a JPEG preview (red), 'p' the RGB
// preview (yellow), 'b' the blue half, '?' none of them.
char sourceOf(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (b > 150 && r < 100 && g < 100)
        return 'b';
    if (r > 150 && g > 150 && b < 100)
        return 'p';
    if (r > 150 && g < 100 && b > 150)
        return 'm';
    if (r > 150 && g < 100 && b < 100)
        return 'j';
    if (g > 150 && r < 100 && b < 100)
        return 's';
    return '?';
}

// The source seen where the left half of the stored picture is shown after its turn ('L', 'R',
// 'T' or 'B' for the side it is on), and blue on the opposite side.
QString layoutOf(const QImage &image)
{
    const int w = image.width(), h = image.height();
    const QPoint left(w / 8, h / 2), right(w - 1 - w / 8, h / 2);
    const QPoint top(w / 2, h / 8), bottom(w / 2, h - 1 - h / 8);
    const struct {
        char side;
        QPoint at, opposite;
    } sides[] = {{'L', left, right}, {'R', right, left}, {'T', top, bottom}, {'B', bottom, top}};
    for (const auto &side : sides) {
        const char there = sourceOf(image.pixel(side.at));
        if (there != 'b' && there != '?' && sourceOf(image.pixel(side.opposite)) == 'b')
            return QString(QChar::fromLatin1(there)) + QChar::fromLatin1(side.side);
    }
    return QStringLiteral("?");
}

enum class Kind { Dng, Pef };
enum class Call { Display, Thumbnail, Whole };

struct Case {
    Kind kind = Kind::Dng;
    int orientation = 1;
    QSize jpeg; // the JPEG preview's size; none when empty
    QSize rgb;  // the RGB preview's size (DNG); none when empty
    bool cut = false;
    Call call = Call::Display;
    QSize asked;           // display: the least size needed, as shown; thumbnail: the box
    QSize small = QSize(); // a second, smaller JPEG preview's size (DNG); none when empty
};

QByteArray fileOf(const Case &c)
{
    vvtest::RawShape shape;
    shape.sensor = kSensor;
    shape.picture = halves(kSensor, Qt::green);
    shape.orientation = c.orientation;
    if (c.jpeg.isValid())
        shape.jpegPreviews.append(halves(c.jpeg, Qt::red));
    if (c.small.isValid())
        shape.jpegPreviews.append(halves(c.small, Qt::magenta));
    if (c.rgb.isValid())
        shape.rgbPreview = halves(c.rgb, Qt::yellow);
    shape.previewsCut = c.cut;
    return c.kind == Kind::Dng ? vvtest::dngFile(shape) : vvtest::pefFile(shape);
}

vv::Bitmap decode(const QString &path, const Case &c)
{
    switch (c.call) {
    case Call::Display: {
        const QSize least = c.asked;
        return vv::Bitmap::fromFileForDisplay(path, path, [least](QSize) { return least; });
    }
    case Call::Thumbnail:
        return vv::Bitmap::thumbnailFromFile(path, c.asked);
    case Call::Whole:
        break;
    }
    return vv::Bitmap::fromFile(path);
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TstRawFormats : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private Q_SLOTS:
    void shownByPreviewOrSensor_data();
    void shownByPreviewOrSensor();
    void plainTiffNeedsNoModule_data();
    void plainTiffNeedsNoModule();
    void unreadableIsRefused_data();
    void unreadableIsRefused();
};

void TstRawFormats::shownByPreviewOrSensor_data()
{
    QTest::addColumn<Case>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("fullSize");
    QTest::addColumn<QString>("layout"); // the source and the side its left half is shown on
    const QSize wide = kSensor, tall = kSensor.transposed();
    const auto row = [](const char *name, Case c, QSize size, QSize full, const char *layout,
                        QSize small = QSize()) {
        c.small = small;
        QTest::newRow(name) << c << size << full << QString::fromLatin1(layout);
    };
    // The display asks for 200x150: 7/8 of the camera's size, 224x168, is what the reader is
    // asked for.
    const QSize display(200, 150);
    row("dng, full-size preview", {Kind::Dng, 1, wide, {}, false, Call::Display, display},
        {224, 168}, wide, "jL");
    row("dng turned clockwise", {Kind::Dng, 6, wide, {}, false, Call::Display, {150, 200}},
        {168, 224}, tall, "jT");
    row("dng turned counter-clockwise", {Kind::Dng, 8, wide, {}, false, Call::Display, {150, 200}},
        {168, 224}, tall, "jB");
    row("dng half a turn", {Kind::Dng, 3, wide, {}, false, Call::Display, display}, {224, 168},
        wide, "jR");
    row("dng mirrored", {Kind::Dng, 2, wide, {}, false, Call::Display, display}, {224, 168}, wide,
        "jR");
    row("dng, preview half the size asked, not enlarged",
        {Kind::Dng, 1, {128, 96}, {}, false, Call::Display, display}, {128, 96}, wide, "jL");
    row("dng, preview too small: the sensor at half size",
        {Kind::Dng, 1, {}, {32, 24}, false, Call::Display, display}, {128, 96}, wide, "sL");
    row("dng without preview: the sensor at half size",
        {Kind::Dng, 1, {}, {}, false, Call::Display, display}, {128, 96}, wide, "sL");
    row("dng without preview, turned", {Kind::Dng, 6, {}, {}, false, Call::Display, {150, 200}},
        {96, 128}, tall, "sT");
    row("dng, preview cut short: the sensor at half size",
        {Kind::Dng, 1, wide, {}, true, Call::Display, display}, {128, 96}, wide, "sL");
    row("dng, display larger than the picture",
        {Kind::Dng, 1, {128, 96}, {}, false, Call::Display, {400, 300}}, {128, 96}, wide, "jL");
    row("dng whole", {Kind::Dng, 1, wide, {}, false, Call::Whole, {}}, wide, wide, "jL");
    row("dng strip, JPEG preview", {Kind::Dng, 1, wide, {}, false, Call::Thumbnail, {80, 80}},
        {80, 60}, wide, "jL");
    row("dng strip, small RGB preview covers it",
        {Kind::Dng, 1, {}, {32, 24}, false, Call::Thumbnail, {16, 16}}, {16, 12}, wide, "pL");
    row("dng strip turned", {Kind::Dng, 6, wide, {}, false, Call::Thumbnail, {80, 80}}, {60, 80},
        tall, "jT");
    row("dng strip, the smaller JPEG preview covers it",
        {Kind::Dng, 1, wide, {}, false, Call::Thumbnail, {80, 80}}, {80, 60}, wide, "mL", {96, 72});
    row("dng strip, only the larger JPEG preview covers it",
        {Kind::Dng, 1, wide, {}, false, Call::Thumbnail, {120, 120}}, {120, 90}, wide, "jL",
        {96, 72});
    row("dng display, the larger JPEG preview",
        {Kind::Dng, 1, wide, {}, false, Call::Display, display}, {224, 168}, wide, "jL", {96, 72});
    row("dng strip, the RGB preview beside a JPEG one covers it",
        {Kind::Dng, 1, wide, {32, 24}, false, Call::Thumbnail, {16, 16}}, {16, 12}, wide, "pL");
    row("pef, preview", {Kind::Pef, 1, wide, {}, false, Call::Display, display}, {224, 168}, wide,
        "jL");
    row("pef turned counter-clockwise",
        {Kind::Pef, 8, {128, 96}, {}, false, Call::Thumbnail, {80, 80}}, {60, 80}, tall, "jB");
}

void TstRawFormats::shownByPreviewOrSensor()
{
    QFETCH(Case, file);
    QFETCH(QSize, size);
    QFETCH(QSize, fullSize);
    QFETCH(QString, layout);
    const QString path = tmp.filePath(
        QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',').remove(u':') +
        (file.kind == Kind::Dng ? QStringLiteral(".dng") : QStringLiteral(".pef")));
    const QByteArray bytes = fileOf(file);
    QVERIFY(vvtest::writeAll(path, bytes));
    vvtest::saveSeed("decode_raw", bytes);
    const vv::Bitmap bitmap = decode(path, file);
    QCOMPARE(bitmap.size(), size);
    QCOMPARE(bitmap.fullSize(), fullSize);
    QCOMPARE(layoutOf(bitmap.image()), layout);
    // Shown, it is as large as the file offers: the window never asks for it again.
    if (file.call == Call::Display)
        QVERIFY(!bitmap.isReduced());
}

// A TIFF whose first IFD names neither a camera nor a DNG version is no RAW file, told without
// the module; one whose first IFD cannot be read is left to LibRaw.
void TstRawFormats::plainTiffNeedsNoModule_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("mayBeRaw");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray tiff;
    QBuffer writer(&tiff);
    writer.open(QIODevice::WriteOnly);
    picture.save(&writer, "TIFF");
    vvtest::RawShape shape;
    shape.picture = picture;
    QTest::newRow("plain TIFF") << tiff << false;
    QTest::newRow("DNG") << vvtest::dngFile(shape) << true;
    QTest::newRow("PEF") << vvtest::pefFile(shape) << true;
    QTest::newRow("first IFD past the end") << QByteArray("II*\0\x00\x10\0\0", 8) << true;
    QTest::newRow("not a TIFF") << QByteArray("IIRO\x08\0\0\0", 8) << true;
}

void TstRawFormats::plainTiffNeedsNoModule()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, mayBeRaw);
    QCOMPARE(vv::tiffMayBeCameraRaw(bytes), mayBeRaw);
}

void TstRawFormats::unreadableIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    vvtest::RawShape claims;
    claims.sensor = kSensor;
    claims.picture = halves(kSensor, Qt::green);
    claims.claimedSensor = QSize(4096, 4096);
    QTest::newRow("sensor data past the end")
        << QStringLiteral("claims.dng") << vvtest::dngFile(claims);
    QTest::newRow("a TIFF head and nothing more")
        << QStringLiteral("head.nef") << QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, 'x');
    QTest::newRow("a CR3 head and nothing more") << QStringLiteral("head.cr3")
                                                 << QByteArray("\0\0\0\x18"
                                                               "ftypcrx ",
                                                               12) +
                                                        QByteArray(64, 0);
    vvtest::RawShape cut;
    cut.sensor = kSensor;
    cut.picture = halves(kSensor, Qt::green);
    cut.jpegPreviews = {halves(kSensor, Qt::red)};
    QTest::newRow("dng cut short") << QStringLiteral("cut.dng") << vvtest::dngFile(cut).left(4000);
}

void TstRawFormats::unreadableIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = tmp.filePath(name);
    QVERIFY(vvtest::writeAll(path, bytes));
    vvtest::saveSeed("decode_raw", bytes);
    vvtest::expectRefusedBothWays(path, QString::fromUtf8("を読み込めません"));
}

QTEST_GUILESS_MAIN(TstRawFormats)
#include "tst_rawformats.moc"
