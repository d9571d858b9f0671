#pragma once
/* The base the knob builds on: the modulation client's hooks (matrix spot, depth drag, ring
   overlay, modulation menu) with the answers of a control that shows no modulation. The knob
   calls only these, so it moves onto the modulation client by changing this one file. */

#include "Core/HB_ViewControl.h"
#include "ViewMan/HB_Menu.h"

#include <memory>

class HB_Colour;

class HB_View_KnobBase : public HB_ViewControl
{
  public:
    using HB_ViewControl::HB_ViewControl;

    virtual void drawModulation(HB_Context* /*context*/, bool /*flag*/, HB_Colour* /*beam*/, HB_Colour* /*second*/,
                                float /*depth*/)
    {
    }
    bool isMatrixSpotVisible() { return false; }
    bool hasMatrixTarget() const { return false; }
    void drawMatrixSpot(HB_Context* /*context*/) {}
    bool matrixSpotMouseDown(vecT<float> /*point*/, uint32_t /*modifiers*/) { return false; }
    bool matrixSpotMouseDrag(vecT<float> /*point*/) { return false; }
    bool matrixSpotMouseUp() { return false; }
    bool matrixSpotScrollWheel(int /*ignored*/, int /*steps*/, uint32_t /*modifiers*/) { return false; }
    bool matrixSpotDoubleClick(vecT<float> /*point*/) { return false; }
    // The parameter's modulation entries; null when it has none.
    std::unique_ptr<HB_Menu::Menu> MC_createMenu(const HB_parameter* /*parameter*/) { return nullptr; }
};
