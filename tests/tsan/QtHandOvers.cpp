// Tells ThreadSanitizer about the orderings that Qt's own code makes between threads.
//
// Debian's Qt is not built for ThreadSanitizer: its mutexes wait on futexes, its pools, semaphores
// and blocking hand-overs to the UI thread order work with code the sanitizer never sees. Each
// function here stands in for one Qt entry point that the program (or another Qt library) calls:
// it says what the call orders (__tsan_release before a hand-over, __tsan_acquire after a wait)
// and forwards to Qt's own function, found with dlsym(RTLD_NEXT). Linked into every program of
// the ThreadSanitizer build, where its definitions come before Qt's.
//
// The functions carry Qt's mangled names, so this file must not include the Qt headers that
// declare them; what needs Qt's classes is in QtHandOverRelays.cpp.
#include "tsan/QtHandOvers.h"

#include <QtCore/qdeadlinetimer.h>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

template <typename Function> Function qtOwn(const char *name)
{
    void *const found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "tsan hand-overs: Qt has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// Each Qt entry point's own function, looked up once.
#define VV_QT_OWN(type, name) static const auto own = qtOwn<type>(name)

// A pool's start and end keys: what starting a task releases and the task acquires, and what
// a task's end releases and the pool's wait acquires. Two keys, so tasks do not order each other.
void *startKey(void *pool)
{
    return pool;
}
void *doneKey(void *pool)
{
    return static_cast<char *>(pool) + 1;
}

// What a thread's end releases and a wait that saw it end acquires.
void *threadKey(void *thread)
{
    return static_cast<char *>(thread) + 1;
}

// True when the call comes from the program's own code, whose QMutex locks the sanitizer saw;
// Qt's other libraries lock theirs unseen.
bool calledFromProgram(void *caller)
{
    static const void *const programBase = [] {
        Dl_info own{};
        dladdr(reinterpret_cast<void *>(&calledFromProgram), &own);
        return own.dli_fbase;
    }();
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fbase == programBase;
}

void mutexUnlockedInQt(void *mutex)
{
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
}

void mutexLockedInQt(void *mutex)
{
    __tsan_mutex_pre_lock(mutex, 0);
    __tsan_mutex_post_lock(mutex, 0, 0);
}

constexpr int kBlockingQueuedConnection = 3; // Qt::BlockingQueuedConnection
constexpr int kConnectionTypeMask = 0x7f;    // without Qt::UniqueConnection

} // namespace

extern "C" {

// ---- QWaitCondition: the wait unlocks the mutex and locks it again inside Qt ----
// The program's own lock and unlock of a QMutex are told to the sanitizer by Qt's inline code;
// the wait's unlock and relock happen in Qt's library and are told here the same way.

bool vvConditionWait(void *condition, void *mutex, QDeadlineTimer deadline) __asm__(
    "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
bool vvConditionWait(void *condition, void *mutex, QDeadlineTimer deadline)
{
    VV_QT_OWN(bool (*)(void *, void *, QDeadlineTimer),
              "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    const bool seen = calledFromProgram(__builtin_return_address(0));
    if (seen)
        mutexUnlockedInQt(mutex);
    const bool woken = own(condition, mutex, deadline);
    if (seen)
        mutexLockedInQt(mutex);
    if (woken)
        __tsan_acquire(condition);
    return woken;
}

bool vvConditionWaitMs(void *condition, void *mutex,
                       unsigned long ms) __asm__("_ZN14QWaitCondition4waitEP6QMutexm");
bool vvConditionWaitMs(void *condition, void *mutex, unsigned long ms)
{
    VV_QT_OWN(bool (*)(void *, void *, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm");
    const bool seen = calledFromProgram(__builtin_return_address(0));
    if (seen)
        mutexUnlockedInQt(mutex);
    const bool woken = own(condition, mutex, ms);
    if (seen)
        mutexLockedInQt(mutex);
    if (woken)
        __tsan_acquire(condition);
    return woken;
}

void vvConditionWakeOne(void *condition) __asm__("_ZN14QWaitCondition7wakeOneEv");
void vvConditionWakeOne(void *condition)
{
    VV_QT_OWN(void (*)(void *), "_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(condition);
    own(condition);
}

void vvConditionWakeAll(void *condition) __asm__("_ZN14QWaitCondition7wakeAllEv");
void vvConditionWakeAll(void *condition)
{
    VV_QT_OWN(void (*)(void *), "_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(condition);
    own(condition);
}

// ---- QSemaphore ----

void vvSemaphoreRelease(void *semaphore, int n) __asm__("_ZN10QSemaphore7releaseEi");
void vvSemaphoreRelease(void *semaphore, int n)
{
    VV_QT_OWN(void (*)(void *, int), "_ZN10QSemaphore7releaseEi");
    __tsan_release(semaphore);
    own(semaphore, n);
}

void vvSemaphoreAcquire(void *semaphore, int n) __asm__("_ZN10QSemaphore7acquireEi");
void vvSemaphoreAcquire(void *semaphore, int n)
{
    VV_QT_OWN(void (*)(void *, int), "_ZN10QSemaphore7acquireEi");
    own(semaphore, n);
    __tsan_acquire(semaphore);
}

bool vvSemaphoreTryAcquire(void *semaphore, int n) __asm__("_ZN10QSemaphore10tryAcquireEi");
bool vvSemaphoreTryAcquire(void *semaphore, int n)
{
    VV_QT_OWN(bool (*)(void *, int), "_ZN10QSemaphore10tryAcquireEi");
    const bool acquired = own(semaphore, n);
    if (acquired)
        __tsan_acquire(semaphore);
    return acquired;
}

bool vvSemaphoreTryAcquireMs(void *semaphore, int n,
                             int timeout) __asm__("_ZN10QSemaphore10tryAcquireEii");
bool vvSemaphoreTryAcquireMs(void *semaphore, int n, int timeout)
{
    VV_QT_OWN(bool (*)(void *, int, int), "_ZN10QSemaphore10tryAcquireEii");
    const bool acquired = own(semaphore, n, timeout);
    if (acquired)
        __tsan_acquire(semaphore);
    return acquired;
}

// ---- QThreadPool: a task starts after its start, and the pool's wait ends after every task ----

// Qt's own start and tryStart of a function make a runnable inside the call, where the
// sanitizer would see it made after the release: the runnable is made here, before it.
void startAnnounced(void *pool, void *runnable, int priority)
{
    VV_QT_OWN(void (*)(void *, void *, int), "_ZN11QThreadPool5startEP9QRunnablei");
    void *const announced = vv::tsan::announcedRunnable(runnable, startKey(pool), doneKey(pool));
    __tsan_release(announced);
    __tsan_release(startKey(pool));
    own(pool, announced, priority);
}

bool tryStartAnnounced(void *pool, void *runnable, bool keepRunnable)
{
    VV_QT_OWN(bool (*)(void *, void *), "_ZN11QThreadPool8tryStartEP9QRunnable");
    void *const announced = vv::tsan::announcedRunnable(runnable, startKey(pool), doneKey(pool));
    __tsan_release(announced);
    __tsan_release(startKey(pool));
    if (own(pool, announced))
        return true;
    vv::tsan::dropAnnouncedRunnable(announced, keepRunnable);
    return false;
}

void vvPoolStartFunction(void *pool, std::function<void()> task,
                         int priority) __asm__("_ZN11QThreadPool5startESt8functionIFvvEEi");
void vvPoolStartFunction(void *pool, std::function<void()> task, int priority)
{
    startAnnounced(pool, vv::tsan::runnableOf(std::move(task)), priority);
}

bool vvPoolTryStartFunction(void *pool, std::function<void()> task) __asm__(
    "_ZN11QThreadPool8tryStartESt8functionIFvvEE");
bool vvPoolTryStartFunction(void *pool, std::function<void()> task)
{
    // Not taken, the function goes with the runnable made for it, as in Qt's own.
    return tryStartAnnounced(pool, vv::tsan::runnableOf(std::move(task)), false);
}

void vvPoolStartRunnable(void *pool, void *runnable,
                         int priority) __asm__("_ZN11QThreadPool5startEP9QRunnablei");
void vvPoolStartRunnable(void *pool, void *runnable, int priority)
{
    if (!runnable)
        return;
    startAnnounced(pool, runnable, priority);
}

bool vvPoolTryStartRunnable(void *pool,
                            void *runnable) __asm__("_ZN11QThreadPool8tryStartEP9QRunnable");
bool vvPoolTryStartRunnable(void *pool, void *runnable)
{
    // Not taken, the runnable stays the caller's.
    return runnable && tryStartAnnounced(pool, runnable, true);
}

bool vvPoolWaitForDone(void *pool, int timeout) __asm__("_ZN11QThreadPool11waitForDoneEi");
bool vvPoolWaitForDone(void *pool, int timeout)
{
    VV_QT_OWN(bool (*)(void *, int), "_ZN11QThreadPool11waitForDoneEi");
    const bool done = own(pool, timeout);
    if (done)
        __tsan_acquire(doneKey(pool));
    return done;
}

// The destructor waits for every task before it returns.
void vvPoolDestroy(void *pool) __asm__("_ZN11QThreadPoolD1Ev");
void vvPoolDestroy(void *pool)
{
    VV_QT_OWN(void (*)(void *), "_ZN11QThreadPoolD1Ev");
    own(pool);
    __tsan_acquire(doneKey(pool));
}

void vvPoolDestroyBase(void *pool) __asm__("_ZN11QThreadPoolD2Ev");
void vvPoolDestroyBase(void *pool)
{
    VV_QT_OWN(void (*)(void *), "_ZN11QThreadPoolD2Ev");
    own(pool);
    __tsan_acquire(doneKey(pool));
}

// ---- QMetaObject::invokeMethod with a function: the call runs on the receiver's thread ----
// A blocking queued call returns after the slot has run there.

bool vvInvokeMethod(void *object, void *slot, int type, void *result) __asm__(
    "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
    "ConnectionTypeEPv");
bool vvInvokeMethod(void *object, void *slot, int type, void *result)
{
    VV_QT_OWN(bool (*)(void *, void *, int, void *),
              "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
              "ConnectionTypeEPv");
    char slotRan = 0;
    const bool blocking = (type & kConnectionTypeMask) == kBlockingQueuedConnection;
    void *const announced = vv::tsan::announcedSlot(slot, blocking ? &slotRan : nullptr);
    __tsan_release(announced);
    const bool invoked = own(object, announced, type, result);
    if (blocking)
        __tsan_acquire(&slotRan);
    return invoked;
}

// ---- QThread: what its run did is seen once it is known to have finished ----

void vvThreadStart(void *thread, int priority) __asm__("_ZN7QThread5startENS_8PriorityE");
void vvThreadStart(void *thread, int priority)
{
    VV_QT_OWN(void (*)(void *, int), "_ZN7QThread5startENS_8PriorityE");
    vv::tsan::releaseWhenFinished(thread, threadKey(thread));
    own(thread, priority);
}

bool vvThreadWait(void *thread,
                  QDeadlineTimer deadline) __asm__("_ZN7QThread4waitE14QDeadlineTimer");
bool vvThreadWait(void *thread, QDeadlineTimer deadline)
{
    VV_QT_OWN(bool (*)(void *, QDeadlineTimer), "_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = own(thread, deadline);
    if (ended)
        __tsan_acquire(threadKey(thread));
    return ended;
}

bool vvThreadIsFinished(const void *thread) __asm__("_ZNK7QThread10isFinishedEv");
bool vvThreadIsFinished(const void *thread)
{
    VV_QT_OWN(bool (*)(const void *), "_ZNK7QThread10isFinishedEv");
    const bool finished = own(thread);
    if (finished)
        __tsan_acquire(threadKey(const_cast<void *>(thread)));
    return finished;
}

} // extern "C"
