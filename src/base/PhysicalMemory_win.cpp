/*
 * Asks Windows for the total physical memory and caps it to qint64's range.
 */
#include "base/DecodeLimit.h"

#include <algorithm>
#include <limits>

#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>

namespace vv {

qint64 physicalMemoryBytes()
{
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless dwLength already holds the structure's size.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status))
        return qint64(std::min<DWORDLONG>(status.ullTotalPhys,
                                          DWORDLONG(std::numeric_limits<qint64>::max())));
    return 0;
}

} // namespace vv
