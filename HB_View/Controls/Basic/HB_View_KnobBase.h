#pragma once
/* The base the knob builds on: the modulation client's hooks (matrix spot, depth drag, ring
   overlay, modulation menu) with the answers of a control that shows no modulation. The knob
   calls only these, so it moves onto the modulation client by changing this one file. */

#include "Core/HB_ViewControl.h"
#include "ViewMan/HB_Menu.h"

#include <memory>

class HB_View_KnobBase : public HB_ViewControl
{
  public:
    using HB_ViewControl::HB_ViewControl;

  protected:
    bool isMatrixSpotVisible() const { return false; }
    bool hasMatrixTarget() const { return false; }
    void drawMatrixSpot(HB_Context* /*context*/) {}
    bool matrixSpotMouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/) { return false; }
    bool matrixSpotMouseDrag(const vecT<float>* /*p*/) { return false; }
    bool matrixSpotMouseUp() { return false; }
    bool matrixSpotDoubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/) { return false; }
    bool matrixSpotScrollWheel(int /*dx*/, int /*dy*/, uint32_t /*modifiers*/, const vecT<float>* /*p*/)
    {
        return false;
    }
    // The parameter's modulation entries; null when it has none.
    std::unique_ptr<HB_Menu::Menu> createModulationMenu(const HB_parameter* /*parameter*/) { return nullptr; }
};
