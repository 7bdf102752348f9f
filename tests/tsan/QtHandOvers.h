#pragma once

// Between the hooks on Qt's entry points (QtHandOvers.cpp, which must not see Qt's own
// declarations of the functions it stands in for) and the relays that need Qt's classes
// (QtHandOverRelays.cpp). Only in the ThreadSanitizer build.

#include <functional>

namespace vv::tsan {

// A QRunnable that announces its start (an acquire of startKey) before it runs runnable, and
// its end (a release of doneKey) after; it deletes runnable afterwards when that one asks for it.
void *announcedRunnable(void *runnable, void *startKey, void *doneKey);
// Deletes what announcedRunnable made, when the pool did not take it; the runnable it was made
// for too, unless keepRunnable.
void dropAnnouncedRunnable(void *announced, bool keepRunnable);
// A runnable that runs task, as QRunnable::create makes it.
void *runnableOf(std::function<void()> task);
// A slot object that acquires what the invoking thread released at its own address, calls slot,
// and releases doneKey when it is not null.
void *announcedSlot(void *slot, void *doneKey);
// Releases threadKey on the thread itself once its run has returned.
void releaseWhenFinished(void *thread, void *threadKey);

} // namespace vv::tsan
