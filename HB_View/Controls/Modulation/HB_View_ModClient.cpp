/*
 * Puts a small spot on a control through which the depth of an attached matrix route is shown and
 * edited. attach() sets the route's target parameter and assigner, and the spot's mouse, wheel and
 * key handlers work on that target instead of the control's own parameter. They pass the hit and
 * visibility tests, then setTargetValue() clamps the value and writes it through the matrix
 * layout. A drag starts in matrixSpotMouseDown(), which opens mDepthGesture, and has to end in
 * matrixSpotMouseUp() or mouseEditAbandoned(), which close it.
 */
#include "Controls/Modulation/HB_View_ModClient.h"

#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_Modulation.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Params/HB_Types.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HB_View_ModClient::HB_View_ModClient(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
}

HB_View_ModClient::~HB_View_ModClient()
{
    // an assigner may still list this client; it must not reach it afterwards
    HB_View_ModAssigner::forgetClient(this);
}

HB_View_Interface* HB_View_ModClient::viewInterface() const
{
    return getViewMan() ? getViewMan()->getViewInterface() : nullptr;
}

HB_Colour* HB_View_ModClient::skinColour(const char* name) const
{
    return getViewMan() ? getViewMan()->getColour(name) : nullptr;
}

// Returns true only if the target or the assigner changed, so repeating a call causes no redraw.
// Both pointers are borrowed; the destructor doesn't delete them.
bool HB_View_ModClient::attach(const HB_parameter* matrixTarget, HB_View_ModAssigner* assigner)
{
    if (matrixTarget == mMatrixTarget && assigner == mAssigner) return false;
    mMatrixTarget = matrixTarget;
    mAssigner = assigner;
    invalidate();
    return true;
}

// ------------------------------------------------------------------------------------ the spot

vecT<float> HB_View_ModClient::getSpotCenter() const
{
    // Spot positions are percentages of the bounds. With X 90 and Y 10, a control at (100,50)
    // sized 40 by 40 has its spot at (136,54).
    const HB_Rect& b = getBounds();
    return {b.x + b.w * mSpotX * 0.01f, b.y + b.h * mSpotY * 0.01f};
}

float HB_View_ModClient::getSpotRadius() const
{
    // A percentage of the width, whatever the height: 8 on a control 50 wide gives a radius of 4.
    return mSpotRadius * getBounds().w * 0.01f;
}

// The active radius is taken in the point's own units, not as a percentage like the drawn radius,
// so the clickable area doesn't grow with the control.
bool HB_View_ModClient::hitsMatrixSpot(vecT<float> point) const
{
    if (!mSpotEnabled) return false;
    const vecT<float> c = getSpotCenter();
    const float fx = point.x - c.x, fy = point.y - c.y;
    // Converting a non-finite or huge float to an integer is undefined, so such offsets are turned
    // away first. The limit also keeps the squares below from overflowing.
    if (!std::isfinite(fx) || !std::isfinite(fy) || std::fabs(fx) > 1e6f || std::fabs(fy) > 1e6f) return false;
    // Offsets lose their fraction and the edge itself is outside. With radius 10, an offset of
    // (9.9, 4.2) gives 81 + 16 = 97 and hits, while (10, 0) gives 100 and misses.
    const int64_t dx = static_cast<int64_t>(fx), dy = static_cast<int64_t>(fy);
    const int64_t limit = static_cast<int64_t>(mSpotActiveRadius * mSpotActiveRadius);
    return dx * dx + dy * dy < limit;
}

bool HB_View_ModClient::isMatrixSpotVisible()
{
    if (!isVisible(true) || !mSpotEnabled) return false;
    if (mMatrixTarget) return true;
    // Without an attached target, the spot still shows if some matrix route modulates the
    // control's first parameter.
    const HB_parameter* p = getParamInfo(0);
    HB_View_Interface* bridge = viewInterface();
    return p && bridge && !bridge->getModMatrixLayout()->getModulationsOfParameter(p->paramNumber).empty();
}

float HB_View_ModClient::targetValue() const
{
    HB_View_Interface* bridge = viewInterface();
    return bridge && mMatrixTarget ? bridge->getParameterValueBits(mMatrixTarget->paramNumber) : 0.f;
}

// Values beyond the parameter's range are clamped, so callers can add steps without checking.
// Without a target or interface nothing is written.
void HB_View_ModClient::setTargetValue(float value)
{
    HB_View_Interface* bridge = viewInterface();
    if (!bridge || !mMatrixTarget) return;
    if (value > mMatrixTarget->maxValue) value = mMatrixTarget->maxValue;
    if (value < mMatrixTarget->minValue) value = mMatrixTarget->minValue;
    bridge->getModMatrixLayout()->write(mMatrixTarget, value);
    invalidate();
}

void HB_View_ModClient::drawMatrixSpot(HB_Context* context)
{
    if (!context || !isMatrixSpotVisible()) return;
    const vecT<float> c = getSpotCenter();
    const float r = getSpotRadius();
    HB_Colour* colour = skinColour("ModMatrixBeamOver");
    if (!colour) colour = skinColour("yellow");
    if (mAssigner)
    {
        if (HB_Graphic* point = mAssigner->getModPoint())
        {
            if (!mMatrixTarget) return;
            const float range = mMatrixTarget->maxValue - mMatrixTarget->minValue;
            // Scales the depth to 0..1 for the graphic: with a range of -100 to 100, a depth of 50
            // gives 0.75. An empty range yields 0 instead of a division by zero.
            const float v = range == 0.f ? 0.f : std::clamp((targetValue() - mMatrixTarget->minValue) / range, 0.f, 1.f);
            point->drawDefault(context, {c.x - r, c.y - r, 2.f * r, 2.f * r}, v);
            return;
        }
        colour = mAssigner->getColour(HB_View_ModAssigner::kColourMod);
        if (!colour) colour = skinColour("ModMatrixBeamOver");
        if (!colour) colour = skinColour("orange");
    }
    if (!colour) return;
    // Full colour marks an attached target; without one, the spot is drawn at 30 percent of the
    // colour's opacity.
    if (mMatrixTarget)
        context->setColour(colour);
    else
        context->setRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(), colour->getAlpha() * 0.3f);
    context->fillCircle({c.x, c.y}, r);
}

void HB_View_ModClient::drawOverlay(HB_Context* context)
{
    if (mMatrixTarget && isMatrixSpotVisible())
    {
        HB_Colour* fallback = skinColour("ModMatrixBeamOver");
        if (!fallback) fallback = skinColour("green");
        HB_Colour* beam = fallback;
        HB_Colour* second = fallback;
        if (mAssigner)
        {
            beam = mAssigner->getColour(HB_View_ModAssigner::kColourMod);
            if (!beam) beam = skinColour("ModMatrixBeamOver");
            if (!beam) beam = skinColour("orange");
            second = mAssigner->getColour(HB_View_ModAssigner::kColourBeamHighlight);
            if (!second) second = mAssigner->getColour(HB_View_ModAssigner::kColourMod);
            if (!second) second = skinColour("ModMatrixBeamOver");
            if (!second) second = skinColour("white");
        }
        if (!beam) beam = fallback;
        if (!second) second = beam;
        // Drawn before the base class's overlay, which therefore lands on top.
        drawModulation(context, false, beam, second, targetValue());
    }
    HB_ViewControl::drawOverlay(context);
}

HB_ViewControl* HB_View_ModClient::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* found = HB_ViewControl::getControlInPoint(p, relative, best);
    // Outside edit mode the spot takes precedence over whatever the base search found, so a child
    // lying on it doesn't catch the click.
    if (!(getEditFlags() & kEditMode) && p && hitsMatrixSpot(*p) && isMatrixSpotVisible()) return this;
    return found;
}

// ------------------------------------------------------------------------------ spot gestures

bool HB_View_ModClient::matrixSpotMouseDown(vecT<float> point, uint32_t modifiers)
{
    // Cleared before the tests, so a press beside the spot hands the keys back to the control's
    // own value.
    mKeysEditDepth = false;
    if (!hitsMatrixSpot(point) || !isMatrixSpotVisible() || !mMatrixTarget) return false;
    mKeysEditDepth = true;
    mDraggingDepth = true;
    mFineAdjust = (modifiers & kModifierFine) != 0;
    mLastDragPoint = point;
    // Kept in a member because the gesture has to outlast this call. The undo entry is made here,
    // before the first change, and covers the whole drag.
    mDepthGesture.emplace(viewInterface());
    if (HB_ViewMan* viewMan = getViewMan())
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", mMatrixTarget, this));
    return true;
}

bool HB_View_ModClient::matrixSpotMouseDrag(vecT<float> point)
{
    if (!mDraggingDepth) return false;
    // Dragging up raises the depth: from y 200 to 190 adds 10, or 0.1 when fine. The fine setting
    // is read at mouse down, so changing the key during the drag has no effect.
    if (mMatrixTarget) setTargetValue(targetValue() + (mLastDragPoint.y - point.y) * (mFineAdjust ? 0.01f : 1.f));
    mLastDragPoint = point;
    return true;
}

bool HB_View_ModClient::matrixSpotMouseUp()
{
    if (!mDraggingDepth) return false;
    mDraggingDepth = false;
    mDepthGesture.reset();
    return true;
}

// Closes the gesture when no mouse up will arrive; otherwise it would stay open.
void HB_View_ModClient::mouseEditAbandoned()
{
    mDraggingDepth = false;
    mDepthGesture.reset();
}

bool HB_View_ModClient::matrixSpotScrollWheel(int /*ignored*/, int steps, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    // The pointer position comes from the view manager, as the wheel call carries none. The undo
    // entry for wheel edits is made in beginWheelEdit().
    if (!viewMan || !hitsMatrixSpot(viewMan->getMousePosition()) || !isMatrixSpotVisible() || !mMatrixTarget)
        return false;
    mFineAdjust = (modifiers & kModifierFine) != 0;
    setTargetValue(targetValue() + static_cast<float>(steps) * (mFineAdjust ? 0.01f : 1.f));
    viewMan->setWheelEditFlag(true);
    return true;
}

bool HB_View_ModClient::matrixSpotDoubleClick(vecT<float> point)
{
    if (!hitsMatrixSpot(point) || !isMatrixSpotVisible()) return false;
    // The click is still reported as handled, so it is not passed on as a double click on the
    // control itself.
    if (!mMatrixTarget) return true;
    if (HB_ViewMan* viewMan = getViewMan())
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Reset Parameter", mMatrixTarget, this));
    setTargetValue(mMatrixTarget->defaultValue);
    return true;
}

// This and the next two methods must switch on the same condition, or the keys would read one
// parameter and write another.
const HB_parameter* HB_View_ModClient::keyEditParameter()
{
    return keysEditDepth() ? mMatrixTarget : HB_ViewControl::keyEditParameter();
}

float HB_View_ModClient::keyEditValue()
{
    return keysEditDepth() ? targetValue() : HB_ViewControl::keyEditValue();
}

void HB_View_ModClient::setKeyEditValue(float value)
{
    HB_ViewMan* viewMan = getViewMan();
    if (!keysEditDepth() || !viewMan) return HB_ViewControl::setKeyEditValue(value);
    // the keys of one focus share an undo step, as the control's own key edits do
    if (!viewMan->getUndo().isKeyEditOpen())
    {
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", mMatrixTarget, this));
        viewMan->getUndo().setKeyEditOpen(true);
    }
    setTargetValue(value);
}

void HB_View_ModClient::beginWheelEdit()
{
    HB_ViewControl::beginWheelEdit();
    // During a mouse edit nothing is opened here, because a depth drag already holds mDepthGesture
    // and has its undo entry.
    if (isMouseEditActive() || !isWheelValueControl() || !mMatrixTarget || !isMatrixSpotVisible()) return;
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewInterface();
    if (!viewMan || !bridge) return;
    mDepthGesture.emplace(bridge);
    viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", mMatrixTarget, this));
}

void HB_View_ModClient::endWheelEdit()
{
    // Resetting does nothing if beginWheelEdit() opened no gesture. The depth gesture is closed
    // before the base class's edit, the reverse of the order in which they were opened.
    mDepthGesture.reset();
    HB_ViewControl::endWheelEdit();
}

// ----------------------------------------------------------------------------- messages, props

void HB_View_ModClient::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == kMessageSourceSelected && !data && mAssigner && mMatrixTarget)
    {
        // Selecting another source ends the attachment, and so does -1; reselecting the assigner's
        // own source keeps it. Other negative values are ignored.
        if ((value >= 0 && mAssigner->getSourceIndex() != value) || value == -1) detach();
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// The descriptors point straight at the members, so they are valid as long as this control exists.
// The caller's array needs room for kNumSpotProperties entries.
int HB_View_ModClient::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    const auto describe = [](Descriptor& out, Type type, const char* name, void* member, float minimum, float maximum,
                             float byDefault, float precision)
    {
        out = Descriptor{};
        out.type = type;
        std::strncpy(out.name, name, sizeof out.name - 1);
        out.value = member;
        out.min = minimum;
        out.max = maximum;
        out.defaultValue = byDefault;
        out.precision = precision;
    };
    describe(d[0], kFloat, "MatrixSpot X", &mSpotX, 0.f, 100.f, 90.f, 1.f);
    describe(d[1], kFloat, "MatrixSpot Y", &mSpotY, 0.f, 100.f, 10.f, 1.f);
    describe(d[2], kFloat, "MatrixSpot Radius", &mSpotRadius, 4.f, 30.f, 8.f, 0.2f);
    describe(d[3], kFloat, "MatrixSpot Active", &mSpotActiveRadius, 5.f, 50.f, 10.f, 1.f);
    describe(d[4], kBoolean, "Enable MatrixSpot", &mSpotEnabled, 0.f, 1.f, 1.f, 1.f);
    return kNumSpotProperties;
}
