// The confined decoder process, run as the viewer runs it: its walls end it when it tries to
// leave them, a fault costs only the picture it was decoding, and its pictures and messages are
// those of a decode in the viewer.
#include "base/Error.h"
#include "platform/confine/DecoderPool.h"
#include "platform/confine/PictureDecodes.h"
#include "support/RawFixture.h"

#include <QFile>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

QString errorOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const vv::Error &error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestConfine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void wallsEndTheProcess_data();
    void wallsEndTheProcess();
    void picturesAsDecodedHere_data();
    void picturesAsDecodedHere();
    void errorsAsHere();
    void everyFormat_data();
    void everyFormat();

private:
    QTemporaryDir dir;
    QString png;
};

void TestConfine::initTestCase()
{
    // A bound small enough for a picture of a few pixels to pass over it, in both processes.
    qputenv("QT_IMAGEIO_MAXALLOC", "64");
    vv::applyImageAllocationLimit();
    QVERIFY(dir.isValid());
    png = dir.filePath(u"small.png"_s);
    QImage picture(37, 21, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 6, y * 11, 99, 255 - x));
    QVERIFY(picture.save(png));
    vv::startDecoderPool(QStringLiteral(VV_DECODER_PROBES_PATH), 1);
    QVERIFY(vv::decoderPoolStarted());
}

void TestConfine::cleanupTestCase()
{
    vv::stopDecoderPool();
}

void TestConfine::wallsEndTheProcess_data()
{
    QTest::addColumn<int>("probe");
    QTest::newRow("open /etc/passwd") << int(vv::DecodeProbe::OpenFile);
    QTest::newRow("network socket") << int(vv::DecodeProbe::OpenSocket);
    QTest::newRow("exec") << int(vv::DecodeProbe::Exec);
    QTest::newRow("crash") << int(vv::DecodeProbe::Crash);
}

void TestConfine::wallsEndTheProcess()
{
    QFETCH(int, probe);
    vv::DecodeAsk ask;
    ask.kind = vv::DecodeKind::Probe;
    ask.probe = vv::DecodeProbe(probe);
    ask.path = png;
    const QString message = errorOf([&] { (void)vv::decodeConfined(ask); });
    QVERIFY2(message.startsWith(u"画像ファイル「"_s + png + u"」を読み込めません: "_s),
             qPrintable(message));
    QVERIFY(message.contains(u"異常終了"_s));
    // The next picture is decoded by the process started in its place.
    const vv::Bitmap next = vv::decodeThumbnail(png, QSize(100, 100));
    QCOMPARE(next.size(), QSize(37, 21));
}

void TestConfine::picturesAsDecodedHere_data()
{
    QTest::addColumn<QSizeF>("panel");
    QTest::newRow("whole") << QSizeF(200, 200);
    QTest::newRow("shrunk") << QSizeF(10, 10);
}

void TestConfine::picturesAsDecodedHere()
{
    QFETCH(QSizeF, panel);
    const auto least = [panel](QSize full) {
        return full.scaled(panel.toSize(), Qt::KeepAspectRatio).boundedTo(full);
    };
    const vv::Bitmap here = vv::decodeForScreenHere(png, {}, least);
    (void)here;
    // The process recomputes leastFor from the display target: compare with that rule.
    vv::ScreenTarget target{panel, 1.0, {}};
    const vv::Bitmap there = vv::decodeForScreen(png, {}, target);
    QCOMPARE(there.fullSize(), QSize(37, 21));
    const vv::Bitmap expected = vv::decodeForScreenHere(png, {}, [&](QSize full) {
        return full.scaled(panel.toSize(), Qt::KeepAspectRatio).boundedTo(full);
    });
    QCOMPARE(there.size(), expected.size());
    QCOMPARE(there.image().convertToFormat(QImage::Format_ARGB32),
             expected.image().convertToFormat(QImage::Format_ARGB32));
}

void TestConfine::errorsAsHere()
{
    const QString missing = dir.filePath(u"無い.png"_s);
    const QString notPicture = dir.filePath(u"text.png"_s);
    QFile text(notPicture);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    const QString large = dir.filePath(u"large.png"_s);
    QVERIFY(QImage(5000, 4000, QImage::Format_RGB32).save(large));
    // A panel larger than any picture: both decode in full.
    const vv::ScreenTarget everything{QSizeF(100000, 100000), 1.0, [](QSize full) { return full; }};
    // A FIFO named like a picture: refused by what it is, never opened for reading.
    const QString fifo = dir.filePath(u"fifo.png"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {missing, notPicture, dir.path(), large, fifo}) {
        const QString here =
            errorOf([&] { (void)vv::decodeForScreenHere(path, {}, everything.leastFor); });
        QVERIFY2(!here.isEmpty(), qPrintable(path));
        QCOMPARE(errorOf([&] { (void)vv::decodeForScreen(path, {}, everything); }), here);
        QCOMPARE(errorOf([&] {
                     (void)vv::decodeThumbnail(path, {80, 80});
                 }),
                 errorOf([&] {
                     (void)vv::Bitmap::thumbnailFromFile(path, {80, 80});
                 }));
    }
}

void TestConfine::everyFormat_data()
{
    QTest::addColumn<QString>("suffix");
    for (const char *suffix : {"jpg", "png", "bmp", "webp", "tif", "ico", "jxl", "heic", "avif",
                               "dng", "pef", "sensor.dng", "large.heic"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix);
}

// Every format decodes in the process as here: its decoders were loaded before the walls.
void TestConfine::everyFormat()
{
    QFETCH(QString, suffix);
    const QString path = dir.filePath(u"every."_s + suffix);
    if (suffix == u"large.heic"_s) {
        // Large enough for the HEVC decoder to work on threads of its own.
        const QString large = dir.filePath(u"large.png"_s);
        QVERIFY(QImage(png).scaled(1600, 1200).save(large));
        QCOMPARE(QProcess::execute(u"heif-enc"_s, {large, u"-o"_s, path}), 0);
    } else if (suffix == u"jxl"_s || suffix == u"heic"_s || suffix == u"avif"_s) {
        const QString tool = suffix == u"jxl"_s ? u"cjxl"_s : u"heif-enc"_s;
        QStringList arguments{png, path};
        if (suffix != u"jxl"_s)
            arguments = QStringList{png, u"-o"_s, path};
        if (suffix == u"avif"_s)
            arguments.prepend(u"--avif"_s);
        QCOMPARE(QProcess::execute(tool, arguments), 0);
    } else if (suffix.endsWith(u"dng"_s) || suffix == u"pef"_s) {
        // Camera RAW files: by the preview the camera embeds, or from the sensor's data at half
        // size (LibRaw's own threads) when there is none.
        vvtest::RawShape shape;
        shape.sensor = QSize(256, 192);
        shape.picture = QImage(png).scaled(shape.sensor);
        if (suffix != u"sensor.dng"_s)
            shape.jpegPreviews = {QImage(png).scaled(200, 150)};
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(suffix == u"pef"_s ? vvtest::pefFile(shape) : vvtest::dngFile(shape));
    } else {
        QVERIFY(QImage(png).save(path));
    }
    const auto whole = [](QSize full) { return full; };
    const vv::Bitmap here = vv::decodeForScreenHere(path, {}, whole);
    const vv::Bitmap there =
        vv::decodeForScreen(path, {}, vv::ScreenTarget{QSizeF(4000, 4000), 1.0, whole});
    QCOMPARE(there.size(), here.size());
    QCOMPARE(there.image().format(), here.image().format());
    QCOMPARE(there.image(), here.image());
}

QTEST_GUILESS_MAIN(TestConfine)
#include "tst_confine.moc"
