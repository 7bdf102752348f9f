#pragma once

#include <QtGlobal>

#include <optional>

namespace vv {

// The processor time a process has used so far, in the system's clock ticks, while it is able
// to run: nothing when it is stopped (a debugger, SIGSTOP), gone, or where the system does not
// say. Two readings that differ show a process at work, even when its window's thread does not
// answer.
[[nodiscard]] std::optional<qint64> processorTicksOf(qint64 pid);

} // namespace vv
