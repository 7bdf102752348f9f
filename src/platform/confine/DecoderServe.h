#pragma once

#include <QSize>
#include <QSizeF>

#include <functional>

namespace vv {

// The decoder process's side: answers requests on socket, one at a time, until the viewer
// closes its end, then ends the process. The least decoded size of a screen's decode is
// recomputed by leastFor from the request's panel and ratio. probes: whether the test probes
// of DecodeKind::Probe are honoured, and a file whose name holds kCrashMarker makes the process
// abort (test builds only; otherwise a probe is refused and the name means nothing).
inline constexpr char kCrashMarker[] = "vv-decoder-crash-marker";
[[noreturn]] void
serveDecodes(int socket,
             const std::function<QSize(QSizeF panel, qreal ratio, QSize full)> &leastFor,
             bool probes);

} // namespace vv
