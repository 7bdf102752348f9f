#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace vv {

class WorkControl;

// The memory that pictures being decoded may hold at once, shared by every decode in the
// process (the window's, decoding ahead, the strip's): each decode reserves the most it will
// hold (its pixels, any converted copy, the decoder's own buffers) before it allocates any of
// it, and gives it back when done. Safe on any thread.
class DecodeBudget {
public:
    // A reservation held: given back when it ends, on the thread that made it. Empty (holding
    // nothing) when default-made.
    class Reservation {
    public:
        Reservation() = default;
        ~Reservation();
        Reservation(Reservation &&other) noexcept;
        Reservation &operator=(Reservation &&other) noexcept;
        Reservation(const Reservation &) = delete;
        Reservation &operator=(const Reservation &) = delete;

        [[nodiscard]] bool held() const { return budget != nullptr; }
        [[nodiscard]] qint64 bytes() const { return amount; }
        // Gives the bytes back now.
        void release();

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget *budget, qint64 bytes) : budget(budget), amount(bytes) {}
        DecodeBudget *budget = nullptr;
        qint64 amount = 0;
    };

    // total: the budget's size in bytes, asked at every reservation (it may change).
    explicit DecodeBudget(std::function<qint64()> total);
    DecodeBudget(const DecodeBudget &) = delete;
    DecodeBudget &operator=(const DecodeBudget &) = delete;

    // The process's budget: the image allocation limit (see imageAllocationLimitBytes).
    [[nodiscard]] static DecodeBudget &shared();

    // Reserves bytes, waiting while other decodes hold too much of the budget for them; an
    // empty reservation, at once, when bytes exceed the whole budget. A thread that already
    // holds a reservation never waits (two decodes each waiting for the other's bytes would
    // wait for ever): it gets the bytes at once or an empty reservation. With a control, a
    // wait that control cancels ends in Cancelled.
    [[nodiscard]] Reservation reserve(qint64 bytes, const WorkControl *control = nullptr);
    // Reserves bytes only if they are free now; an empty reservation otherwise.
    [[nodiscard]] Reservation tryReserve(qint64 bytes);

    [[nodiscard]] qint64 total() const { return totalOf(); }
    // What the reservations held now take.
    [[nodiscard]] qint64 reserved() const;
    // How many reservations wait now for bytes to be given back.
    [[nodiscard]] int waiting() const;

private:
    void giveBack(qint64 bytes);
    [[nodiscard]] bool fits(qint64 bytes, qint64 whole) const;

    std::function<qint64()> totalOf;
    mutable std::mutex mutex;
    std::condition_variable freed;
    qint64 inUse = 0;
    int waiters = 0;
};

// The one reason every decoder gives for a picture too large for the decode bound, as in
// "…を読み込めません: 画像が大きすぎます (20000x20000)".
[[nodiscard]] QString tooLargeReason(QSize size);

} // namespace vv
