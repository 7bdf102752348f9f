// PNG decoding: a 4K photo saved as RGB and as RGBA, and a 12000x12000 picture, each decoded by
// Qt's reader and by the quick path, in full and as shown on a full-screen panel (decoded for
// the panel, then fitted); the 4K photo as 16-bit RGB and interlaced, by Qt's reader and as
// shown, streamed. The way the window went before the quick path, Qt's reader scaling
// while it reads, is timed beside the way it goes now. The 12000x12000 picture is shown once
// per way in a process of its own, with its peak memory. Inputs are made at run time; PNG files
// named on the command line are timed instead.
#include "platform/confine/DecoderPool.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/FittedPng.h"
#include "platform/picture/QuickPng.h"
#include "viewer/FitGeometry.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

using vvbench::timeRuns;

const vv::DisplayTarget kScreen{QSizeF(1920, 1080), 1.0};

void report(const QString &label, const vvbench::Figures &figures)
{
    vvbench::printFigures(label, figures, 56);
}

// Qt's reader as the window used it for every PNG: the stored size times the smallest number
// of eighths that covers the panel, scaled while it reads.
QImage readerAtPanelScale(const QString &path)
{
    QImageReader reader(path);
    const QSize stored = reader.size();
    const QSize least = kScreen.leastDecoded(stored);
    for (int eighths = 1; eighths < 8; ++eighths) {
        const QSize reduced(int(qint64(stored.width()) * eighths / 8),
                            int(qint64(stored.height()) * eighths / 8));
        if (reduced.width() >= least.width() && reduced.height() >= least.height()) {
            reader.setScaledSize(reduced);
            break;
        }
    }
    QImage image;
    if (!reader.read(&image))
        throw std::runtime_error("cannot read " + path.toStdString());
    return image;
}

vv::Bitmap fitted(const vv::Bitmap &bitmap)
{
    vv::Bitmap shown;
    shown.drawScaled(
        bitmap, vv::devicePixels(vv::fitToPanel(bitmap.fullSize(), kScreen.panel), kScreen.ratio));
    return shown;
}

void showBefore(const QString &path)
{
    vv::Bitmap decoded(readerAtPanelScale(path));
    decoded.setFullSize(QImageReader(path).size());
    (void)fitted(decoded);
}

void showNow(const QString &path)
{
    const vv::Bitmap decoded = vv::Bitmap::fromFileForDisplay(
        path, path, [](QSize full) { return kScreen.leastDecoded(full); });
    (void)fitted(decoded);
}

#ifdef VV_BENCH_DECODER
// The same, decoded in a decoder process as the program does it.
void showConfined(const QString &path)
{
    vv::startDecoderPool(QStringLiteral(VV_BENCH_DECODER), 1);
    const vv::Bitmap decoded = vv::decodeForScreen(
        path, path,
        {kScreen.panel, kScreen.ratio, [](QSize full) { return kScreen.leastDecoded(full); }});
    (void)fitted(decoded);
}
#endif

// The streamed path, shrinking the rows to the screen's fit as they come.
void streamFitted(const QString &path)
{
    const QSize full = QImageReader(path).size();
    if (vv::decodeFittedPng(path, kScreen.fittedSize(full)).isNull())
        throw std::runtime_error("the streamed path refused " + path.toStdString());
}

double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

int showInChild(const QString &path, bool before)
{
    QElapsedTimer timer;
    timer.start();
    if (before)
        showBefore(path);
    else
        showNow(path);
    std::printf("%.0f ms, peak RSS %.0f MB\n", double(timer.nsecsElapsed()) / 1e6,
                peakResidentMb());
    return 0;
}

void peakOf(const QString &label, const QString &path, bool before)
{
    QProcess child;
    QStringList args{QStringLiteral("--show"), path};
    if (before)
        args << QStringLiteral("--before");
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    std::printf("%-56s %s", qPrintable(label), child.readAllStandardOutput().constData());
    std::fflush(stdout);
}

// A 12000x12000 photo-like picture: gradients and per-pixel noise, written with the usual
// compression.
void writeHuge(const QString &path)
{
    constexpr int kSide = 12000;
    QImage image(kSide, kSide, QImage::Format_RGB32);
    quint32 noise = 12345;
    for (int y = 0; y < kSide; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 29);
            line[x] = qRgb((x / 47 + n) & 0xff, (y / 47 + n) & 0xff, ((x + y) / 94 + n) & 0xff);
        }
    }
    if (!QImageWriter(path, "png").write(image))
        throw std::runtime_error("cannot write " + path.toStdString());
}

QString megabytes(const QString &path)
{
    return QString::number(double(QFileInfo(path).size()) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

// PNG files named on the command line, decoded in full both ways: real photographs, whose
// encoders choose other row filters than the made-up pictures get.
void runGiven(const QStringList &paths)
{
    for (const QString &path : paths) {
        const QString name = QFileInfo(path).fileName();
        report(QStringLiteral("decode %1 in full, Qt's reader").arg(name),
               timeRuns([&] { (void)QImage(path); }));
        report(QStringLiteral("decode %1 in full, quick path").arg(name),
               timeRuns([&] { (void)vv::decodeQuickPng(path, vv::kQuickPngPeakBytes); }));
        report(QStringLiteral("show %1 as the display decodes it (now)").arg(name),
               timeRuns([&] { showNow(path); }));
#ifdef VV_BENCH_DECODER
        report(QStringLiteral("show %1 in the decoder process").arg(name),
               timeRuns([&] { showConfined(path); }));
#endif
        report(QStringLiteral("decode %1 streamed, fitted to the screen").arg(name),
               timeRuns([&] { streamFitted(path); }));
    }
}

void run(const QString &scratch, vv::Dialogs &)
{
    if (const QStringList given = QCoreApplication::arguments().mid(1); !given.isEmpty()) {
        runGiven(given);
        return;
    }
    const QString rgb = scratch + QStringLiteral("/photo_rgb.png");
    const QString rgba = scratch + QStringLiteral("/photo_rgba.png");
    const QImage photo = vvbench::makePicture({3840, 2160}, 3, 3840);
    if (!photo.save(rgb, "PNG") || !photo.convertToFormat(QImage::Format_ARGB32).save(rgba, "PNG"))
        throw std::runtime_error("cannot encode the 4K pictures");
    std::printf("panel %gx%g; %d timed runs after one warm-up; 4K RGB %s, RGBA %s\n\n",
                kScreen.panel.width(), kScreen.panel.height(), vvbench::kRuns,
                qPrintable(megabytes(rgb)), qPrintable(megabytes(rgba)));
    for (const QString &path : {rgb, rgba}) {
        const QString kind =
            path == rgb ? QStringLiteral("4K RGB PNG") : QStringLiteral("4K RGBA PNG");
        report(QStringLiteral("decode %1 in full, Qt's reader").arg(kind),
               timeRuns([&] { (void)QImage(path); }));
        report(QStringLiteral("decode %1 in full, quick path").arg(kind),
               timeRuns([&] { (void)vv::decodeQuickPng(path, vv::kQuickPngPeakBytes); }));
        report(QStringLiteral("show %1, reader at panel scale (before)").arg(kind),
               timeRuns([&] { showBefore(path); }));
        report(QStringLiteral("show %1 as the display decodes it (now)").arg(kind),
               timeRuns([&] { showNow(path); }));
#ifdef VV_BENCH_DECODER
        report(QStringLiteral("show %1 in the decoder process").arg(kind),
               timeRuns([&] { showConfined(path); }));
#endif
        report(QStringLiteral("decode %1 streamed, fitted to the screen").arg(kind),
               timeRuns([&] { streamFitted(path); }));
    }

    // The kinds the streamed path reads apart from the common ones: 16 bits a sample, brought
    // to 8 as the rows come, and interlaced, read pass by pass (ImageMagick writes it).
    const QString wide = scratch + QStringLiteral("/photo_rgb48.png");
    const QString interlaced = scratch + QStringLiteral("/photo_interlaced.png");
    if (!photo.convertToFormat(QImage::Format_RGBX64).save(wide, "PNG"))
        throw std::runtime_error("cannot encode the 16-bit 4K picture");
    QProcess magick;
    magick.start(QStringLiteral("convert"),
                 {rgb, QStringLiteral("-interlace"), QStringLiteral("PNG"),
                  QStringLiteral("PNG24:") + interlaced});
    const bool made = magick.waitForFinished(-1) && magick.exitCode() == 0;
    std::printf("\n4K 16-bit RGB %s, interlaced RGB %s\n\n", qPrintable(megabytes(wide)),
                made ? qPrintable(megabytes(interlaced)) : "not made (no ImageMagick)");
    for (const QString &path : {wide, interlaced}) {
        if (path == interlaced && !made)
            continue;
        const QString kind = path == wide ? QStringLiteral("4K 16-bit RGB PNG")
                                          : QStringLiteral("4K interlaced RGB PNG");
        report(QStringLiteral("decode %1 in full, Qt's reader").arg(kind),
               timeRuns([&] { (void)QImage(path); }));
        report(QStringLiteral("show %1, reader at panel scale (before)").arg(kind),
               timeRuns([&] { showBefore(path); }));
        report(QStringLiteral("show %1 as the display decodes it (now)").arg(kind),
               timeRuns([&] { showNow(path); }));
#ifdef VV_BENCH_DECODER
        report(QStringLiteral("show %1 in the decoder process").arg(kind),
               timeRuns([&] { showConfined(path); }));
#endif
        report(QStringLiteral("decode %1 streamed, fitted to the screen").arg(kind),
               timeRuns([&] { streamFitted(path); }));
    }

    std::printf("\nmaking the 12000x12000 picture...\n");
    std::fflush(stdout);
    const QString huge = scratch + QStringLiteral("/huge_12000.png");
    writeHuge(huge);
    std::printf("12000x12000 PNG %s, each way once in a process of its own:\n",
                qPrintable(megabytes(huge)));
    peakOf(QStringLiteral("show 12000x12000 PNG, reader at panel scale (before)"), huge, true);
    peakOf(QStringLiteral("show 12000x12000 PNG, as now"), huge, false);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--show") == 0) {
        QCoreApplication app(argc, argv);
        vv::applyImageAllocationLimit();
        return showInChild(QString::fromLocal8Bit(argv[2]),
                           argc >= 4 && std::strcmp(argv[3], "--before") == 0);
    }
    return vvbench::benchMain(argc, argv, "bench_png", run);
}
