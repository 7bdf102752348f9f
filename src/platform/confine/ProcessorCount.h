#pragma once

namespace vv {

// Inside the decoder process, the number of processors is the one counted here, before the
// walls: the C library counts them by reading a file under /sys each time it is asked, which
// the walls forbid, and the decoders ask for it to size their threads. Only the decoder's
// executable links this: it replaces get_nprocs and sysconf's processor counts for the process.
void countProcessors();

} // namespace vv
