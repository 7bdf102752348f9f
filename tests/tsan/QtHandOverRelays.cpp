// The Qt objects that carry ThreadSanitizer's orderings across Qt's hand-overs: a runnable and a
// slot object wrapped around the program's own, and a direct connection to a thread's end.
#include "tsan/QtHandOvers.h"

#include <QObject>
#include <QRunnable>
#include <QThread>

#include <sanitizer/tsan_interface.h>

namespace vv::tsan {

namespace {

class AnnouncedRunnable : public QRunnable {
public:
    AnnouncedRunnable(QRunnable *inner, void *startKey, void *doneKey)
        : inner(inner), ownsInner(inner->autoDelete()), startKey(startKey), doneKey(doneKey)
    {
        setAutoDelete(true);
    }
    // The pool deletes a runnable that asks for it once it has run, or when it clears what
    // has not started; this one stands in for it.
    ~AnnouncedRunnable() override
    {
        if (ownsInner)
            delete inner;
    }
    AnnouncedRunnable(const AnnouncedRunnable &) = delete;
    AnnouncedRunnable &operator=(const AnnouncedRunnable &) = delete;

    void run() override
    {
        // Made and released on the starting thread; its members are read only after this.
        __tsan_acquire(this);
        __tsan_acquire(startKey);
        inner->run();
        __tsan_release(doneKey);
    }

    // The pool did not take it: the caller keeps the runnable it gave.
    void giveBack() { ownsInner = false; }

private:
    QRunnable *inner;
    bool ownsInner;
    void *startKey;
    void *doneKey;
};

class AnnouncedSlot : public QtPrivate::QSlotObjectBase {
public:
    AnnouncedSlot(QtPrivate::QSlotObjectBase *inner, void *slotRan)
        : QSlotObjectBase(&impl), inner(inner), slotRan(slotRan)
    {
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **arguments,
                     bool *result)
    {
        auto *const self = static_cast<AnnouncedSlot *>(base);
        switch (which) {
        case Destroy:
            // What the slot holds was made on the invoking thread; it goes on whichever thread
            // drops the last reference, which Qt counts in its own code: after the call, when
            // that ran (on the receiver's thread).
            __tsan_acquire(self);
            __tsan_acquire(calledKey(self));
            if (self->slotRan)
                __tsan_acquire(self->slotRan);
            self->inner->destroyIfLastRef();
            delete self;
            break;
        case Call: {
            __tsan_acquire(self);
            // Nothing of self is touched after the releases: it may go at once on another thread.
            void *const slotRan = self->slotRan;
            self->inner->call(receiver, arguments);
            if (slotRan)
                __tsan_release(slotRan);
            __tsan_release(calledKey(self));
            break;
        }
        case Compare:
            *result = self->inner->compare(arguments);
            break;
        default:
            break;
        }
    }

    // What the call releases and the destruction acquires.
    static void *calledKey(AnnouncedSlot *self)
    {
        return static_cast<char *>(static_cast<void *>(self)) + 1;
    }

    QtPrivate::QSlotObjectBase *inner;
    void *slotRan;
};

} // namespace

void *announcedRunnable(void *runnable, void *startKey, void *doneKey)
{
    return static_cast<QRunnable *>(
        new AnnouncedRunnable(static_cast<QRunnable *>(runnable), startKey, doneKey));
}

void dropAnnouncedRunnable(void *announced, bool keepRunnable)
{
    auto *const runnable = static_cast<AnnouncedRunnable *>(static_cast<QRunnable *>(announced));
    if (keepRunnable)
        runnable->giveBack();
    delete runnable;
}

void *runnableOf(std::function<void()> task)
{
    return QRunnable::create(std::move(task));
}

void *announcedSlot(void *slot, void *slotRan)
{
    return static_cast<QtPrivate::QSlotObjectBase *>(
        new AnnouncedSlot(static_cast<QtPrivate::QSlotObjectBase *>(slot), slotRan));
}

void releaseWhenFinished(void *thread, void *threadKey)
{
    auto *const qThread = static_cast<QThread *>(thread);
    QObject::connect(
        qThread, &QThread::finished, qThread, [threadKey] { __tsan_release(threadKey); },
        Qt::DirectConnection);
}

} // namespace vv::tsan
