#pragma once
/* One linearly ramped gain of the grid's output path (grid amplifier, grid mixer, main mixer):
   a change reaches its target over one process call, one step per sample (or per control step),
   so the last step lands on the target. Plain data: it lives in the modules' zeroed data blocks. */

#include <cmath>
#include <cstdint>

struct Quenta3_GainRamp
{
    float current; // the gain in use
    float step;    // per sample (or control step); added before each use
    float target;  // the gain aimed at

    // length: steps to reach the target; 0 jumps (after init, a rate change or an empty call).
    // It also jumps when the step rounds to nothing. A target that is not a finite number keeps
    // the gain where it is.
    void retarget(float newTarget, int32_t length) noexcept
    {
        if (!std::isfinite(newTarget)) newTarget = std::isfinite(current) ? current : 0.f;
        target = newTarget;
        if (length != 0 && target != current)
        {
            step = (target - current) / static_cast<float>(length);
            if (step == 0.f) current = target;
            if (target + step == target)
            {
                current = target;
                step = 0.f;
            }
            return;
        }
        step = 0.f;
        current = target;
    }
    float advance() noexcept { return current += step; }
    void jump() noexcept
    {
        current = target;
        step = 0.f;
    }
};
