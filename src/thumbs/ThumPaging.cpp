#include "thumbs/ThumPaging.h"

#include <algorithm>

namespace vv {

int thumPageBack(int hajime, int zobun)
{
    return std::max(0, hajime - zobun);
}

int thumPageForward(int hajime, int zobun, int count)
{
    // In 64 bits, so a start near the top of int cannot wrap below the last entry.
    const long long next = static_cast<long long>(hajime) + zobun;
    return static_cast<int>(std::max(0LL, std::min<long long>(next, count - 1LL)));
}

int thumSlotPosition(int hajime, int n, int count)
{
    const long long p = static_cast<long long>(hajime) + n;
    return p >= 0 && p < count ? static_cast<int>(p) : -1;
}

} // namespace vv
