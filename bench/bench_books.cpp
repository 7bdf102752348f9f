// What a reader waits for with a big book archive of any kind (ZIP, RAR, 7z, tar), read through
// the archive reader as the window reads it: the listing, the first picture (listing, the
// entries up to it checked, extracted and decoded), the next picture from the reader left after
// the first, the last picture from there (in a solid archive: every entry before it decoded),
// a step back, and the peak memory of the process. Usage: bench_books ARCHIVE (one archive per
// run, so that the peak memory is that archive's alone).
#include "PeakMemory.h"
#include "catalogue/ImageMasks.h"
#include "platform/archive/ScratchLayout.h"

#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ScratchFiles.h"
#include "platform/picture/Bitmap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vv::applyImageAllocationLimit();
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_books ARCHIVE\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir base;
    const vv::ScratchPlace scratch{base.path(), {QStringLiteral("temp")}};
    try {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<vv::ArchiveReader> reader = vv::openArchive(path);
        const double listMs = msSince(timer);
        QList<qsizetype> pictures;
        for (qsizetype i = 0; i < reader->count(); ++i)
            if (vv::isListedEntryName(reader->name(i)) && reader->refusal(i).isEmpty())
                pictures << i;
        if (pictures.size() < 3) {
            std::fprintf(stderr, "%s: fewer than 3 pictures\n", argv[1]);
            return 1;
        }
        const auto show = [&](qsizetype entry) {
            const QString name = reader->name(entry);
            const QString copy = reader->extract(name, scratch);
            const vv::Bitmap bitmap = vv::Bitmap::fromFile(copy, name);
            vv::removeScratchCopy(scratch, name);
            return bitmap.fullSize();
        };
        // As the listing does: the entries up to the first picture are checked, then it is
        // extracted and decoded.
        for (qsizetype i = 0; i <= pictures.first(); ++i)
            reader->verify(i, scratch);
        (void)show(pictures.first());
        const double firstMs = msSince(timer);
        timer.start();
        (void)show(pictures.at(1));
        const double nextMs = msSince(timer);
        timer.start();
        (void)show(pictures.last());
        const double lastMs = msSince(timer);
        timer.start();
        (void)show(pictures.at(pictures.size() - 2));
        const double backMs = msSince(timer);
        std::printf("%-28s %s, %lld entries\n", qPrintable(QFileInfo(path).fileName()),
                    qPrintable(reader->kind()), qlonglong(reader->count()));
        std::printf("  listing                 %9.1f ms\n", listMs);
        std::printf("  first picture shown     %9.1f ms (listing included)\n", firstMs);
        std::printf("  next picture            %9.1f ms\n", nextMs);
        std::printf("  last picture from there %9.1f ms\n", lastMs);
        std::printf("  one back from the last  %9.1f ms\n", backMs);
        std::printf("  peak memory (VmHWM)     %9.1f MiB\n", peakMiB());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
