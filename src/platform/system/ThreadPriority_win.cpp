/*
 * Puts the calling thread one step below normal within its process's priority class.
 */
#include "platform/system/ThreadPriority.h"

#include <windows.h>

namespace vv {

void lowerThisThreadsPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace vv
