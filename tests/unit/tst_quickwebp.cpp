// The quick WebP path against Qt's WebP reader: for every kind of WebP that cwebp, img2webp,
// webpmux and Qt write (lossy, lossless, alpha, colour profiles, animations, odd sizes) it gives
// the reader's picture exactly at full size (format, colour space, every pixel) and, through the
// display's decode, the reader's picture premultiplied and in sRGB; shrunk for the screen it
// gives the size asked for and the same picture; a damaged file gives what the reader gives, a
// picture or its error naming the file.

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/DecodeBudget.h"
#include "platform/picture/QuickWebp.h"
#include "support/Checks.h"
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/Seeds.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

using vvtest::errorOf;
using vvtest::readAll;
using vvtest::writeAll;

// Gradients, an edge and noise, different in every corner; with alpha, every level of it from
// clear to opaque across the picture, so that premultiplying shows in the low levels.
QImage sample(QSize size, bool alpha, int seed = 1)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator noise{quint32(seed)};
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int edge = x > size.width() / 3 && y > size.height() / 2 ? 90 : 0;
            const int grain = int(noise.bounded(24));
            const int a = alpha ? (x * 255 / std::max(1, size.width() - 1) + y * 7) % 256 : 255;
            image.setPixel(x, y,
                           qRgba((x * 255 / size.width() + grain) & 0xff,
                                 (y * 255 / size.height()) ^ edge,
                                 (x + y) * 127 / (size.width() + size.height()) + 60, a));
        }
    return image;
}

QImage readWithQt(const QString &path)
{
    QImageReader reader(path);
    return reader.read();
}

// Equal as pictures: format, size, colour space and the bytes of every pixel.
void compareImages(const QImage &actual, const QImage &expected)
{
    QCOMPARE(actual.format(), expected.format());
    QCOMPARE(actual.size(), expected.size());
    QCOMPARE(actual.colorSpace(), expected.colorSpace());
    const qsizetype bytes = qsizetype(actual.width()) * 4;
    for (int y = 0; y < actual.height(); ++y)
        QVERIFY2(std::memcmp(actual.constScanLine(y), expected.constScanLine(y), size_t(bytes)) ==
                     0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
}

// The mean difference of two premultiplied pictures of one size, in levels per channel.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) +
                   qAbs(qBlue(p) - qBlue(q)) + qAbs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

// The reader's picture as the display's decode gives it: brought to sRGB, then premultiplied.
QImage asDisplayed(QImage image)
{
    if (image.colorSpace().isValid())
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

vv::Bitmap forDisplay(const QString &path, QSize least)
{
    return vv::Bitmap::fromFileForDisplay(path, path, [least](QSize) { return least; });
}

} // namespace

class TstQuickWebp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsReader_data();
    void sameAsReader();
    void damagedFilesFailAsTheReaderFails_data();
    void damagedFilesFailAsTheReaderFails();
    void damagedBytesNeverGiveAnotherPicture();
    void tokensEndingEarlyDecodeAsTheReaderDecodesThem();
    void chunkLongerThanTheFileIsRefused();
    void cancelledDecodeStopsBetweenSteps();
    void headerPastTheBudgetIsTooLarge();
    void shrunkDecodesHoldOnlyWhatTheyShow();

private:
    void makeFixtures();
    QStringList kinds;
    QTemporaryDir tmp;
    QString file(const QString &name) const { return tmp.filePath(name + QStringLiteral(".webp")); }
    // A WebP of sample(size, alpha) written by cwebp with the options.
    bool encode(const QString &name, QSize size, bool alpha, const QStringList &options);
};

bool TstQuickWebp::encode(const QString &name, QSize size, bool alpha, const QStringList &options)
{
    const QString source = tmp.filePath(name + QStringLiteral(".png"));
    return sample(size, alpha).save(source) &&
           vvtest::toolSucceeds(QStringLiteral("cwebp"),
                                QStringList{QStringLiteral("-quiet")} + options +
                                    QStringList{source, QStringLiteral("-o"), file(name)});
}

void TstQuickWebp::initTestCase()
{
    QVERIFY(tmp.isValid());
    vv::applyImageAllocationLimit();
    makeFixtures();
}

// Every kind of WebP the tools make, written once for all the tests.
void TstQuickWebp::makeFixtures()
{
    const auto S = [](const char *text) { return QString::fromLatin1(text); };
    struct Encoded {
        const char *name;
        QSize size;
        bool alpha;
        QStringList options;
    };
    const Encoded encoded[] = {
        {"lossy", {64, 48}, false, {S("-q"), S("80")}},
        {"lossy, no loop filter", {64, 48}, false, {S("-f"), S("0")}},
        {"lossy, simple filter", {64, 48}, false, {S("-nostrong"), S("-f"), S("60")}},
        {"lossy, sharp", {64, 48}, false, {S("-sharpness"), S("7"), S("-sns"), S("100")}},
        {"lossy, segments and partitions",
         {96, 80},
         false,
         {S("-segments"), S("1"), S("-partition_limit"), S("100")}},
        {"lossy alpha", {64, 48}, true, {S("-q"), S("80")}},
        {"lossy alpha, lossy alpha plane", {64, 48}, true, {S("-alpha_q"), S("40")}},
        {"lossy alpha, filtered alpha plane",
         {64, 48},
         true,
         {S("-alpha_filter"), S("best"), S("-exact")}},
        {"lossless", {64, 48}, false, {S("-lossless")}},
        {"lossless alpha", {64, 48}, true, {S("-lossless"), S("-exact")}},
        {"near lossless", {64, 48}, true, {S("-near_lossless"), S("40")}},
        {"lossy 1x1", {1, 1}, false, {}},
        {"lossy 3x7", {3, 7}, false, {}},
        {"lossless 3x7 alpha", {3, 7}, true, {S("-lossless")}},
        {"lossy 37x23", {37, 23}, true, {}},
        {"lossy 4097 wide", {4097, 5}, false, {}},
        {"lossless 4097 wide", {4097, 3}, true, {S("-lossless")}},
        {"lossy 1000x700", {1000, 700}, false, {}},
        {"lossless 900x600", {900, 600}, true, {S("-lossless")}},
    };
    for (const Encoded &kind : encoded) {
        QVERIFY2(encode(S(kind.name), kind.size, kind.alpha, kind.options), kind.name);
        kinds << S(kind.name);
    }
    QVERIFY(encode(S("lossless 1x1"), {1, 1}, false, {S("-lossless")}));
    kinds << S("lossless 1x1");

    // A lossless picture with alpha whose header says it has none: Qt's reader gives it in
    // RGB32, shown opaque whatever alpha its pixels hold.
    {
        QByteArray bytes = readAll(file(S("lossless alpha")));
        QVERIFY(bytes.mid(12, 4) == "VP8L" && (uchar(bytes[24]) & 0x10));
        bytes[24] = char(uchar(bytes[24]) & ~0x10);
        QVERIFY(writeAll(file(S("lossless, alpha not in the header")), bytes));
        kinds << S("lossless, alpha not in the header");
    }

    // Qt's writer: lossy below quality 100, lossless at it, with a VP8X header and an ICC
    // profile for a picture in a colour space of its own.
    const auto qt = [&](const char *name, QImage image, int quality) {
        QImageWriter writer(file(S(name)), "webp");
        writer.setQuality(quality);
        QVERIFY2(writer.write(image), name);
        kinds << S(name);
    };
    qt("Qt lossy", sample({50, 30}, false), 75);
    qt("Qt lossless alpha", sample({50, 30}, true), 100);
    QImage wide = sample({50, 30}, true);
    wide.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    qt("Qt Display P3 alpha", wide, 100);
    wide.convertTo(QImage::Format_RGB32);
    wide.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    qt("Qt Adobe RGB lossy", wide, 80);

    // A profile set by webpmux on a file of cwebp's.
    const QString icc = tmp.filePath(S("p3.icc"));
    QVERIFY(writeAll(icc, QColorSpace(QColorSpace::DisplayP3).iccProfile()));
    QVERIFY(vvtest::toolSucceeds(S("webpmux"), {S("-set"), S("icc"), icc, file(S("lossy")), S("-o"),
                                                file(S("lossy with profile"))}));
    kinds << S("lossy with profile");

    // Animations: the first frame, on its canvas.
    QStringList frames;
    for (int i = 0; i < 3; ++i) {
        frames << tmp.filePath(QStringLiteral("frame%1.png").arg(i));
        QVERIFY(sample({60, 40}, i == 1, i + 5).save(frames.last()));
    }
    const auto animate = [&](const char *name, const QStringList &arguments) {
        QVERIFY2(
            vvtest::toolSucceeds(S("img2webp"), arguments + QStringList{S("-o"), file(S(name))}),
            name);
        kinds << S(name);
    };
    animate("animated lossless", {S("-lossless"), frames[0], frames[1], frames[2]});
    animate("animated lossy", {S("-lossy"), S("-q"), S("70"), frames[0], frames[1], frames[2]});
    animate("animated mixed", {S("-mixed"), frames[2], frames[1], frames[0]});
    animate("animated alpha first", {S("-lossy"), frames[1], frames[0]});
    // A first frame that covers a band of its canvas, set off from its top.
    // Its pixels take every level of alpha, in bright colours that the faintest levels change.
    // It is larger than the shrunk canvas, which must not leave it to the reader.
    QImage levels(64, 30, QImage::Format_ARGB32);
    for (int y = 0; y < levels.height(); ++y)
        for (int x = 0; x < levels.width(); ++x)
            levels.setPixel(x, y, qRgba(226 - x, 50 + y, 136 + x, (x + y * 64) % 256));
    QVERIFY(levels.save(tmp.filePath(S("small frame.png"))));
    QVERIFY(vvtest::toolSucceeds(S("cwebp"), {S("-quiet"), S("-lossless"), S("-exact"),
                                              tmp.filePath(S("small frame.png")), S("-o"),
                                              file(S("small frame"))}));
    QVERIFY(encode(S("large frame"), {64, 48}, false, {}));
    QVERIFY(vvtest::toolSucceeds(S("webpmux"),
                                 {S("-frame"), file(S("small frame")), S("+100+0+10"), S("-frame"),
                                  file(S("large frame")), S("+100+0+0"), S("-loop"), S("0"),
                                  S("-o"), file(S("animated, first frame set off"))}));
    kinds << S("animated, first frame set off");
}

void TstQuickWebp::sameAsReader_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kinds)
        QTest::newRow(qPrintable(name)) << name;
}

// At full size the reader's picture exactly; through the display's decode at full size the same
// in sRGB and premultiplied; shrunk while decoding, the size asked for and the same picture, to
// within what two resamplings differ by.
void TstQuickWebp::sameAsReader()
{
    QFETCH(QString, name);
    const QString path = file(name);
    const QByteArray bytes = readAll(path);
    QVERIFY(!bytes.isEmpty());
    vvtest::saveSeed("quickwebp", bytes);
    vvtest::saveSeed("decode_webp", bytes);

    const QImage quick = vv::decodeQuickWebp(path);
    QVERIFY(!quick.isNull());
    QVERIFY(vv::quickWebpPeakBytes(path) > 0);
    const QImage expected = readWithQt(path);
    QVERIFY(!expected.isNull());
    compareImages(quick, expected);
    const QSize full = expected.size();

    // The display's decode, as large as the picture.
    const vv::Bitmap shown = forDisplay(path, full);
    QVERIFY(!shown.isReduced());
    compareImages(shown.image(), asDisplayed(expected));

    // Shrunk as it is decoded, to a size of other proportions.
    const QSize least(std::max(1, full.width() * 2 / 3), std::max(1, full.height() / 2));
    const vv::Bitmap shrunk = forDisplay(path, least);
    const bool covers = !name.contains(u"set off");
    QCOMPARE(shrunk.fullSize(), full);
    QCOMPARE(shrunk.size(), covers ? least : full);
    QCOMPARE(vv::decodeQuickWebp(path, least).size(), shrunk.size());
    if (covers && least != full)
        QCOMPARE(shrunk.image().format(), QImage::Format_ARGB32_Premultiplied);
    const QImage scaled = asDisplayed(expected).scaled(shrunk.size(), Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
    // A picture of a few pixels a side differs in each of them between two resamplings.
    const double difference =
        full.width() < 16 || full.height() < 16 ? 0 : meanDifference(shrunk.image(), scaled);
    QVERIFY2(difference < 8, qPrintable(QStringLiteral("mean difference %1").arg(difference)));

    // A size no smaller than the picture is not shrunk to.
    QCOMPARE(vv::decodeQuickWebp(path, full + QSize(1, 1)).size(), full);
    QCOMPARE(vv::quickWebpSize(full, full + QSize(0, 1)), full);
}

void TstQuickWebp::damagedFilesFailAsTheReaderFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kept"); // in hundredths of the file
    for (const char *name : {"lossy", "lossless alpha", "lossy alpha", "animated lossy"})
        for (const int kept : {90, 60, 30, 8}) {
            QTest::addRow("%s, %d%%", name, kept) << QString::fromLatin1(name) << kept;
        }
}

// A file cut short gives no picture on the quick path, and the whole decode fails as the reader
// fails it: with the reader's reason, naming the file.
void TstQuickWebp::damagedFilesFailAsTheReaderFails()
{
    QFETCH(QString, name);
    QFETCH(int, kept);
    const QByteArray bytes = readAll(file(name));
    QVERIFY(!bytes.isEmpty());
    const QString path = tmp.filePath(QStringLiteral("cut-%1-%2.webp").arg(name).arg(kept));
    QVERIFY(writeAll(path, bytes.left(std::max<qsizetype>(16, bytes.size() * kept / 100))));
    QVERIFY(vv::decodeQuickWebp(path).isNull());
    QImageReader reader(path);
    QVERIFY(reader.read().isNull());
    const QString reason = reader.errorString();
    for (const QString &error : {errorOf([&] { (void)vv::Bitmap::fromFile(path); }),
                                 errorOf([&] { (void)forDisplay(path, QSize(8, 8)); })}) {
        QVERIFY2(error.contains(QStringLiteral("cut-%1-%2.webp").arg(name).arg(kept)),
                 qPrintable(error));
        QVERIFY2(error.endsWith(reason), qPrintable(error));
    }
    QCOMPARE(vv::DecodeBudget::shared().reserved(), qint64(0));
}

// Bytes changed anywhere in the file: the quick path gives a picture exactly when the reader
// does, and then the reader's.
void TstQuickWebp::damagedBytesNeverGiveAnotherPicture()
{
    QRandomGenerator random(20270104);
    const QString path = tmp.filePath(QStringLiteral("damaged.webp"));
    int quick = 0;
    for (const char *name : {"lossy alpha", "lossless", "animated mixed"}) {
        const QByteArray bytes = readAll(file(QString::fromLatin1(name)));
        QVERIFY(!bytes.isEmpty());
        for (int trial = 0; trial < 150; ++trial) {
            QByteArray damaged = bytes;
            const int changes = 1 + trial % 3;
            for (int i = 0; i < changes; ++i)
                damaged[random.bounded(0, int(damaged.size()))] = char(random.bounded(256));
            QVERIFY(writeAll(path, damaged));
            const QImage fast = vv::decodeQuickWebp(path);
            const QImage reader = readWithQt(path);
            const QString where =
                QStringLiteral("%1, trial %2").arg(QLatin1String(name)).arg(trial);
            QVERIFY2(fast.isNull() == reader.isNull(), qPrintable(where));
            if (!fast.isNull()) {
                ++quick;
                compareImages(fast, reader);
            }
            const QString error = errorOf([&] { (void)vv::Bitmap::fromFile(path); });
            QVERIFY2(error.isEmpty() || error.contains(u"damaged.webp"), qPrintable(error));
        }
    }
    QVERIFY(quick > 0); // damage to the coded data of a lossy picture mostly still decodes
}

// A lossy 1x1 picture whose coded data ends a few bytes before its last block does: libwebp's
// incremental decoder gives up on it, its whole decoder (Qt's reader's) decodes it, and so does
// the quick path (a fuzzer's find).
void TstQuickWebp::tokensEndingEarlyDecodeAsTheReaderDecodesThem()
{
    const QString path = tmp.filePath(QStringLiteral("tokens-end-early.webp"));
    QVERIFY(writeAll(path, QByteArray::fromHex("524946463000000057454250565038202400000070010"
                                               "09d012a010001000200342502bc7401400000fefb681d"
                                               "1d1d1d1d1d1d1d1d1d1d1d1d")));
    const QImage expected = readWithQt(path);
    QVERIFY(!expected.isNull());
    compareImages(vv::decodeQuickWebp(path), expected);
}

// A picture's chunk that claims more bytes than the file holds is refused, as Qt's reader
// refuses it, although every block of the picture is there (a fuzzer's find: libwebp's
// incremental decoder takes it). (A file of bare chunks is one Qt's reader is told is a WebP:
// by its content it takes only a RIFF file for one.)
void TstQuickWebp::chunkLongerThanTheFileIsRefused()
{
    QByteArray chunk = readAll(file(QStringLiteral("lossy"))).mid(12); // the bare VP8 chunk
    QVERIFY(chunk.startsWith("VP8 "));
    const QString whole = tmp.filePath(QStringLiteral("bare.webp"));
    QVERIFY(writeAll(whole, chunk));
    QVERIFY(!vv::decodeQuickWebp(whole).isNull());
    chunk[4] = char(uchar(chunk[4]) + 40);
    const QString longer = tmp.filePath(QStringLiteral("bare-claiming-more.webp"));
    QVERIFY(writeAll(longer, chunk));
    QImageReader reader(longer, "webp");
    QVERIFY(reader.read().isNull());
    QVERIFY(vv::decodeQuickWebp(longer).isNull());
}

namespace {

std::atomic<int> stepsTaken{0};

// Cancels the work at its third step.
void cancelAtThirdStep(const vv::WorkControl &control)
{
    if (++stepsTaken == 3)
        const_cast<vv::WorkControl &>(control).cancel();
}

} // namespace

// A decode whose control is cancelled throws Cancelled, from the quick path and through the
// display's decode, and one cancelled while it runs stops at its next step.
void TstQuickWebp::cancelledDecodeStopsBetweenSteps()
{
    const QString path = file(QStringLiteral("large"));
    QVERIFY(encode(QStringLiteral("large"), {1024, 1024}, false,
                   {QStringLiteral("-q"), QStringLiteral("95")}));
    QVERIFY(QFile(path).size() > 3 * 64 * 1024);
    vv::WorkControl control;
    QVERIFY(!vv::decodeQuickWebp(path, QSize(), &control).isNull());
    control.cancel();
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled, (void)vv::decodeQuickWebp(path, QSize(), &control));
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled,
                             (void)vv::decodeQuickWebp(path, QSize(100, 100), &control));
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled,
                             (void)vv::Bitmap::fromFileForDisplay(
                                 path, path, [](QSize full) { return full / 2; }, {}, &control));

    vv::WorkControl running;
    stepsTaken = 0;
    vv::WorkControl::setStepHook(&cancelAtThirdStep);
    const auto unhook = qScopeGuard([] { vv::WorkControl::setStepHook(nullptr); });
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled, (void)vv::decodeQuickWebp(path, QSize(), &running));
    QCOMPARE(stepsTaken.load(), 3);
    QCOMPARE(vv::DecodeBudget::shared().reserved(), qint64(0));
}

// A header claiming the largest picture WebP has, in a file of a few bytes, is refused as too
// large before any of its pixels are taken, when the budget cannot hold it.
void TstQuickWebp::headerPastTheBudgetIsTooLarge()
{
    // A lossless header: 14 bits each of width and height less one, then alpha and version.
    const quint32 side = 16383 - 1;
    const quint32 bits = side | (side << 14) | (1u << 28);
    QByteArray chunk("\x2f", 1);
    for (int i = 0; i < 4; ++i)
        chunk += char((bits >> (8 * i)) & 0xff);
    chunk += QByteArray(16, '\0');
    const auto le32 = [](quint32 value) {
        QByteArray out;
        for (int i = 0; i < 4; ++i)
            out += char((value >> (8 * i)) & 0xff);
        return out;
    };
    const QByteArray body = QByteArray("WEBPVP8L") + le32(quint32(chunk.size())) + chunk;
    const QString path = tmp.filePath(QStringLiteral("huge.webp"));
    QVERIFY(writeAll(path, QByteArray("RIFF") + le32(quint32(body.size())) + body));
    QCOMPARE(QImageReader(path).size(), QSize(16383, 16383));
    QVERIFY(vv::quickWebpPeakBytes(path) > 2LL * 16383 * 16383 * 4);

    qputenv("QT_IMAGEIO_MAXALLOC", "512");
    vv::applyImageAllocationLimit();
    const auto restore = qScopeGuard([] {
        qunsetenv("QT_IMAGEIO_MAXALLOC");
        vv::applyImageAllocationLimit();
    });
    for (const QString &error : {errorOf([&] { (void)vv::Bitmap::fromFile(path); }),
                                 errorOf([&] { (void)forDisplay(path, QSize(16383, 16383)); })}) {
        QVERIFY2(error.contains(u"huge.webp"), qPrintable(error));
        QVERIFY2(error.contains(vv::tooLargeReason(QSize(16383, 16383))), qPrintable(error));
    }
    QCOMPARE(vv::DecodeBudget::shared().reserved(), qint64(0));
}

// A picture whose whole pixels the budget cannot hold is still shown and put in the strip: it is
// shrunk as it is decoded, and the decode reserves only what it holds.
void TstQuickWebp::shrunkDecodesHoldOnlyWhatTheyShow()
{
    const QString path = file(QStringLiteral("2000x1500"));
    QVERIFY(encode(QStringLiteral("2000x1500"), {2000, 1500}, false, {}));
    const QImage expected = asDisplayed(readWithQt(path));
    QVERIFY(!expected.isNull());

    qputenv("QT_IMAGEIO_MAXALLOC", "8"); // 2000x1500 pixels take 12 MB
    vv::applyImageAllocationLimit();
    const auto restore = qScopeGuard([] {
        qunsetenv("QT_IMAGEIO_MAXALLOC");
        vv::applyImageAllocationLimit();
    });
    const vv::Bitmap shown = forDisplay(path, QSize(1000, 750));
    QCOMPARE(shown.size(), QSize(1000, 750));
    QCOMPARE(shown.fullSize(), QSize(2000, 1500));
    const auto near = [&](const QImage &image) {
        return meanDifference(image, expected.scaled(image.size(), Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation)) < 8;
    };
    QVERIFY(near(shown.image()));
    const vv::Bitmap thumbnail = vv::Bitmap::thumbnailFromFile(path, QSize(80, 80));
    QCOMPARE(thumbnail.size(), QSize(80, 60));
    QCOMPARE(thumbnail.fullSize(), QSize(2000, 1500));
    QVERIFY(near(thumbnail.image()));
    // An animation whose first frame covers a band of its canvas comes whole, then shrunk.
    const vv::Bitmap band = vv::Bitmap::thumbnailFromFile(
        file(QStringLiteral("animated, first frame set off")), QSize(32, 32));
    QCOMPARE(band.size(), QSize(32, 24));
    QCOMPARE(vv::DecodeBudget::shared().reserved(), qint64(0));
}

QTEST_GUILESS_MAIN(TstQuickWebp)
#include "tst_quickwebp.moc"
