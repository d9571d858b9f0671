/*
 * Provides a minimal modulation client whose mouse handlers offer each event to the matrix spot
 * and otherwise change a single value by vertical dragging. A press stores the starting point and
 * value, which later drags are measured from. Drawing records how often modulation was painted and
 * with which depth, so a test can check it without comparing pixels.
 */
#pragma once
// Stand-ins for the knob and the button that later derive from the modulation client and use
// button actions: a client with one value port that calls the spot handlers first, draws a plain
// face, its spot and its modulation as a bar along the bottom edge.

#include "Controls/Modulation/HB_View_ModClient.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>

namespace modtest
{

inline const int32_t kClientKinds[] = {0, 1, 2, 5};
// The 4 matches the number of entries in kClientKinds, so the two have to change together.
inline const HB_PortDescriptor kClientPorts[] = {{0, "Value", 4, kClientKinds}};

class TestModClient : public HB_View_ModClient
{
  public:
    TestModClient(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_View_ModClient(viewMan, bounds)
    {
        setup(0, 1, kClientPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
        setVisible(true);
    }
    const char* getTypeName() const override { return "TestModClient"; }
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds) { return new TestModClient(viewMan, bounds); }

    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override
    {
        // When the spot takes the press, no drag start is stored; the drag handler asks the spot
        // first as well, so the old start values stay unused.
        if (matrixSpotMouseDown(*p, modifiers)) return true;
        if (modifiers & kModifierContext)
        {
            HB_Menu::Menu menu(getViewMan(), 0);
            // MC_createMenu may return nothing, and the menu is then shown without modulation
            // items.
            if (auto modulation = MC_createMenu(getParamInfo(0))) menu.mergeItems(*modulation, 1);
            getViewMan()->showMenuAt(*p, 0, menu);
            return false;
        }
        mStartY = p->y;
        mStartValue = getValue(0);
        return true;
    }
    bool mouseDrag(const vecT<float>* p, uint32_t) override
    {
        if (matrixSpotMouseDrag(*p)) return false;
        // Measured from the press and not from the previous event: 30 pixels up add 0.3 to the
        // starting value, and moving down lowers it. The result is held within the port's range.
        float v = std::clamp(mStartValue + (mStartY - p->y) * 0.01f, getMinValue(0), getMaxValue(0));
        setAndSendParameterValue(0, &v);
        return false;
    }
    void mouseUp(const vecT<float>*, uint32_t) override { matrixSpotMouseUp(); }
    void doubleClick(const vecT<float>* p, uint32_t) override { matrixSpotDoubleClick(*p); }
    void mouseWheel(int, int dy, uint32_t modifiers, const vecT<float>*, int) override
    {
        matrixSpotScrollWheel(0, dy, modifiers);
    }
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x3a4048ffu);
        context->fillRect(getBounds());
        // Drawn after the face, which would otherwise cover it.
        drawMatrixSpot(context);
    }
    void drawModulation(HB_Context* context, bool, HB_Colour* beam, HB_Colour* second, float depth) override
    {
        ++modulationDraws;
        const HB_Rect& b = getBounds();
        // The bar shows only the size of the depth: -50 and 50 both fill half the width, and
        // anything beyond 100 fills all of it.
        const float w = b.w * std::min(std::fabs(depth) / 100.f, 1.f);
        if (beam)
        {
            context->setColour(beam);
            context->fillRect({b.x, b.y + b.h - 4.f, w, 4.f});
        }
        // This 1 pixel line lies inside the 4 pixel beam strip, so it has to be drawn after it.
        // Either colour may be null, which leaves out its part.
        if (second)
        {
            context->setColour(second);
            context->fillRect({b.x, b.y + b.h - 2.f, w, 1.f});
        }
        // Kept with its sign, which the bar doesn't show.
        lastDepth = depth;
    }

    int modulationDraws = 0;
    float lastDepth = 0.f;

  private:
    float mStartY = 0.f, mStartValue = 0.f;
};

} // namespace modtest
