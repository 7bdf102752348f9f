// Camera RAW files: the time to the picture shown on a 1920x1080 display and to a strip slot
// (a 128-pixel box, as the shared thumbnails are made), and the peak the process grows by, each
// file and use in a process of its own; beside them LibRaw's own way to the preview (open the
// file, unpack its thumbnail), the floor of the preview path. Inputs: DNGs and a PEF written at
// run time with a 24 MP sensor (a full-size JPEG preview, a 1616x1080 one, those two and a
// 160x107 one, none: the sensor's data at half size), the tests' small fixture, or the files named
// on the command line.
#include "platform/picture/Bitmap.h"
#include "support/RawFixture.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <libraw/libraw.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr QSize kDisplay(1920, 1080);
constexpr int kStripBox = 128;

// In the child: one use of one file, timed, and the peak it took the process to.
int useInChild(const QString &use, const QString &path)
{
    const double before = peakMiB();
    vvbench::Figures figures;
    QSize size, full;
    if (use == u"display") {
        const auto least = [](QSize picture) {
            return picture.scaled(kDisplay, Qt::KeepAspectRatio);
        };
        figures = vvbench::timeRuns([&] {
            const vv::Bitmap shown = vv::Bitmap::fromFileForDisplay(path, path, least);
            size = shown.size();
            full = shown.fullSize();
        });
    } else if (use == u"strip") {
        figures = vvbench::timeRuns([&] {
            const vv::Bitmap slot = vv::Bitmap::thumbnailFromFile(path, {kStripBox, kStripBox});
            size = slot.size();
            full = slot.fullSize();
        });
    } else {
        const QByteArray name = QFile::encodeName(path);
        figures = vvbench::timeRuns([&] {
            LibRaw raw;
            if (raw.open_file(name.constData()) != LIBRAW_SUCCESS ||
                raw.unpack_thumb() != LIBRAW_SUCCESS)
                throw std::runtime_error("LibRaw gives no preview");
            size = QSize(raw.imgdata.thumbnail.twidth, raw.imgdata.thumbnail.theight);
            full = QSize(raw.imgdata.sizes.width, raw.imgdata.sizes.height);
        });
    }
    std::printf("%-8s %5dx%-5d of %5dx%-5d median %7.1f ms  min %7.1f ms  peak +%5.0f MB\n",
                qPrintable(use), size.width(), size.height(), full.width(), full.height(),
                figures.medianMs, figures.minMs, peakMiB() - before);
    return 0;
}

void measure(const QString &path)
{
    std::printf("%s (%.1f MB)\n", qPrintable(QFileInfo(path).fileName()),
                double(QFileInfo(path).size()) / (1024 * 1024));
    for (const char *use : {"display", "strip", "libraw"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--use"), QString::fromLatin1(use), path});
        child.waitForFinished(-1);
        std::printf("  %s", child.readAll().constData());
        std::fflush(stdout);
    }
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void run(const QString &scratch, vv::Dialogs &)
{
    QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        const QSize sensor(6000, 4000);
        const QImage photo = vvbench::makePicture(sensor, 3, 2400);
        const auto out = [&](const char *name) { return scratch + u'/' + QLatin1String(name); };
        vvtest::RawShape shape;
        shape.sensor = sensor;
        shape.picture = photo;
        shape.orientation = 6;
        shape.jpegPreviews = {photo};
        write(out("24mp-full-preview.dng"), vvtest::dngFile(shape));
        write(out("24mp-full-preview.pef"), vvtest::pefFile(shape));
        shape.jpegPreviews = {photo.scaled(1616, 1080)};
        write(out("24mp-1616-preview.dng"), vvtest::dngFile(shape));
        shape.jpegPreviews = {photo, photo.scaled(1616, 1080), photo.scaled(160, 107)};
        write(out("24mp-three-previews.dng"), vvtest::dngFile(shape));
        shape.jpegPreviews.clear();
        write(out("24mp-no-preview.dng"), vvtest::dngFile(shape));
        vvtest::RawShape small;
        small.sensor = QSize(256, 192);
        small.picture = photo.scaled(small.sensor);
        small.jpegPreviews = {small.picture};
        write(out("small.dng"), vvtest::dngFile(small));
        files = {out("24mp-full-preview.dng"), out("24mp-full-preview.pef"),
                 out("24mp-1616-preview.dng"), out("24mp-three-previews.dng"),
                 out("24mp-no-preview.dng"),   out("small.dng")};
    }
    std::printf("each use of each file in a process of its own, %d timed runs after one more:\n",
                vvbench::kRuns);
    for (const QString &path : files)
        measure(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--use") == 0) {
        QCoreApplication app(argc, argv);
        vv::applyImageAllocationLimit();
        try {
            return useInChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception &error) {
            std::printf("%s: %s\n", argv[2], error.what());
            return 1;
        }
    }
    return vvbench::benchMain(argc, argv, "bench_raw", run);
}
