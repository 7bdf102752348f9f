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
    // Long work calls one of these two between two of its steps (a band of rows, a block of a
    // file): stopsHere() tells whether to stop, throwIfCancelled() throws Cancelled once
    // cancel() was called.
    [[nodiscard]] bool stopsHere() const
    {
        if (const StepHook hook = stepHook.load(std::memory_order_acquire))
            hook(*this);
        return cancelled();
    }
    void throwIfCancelled() const
    {
        if (stopsHere())
            throw Cancelled();
    }

    // Called at every step of any work, before it checks whether to stop; none by default. Tests
    // set one to hold work at a known step, so what they check never depends on how fast the
    // work runs. It may be called from any thread.
    using StepHook = void (*)(const WorkControl &);
    static void setStepHook(StepHook hook) { stepHook.store(hook, std::memory_order_release); }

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
    static inline std::atomic<StepHook> stepHook{nullptr};
    std::atomic_bool stop{false};
    mutable QMutex mutex;
    QString last;
};

} // namespace vv
