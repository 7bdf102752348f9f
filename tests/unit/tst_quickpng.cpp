// The quick PNG path against Qt's PNG reader: for every kind of PNG that PIL, ImageMagick, Qt
// and hand-written chunks make, the quick path either leaves the file to the reader or gives the
// reader's picture exactly (format, palette, colour space, every pixel); a damaged file fails as
// the reader fails it, with the same message.

#include "platform/Bitmap.h"
#include "platform/Error.h"
#include "platform/QuickPng.h"
#include "support/Checks.h"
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
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <limits>
#include <thread>

namespace {

using vvtest::errorOf;

constexpr qint64 kNoBound = std::numeric_limits<qint64>::max();

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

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

} // namespace

class TstQuickPng : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameAsReader_data();
    void sameAsReader();
    void boundLeavesLargePicturesToReader();
    void fileCutShortWhileDecoded();

private:
    QTemporaryDir scratch;
    QString file(const QString &name) const { return scratch.filePath(name + QStringLiteral(".png")); }
};

void TstQuickPng::initTestCase()
{
    QVERIFY(scratch.isValid());
    // Debian's own interpreter, which has PIL (python3-pil).
    QVERIFY(run(QStringLiteral("/usr/bin/python3"),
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
        QVERIFY2(run(convert, job.arguments), job.name);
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
    QVERIFY(run(convert, {rgb, QStringLiteral("-profile"), icc.fileName(),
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
    const auto row = [](const char *name, bool quick) {
        QTest::newRow(name) << QString::fromLatin1(name) << quick;
    };
    // Every row filter on each colour type.
    for (const char *name : {"filters_0", "filters_2", "filters_3", "filters_4", "filters_6",
                             "noise_2", "noise_6"})
        row(name, true);
    // What PIL writes: its 8-bit modes go the quick way, the others to the reader.
    for (const char *name :
         {"pil_grey", "pil_grey_alpha", "pil_grey_trns", "pil_rgb", "pil_rgb_trns", "pil_rgba",
          "pil_palette", "pil_palette_trns", "pil_rgb_best", "pil_rgb_stored", "pil_rgb_icc"})
        row(name, true);
    for (const char *name : {"pil_palette_4bit", "pil_mono", "pil_grey16"})
        row(name, false);
    // ImageMagick: gamma and chromaticities or sRGB on everything it writes.
    for (const char *name :
         {"im_rgb", "im_rgba", "im_grey", "im_grey_alpha", "im_palette", "im_gamma", "im_icc"})
        row(name, true);
    for (const char *name : {"im_interlaced", "im_rgb48", "im_rgba64"})
        row(name, false);
    // Qt's own ICC profiles.
    for (const char *name : {"qt_adobe_rgb", "qt_adobe_rgba", "qt_grey_profile"})
        row(name, true);
    // Chunks the usual tools do not write.
    for (const char *name :
         {"gama_linear", "gama_srgb", "gama_chrm", "srgb_chunk", "gama_after_data", "split_data",
          "ancillary", "suggested_palette", "rgb_trns", "grey_trns", "palette_trns",
          "palette_past_end"})
        row(name, true);
    // Damaged or unusual: the reader decides, succeeding or failing as it does.
    for (const char *name :
         {"bad_crc", "cut_short", "no_end", "bad_filter", "short_stream", "long_stream",
          "broken_stream", "unknown_critical", "data_after_gap", "palette_long_trns"})
        row(name, false);
}

void TstQuickPng::sameAsReader()
{
    QFETCH(QString, name);
    QFETCH(bool, quick);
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
        QRandomGenerator(quint32(y)).fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)),
                                               noise.bytesPerLine() / 4);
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

// Another program cuts the file short while it is decoded: the decode ends as a damaged or a
// whole picture, never in a fault of the process.
void TstQuickPng::fileCutShortWhileDecoded()
{
    QImage noise(1600, 1600, QImage::Format_RGB888);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator(quint32(y)).fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)),
                                               noise.bytesPerLine() / 4);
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
        QImage decoded;
        std::thread decode([&] { decoded = vv::decodeQuickPng(path, kNoBound); });
        QTest::qSleep(round * 3);
        QVERIFY(QFile::resize(path, bytes.size() / 3));
        decode.join();
        QVERIFY(decoded.isNull() || decoded.size() == noise.size());
    }
}

QTEST_GUILESS_MAIN(TstQuickPng)
#include "tst_quickpng.moc"
