#include "platform/system/CloseSignals.h"

#include <QSocketNotifier>

namespace vv {

// No SIGTERM or SIGHUP here: the system ends a program by closing its windows.
CloseSignals::CloseSignals(std::function<void()> onSignal) : handler(std::move(onSignal)) {}

CloseSignals::~CloseSignals() = default;

void CloseSignals::received() {}

} // namespace vv
