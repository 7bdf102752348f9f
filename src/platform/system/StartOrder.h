#pragma once

#include <QByteArray>

namespace vv {

// When this process was started, as a key that sorts as the starts did: of two processes started
// one after the other, the later one has the greater key. Fixed width, digits and one dash, so
// two keys compare as byte strings. Where the system records a process's start, that record,
// ties broken by the process number (given out in the order the processes were made); elsewhere
// the system-wide monotonic clock at the first call, which the program makes as it starts.
[[nodiscard]] QByteArray startOrder();

} // namespace vv
