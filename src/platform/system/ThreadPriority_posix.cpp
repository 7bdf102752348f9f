#include "platform/system/ThreadPriority.h"

#include <algorithm>
#include <cerrno>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace vv {

namespace {

// Ten steps below the rest of the program: it still gets a tenth of a processor the others keep
// busy, so a cancelled check ends between two entries without a long wait.
constexpr int kBackgroundSteps = 10;
constexpr int kLowestNice = 19;

} // namespace

void lowerThisThreadsPriority()
{
#ifdef __linux__
    // On Linux a nice value belongs to a thread, not to the process.
    const auto thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (now == -1 && errno != 0)
        return;
    (void)setpriority(PRIO_PROCESS, thread, std::min(now + kBackgroundSteps, kLowestNice));
#endif
}

} // namespace vv
