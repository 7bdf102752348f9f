// The quick PNG paths against Qt's PNG reader: for every kind of PNG that PIL, ImageMagick, Qt
// and hand-written chunks make, the quick path either leaves the file to the reader or gives the
// reader's picture exactly (format, palette, colour space, every pixel), and the streamed path
// leaves the same files or gives the reader's picture premultiplied and shrunk; a damaged file
// fails as the reader fails it, with the same message.

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/picture/AreaScaler.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/FittedPng.h"
#include "platform/picture/QuickPng.h"
#include "support/Checks.h"
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/Seeds.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

namespace {

using vvtest::errorOf;

constexpr qint64 kNoBound = std::numeric_limits<qint64>::max();

// Equal as pictures: format, size, colour table, colour space and the bytes of every pixel
// (the padding at the end of a scan line is not part of the picture).
void compareImages(const QImage &actual, const QImage &expected)
{
    QCOMPARE(actual.format(), expected.format());
    QCOMPARE(actual.size(), expected.size());
    QCOMPARE(actual.colorTable(), expected.colorTable());
    QCOMPARE(actual.colorSpace(), expected.colorSpace());
    const qsizetype bytes = (qsizetype(actual.width()) * actual.depth() + 7) / 8;
    for (int y = 0; y < actual.height(); ++y)
        QVERIFY2(std::memcmp(actual.constScanLine(y), expected.constScanLine(y), size_t(bytes)) ==
                     0,
                 qPrintable(QStringLiteral("row %1 differs").arg(y)));
}

// The reader's picture as the streamed path must give it fitted to size: in 32-bit colour (a
// 16-bit picture brought to 8 bits a sample as Qt brings it), premultiplied, then every pixel
// the average of the area it covers.
QImage shrunkAsStreamed(const QImage &decoded, QSize size)
{
    const QImage premultiplied = decoded.convertToFormat(QImage::Format_ARGB32)
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    vv::AreaScaler scaler(premultiplied.size(), out);
    for (int y = 0; y < premultiplied.height(); ++y)
        scaler.addRow(premultiplied.constScanLine(y));
    out.setColorSpace(decoded.colorSpace());
    return out;
}

} // namespace

class TstQuickPng : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsReader_data();
    void sameAsReader();
    void boundLeavesLargePicturesToReader();
    void streamsAcrossBlocks();
    void displayStreamsPicturesPastTheBound();
    void fileCutShortWhileDecoded();
    void peakStaysWithinTheBound_data();
    void peakStaysWithinTheBound();

private:
    QTemporaryDir scratch;
    QString file(const QString &name) const
    {
        return scratch.filePath(name + QStringLiteral(".png"));
    }
};

void TstQuickPng::initTestCase()
{
    QVERIFY(scratch.isValid());
    // Debian's own interpreter, which has PIL (python3-pil).
    QVERIFY(vvtest::toolSucceeds(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral(VV_PNG_KINDS_SCRIPT), scratch.path()}));
    // ImageMagick writes through libpng, with its own colour chunks and filter choices.
    const QString rgb = file(QStringLiteral("pil_rgb"));
    const QString rgba = file(QStringLiteral("pil_rgba"));
    const QString convert = QStringLiteral("/usr/bin/convert");
    const QString type = QStringLiteral("png:color-type=%1");
    const QString define = QStringLiteral("-define");
    const struct {
        const char *name;
        QStringList arguments;
    } magick[] = {
        {"im_rgb", {rgb, QStringLiteral("PNG24:") + file(QStringLiteral("im_rgb"))}},
        {"im_rgba", {rgba, QStringLiteral("PNG32:") + file(QStringLiteral("im_rgba"))}},
        {"im_grey",
         {rgb, QStringLiteral("-colorspace"), QStringLiteral("Gray"), define, type.arg(0), define,
          QStringLiteral("png:bit-depth=8"), file(QStringLiteral("im_grey"))}},
        {"im_grey_alpha",
         {rgba, QStringLiteral("-colorspace"), QStringLiteral("Gray"), define, type.arg(4),
          file(QStringLiteral("im_grey_alpha"))}},
        {"im_palette", {rgb, QStringLiteral("PNG8:") + file(QStringLiteral("im_palette"))}},
        {"im_interlaced",
         {rgb, QStringLiteral("-interlace"), QStringLiteral("PNG"),
          QStringLiteral("PNG24:") + file(QStringLiteral("im_interlaced"))}},
        {"im_rgb48", {rgb, QStringLiteral("PNG48:") + file(QStringLiteral("im_rgb48"))}},
        {"im_rgba64", {rgba, QStringLiteral("PNG64:") + file(QStringLiteral("im_rgba64"))}},
        {"im_gamma",
         {rgb, QStringLiteral("-set"), QStringLiteral("gamma"), QStringLiteral("0.7"),
          QStringLiteral("PNG24:") + file(QStringLiteral("im_gamma"))}},
    };
    for (const auto &job : magick)
        QVERIFY2(vvtest::toolSucceeds(convert, job.arguments), job.name);
    // Qt writes an ICC profile for a picture in any colour space but its own sRGB.
    QImage wide(file(QStringLiteral("pil_rgba")));
    QVERIFY(!wide.isNull());
    wide.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    QVERIFY(wide.save(file(QStringLiteral("qt_adobe_rgba"))));
    wide.convertTo(QImage::Format_RGB32);
    QVERIFY(wide.save(file(QStringLiteral("qt_adobe_rgb"))));
    QImage grey = wide.convertToFormat(QImage::Format_Grayscale8);
    grey.setColorSpace(QColorSpace(QColorSpace::SRgbLinear));
    grey.save(file(QStringLiteral("qt_grey_profile")));
    // An ImageMagick picture with Qt's profile attached.
    QFile icc(scratch.filePath(QStringLiteral("adobe.icc")));
    QVERIFY(icc.open(QIODevice::WriteOnly));
    icc.write(QColorSpace(QColorSpace::DisplayP3).iccProfile());
    icc.close();
    QVERIFY(
        vvtest::toolSucceeds(convert, {rgb, QStringLiteral("-profile"), icc.fileName(),
                                       QStringLiteral("PNG24:") + file(QStringLiteral("im_icc"))}));

    const QDir folder(scratch.path());
    for (const QString &name : folder.entryList({QStringLiteral("*.png")})) {
        QFile png(folder.filePath(name));
        QVERIFY(png.open(QIODevice::ReadOnly));
        vvtest::saveSeed("quickpng", png.readAll());
    }
}

void TstQuickPng::sameAsReader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<bool>("streamed");
    // quick: both quick paths take the file; streamed: the streamed path alone does.
    const auto row = [](const char *name, bool quick, bool streamed = false) {
        QTest::newRow(name) << QString::fromLatin1(name) << quick << (quick || streamed);
    };
    // Every row filter on each colour type.
    for (const char *name :
         {"filters_0", "filters_2", "filters_3", "filters_4", "filters_6", "noise_2", "noise_6"})
        row(name, true);
    // What PIL writes: its 8-bit modes go the quick way, the others to the reader.
    for (const char *name :
         {"pil_grey", "pil_grey_alpha", "pil_grey_trns", "pil_rgb", "pil_rgb_trns", "pil_rgba",
          "pil_palette", "pil_palette_trns", "pil_rgb_best", "pil_rgb_stored", "pil_rgb_icc"})
        row(name, true);
    for (const char *name : {"pil_palette_4bit", "pil_mono"})
        row(name, false);
    row("pil_grey16", false, true);
    // ImageMagick: gamma and chromaticities or sRGB on everything it writes.
    for (const char *name :
         {"im_rgb", "im_rgba", "im_grey", "im_grey_alpha", "im_palette", "im_gamma", "im_icc"})
        row(name, true);
    for (const char *name : {"im_interlaced", "im_rgb48", "im_rgba64"})
        row(name, false, true);
    // 16 bits a sample, streamed with each sample brought to 8 bits as it comes.
    for (const char *name : {"wide_filters_0", "wide_filters_2", "wide_filters_4", "wide_filters_6",
                             "wide_trns_0", "wide_trns_low_byte_0", "wide_gamma"})
        row(name, false, true);
    // Interlaced, read pass by pass.
    for (const char *colour : {"0_8", "0_16", "2_8", "2_16", "3_8", "4_8", "4_16", "6_8", "6_16"})
        for (const char *size : {"61x37", "1x1", "3x2", "5x9"}) {
            const QByteArray name = QByteArray("adam7_") + colour + '_' + size;
            row(name.constData(), false, true);
        }
    // RGB with a tRNS colour, whose pixels Qt's reader misplaces: left to it.
    for (const char *name : {"wide_trns_2", "wide_trns_low_byte_2"})
        row(name, false);
    // Qt's own ICC profiles.
    for (const char *name : {"qt_adobe_rgb", "qt_adobe_rgba", "qt_grey_profile"})
        row(name, true);
    // Chunks the usual tools do not write.
    for (const char *name : {"gama_linear", "gama_srgb", "gama_chrm", "srgb_chunk",
                             "gama_after_data", "split_data", "ancillary", "suggested_palette",
                             "rgb_trns", "grey_trns", "palette_trns", "palette_past_end"})
        row(name, true);
    // Damaged or unusual: the reader decides, succeeding or failing as it does.
    for (const char *name :
         {"bad_crc", "cut_short", "no_end", "bad_filter", "short_stream", "long_stream",
          "bytes_after_stream", "two_bytes_after_stream", "broken_stream", "unknown_critical",
          "data_after_gap", "palette_long_trns", "adam7_short_stream", "adam7_long_stream",
          "adam7_bytes_after_stream", "adam7_bad_adler", "adam7_bad_crc"})
        row(name, false);
}

void TstQuickPng::sameAsReader()
{
    QFETCH(QString, name);
    QFETCH(bool, quick);
    QFETCH(bool, streamed);
    const QString path = file(name);
    QVERIFY2(QFile::exists(path), qPrintable(path));

    QImageReader reader(path);
    QImage expected;
    const bool readable = reader.read(&expected);
    const QImage actual = vv::decodeQuickPng(path, kNoBound);
    QCOMPARE(!actual.isNull(), quick);
    // Pictures whose header says colour may be decoded before the application object is made:
    // whichever decoder takes them, they come as 32-bit colour, fitted without drawing. Grey and
    // palette ones, which the reader may scale by drawing, may not.
    const auto isColour = [](const QImage &image) {
        return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    };
    const bool early = vv::isColourPngByHeader(path, kNoBound);
    if (quick) {
        QVERIFY(readable);
        compareImages(actual, expected);
        QCOMPARE(early, isColour(actual));
    } else if (early && readable) {
        QVERIFY2(isColour(expected), qPrintable(name)); // the damaged ones the reader still reads
    }
    // Streamed, at its own size and shrunk in both directions; an interlaced picture with its
    // passes inflated ahead, and through a cursor for each.
    for (const std::size_t ahead : {vv::kInterlacedAheadBytes, std::size_t(0)}) {
        vv::setInterlacedAheadBytes(ahead);
        const auto restore =
            qScopeGuard([] { vv::setInterlacedAheadBytes(vv::kInterlacedAheadBytes); });
        for (const QSize fit :
             {expected.size(), (expected.size() * 2 / 3).expandedTo(QSize(1, 1))}) {
            const QImage fitted = vv::decodeFittedPng(path, streamed ? fit : QSize(1, 1));
            QCOMPARE(!fitted.isNull(), streamed);
            if (streamed)
                compareImages(fitted, shrunkAsStreamed(expected, fit));
        }
    }

    // Through the program's decode: the same outcome as the reader's, the same words on failure.
    const QString error = errorOf([&] { (void)vv::Bitmap::fromFile(path); });
    if (readable) {
        QCOMPARE(error, QString());
    } else {
        QVERIFY(!error.isEmpty());
        QVERIFY2(error.contains(QFileInfo(path).fileName()), qPrintable(error));
        QVERIFY2(error.endsWith(reader.errorString()), qPrintable(error));
    }
}

void TstQuickPng::boundLeavesLargePicturesToReader()
{
    // 61 x 37: RGBA is inflated beside the picture, RGB into it.
    const QString rgba = file(QStringLiteral("pil_rgba"));
    const QString rgb = file(QStringLiteral("pil_rgb"));
    const qint64 rgbaPicture = 61 * 4 * 37;
    const qint64 rgbaStream = (61 * 4 + 1) * 37;
    QVERIFY(vv::decodeQuickPng(rgba, 2 * (rgbaPicture + rgbaStream)).isNull() == false);
    QVERIFY(vv::decodeQuickPng(rgba, rgbaPicture + rgbaStream).isNull());
    QVERIFY(vv::decodeQuickPng(rgb, 2 * rgbaPicture).isNull() == false);
    QVERIFY(vv::decodeQuickPng(rgb, rgbaPicture).isNull());

#ifdef __linux__
    // A large picture in a file that fits the bound, with no room left for the picture beside
    // the file: refused on its header, the rest of the file never read.
    QImage noise(1200, 1200, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator(quint32(y))
            .fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.bytesPerLine() / 4);
    const QString large = file(QStringLiteral("large_noise"));
    QVERIFY(noise.save(large, "png", 100));
    const qint64 size = QFileInfo(large).size();
    const qint64 picture = qint64(noise.width()) * 4 * noise.height();
    QVERIFY(size > picture / 2);
    const qint64 before = vvtest::bytesReadByThisProcess();
    QVERIFY(vv::decodeQuickPng(large, picture).isNull());
    QVERIFY2(vvtest::bytesReadByThisProcess() - before < size / 8, "the file was read whole");
    QVERIFY(!vv::isColourPngByHeader(large, picture));
    QVERIFY(!vv::decodeQuickPng(large, picture + size + size).isNull());
    QVERIFY(vv::isColourPngByHeader(large, picture + size + size));
#endif
}

// A picture of many chunks, inflated over many calls, with matches that reach back across the
// end of each call's output: the streamed picture is still the reader's, shrunk.
void TstQuickPng::streamsAcrossBlocks()
{
    QImage picture(1500, 1100, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    std::vector<QRgb> noise(1600);
    for (QRgb &pixel : noise)
        pixel = random.generate();
    // Each row a shifted copy of one noise run: long matches at every distance.
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(picture.scanLine(y), noise.data() + (y * 7) % 100, size_t(picture.width()) * 4);
    const QString path = file(QStringLiteral("many_blocks"));
    QVERIFY(picture.save(path, "png"));
    QVERIFY(QFileInfo(path).size() > 512 * 1024);
    const QImage expected(path);
    QVERIFY(!expected.isNull());
    for (const QSize fit : {QSize(1500, 1100), QSize(1000, 733), QSize(97, 61), QSize(1, 1)}) {
        const QImage fitted = vv::decodeFittedPng(path, fit);
        QVERIFY(!fitted.isNull());
        compareImages(fitted, shrunkAsStreamed(expected, fit));
    }
    QVERIFY(vv::decodeFittedPng(path, QSize(1501, 1100)).isNull());
    QVERIFY(vv::decodeFittedPng(path, QSize()).isNull());

    vv::WorkControl control;
    control.cancel();
    QVERIFY_THROWS_EXCEPTION(vv::Cancelled, vv::decodeFittedPng(path, QSize(97, 61), &control));
}

// A picture too large for the quick path is shown fitted as it streams: the display gets the
// fitted size (or the least it asks for) with the picture's own size recorded.
void TstQuickPng::displayStreamsPicturesPastTheBound()
{
    const QSize size(8200, 8000);
    QVERIFY(qint64(size.width()) * size.height() * 4 > vv::kQuickPngPeakBytes);
    const QString path = file(QStringLiteral("past_the_bound"));
    {
        QImage picture(size, QImage::Format_RGB888);
        picture.fill(QColor(200, 30, 30));
        for (int y = 0; y < size.height(); ++y)
            std::memset(picture.scanLine(y) + 3 * (size.width() / 2), 255, 3 * size.width() / 2);
        QVERIFY(picture.save(path, "png"));
    }
    QVERIFY(vv::decodeQuickPng(path, vv::kQuickPngPeakBytes).isNull());
    const auto least = [](QSize) { return QSize(410, 400); };
    const auto fit = [](QSize) { return QSize(205, 200); };
    for (const bool fitted : {false, true}) {
        const vv::Bitmap shown = fitted ? vv::Bitmap::fromFileForDisplay(path, path, least, fit)
                                        : vv::Bitmap::fromFileForDisplay(path, path, least);
        QCOMPARE(shown.size(), fitted ? QSize(205, 200) : QSize(410, 400));
        QCOMPARE(shown.fullSize(), size);
        QCOMPARE(shown.image().format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown.image().pixel(10, 10), qRgb(200, 30, 30));
        QCOMPARE(shown.image().pixel(shown.width() - 10, 10), qRgb(255, 255, 255));
    }
}

// Another program cuts the file short while it is decoded: either decode ends as a damaged or a
// whole picture, never in a fault of the process.
void TstQuickPng::fileCutShortWhileDecoded()
{
    QImage noise(1600, 1600, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator(quint32(y))
            .fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.bytesPerLine() / 4);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(noise.save(&buffer, "png", 100));
    }
    const QString path = file(QStringLiteral("cut_short"));
    for (int round = 0; round < 12; ++round) {
        {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(out.write(bytes), bytes.size());
        }
        // The quick path in even rounds, the streamed one in odd.
        QImage decoded;
        std::thread decode([&] {
            decoded = round % 2 == 0 ? vv::decodeQuickPng(path, kNoBound)
                                     : vv::decodeFittedPng(path, QSize(400, 400));
        });
        QTest::qSleep(round * 3);
        QVERIFY(QFile::resize(path, bytes.size() / 3));
        decode.join();
        QVERIFY(decoded.isNull() ||
                decoded.size() == (round % 2 == 0 ? noise.size() : QSize(400, 400)));
    }
}

// Pictures of a few megabytes whose decode would take gigabytes, each decoded in a child
// process with an allocation bound of its own, for the screen, for the strip and whole: each is
// shown (the screen's and the strip's reduced) or refused as too large, and the child's peak
// memory stays below the bound.
void TstQuickPng::peakStaysWithinTheBound_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("boundMb");
    QTest::addColumn<bool>("wholeShown"); // the whole picture fits the bound
    // 800 MB of samples, brought to 8 bits as they come: 400 MB whole.
    QTest::newRow("flat 16-bit RGBA") << QStringLiteral("large_flat_rgba64") << QSize(10000, 10000)
                                      << QColor(200, 30, 30, 128) << 1024 << true;
    // 12000 x 12000 interlaced: 576 MB whole, read pass by pass.
    QTest::newRow("flat interlaced RGB")
        << QStringLiteral("large_interlaced") << QSize(12000, 12000) << QColor(200, 30, 30) << 1024
        << true;
    QTest::newRow("interlaced, whole past the bound")
        << QStringLiteral("large_interlaced") << QSize(12000, 12000) << QColor(200, 30, 30) << 512
        << false;
    // A 64 x 64 black-and-white picture with 64 MB of text, for Qt's reader alone.
    QTest::newRow("vast text") << QStringLiteral("large_text_mono") << QSize(64, 64)
                               << QColor(Qt::white) << 256 << true;
}

void TstQuickPng::peakStaysWithinTheBound()
{
#if !defined(__linux__)
    QSKIP("the peak comes from /proc");
#elif defined(__SANITIZE_THREAD__)
    // Its shadow memory counts in the peak, and the pictures take minutes there; the release and
    // address-sanitizer builds check the outcomes and the peak.
    QSKIP("a peak under ThreadSanitizer says nothing of the program's");
#else
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QColor, colour);
    QFETCH(int, boundMb);
    QFETCH(bool, wholeShown);
    const QString folder = scratch.filePath(QStringLiteral("large"));
    if (!QFileInfo::exists(folder))
        QVERIFY(vvtest::toolSucceeds(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VV_PNG_KINDS_SCRIPT), folder, QStringLiteral("--large")}));
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    QVERIFY(QFileInfo(path).size() < qint64(boundMb) * 1024 * 1024 / 2);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_IMAGEIO_MAXALLOC"), QString::number(boundMb));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--peak"), path});
    QVERIFY(child.waitForFinished(300000));
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QString pixel = QString::number(qPremultiply(colour.rgba()), 16);
    const QSize fitted = size.scaled(QSize(1920, 1080), Qt::KeepAspectRatio).boundedTo(size);
    QCOMPARE(lines[0],
             QStringLiteral("shown %1x%2 %3").arg(fitted.width()).arg(fitted.height()).arg(pixel));
    const QSize thumb = size.scaled(QSize(256, 256), Qt::KeepAspectRatio).boundedTo(size);
    QCOMPARE(lines[1],
             QStringLiteral("shown %1x%2 %3").arg(thumb.width()).arg(thumb.height()).arg(pixel));
    if (wholeShown)
        QVERIFY2(lines[2].startsWith(
                     QStringLiteral("shown %1x%2 ").arg(size.width()).arg(size.height())),
                 qPrintable(lines[2]));
    else
        QVERIFY2(lines[2].contains(QString::fromUtf8("画像が大きすぎます")), qPrintable(lines[2]));
    // Peak resident memory, beside the bound and what a process of this test takes anyway.
    const qint64 peakMb = lines[3].section(u' ', 1).toLongLong() / 1024;
    QVERIFY2(peakMb > 0 && peakMb < boundMb + 96, qPrintable(lines[3]));
#endif
}

// "--peak <path>" runs in a child with its own environment: decodes path for a 1920x1080
// screen (never enlarged), for the strip (256 pixels) and whole, and prints each outcome and
// the peak memory.
static int peakInChild(const QString &path)
{
    vv::applyImageAllocationLimit();
    const auto outcome = [](const std::function<vv::Bitmap()> &decode) {
        try {
            const vv::Bitmap bitmap = decode();
            QImage image = bitmap.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            std::printf("shown %dx%d %x\n", bitmap.width(), bitmap.height(),
                        image.pixel(image.width() / 2, image.height() / 2));
        } catch (const vv::Error &error) {
            std::printf("error %s\n", error.message().toUtf8().constData());
        }
    };
    const auto fit = [](QSize full) {
        return full.scaled(QSize(1920, 1080), Qt::KeepAspectRatio).boundedTo(full);
    };
    outcome([&] { return vv::Bitmap::fromFileForDisplay(path, path, fit, fit); });
    outcome([&] { return vv::Bitmap::thumbnailFromFile(path, QSize(256, 256)); });
    outcome([&] { return vv::Bitmap::fromFile(path); });
    std::printf("peak %lld\n", static_cast<long long>(vvtest::peakResidentKb()));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--peak") == 0) {
        const QCoreApplication app(argc, argv);
        return peakInChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TstQuickPng test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickpng.moc"
