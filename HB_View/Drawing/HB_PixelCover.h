#pragma once
/* What painting still to come is sure to paint over: device pixel boxes that a later opaque fill
   sets to its own colour whatever lies beneath. A control's draw that runs before its children
   leaves those pixels alone (HB_ViewControl::drawBeneathChildren), so a background under opaque
   panels is not written three times over. The list is short and bounded: where it runs out of
   room it keeps the largest boxes, and a box it drops only means those pixels are painted twice. */

#include <algorithm>
#include <cstdint>

// Device pixels x0..x1 by y0..y1, x1 and y1 exclusive.
struct HB_PixelBox
{
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool isEmpty() const { return x1 <= x0 || y1 <= y0; }
    int64_t area() const { return isEmpty() ? 0 : int64_t(x1 - x0) * (y1 - y0); }
    bool contains(const HB_PixelBox& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
    HB_PixelBox meet(const HB_PixelBox& o) const
    {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

class HB_PixelCover
{
  public:
    static constexpr int kMostBoxes = 16;

    // The box, unless a box already kept holds it; when full, it takes the place of the smallest
    // box that is smaller.
    void add(const HB_PixelBox& box)
    {
        if (box.isEmpty()) return;
        int smallest = -1;
        for (int i = 0; i < mCount; ++i)
        {
            if (mBoxes[i].contains(box)) return;
            if (smallest < 0 || mBoxes[i].area() < mBoxes[smallest].area()) smallest = i;
        }
        if (mCount < kMostBoxes)
            mBoxes[mCount++] = box;
        else if (mBoxes[smallest].area() < box.area())
            mBoxes[smallest] = box;
    }

    int count() const { return mCount; }
    const HB_PixelBox* boxes() const { return mBoxes; }

  private:
    HB_PixelBox mBoxes[kMostBoxes];
    int mCount = 0;
};
