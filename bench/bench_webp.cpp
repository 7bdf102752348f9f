// WebP decoding: 4K, 12 MP and 24 MP photo-like pictures, lossy and lossless, each shown on a
// full-screen panel (decoded for the panel, then fitted) the way the window went before the
// quick path (Qt's reader, whole, on one thread) and the way it goes now, and decoded whole by
// the quick path; beside them libwebp's own tool on the same files, dwebp and dwebp -mt (the
// decode time it reports, and the whole run of the process). Each way is also run once in a
// process of its own for its peak memory. Inputs are made at run time with cwebp; WebP files
// named on the command line are timed instead.
#include "platform/picture/Bitmap.h"
#include "platform/picture/QuickWebp.h"
#include "viewer/FitGeometry.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using vvbench::timeRuns;

const vv::DisplayTarget kScreen{QSizeF(1920, 1080), 1.0};
constexpr int kLabelWidth = 52;

void report(const QString &label, const vvbench::Figures &figures)
{
    vvbench::printFigures(label, figures, kLabelWidth);
}

vv::Bitmap fitted(const vv::Bitmap &bitmap)
{
    vv::Bitmap shown;
    shown.drawScaled(
        bitmap, vv::devicePixels(vv::fitToPanel(bitmap.fullSize(), kScreen.panel), kScreen.ratio));
    return shown;
}

// Qt's reader, as the window used it for every WebP: the whole picture on one thread,
// premultiplied, then fitted.
void showBefore(const QString &path)
{
    QImage image;
    if (!QImageReader(path).read(&image))
        throw std::runtime_error("Qt's reader cannot read " + path.toStdString());
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    (void)fitted(vv::Bitmap(std::move(image)));
}

void showNow(const QString &path)
{
    const vv::Bitmap decoded = vv::Bitmap::fromFileForDisplay(
        path, path, [](QSize full) { return kScreen.leastDecoded(full); });
    (void)fitted(decoded);
}

void decodeWhole(const QString &path)
{
    if (vv::decodeQuickWebp(path).isNull())
        throw std::runtime_error("the quick path refused " + path.toStdString());
}

// dwebp decoding the file without writing it: the decode time it reports and the wall time of
// the whole process, as the medians of the runs; its peak memory from GNU time.
struct ToolFigures {
    double decodeMs = -1;
    double processMs = -1;
    double peakMb = -1;
};

ToolFigures runDwebp(const QString &path, bool threads)
{
    QStringList arguments{QStringLiteral("-v"), path};
    if (threads)
        arguments.prepend(QStringLiteral("-mt"));
    const QRegularExpression decodeTime(QStringLiteral("Time to decode picture: ([0-9.]+)s"));
    std::vector<double> decode;
    std::vector<double> process;
    for (int run = 0; run <= vvbench::kRuns; ++run) {
        QProcess dwebp;
        dwebp.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer timer;
        timer.start();
        dwebp.start(QStringLiteral("dwebp"), arguments);
        if (!dwebp.waitForFinished(-1) || dwebp.exitCode() != 0)
            return {};
        const double wall = double(timer.nsecsElapsed()) / 1e6;
        const QRegularExpressionMatch match =
            decodeTime.match(QString::fromLocal8Bit(dwebp.readAll()));
        if (run == 0 || !match.hasMatch())
            continue; // the first run warms the file cache
        decode.push_back(match.captured(1).toDouble() * 1000);
        process.push_back(wall);
    }
    ToolFigures figures;
    if (decode.empty())
        return figures;
    std::sort(decode.begin(), decode.end());
    std::sort(process.begin(), process.end());
    figures.decodeMs = decode[decode.size() / 2];
    figures.processMs = process[process.size() / 2];
    QProcess timed;
    timed.setProcessChannelMode(QProcess::SeparateChannels);
    timed.start(QStringLiteral("/usr/bin/time"),
                QStringList{QStringLiteral("-f"), QStringLiteral("vvpeak %M")} +
                    QStringList{QStringLiteral("dwebp")} + arguments);
    if (timed.waitForFinished(-1)) {
        const QRegularExpression peak(QStringLiteral("vvpeak ([0-9]+)"));
        const QRegularExpressionMatch match =
            peak.match(QString::fromLocal8Bit(timed.readAllStandardError()));
        if (match.hasMatch())
            figures.peakMb = match.captured(1).toDouble() / 1024;
    }
    return figures;
}

void reportDwebp(const QString &kind, const QString &path)
{
    for (const bool threads : {false, true}) {
        const ToolFigures figures = runDwebp(path, threads);
        const QString label =
            QStringLiteral("%1, dwebp%2").arg(kind, threads ? QStringLiteral(" -mt") : QString());
        if (figures.decodeMs < 0) {
            std::printf("%-*s not run (no dwebp)\n", kLabelWidth, qPrintable(label));
            continue;
        }
        std::printf("%-*s decode %6.1f ms, process %6.1f ms, peak %5.0f MB\n", kLabelWidth,
                    qPrintable(label), figures.decodeMs, figures.processMs, figures.peakMb);
    }
    std::fflush(stdout);
}

// In a child process: one way once, its time and the process's peak.
int showInChild(const QString &path, const QString &way)
{
    QElapsedTimer timer;
    timer.start();
    if (way == u"before")
        showBefore(path);
    else if (way == u"now")
        showNow(path);
    else
        decodeWhole(path);
    std::printf("%6.0f ms, peak RSS %5.0f MB\n", double(timer.nsecsElapsed()) / 1e6, peakMiB());
    return 0;
}

void peakOf(const QString &label, const QString &path, const QString &way)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show"), path, way});
    child.waitForFinished(-1);
    std::printf("%-*s %s", kLabelWidth, qPrintable(label),
                child.readAllStandardOutput().constData());
    std::fflush(stdout);
}

QString megabytes(const QString &path)
{
    return QString::number(double(QFileInfo(path).size()) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

void timeFile(const QString &kind, const QString &path)
{
    const QSize size = QImageReader(path).size();
    std::printf("\n%s: %dx%d, %s\n", qPrintable(kind), size.width(), size.height(),
                qPrintable(megabytes(path)));
    report(QStringLiteral("%1, show, Qt's reader (before)").arg(kind),
           timeRuns([&] { showBefore(path); }));
    report(QStringLiteral("%1, show as the display decodes it (now)").arg(kind),
           timeRuns([&] { showNow(path); }));
    report(QStringLiteral("%1, decode whole, quick path").arg(kind),
           timeRuns([&] { decodeWhole(path); }));
    reportDwebp(kind, path);
    peakOf(QStringLiteral("%1, show before, own process").arg(kind), path,
           QStringLiteral("before"));
    peakOf(QStringLiteral("%1, show now, own process").arg(kind), path, QStringLiteral("now"));
    peakOf(QStringLiteral("%1, decode whole, own process").arg(kind), path,
           QStringLiteral("whole"));
}

void encode(const QString &png, const QString &webp, const QStringList &options)
{
    QProcess cwebp;
    cwebp.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    cwebp.start(QStringLiteral("cwebp"),
                QStringList{QStringLiteral("-quiet"), QStringLiteral("-mt")} + options +
                    QStringList{png, QStringLiteral("-o"), webp});
    if (!cwebp.waitForFinished(-1) || cwebp.exitCode() != 0)
        throw std::runtime_error("cwebp cannot encode " + webp.toStdString());
}

void run(const QString &scratch, vv::Dialogs &)
{
    if (const QStringList given = QCoreApplication::arguments().mid(1); !given.isEmpty()) {
        for (const QString &path : given)
            timeFile(QFileInfo(path).fileName(), path);
        return;
    }
    std::printf("panel %gx%g; %d timed runs after one warm-up\n", kScreen.panel.width(),
                kScreen.panel.height(), vvbench::kRuns);
    const struct {
        const char *name;
        QSize size;
    } sizes[] = {{"4K", {3840, 2160}}, {"12 MP", {4000, 3000}}, {"24 MP", {6000, 4000}}};
    for (const auto &picture : sizes) {
        const QString base = scratch + u'/' + QString::fromLatin1(picture.name).remove(u' ');
        const QString png = base + QStringLiteral(".png");
        // Grain of +-12 a channel: at quality 90 the 4K picture takes about as many bytes as a
        // photograph of that size does.
        if (!vvbench::makePicture(picture.size, 12, 3840).save(png, "PNG", 10))
            throw std::runtime_error("cannot write " + png.toStdString());
        const QString lossy = base + QStringLiteral("-lossy.webp");
        const QString lossless = base + QStringLiteral("-lossless.webp");
        encode(png, lossy, {QStringLiteral("-q"), QStringLiteral("90")});
        encode(png, lossless,
               {QStringLiteral("-lossless"), QStringLiteral("-m"), QStringLiteral("1")});
        QFile::remove(png);
        timeFile(QStringLiteral("%1 lossy").arg(QLatin1String(picture.name)), lossy);
        timeFile(QStringLiteral("%1 lossless").arg(QLatin1String(picture.name)), lossless);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--show") == 0) {
        QCoreApplication app(argc, argv);
        vv::applyImageAllocationLimit();
        return showInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    return vvbench::benchMain(argc, argv, "bench_webp", run);
}
