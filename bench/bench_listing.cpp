// The listing of a book archive alone, as the window lists it: how long the archive reader
// takes to read the list of entries, how many it found, and the peak memory of the process
// then; with a cancel time, how long the listing goes on after its work is cancelled that many
// milliseconds into it (a close during the listing). Usage: bench_listing ARCHIVE [CANCEL_MS]
// (one archive per run, so that the peak is that archive's alone).
#include "PeakMemory.h"

#include "base/WorkControl.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/picture/Bitmap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

namespace {

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vv::applyImageAllocationLimit();
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bench_listing ARCHIVE [CANCEL_MS]\n");
        return 2;
    }
    const double before = peakMiB();
    vv::WorkControl control;
    QElapsedTimer timer;
    std::atomic<qint64> cancelledAtNs{-1};
    std::thread canceller;
    if (argc == 3) {
        const int cancelMs = std::atoi(argv[2]);
        canceller = std::thread([&] {
            QThread::msleep(static_cast<unsigned long>(cancelMs));
            cancelledAtNs = timer.nsecsElapsed();
            control.cancel();
        });
    }
    const auto joined = [&] {
        if (canceller.joinable())
            canceller.join();
    };
    try {
        timer.start();
        const std::unique_ptr<vv::ArchiveReader> reader =
            vv::openArchive(QString::fromLocal8Bit(argv[1]), &control);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        joined();
        std::printf("%s: %lld entries listed in %.0f ms; peak %.0f MiB (%.0f before the "
                    "listing)\n",
                    argv[1], static_cast<long long>(reader->count()), ms, peakMiB(), before);
    } catch (const vv::Cancelled &) {
        const qint64 stoppedNs = timer.nsecsElapsed();
        joined();
        std::printf("%s: the listing stopped %.0f ms after it was cancelled\n", argv[1],
                    double(stoppedNs - cancelledAtNs) / 1e6);
    } catch (const std::exception &e) {
        joined();
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
