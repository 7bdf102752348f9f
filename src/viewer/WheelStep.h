#pragma once

namespace vv {

// Wheel travel gathered into steps. A mouse notch arrives as one event of 120 (eighths of a
// degree) and is one step; a touchpad or a high-resolution wheel sends many small deltas, which
// add up to one step per 120. One event never gives more than one step, whatever its size, and
// turning the other way starts the count afresh.
class WheelStep {
public:
    static constexpr int kNotch = 120;

    // The travel of a completed step (its sign is the direction), or 0 while it is incomplete.
    [[nodiscard]] int add(int angleDelta)
    {
        if (angleDelta == 0)
            return 0;
        if (travel != 0 && (travel > 0) != (angleDelta > 0))
            travel = 0;
        travel += angleDelta;
        if (travel > -kNotch && travel < kNotch)
            return 0;
        const int step = travel;
        travel = 0;
        return step;
    }

private:
    int travel = 0;
};

} // namespace vv
