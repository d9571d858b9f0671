#pragma once
/* HB_View_Radio: the control type "Radio/Buttongroup", a column of on/off rows over up to eight
   integer parameters. Each connected parameter gives one row per set bit of its maximum, and a
   row shows and toggles that same bit of the parameter's value; rows stack from the top in port
   order, all of equal height for drawing and clicking. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <vector>

// The number of set bits of v; for a negative v only its lowest bit counts.
int32_t countSetBits(int32_t v);
// value with the n-th set bit of mask (from bit 0, n from 0) inverted; unchanged (and logged)
// when the mask has no more than n set bits.
int32_t flipBitForMaxValue(int32_t value, int32_t mask, int32_t n);

class HB_View_Radio : public HB_ViewControl
{
  public:
    static constexpr int kNumPorts = 8;
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourText,
        kColourBackgroundHilite,
        kColourTextHilite,
        kNumColourSlots,
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Radio(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Radio/Buttongroup"; }
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    // Row i from the top is on; rows of all connected ports in order.
    std::vector<bool> getRows();
    int32_t getRowCount() const { return mRowCount; }

  private:
    // The port and its bit number (counted among the maximum's set bits) that own the row; -1 when none.
    int findPortOfRow(int32_t row, int32_t& bitNumber);

    int32_t mAlignment[2] = {1, 1};
    float mFontSize = 9.f;
    float mTextOffset = -2.f;
    int32_t mRowCount = 0; // as of the last drawing
};
