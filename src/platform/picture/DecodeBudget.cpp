/*
 * Keeps one running sum of the bytes granted to decodes and makes a thread wait when its request
 * does not fit beside it. A granted request adds to the sum and returns a Reservation, whose
 * release subtracts the same amount and wakes the waiters. One mutex guards the sum and the waiter
 * count, while a per-thread count of reservations held decides whether a thread may wait at all.
 */
#include "platform/picture/DecodeBudget.h"

#include "base/WorkControl.h"
#include "platform/picture/Bitmap.h"

#include <chrono>
#include <utility>

namespace vv {

namespace {

// How many reservations this thread holds.
thread_local int heldHere = 0;

// A cancel is looked at this often while a reservation waits for bytes to be given back.
constexpr std::chrono::milliseconds kCancelCheck{50};

} // namespace

DecodeBudget::Reservation::~Reservation()
{
    release();
}

DecodeBudget::Reservation::Reservation(Reservation &&other) noexcept
    : budget(std::exchange(other.budget, nullptr)), amount(std::exchange(other.amount, 0))
{
}

DecodeBudget::Reservation &DecodeBudget::Reservation::operator=(Reservation &&other) noexcept
{
    if (this != &other) {
        release();
        budget = std::exchange(other.budget, nullptr);
        amount = std::exchange(other.amount, 0);
    }
    return *this;
}

void DecodeBudget::Reservation::release()
{
    if (!budget)
        return;
    budget->giveBack(amount);
    --heldHere;
    budget = nullptr;
    amount = 0;
}

DecodeBudget::DecodeBudget(std::function<qint64()> total) : totalOf(std::move(total)) {}

DecodeBudget &DecodeBudget::shared()
{
    static DecodeBudget budget([] { return imageAllocationLimitBytes(); });
    return budget;
}

// Call with the mutex held. Subtracting rather than adding avoids overflow, and the first test
// covers a total that has shrunk below inUse. With whole 100 and inUse 70, 30 fits and 31 does
// not.
bool DecodeBudget::fits(qint64 bytes, qint64 whole) const
{
    return inUse <= whole && bytes <= whole - inUse;
}

DecodeBudget::Reservation DecodeBudget::reserve(qint64 bytes, const WorkControl *control)
{
    bytes = qMax<qint64>(bytes, 0);
    // Must come before the lock: tryReserve takes the same non-recursive mutex.
    if (heldHere > 0)
        return tryReserve(bytes);
    std::unique_lock lock(mutex);
    for (;;) {
        // Asked again on each round, since the total may change during a wait.
        const qint64 whole = totalOf();
        if (bytes > whole)
            return Reservation();
        if (fits(bytes, whole))
            break;
        if (control && control->cancelled()) {
            lock.unlock();
            control->throwIfCancelled();
        }
        ++waiters;
        if (control)
            freed.wait_for(lock, kCancelCheck);
        else
            freed.wait(lock);
        --waiters;
    }
    inUse += bytes;
    ++heldHere;
    return Reservation(this, bytes);
}

DecodeBudget::Reservation DecodeBudget::tryReserve(qint64 bytes)
{
    bytes = qMax<qint64>(bytes, 0);
    const std::lock_guard lock(mutex);
    if (!fits(bytes, totalOf()))
        return Reservation();
    inUse += bytes;
    ++heldHere;
    return Reservation(this, bytes);
}

qint64 DecodeBudget::reserved() const
{
    const std::lock_guard lock(mutex);
    return inUse;
}

int DecodeBudget::waiting() const
{
    const std::lock_guard lock(mutex);
    return waiters;
}

void DecodeBudget::giveBack(qint64 bytes)
{
    {
        const std::lock_guard lock(mutex);
        inUse -= bytes;
    }
    // Wakes all, because waiters want different amounts and a single one woken might still not
    // fit.
    freed.notify_all();
}

QString tooLargeReason(QSize size)
{
    return QString::fromUtf8("画像が大きすぎます (%1x%2)").arg(size.width()).arg(size.height());
}

} // namespace vv
