#pragma once
/* The parameters the user last touched: a mouse down on a control with a parameter-bound first
   port adds one, the oldest of ten goes. The "Assign Recent" menu offers them. GUI thread only. */

#include <array>
#include <cstddef>
#include <cstdint>

struct HB_parameter;

class HB_RecentParameters
{
  public:
    static constexpr int kCount = 10;

    void touch(const HB_parameter* parameter)
    {
        mParameters[static_cast<size_t>(mTouches % kCount)] = parameter;
        ++mTouches;
    }
    // n 0..10: n = 1 the most recent, n = 0 the slot the next touch overwrites.
    const HB_parameter* get(int32_t n) const
    {
        if (n < 0 || n > kCount) return nullptr;
        return mParameters[static_cast<size_t>((mTouches - n + kCount) % kCount)];
    }

  private:
    std::array<const HB_parameter*, kCount> mParameters{};
    int32_t mTouches = 0;
};
