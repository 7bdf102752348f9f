/*
 * Keeps one process-wide cap on decode memory, stored in megabytes in an atomic and turned into
 * bytes when read. Until a cap is set, each read works it out afresh.
 */
#include "base/DecodeLimit.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace vv {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;
// Cannot clash with a stored cap, since the setter raises negatives to 0.
constexpr int kUnset = std::numeric_limits<int>::min();

std::atomic<int> &limitInForce()
{
    static std::atomic<int> megabytes{kUnset};
    return megabytes;
}

} // namespace

int decodeLimitMegabytesForMachine()
{
    bool fromEnvironment = false;
    const int environment = qEnvironmentVariableIntValue("QT_IMAGEIO_MAXALLOC", &fromEnvironment);
    if (fromEnvironment && environment >= 0)
        return environment;
    // 16 GiB of memory gives 8192 megabytes; an unknown size, reported as 0, gives 1024.
    const qint64 bound = std::max(kGiB, physicalMemoryBytes() / 2);
    return int(std::min<qint64>(bound / kMiB, std::numeric_limits<int>::max()));
}

void setDecodeLimitMegabytes(int megabytes)
{
    limitInForce().store(std::max(megabytes, 0), std::memory_order_relaxed);
}

qint64 decodeLimitBytes()
{
    int megabytes = limitInForce().load(std::memory_order_relaxed);
    if (megabytes == kUnset)
        megabytes = decodeLimitMegabytesForMachine();
    if (megabytes <= 0)
        return std::numeric_limits<qint64>::max();
    return qint64(megabytes) * kMiB;
}

} // namespace vv
