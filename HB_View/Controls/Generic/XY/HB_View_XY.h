#pragma once
/* HB_View_XY: the control type "XY", two float parameters edited as one point on a square field
   (X to the right, Y upward). Every drag event maps the pointer afresh, so the pad keeps no drag
   state. Bound to a core meta source "X_n", the pad is number n: its X axis belongs to
   metaparameter 2n - 1 and its Y axis to 2n, which the XY wizard fills with preset targets. The
   wizard belongs to another product and stays inactive here: it checks the process name.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

namespace HB_Menu
{
class Menu;
}

class HB_View_XY : public HB_ViewControl
{
  public:
    enum Port : int32_t
    {
        kPortX,
        kPortY,
        kNumPorts
    };
    enum Colour : int32_t
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kNumColours
    };
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicPuck,
        kNumGraphics
    };
    static constexpr int32_t kNumWizards = 4;
    static constexpr const char* kWizardProduct = "Quenta2"; // the one product the wizard serves

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_XY(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "XY"; }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    // Children are always placed relative to the pad.
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;

    void addXYWizardMenu(HB_Menu::Menu* menu);
    void runXYWizard(int32_t kind);
    int32_t getPadIndex() const { return mPadIndex; }

  private:
    bool isWizardProduct();

    // GUI thread only. Ranges follow the connected parameters.
    float mXMin = -100.f, mXMax = 100.f, mXDefault = 0.f, mXValue = 0.f;
    float mYMin = -100.f, mYMax = 100.f, mYDefault = 0.f, mYValue = 0.f;
    int32_t mPadIndex = -1; // n of an X port bound to "X_n"
};
