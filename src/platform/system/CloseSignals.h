#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vv {

// Turns SIGTERM and SIGHUP (the session ending, a terminal closing, a service manager stopping
// the viewer) into onSignal, run by the event loop of the thread that made this object, so that
// the window closes as its close box closes it and writes its settings. The signal handler only
// writes the signal's number into a socket pair, which a notifier reads. A signal that arrives
// while onSignal is still running (a box waiting for an answer) runs it again, inside the first
// run; one that finds both still running ends the process the default way. A signal ignored by
// whoever started the viewer (nohup) stays ignored. One at a time per process; where these
// signals do not exist it does nothing.
class CloseSignals {
public:
    explicit CloseSignals(std::function<void()> onSignal);
    ~CloseSignals();
    CloseSignals(const CloseSignals &) = delete;
    CloseSignals &operator=(const CloseSignals &) = delete;

private:
    void received();

    std::function<void()> handler;
    std::unique_ptr<QSocketNotifier> notifier;
    int handling = 0; // runs of onSignal under way, one inside the other
};

} // namespace vv
