/*
 * Draws and edits a point whose coordinates are two float parameters. connectParameterPort copies
 * each parameter's range and default, setParameterValue caches the current value, and the drawing
 * and mouse code work from these copies. Pointer input goes through mouseDrag, which press and
 * release also call; it turns the position into values and sends those that changed. A press with
 * the context modifier opens a menu instead.
 */
#include "Controls/Generic/XY/HB_View_XY.h"

#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Menus/HB_Menu.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cstdio>

namespace
{

const int32_t kXYFloatKinds[] = {1, 2};
const HB_PortDescriptor kXYPorts[HB_View_XY::kNumPorts] = {
    {0, "X Value", 2, kXYFloatKinds},
    {1, "Y Value", 2, kXYFloatKinds},
};
const HB_Name32 kXYColourNames[HB_View_XY::kNumColours] = {"Background", "Border", "Value"};
const HB_Name32 kXYGraphicNames[HB_View_XY::kNumGraphics] = {"XYBackground", "XYPuck"};

// Where a value lies in its range, 0..1; 0 for an empty range.
float normalised(float v, float minimum, float maximum)
{
    // Not clamped: in the range -100..100, 50 gives 0.75 and 120 gives 1.1.
    return maximum != minimum ? (v - minimum) / (maximum - minimum) : 0.f;
}

} // namespace

HB_ViewControl* HB_View_XY::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_XY(viewMan, bounds);
}

HB_View_XY::HB_View_XY(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("XY");
    setup(0, kNumPorts, kXYPorts, 0, nullptr, kNumColours, kXYColourNames, kNumGraphics, kXYGraphicNames, false);
}

// A null parameter skips the copying, so a disconnected axis keeps its last range and default.
bool HB_View_XY::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortX)
    {
        mXMin = parameter->minValue;
        mXMax = parameter->maxValue;
        mXDefault = parameter->defaultValue;
        int n = 0;
        // X_3 makes this pad 3. Zero or a name of another form leaves the earlier number in place.
        if (std::sscanf(parameter->shortName, "X_%d", &n) == 1 && n != 0) mPadIndex = n;
    }
    else if (parameter && i == kPortY)
    {
        mYMin = parameter->minValue;
        mYMax = parameter->maxValue;
        mYDefault = parameter->defaultValue;
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

void HB_View_XY::setParameterValue(int i, const void* value)
{
    if (i != kPortX && i != kPortY) return;
    // A null value keeps the cached one but is still passed on to the base class.
    if (value) (i == kPortX ? mXValue : mYValue) = *static_cast<const float*>(value);
    HB_ViewControl::setParameterValue(i, value);
    invalidate();
}

void HB_View_XY::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    setAndSendParameterValue(kPortX, &mXDefault);
    setAndSendParameterValue(kPortY, &mYDefault);
}

bool HB_View_XY::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!(modifiers & kModifierContext))
    {
        mouseDrag(p, modifiers);
        return true;
    }
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return false;
    HB_Menu::Menu menu(viewMan, 0);
    addParameterMenuItems(&menu);
    addXYWizardMenu(&menu);
    return viewMan->showMenuAt(*p, 0, menu) != 0;
}

bool HB_View_XY::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const HB_Rect& b = getBounds();
    // The margins fit the 6-unit square that draw uses. With b.x = 0 and b.w = 107, x = 3 gives 0,
    // 53 gives 0.5 and 103 gives 1; further out the clamp holds the edge.
    const float u = std::clamp((p->x - (b.x + 3.f)) / (b.w - 7.f), 0.f, 1.f);
    // Screen y grows downward, so the share is inverted and the top of the field is mYMax.
    const float v = std::clamp(1.f - (p->y - (b.y + 3.f)) / (b.h - 7.f), 0.f, 1.f);
    const float x = mXMin + u * (mXMax - mXMin);
    const float y = mYMin + v * (mYMax - mYMin);
    // The comparison is exact: an axis is sent only when its mapped value differs from the cached
    // one.
    if (x != mXValue) setAndSendParameterValue(kPortX, &x);
    if (y != mYValue) setAndSendParameterValue(kPortY, &y);
    return false;
}

void HB_View_XY::mouseUp(const vecT<float>* p, uint32_t modifiers)
{
    // The release point may differ from the last drag event, so it is applied too. mouseDrag
    // dereferences p, hence the test.
    if (p) mouseDrag(p, modifiers);
}

void HB_View_XY::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool /*relative*/)
{
    HB_ViewControl::addChildControl(child, layerMask, true);
}

void HB_View_XY::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    const float nx = normalised(mXValue, mXMin, mXMax);
    const float ny = normalised(mYValue, mYMin, mYMax);
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
    }
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (HB_Graphic* puck = getGraphic(kGraphicPuck))
    {
        const float pw = puck->getWidth(), ph = puck->getHeight();
        // Travel is the field less the puck's size, so shares 0..1 keep the puck inside: b.w =
        // 100, pw = 20 and nx = 0.75 put it 60 from the left edge.
        puck->draw(context, {b.x + nx * (b.w - pw), b.y + (1.f - ny) * (b.h - ph), pw, ph}, nullptr, nullptr, 1.f, 0.f,
                   1.f);
    }
    else if (HB_Colour* c = getColour(kColourValue))
    {
        context->setColour(c);
        // At nx = 1 the square's right edge lies 0.5 inside the bounds, in line with the border.
        context->strokeRect({b.x + 0.5f + nx * (b.w - 7.f), b.y + 0.5f + (1.f - ny) * (b.h - 7.f), 6.f, 6.f}, 0.8f);
    }
}
