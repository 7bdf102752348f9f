// What a user waits for when the thumbnail strip shows a page: ten previews of 24 MP JPEGs,
// from a folder (without the thumbnail cache the desktop shares, with that cache empty, and
// with the photographs' thumbnails already there) and from an archive, from the draw's start
// until the cursor is restored. For
// scale: the same ten previews decoded one after another without the strip, and one full
// decode. Inputs are made at run time in a temporary folder; the program prints figures only.
#include "platform/picture/Bitmap.h"
#include "platform/system/Cursor.h"
#include "platform/system/Dialogs.h"
#include "thumbs/ThumPaging.h"
#include "thumbs/ThumbImage.h"
#include "ui/TForm1.h"

#include "BenchArchive.h"
#include "BenchMain.h"
#include "BenchPictures.h"
#include "BenchTiming.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListWidget>
#include <QSysInfo>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr QSize kPhoto(6000, 4000);

using vvbench::Figures;
using vvbench::kRuns;
using vvbench::printFigures;
using vvbench::timeRuns;

// Counts restores, so the bench knows when a draw has handled its last slot.
class RestoreCounter : public vv::Cursor {
public:
    void showBusy() override {}
    void restore() override { ++restores; }
    int restores = 0;
};

// Processor time of the calling thread; 0 where the system does not tell.
qint64 threadCpuNs()
{
#ifdef Q_OS_UNIX
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0)
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
#endif
    return 0;
}

QString photoName(int i)
{
    return QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
}

void run(const QString &scratch, vv::Dialogs &dialogs)
{
    QElapsedTimer making;
    making.start();
    const QString folder = scratch + QStringLiteral("/photos");
    QDir().mkpath(folder);
    QList<QByteArray> jpegs;
    for (int i = 0; i < vv::kThumSlots; ++i) {
        // Two different photographs, alternating: ten distinct encodes would only lengthen set-up.
        if (i < 2) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!vvbench::makePicture(kPhoto, 16, quint32(i + 1)).save(&buffer, "JPG", 90))
                throw std::runtime_error("cannot encode a photograph");
            jpegs.append(bytes);
        } else {
            jpegs.append(jpegs[i % 2]);
        }
        QFile file(folder + u'/' + photoName(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpegs[i]) != jpegs[i].size())
            throw std::runtime_error("cannot write " + file.fileName().toStdString());
    }
    const QString archive = scratch + QStringLiteral("/photos.zip");
    vvbench::writeArchive(archive, jpegs, ZIP_CM_STORE, photoName);

    std::printf("machine: %d CPUs, Qt %s, %s, platform %s\n", QThread::idealThreadCount(),
                qVersion(), qPrintable(QSysInfo::prettyProductName()),
                qPrintable(QGuiApplication::platformName()));
    std::printf("inputs:  10 JPEGs %dx%d of %.1f MB each (folder; stored archive of %.1f MB), "
                "made in %.1f s; %d timed runs after one warm-up\n\n",
                kPhoto.width(), kPhoto.height(), double(jpegs[0].size()) / 1e6,
                double(QFileInfo(archive).size()) / 1e6, double(making.elapsed()) / 1000, kRuns);

    const QString first = folder + u'/' + photoName(0);
    printFigures(QStringLiteral("full decode of one photograph"),
                 timeRuns([&] { (void)vv::Bitmap::fromFile(first); }));
    printFigures(
        QStringLiteral("ten 80x80 previews, one after another"), timeRuns([&] {
            for (int i = 0; i < vv::kThumSlots; ++i)
                (void)vv::Bitmap::thumbnailFromFile(folder + u'/' + photoName(i), {80, 80});
        }));

    RestoreCounter cursor;
    // The strip in three settings: without the cache the desktop shares (as before it was
    // used), with the thumbnails of every photograph already there, and with the cache empty at
    // the start of every page, so each preview is decoded and written.
    const QString cacheFolder = scratch + QStringLiteral("/cache/thumbnails");
    const auto strip = [&](bool shared) {
        vv::Services services;
        services.dialogs = &dialogs;
        services.cursor = &cursor;
        services.exeFolder = scratch;
        if (shared)
            services.thumbnailFolder = cacheFolder;
        return std::make_unique<vv::TForm1>(services);
    };

    // A page is drawn when its draw has restored the cursor: the last step of the last slot.
    // A 1 ms timer on the UI thread ticks meanwhile: the longest gap between two ticks is the
    // longest time the UI thread was busy and could not have answered the user.
    // On a machine shared with other work the gap also holds the time the thread waited for a
    // processor; the processor time the UI thread itself spent between two ticks is the part
    // that is the viewer's own.
    qint64 longestGapNs = 0;
    qint64 longestCpuNs = 0;
    qint64 cpuAtTick = 0;
    QElapsedTimer sinceTick;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.start();
        const qint64 cpu = threadCpuNs();
        longestCpuNs = std::max(longestCpuNs, cpu - cpuAtTick);
        cpuAtTick = cpu;
    });
    const auto page = [&](vv::TForm1 &form) {
        const int before = cursor.restores;
        sinceTick.start();
        cpuAtTick = threadCpuNs();
        heartbeat.start();
        form.ThumDraw(0);
        while (cursor.restores == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        heartbeat.stop();
    };
    const auto printBusy = [&] {
        std::printf("  longest time the UI thread was busy while pages filled: %.1f ms "
                    "(of it, its own processor time at most %.1f ms)\n",
                    double(longestGapNs) / 1e6, double(longestCpuNs) / 1e6);
        longestGapNs = 0;
        longestCpuNs = 0;
    };
    // Every slot must hold its preview, or the figure measured failures.
    const auto checkFilled = [&](const vv::TForm1 &form) {
        for (const vv::ThumbImage *slot : form.thumGazo)
            if (slot->toolTip().isEmpty() || slot->bitmap().size() != QSize(80, 53))
                throw std::runtime_error("a slot stayed blank");
    };
    const auto thumbnailsKept = [&] {
        return int(QDir(cacheFolder + QStringLiteral("/normal"))
                       .entryList(QDir::Files | QDir::Hidden)
                       .size());
    };
    const auto openFolder = [&](vv::TForm1 &form) {
        vvbench::showStarted(form);
        form.zipFilMei = folder;
        form.FZ7OpenFolda(folder);
        form.acThumbExecute();
    };

    {
        const auto form = strip(false);
        openFolder(*form);
        printFigures(QStringLiteral("strip page of ten, folder, no shared cache"),
                     timeRuns([&] { page(*form); }));
        printBusy();
        checkFilled(*form);
        form->zipFilMei = archive;
        form->FZ7OpenFile(archive);
        printFigures(QStringLiteral("strip page of ten, archive (ThumDraw)"),
                     timeRuns([&] { page(*form); }));
        printBusy();
        checkFilled(*form);
    }
    {
        const auto form = strip(true);
        openFolder(*form);
        // Cold: the cache is emptied before every page (outside the timing).
        std::vector<double> ms;
        QElapsedTimer timer;
        for (int run = 0; run <= kRuns; ++run) {
            QDir(cacheFolder).removeRecursively();
            timer.start();
            page(*form);
            if (run > 0) // the first is the warm-up
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            checkFilled(*form);
            if (thumbnailsKept() != vv::kThumSlots)
                throw std::runtime_error("a preview was not written to the shared cache");
        }
        std::sort(ms.begin(), ms.end());
        printFigures(QStringLiteral("strip page of ten, folder, cold shared cache"),
                     Figures{ms[ms.size() / 2], ms.front()});
        std::printf("  thumbnails written per page: %d of %d\n", thumbnailsKept(), vv::kThumSlots);
        printBusy();
        // Warm: every photograph's thumbnail is there from the page before.
        printFigures(QStringLiteral("strip page of ten, folder, thumbnails in shared cache"),
                     timeRuns([&] { page(*form); }));
        printBusy();
        checkFilled(*form);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return vvbench::benchMain(argc, argv, "bench_thumbs", run);
}
