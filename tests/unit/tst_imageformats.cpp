// HEIC, AVIF and JPEG XL through the image plugin of our own: each kind of picture the Debian
// encoders write (plain, with alpha, turned, 10 and 12 bits, with a colour profile), and HEIF
// files cropped, turned and mirrored with their transforms listed before their size, decode to
// the pixels of the picture it was made from, in full and reduced; the size is known before
// decoding, after the transforms, and the data's own where the boxes claim another; a HEIF file
// is known by every brand it names, and one of picture sequences alone says so; a decode whose
// peak would pass the allocation limit (a grid's canvas among it) is refused before it starts;
// a file cut short is refused with a message naming it; a HEIF file's own thumbnail serves
// thumbnails and never the picture itself. An AVIF (read by libavif) is the picture libheif
// decodes of it, the same where it is scaled a strip of rows at a time, a damaged one is refused
// naming it, and a 12 MP one shown on a screen holds twice the picture shown and the decoder's
// frame at most.

#include "base/Error.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/PreviewQuality.h"
#include "support/Checks.h"
#include "support/Encoders.h"
#include "support/Files.h"
#include "support/HeifFixture.h"
#include "support/PictureChecks.h"
#include "support/Seeds.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <libheif/heif.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

using vvtest::encodeFromPng;
using vvtest::errorOf;
using vvtest::runTool;

constexpr QSize kSize(64, 48);

// Four flat quarters of distinct colours (and alphas), so a turn, a mirror or swapped channels
// all show.
QImage quarters(QImage::Format format, const std::array<QRgb, 4> &colours)
{
    QImage image(kSize, format);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int w = kSize.width() / 2, h = kSize.height() / 2;
    painter.fillRect(0, 0, w, h, QColor::fromRgba(colours[0]));
    painter.fillRect(w, 0, w, h, QColor::fromRgba(colours[1]));
    painter.fillRect(0, h, w, h, QColor::fromRgba(colours[2]));
    painter.fillRect(w, h, w, h, QColor::fromRgba(colours[3]));
    return image;
}

constexpr std::array<QRgb, 4> kOpaque = {0xFFC82828, 0xFF28B43C, 0xFF3246C8, 0xFFDCC83C};
constexpr std::array<QRgb, 4> kTranslucent = {0xFFC82828, 0x8028B43C, 0x403246C8, 0x00000000};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The fuzz target a file of this kind seeds: the decoders are fuzzed per format as the reader
// names it by content, and it names a HEIC file "heif".
QByteArray decodeTarget(const QString &format)
{
    return "decode_" + (format == u"heic" ? QByteArrayLiteral("heif") : format.toLatin1());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// The JPEG with an Exif APP1 segment holding only the orientation tag, right after its SOI.
QByteArray withOrientation(const QByteArray &jpeg, quint16 orientation)
{
    const QByteArray tiff = QByteArray("MM", 2) + bigEndian(42, 2) + bigEndian(8, 4) +
                            bigEndian(1, 2) + bigEndian(0x0112, 2) + bigEndian(3, 2) +
                            bigEndian(1, 4) + bigEndian(orientation, 2) + bigEndian(0, 2) +
                            bigEndian(0, 4);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + bigEndian(quint32(payload.size() + 2), 2) +
           payload + jpeg.mid(2);
}

struct HeifRelease {
    void operator()(heif_context *c) const { heif_context_free(c); }
    void operator()(heif_encoder *e) const { heif_encoder_release(e); }
    void operator()(heif_image *i) const { heif_image_release(i); }
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
    void operator()(heif_encoding_options *o) const { heif_encoding_options_free(o); }
};
template <typename T> using HeifPtr = std::unique_ptr<T, HeifRelease>;

HeifPtr<heif_image> heifImageOf(const QImage &source)
{
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_image *image = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &image)
            .code != heif_error_Ok)
        return nullptr;
    HeifPtr<heif_image> held(image);
    if (heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code !=
        heif_error_Ok)
        return nullptr;
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    return held;
}

// Writes a HEIC with libheif's own encoder where heif-enc has no option for it: an orientation
// (libheif writes it as irot/imir boxes) and a thumbnail of a picture of our choosing.
QString writeHeic(const QString &path, const QImage &picture, heif_orientation orientation,
                  const QImage &thumbnail = QImage(), int thumbnailBox = 0)
{
    HeifPtr<heif_context> context(heif_context_alloc());
    heif_encoder *encoderRaw = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderRaw)
            .code != heif_error_Ok)
        return QStringLiteral("no HEVC encoder");
    HeifPtr<heif_encoder> encoder(encoderRaw);
    heif_encoder_set_lossy_quality(encoder.get(), 95);
    HeifPtr<heif_encoding_options> options(heif_encoding_options_alloc());
    options->image_orientation = orientation;
    const HeifPtr<heif_image> image = heifImageOf(picture);
    heif_image_handle *handleRaw = nullptr;
    if (!image || heif_context_encode_image(context.get(), image.get(), encoder.get(),
                                            options.get(), &handleRaw)
                          .code != heif_error_Ok)
        return QStringLiteral("encoding failed");
    HeifPtr<heif_image_handle> handle(handleRaw);
    if (!thumbnail.isNull()) {
        const HeifPtr<heif_image> thumb = heifImageOf(thumbnail);
        heif_image_handle *thumbHandle = nullptr;
        if (!thumb ||
            heif_context_encode_thumbnail(context.get(), thumb.get(), handle.get(), encoder.get(),
                                          options.get(), thumbnailBox, &thumbHandle)
                    .code != heif_error_Ok)
            return QStringLiteral("thumbnail encoding failed");
        heif_image_handle_release(thumbHandle);
    }
    if (heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code !=
        heif_error_Ok)
        return QStringLiteral("writing failed");
    return {};
}

// The picture as the four quarters' centres show it, each as straight ARGB.
std::array<QRgb, 4> centres(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width(), h = argb.height();
    return {argb.pixel(w / 4, h / 4), argb.pixel(w * 3 / 4, h / 4), argb.pixel(w / 4, h * 3 / 4),
            argb.pixel(w * 3 / 4, h * 3 / 4)};
}

// Equal within tolerance; colour is not compared where both are fully transparent.
bool near(QRgb a, QRgb b, int tolerance)
{
    if (qAbs(qAlpha(a) - qAlpha(b)) > tolerance)
        return false;
    if (qAlpha(a) == 0 && qAlpha(b) == 0)
        return true;
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString hex(const std::array<QRgb, 4> &pixels)
{
    QStringList out;
    for (const QRgb p : pixels)
        out += QString::number(p, 16);
    return out.join(u' ');
}

// Empty when the two pictures' quarter centres are near within tolerance; else what each shows.
QString centresDiffer(const QImage &picture, const QImage &expected, int tolerance)
{
    const std::array<QRgb, 4> got = centres(picture), want = centres(expected);
    for (int i = 0; i < 4; ++i)
        if (!near(got[i], want[i], tolerance))
            return QStringLiteral("got %1, want %2").arg(hex(got), hex(want));
    return {};
}

} // namespace

class TstImageFormats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void decodesAsItsSource_data();
    void decodesAsItsSource();
    void knownByContentAndName_data();
    void knownByContentAndName();
    void knownByItsBrands_data();
    void knownByItsBrands();
    void unshowableHeifSaysWhy_data();
    void unshowableHeifSaysWhy();
    void fuzzerFindsAreRefused_data();
    void fuzzerFindsAreRefused();
    void cutShortIsRefused_data();
    void cutShortIsRefused();
    void claimedSizeGivesWayToData();
    void tooLargeIsRefusedUnread();
    void largeCanvasIsRefusedUnallocated();
    void gridOfOneTileIsRefusedUnallocated();
    void ownThumbnailServesThumbnailsOnly();
    void unusableColourBoxHoldsNothing();
    void avifAsTheHeifReaderShowsIt_data();
    void avifAsTheHeifReaderShowsIt();
    void damagedAvifIsRefused_data();
    void damagedAvifIsRefused();
    void largeAvifShownHoldsLittle();

private:
    QString fixture(const QString &format, const QString &kind, QImage *expected, QString *problem);

    QTemporaryDir tmp;
    QHash<QString, QImage> made; // fixtures already written, by path, with their expected picture
};

void TstImageFormats::initTestCase()
{
    QVERIFY(tmp.isValid());
    for (const char *tool : {"heif-enc", "avifenc", "cjxl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/setup.sh installs it")
                                 .arg(QString::fromLatin1(tool))));
}

// Makes the fixture of one format and kind in the scratch folder; expected becomes the picture
// it must decode to.
QString TstImageFormats::fixture(const QString &format, const QString &kind, QImage *expected,
                                 QString *problem)
{
    const QString stem = tmp.filePath(format + u'-' + kind);
    const QString out = stem + u'.' + format;
    const QString png = stem + QStringLiteral(".png");
    if (made.contains(out)) {
        *expected = made.value(out);
        return out;
    }
    const struct Remember {
        QHash<QString, QImage> &made;
        const QString &out;
        QImage *expected;
        QString *problem;
        ~Remember()
        {
            if (problem->isEmpty())
                made.insert(out, *expected);
        }
    } remember{made, out, expected, problem};
    QImage source;
    QStringList extra;
    if (kind == u"plain") {
        source = quarters(QImage::Format_RGB32, kOpaque);
    } else if (kind == u"alpha") {
        source = quarters(QImage::Format_ARGB32, kTranslucent);
    } else if (kind == u"10-bit" || kind == u"12-bit") {
        // Sixteen bits a sample in the PNG, stored with ten or twelve.
        source = quarters(QImage::Format_RGBX64, kOpaque);
        const QString bits = kind.left(2);
        if (format == u"heic")
            extra = {QStringLiteral("-b"), bits};
        else if (format == u"avif")
            extra = {QStringLiteral("-d"), bits};
        else
            extra = {QStringLiteral("--override_bitdepth=") + bits};
    } else if (kind == u"odd size") {
        // Sides that 4:2:0 chroma does not halve.
        source = quarters(QImage::Format_RGB32, kOpaque).copy(0, 0, 63, 47);
        if (format == u"avif")
            extra = {QStringLiteral("-y"), QStringLiteral("420")};
    } else if (format == u"avif" && (kind == u"mirrored" || kind.startsWith(u"cropped"))) {
        // The transforms as avifenc writes them, in the order MIAF lists them: crop, turn, then
        // mirror; the crop of 4:2:0 planes.
        source = quarters(QImage::Format_RGB32, kOpaque);
        QImage shown = source;
        if (kind.startsWith(u"cropped")) {
            const QRect crop =
                kind.contains(u"between") ? QRect(9, 5, 40, 36) : QRect(8, 4, 40, 36);
            extra = {QStringLiteral("-y"), QStringLiteral("420"), QStringLiteral("--crop"),
                     QStringLiteral("%1,%2,%3,%4")
                         .arg(crop.x())
                         .arg(crop.y())
                         .arg(crop.width())
                         .arg(crop.height())};
            shown = shown.copy(crop);
        }
        if (kind.contains(u"rotated")) {
            extra +=
                {QStringLiteral("--irot"), QStringLiteral("3")}; // three quarters anticlockwise
            shown = shown.transformed(QTransform().rotate(90));
        }
        if (kind.contains(u"mirrored")) {
            extra += {QStringLiteral("--imir"), QStringLiteral("1")}; // left and right exchanged
            shown = shown.mirrored(true, false);
        }
        *expected = shown;
    } else if (kind == u"bands") {
        // Bands of sixteen rows, each of its own colour, over a picture taller than a strip of
        // rows converted at a time.
        source = QImage(96, 200, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y) {
            const QRgb colour = kOpaque[size_t(y / 16) % kOpaque.size()];
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, colour);
        }
        extra = {QStringLiteral("-y"), QStringLiteral("420")};
    } else if (kind == u"icc") {
        // Adobe RGB, whose colours differ from the same numbers in sRGB.
        source = quarters(QImage::Format_RGB32, kOpaque);
        source.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    } else if (kind.startsWith(u"listed ")) {
        // Transforms as some writers list them, the size ('ispe') after them: the picture is
        // still the plain one cropped, turned or mirrored in the order listed.
        using namespace vvtest::heif;
        QImage plain;
        const QString from = fixture(format, QStringLiteral("plain"), &plain, problem);
        if (!problem->isEmpty())
            return out;
        const QImage picture = quarters(QImage::Format_RGB32, kOpaque);
        QList<QByteArray> properties;
        QImage shown = picture;
        for (const QString &step : kind.mid(7).split(u'+')) {
            if (step == u"cropped") {
                // 24 by 40 from the middle of the 64 by 48 picture: every quarter still shows.
                properties += box("clap", be(24, 4) + be(1, 4) + be(40, 4) + be(1, 4) + be(0, 4) +
                                              be(1, 4) + be(0, 4) + be(1, 4));
                shown = shown.copy((shown.width() - 24) / 2, (shown.height() - 40) / 2, 24, 40);
            } else if (step == u"rotated") {
                properties += box("irot", QByteArray(1, '\x01')); // a quarter anticlockwise
                shown = shown.transformed(QTransform().rotate(-90));
            } else if (step == u"mirrored") {
                // Mode 0: top and bottom change places.
                properties += box("imir", QByteArray(1, '\x00'));
                shown = shown.mirrored(false, true);
            } else if (step == u"turned") {
                properties += box("irot", QByteArray(1, '\x03')); // three quarters anticlockwise
                shown = shown.transformed(QTransform().rotate(90));
            }
        }
        *expected = shown;
        const QByteArray edited = withProperties(readFile(from), properties, true);
        if (edited.isEmpty() || !writeFile(out, edited))
            *problem = QStringLiteral("cannot edit ") + from;
        return out;
    } else if (kind == u"orientation") {
        source = quarters(QImage::Format_RGB32, kOpaque);
        if (format == u"heic") {
            // heif-enc (1.15) has no orientation option and writes none from Exif: libheif's
            // encoder writes the boxes. Orientation 6: shown turned a quarter clockwise.
            *problem = writeHeic(out, source, heif_orientation_rotate_90_cw);
            *expected = source.transformed(QTransform().rotate(90));
            return out;
        }
        if (format == u"avif") {
            // irot 1: shown turned a quarter anticlockwise.
            extra = {QStringLiteral("--irot"), QStringLiteral("1")};
            *expected = source.transformed(QTransform().rotate(-90));
        } else {
            // cjxl takes a JPEG's Exif orientation into the codestream; the JPEG as Qt shows
            // it (orientation 5: mirrored across the main diagonal) is what must come out.
            QByteArray jpeg;
            {
                QBuffer buffer(&jpeg);
                buffer.open(QIODevice::WriteOnly);
                source.save(&buffer, "jpg", 95);
            }
            const QString jpg = stem + QStringLiteral(".jpg");
            writeFile(jpg, withOrientation(jpeg, 5));
            QImageReader shown(jpg);
            shown.setAutoTransform(true);
            *expected = shown.read();
            *problem = runTool(QStringLiteral("cjxl"), {jpg, out});
            return out;
        }
    }
    if (!source.save(png)) {
        *problem = QStringLiteral("cannot write ") + png;
        return out;
    }
    if (expected->isNull())
        *expected = vv::Bitmap::fromFile(png).image(); // in sRGB, as every picture is shown
    *problem = encodeFromPng(png, out, extra);
    return out;
}

void TstImageFormats::decodesAsItsSource_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("kind");
    for (const char *format : {"heic", "avif", "jxl"})
        for (const char *kind :
             {"plain", "alpha", "orientation", "10-bit", "12-bit", "icc", "odd size",
              "listed rotated", "listed mirrored", "listed cropped", "listed cropped+rotated",
              "listed rotated+cropped", "listed mirrored+turned", "mirrored", "cropped",
              "cropped+rotated+mirrored"}) {
            const bool boxes = std::strncmp(kind, "listed", 6) == 0;
            const bool byAvifenc =
                std::strncmp(kind, "mirrored", 8) == 0 || std::strncmp(kind, "cropped", 7) == 0;
            if ((boxes && std::strcmp(format, "jxl") == 0) ||
                (byAvifenc && std::strcmp(format, "avif") != 0))
                continue;
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::fromLatin1(format),
                                                                 QString::fromLatin1(kind))))
                << QString::fromLatin1(format) << QString::fromLatin1(kind);
        }
}

void TstImageFormats::decodesAsItsSource()
{
    QFETCH(QString, format);
    QFETCH(QString, kind);
    QImage expected;
    QString problem;
    const QString path = fixture(format, kind, &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    vvtest::saveSeed(decodeTarget(format).constData(), readFile(path));

    // The size is known before the picture is decoded, turned as it will be shown.
    QImageReader reader(path);
    QCOMPARE(reader.size(), expected.size());
    QVERIFY(!reader.transformation().testFlag(QImageIOHandler::TransformationRotate90));

    // Lossy coding of flat quarters moves a colour by a few levels at most; a turn, a mirror,
    // an ignored profile or a misread depth moves it by far more.
    constexpr int kTolerance = 10;
    for (const bool forDisplay : {false, true}) {
        const vv::Bitmap bitmap =
            forDisplay ? vv::Bitmap::fromFileForDisplay(path, path, [](QSize s) { return s; })
                       : vv::Bitmap::fromFile(path);
        QCOMPARE(bitmap.size(), expected.size());
        QCOMPARE(bitmap.fullSize(), expected.size());
        const QString differ = centresDiffer(bitmap.image(), expected, kTolerance);
        QVERIFY2(differ.isEmpty(), qPrintable(differ));
    }
    // Reduced, as the strip and a step onto a picture in a small window ask for it: the
    // proportions of the picture as shown, and its colours where they were.
    const QSize box(32, 32);
    const QSize fitted = expected.size().scaled(box, Qt::KeepAspectRatio);
    const vv::Bitmap thumbnail = vv::Bitmap::thumbnailFromFile(path, box);
    QCOMPARE(thumbnail.size(), fitted);
    QCOMPARE(thumbnail.fullSize(), expected.size());
    // Halves rounded down, as four eighths of a side are.
    const auto halved = [](QSize s) { return QSize(s.width() / 2, s.height() / 2); };
    const vv::Bitmap half = vv::Bitmap::fromFileForDisplay(path, path, halved, halved);
    // A JPEG XL is decoded whole (its decoder does not scale), the others at the half asked.
    QCOMPARE(half.size(), format == u"jxl" ? expected.size() : halved(expected.size()));
    QCOMPARE(half.fullSize(), expected.size());
    for (const vv::Bitmap *reduced : {&thumbnail, &half}) {
        const QString differ = centresDiffer(reduced->image(), expected, 2 * kTolerance);
        QVERIFY2(differ.isEmpty(), qPrintable(QStringLiteral("reduced to %1x%2: %3")
                                                  .arg(reduced->width())
                                                  .arg(reduced->height())
                                                  .arg(differ)));
    }
    if (kind == u"icc") {
        // The profile matters: the numbers as stored are far from the picture shown.
        const std::array<QRgb, 4> stored = kOpaque, want = centres(expected);
        bool differs = false;
        for (int i = 0; i < 4; ++i)
            differs = differs || !near(stored[i], want[i], 2 * kTolerance);
        QVERIFY(differs);
    }
}

void TstImageFormats::knownByContentAndName_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("reported");
    QTest::newRow("heic") << QStringLiteral("heic") << QStringLiteral("a.heic")
                          << QByteArray("heif");
    QTest::newRow("heic named .heif")
        << QStringLiteral("heic") << QStringLiteral("a.heif") << QByteArray("heif");
    QTest::newRow("avif") << QStringLiteral("avif") << QStringLiteral("a.avif")
                          << QByteArray("avif");
    QTest::newRow("jxl") << QStringLiteral("jxl") << QStringLiteral("a.jxl") << QByteArray("jxl");
    QTest::newRow("avif named .jpg")
        << QStringLiteral("avif") << QStringLiteral("b.jpg") << QByteArray("avif");
    QTest::newRow("jxl without extension")
        << QStringLiteral("jxl") << QStringLiteral("picture") << QByteArray("jxl");
}

void TstImageFormats::knownByContentAndName()
{
    QFETCH(QString, format);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, reported);
    QImage expected;
    QString problem;
    const QString encoded = fixture(format, QStringLiteral("plain"), &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString path = tmp.filePath(QStringLiteral("named-") + fileName);
    QVERIFY(writeFile(path, readFile(encoded)));
    QCOMPARE(QImageReader(path).format(), reported);
    QCOMPARE(vv::Bitmap::fromFile(path).size(), kSize);
    QVERIFY(QImageReader::supportedImageFormats().contains(reported));
}

// A HEIF file is known by every brand its 'ftyp' names, and shown when libheif decodes its
// primary picture: cameras and phones write mif1 first, others heix, msf1 for a file that holds
// a sequence beside its still picture, avis for an animated AVIF with one.
void TstImageFormats::knownByItsBrands_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("major");
    QTest::addColumn<QByteArrayList>("compatible"); // as many as the encoder wrote
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("reported");
    const auto row = [](const char *name, const char *format, const char *major,
                        const QByteArrayList &compatible, const char *fileName,
                        const char *reported) {
        QTest::newRow(name) << QString::fromLatin1(format) << QByteArray(major) << compatible
                            << QString::fromLatin1(fileName) << QByteArray(reported);
    };
    row("heic first", "heic", "heic", {"mif1", "heic", "miaf"}, "a.heic", "heif");
    row("mif1 first", "heic", "mif1", {"mif1", "heic", "miaf"}, "a.heic", "heif");
    row("mif1 alone", "heic", "mif1", {"mif1", "miaf", "iso8"}, "a.heif", "heif");
    row("heix", "heic", "heix", {"mif1", "heix", "miaf"}, "a.heic", "heif");
    row("mif2", "heic", "mif2", {"mif2", "mif1", "heic"}, "a.heif", "heif");
    row("msf1 with a still", "heic", "msf1", {"msf1", "mif1", "heic"}, "a.heic", "heif");
    row("avif", "avif", "avif", {"avif", "mif1", "miaf", "MA1A"}, "a.avif", "avif");
    row("avis with a still", "avif", "avis", {"avis", "avif", "msf1", "mif1"}, "a.avifs", "avif");
    row("mif1 before avif", "avif", "mif1", {"mif1", "avif", "miaf", "MA1A"}, "a.avif", "avif");
}

void TstImageFormats::knownByItsBrands()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, major);
    QFETCH(QByteArrayList, compatible);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, reported);
    QImage expected;
    QString problem;
    const QString encoded = fixture(format, QStringLiteral("plain"), &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QByteArray bytes = vvtest::heif::withBrands(readFile(encoded), major, compatible);
    QVERIFY(!bytes.isEmpty());
    const QString path =
        tmp.filePath(QString::fromLatin1(QTest::currentDataTag()) + u'-' + fileName);
    QVERIFY(writeFile(path, bytes));
    vvtest::saveSeed(decodeTarget(format).constData(), bytes);
    QCOMPARE(QImageReader(path).format(), reported);
    const vv::Bitmap bitmap = vv::Bitmap::fromFile(path);
    QCOMPARE(bitmap.size(), kSize);
    const QString differ = centresDiffer(bitmap.image(), expected, 10);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

// A HEIF file libheif cannot show is refused with a message that says why, naming it, for the
// picture as for its thumbnail: one that holds picture sequences and no still picture, one whose
// picture is coded in a way libheif does not decode.
void TstImageFormats::unshowableHeifSaysWhy_data()
{
    using namespace vvtest::heif;
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray sequence = box("ftyp", QByteArray("msf1") + be(0, 4) + "msf1iso8hevc") +
                                box("moov", box("mvhd", be(0, 4) + QByteArray(96, '\0'))) +
                                box("mdat", QByteArray(64, '\0'));
    const QString stillMissing = QString::fromUtf8("静止画のない画像シーケンス");
    QTest::newRow("sequence only") << QStringLiteral("sequence.heic") << sequence << stillMissing;
    QTest::newRow("sequence only, .avifs")
        << QStringLiteral("sequence.avifs") << sequence << stillMissing;
    QImage expected;
    QString problem;
    const QString plain =
        fixture(QStringLiteral("heic"), QStringLiteral("plain"), &expected, &problem);
    QByteArray coded = readFile(plain);
    const qsizetype at = coded.indexOf("hvc1");
    if (problem.isEmpty() && at > 0)
        coded.replace(at, 4, "jpeg"); // the item's type, in its 'infe'
    QTest::newRow("JPEG-coded") << QStringLiteral("jpeg-coded.heic") << coded
                                << QString::fromUtf8("この符号化方式 (jpeg) の HEIF 画像には");
}

void TstImageFormats::unshowableHeifSaysWhy()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = tmp.filePath(fileName);
    QVERIFY(writeFile(path, bytes));
    vvtest::saveSeed("decode_heif", bytes);
    vvtest::expectRefusedBothWays(path, reason);
}

// Inputs the fuzzers found, each a file that once made the program fault: refused with an error
// that names the file, as a display decode and as a thumbnail.
void TstImageFormats::fuzzerFindsAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // A JPEG XL header whose size and extra channels overflowed the decode's peak figure.
    QTest::newRow("jxl claiming the largest sizes")
        << QStringLiteral("huge.jxl") << QByteArray::fromBase64("/wpOQGJ0eXBCcSEAEohICL/K/ygBAFA=");
}

void TstImageFormats::fuzzerFindsAreRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString path = tmp.filePath(name);
    QVERIFY(writeFile(path, bytes));
    for (const bool thumbnail : {false, true}) {
        const QString message = errorOf([&] {
            (void)(thumbnail ? vv::Bitmap::thumbnailFromFile(path, QSize(80, 80))
                             : vv::Bitmap::fromFileForDisplay(
                                   path, path, [](QSize) { return QSize(1920, 1080); }, {}));
        });
        QVERIFY2(message.contains(path), qPrintable(message));
    }
}

void TstImageFormats::cutShortIsRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("kept"); // the part of the file kept
    for (const char *format : {"heic", "avif", "jxl"})
        for (const double kept : {0.1, 0.5, 0.9})
            QTest::newRow(qPrintable(
                QStringLiteral("%1 %2%").arg(QString::fromLatin1(format)).arg(int(kept * 100))))
                << QString::fromLatin1(format) << kept;
}

void TstImageFormats::cutShortIsRefused()
{
    QFETCH(QString, format);
    QFETCH(double, kept);
    QImage expected;
    QString problem;
    const QString encoded = fixture(format, QStringLiteral("plain"), &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QByteArray whole = readFile(encoded);
    const QString path =
        tmp.filePath(QStringLiteral("cut-%1-%2.%3").arg(int(kept * 100)).arg(format, format));
    const QByteArray cut = whole.left(qsizetype(whole.size() * kept));
    QVERIFY(writeFile(path, cut));
    vvtest::saveSeed(decodeTarget(format).constData(), cut);
    vvtest::expectRefusedBothWays(path, QString::fromUtf8("を読み込めません"));
}

// An AVIF whose 'ispe' claims far more than its coded picture holds is the picture its data
// holds: that size before decoding, in full and reduced, never stretched to the claim.
void TstImageFormats::claimedSizeGivesWayToData()
{
    QImage expected;
    QString problem;
    const QString encoded =
        fixture(QStringLiteral("avif"), QStringLiteral("plain"), &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QByteArray bytes = vvtest::heif::withClaimedSize(readFile(encoded), QSize(30000, 30000));
    QVERIFY(!bytes.isEmpty());
    const QString path = tmp.filePath(QStringLiteral("claims-more.avif"));
    QVERIFY(writeFile(path, bytes));
    vvtest::saveSeed("decode_avif", bytes);
    QCOMPARE(QImageReader(path).size(), kSize);
    QCOMPARE(vv::Bitmap::fromFile(path).size(), kSize);
    const vv::Bitmap thumbnail = vv::Bitmap::thumbnailFromFile(path, QSize(32, 32));
    QCOMPARE(thumbnail.size(), QSize(32, 24));
    QCOMPARE(thumbnail.fullSize(), kSize);
    const vv::Bitmap shown = vv::Bitmap::fromFileForDisplay(
        path, path, [](QSize s) { return s / 2; }, [](QSize s) { return s / 2; });
    QCOMPARE(shown.size(), kSize / 2);
    QCOMPARE(shown.fullSize(), kSize);
    const QString differ = centresDiffer(shown.image(), expected, 20);
    QVERIFY2(differ.isEmpty(), qPrintable(differ));
}

// A picture whose decode would exceed the limit is refused by its declared size with the
// message every format gives, before a decoder allocates anything: by its pixels, and by all
// its decode holds at once beside them (the library's planes and frames), which the four bytes
// a pixel Qt counts leave out.
void TstImageFormats::tooLargeIsRefusedUnread()
{
    QImage picture(1024, 512, QImage::Format_RGB32);
    picture.fill(0xFF336699);
    const QString png = tmp.filePath(QStringLiteral("wide.png"));
    QVERIFY(picture.save(png));
    const QStringList files = {tmp.filePath(QStringLiteral("wide.heic")),
                               tmp.filePath(QStringLiteral("wide.avif")),
                               tmp.filePath(QStringLiteral("wide.jxl"))};
    QString problem =
        runTool(QStringLiteral("heif-enc"),
                {QStringLiteral("-q"), QStringLiteral("30"), png, QStringLiteral("-o"), files[0]});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = runTool(QStringLiteral("avifenc"),
                      {QStringLiteral("-s"), QStringLiteral("10"), png, files[1]});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem =
        runTool(QStringLiteral("cjxl"), {QStringLiteral("-e"), QStringLiteral("1"), png, files[2]});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // 2 MB of pixels against a limit of 1 MB, and against 3 MB, which the decode passes.
    {
        const struct Restore {
            int before;
            ~Restore() { QImageReader::setAllocationLimit(before); }
        } restore{QImageReader::allocationLimit()};
        for (const int megabytes : {1, 3}) {
            QImageReader::setAllocationLimit(megabytes);
            for (const QString &path : files) {
                const QString message = errorOf([&] { (void)vv::Bitmap::fromFile(path); });
                QVERIFY2(message.contains(path), qPrintable(message));
                QVERIFY2(message.contains(QString::fromUtf8("画像が大きすぎます (1024x512)")),
                         qPrintable(message));
                const QString thumbnail =
                    errorOf([&] { (void)vv::Bitmap::thumbnailFromFile(path, QSize(80, 80)); });
                QVERIFY2(thumbnail == message, qPrintable(thumbnail));
                // The handler refuses it too, when asked directly.
                QImageReader reader(path);
                QCOMPARE(reader.size(), QSize(1024, 512));
                QVERIFY(reader.read().isNull());
            }
        }
    }
    for (const QString &path : files)
        QCOMPARE(vv::Bitmap::fromFile(path).size(), QSize(1024, 512));
}

// A 1 KB HEIF file, found by the decode fuzz target, whose primary picture is a grid: its boxes
// call it 64x64, but the grid asks for a canvas of 1.6 GB, which the library allocated and
// filled before anything of ours could see that size. It is refused before that allocation:
// the process's peak memory stays where it was.
void TstImageFormats::largeCanvasIsRefusedUnallocated()
{
    static const char kHex[] =
        "0000001c6674797068656963000000006d696631686569636d6961660000037a6d6574610000000000000021"
        "68646c72000000000000000070696374000000000000000000000000000000000e7069746d00000000000200"
        "00001069646174000000000040003000000038696c6f6301000000444000020001000000000000039e000100"
        "000000000000f600020001000000000007000100000000000000080000003869696e66000000000002000000"
        "15696e66650200000100010000687663310000000015696e666502000000000200006772696400000002a569"
        "707270000002826970636f00000076687663430103700000000000000000001ef000fcfdf8f800000f032000"
        "01001840010c01ffff03700000030090000003000003001eba0240210001002a420101037000000300900000"
        "03000003001ea020810596eae4a6b9b8101030200000030020222103000000000100064401c173c089000000"
        "14697370650000000000000040000000400000001469737065000000000000004000006730000001cc636f6c"
        "7270726f66000001c000000000024000006d6e74725247422058595a20000000000000000000000000616373"
        "70000000000000000000000000000000000000000000000000000000010000f6d6000100000000d34d656d46"
        "7265650000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000097258595a000000f0000000146758595a00000104000000146258595a0000011800000014777470"
        "740000012c0000001463707274000001400000000c725452430000014c00000010675452430000014c000000"
        "106254524300004c0001000010646573630000015c0000006458595a200000000000009c1700004fa4000004"
        "fc58595a20000000000000388c0000a0687663319658595a2000000000000026340000102f0000bead58595a"
        "20000000000000f34f00010000000116c274657874000000004e2f4100706172610000000000000000000233"
        "0064657363000000000000000a41646f62652052474200000000000000000000000000000000000000000000"
        "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000000000000107069786900000000030808080000001b69706d6100000000000000"
        "0200010281020002030384850000001a69726566000000000000000e64696d67000200010001000000fe6d64"
        "6174000000f22801af06b8641233fe7cffffff2457e87f428076ea34fbc858ecdfaeff7df89adfffea2bea01"
        "f87726e859611bf82ac4fed37acbb357f9ac8d6348fdff92600a8ca1cea7283d363602569f713b33e84fdffc"
        "576fff9607c121984f077f8df9ffed1f58f59501bde90237f854c707fb8216f3597de62e2fd9463b1c7b1bf8"
        "c1f56f8d4fd3bfd5fd1bcaa3036f62dc03873c7002909e8c8de57b6b3dc24ea20513d7905300f3e9e83ea801"
        "6783ffffffffffffffffffffc06f23aec0a3ff27d0950cc24b4bd382f8a7e5c245d9a88ffb555439524666e6"
        "a19ff14dc0a2cef0e99da4ae509585309aa10a5d89b3fb8b1ff92b0513308393f3a9563be864d9";
    const QString path = tmp.filePath(QStringLiteral("grid_canvas.heic"));
    QVERIFY(vvtest::writeAll(path, QByteArray::fromHex(kHex)));
    const int before = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(64);
#ifdef __linux__
    const qint64 peakBefore = vvtest::peakResidentKb();
#endif
    const QString message = errorOf([&] { (void)vv::Bitmap::fromFile(path); });
#ifdef __linux__
    const qint64 grown = vvtest::peakResidentKb() - peakBefore;
#endif
    QImageReader::setAllocationLimit(before);
    QVERIFY2(message.contains(path), qPrintable(message));
#ifdef __linux__
    if (peakBefore >= 0)
        QVERIFY2(grown < 256 * 1024,
                 qPrintable(QString::number(grown) + QStringLiteral(" kB more at peak")));
#endif
}

// A HEIC of a few kilobytes whose grid names one 640x400 tile 4000 times over, a canvas of
// 32000x32000: its canvas and the RGBA picture made from it would pass an 8 GB machine's bound
// of 4 GB, though its pixels at four bytes do not. It is refused with the message every format
// gives before libheif allocates anything; the same grid of four tiles shows.
void TstImageFormats::gridOfOneTileIsRefusedUnallocated()
{
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(0xFF336699);
    const QString png = tmp.filePath(QStringLiteral("tile.png"));
    const QString heic = tmp.filePath(QStringLiteral("tile.heic"));
    QVERIFY(picture.save(png));
    const QString problem =
        runTool(QStringLiteral("heif-enc"),
                {QStringLiteral("-q"), QStringLiteral("30"), png, QStringLiteral("-o"), heic});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const std::optional<vvtest::heif::Coded> tile = vvtest::heif::codedPicture(readFile(heic));
    QVERIFY(tile);

    const QString four = tmp.filePath(QStringLiteral("grid-four.heic"));
    QVERIFY(vvtest::writeAll(four, vvtest::heif::gridOfOneTile(*tile, 2, 2, QSize(1280, 800))));
    const vv::Bitmap shown = vv::Bitmap::fromFile(four);
    QCOMPARE(shown.size(), QSize(1280, 800));
    QVERIFY(near(shown.image().pixel(960, 600), 0xFF336699, 10));

    const QByteArray bytes = vvtest::heif::gridOfOneTile(*tile, 50, 80, QSize(32000, 32000));
    QVERIFY(bytes.size() < 32 * 1024);
    const QString path = tmp.filePath(QStringLiteral("grid-4000.heic"));
    QVERIFY(vvtest::writeAll(path, bytes));
    const struct Restore {
        int before;
        ~Restore() { QImageReader::setAllocationLimit(before); }
    } restore{QImageReader::allocationLimit()};
    QImageReader::setAllocationLimit(4096);
#ifdef __linux__
    const qint64 peakBefore = vvtest::peakResidentKb();
#endif
    for (const bool thumbnail : {false, true}) {
        const QString message = errorOf([&] {
            (void)(thumbnail ? vv::Bitmap::thumbnailFromFile(path, QSize(80, 80))
                             : vv::Bitmap::fromFile(path));
        });
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(QString::fromUtf8("画像が大きすぎます (32000x32000)")),
                 qPrintable(message));
    }
    // Asked directly, the handler refuses it too.
    QVERIFY(QImageReader(path).read().isNull());
#ifdef __linux__
    const qint64 grown = vvtest::peakResidentKb() - peakBefore;
    if (peakBefore >= 0)
        QVERIFY2(grown < 256 * 1024,
                 qPrintable(QString::number(grown) + QStringLiteral(" kB more at peak")));
#endif
}

// A HEIF file whose own thumbnail shows another picture than the file's primary one: the
// thumbnail is what a thumbnail shows, the primary picture what the picture shows, at any size.
void TstImageFormats::ownThumbnailServesThumbnailsOnly()
{
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(0xFFC82828);
    QImage thumbnail(400, 300, QImage::Format_RGB32);
    thumbnail.fill(0xFF28B43C);
    const QString path = tmp.filePath(QStringLiteral("with-thumbnail.heic"));
    const QString problem = writeHeic(path, picture, heif_orientation_normal, thumbnail, 160);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    vvtest::saveSeed("decode_heif", readFile(path));
    const auto centre = [](const vv::Bitmap &b) {
        return b.image().pixel(b.width() / 2, b.height() / 2);
    };

    const vv::Bitmap thumb = vv::Bitmap::thumbnailFromFile(path, QSize(80, 80));
    QCOMPARE(thumb.size(), QSize(80, 60));
    QVERIFY2(near(centre(thumb), 0xFF28B43C, 10), qPrintable(QString::number(centre(thumb), 16)));
    // Larger than the thumbnail: decoded from the picture itself.
    const vv::Bitmap big = vv::Bitmap::thumbnailFromFile(path, QSize(200, 200));
    QCOMPARE(big.size(), QSize(200, 150));
    QVERIFY(near(centre(big), 0xFFC82828, 10));

    QVERIFY(near(centre(vv::Bitmap::fromFile(path)), 0xFFC82828, 10));
    // Decoded for a small panel, the picture is still the primary one.
    const vv::Bitmap shown =
        vv::Bitmap::fromFileForDisplay(path, path, [](QSize) { return QSize(60, 45); });
    QCOMPARE(shown.fullSize(), QSize(400, 300));
    QVERIFY(near(centre(shown), 0xFFC82828, 10));
    // A reader that asks for the picture at full quality never gets the thumbnail.
    QImageReader reader(path);
    reader.setScaledSize(QSize(80, 60));
    QVERIFY(near(reader.read().pixel(40, 30), 0xFFC82828, 10));
    QImageReader preview(path);
    preview.setScaledSize(QSize(80, 60));
    preview.setQuality(vv::kPreviewQuality);
    QVERIFY(near(preview.read().pixel(40, 30), 0xFF28B43C, 10));
}

// An AVIF whose colour box the library reads but reports unusable: the profile it handed over
// is freed all the same (the leak checker of the sanitizer build fails the run otherwise), and
// the file either shows or gives the error naming it.
void TstImageFormats::unusableColourBoxHoldsNothing()
{
    const QByteArray bytes =
        QByteArray::fromBase64("AAAAIGZ0eXBhdmlmAAAAAGF2aWZtaWYxbWlhZk1BMUEAAAK/"
                               "bWV0YQAAAAAAAAAoaGRscgAAAAAAAAAAcGljdAAAAAAAAAAA"
                               "AAAAAGxpYmF2aWYAAAAADnBpdG0AAAAAAAEAAAAeaWxvYwAAAABEAAABAAEAAAABAAA"
                               "C5wAAAGAAAAAoaWluZgAAAAAAAQAA"
                               "ABppbmZlAgAAAAABAABhdjAxQ29sb3IAAAACN2lwcnAAAAIXaXBjbwAAABRpc3BlAAA"
                               "AAAAAAEAAAAAwAAAAEHBpeGkAAAAA"
                               "AwgICAAAAAxhdjFDgSAAAAAAAcxjb2x8cHJvZgAAAcAAAAAAAkAAAG1udHJSR0IgWFl"
                               "aIAAAAAAAAAAAAAAAAGFjc3AAAAAA"
                               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAABAAD21gABAAAAANMtUXQGBAAAAAAAAAAAAAA"
                               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                               "AAAAAAAAAAAAAAAAAAAACXJYWVoAAADwAAAAFGdYWVoAAAEEAAAAFGJYWVoAAAEYAAA"
                               "AFHd0cHQAAAEsAAAAFGNwcnQAAAFA"
                               "AAAADHJUUkMAAAFMAAAAEGdUUkMAAAFMAAAAEGJUUkMAAAFMAAAAEGRlc2MAAAFcAAA"
                               "AZFhZWiAAAAAAAACcFwAAT6QAAAT8"
                               "WFlaIAAAAAAAADSMAACgLAAAD5ZZAAAAIABYAABaJjQAABAvAAC+"
                               "rVhZWiAAAAAAAADzTwABAAAAARbCdGV4dAAAAABOL0EA"
                               "cGFyYQAAAAAAAAAAAAIzAGRlc2MAAAAAAAAACkFkb2JlIFJHQgAAAAAAAAAAAAAAAAA"
                               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                               "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAATY29"
                               "scm5jbHgBAgACAAaAAAAAGGlwbWEA"
                               "AAAAAAAAAQABBQECgwQFAAAAaG1kYXQSAAoJOBV/"
                               "vYQICBpAMlFEUAAAENmKPA9wwr05eKvn8vTOJqX8x3L7bwCzdFIke1iO"
                               "fOe+8bLu5kt/ShV4Km2VrUlJnVFKXO9qE0z4nJCmwgIsKKgiGBxqjWpov5ORaUA=");
    const QString path = tmp.filePath(QStringLiteral("odd-colour.avif"));
    QVERIFY(writeFile(path, bytes));
    const QString message = errorOf([&] { (void)vv::Bitmap::fromFile(path); });
    QVERIFY2(message.isNull() || message.contains(path), qPrintable(message));
}

// libheif's decode of the file, transforms applied, as premultiplied RGBA with the file's bits
// brought down to 8 as the HEIF reader brings them.
QImage heifDecodeOf(const QString &path)
{
    HeifPtr<heif_context> context(heif_context_alloc());
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle *handleRaw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handleRaw).code != heif_error_Ok)
        return {};
    HeifPtr<heif_image_handle> handle(handleRaw);
    heif_decoding_options *options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image *decodedRaw = nullptr;
    const heif_error error = heif_decode_image(handle.get(), &decodedRaw, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGBA, options);
    heif_decoding_options_free(options);
    if (error.code != heif_error_Ok)
        return {};
    HeifPtr<heif_image> decoded(decodedRaw);
    int stride = 0;
    const uint8_t *plane =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    QImage out(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), plane + qsizetype(y) * stride, size_t(w) * 4);
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle.get());
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle.get())),
                       Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            out.setColorSpace(QColorSpace::fromIccProfile(icc));
    }
    return out.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// The largest difference of a channel between two pictures of one size where the second is
// flat (a pixel like its neighbours two pixels away), and where it is: where colours meet, each
// library upsamples 4:2:0 chroma its own way.
std::pair<int, QPoint> largestDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const auto flat = [&](int px, int py) {
        const uchar *at = y.constScanLine(py) + px * 4;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int qx = std::clamp(px + dx, 0, y.width() - 1);
                const int qy = std::clamp(py + dy, 0, y.height() - 1);
                const uchar *near = y.constScanLine(qy) + qx * 4;
                for (int c = 0; c < 4; ++c)
                    if (qAbs(int(near[c]) - int(at[c])) > 16)
                        return false;
            }
        return true;
    };
    std::pair<int, QPoint> most{0, {}};
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i) {
            const int d = qAbs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i]));
            if (d > most.first && flat(i / 4, row))
                most = {d, QPoint(i / 4, row)};
        }
    return most;
}

// Each pixel the average of a square of two by two of the picture's.
QImage halvedByAverage(const QImage &picture)
{
    const QImage from = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage out(from.width() / 2, from.height() / 2, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width() * 4; ++x) {
            const int c = x % 4, p = x / 4;
            const uchar *top = from.constScanLine(2 * y), *bottom = from.constScanLine(2 * y + 1);
            out.scanLine(y)[x] = uchar((top[8 * p + c] + top[8 * p + 4 + c] + bottom[8 * p + c] +
                                        bottom[8 * p + 4 + c] + 2) /
                                       4);
        }
    return out;
}

// An AVIF of every kind avifenc writes is the picture libheif decodes of it, pixel for pixel
// within the rounding of two YUV conversions; its colour profile is the one libheif's reading
// attaches.
void TstImageFormats::avifAsTheHeifReaderShowsIt_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("halved"); // asked for at half its size
    for (const char *kind : {"plain", "alpha", "orientation", "10-bit", "12-bit", "icc", "odd size",
                             "mirrored", "cropped", "cropped+rotated+mirrored", "listed cropped"})
        QTest::newRow(kind) << QString::fromLatin1(kind) << false;
    // Taller than the rows converted at a time, halved as it is converted: where one strip
    // meets the next, the rows are what the whole picture's conversion makes of them.
    QTest::newRow("bands 4:2:0 halved") << QStringLiteral("bands") << true;
}

void TstImageFormats::avifAsTheHeifReaderShowsIt()
{
    QFETCH(QString, kind);
    QFETCH(bool, halved);
    QImage expected;
    QString problem;
    const QString path = fixture(QStringLiteral("avif"), kind, &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QImage theirs = heifDecodeOf(path);
    QVERIFY(!theirs.isNull());
    QImageReader reader(path);
    if (halved) {
        // Against our own decode of the whole, halved: the same conversion, a strip at a time.
        reader.setScaledSize(theirs.size() / 2);
        const QImage ours = reader.read();
        const QImage whole = QImageReader(path).read();
        QVERIFY(!ours.isNull() && !whole.isNull());
        const QImage want = halvedByAverage(whole);
        QCOMPARE(ours.size(), want.size());
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                QVERIFY2(near(ours.pixel(x, y), want.pixel(x, y), 1),
                         qPrintable(QStringLiteral("at %1,%2: %3, want %4")
                                        .arg(x)
                                        .arg(y)
                                        .arg(ours.pixel(x, y), 0, 16)
                                        .arg(want.pixel(x, y), 0, 16)));
        return;
    }
    const QImage ours = reader.read();
    QVERIFY2(!ours.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(ours.size(), theirs.size());
    const auto [most, where] = largestDifference(ours, theirs);
    // The two convert YUV to RGB each in their own way: a level or two apart, and a few more
    // where chroma is upsampled across the quarters' edges.
    constexpr int kTolerance = 12;
    QVERIFY2(
        most <= kTolerance,
        qPrintable(
            QStringLiteral("%1 levels apart at %2,%3").arg(most).arg(where.x()).arg(where.y())));
    // An ICC profile is attached as libheif hands it over; the nclx boxes avifenc writes
    // name sRGB.
    if (theirs.colorSpace().isValid())
        QCOMPARE(ours.colorSpace(), theirs.colorSpace());
    else
        QCOMPARE(ours.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

// An AVIF whose coded data is damaged is refused with a message naming the file, as any
// picture that cannot be read.
void TstImageFormats::damagedAvifIsRefused_data()
{
    QTest::addColumn<int>("from"); // where the damage starts, as a part of the coded data
    QTest::newRow("sequence header") << 0;
    // The decoder takes a damaged frame as it is; its configuration damaged, the file is
    // neither libavif's nor libheif's.
    QTest::newRow("configuration") << -1;
}

void TstImageFormats::damagedAvifIsRefused()
{
    QFETCH(int, from);
    QImage expected;
    QString problem;
    const QString encoded =
        fixture(QStringLiteral("avif"), QStringLiteral("plain"), &expected, &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QByteArray bytes = readFile(encoded);
    const qsizetype mdat = bytes.lastIndexOf("mdat");
    QVERIFY(mdat > 0);
    if (from >= 0) {
        const qsizetype coded = mdat + 4, length = bytes.size() - coded;
        for (qsizetype i = coded + length * from / 100; i < bytes.size(); ++i)
            bytes[i] = char(0xFF);
    } else {
        const qsizetype av1C = bytes.indexOf("av1C");
        QVERIFY(av1C > 0);
        for (qsizetype i = av1C + 4; i < av1C + 8; ++i)
            bytes[i] = char(0xFF);
    }
    const QString path = tmp.filePath(QStringLiteral("damaged-%1.avif").arg(from));
    QVERIFY(writeFile(path, bytes));
    vvtest::saveSeed("decode_avif", bytes);
    vvtest::expectRefusedBothWays(path, QString::fromUtf8("を読み込めません"));
}

// A 12 MP AVIF shown on a 1080-line screen holds, beside the decoder's frame, no more than
// twice the picture shown: it is scaled as its rows are converted, never held whole in RGB.
void TstImageFormats::largeAvifShownHoldsLittle()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers' allocators hold what is freed, and their shadow counts");
#endif
    const QSize size(4000, 3000);
    QImage source(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(source.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xFF);
    }
    const QString path = tmp.filePath(QStringLiteral("large.avif"));
    QString problem = vvtest::encodePicture(
        source, path,
        {QStringLiteral("-y"), QStringLiteral("420"), QStringLiteral("-s"), QStringLiteral("10")});
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    source = QImage();
    // The peak is counted from here: what the process holds now, once the module is loaded.
    (void)QImageReader(path).size();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QSKIP("the system does not let the peak be counted afresh");
    clear.close();
    const qint64 beforeKb = vvtest::peakResidentKb();
    const QSize screen(1920, 1080);
    const auto fit = [&](QSize s) { return s.scaled(screen, Qt::KeepAspectRatio); };
    const vv::Bitmap shown = vv::Bitmap::fromFileForDisplay(path, path, fit, fit);
    const qint64 grownKb = vvtest::peakResidentKb() - beforeKb;
    QVERIFY(shown.width() <= size.width() / 2);
    QCOMPARE(shown.fullSize(), size);
    const qint64 picture = qint64(shown.width()) * shown.height() * 4;
    const qint64 frame = qint64(size.width()) * size.height() * 3 / 2; // 8-bit 4:2:0
    // The file, the libraries' tables and the threads' stacks besides.
    const qint64 besides = QFileInfo(path).size() + 8 * 1024 * 1024;
    const qint64 bound = 2 * picture + frame + besides;
    QVERIFY2(
        grownKb * 1024 <= bound,
        qPrintable(QStringLiteral("grew %1 MB, bound %2 MB").arg(grownKb / 1024).arg(bound >> 20)));
}

QTEST_MAIN(TstImageFormats)
#include "tst_imageformats.moc"
