/*
 * Draws and edits a strip with two offset markers and a sliding scale for the parameter they act
 * on. Connecting a port copies its range, and a value on the Param port then looks up the target
 * and replaces the offset ranges. Pointer handling runs from getHitZone to mouseDown, which stores
 * start value and limits, and on to mouseDrag, which sends offsets or writes the target through
 * the view interface. Target and metaparameter values come back by polling in timer, which redraws
 * on a change. In edit mode a double click opens a text input whose end message leads to bindSlot.
 */
#include "Controls/Generic/Dials/HB_View_MetaRange.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

const int32_t kMetaRangeFloatKinds[] = {1};
const int32_t kMetaRangeTargetKinds[] = {5};
// Entries follow the Port enum, whose values index the ports everywhere below, so a new port needs
// the same position in both.
const HB_PortDescriptor kMetaRangePorts[HB_View_MetaRange::kNumPorts] = {
    {0, "Upper", 1, kMetaRangeFloatKinds},
    {1, "Lower", 1, kMetaRangeFloatKinds},
    {2, "Param", 1, kMetaRangeTargetKinds},
};
const HB_Name32 kMetaRangeColourNames[HB_View_MetaRange::kNumColours] = {"Background", "Border", "Value",
                                                                         "MetaLine"};
const HB_Name32 kMetaRangeGraphicNames[HB_View_MetaRange::kNumGraphics] = {
    "MetaRangeBackground", "MetaRangeUpper", "MetaRangeLower", "MetaUniPolar", "MetaBiPolar"};

// The core's metaparameter sources, by the first digit d of an "ML" slot number (1..8).
const char* const kMetaSources[8] = {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"};

// The designer's slot text, shared by every meta range as only one text input is ever open.
char gSlotText[HB_View_MetaRange::kSlotTextSize];

// Rounds down to a whole device pixel: at scale 2, 10.7 becomes floor(21.4) / 2 = 10.5. A scale of
// 0 or less leaves the value alone.
float snapDown(float v, float scale)
{
    return scale > 0.f ? std::floor(v * scale) / scale : v;
}

// Position of v within its range, not clamped: 25 in -100..100 gives 0.625. An empty range gives 0
// instead of a division by zero.
float share(float v, float minimum, float maximum)
{
    return maximum != minimum ? (v - minimum) / (maximum - minimum) : 0.f;
}

} // namespace

HB_ViewControl* HB_View_MetaRange::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_MetaRange(viewMan, bounds);
}

HB_View_MetaRange::HB_View_MetaRange(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_ViewControl(viewMan, bounds)
{
    setNumberedName("MetaRange");
    setup(0, kNumPorts, kMetaRangePorts, 0, nullptr, kNumColours, kMetaRangeColourNames, kNumGraphics,
          kMetaRangeGraphicNames, true);
}

int32_t& HB_View_MetaRange::doubleClickCycle()
{
    static int32_t cycle = 0;
    return cycle;
}

// Copies range and default into the control's own fields before the base class makes the
// connection, because the markers and drags read only these copies.
bool HB_View_MetaRange::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortLower)
    {
        mLowerMin = parameter->minValue;
        mLowerMax = parameter->maxValue;
        mLowerDefault = parameter->defaultValue;
    }
    else if (parameter && i == kPortUpper)
    {
        mUpperMin = parameter->minValue;
        mUpperMax = parameter->maxValue;
        mUpperDefault = parameter->defaultValue;
        int number = 0;
        if (std::sscanf(parameter->shortName, "ML%d", &number) != 1) number = 0;
        // The tens digit picks the metaparameter: "ML34" gives 34, d = 3 and so "X_2". Numbers
        // from -9 to 9, including the 0 set when the name doesn't parse, skip both branches below.
        const int d = number / 10;
        HB_ViewMan* viewMan = getViewMan();
        HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
        if ((number <= -10 || number >= 10) && d >= 1 && d <= 8 && bridge)
            mMetaSource = bridge->findParameter("VAzad", kMetaSources[d - 1]);
        else if (number <= -10 || number >= 10)
            HB_STD::debugPrint("MetaRange %s: %s names no metaparameter 1 to 8, no meta line", getName(),
                               parameter->shortName);
    }
    return HB_ViewControl::connectParameterPort(i, parameter);
}

// State without a target: the -100..100 range and both offsets at 0. It changes only this
// control's fields and sends nothing.
void HB_View_MetaRange::resetOffsets()
{
    mUpperMin = mLowerMin = -100.f;
    mUpperMax = mLowerMax = 100.f;
    mUpperDefault = mLowerDefault = 0.f;
    mUpperValue = mLowerValue = 0.f;
    mTarget = nullptr;
}

// Makes the parameter at this index the target and refits both offsets to it. If the lookup fails,
// the ranges and values stay as they were. mTargetValue is not read here; the next timer poll
// brings it in.
void HB_View_MetaRange::takeTarget(int32_t index)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    mTarget = bridge ? bridge->getParamInfo(index, false) : nullptr;
    if (!mTarget) return;
    // A range symmetric around 0, such as -50..50, selects the bipolar scale graphic.
    mBipolar = -mTarget->minValue == mTarget->maxValue;
    // An offset can at most carry the target from one end to the other, so a target of 20..120
    // gives c = 100 and offsets of -100..100. The clamps below need c to be 0 or more.
    const float c = mTarget->maxValue - mTarget->minValue;
    mUpperMin = mLowerMin = -c;
    mUpperMax = mLowerMax = c;
    mUpperDefault = mLowerDefault = 0.f;
    mUpperValue = std::clamp(mUpperValue, -c, c);
    mLowerValue = std::clamp(mLowerValue, -c, c);
    // Hands the clamped offsets to the base class so its state agrees with the fields. The
    // qualified call skips this class's override, and nothing is sent from here.
    HB_ViewControl::setParameterValue(kPortUpper, &mUpperValue);
    HB_ViewControl::setParameterValue(kPortLower, &mLowerValue);
}

void HB_View_MetaRange::setParameterValue(int i, const void* value)
{
    invalidate();
    // A null value becomes NaN, which the Param branch treats like a negative index: no target.
    const float v = value ? *static_cast<const float*>(value) : NAN;
    if (i == kPortUpper || i == kPortLower)
    {
        if (value) (i == kPortUpper ? mUpperValue : mLowerValue) = v;
        return HB_ViewControl::setParameterValue(i, value);
    }
    if (i != kPortParam) return HB_ViewControl::setParameterValue(i, value);
    // This test has to come before the cast in the next step, since converting a NaN to an integer
    // is undefined.
    if (std::isnan(v) || v < 0.f) return resetOffsets();
    takeTarget(static_cast<int32_t>(v));
}

// Clamps an offset to the range set by takeTarget, then rounds it to hundredths: 12.3456 becomes
// 12.35.
float HB_View_MetaRange::quantiseValue(int i, int direction, float value)
{
    if (i == kPortUpper) return std::round(std::clamp(value, mUpperMin, mUpperMax) * 100.f) / 100.f;
    if (i == kPortLower) return std::round(std::clamp(value, mLowerMin, mLowerMax) * 100.f) / 100.f;
    return HB_ViewControl::quantiseValue(i, direction, value);
}

float HB_View_MetaRange::upperMarkerX() const
{
    const HB_Rect& b = getBounds();
    return b.x + 3.5f + (b.w - 7.f) * share(mUpperValue, mUpperMin, mUpperMax);
}

float HB_View_MetaRange::lowerMarkerX() const
{
    const HB_Rect& b = getBounds();
    return b.x + 3.5f + (b.w - 7.f) * share(mLowerValue, mLowerMin, mLowerMax);
}

HB_Graphic* HB_View_MetaRange::scaleGraphic() const
{
    return getGraphic(mBipolar ? kGraphicBiPolar : kGraphicUniPolar);
}

// Shifts the scale left by the target's share of its width, which puts the current value on the
// centre line: a 200 wide scale at share 0.25 starts 50 left of the centre. The caller must pass a
// non-null graphic.
HB_Rect HB_View_MetaRange::scaleRect(HB_Graphic* scale) const
{
    const HB_Rect& b = getBounds();
    const float gw = scale->getWidth(), gh = scale->getHeight();
    const float t = mTarget ? share(mTargetValue, mTarget->minValue, mTarget->maxValue) : 0.f;
    return {b.x + b.w * 0.5f - t * gw, b.y + (b.h - gh) * 0.5f, gw, gh};
}

// Tests the markers before the scale, because the scale lies under them. kZoneScale is returned
// only while a target exists, and mouseDown relies on that when it reads the target's range.
int32_t HB_View_MetaRange::getHitZone(vecT<float> p)
{
    const HB_Rect& b = getBounds();
    const float du = (p.x - upperMarkerX()) * (p.x - upperMarkerX()) + (p.y - b.y) * (p.y - b.y);
    const float dl = (p.x - lowerMarkerX()) * (p.x - lowerMarkerX()) + (p.y - (b.y + b.h)) * (p.y - (b.y + b.h));
    // Distances are squared, so 100 means a radius of 10 around the marker's point on the top or
    // bottom edge. The nearer marker wins, and a tie goes to the lower one.
    if (dl > du ? du < 100.f : dl < 100.f) return dl > du ? kZoneUpper : kZoneLower;
    HB_Graphic* scale = scaleGraphic();
    if (!mTarget || !scale) return kZoneNone;
    const HB_Rect r = scaleRect(scale);
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h ? kZoneScale : kZoneNone;
}

bool HB_View_MetaRange::mouseEnter(vecT<float> previous, vecT<float> point)
{
    mouseOver(previous, point);
    return true;
}

void HB_View_MetaRange::mouseOver(vecT<float> /*previous*/, vecT<float> point)
{
    const int32_t zone = getHitZone(point);
    // Only a change of zone sends anything, so moving within a marker doesn't repeat the message.
    // mouseExit clears the zone, so entering the same marker again counts as a change.
    if (zone == mHoverZone) return;
    mHoverZone = zone;
    // Sending the unchanged value again shows its text in the info display.
    if (zone == kZoneLower) sendParameterValue(kPortLower, &mLowerValue);
    else if (zone == kZoneUpper) sendParameterValue(kPortUpper, &mUpperValue);
}

// Records what the drag is measured from: the pointer, the value and the limits of the zone that
// was hit. The fine modifier is read once here and holds for the whole gesture.
bool HB_View_MetaRange::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    mFineDrag = (modifiers & kModifierFine) != 0;
    mPointerAtPress = *p;
    const int32_t zone = getHitZone(*p);
    if (zone == kZoneNone) return false;
    mDragMode = zone;
    if (zone == kZoneUpper) mDragStartValue = mUpperValue, mDragMin = mUpperMin, mDragMax = mUpperMax;
    else if (zone == kZoneLower) mDragStartValue = mLowerValue, mDragMin = mLowerMin, mDragMax = mLowerMax;
    else
    {
        mDragStartValue = mTargetValueAtPress = mTargetValue;
        mDragMin = mTarget->minValue;
        mDragMax = mTarget->maxValue;
    }
    return true;
}

// Writes the target through both interface calls. mTargetValue is left alone; timer picks up the
// new value when it polls.
void HB_View_MetaRange::setTargetValue(float v)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!bridge || !mTarget) return;
    bridge->view_setParameter(mTarget->paramNumber, &v);
    bridge->extern_setParameter(mTarget->paramNumber, &v, false);
}

void HB_View_MetaRange::sendOffset(int port, float v)
{
    setAndSendParameterValue(port, &v);
}

bool HB_View_MetaRange::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    const HB_Rect& b = getBounds();
    // A fine drag moves 0.01 units per whole pixel from the value at the press: 25 pixels right
    // add 0.25. Measuring from the press keeps rounding errors from adding up.
    if (mFineDrag)
    {
        float d = std::floor(p->x - mPointerAtPress.x + 0.5f) * 0.01f;
        if (mDragMode == kZoneScale) d = -d;
        const float v = std::clamp(mDragStartValue + d, mDragMin, mDragMax);
        // The zone doubles as the port number in sendOffset, which works because kZoneUpper and
        // kZoneLower equal kPortUpper and kPortLower.
        if (mDragMode == kZoneScale) setTargetValue(v);
        else if (mDragMode == kZoneUpper || mDragMode == kZoneLower) sendOffset(mDragMode, v);
        return false;
    }
    // A normal marker drag is absolute: the pointer's share of the track becomes the offset, so
    // the marker jumps to the pointer. The division needs a strip wider than 7.
    const float n = std::clamp((p->x - (b.x + 3.f)) / (b.w - 7.f), 0.f, 1.f);
    if (mDragMode == kZoneUpper)
    {
        const float v = mUpperMin + (mUpperMax - mUpperMin) * n;
        if (v != mUpperValue) sendOffset(kPortUpper, v);
    }
    else if (mDragMode == kZoneLower)
    {
        const float v = mLowerMin + (mLowerMax - mLowerMin) * n;
        if (v != mLowerValue) sendOffset(kPortLower, v);
    }
    else if (mDragMode == kZoneScale && mTarget && p->x != mPointerAtPress.x)
    {
        // The scale moves with the pointer: dragging right lowers the target.
        const float range = mTarget->maxValue - mTarget->minValue;
        // A range of 200 on a strip 107 wide gives 2 units per pixel, so dragging 10 right lowers
        // the target by 20.
        const float v = std::clamp(mTargetValueAtPress - (p->x - mPointerAtPress.x) * range / (b.w - 7.f),
                                   mTarget->minValue, mTarget->maxValue);
        if (v != mTargetValue) setTargetValue(v);
    }
    return false;
}

void HB_View_MetaRange::doubleClick(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    HB_ViewMan* viewMan = getViewMan();
    if (getEditFlags() & kEditMode)
    {
        // The input writes into this file-level buffer after the call has returned; receiveMessage
        // reads it when the input ends.
        gSlotText[0] = 0;
        if (viewMan) viewMan->startTextInputInplace(this, kSlotTextSize, gSlotText, nullptr);
        return;
    }
    int32_t& cycle = doubleClickCycle();
    // Without a target there are no limits to compute offsets from, so only the step that restores
    // the defaults applies.
    if (!mTarget) cycle = 0;
    const float t = mTargetValue;
    const float tmin = mTarget ? mTarget->minValue : 0.f, tmax = mTarget ? mTarget->maxValue : 0.f;
    if (cycle == 0)
    {
        sendOffset(kPortUpper, mUpperDefault);
        sendOffset(kPortLower, mLowerDefault);
    }
    else if (cycle == 1)
    {
        // Offsets are distances from the current value to the target's ends. For a target of
        // 0..100 at 30, this step sets Upper to -30 and Lower to 70, so the direction is reversed;
        // the next step sets Lower to -30 and Upper to 70.
        sendOffset(kPortUpper, tmin - t);
        sendOffset(kPortLower, tmax - t);
    }
    else
    {
        sendOffset(kPortLower, tmin - t);
        sendOffset(kPortUpper, tmax - t);
    }
    cycle = (cycle + 1) % 3;
}

// Typing 34 connects ML34, MR34 and MT34. Text without a leading number, or a number outside
// 11..88, changes nothing.
void HB_View_MetaRange::bindSlot(const char* text)
{
    int n = -1;
    if (std::sscanf(text, "%d", &n) != 1) n = -1;
    if (n < 11 || n > 88) return;
    const std::string slot = std::to_string(n / 10) + std::to_string(n % 10);
    connectParameter("Upper", "VAzad", ("ML" + slot).c_str(), "generic");
    connectParameter("Lower", "VAzad", ("MR" + slot).c_str(), "generic");
    // Param comes last: connecting Upper or Lower copies that parameter's own range into the
    // fields, which would overwrite a range already fitted to the target.
    connectParameter("Param", "VAzad", ("MT" + slot).c_str(), "generic");
}

void HB_View_MetaRange::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message == HB_ViewMan::kMessageTextInputEnded && (getEditFlags() & kEditMode))
    {
        // Terminates the buffer before sscanf reads it, whatever the input left in the last byte.
        gSlotText[kSlotTextSize - 1] = 0;
        bindSlot(gSlotText);
    }
    HB_ViewControl::receiveMessage(sender, message, value, data);
}

// Fetches the parameter's current value into shown and reports whether it differs. A missing
// parameter, interface or value counts as unchanged.
bool HB_View_MetaRange::poll(const HB_parameter* parameter, float& shown)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!parameter || !bridge) return false;
    const auto* current = static_cast<const float*>(bridge->getParameterValue(parameter->paramNumber));
    if (!current || *current == shown) return false; // a NaN never equals: taken
    shown = *current;
    return true;
}

void HB_View_MetaRange::timer()
{
    if (!isVisible()) return;
    bool changed = poll(mTarget, mTargetValue);
    // The poll stands before the || so that it runs even when the target has already changed; the
    // other way round, short-circuiting would skip it.
    changed = poll(mMetaSource, mMetaValue) || changed;
    if (changed) invalidate();
}

void HB_View_MetaRange::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool /*relative*/)
{
    HB_ViewControl::addChildControl(child, layerMask, true);
}

// Two triangles whose tips meet at half height, the upper pointing down and the lower up. They are
// filled in the colour the caller has set.
void HB_View_MetaRange::drawMarkers(HB_Context* context)
{
    const HB_Rect& b = getBounds();
    const float xu = upperMarkerX(), xl = lowerMarkerX();
    vec2 upper[3] = {{xu - 3.5f, b.y}, {xu, b.y + b.h * 0.5f}, {xu + 3.5f, b.y}};
    vec2 lower[3] = {{xl + 3.5f, b.y + b.h}, {xl, b.y + b.h - b.h * 0.5f}, {xl - 3.5f, b.y + b.h}};
    context->fillPath(upper, 3, nullptr);
    context->fillPath(lower, 3, nullptr);
}

// Paints from back to front: background, scale, meta line, border with centre line, then the
// markers on top. A missing colour or graphic just skips its layer.
void HB_View_MetaRange::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    const HB_Rect& b = getBounds();
    const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
    if (HB_Colour* c = getColour(kColourBackground))
    {
        context->setColour(c);
        context->fillRect(b);
    }
    if (HB_Graphic* g = getGraphic(kGraphicBackground)) g->draw(context, b, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (mTarget)
    {
        if (HB_Graphic* scale = scaleGraphic())
        {
            const HB_Rect r = scaleRect(scale);
            const float s = context->getScale();
            // Both edges are snapped and the size is taken from their difference, so the right and
            // bottom edges also land on whole pixels while the scale slides.
            const float left = snapDown(r.x, s), top = snapDown(r.y, s);
            scale->draw(context, {left, top, snapDown(r.x + r.w, s) - left, snapDown(r.y + r.h, s) - top}, nullptr,
                        nullptr, 1.f, 0.f, 1.f);
        }
        HB_Colour* line = getColour(kColourMetaLine);
        if (mMetaSource && line)
        {
            // f is the fraction of the full offset in use on the side the metaparameter is on; a
            // zero limit gives 0 instead of a division by zero.
            const float f = mMetaValue < 0.f ? (mLowerMin != 0.f ? mLowerValue / mLowerMin : 0.f)
                                             : (mUpperMax != 0.f ? mUpperValue / mUpperMax : 0.f);
            context->setColour(line);
            // The factor 0.005 makes a metaparameter of 100 with a full offset reach half the
            // track. On a strip 107 wide, a value of 100 with Upper at 50 of 100 draws 25 to the
            // right.
            context->drawLine({cx, cy}, {cx + (b.w - 7.f) * mMetaValue * f * 0.005f, cy}, 0.8f);
        }
    }
    if (HB_Colour* c = getColour(kColourBorder))
    {
        context->setColour(c);
        // The inset of 0.5 keeps the 0.8 wide stroke inside the bounds.
        context->strokeRect({b.x + 0.5f, b.y + 0.5f, b.w - 1.f, b.h - 1.f}, 0.8f);
        context->drawLine({cx, b.y + 0.5f}, {cx, b.y + b.h - 0.5f}, 0.8f);
    }
    if (HB_Colour* c = getColour(kColourValue))
    {
        context->setColour(c);
        drawMarkers(context);
    }
}
