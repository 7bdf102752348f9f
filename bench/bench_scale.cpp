// Decoding at the scale shown and decoding ahead: a 24 MP JPEG decoded in full and at the
// panel's scale, a step to a neighbour the worker has decoded (a hit) and one it has not (a
// miss), and the time and peak memory of showing a 12000x12000 PNG and a 20000x20000 JPEG, each
// measured in a process of its own. Inputs are made at run time; the program prints figures.
#include "platform/picture/Bitmap.h"
#include "ui/TForm1.h"
#include "viewer/FitGeometry.h"
#include "viewer/PictureAhead.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QListWidget>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

using vvbench::timeRuns;

// The picture panel of the main window at its default size.
const vv::DisplayTarget kTarget{QSizeF(1064, 531), 1.0};

void report(const char *label, const vvbench::Figures &figures)
{
    vvbench::printFigures(QString::fromUtf8(label), figures);
}

// A large picture written row band by row band would need its own encoder; a plain gradient
// with a few bands is quick to make and compresses like a simple scan.
void writeLarge(const QString &path, QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / size.width(), y * 255 / size.height(), (x ^ y) & 0xff);
    }
    QImageWriter writer(path, format);
    if (qstrcmp(format, "png") == 0)
        writer.setCompression(1);
    else
        writer.setQuality(85);
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The peak resident memory of this process (VmHWM; unlike getrusage it is not inherited from
// the parent across fork and exec).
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

// Child mode: show one picture as the window would (decode for the panel, fit into the display
// bitmap) and print the time and this process's peak resident memory.
int showOnce(const QString &path, bool full)
{
    QElapsedTimer timer;
    timer.start();
    vv::Bitmap decoded;
    try {
        decoded = full ? vv::Bitmap::fromFile(path)
                       : vv::Bitmap::fromFileForDisplay(
                             path, path, [](QSize f) { return kTarget.leastDecoded(f); });
    } catch (const std::exception &error) {
        std::printf("error: %s\n", error.what());
        return 0;
    }
    vv::Bitmap shown;
    shown.drawScaled(decoded, vv::fitToPanel(decoded.fullSize(), kTarget.panel));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%.0f ms, peak RSS %.0f MB, decoded %dx%d\n", ms, peakResidentMb(), decoded.width(),
                decoded.height());
    return 0;
}

void peakOf(const char *label, const QString &path, bool full)
{
    QProcess child;
    QStringList args{QStringLiteral("--show"), path};
    if (full)
        args << QStringLiteral("--full");
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    std::printf("%-52s %s", label, child.readAllStandardOutput().constData());
    std::fflush(stdout);
}

void run(const QString &scratch, vv::Dialogs &dialogs)
{
    const QString folder = scratch + QStringLiteral("/photos");
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i) {
        const QString path = folder + QStringLiteral("/photo%1.jpg").arg(i);
        if (!vvbench::makePicture({6000, 4000}, 16, quint32(i + 1)).save(path, "JPG", 90))
            throw std::runtime_error("cannot encode the photo");
    }
    const QString photo = folder + QStringLiteral("/photo0.jpg");
    const auto least = [](QSize f) { return kTarget.leastDecoded(f); };
    std::printf("panel %gx%g; %d timed runs after one warm-up\n\n", kTarget.panel.width(),
                kTarget.panel.height(), vvbench::kRuns);
    report("decode 24MP JPEG in full", timeRuns([&] { (void)vv::Bitmap::fromFile(photo); }));
    vv::Bitmap atScale;
    report("decode 24MP JPEG at the panel's scale",
           timeRuns([&] { atScale = vv::Bitmap::fromFileForDisplay(photo, photo, least); }));
    std::printf("  (decoded %dx%d of %dx%d)\n", atScale.width(), atScale.height(),
                atScale.fullSize().width(), atScale.fullSize().height());

    vv::Services services;
    services.dialogs = &dialogs;
    services.exeFolder = scratch;
    vv::TForm1 form(services);
    vvbench::showStarted(form);
    form.FZ7OpenFolda(folder);
    const QString next = form.ListBox1->item(1)->text();
    if (!QTest::qWaitFor(
            [&] {
                return form.pictureAhead().contains(
                    vv::PictureKey::of(next, QString(), form.displayTarget()));
            },
            20000))
        throw std::runtime_error("the worker never decoded the next photo");
    // Both photos are cached now: every step is a hit.
    report("next 24MP JPEG, decoded ahead (hit)", timeRuns([&] {
               form.acTugi->trigger();
               QCoreApplication::processEvents();
           }));
    report("next 24MP JPEG, not decoded ahead (miss)", timeRuns([&] {
               form.pictureAhead().clear();
               form.acTugi->trigger();
               QCoreApplication::processEvents();
           }));
    form.close();

    std::printf("\nmaking the large pictures...\n");
    std::fflush(stdout);
    const QString png = scratch + QStringLiteral("/huge_12000.png");
    const QString jpeg = scratch + QStringLiteral("/huge_20000.jpg");
    writeLarge(png, {12000, 12000}, "png");
    writeLarge(jpeg, {20000, 20000}, "jpg");
    std::printf("each shown once in a process of its own:\n");
    peakOf("12000x12000 PNG", png, false);
    peakOf("20000x20000 JPEG at the panel's scale", jpeg, false);
    peakOf("20000x20000 JPEG decoded in full (before)", jpeg, true);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--show") == 0) {
        QCoreApplication app(argc, argv);
        vv::applyImageAllocationLimit();
        return showOnce(QString::fromLocal8Bit(argv[2]),
                        argc >= 4 && std::strcmp(argv[3], "--full") == 0);
    }
    return vvbench::benchMain(argc, argv, "bench_scale", run);
}
