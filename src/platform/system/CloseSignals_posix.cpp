#include "platform/system/CloseSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace vv {

namespace {

constexpr std::array kCloseSignals{SIGTERM, SIGHUP};

// The socket pair: the handler writes into [1], the notifier reads [0].
int wake[2] = {-1, -1};
std::array<struct sigaction, kCloseSignals.size()> previous{};
std::array<bool, kCloseSignals.size()> turned{};

// Async-signal-safe: one write, errno kept. A full socket already holds a wake-up.
void onCloseSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(wake[1], &number, 1);
    errno = savedErrno;
}

void restoreDispositions()
{
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        if (turned[i])
            ::sigaction(kCloseSignals[i], &previous[i], nullptr);
        turned[i] = false;
    }
}

} // namespace

CloseSignals::CloseSignals(std::function<void()> onSignal) : handler(std::move(onSignal))
{
    if (wake[0] >= 0) // another object turns them already
        return;
    // Without the socket pair the signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wake) != 0) {
        wake[0] = wake[1] = -1;
        return;
    }
    notifier = std::make_unique<QSocketNotifier>(wake[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { received(); });
    struct sigaction action {};
    action.sa_handler = onCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kCloseSignals.size(); ++i) {
        struct sigaction before {};
        if (::sigaction(kCloseSignals[i], nullptr, &before) != 0 || before.sa_handler == SIG_IGN)
            continue;
        turned[i] = ::sigaction(kCloseSignals[i], &action, &previous[i]) == 0;
    }
}

CloseSignals::~CloseSignals()
{
    if (!notifier)
        return;
    restoreDispositions(); // before the socket goes, so no handler writes into a closed one
    notifier.reset();
    ::close(wake[0]);
    ::close(wake[1]);
    wake[0] = wake[1] = -1;
}

void CloseSignals::received()
{
    unsigned char numbers[16];
    int last = 0;
    for (ssize_t got; (got = ::read(wake[0], numbers, sizeof numbers)) > 0;)
        last = numbers[got - 1];
    if (last == 0)
        return;
    // A signal while the first one is still being handled (its close waits on a box) runs the
    // handler again, which ends that wait; one more still finds it running and ends the process
    // as if none had been turned.
    if (handling > 1) {
        restoreDispositions();
        ::raise(last);
        return;
    }
    ++handling;
    if (handler)
        handler();
    --handling;
}

} // namespace vv
