#pragma once

namespace vv {

// Lowers the calling thread's scheduling priority, for work nobody is waiting for (the check of
// a whole archive after its first picture): the window, the picture shown and the decode of the
// next one take the processors first, and the work has what they leave. Only this thread is
// affected. Where the system cannot lower one thread alone it does nothing.
void lowerThisThreadsPriority();

} // namespace vv
