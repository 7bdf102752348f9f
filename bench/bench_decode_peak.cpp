// The peak a HEIC, AVIF or JPEG XL decode holds, as its decoder declares it before decoding
// (the figure checked against the allocation limit) beside the peak the process reaches while
// it decodes, each file in a process of its own. Inputs: a 4000x3000 photo-like picture encoded
// at run time with heif-enc, avifenc and cjxl (8 and 10 bits, lossy and lossless), or the files
// named on the command line.
#include "platform/picture/Bitmap.h"
#include "platform/picture/formats/DecoderNotes.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// A figure of /proc/self/status, in MB; -1 when the system does not say.
// In the child: the declared peak, then the decode, and what the process grew by at its peak.
int decodeInChild(const QString &path)
{
    QImageReader reader(path);
    const QSize size = reader.size(); // loads the module and reads the boxes or header
    const double declared =
        reader.text(QLatin1String(vv::kDecodePeakBytesKey)).toDouble() / (1024 * 1024);
    const double before = statusMiB("VmRSS:");
    try {
        (void)vv::Bitmap::fromFile(path);
    } catch (const std::exception &) {
        std::printf("%5dx%-5d refused\n", size.width(), size.height());
        return 0;
    }
    std::printf("%5dx%-5d declared %6.0f MB, grew %6.0f MB at peak\n", size.width(), size.height(),
                declared, statusMiB("VmHWM:") - before);
    return 0;
}

void peakOf(const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--decode"), path});
    child.waitForFinished(-1);
    std::printf("%-28s %s", qPrintable(QFileInfo(path).fileName()),
                child.readAllStandardOutput().constData());
    std::fflush(stdout);
}

void encode(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        throw std::runtime_error("cannot run " + program.toStdString());
}

void run(const QString &scratch, vv::Dialogs &)
{
    QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        const QString png8 = scratch + QStringLiteral("/photo8.png");
        const QString png16 = scratch + QStringLiteral("/photo16.png");
        const QImage photo = vvbench::makePicture({4000, 3000}, 3, 4000);
        if (!photo.save(png8) || !photo.convertToFormat(QImage::Format_RGBX64).save(png16))
            throw std::runtime_error("cannot write the photo");
        const auto out = [&](const char *name) { return scratch + u'/' + QLatin1String(name); };
        files = {out("8-bit.heic"),  out("10-bit.heic"), out("8-bit.avif"),
                 out("10-bit.avif"), out("lossy.jxl"),   out("lossless.jxl")};
        encode(QStringLiteral("heif-enc"),
               {QStringLiteral("-q"), QStringLiteral("80"), png8, QStringLiteral("-o"), files[0]});
        encode(QStringLiteral("heif-enc"),
               {QStringLiteral("-q"), QStringLiteral("80"), png16, QStringLiteral("-o"), files[1]});
        encode(QStringLiteral("avifenc"),
               {QStringLiteral("-s"), QStringLiteral("10"), png8, files[2]});
        encode(QStringLiteral("avifenc"),
               {QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("-d"),
                QStringLiteral("10"), png16, files[3]});
        encode(QStringLiteral("cjxl"), {QStringLiteral("-e"), QStringLiteral("3"), png8, files[4]});
        encode(QStringLiteral("cjxl"), {QStringLiteral("-e"), QStringLiteral("1"),
                                        QStringLiteral("-d"), QStringLiteral("0"), png8, files[5]});
    }
    std::printf("each file decoded once in a process of its own:\n");
    for (const QString &path : files)
        peakOf(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--decode") == 0) {
        QCoreApplication app(argc, argv);
        vv::applyImageAllocationLimit();
        return decodeInChild(QString::fromLocal8Bit(argv[2]));
    }
    return vvbench::benchMain(argc, argv, "bench_decode_peak", run);
}
