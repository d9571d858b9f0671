/*
 * Flips the latch of each bit found in the word; listeners run before lastState and the time are
 * written, so they still find the older values there.
 */
#include "ViewMan/Input/HB_ModifierLatches.h"

void HB_ModifierLatches::toggleModifierLatches(uint32_t modifiers)
{
    constexpr uint32_t kLatchBits[] = {4, 1}; // Option, Shift
    for (size_t i = 0; i < mLatches.size(); ++i)
    {
        if (!(modifiers & kLatchBits[i])) continue;
        Latch& latch = mLatches[i];
        latch.state = !latch.state;
        latch.flag = false;
        for (const auto& listener : latch.listeners)
            listener(latch.state);
        latch.lastState = latch.state;
        latch.toggled = std::chrono::steady_clock::now();
    }
}
