// Bitmap: decoding by content with the EXIF turn, refusals that name the file, the allocation
// bound and the decode budget every decode shares, thumbnails, exact quarter turns, smooth
// drawing and saving by extension.

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/DecodeBudget.h"
#include "platform/picture/JpegMarkers.h"
#include "platform/picture/PixelMemory.h"
#include "support/Checks.h"
#include "support/Files.h"
#include "support/JpegFixture.h"
#include "support/Seeds.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using vvtest::crc32Of;
using vvtest::errorOf;
using vvtest::withOrientation;

// With an odd width the right half gets the extra column: of 5 columns, 2 are left and 3 right.
// The temporary painter ends with its statement, so the image is no longer being painted on when
// it is returned. RGB32 holds no transparency, so a clear half cannot be made here.
QImage halves(QSize size, QRgb left, QRgb right)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    QPainter(&image).fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(),
                              QColor::fromRgb(right));
    return image;
}

// Each channel is compared on its own and alpha counts like the colours, so a transparent pixel
// does not pass for an opaque one of the same colour.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Writes the lowest bytes of value, highest first: 0x1234 in 4 bytes is 00 00 12 34 and in 2 bytes
// 12 34. Higher bytes that do not fit are dropped without notice, so the caller picks a wide
// enough count.
QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A minimal ICC profile of a grey display whose tone curve is a pure power (gamma in 8.8 fixed
// point): a header, the white point and the grey tone curve.
QByteArray greyProfile(quint16 gamma)
{
    // The three coordinates are 16.16 fixed point: 0xF6D6 / 65536 is 0.9642, 0x10000 is 1 and
    // 0xD32D / 65536 is 0.8249.
    const QByteArray d50 = bigEndian(0xF6D6, 4) + bigEndian(0x10000, 4) + bigEndian(0xD32D, 4);
    const QByteArray wtpt = QByteArray("XYZ ") + QByteArray(4, '\0') + d50;
    // A curve with a count of 1 holds a single gamma instead of a table of samples. The two zeros
    // at the end bring the tag from 14 to 16 bytes, a multiple of four.
    const QByteArray kTRC = QByteArray("curv") + QByteArray(4, '\0') + bigEndian(1, 4) +
                            bigEndian(gamma, 2) + QByteArray(2, '\0');
    // The tag table is a 4-byte count and two entries of 12 bytes (name, offset, size), 28 in all.
    // Offsets count from the start of the profile, so the white point is at 128 + 28 = 156 and the
    // curve, 20 bytes later, at 176. A further tag would change all of these.
    const int tableSize = 4 + 2 * 12;
    const QByteArray table = bigEndian(2, 4) + "wtpt" + bigEndian(128 + tableSize, 4) +
                             bigEndian(quint32(wtpt.size()), 4) + "kTRC" +
                             bigEndian(quint32(128 + tableSize + wtpt.size()), 4) +
                             bigEndian(quint32(kTRC.size()), 4);
    const quint32 size = quint32(128 + table.size() + wtpt.size() + kTRC.size());
    QByteArray header = bigEndian(size, 4) + QByteArray(4, '\0') + bigEndian(0x04300000, 4) +
                        "mntrGRAYXYZ " + QByteArray(12, '\0') + "acsp";
    // The fields before this make 40 bytes. The padding is computed from the current length to put
    // the white point at byte 68, and the next line fills the header up to its fixed 128 bytes.
    header += QByteArray(68 - header.size(), '\0') + d50;
    header += QByteArray(128 - header.size(), '\0');
    return header + table + wtpt + kTRC;
}

// The length counts the data alone, while the checksum covers the type and the data. A decoder
// that checks either would otherwise refuse the chunk for the wrong reason.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size()), 4) + type + data + bigEndian(crc32Of(type + data), 4);
}

// A PNG of a few dozen bytes whose header claims width x height RGBA pixels, followed by the
// start of its pixel data as any decoder expects.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The length 5 is given because the literal contains zero bytes, at which a plain C string
    // would end.
    const QByteArray header =
        bigEndian(width, 4) + bigEndian(height, 4) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // qCompress puts a 4-byte length of its own before the zlib stream; a PNG has no place for it,
    // so it is cut off.
    const QByteArray pixels = qCompress(QByteArray(16, '\0')).mid(4); // a bare zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", pixels) + pngChunk("IEND", {});
}

// Encodes into memory so that a test can cut, extend or rename the bytes before they reach a file.
// A failure ends the whole program through qFatal, since no test could go on without its input.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("cannot encode %s", format);
    return bytes;
}

// Opening for writing empties an existing file, so rows that share a file name replace each
// other's content. A write shorter than bytes counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A JPEG written progressively: libjpeg's usual script of a few scans.
QByteArray progressiveJpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        qFatal("cannot encode a progressive JPEG");
    return bytes;
}

// The length field counts its own two bytes but not the marker: a payload of 7 bytes is announced
// as 9. Two bytes hold at most 65535, so the payload must not exceed 65533 bytes.
QByteArray jpegSegment(quint8 code, const QByteArray &payload)
{
    return QByteArray(1, char(0xFF)) + char(code) + bigEndian(quint32(payload.size() + 2), 2) +
           payload;
}

// The markers of a progressive grey JPEG of 8x8 with scans start-of-scan segments, each
// followed by a little coded data; not decodable, only walkable.
QByteArray jpegOfScans(int scans)
{
    QByteArray out = QByteArray::fromHex("FFD8");
    out += jpegSegment(0xC2, QByteArray::fromHex("080008000801011100"));
    // The coded bytes contain no 0xFF, so a walker finds no marker in them before the next
    // segment. That makes the number of scans exactly the argument.
    for (int i = 0; i < scans; ++i)
        out += jpegSegment(0xDA, QByteArray::fromHex("01010000003F00")) +
               QByteArray::fromHex("12345678");
    return out + QByteArray::fromHex("FFD9");
}

// A picture with every pixel distinct, so any misplaced pixel shows.
QImage numbered(int width, int height)
{
    // Red tells the column and green the row. Blue wraps past 255 in larger pictures, as qRgba
    // keeps the low eight bits, but up to 64x64 red and green already identify each pixel. Red
    // stays within a byte up to 246 columns and green up to 236 rows.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(10 + x, 20 + y, 30 + x * height + y, 255));
    return image;
}

// The bytes are alpha, red, green, blue from the top, as in QRgb. kClear has zero colour as well
// as zero alpha, which near() compares too.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kClear = 0x00000000;

// A picture file the unit tests decode is a seed of the display decode's fuzz target for its
// format, named as the reader names the format it finds in the content.
void keepAsDecoderSeed(const QByteArray &bytes)
{
    // The data is set before the buffer is opened, as QBuffer refuses it afterwards. A PNG is kept
    // under decode_png; content in which no reader recognises a format is left out.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!format.isEmpty())
        vvtest::saveSeed(("decode_" + format).constData(), bytes);
}

// A file that cannot be opened is passed over without failing, since the seed is a by-product and
// the test itself checks the file.
void keepFileAsDecoderSeed(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        keepAsDecoderSeed(file.readAll());
}

// Writes image to path with Qt's encoder for format; tune sets the encoder's options.
bool writeWithQt(const QImage &image, const QString &path, const char *format,
                 const std::function<void(QImageWriter &)> &tune = {})
{
    // The format is given explicitly, so the extension of path does not choose the encoder. An
    // empty tune must be skipped: calling an empty std::function throws.
    QImageWriter writer(path, format);
    if (tune)
        tune(writer);
    return writer.write(image);
}

// Writes image to path through ImageMagick, with its options before the output name (which may
// carry a coder prefix, "BMP3:..."). Encodings Qt's own encoders do not write: interlaced and
// animated pictures, run-length and 16-bit BMP, CMYK, tiled and compressed TIFF.
bool writeWithMagick(const QImage &image, const QString &path, const QStringList &options,
                     const QString &coder = {}, const QImage &second = {})
{
    // The picture is handed over as PNG, which is lossless, so a colour shift found later comes
    // from the encoding under test. The temporary names are built from path and stay apart as long
    // as the output names do.
    const QString source = path + QStringLiteral(".source.png");
    const QString secondSource = path + QStringLiteral(".second.png");
    if (!image.save(source) || (!second.isNull() && !second.save(secondSource)))
        return false;
    QStringList args = options;
    // The order on the command line is input, second input if there is one, options, output. The
    // options thus apply to pictures already read, and the second picture goes in at index 1 to
    // become the second frame.
    args.prepend(source);
    if (!second.isNull())
        args.insert(1, secondSource);
    args << (coder.isEmpty() ? path : coder + u':' + path);
    QProcess convert;
    convert.start(QStringLiteral("/usr/bin/convert"), args);
    // waitForFinished is false both when the program could not be started and when it ran longer
    // than 60 seconds. Only after a normal exit does the exit code mean anything, hence the order
    // of the three checks.
    const bool ok = convert.waitForFinished(60000) &&
                    convert.exitStatus() == QProcess::NormalExit && convert.exitCode() == 0;
    if (!ok)
        qWarning("convert %s: %s", qPrintable(args.join(u' ')),
                 convert.readAllStandardError().constData());
    QFile::remove(source);
    QFile::remove(secondSource);
    return ok;
}

// The value is 64 bits wide so that a count of 8 stays defined: the last shift is then by 56,
// which a 32-bit value would not allow.
QByteArray littleEndian(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// A run-length BMP of 8-bit indices into a palette of blue and red, every line coded as row
// (runs of "count, index") and ended with a line end, which leaves the rest of the line unset.
QByteArray runLengthBmp(QSize size, const QByteArray &row)
{
    // Each line is the same, so the bottom-up order in which a BMP stores its lines makes no
    // difference to the picture.
    QByteArray data;
    for (int y = 0; y < size.height(); ++y)
        data += row + QByteArray("\x00\x00", 2);
    data += QByteArray("\x00\x01", 2); // end of picture
    const QByteArray palette = QByteArray::fromHex("ff000000"
                                                   "0000ff00");
    // The pixel data starts after the 14-byte file header, the 40-byte info header and the 8-byte
    // palette, at byte 62. The file size written below is this offset plus the coded data.
    const quint32 offset = 14 + 40 + quint32(palette.size());
    const QByteArray info = littleEndian(40, 4) + littleEndian(quint32(size.width()), 4) +
                            littleEndian(quint32(size.height()), 4) + littleEndian(1, 2) +
                            littleEndian(8, 2) + littleEndian(1, 4) +
                            littleEndian(quint32(data.size()), 4) + littleEndian(0, 8) +
                            littleEndian(2, 4) + littleEndian(0, 4);
    return "BM" + littleEndian(offset + quint32(data.size()), 4) + littleEndian(0, 4) +
           littleEndian(offset, 4) + info + palette + data;
}

// One kind of picture file: how it is written from a picture of two halves, left and right.
struct PictureKind {
    // The name labels the test row. Several kinds share a fileName, so the test that writes the
    // file has to add something unique to it.
    const char *name;
    const char *fileName;
    QRgb left, right;
    // The pixel format the drawn picture is converted to before it is written; it steers which
    // variant Qt's encoders produce, for instance a palette from an indexed image.
    QImage::Format source;
    int tolerance; // lossy encoders and palettes move colours a little
    // Returns false when the file could not be written, which fails the row before any decoding is
    // tried.
    std::function<bool(const QImage &, const QString &)> write;
};

// Every format the viewer reads, in the encodings that occur in the wild.
const std::vector<PictureKind> &pictureKinds()
{
    using W = QImageWriter;
    // Both helpers return closures that capture by value. The closures are stored in the static
    // list and run long after this call has returned, so a captured reference to tune or options
    // would dangle.
    const auto qt = [](const char *format, std::function<void(W &)> tune = {}) {
        return [=](const QImage &image, const QString &path) {
            return writeWithQt(image, path, format, tune);
        };
    };
    const auto magick = [](QStringList options, QString coder = {}) {
        return [=](const QImage &image, const QString &path) {
            return writeWithMagick(image, path, options, coder);
        };
    };
    const auto S = [](const char *text) { return QString::fromLatin1(text); };
    const QImage::Format rgb = QImage::Format_RGB32, argb = QImage::Format_ARGB32,
                         grey = QImage::Format_Grayscale8, mono = QImage::Format_Mono,
                         indexed = QImage::Format_Indexed8, deep = QImage::Format_RGBA64;
    // Built on the first call and kept until the program ends, so references into it stay valid
    // and an index means the same kind in the data function and in the test.
    static const std::vector<PictureKind> kinds = {
        {"png rgb", "k.png", kRed, kBlue, rgb, 0, qt("png")},
        {"png alpha", "k.png", kRed, kClear, argb, 0, qt("png")},
        {"png palette", "k.png", kRed, kBlue, indexed, 0, qt("png")},
        {"png grey", "k.png", kBlack, kWhite, grey, 0, qt("png")},
        {"png one bit", "k.png", kBlack, kWhite, mono, 0, qt("png")},
        {"png 16 bits", "k.png", kRed, kClear, deep, 0, qt("png")},
        {"png interlaced", "k.png", kRed, kBlue, rgb, 0, magick({S("-interlace"), S("PNG")})},
        {"png palette with transparency", "k.png", kRed, kClear, argb, 0, magick({}, S("PNG8"))},
        {"jpeg baseline", "k.jpg", kRed, kBlue, rgb, 40, qt("jpeg")},
        {"jpeg progressive", "k.jpg", kRed, kBlue, rgb, 40,
         qt("jpeg", [](W &w) { w.setProgressiveScanWrite(true); })},
        {"jpeg progressive by another encoder", "k.jpg", kRed, kBlue, rgb, 40,
         magick({S("-interlace"), S("JPEG")})},
        {"jpeg optimised", "k.jpg", kRed, kBlue, rgb, 40,
         qt("jpeg", [](W &w) { w.setOptimizedWrite(true); })},
        {"jpeg grey", "k.jpg", kBlack, kWhite, grey, 8, qt("jpeg")},
        {"jpeg cmyk", "k.jpg", kRed, kBlue, rgb, 60, magick({S("-colorspace"), S("CMYK")})},
        {"jpeg restart markers", "k.jpg", kRed, kBlue, rgb, 40,
         magick({S("-define"), S("jpeg:restart-interval=1")})},
        {"gif", "k.gif", kRed, kBlue, rgb, 0, magick({})},
        {"gif interlaced", "k.gif", kRed, kBlue, rgb, 0, magick({S("-interlace"), S("GIF")})},
        {"gif transparent", "k.gif", kRed, kClear, argb, 0, magick({})},
        {"gif animated", "k.gif", kRed, kBlue, rgb, 0,
         [](const QImage &image, const QString &path) {
             // The second frame is the first one mirrored, with its colours swapped. A decoder
             // that showed the wrong frame would put blue on the left and fail.
             return writeWithMagick(image, path, {QStringLiteral("-delay"), QStringLiteral("10")},
                                    {}, image.mirrored(true, false));
         }},
        {"bmp 24 bits", "k.bmp", kRed, kBlue, rgb, 0, qt("bmp")},
        {"bmp palette", "k.bmp", kRed, kBlue, indexed, 0, qt("bmp")},
        {"bmp one bit", "k.bmp", kBlack, kWhite, mono, 0, qt("bmp")},
        {"bmp alpha", "k.bmp", kRed, kClear, argb, 0, magick({}, S("BMP"))},
        {"bmp run-length", "k.bmp", kRed, kBlue, rgb, 0,
         magick({S("-type"), S("Palette"), S("-compress"), S("RLE")}, S("BMP3"))},
        // The left half coded, the right half left unset by a line end: the pixels a decoder
        // skips are the palette's first entry, never what the memory held before.
        {"bmp run-length, lines ended early", "k.bmp", kRed, kBlue, rgb, 0,
         [](const QImage &image, const QString &path) {
             // 0x18 is a run of 24 pixels of entry 1, red: half of the 48 columns that
             // decodesEveryKind draws. The other 24 are skipped and should show entry 0, blue. A
             // different test width needs a different run here.
             return writeFile(path, runLengthBmp(image.size(), QByteArray::fromHex("1801")));
         }},
        // The right half names entry 5 of a palette of two: shown black, not read past the
        // palette.
        {"bmp run-length, indices past the palette", "k.bmp", kRed, kBlack, rgb, 0,
         [](const QImage &image, const QString &path) {
             // Two runs of 24 fill the 48 columns: entry 1, which is red, and then entry 5, which
             // this palette does not have.
             return writeFile(path, runLengthBmp(image.size(), QByteArray::fromHex("18011805")));
         }},
        {"bmp 16 bits", "k.bmp", kRed, kBlue, rgb, 8,
         magick({S("-define"), S("bmp:subtype=RGB565")}, S("BMP"))},
        {"webp lossy", "k.webp", kRed, kBlue, rgb, 40, qt("webp")},
        {"webp lossless", "k.webp", kRed, kBlue, rgb, 0,
         qt("webp", [](W &w) { w.setQuality(100); })},
        {"webp alpha", "k.webp", kRed, kClear, argb, 0,
         qt("webp", [](W &w) { w.setQuality(100); })},
        {"ico", "k.ico", kRed, kClear, argb, 0, qt("ico")},
        {"ico by another encoder", "k.ico", kRed, kBlue, rgb, 0, magick({})},
        {"ico palette", "k.ico", kRed, kBlue, indexed, 0, qt("ico")},
        {"tiff", "k.tif", kRed, kBlue, rgb, 0, qt("tiff")},
        {"tiff lzw", "k.tif", kRed, kBlue, rgb, 0, qt("tiff", [](W &w) { w.setCompression(1); })},
        {"tiff alpha", "k.tif", kRed, kClear, argb, 0, qt("tiff")},
        {"tiff palette", "k.tif", kRed, kBlue, indexed, 0, qt("tiff")},
        {"tiff grey", "k.tif", kBlack, kWhite, grey, 0, qt("tiff")},
        {"tiff one bit", "k.tif", kBlack, kWhite, mono, 0, qt("tiff")},
        {"tiff deflate", "k.tif", kRed, kBlue, rgb, 0, magick({S("-compress"), S("Zip")})},
        {"tiff packbits", "k.tif", kRed, kBlue, rgb, 0, magick({S("-compress"), S("RLE")})},
        {"tiff jpeg", "k.tif", kRed, kBlue, rgb, 40, magick({S("-compress"), S("JPEG")})},
        {"tiff tiled", "k.tif", kRed, kBlue, rgb, 0,
         magick({S("-define"), S("tiff:tile-geometry=16x16")})},
        {"tiff 16 bits", "k.tif", kRed, kBlue, rgb, 0, magick({S("-depth"), S("16")})},
        {"tiff cmyk", "k.tif", kRed, kBlue, rgb, 8, magick({S("-colorspace"), S("CMYK")})},
        {"tiff fax group 4", "k.tif", kBlack, kWhite, mono, 0,
         magick({S("-monochrome"), S("-compress"), S("Group4")})},
    };
    return kinds;
}

} // namespace

class TstBitmap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void allocationLimitFollowsMemory();
    void allocationLimitFromEnvironment();
    void budgetReservations();
    void budgetWaitEndsOnCancel();
    void decodesShareTheBudget();

    void decodes_data();
    void decodes();
    void appliesExifOrientation();
    void decodesLargePhoto();
    void decodesEveryKind_data();
    void decodesEveryKind();

    void refuses_data();
    void refuses();
    void jpegMarkers_data();
    void jpegMarkers();

    void thumbnailFitsBox_data();
    void thumbnailFitsBox();

    void newPictureIsAnOrdinaryImage_data();
    void newPictureIsAnOrdinaryImage();
    void rotateIsExact_data();
    void rotateIsExact();
    void fourQuarterTurnsRestore();
    void drawScaledClearsAndAverages();

    void saveByExtension_data();
    void saveByExtension();
    void saveFailureNamesFile_data();
    void saveFailureNamesFile();
    void colourProfiles_data();
    void colourProfiles();

private:
    // Removed with everything in it when the object is destroyed, which is after the last test.
    QTemporaryDir tmp;
};

// The allocation limit is set before the first decode, because the large photo further down needs
// more than Qt allows by default. Without a valid folder no later test could write its files, so
// that is checked first.
void TstBitmap::initTestCase()
{
    QVERIFY(tmp.isValid());
    vv::applyImageAllocationLimit();
}

void TstBitmap::allocationLimitFollowsMemory()
{
    if (qEnvironmentVariableIsSet("QT_IMAGEIO_MAXALLOC"))
        QSKIP("QT_IMAGEIO_MAXALLOC is set in this environment and decides the limit");
    const qint64 gib = qint64(1) << 30;
    // Pages times page size, in 64 bits since the product exceeds 32 bits on ordinary machines.
    const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
    const qint64 limit = vv::imageAllocationLimitBytes();
    QVERIFY2(limit >= gib, qPrintable(QString::number(limit)));
    // The limit has to lie between 1 GiB and half the memory: on a 16 GiB machine at most 8 GiB,
    // and with 2 GiB or less exactly 1 GiB, as both bounds then meet.
    QVERIFY2(limit <= qMax(gib, physical / 2), qPrintable(QString::number(limit)));
}

// Qt reads QT_IMAGEIO_MAXALLOC once per process, so this runs in a child process.
void TstBitmap::allocationLimitFromEnvironment()
{
    const QString path = tmp.filePath(QStringLiteral("four-megabytes.png"));
    QVERIFY(QImage(1024, 1024, QImage::Format_ARGB32).save(path)); // 4 MB decoded
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The value is in megabytes: 3 is less than the 4 the picture needs, so the decode has to be
    // refused, and the limit should read 3145728 bytes.
    env.insert(QStringLiteral("QT_IMAGEIO_MAXALLOC"), QStringLiteral("3"));
    child.setProcessEnvironment(env);
    // The child is this same test program; main sees --decode and runs decodeInChild instead of
    // the tests. The environment must be set before the start, as it is handed over then.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--decode"), path});
    QVERIFY(child.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("limit %1").arg(3 * 1024 * 1024));
    // value(1) gives an empty string when the child printed fewer lines, so a child that died
    // early fails this check instead of reading past the list.
    QVERIFY2(lines.value(1).startsWith(QStringLiteral("error ")), qPrintable(lines.value(1)));
    QVERIFY2(lines.value(1).contains(path), qPrintable(lines.value(1)));
    QVERIFY2(lines.value(1).contains(QString::fromUtf8("大きすぎます (1024x1024)")),
             qPrintable(lines.value(1)));
}

// What one decode reserves is not there for another until it is given back; more than the
// whole budget is never had; a thread that holds some gets more at once or not at all.
void TstBitmap::budgetReservations()
{
    vv::DecodeBudget budget([] { return qint64(100); });
    QCOMPARE(budget.total(), 100);
    vv::DecodeBudget::Reservation first = budget.reserve(60);
    QVERIFY(first.held());
    QCOMPARE(budget.reserved(), 60);
    QVERIFY(!budget.tryReserve(50).held());
    // A second reservation on the thread that holds one: refused, not waited for.
    QVERIFY(!budget.reserve(50).held());
    QVERIFY(budget.reserve(40).held()); // and given back at once
    QCOMPARE(budget.reserved(), 60);

    std::atomic_bool other{false};
    std::thread waiter([&] {
        // More than the whole budget: refused at once; then a wait for the first to go.
        const bool refused = !budget.reserve(101).held();
        const vv::DecodeBudget::Reservation second = budget.reserve(50);
        other = refused && second.held() && budget.reserved() == 50;
    });
    const auto joined = qScopeGuard([&] {
        first.release();
        if (waiter.joinable())
            waiter.join();
    });
    QTRY_COMPARE(budget.waiting(), 1);
    QVERIFY(!other);
    first.release();
    waiter.join();
    QVERIFY(other);
    QCOMPARE(budget.reserved(), 0);
    QCOMPARE(vv::DecodeBudget::shared().total(), vv::imageAllocationLimitBytes());
}

void TstBitmap::budgetWaitEndsOnCancel()
{
    vv::DecodeBudget budget([] { return qint64(100); });
    const vv::DecodeBudget::Reservation held = budget.reserve(100);
    vv::WorkControl control;
    std::atomic_bool cancelled{false};
    std::thread waiter([&] {
        try {
            (void)budget.reserve(1, &control);
        } catch (const vv::Cancelled &) {
            cancelled = true;
        }
    });
    const auto joined = qScopeGuard([&] {
        control.cancel();
        if (waiter.joinable())
            waiter.join();
    });
    QTRY_COMPARE(budget.waiting(), 1);
    control.cancel();
    waiter.join();
    QVERIFY(cancelled);
    QCOMPARE(budget.reserved(), 100);
}

// Every decode reserves from the one shared budget before it allocates: while another holds
// nearly all of it, a decode on another thread waits for it to be given back, then goes on.
void TstBitmap::decodesShareTheBudget()
{
    const QString png = tmp.filePath(QStringLiteral("shared-budget.png"));
    const QString jpeg = tmp.filePath(QStringLiteral("shared-budget.jpg"));
    QVERIFY(numbered(64, 64).save(png));
    QVERIFY(numbered(64, 64).save(jpeg));
    vv::DecodeBudget &budget = vv::DecodeBudget::shared();
    for (const QString &path : {png, jpeg}) {
        for (const int way : {0, 1, 2}) {
            vv::DecodeBudget::Reservation most = budget.reserve(budget.total() - 1024);
            QVERIFY(most.held());
            std::atomic_bool decoded{false};
            std::thread decode([&] {
                const auto least = [](QSize) { return QSize(16, 16); };
                const vv::Bitmap bitmap =
                    way == 0   ? vv::Bitmap::fromFile(path)
                    : way == 1 ? vv::Bitmap::fromFileForDisplay(path, path, least, least)
                               : vv::Bitmap::thumbnailFromFile(path, QSize(16, 16));
                decoded = !bitmap.isEmpty();
            });
            const auto joined = qScopeGuard([&] {
                most.release();
                if (decode.joinable())
                    decode.join();
            });
            QTRY_COMPARE(budget.waiting(), 1);
            QVERIFY(!decoded);
            most.release();
            decode.join();
            QVERIFY2(decoded, qPrintable(path));
            QCOMPARE(budget.reserved(), 0);
        }
    }
}

// Qt reads GIF but has no GIF encoder: a hand-made 2x1 GIF, red then blue.
static QByteArray redBlueGif()
{
    return QByteArray::fromHex("47494638396102000100800000" // GIF89a, 2x1, table of 2 colours
                               "ff00000000ff"               // red, blue
                               "2c000000000200010000"       // the image: 2x1 at 0,0
                               "0202440a00"                 // LZW codes: clear, 0, 1, end
                               "3b");
}

void TstBitmap::decodes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("tolerance"); // lossy encoders move colours a little
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QRgb>("left"); // the colours at a quarter and three quarters of the width
    QTest::addColumn<QRgb>("right");

    const QSize size(32, 16);
    const QImage image = halves(size, kRed, kBlue);
    // Encodes the one picture of red and blue halves in the given format. Format and file name are
    // separate arguments so that a row can pair content with a wrong extension or with none.
    const auto row = [&](const char *name, const char *format, const char *fileName, int tolerance,
                         bool throughLink = false) {
        QTest::newRow(name) << encoded(image, format) << QString::fromUtf8(fileName) << size
                            << tolerance << throughLink << kRed << kBlue;
    };
    row("png", "png", "a.png", 0);
    row("jpeg", "jpg", "a.jpg", 40);
    row("bmp", "bmp", "a.bmp", 0);
    row("webp", "webp", "a.webp", 40);
    row("tiff", "tiff", "a.tif", 0);
    row("ico", "ico", "a.ico", 0);
    // In a picture of 2x1 the sample points used by the test are x = 2 / 4 = 0 and x = 2 * 3 / 4 =
    // 1, one in each colour.
    QTest::newRow("gif") << redBlueGif() << QStringLiteral("a.gif") << QSize(2, 1) << 0 << false
                         << kRed << kBlue;
    row("png named .jpg", "png", "b.jpg", 0);
    row("jpeg named .png", "jpg", "b.png", 40);
    row("bmp without extension", "bmp", "picture", 0);
    row("japanese name", "png", "写真.png", 0);
    row("link to a png", "png", "c.png", 0, true);
    // A GIF whose screen is wider than its one frame: the reader's size is the frame's, the
    // picture the screen's, which is the size shown.
    QTest::newRow("gif screen wider than its frame")
        << QByteArray::fromHex(
               "47494638396130102000f10000ff00000000ffffffff00000021f904000000000021ff0b496d616765"
               "4d616769636b0d67616d6d613d302e3435343535002c0000000030002000000255848fa917ed0fa3"
               "5bb4ca8bab4eb8c30d02de18841b7ae9991adaa9167bb9141ccb0a2dd936fee908dff319800f2183"
               "d8300e912525b3697c2a45cca9d459c522add9685778f56eb544ee585c2603cd69f45acdd937fee9"
               "08")
        << QStringLiteral("wide.gif") << QSize(4144, 32) << 0 << false << kRed << kRed;
}

void TstBitmap::decodes()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fileName);
    QFETCH(QSize, size);
    QFETCH(int, tolerance);
    QFETCH(bool, throughLink);
    QFETCH(QRgb, left);
    QFETCH(QRgb, right);

    QString path = tmp.filePath(fileName);
    QVERIFY(writeFile(path, content));
    keepAsDecoderSeed(content);
    if (throughLink) {
        // Only the link's path is given to the decoder, so the row passes if the link is followed
        // to the picture behind it.
        const QString link = tmp.filePath(QStringLiteral("link-to-") + fileName);
        QVERIFY(QFile::link(path, link));
        path = link;
    }
    const vv::Bitmap bitmap = vv::Bitmap::fromFile(path);
    QCOMPARE(bitmap.size(), size);
    // For 32x16 the points are (8, 8) and (24, 8), each eight pixels from the edge at column 16,
    // where lossy encoders blend the two colours.
    const QPoint quarter(size.width() / 4, size.height() / 2);
    const QPoint threeQuarters(size.width() * 3 / 4, size.height() / 2);
    QVERIFY2(near(bitmap.image().pixel(quarter), left, tolerance),
             qPrintable(QString::number(bitmap.image().pixel(quarter), 16)));
    QVERIFY2(near(bitmap.image().pixel(threeQuarters), right, tolerance),
             qPrintable(QString::number(bitmap.image().pixel(threeQuarters), 16)));
    // Decoded for a screen that takes it whole: the same picture, and its own size.
    const vv::Bitmap shown =
        vv::Bitmap::fromFileForDisplay(path, path, [](QSize full) { return full; });
    // The callback asked for the full size, so nothing may be reduced: the size decoded and the
    // size of the original have to agree.
    QCOMPARE(shown.size(), size);
    QCOMPARE(shown.fullSize(), size);
}

void TstBitmap::appliesExifOrientation()
{
    // Orientation 6: the stored picture is shown turned a quarter clockwise, so its left half
    // (red) becomes the top.
    const QString path = tmp.filePath(QStringLiteral("turned.jpg"));
    const QByteArray jpeg = encoded(halves(QSize(32, 16), kRed, kBlue), "jpg");
    QVERIFY(writeFile(path, withOrientation(jpeg, 6)));
    keepFileAsDecoderSeed(path);

    const vv::Bitmap full = vv::Bitmap::fromFile(path);
    // The stored 32x16 comes out as 16x32 with the edge between the colours at row 16, so rows 4
    // and 28 lie well inside the red and the blue part.
    QCOMPARE(full.size(), QSize(16, 32));
    QVERIFY(near(full.image().pixel(8, 4), kRed, 40));
    QVERIFY(near(full.image().pixel(8, 28), kBlue, 40));

    // The box is fitted to the picture as shown: 16x32 into 8x16 is 8x16, not 8x4 turned.
    const vv::Bitmap thumb = vv::Bitmap::thumbnailFromFile(path, QSize(8, 16));
    QCOMPARE(thumb.size(), QSize(8, 16));
    QVERIFY(near(thumb.image().pixel(4, 2), kRed, 60));
    QVERIFY(near(thumb.image().pixel(4, 14), kBlue, 60));

    // Decoded for a screen: the least size asked for is in the shown orientation, the reduced
    // picture comes out turned, and the full size is the shown one.
    const QString large = tmp.filePath(QStringLiteral("turned_large.jpg"));
    QVERIFY(writeFile(large,
                      withOrientation(encoded(halves(QSize(1600, 800), kRed, kBlue), "jpg"), 6)));
    // Records what the decoder passes to the callback. The checks below need it to show that the
    // callback gets the turned size, 800x1600, and not the stored 1600x800.
    QSize askedFor;
    const vv::Bitmap shown = vv::Bitmap::fromFileForDisplay(large, large, [&](QSize fullSize) {
        askedFor = fullSize;
        return QSize(150, 300);
    });
    QCOMPARE(askedFor, QSize(800, 1600));
    QCOMPARE(shown.fullSize(), QSize(800, 1600));
    // One eighth of 800x1600 is 100x200, too small for 150x300; two eighths are 200x400.
    QCOMPARE(shown.size(), QSize(200, 400)); // two eighths are the fewest that cover 150x300
    QVERIFY(shown.isReduced());
    QVERIFY(near(shown.image().pixel(100, 20), kRed, 40));
    QVERIFY(near(shown.image().pixel(100, 380), kBlue, 40));
    // Any number of eighths: the fewest that give the least size asked for.
    const struct {
        QSize least;
        QSize decoded;
    } eighths[] = {
        {{250, 500}, {300, 600}}, {{500, 1000}, {500, 1000}}, {{701, 1400}, {800, 1600}}};
    for (const auto &row : eighths) {
        const vv::Bitmap scaled =
            vv::Bitmap::fromFileForDisplay(large, large, [&](QSize) { return row.least; });
        QCOMPARE(scaled.size(), row.decoded);
        QCOMPARE(scaled.fullSize(), QSize(800, 1600));
    }
}

// An ordinary 48-megapixel photo needs 192 MB, above Qt's own default limit.
void TstBitmap::decodesLargePhoto()
{
    const QString path = tmp.filePath(QStringLiteral("48mp.jpg"));
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(0xFF336699);
    QVERIFY(photo.save(path, "jpg"));
    // Frees the 192 MB of the source picture, so that it is not held while the decoder allocates
    // as much again.
    photo = QImage();

    QCOMPARE(vv::Bitmap::fromFile(path).size(), QSize(8000, 6000));
    // The box allows a tenth in width, 800 of 8000, so the height follows as 600 and not the 800
    // the box would permit.
    QCOMPARE(vv::Bitmap::thumbnailFromFile(path, QSize(800, 800)).size(), QSize(800, 600));
}

void TstBitmap::decodesEveryKind_data()
{
    QTest::addColumn<int>("kind");
    // Rows carry an index into the list, and the test looks the kind up again. The row name comes
    // from the list as well, so a new entry there is tested without a change here.
    for (int i = 0; i < int(pictureKinds().size()); ++i)
        QTest::newRow(pictureKinds()[std::size_t(i)].name) << i;
}

// Each kind decoded for the screen as the window does it: the whole picture for a large panel,
// its two halves where they belong; and a least size of one pixel still gives a whole picture
// of the same full size.
void TstBitmap::decodesEveryKind()
{
    QFETCH(int, kind);
    const PictureKind &k = pictureKinds()[std::size_t(kind)];
    // The run-length BMP writers have runs of 24 pixels spelled out for a width of 48, so this
    // width cannot be changed on its own.
    const QSize size(48, 32);
    // Painted in ARGB32 and not with halves(), because some kinds have a transparent right half
    // that RGB32 could not hold. The conversion to the kind's own format follows afterwards.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(k.left);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            image.setPixel(x, y, k.right);
    // Dithering is turned off for palette and one-bit formats. It could scatter other colours
    // through a flat half, and the single pixels sampled below would then depend on the pattern.
    if (k.source == QImage::Format_Indexed8 || k.source == QImage::Format_Mono)
        image = image.convertToFormat(k.source, Qt::ThresholdDither | Qt::AvoidDither);
    else
        image.convertTo(k.source);
    // The index in the name keeps kinds with the same file name apart, so no row decodes a file
    // left by another.
    const QString path =
        tmp.filePath(QStringLiteral("kind-%1-%2").arg(kind).arg(QString::fromLatin1(k.fileName)));
    QVERIFY(k.write(image, path));
    keepFileAsDecoderSeed(path);

    const vv::Bitmap shown =
        vv::Bitmap::fromFileForDisplay(path, path, [](QSize full) { return full; });
    QCOMPARE(shown.size(), size);
    QCOMPARE(shown.fullSize(), size);
    const QPoint left(size.width() / 4, size.height() / 2);
    const QPoint right(size.width() * 3 / 4, size.height() / 2);
    QVERIFY2(near(shown.image().pixel(left), k.left, k.tolerance),
             qPrintable(QString::number(shown.image().pixel(left), 16)));
    QVERIFY2(near(shown.image().pixel(right), k.right, k.tolerance),
             qPrintable(QString::number(shown.image().pixel(right), 16)));

    // How far a format can be reduced differs, so the decoded size is not pinned down; what must
    // hold is that something was decoded and that the original's size is still reported.
    const vv::Bitmap least =
        vv::Bitmap::fromFileForDisplay(path, path, [](QSize) { return QSize(1, 1); });
    QVERIFY(!least.isEmpty());
    QCOMPARE(least.fullSize(), size);
}

void TstBitmap::refuses_data()
{
    // The kind chooses in refuses() how the file is made and becomes part of its name. A new kind
    // needs a branch there, or the path is left without a file, which is what the missing row
    // relies on.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the message besides the path

    QTest::newRow("zero bytes") << QStringLiteral("empty") << QString();
    QTest::newRow("not a picture") << QStringLiteral("garbage") << QString();
    QTest::newRow("truncated png") << QStringLiteral("truncated") << QString();
    // A few hundred bytes whose text chunks claim 2 GiB each, before and after the pixels.
    QTest::newRow("png claiming a vast text") << QStringLiteral("vast text") << QString();
    QTest::newRow("png claiming a vast text after its pixels")
        << QStringLiteral("vast text after") << QString();
    QTest::newRow("missing") << QStringLiteral("missing") << QString::fromUtf8("見つかりません");
    QTest::newRow("dangling link")
        << QStringLiteral("dangling") << QString::fromUtf8("見つかりません");
    QTest::newRow("folder") << QStringLiteral("folder") << QString::fromUtf8("フォルダです");
    QTest::newRow("fifo") << QStringLiteral("fifo")
                          << QString::fromUtf8("通常のファイルではありません");
    QTest::newRow("truncated jpeg")
        << QStringLiteral("truncated jpeg") << QString::fromUtf8("ファイルが途中で切れています");
    QTest::newRow("jpeg without its end marker")
        << QStringLiteral("no end marker") << QString::fromUtf8("ファイルが途中で切れています");
    QTest::newRow("jpeg of 600 scans")
        << QStringLiteral("600 scans") << QString::fromUtf8("画像が壊れています");
    QTest::newRow("claims 65535x65535")
        << QStringLiteral("65535") << QString::fromUtf8("画像が大きすぎます (65535x65535)");
    QTest::newRow("claims 300000x300000")
        << QStringLiteral("300000") << QString::fromUtf8("画像が大きすぎます (300000x300000)");
}

void TstBitmap::refuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    // Every case gets the extension .png, the JPEG ones too. Their reasons can therefore only be
    // reached if the content decides how the file is read.
    const QString path = tmp.filePath(QStringLiteral("refused-") + kind + QStringLiteral(".png"));
    if (kind == u"empty") {
        QVERIFY(writeFile(path, {}));
    } else if (kind == u"garbage") {
        QVERIFY(writeFile(path, QByteArray(4096, 'x')));
    } else if (kind == u"truncated") {
        // The signature takes 8 bytes and the header chunk 25, so a cut at 40 keeps a valid size
        // but breaks off inside the next chunk.
        QVERIFY(writeFile(path, encoded(numbered(64, 64), "png").left(40)));
    } else if (kind == u"vast text" || kind == u"vast text after") {
        QByteArray png = encoded(numbered(64, 64), "png");
        // Sixteen bytes: a length of 0x7FFFFFF0, just below 2 GiB, the chunk type and the keyword
        // with its closing zero. Only 100 bytes of text follow, far fewer than claimed.
        const QByteArray claim("\x7f\xff\xff\xf0tEXtComment\0", 16);
        // Byte 33 is right behind the 8-byte signature and the 25-byte header chunk. The closing
        // chunk is 12 bytes long, so size - 12 is the place after the pixels and before the end.
        png.insert(kind == u"vast text" ? 33 : png.size() - 12, claim + QByteArray(100, 'x'));
        QVERIFY(writeFile(path, png));
    } else if (kind == u"truncated jpeg") {
        const QByteArray jpeg = encoded(numbered(64, 64), "jpg");
        QVERIFY(writeFile(path, jpeg.left(jpeg.size() / 2)));
    } else if (kind == u"no end marker") {
        // The last two bytes are the end marker, so the coded data is complete and only the marker
        // is absent.
        QVERIFY(writeFile(path, encoded(numbered(64, 64), "jpg").chopped(2)));
    } else if (kind == u"600 scans") {
        QVERIFY(writeFile(path, jpegOfScans(600)));
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(tmp.filePath(QStringLiteral("nowhere")), path));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == u"fifo") {
        // A FIFO without a writer blocks whoever opens it for reading, so a decoder that opened it
        // before checking the file's type would hang this test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"65535" || kind == u"300000") {
        const quint32 side = kind.toUInt();
        // At four bytes a pixel 65535 squared is about 17 GB and 300000 squared 360 GB, which is
        // why the product is taken in 64 bits. Where the limit allows that much, the refusal
        // cannot be expected and the row is skipped.
        if (qint64(side) * side * 4 <= vv::imageAllocationLimitBytes())
            QSKIP("this machine's memory bound allows a picture that large");
        QVERIFY(writeFile(path, pngClaiming(side, side)));
        QVERIFY(QFileInfo(path).size() < 100);
    }

    // A FIFO would block either call for ever if it were opened. Nothing is allocated for what a
    // file only claims.
    const qint64 peakBefore = vvtest::peakResidentKb();
    // The thumbnail and the full decode are tried on the same file, as both must refuse it with a
    // message that names it.
    for (const bool thumbnail : {false, true}) {
        const QString message = errorOf([&] {
            (void)(thumbnail ? vv::Bitmap::thumbnailFromFile(path, QSize(100, 100))
                             : vv::Bitmap::fromFile(path));
        });
        QVERIFY2(!message.isNull(), thumbnail ? "thumbnail: no error" : "no error");
        QVERIFY2(message.contains(path), qPrintable(message));
        // Rows that give no reason check only that there was an error and that it names the path.
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
    QVERIFY(vvtest::peakResidentKb() - peakBefore < 512 * 1024);
}

void TstBitmap::jpegMarkers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("scans");

    const QImage picture = numbered(64, 48);
    const QByteArray baseline = encoded(picture, "jpg");
    const QByteArray progressive = progressiveJpeg(picture);
    QTest::newRow("baseline") << baseline << true << true << 1;
    QTest::newRow("progressive") << progressive << true << true << 10;
    QTest::newRow("progressive grey")
        << progressiveJpeg(picture.convertToFormat(QImage::Format_Grayscale8)) << true << true << 6;
    // A thumbnail inside an application segment has markers of its own, skipped with it.
    QTest::newRow("thumbnail in a segment")
        << baseline.left(2) + jpegSegment(0xE1, QByteArray("Exif\0\0", 6) + baseline) +
               baseline.mid(2)
        << true << true << 1;
    QTest::newRow("bytes after the end") << baseline + QByteArray(100, 'x') << true << true << 1;
    // Stuffed zeros, restart markers and fill bytes are part of the coded data.
    QTest::newRow("stuffing, restarts, fill")
        << QByteArray::fromHex("FFD8") + jpegSegment(0xDA, QByteArray::fromHex("01010000003F00")) +
               QByteArray::fromHex("12FF0034FFD056FFD778FFFFFFD9")
        << true << true << 1;
    QTest::newRow("stray bytes between segments")
        << QByteArray::fromHex("FFD8") + jpegSegment(0xE0, "JFIF") + QByteArray("junk") +
               jpegSegment(0xDA, QByteArray::fromHex("01010000003F00")) +
               QByteArray::fromHex("FFD9")
        << true << true << 1;
    // The cut has to fall behind the start of the scan, where two thirds of this file lie; the
    // scan then counts although its data is incomplete.
    QTest::newRow("cut in the coded data")
        << baseline.left(baseline.size() * 2 / 3) << true << false << 1;
    // Starting at -1 makes the first search begin at byte 0, and each later one begins a byte past
    // the last hit. Coded data cannot give a false hit, since an encoder follows each 0xFF in it
    // with a zero. The cut keeps 20 bytes from the fourth marker on.
    qsizetype fourthScan = -1;
    for (int i = 0; i < 4; ++i)
        fourthScan = progressive.indexOf(QByteArray::fromHex("FFDA"), fourthScan + 1);
    QTest::newRow("progressive cut in its fourth scan")
        << progressive.left(fourthScan + 20) << true << false << 4;
    QTest::newRow("cut in a header") << baseline.left(30) << true << false << 0;
    // Three bytes are the start marker and a lone 0xFF: the file has started, but the next marker
    // has no code.
    QTest::newRow("cut inside a marker") << baseline.left(3) << true << false << 0;
    QTest::newRow("end marker missing") << baseline.chopped(2) << true << false << 1;
    // The segment claims 65535 bytes and two follow its length field, so a walker that trusted the
    // length would step far outside the data.
    QTest::newRow("segment longer than the file")
        << QByteArray::fromHex("FFD8FFE0FFFF0000") << true << false << 0;
    // Exactly 500 scans are still accepted. Together with the next row, where the count stops at
    // 501 and the file is not complete, this pins down the limit from both sides.
    QTest::newRow("500 scans") << jpegOfScans(500) << true << true << 500;
    // The walk stops at the first scan too many.
    QTest::newRow("600 scans") << jpegOfScans(600) << true << false << 501;
    QTest::newRow("png") << encoded(picture, "png") << false << false << 0;
    QTest::newRow("empty") << QByteArray() << false << false << 0;
}

void TstBitmap::jpegMarkers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, started);
    QFETCH(bool, complete);
    QFETCH(int, scans);
    // The walk reads markers without decoding a pixel, so hand-made files that no decoder could
    // open serve as input here.
    const vv::JpegMarkers markers = vv::walkJpegMarkers(bytes);
    QCOMPARE(markers.started, started);
    QCOMPARE(markers.complete, complete);
    QCOMPARE(markers.scans, scans);
}

void TstBitmap::thumbnailFitsBox_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QSize>("expected");

    for (const char *format : {"jpg", "png"}) {
        const QByteArray f(format);
        // The smaller of the two ratios decides: 100 / 400 against 100 / 200 gives a quarter, so
        // 400x200 becomes 100x50.
        QTest::addRow("%s wide into square", format)
            << f << QSize(400, 200) << QSize(100, 100) << QSize(100, 50);
        QTest::addRow("%s tall into square", format)
            << f << QSize(200, 400) << QSize(100, 100) << QSize(50, 100);
        // The ratios are 2.5 and 5, both above 1, and the picture keeps its size instead of
        // growing.
        QTest::addRow("%s smaller than box is not enlarged", format)
            << f << QSize(400, 200) << QSize(1000, 1000) << QSize(400, 200);
        // The height has room to spare, but the width must be halved from 400 to 200, and the
        // height goes with it to 100.
        QTest::addRow("%s one side too large", format)
            << f << QSize(400, 200) << QSize(200, 1000) << QSize(200, 100);
        // A tenth of 2 rows is 0.2, which would round to no row at all; a side is kept at one
        // pixel at least.
        QTest::addRow("%s thin line keeps a pixel", format)
            << f << QSize(1000, 2) << QSize(100, 100) << QSize(100, 1);
    }
}

void TstBitmap::thumbnailFitsBox()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QSize, expected);

    const QString path = tmp.filePath(QStringLiteral("thumb.") + QString::fromLatin1(format));
    QImage image(picture, QImage::Format_RGB32);
    image.fill(0xFF808080);
    QVERIFY(writeFile(path, encoded(image, format.constData())));
    QCOMPARE(vv::Bitmap::thumbnailFromFile(path, box).size(), expected);
}

void TstBitmap::newPictureIsAnOrdinaryImage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("small") << QSize(10, 10) << QImage::Format_RGB32;
    QTest::newRow("large") << QSize(3000, 2000) << QImage::Format_RGB32;
    // Odd widths exercise the padding of lines to four bytes: 4001 bytes take 4004, three bytes
    // times 2001 make 6003 and take 6004, and 30001 bits need 3751 bytes and take 3752.
    QTest::newRow("large grey, odd width") << QSize(4001, 1500) << QImage::Format_Grayscale8;
    QTest::newRow("large three bytes, odd width") << QSize(2001, 1000) << QImage::Format_RGB888;
    QTest::newRow("large, one bit") << QSize(30001, 3000) << QImage::Format_Mono;
    QTest::newRow("empty") << QSize(0, 100) << QImage::Format_RGB32;
}

void TstBitmap::newPictureIsAnOrdinaryImage()
{
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QImage image = vv::newPicture(size, format);
    // A size with a zero side has to give a null image, and the checks below, which reach for the
    // last line, could not run on one.
    if (size.isEmpty()) {
        QVERIFY(image.isNull());
        return;
    }
    // This image serves for its line length alone; its pixels are uninitialised and are not read.
    const QImage plain(size, format);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), format);
    QCOMPARE(image.bytesPerLine(), plain.bytesPerLine());
    // It comes cleared: a decoder that skips pixels leaves zeros, not what the memory held.
    const uchar *bytes = image.constBits();
    // The range covers the padding at the ends of lines as well, as sizeInBytes is the line length
    // times the height.
    QVERIFY(std::all_of(bytes, bytes + image.sizeInBytes(), [](uchar b) { return b == 0; }));
    // Every byte is there and writable; a copy parts from it on its first change.
    image.fill(0);
    // Fills the whole last line with its padding, so the final byte of the allocation is written
    // and, below, read back.
    std::memset(image.scanLine(size.height() - 1), 0x5A, size_t(image.bytesPerLine()));
    QImage copy = image;
    copy.fill(0);
    QCOMPARE(image.constScanLine(size.height() - 1)[image.bytesPerLine() - 1], uchar(0x5A));
    QCOMPARE(image.constScanLine(0)[0], uchar(0));
    QCOMPARE(copy.constScanLine(size.height() - 1)[0], uchar(0));
}

void TstBitmap::rotateIsExact_data()
{
    QTest::addColumn<int>("degrees");
    for (const int degrees : {90, 180, 270, -90, -180, -270, 450, 0, 360})
        QTest::addRow("%d", degrees) << degrees;
}

void TstBitmap::rotateIsExact()
{
    QFETCH(int, degrees);
    const QImage source = numbered(3, 2);
    vv::Bitmap bitmap(source);
    bitmap.rotate(degrees);

    // Follow every pixel through the clockwise quarter turns: (x, y) in w x h goes to
    // (h - 1 - y, x) in h x w.
    const int quarters = ((degrees / 90) % 4 + 4) % 4;
    QSize size = source.size();
    QImage expected = source;
    for (int q = 0; q < quarters; ++q) {
        // Worked on the 3x2 source: pixel (0, 0) goes to (1, 0) and pixel (2, 1) to (0, 2) of the
        // 2x3 result. The size is swapped after each turn, since the next one starts from the
        // turned picture.
        QImage turned(size.transposed(), source.format());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                turned.setPixel(size.height() - 1 - y, x, expected.pixel(x, y));
        expected = turned;
        size = size.transposed();
    }
    // Comparing the sizes first keeps the pixel loop inside both pictures.
    QCOMPARE(bitmap.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            QCOMPARE(bitmap.image().pixel(x, y), expected.pixel(x, y));
}

void TstBitmap::fourQuarterTurnsRestore()
{
    const QImage source = numbered(3, 2);
    for (const int step : {90, -90}) {
        vv::Bitmap bitmap(source);
        for (int i = 0; i < 4; ++i)
            bitmap.rotate(step);
        // The turns may leave the bitmap in another pixel format, so it is converted back before
        // the images are compared as a whole. The sides differ, 3 and 2, so a missed swap of width
        // and height would show.
        QCOMPARE(bitmap.image().convertToFormat(source.format()), source);
    }
}

void TstBitmap::drawScaledClearsAndAverages()
{
    // Left half transparent, right half red: the target's old green must not show through.
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, 0x00000000);
    source.setPixel(1, 0, kRed);
    // Green is in neither half of the source, so any green left after the drawing can only come
    // from the target's old content.
    QImage green(8, 4, QImage::Format_ARGB32_Premultiplied);
    green.fill(Qt::green);
    vv::Bitmap target(green);
    target.drawScaled(vv::Bitmap(source), target.size());
    QCOMPARE(target.size(), QSize(8, 4));
    // The target already has the size asked for, and it has to keep its own format instead of
    // taking over the source's.
    QCOMPARE(target.image().format(), QImage::Format_ARGB32_Premultiplied);
    // Each source pixel spreads over four columns. The two corners are far from the middle, where
    // smooth scaling mixes the halves, so exact values can be expected there.
    QCOMPARE(qAlpha(target.image().pixel(0, 0)), 0);
    QCOMPARE(target.image().pixel(7, 3), kRed);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            QCOMPARE(qGreen(target.image().pixel(x, y)), 0);

    // Shrinking tenfold a picture with one white column in every ten averages each block to a
    // dark grey; sampling a point or two between columns would give black.
    QImage lines(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            lines.setPixel(x, y, x % 10 == 0 ? 0xFFFFFFFF : 0xFF000000);
    // Starts without any size; the drawing has to give it the 10x10 asked for.
    vv::Bitmap small;
    small.drawScaled(vv::Bitmap(lines), QSize(10, 10));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            QVERIFY2(near(small.image().pixel(x, y), 0xFF1A1A1A, 12),
                     qPrintable(QString::number(small.image().pixel(x, y), 16)));

    // Nothing to draw: the bitmap keeps what it has.
    small.clear(Qt::blue);
    // Clearing to blue first makes the check below meaningful: a drawing that emptied or blackened
    // the bitmap would change the pixel.
    small.drawScaled(vv::Bitmap(), QSize(10, 10));
    QCOMPARE(small.image().pixel(5, 5), kBlue);
    // No room: nothing is left.
    small.drawScaled(vv::Bitmap(lines), QSize(0, 10));
    QVERIFY(small.isEmpty());
}

void TstBitmap::saveByExtension_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<bool>("lossless");

    QTest::newRow("png") << QStringLiteral("s.png") << QByteArray("\x89PNG", 4) << true;
    QTest::newRow("bmp") << QStringLiteral("s.bmp") << QByteArray("BM") << true;
    QTest::newRow("jpg") << QStringLiteral("s.jpg") << QByteArray("\xFF\xD8\xFF", 3) << false;
    QTest::newRow("jpeg upper case")
        << QStringLiteral("s.JPEG") << QByteArray("\xFF\xD8\xFF", 3) << false;
    // A TIFF may be written in either byte order, each with its own first bytes, so this row
    // leaves magic empty and the test handles the extension separately.
    QTest::newRow("tif") << QStringLiteral("s.tif") << QByteArray() << true;
    QTest::newRow("webp") << QStringLiteral("s.webp") << QByteArray("RIFF") << false;
    QTest::newRow("wallpaper name")
        << QString::fromUtf8("壁紙用画像ファイル.bmp") << QByteArray("BM") << true;
}

void TstBitmap::saveByExtension()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, magic);
    QFETCH(bool, lossless);

    const QString path = tmp.filePath(fileName);
    const QImage source = halves(QSize(32, 16), kRed, kBlue);
    // The format is not passed along: save has the path alone to go by, and the first bytes read
    // back below show which encoder it chose.
    vv::Bitmap(source).save(path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(12);
    if (fileName.endsWith(QStringLiteral(".tif")))
        QVERIFY2(head.startsWith("II*") || head.startsWith("MM\0*"), head.toHex().constData());
    else
        QVERIFY2(head.startsWith(magic), head.toHex().constData());

    const vv::Bitmap back = vv::Bitmap::fromFile(path);
    QCOMPARE(back.size(), source.size());
    const int tolerance = lossless ? 0 : 40;
    // Columns 4 and 28 lie twelve from the edge at column 16, so a lossy format's blending there
    // does not reach them.
    QVERIFY(near(back.image().pixel(4, 8), kRed, tolerance));
    QVERIFY(near(back.image().pixel(28, 8), kBlue, tolerance));
}

void TstBitmap::saveFailureNamesFile_data()
{
    // Two names from which no format can be told, and one with a known extension in a folder that
    // does not exist. All must end in an error, not in a file under some default format.
    QTest::addColumn<QString>("fileName");
    QTest::newRow("unknown extension") << QStringLiteral("s.unknown");
    QTest::newRow("no extension") << QStringLiteral("plain");
    QTest::newRow("missing folder") << QStringLiteral("no-such-folder/s.png");
}

void TstBitmap::saveFailureNamesFile()
{
    QFETCH(QString, fileName);
    const QString path = tmp.filePath(fileName);
    const QString message = errorOf([&] { vv::Bitmap(numbered(4, 4)).save(path); });
    QVERIFY(!message.isNull());
    QVERIFY2(message.contains(path), qPrintable(message));
}

// "--decode <path>" runs in a child with its own environment: prints the limit in force and
// the outcome of decoding path.
static int decodeInChild(const QString &path)
{
    // The limit is applied before anything is decoded, as in initTestCase, which does not run in
    // the child. The parent expects the limit on the first line and the outcome on the second.
    vv::applyImageAllocationLimit();
    std::printf("limit %lld\n", static_cast<long long>(vv::imageAllocationLimitBytes()));
    try {
        const vv::Bitmap bitmap = vv::Bitmap::fromFile(path);
        std::printf("ok %dx%d\n", bitmap.width(), bitmap.height());
    } catch (const vv::Error &error) {
        // Printed as UTF-8, which is how the parent reads it; the message holds Japanese text and
        // has to arrive unchanged for the comparison.
        std::printf("error %s\n", error.message().toUtf8().constData());
    }
    // Zero in both cases: the parent judges by the printed lines, and a refused picture is a
    // regular outcome.
    return 0;
}

// Pictures with an embedded profile are shown in sRGB; pictures without one are left alone.
void TstBitmap::colourProfiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<bool>("grey");
    QTest::addColumn<bool>("changes");
    // changes says whether the shown pixel must differ visibly from the stored one. A gamma of 2.2
    // is so close to the sRGB curve that its row expects the stored colour within 2 steps.
    const struct {
        const char *row, *file, *profile;
        bool grey, changes;
    } rows[] = {
        {"Adobe RGB png", "adobe.png", "adobe", false, true},
        {"Adobe RGB jpeg", "adobe.jpg", "adobe", false, true},
        {"Display P3 png", "p3.png", "p3", false, true},
        {"linear grey png", "grey.png", "grey", true, true},
        {"sRGB png", "srgb.png", "srgb", false, false},
        {"gamma 2.2 with sRGB primaries", "g22.png", "g22", false, false},
        {"no profile png", "plain.png", "", false, false},
        {"no profile grey png", "plaingrey.png", "", true, false},
    };
    for (const auto &r : rows)
        QTest::newRow(r.row) << QString::fromLatin1(r.file) << QString::fromLatin1(r.profile)
                             << r.grey << r.changes;
}

void TstBitmap::colourProfiles()
{
    QFETCH(QString, file);
    QFETCH(QString, profile);
    QFETCH(bool, grey);
    QFETCH(bool, changes);

    // Starts out invalid and stays so for rows without a profile, in which case none is attached
    // to the picture below.
    QColorSpace space;
    if (profile == QStringLiteral("adobe"))
        space = QColorSpace(QColorSpace::AdobeRgb);
    else if (profile == QStringLiteral("p3"))
        space = QColorSpace(QColorSpace::DisplayP3);
    else if (profile == QStringLiteral("srgb"))
        space = QColorSpace(QColorSpace::SRgb);
    else if (profile == QStringLiteral("g22"))
        space = QColorSpace(QColorSpace::Primaries::SRgb, 2.2F);
    else if (profile == QStringLiteral("grey"))
        space = QColorSpace::fromIccProfile(greyProfile(0x0100));
    // A profile that was named but could not be built would leave the picture untagged, and the
    // rows that expect no change would pass without testing anything.
    QVERIFY(profile.isEmpty() || space.isValid());

    const QColor stored = grey ? QColor(128, 128, 128) : QColor(60, 160, 90);
    QImage image(8, 8, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.fill(stored);
    if (space.isValid())
        image.setColorSpace(space);
    const QString path = tmp.filePath(file);
    // The null format leaves the choice to the extension. Quality 100 keeps the JPEG's loss small
    // enough for the tolerance of 3 used below.
    QVERIFY(image.save(path, nullptr, 100));
    keepFileAsDecoderSeed(path);

    const QImage shown = vv::Bitmap::fromFile(path).image();
    const QRgb pixel = shown.pixel(4, 4);
    if (!changes) {
        QVERIFY2(near(pixel, stored.rgb(), 2), qPrintable(QColor(pixel).name()));
        return;
    }
    // The colours the profile means, in sRGB: visibly not the stored numbers.
    QImage expected(1, 1, QImage::Format_RGB32);
    // Qt's own conversion of a single pixel gives the value to expect. For linear grey, 128 is
    // about half the light and becomes about 188 in sRGB.
    expected.fill(stored);
    expected.setColorSpace(space);
    expected.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    QVERIFY2(near(pixel, expected.pixel(0, 0), 3),
             qPrintable(QColor(pixel).name() + u' ' + QColor(expected.pixel(0, 0)).name()));
    // Guards against a pass without conversion: if the expected colour were close to the stored
    // one, the check above would hold for an untouched pixel too.
    QVERIFY(!near(pixel, stored.rgb(), 10));
    QCOMPARE(shown.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

int main(int argc, char **argv)
{
    // Handled before Qt Test sees the arguments, as it would take --decode for an unknown option
    // of its own. decodeName turns the raw argument back into the path the parent passed.
    if (argc == 3 && qstrcmp(argv[1], "--decode") == 0) {
        QCoreApplication app(argc, argv);
        return decodeInChild(QFile::decodeName(argv[2]));
    }
    // The application is created before the test object and outlives it, so the tests and the
    // removal of the temporary folder happen while it still exists.
    QGuiApplication app(argc, argv);
    TstBitmap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bitmap.moc"
