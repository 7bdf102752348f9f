// The listing of a book archive alone, as the window lists it: how long the archive reader
// takes to read the list of entries, how many it found, and the peak memory of the process
// then. Usage: bench_listing ARCHIVE (one archive per run, so that the peak is that
// archive's alone).
#include "platform/ArchiveReader.h"
#include "platform/Bitmap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// VmHWM of this process, in MiB; -1 where the system does not tell.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    vv::applyImageAllocationLimit();
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_listing ARCHIVE\n");
        return 2;
    }
    const double before = peakMiB();
    try {
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<vv::ArchiveReader> reader =
            vv::openArchive(QString::fromLocal8Bit(argv[1]));
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%s: %lld entries listed in %.0f ms; peak %.0f MiB (%.0f before the "
                    "listing)\n",
                    argv[1], static_cast<long long>(reader->count()), ms, peakMiB(), before);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
