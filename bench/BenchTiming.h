#pragma once

// Timing shared by the benchmarks: one untimed warm-up run, then kRuns timed ones, summed up
// as their median and minimum.
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <vector>

namespace vvbench {

inline constexpr int kRuns = 5;

struct Figures {
    double medianMs = 0;
    double minMs = 0;
};

// The warm-up loads codec plugins and fills the file cache, so the timed runs see a warm system.
inline Figures timeRuns(const std::function<void()> &work)
{
    work();
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < kRuns; ++i) {
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const size_t mid = ms.size() / 2;
    const double median = ms.size() % 2 ? ms[mid] : (ms[mid - 1] + ms[mid]) / 2;
    return {median, ms.front()};
}

// One line of figures: the label padded to width, then the median and the minimum.
inline void printFigures(const QString &label, const Figures &figures, int width = 52)
{
    std::printf("%-*s median %8.1f ms   min %8.1f ms\n", width, qPrintable(label), figures.medianMs,
                figures.minMs);
    std::fflush(stdout);
}

} // namespace vvbench
