// AVIF and HEIC (a single picture, and a grid of 512x512 tiles as phones write them) at 12 and
// 24 MP, shown fitted to a 1920x1080 screen: the time to decode and fit (median of five after a
// warm-up) and the peak the process grows by, each file in a process of its own; ours as the
// picture service shows it, libheif's decode into RGBA then scaled as the HEIF reader did before
// AVIF went through libavif (four tile threads), and the libraries' own tools on the same files
// and cores (avifdec -j all and heif-convert, writing y4m, each a whole process).
#include "platform/picture/Bitmap.h"
#include "support/HeifFixture.h"

#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <libheif/heif.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

constexpr QSize kScreen(1920, 1080);

// A figure of /proc/self/status, in MB; -1 when the system does not say.
// libheif's decode into 8-bit RGBA, then scaled smoothly to the fitted size.
QImage libheifFitted(const QString &path)
{
    heif_context *context = heif_context_alloc();
    const std::unique_ptr<heif_context, void (*)(heif_context *)> held(context, heif_context_free);
    heif_context_set_max_decoding_threads(context, 4);
    if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code !=
        heif_error_Ok)
        return {};
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
        return {};
    heif_image *image = nullptr;
    const heif_error error = heif_decode_image(handle, &image, heif_colorspace_RGB,
                                               heif_chroma_interleaved_RGBA, nullptr);
    heif_image_handle_release(handle);
    if (error.code != heif_error_Ok)
        return {};
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const QImage whole(pixels, heif_image_get_width(image, heif_channel_interleaved),
                       heif_image_get_height(image, heif_channel_interleaved), stride,
                       QImage::Format_RGBX8888);
    QImage fitted = whole.scaled(kScreen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    heif_image_release(image);
    return fitted;
}

// In the child: one way of showing the file, timed, and the process's growth at its peak.
int showInChild(const QString &way, const QString &path)
{
    const double before = statusMiB("VmRSS:");
    QSize shown;
    const auto work = [&] {
        if (way == u"ours") {
            const auto fit = [](QSize s) { return s.scaled(kScreen, Qt::KeepAspectRatio); };
            shown = vv::Bitmap::fromFileForDisplay(path, path, fit, fit).size();
        } else {
            shown = libheifFitted(path).size();
        }
    };
    // The first run alone gives the peak: the later ones only repeat it.
    work();
    const double grown = statusMiB("VmHWM:") - before;
    const vvbench::Figures figures = vvbench::timeRuns(work);
    std::printf("%8.1f ms %6.0f MB  (%dx%d)\n", figures.medianMs, grown, shown.width(),
                shown.height());
    return 0;
}

void inChild(const QString &way, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show"), way, path});
    child.waitForFinished(-1);
    std::printf("  %-28s %s", qPrintable(way), child.readAllStandardOutput().constData());
    std::fflush(stdout);
}

void run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitCode() != 0)
        throw std::runtime_error("cannot run " + program.toStdString() + ": " +
                                 tool.readAllStandardError().toStdString());
}

// A tool's whole process, timed.
void toolTime(const QString &label, const QString &program, const QStringList &arguments)
{
    const vvbench::Figures figures = vvbench::timeRuns([&] { run(program, arguments); });
    std::printf("  %-28s %8.1f ms\n", qPrintable(label), figures.medianMs);
    std::fflush(stdout);
}

// A HEIC whose primary picture is a grid of 512x512 tiles covering size, as phones write their
// pictures: a tile item of its own for each place, all of them holding the same coded picture
// (cut from the photo), so that the file stays small and libheif decodes every tile.
QByteArray gridHeic(const QString &scratch, const QImage &photo, QSize size)
{
    using namespace vvtest::heif;
    const QString png = scratch + QStringLiteral("/tile.png");
    const QString tileFile = scratch + QStringLiteral("/tile.heic");
    if (!photo.copy(0, 0, 512, 512).save(png))
        throw std::runtime_error("cannot write the tile");
    run(QStringLiteral("heif-enc"),
        {QStringLiteral("-q"), QStringLiteral("80"), png, QStringLiteral("-o"), tileFile});
    QFile file(tileFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the tile");
    const std::optional<Coded> tile = codedPicture(file.readAll());
    if (!tile)
        throw std::runtime_error("the tile is not as heif-enc wrote it before");
    const int columns = (size.width() + 511) / 512, rows = (size.height() + 511) / 512;
    const int tiles = columns * rows;
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
    const QByteArray hdlr = box("hdlr", be(0, 4) + be(0, 4) + "pict" + be(0, 12) + '\0');
    const QByteArray pitm = box("pitm", be(0, 4) + be(1, 2));
    QByteArray infes = box("infe", be(0x02000000, 4) + be(1, 2) + be(0, 2) + "grid" + '\0');
    QByteArray dimg = be(1, 2) + be(quint64(tiles), 2);
    // Items 2 on: the tiles, hidden, each with the configuration and the size of the tile.
    QByteArray ipma = be(1, 2) + be(1, 1) + be(0x83, 1);
    for (int i = 0; i < tiles; ++i) {
        const quint64 id = quint64(i + 2);
        infes += box("infe", be(0x02000001, 4) + be(id, 2) + be(0, 2) + "hvc1" + '\0');
        dimg += be(id, 2);
        ipma += be(id, 2) + be(2, 1) + be(0x81, 1) + be(2, 1);
    }
    const QByteArray iinf = box("iinf", be(0, 4) + be(quint64(tiles + 1), 2) + infes);
    const QByteArray iref = box("iref", be(0, 4) + box("dimg", dimg));
    const QByteArray gridData = be(0, 1) + be(1, 1) + be(quint64(rows - 1), 1) +
                                be(quint64(columns - 1), 1) + be(quint64(size.width()), 4) +
                                be(quint64(size.height()), 4);
    const QByteArray idat = box("idat", gridData);
    const QByteArray gridIspe =
        box("ispe", be(0, 4) + be(quint64(size.width()), 4) + be(quint64(size.height()), 4));
    const QByteArray ipco = box("ipco", tile->hvcC + tile->ispe + gridIspe);
    const QByteArray iprp =
        box("iprp", ipco + box("ipma", be(0, 4) + be(quint64(tiles + 1), 4) + ipma));
    const auto ilocFor = [&](quint64 tileOffset) {
        QByteArray body = be(0x01000000, 4) + be(0x44, 1) + be(0x00, 1) +
                          be(quint64(tiles + 1), 2) + be(1, 2) + be(1, 2) + be(0, 2) + be(1, 2) +
                          be(0, 4) + be(quint64(gridData.size()), 4);
        for (int i = 0; i < tiles; ++i)
            body += be(quint64(i + 2), 2) + be(0, 2) + be(0, 2) + be(1, 2) + be(tileOffset, 4) +
                    be(quint64(tile->data.size()), 4);
        return box("iloc", body);
    };
    const auto metaFor = [&](quint64 tileOffset) {
        return box("meta",
                   be(0, 4) + hdlr + pitm + ilocFor(tileOffset) + iinf + iref + iprp + idat);
    };
    const qsizetype before = ftyp.size() + metaFor(0).size() + 8;
    return ftyp + metaFor(quint64(before)) + box("mdat", tile->data);
}

void runAll(const QString &scratch, vv::Dialogs &)
{
    std::printf("%d cores; fitted to %dx%d; median of %d runs after a warm-up\n",
                QThread::idealThreadCount(), kScreen.width(), kScreen.height(), vvbench::kRuns);
    const QString y4m = scratch + QStringLiteral("/out.y4m");
    for (const QSize size : {QSize(4000, 3000), QSize(6000, 4000)}) {
        const QString stem =
            scratch + QStringLiteral("/%1mp").arg(size.width() * size.height() / 1000000);
        const QImage photo = vvbench::makePicture(size, 3, 4000);
        const QString png = stem + QStringLiteral(".png");
        if (!photo.save(png))
            throw std::runtime_error("cannot write the photo");
        const QString avif = stem + QStringLiteral(".avif");
        const QString heic = stem + QStringLiteral(".heic");
        const QString grid = stem + QStringLiteral("-grid.heic");
        run(QStringLiteral("avifenc"),
            {QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("-y"),
             QStringLiteral("420"), QStringLiteral("-j"), QStringLiteral("all"), png, avif});
        run(QStringLiteral("heif-enc"),
            {QStringLiteral("-q"), QStringLiteral("80"), png, QStringLiteral("-o"), heic});
        QFile gridFile(grid);
        if (!gridFile.open(QIODevice::WriteOnly) ||
            gridFile.write(gridHeic(scratch, photo, size)) < 0)
            throw std::runtime_error("cannot write the grid");
        gridFile.close();
        for (const QString &path : {avif, heic, grid}) {
            std::printf("%s (%dx%d, %lld kB):\n", qPrintable(QFileInfo(path).fileName()),
                        size.width(), size.height(), QFileInfo(path).size() / 1024);
            inChild(QStringLiteral("ours"), path);
            inChild(QStringLiteral("libheif, then scaled"), path);
            if (path == avif)
                toolTime(QStringLiteral("avifdec -j all (y4m)"), QStringLiteral("avifdec"),
                         {QStringLiteral("-j"), QStringLiteral("all"), path, y4m});
            toolTime(QStringLiteral("heif-convert (y4m)"), QStringLiteral("heif-convert"),
                     {path, y4m});
        }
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
    return vvbench::benchMain(argc, argv, "bench_heif", runAll);
}
