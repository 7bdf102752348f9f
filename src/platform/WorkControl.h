#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <exception>

namespace vv {

// Work that was asked to stop (a close, or a newer open, came while it ran). It is no failure:
// the shared error report shows nothing for it.
class Cancelled : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Shared between long work on a worker thread and the window that waits for it: the window
// asks it to stop, the work tells where it has got to.
class WorkControl {
public:
    void cancel() { stop.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool cancelled() const { return stop.load(std::memory_order_relaxed); }
    // Throws Cancelled once cancel() was called; long loops call it at every step.
    void throwIfCancelled() const
    {
        if (cancelled())
            throw Cancelled();
    }

    // The latest place reached (a path found, an entry checked), read by the waiting window.
    void report(const QString &where)
    {
        const QMutexLocker lock(&mutex);
        last = where;
    }
    [[nodiscard]] QString lastReport() const
    {
        const QMutexLocker lock(&mutex);
        return last;
    }

private:
    std::atomic_bool stop{false};
    mutable QMutex mutex;
    QString last;
};

} // namespace vv
