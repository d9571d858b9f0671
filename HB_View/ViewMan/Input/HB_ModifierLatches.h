#pragma once
// One editor window's two modifier latches: latch 0 flips on each press of the Option key (bit 4),
// latch 1 on each press of Shift (bit 1), never on a release; its listeners hear the new state.
// GUI thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class HB_ModifierLatches
{
  public:
    struct Latch
    {
        std::vector<std::function<void(bool)>> listeners;
        bool state = false;
        bool flag = false;
        bool lastState = false;
        std::chrono::steady_clock::time_point toggled{};
    };

    // Flips the latch of each latched key the modifier word holds.
    void toggleModifierLatches(uint32_t modifiers);
    Latch& operator[](size_t index) { return mLatches[index]; }

  private:
    std::array<Latch, 2> mLatches;
};
