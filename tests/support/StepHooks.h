// Hooks into the steps of long work on worker threads (WorkControl::setStepHook), so that a test
// acts while the work is at a known step, however fast or slow the machine runs it. One hook is
// set at a time, for the lifetime of the object.
#pragma once

#include "base/WorkControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <functional>
#include <utility>

namespace vvtest {

inline bool onWindowThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Holds every step of work on a worker thread until open() is called, and counts each work's
// steps.
class StepGate {
public:
    StepGate()
    {
        const QMutexLocker lock(&mutex);
        opened = false;
        steps.clear();
        vv::WorkControl::setStepHook(&StepGate::step);
    }
    ~StepGate()
    {
        open();
        vv::WorkControl::setStepHook(nullptr);
    }
    StepGate(const StepGate &) = delete;
    StepGate &operator=(const StepGate &) = delete;

    static void open()
    {
        const QMutexLocker lock(&mutex);
        opened = true;
        released.wakeAll();
    }
    // How many works have reached a step, and the most steps any one has taken.
    static qsizetype works()
    {
        const QMutexLocker lock(&mutex);
        return steps.size();
    }
    static int mostSteps()
    {
        const QMutexLocker lock(&mutex);
        int most = 0;
        for (const int count : std::as_const(steps))
            most = std::max(most, count);
        return most;
    }

private:
    static void step(const vv::WorkControl &control)
    {
        if (onWindowThread())
            return;
        QMutexLocker lock(&mutex);
        ++steps[&control];
        while (!opened)
            released.wait(&mutex);
    }

    static inline QMutex mutex;
    static inline QWaitCondition released;
    static inline bool opened = false;
    static inline QHash<const vv::WorkControl *, int> steps;
};

// At the first step any work takes on a worker thread, runs an action on the window's thread
// (a close, a newer open) and holds that work there until the action has cancelled it: the action
// always comes while the work is under way. A work the action does not cancel goes on after a
// minute, and the test sees what it did.
class ActAtFirstStep {
public:
    explicit ActAtFirstStep(QObject *context, std::function<void()> action)
    {
        const QMutexLocker lock(&mutex);
        acted = false;
        target = context;
        pending = std::move(action);
        vv::WorkControl::setStepHook(&ActAtFirstStep::step);
    }
    ~ActAtFirstStep() { vv::WorkControl::setStepHook(nullptr); }
    ActAtFirstStep(const ActAtFirstStep &) = delete;
    ActAtFirstStep &operator=(const ActAtFirstStep &) = delete;

    static bool hasActed()
    {
        const QMutexLocker lock(&mutex);
        return acted;
    }

private:
    static void step(const vv::WorkControl &control)
    {
        if (onWindowThread())
            return;
        {
            const QMutexLocker lock(&mutex);
            if (acted)
                return;
            acted = true;
            QMetaObject::invokeMethod(target, pending, Qt::QueuedConnection);
        }
        const QDeadlineTimer bound(60000);
        while (!control.cancelled() && !bound.hasExpired())
            QThread::msleep(1);
    }

    static inline QMutex mutex;
    static inline bool acted = false;
    static inline QObject *target = nullptr;
    static inline std::function<void()> pending;
};

} // namespace vvtest
