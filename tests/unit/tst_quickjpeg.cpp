// The quick JPEG path against Qt's JPEG reader: for every kind of JPEG that ImageMagick and Qt
// write, the quick path either leaves the file to the reader or gives the reader's picture
// exactly at full size (format, colour space, every pixel), in every EXIF orientation; at a
// reduced size it gives the exact eighth's size and the same picture; bytes damaged anywhere
// never make it give a picture the reader would not.

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/QuickJpeg.h"
#include "support/Checks.h"
#include "support/Files.h"
#include "support/JpegFixture.h"
#include "support/Seeds.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>

namespace {

using vvtest::errorOf;
using vvtest::readAll;
using vvtest::withOrientation;
using vvtest::writeAll;

// A picture with smooth gradients and a sharp edge, different in every corner, so that a turn,
// a mirror, a misplaced block or a wrong colour all show.
QImage sample(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int edge = x > size.width() / 3 && y > size.height() / 2 ? 90 : 0;
            image.setPixel(x, y,
                           qRgb(x * 255 / size.width(), (y * 255 / size.height()) ^ edge,
                                (x + y) * 127 / (size.width() + size.height()) + 60));
        }
    return image;
}

bool writeWithMagick(const QImage &image, const QString &path, const QStringList &options)
{
    const QString source = path + QStringLiteral(".source.png");
    if (!image.save(source))
        return false;
    QProcess convert;
    convert.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    convert.start(QStringLiteral("/usr/bin/convert"),
                  QStringList{source} + options + QStringList{path});
    const bool ok = convert.waitForFinished(60000) &&
                    convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
    QFile::remove(source);
    return ok;
}

QImage readWithQt(const QString &path, bool turned)
{
    QImageReader reader(path);
    reader.setAutoTransform(turned);
    return reader.read();
}

// Equal as pictures: format, size, colour space and the bytes of every pixel.
void compareImages(const QImage &actual, const QImage &expected)
{
    QCOMPARE(actual.format(), expected.format());
    QCOMPARE(actual.size(), expected.size());
    QCOMPARE(actual.colorSpace(), expected.colorSpace());
    const qsizetype bytes = (qsizetype(actual.width()) * actual.depth() + 7) / 8;
    for (int y = 0; y < actual.height(); ++y)
        QVERIFY2(std::memcmp(actual.constScanLine(y), expected.constScanLine(y), size_t(bytes)) ==
                     0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
}

// The mean difference of two pictures of one size, in levels per channel.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

class TstQuickJpeg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void matchesReader_data();
    void matchesReader();
    void everyOrientation();
    void fileCutShortIsLeftToTheReader();
    void cancelledDecodeThrows();
    void damagedBytesNeverGiveAnotherPicture();

private:
    QTemporaryDir tmp;
};

void TstQuickJpeg::initTestCase()
{
    // Qt's reader logs every warning the library gives a damaged file.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg=false"));
}

void TstQuickJpeg::matchesReader_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("options"); // ImageMagick's; empty: Qt's writer
    QTest::addColumn<bool>("quick");
    const auto S = [](const char *text) { return QString::fromLatin1(text); };
    QTest::newRow("4:2:0") << QSize(64, 48) << QStringList{S("-sampling-factor"), S("2x2")} << true;
    QTest::newRow("4:2:2") << QSize(64, 48) << QStringList{S("-sampling-factor"), S("2x1")} << true;
    QTest::newRow("4:4:4") << QSize(64, 48) << QStringList{S("-sampling-factor"), S("1x1")} << true;
    QTest::newRow("odd size, partial blocks")
        << QSize(37, 23) << QStringList{S("-sampling-factor"), S("2x2")} << true;
    QTest::newRow("progressive") << QSize(64, 48) << QStringList{S("-interlace"), S("JPEG")}
                                 << true;
    QTest::newRow("restart markers")
        << QSize(64, 48) << QStringList{S("-define"), S("jpeg:restart-interval=1")} << true;
    QTest::newRow("arithmetic coding")
        << QSize(64, 48) << QStringList{S("-define"), S("jpeg:arithmetic-coding=true")} << true;
    QTest::newRow("grey") << QSize(64, 48) << QStringList{S("-colorspace"), S("Gray")} << true;
    QTest::newRow("Qt's writer") << QSize(64, 48) << QStringList() << true;
    QTest::newRow("Adobe RGB profile") << QSize(64, 48) << QStringList{S("adobe")} << true;
    QTest::newRow("cmyk") << QSize(64, 48) << QStringList{S("-colorspace"), S("CMYK")} << false;
}

// At full size the reader's picture exactly; at each reduced eighth, and shrunk further while
// decoding, the size asked for and the
// picture the full one scaled down gives (to within what two resamplings differ by: at one
// eighth each block becomes its mean, which a smooth scaling only nears).
void TstQuickJpeg::matchesReader()
{
    QFETCH(QSize, size);
    QFETCH(QStringList, options);
    QFETCH(bool, quick);
    const QString path =
        tmp.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".jpg"));
    QImage image = sample(size);
    if (options.isEmpty()) {
        QVERIFY(QImageWriter(path, "jpeg").write(image));
    } else if (options.first() == u"adobe") {
        image.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
        QVERIFY(image.save(path, "jpeg", 90));
    } else {
        QVERIFY(writeWithMagick(image, path, options));
    }
    vvtest::saveSeed("decode_jpeg", readAll(path));

    const QImage full = vv::decodeQuickJpeg(path, 8);
    if (!quick) {
        QVERIFY(full.isNull());
        return;
    }
    QVERIFY(!full.isNull());
    const QImage expected = readWithQt(path, false);
    compareImages(full, expected);

    for (int eighths = 1; eighths < 8; ++eighths) {
        const QImage reduced = vv::decodeQuickJpeg(path, eighths);
        QCOMPARE(reduced.size(), vv::quickJpegSize(size, eighths));
        QCOMPARE(reduced.format(), expected.format());
        QCOMPARE(reduced.colorSpace(), expected.colorSpace());
        const QImage scaled =
            expected.scaled(reduced.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double difference = meanDifference(reduced, scaled);
        QVERIFY2(
            difference < 8,
            qPrintable(
                QStringLiteral("eighths %1: mean difference %2").arg(eighths).arg(difference)));
    }

    // Shrunk to a smaller size as the rows come: that size, the same picture.
    for (const int eighths : {8, 5}) {
        const QSize decoded = vv::quickJpegSize(size, eighths);
        const QSize fitTo(std::max(1, decoded.width() * 2 / 3), std::max(1, decoded.height() / 2));
        const QImage fitted = vv::decodeQuickJpeg(path, eighths, fitTo);
        QCOMPARE(fitted.size(), fitTo);
        QCOMPARE(fitted.format(), expected.format() == QImage::Format_RGB32
                                      ? QImage::Format_ARGB32_Premultiplied
                                      : expected.format());
        QCOMPARE(fitted.colorSpace(), expected.colorSpace());
        const QImage scaled =
            expected.scaled(fitTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double difference = meanDifference(fitted, scaled);
        QVERIFY2(
            difference < 8,
            qPrintable(QStringLiteral("fitted from eighths %1: %2").arg(eighths).arg(difference)));
    }
    // A size no smaller than the decoded one is not shrunk to.
    QCOMPARE(vv::decodeQuickJpeg(path, 8, size + QSize(1, 1)).size(), size);
}

// Every EXIF orientation turns and mirrors the quick path's picture as the reader turns its
// own, for the full picture and for one decoded reduced for a screen.
void TstQuickJpeg::everyOrientation()
{
    const QString base = tmp.filePath(QStringLiteral("base.jpg"));
    QVERIFY(writeWithMagick(sample(QSize(40, 24)), base, {}));
    const QByteArray bytes = readAll(base);
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        const QString path = tmp.filePath(QStringLiteral("turned-%1.jpg").arg(orientation));
        QVERIFY(writeAll(path, withOrientation(bytes, orientation)));
        const QImage shown = vv::Bitmap::fromFile(path).image();
        compareImages(shown, readWithQt(path, true));

        const bool across = orientation >= 5;
        const QSize asShown = across ? QSize(24, 40) : QSize(40, 24);
        const vv::Bitmap reduced =
            vv::Bitmap::fromFileForDisplay(path, path, [&](QSize) { return asShown / 2; });
        QCOMPARE(reduced.fullSize(), asShown);
        QCOMPARE(reduced.size(), asShown / 2);
        const QImage scaled =
            shown.scaled(reduced.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY2(meanDifference(reduced.image(), scaled) < 6,
                 qPrintable(QStringLiteral("orientation %1").arg(orientation)));
    }
}

// A file that ends before its picture does (cut short after the markers were walked) gives no
// picture here, never one filled out with grey.
void TstQuickJpeg::fileCutShortIsLeftToTheReader()
{
    const QString path = tmp.filePath(QStringLiteral("short.jpg"));
    QVERIFY(writeWithMagick(sample(QSize(64, 64)), path, {}));
    const QByteArray bytes = readAll(path);
    QVERIFY(writeAll(path, bytes.left(bytes.size() * 2 / 3)));
    QVERIFY(vv::decodeQuickJpeg(path, 8).isNull());
    QVERIFY(vv::decodeQuickJpeg(path, 2).isNull());
    // The whole path refuses it, naming the file, as before.
    QVERIFY(errorOf([&] { (void)vv::Bitmap::fromFile(path); }).contains(u"short.jpg"));
}

// A decode whose control is cancelled throws Cancelled, on this path and through the display
// decode, and is never handed to the reader instead.
void TstQuickJpeg::cancelledDecodeThrows()
{
    const QString path = tmp.filePath(QStringLiteral("cancelled.jpg"));
    QVERIFY(writeWithMagick(sample(QSize(64, 48)), path, {}));
    vv::WorkControl control;
    QVERIFY(!vv::decodeQuickJpeg(path, 8, QSize(), &control).isNull());
    control.cancel();
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled, (void)vv::decodeQuickJpeg(path, 8, QSize(), &control));
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled,
                             (void)vv::decodeQuickJpeg(path, 3, QSize(10, 8), &control));
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled,
                             (void)vv::Bitmap::fromFileForDisplay(
                                 path, path, [](QSize full) { return full / 2; }, {}, &control));
}

// Bytes changed anywhere in the file (header, tables, coded data): the quick path gives either
// nothing or exactly the reader's picture, and the whole decode either the reader's picture or
// an error naming the file.
void TstQuickJpeg::damagedBytesNeverGiveAnotherPicture()
{
    const QString good = tmp.filePath(QStringLiteral("good.jpg"));
    QVERIFY(writeWithMagick(sample(QSize(48, 32)), good,
                            {QStringLiteral("-interlace"), QStringLiteral("JPEG")}));
    const QByteArray bytes = readAll(good);
    QRandomGenerator random(20261214);
    const QString path = tmp.filePath(QStringLiteral("damaged.jpg"));
    int quick = 0;
    for (int trial = 0; trial < 300; ++trial) {
        QByteArray damaged = bytes;
        const int changes = 1 + trial % 4;
        for (int i = 0; i < changes; ++i)
            damaged[random.bounded(2, int(damaged.size()) - 2)] = char(random.bounded(256));
        QVERIFY(writeAll(path, damaged));
        const QImage fast = vv::decodeQuickJpeg(path, 8);
        const QImage reader = readWithQt(path, false);
        if (!fast.isNull()) {
            ++quick;
            QVERIFY2(!reader.isNull(), qPrintable(QStringLiteral("trial %1").arg(trial)));
            compareImages(fast, reader);
        }
        const QString error = errorOf([&] { (void)vv::Bitmap::fromFile(path); });
        QVERIFY(error.isEmpty() || error.contains(u"damaged.jpg"));
    }
    QVERIFY(quick > 0); // most damage to coded data still decodes
}

QTEST_GUILESS_MAIN(TstQuickJpeg)
#include "tst_quickjpeg.moc"
