/*
 * Multiplies the page count by the page size, both asked of sysconf.
 */
#include "base/DecodeLimit.h"

#include <limits>

#include <unistd.h>

namespace vv {

qint64 physicalMemoryBytes()
{
#if defined(_SC_PHYS_PAGES) && defined(_SC_PAGE_SIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Dividing first detects a product too large for qint64 without the signed overflow itself.
    if (qint64(pages) > std::numeric_limits<qint64>::max() / pageSize)
        return std::numeric_limits<qint64>::max();
    return qint64(pages) * pageSize;
#else
    return 0;
#endif
}

} // namespace vv
