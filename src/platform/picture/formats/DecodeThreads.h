#pragma once

#include <QThread>

#include <algorithm>

namespace vv {

// The threads a decoder of the format module works with: one for each core, up to sixteen
// (past which an AV1 or HEVC picture's tiles gain nothing more).
[[nodiscard]] inline int decodeThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 16);
}

} // namespace vv
