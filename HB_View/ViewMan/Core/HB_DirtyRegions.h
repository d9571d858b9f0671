#pragma once
/* The window's dirty rectangles: at most 8 slots in logical units. A request merges with a slot
   when the union wastes less than 500 square units or swallows or is swallowed, so adding never
   allocates. Beside them: the slot the next paint starts at (painting takes the slots round from
   there), the rectangle painting leaves out (a native text editor's), and the limit a rack sets
   while a child moves. Owner (GUI) thread only. */

#include "Core/Objects/HB_Rect.h"

#include <array>
#include <cstddef>

class HB_DirtyRegions
{
  public:
    static constexpr int kNumSlots = 8;
    static constexpr float kMergeSlack = 500.f; // square units a fused rectangle may waste

    // The rectangle within the bounds (its origin raised to theirs, its far edges cut), merged into
    // the slots; nothing for a rectangle that is not finite or under one unit wide or high.
    void add(HB_Rect r, const HB_Rect& bounds);
    // False until the first rectangle came.
    bool isInUse() const { return mInUse; }
    // Whether a slot holds a rectangle: an idle tick's painting reads this and not the slots.
    bool holdsAny() const { return mHeld != 0; }
    const HB_Rect& getSlot(int k) const { return mSlots[static_cast<size_t>(k)]; }
    // The slot's rectangle; the slot is empty after.
    HB_Rect takeSlot(int k)
    {
        const HB_Rect taken = mSlots[static_cast<size_t>(k)];
        setSlot(k, HB_Rect{});
        return taken;
    }
    void clear()
    {
        mSlots.fill(HB_Rect{});
        mHeld = 0;
    }
    int getStart() const { return mStart; }
    void setStart(int slot) { mStart = slot; }
    const HB_Rect& getExcluded() const { return mExcluded; }
    void setExcluded(const HB_Rect* rect) { mExcluded = rect ? *rect : HB_Rect{}; }
    void setLimit(const HB_Rect* rect) { mLimit = rect ? *rect : HB_Rect{}; }

  private:
    void setSlot(int k, const HB_Rect& r)
    {
        mSlots[static_cast<size_t>(k)] = r;
        const unsigned bit = 1u << k;
        mHeld = r.w * r.h > 0.f ? mHeld | bit : mHeld & ~bit;
    }

    std::array<HB_Rect, kNumSlots> mSlots{};
    unsigned mHeld = 0; // a bit per slot that holds a rectangle
    bool mInUse = false;
    int mStart = 0;
    HB_Rect mExcluded{};
    HB_Rect mLimit{};
};
