/*
 * Folds each new rectangle into a fixed set of slots, so that painting covers few areas with
 * little waste. A request is cut to the bounds and compared with the filled slots; a merge empties
 * the slot and sends the result round again, since a larger rectangle may now reach other slots.
 * What merges with nothing gets an empty slot or, when there is none, enlarges the slot where that
 * adds the least area.
 */
#include "ViewMan/Core/HB_DirtyRegions.h"

#include <algorithm>
#include <cmath>

namespace
{

float area(const HB_Rect& r)
{
    return r.w * r.h;
}

HB_Rect unite(const HB_Rect& a, const HB_Rect& b)
{
    const float left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    const float right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

} // namespace

void HB_DirtyRegions::add(HB_Rect r, const HB_Rect& bounds)
{
    // every merge adds a rectangle again; the bound only guards against a loop on odd floats
    for (int again = 0; again < 4 * kNumSlots; ++again)
    {
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h)) return;
        // the origin is raised to the root's; the width is not reduced by the amount it moved
        r.x = std::max(r.x, bounds.x);
        r.y = std::max(r.y, bounds.y);
        if (r.x + r.w > bounds.x + bounds.w) r.w -= r.x + r.w - (bounds.x + bounds.w);
        if (r.y + r.h > bounds.y + bounds.h) r.h -= r.y + r.h - (bounds.y + bounds.h);
        // A rectangle beyond the right edge has a negative width by now and is dropped: with
        // bounds from 0 to 100, x 120 and w 10 give 10 - 30 = -20.
        if (r.w < 1.f || r.h < 1.f) return;
        if (!mInUse)
        {
            setSlot(0, r);
            mInUse = true;
            return;
        }
        int best = -1;
        float bestWaste = 0.f;
        bool merged = false;
        for (int k = 0; k < kNumSlots && !merged; ++k)
        {
            const HB_Rect& slot = mSlots[static_cast<size_t>(k)];
            if (area(slot) < 1.f) continue;
            const HB_Rect u = unite(r, slot);
            // The union contains the slot, so equal areas mean that r adds nothing.
            if (area(u) == area(slot)) return; // inside the slot
            // Two 10 by 10 squares lying 10 apart have a union of 30 by 10 = 300, below 100 + 100
            // + 500, so they fuse.
            if (area(u) == area(r) || area(u) < area(r) + area(slot) + kMergeSlack)
            {
                setSlot(k, HB_Rect{});
                r = area(u) == area(r) ? r : u;
                merged = true;
                continue;
            }
            const float waste = area(u) - area(slot);
            if (best < 0 || waste < bestWaste)
            {
                best = k;
                bestWaste = waste;
            }
        }
        if (merged) continue;
        if (best >= 0 && area(r) >= bestWaste)
        {
            r = unite(mSlots[static_cast<size_t>(best)], r);
            setSlot(best, HB_Rect{});
            continue;
        }
        // Slot 0 is taken only when 1 to 7 are full. With all eight full, best is set, because
        // each filled slot was compared above.
        int free = -1;
        for (int k = 1; k < kNumSlots && free < 0; ++k)
            if (area(mSlots[static_cast<size_t>(k)]) < 1.f) free = k;
        if (free < 0 && area(mSlots[0]) < 1.f) free = 0;
        if (free >= 0)
            setSlot(free, r);
        else if (best >= 0)
            setSlot(best, unite(mSlots[static_cast<size_t>(best)], r));
        return;
    }
}
