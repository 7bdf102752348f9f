#include "platform/system/ProcessProgress.h"

namespace vv {

// No reading here: a running copy that does not answer is taken to be hung after the bound.
std::optional<qint64> processorTicksOf(qint64)
{
    return std::nullopt;
}

} // namespace vv
