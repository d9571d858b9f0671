/*
 * Shows a parameter as a rotary control built from stacked pictures, with an optional modulation
 * ring. Parameters arrive through connectParameterPort, which takes over range and names, and then
 * setParameterValue, which stores the current value; the timer polls the feedback parameter
 * instead of waiting for it. For drawing, getPosition turns the value to show into a position from
 * 0 to 1, which draw hands to the pictures. The menu port can switch the knob to an inactive look
 * through mMenuEntryActive, set by showMenuEntry. The script methods at the end read and write the
 * same members that drawing uses.
 */
#include "Controls/Basic/HB_View_Knob.h"

#include "Controls/Basic/HB_View_Label.h"
#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Controls/Basic/HB_View_ValueNames.h"
#include "Core/Interface/HB_View_Interface.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_Graphic.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

const int32_t kKnobFloatKinds[] = {1, 2};
const int32_t kKnobIntegerKinds[] = {0};
const int32_t kKnobMeterKinds[] = {3};
const HB_PortDescriptor kKnobPorts[HB_View_Knob::kNumPorts] = {{0, "Knob Value", 2, kKnobFloatKinds},
                                                               {1, "Menu", 1, kKnobIntegerKinds},
                                                               {2, "Active", 1, kKnobIntegerKinds},
                                                               {3, "Feedback", 1, kKnobMeterKinds}};
const HB_Name32 kKnobGraphicNames[HB_View_Knob::kNumGraphicSlots] = {"KnobBackground", "KnobForeGround",
                                                                     "KnobForePointer", "KnobInactiveForeGr"};
const HB_Name32 kSquareAlignmentNames[] = {"none", "Left-Up", "Right-Down", ""};
constexpr int32_t kKnobLinkItemKind = 16;
constexpr int32_t kKnobNativeItem = 0x20000, kKnobNativeChecked = 0x40000, kKnobNativeCopyTitle = 0x100000;

// The drag and wheel scale of a range, widest ranges first.
float rangeStepFor(float r)
{
    if (r > 4000.f) return 50.f;
    if (r > 1000.f) return 10.f;
    if (r > 320.f) return 5.f;
    if (r > 190.f) return 4.f;
    if (r > 130.f) return 2.f;
    if (r < 8.f) return 0.04f;
    if (r < 16.f) return 0.25f;
    if (r < 75.f) return 0.5f;
    return 1.f;
}

// Just the exact text "NO" means false; a null value, an empty text or a lower-case "no" all count
// as true.
bool isNotNo(const char* value)
{
    return !value || std::strcmp(value, "NO") != 0;
}

} // namespace

HB_ViewControl* HB_View_Knob::create(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new HB_View_Knob(viewMan, bounds);
}

HB_View_Knob::HB_View_Knob(HB_ViewMan* viewMan, const HB_Rect* bounds) : HB_View_KnobBase(viewMan, bounds)
{
    setNumberedName("Knob");
    setup(0, kNumPorts, kKnobPorts, 0, nullptr, 0, nullptr, kNumGraphicSlots, kKnobGraphicNames, false);
}

HB_View_Knob::~HB_View_Knob() = default;

// --- ports and values ---

void HB_View_Knob::rebuildMenuNames(const HB_parameter* parameter)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    mMenuNames = getValueNames(bridge, parameter);
    mMenuMinimum = std::trunc(parameter->minValue);
}

// A null parameter leaves the last range and names in place, but the base class is still told.
// Connecting the feedback port starts the timer that polls it.
bool HB_View_Knob::connectParameterPort(int i, const HB_parameter* parameter)
{
    if (parameter && i == kPortValue)
    {
        mMinimum = parameter->minValue;
        mMaximum = parameter->maxValue;
        mDefault = parameter->defaultValue;
        mRangeStep = rangeStepFor(mMaximum - mMinimum);
    }
    if (parameter && i == kPortMenu) rebuildMenuNames(parameter);
    if (parameter && i == kPortFeedback) setTimerActive(true);
    return HB_View_KnobBase::connectParameterPort(i, parameter);
}

// Returns a pointer into mMenuNames, which holds until the list is rebuilt, or null where the
// value has no name. The cast drops fractions, so a value of 2.7 over a minimum of 0 gives entry
// 2.
const char* HB_View_Knob::menuEntryText() const
{
    const auto index = static_cast<int64_t>(mMenuValue - mMenuMinimum);
    // a value set before its list, or a list shorter than the range, names nothing
    if (index < 0 || index >= static_cast<int64_t>(mMenuNames.size())) return nullptr;
    return mMenuNames[static_cast<size_t>(index)].data();
}

void HB_View_Knob::showMenuEntry()
{
    const char* entry = menuEntryText();
    // An entry called "none" makes the knob inactive: getPosition then rests on the default and
    // the label shows "...". A value without a name still counts as active and gives an empty
    // label.
    mMenuEntryActive = !(entry && std::strcmp(entry, "none") == 0);
    if (getFirstChild()) setLabelText(mMenuEntryActive ? (entry ? entry : "") : "...");
}

// Values are read as floats on each port, the menu and active ports included. A null value keeps
// the stored one, except that the value port can still read its parameter.
void HB_View_Knob::setParameterValue(int i, const void* value)
{
    switch (i)
    {
    case kPortValue:
    {
        // The base class runs first, because the port's parameter is read back afterwards and
        // takes precedence over the value passed in. The result is quantised before it is stored.
        HB_View_KnobBase::setParameterValue(i, value);
        const void* current = getPortParameterValue(i);
        const void* v = current ? current : value;
        if (v) mValue = quantiseValue(kPortValue, 1, *static_cast<const float*>(v));
        break;
    }
    case kPortMenu:
        if (value) mMenuValue = *static_cast<const float*>(value);
        HB_View_KnobBase::setParameterValue(i, value);
        // Must follow the update of mMenuValue, from which the entry is looked up.
        showMenuEntry();
        break;
    case kPortActive:
        if (value) mActive = *static_cast<const float*>(value) != 0.f;
        HB_View_KnobBase::setParameterValue(i, value);
        break;
    case kPortFeedback:
        if (value) mFeedbackValue = *static_cast<const float*>(value);
        invalidate();
        break;
    default: break;
    }
}

// Polls the connected feedback parameter while the knob is visible, and redraws just when the
// value has changed, so a steady value costs no drawing.
void HB_View_Knob::timer()
{
    const HB_parameter* feedback = getParamInfo(kPortFeedback);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    if (!isVisible() || !feedback || !bridge) return;
    const auto* current = static_cast<const float*>(bridge->getParameterValue(feedback->paramNumber));
    if (!current || *current == mFeedbackValue) return;
    mFeedbackValue = *current;
    invalidate();
}

// Affects painting alone: draw returns at once while this is set, which also skips the matrix spot
// and the draw procedures.
void HB_View_Knob::setHidden(bool on)
{
    if (mHidden == on) return;
    mHidden = on;
    invalidate();
}

// --- geometry ---

void HB_View_Knob::getKnobRect(HB_Rect* out) const
{
    // Calls the base class by name, because this class's getBounds calls getKnobRect and the two
    // would otherwise call each other without end.
    HB_Rect r = HB_View_KnobBase::getBounds();
    if (mSquareAlignment != kAlignNone && r.w != r.h)
    {
        const float side = std::min(r.w, r.h);
        // A rectangle of 60 x 40 gives a square of 40: "Left-Up" keeps its corner, "Right-Down"
        // moves it 20 to the right. In a tall rectangle the shift goes into y instead.
        if (mSquareAlignment == kAlignRightDown) (r.w > r.h ? r.x : r.y) += std::fabs(r.w - r.h);
        r.w = r.h = side;
    }
    *out = r;
}

// Returns the knob's square, not the full rectangle, which draw takes from getBoundsPointer. The
// reference is to one member refilled at each call, so copy the result if it has to outlive the
// next call.
const HB_Rect& HB_View_Knob::getBounds() const
{
    getKnobRect(&mKnobRect);
    return mKnobRect;
}

// The feedback value replaces the set value if feedbackIsValue is on and the port is connected. It
// is clamped because a meter may leave the knob's range.
float HB_View_Knob::shownValue() const
{
    if (!mFeedbackIsValue || !const_cast<HB_View_Knob*>(this)->getParamInfo(kPortFeedback)) return mValue;
    return std::clamp(mFeedbackValue, mMinimum, mMaximum);
}

// Maps the shown value to 0 to 1 in one of three ways: linear, in steps, or modulo, where the knob
// makes one turn per quantize step. The exact ends and an inactive menu entry override the result
// at the end.
float HB_View_Knob::getPosition()
{
    const float v = shownValue();
    const float r = mMaximum - mMinimum;
    // Stands in for a range of zero so that the divisions below stay defined.
    const float R = r == 0.f ? 1.f : r;
    const float s = mQuantizeStep;
    const bool modulo = mUseModulo && s > 0.f;
    // With a range of 0 to 100 and a step of 50, the value 75 gives x 150 and t 1.5, which the
    // wrap below turns into 0.5: halfway through the second turn.
    const float x = modulo ? r * v / s : v;
    float t = (x - mMinimum) / R;
    float rangeForDefault = R;
    if (!modulo && s > 0.f)
    {
        if (mMinimum <= 0.f)
        {
            t = 0.f;
            // Splits the range into n equal bands and spreads their positions over 0 to 1. For 0
            // to 4 with step 1, n is 4 and stepT 1/3: a value of 2.5 passes u at 1 and 2 and gets
            // 2/3, while 3.5 gets 1. A single band stays at 0.
            const auto n = static_cast<int32_t>(R / s);
            const float stepT = n > 1 ? 1.f / static_cast<float>(n - 1) : 0.f;
            for (float u = mMinimum + s; x > u; u += s) t += stepT;
        }
        else
        {
            // Finds the span that whole steps cover, used just for the default position further
            // down. For 1 to 8 with step 2, hi comes out as 9 and is cut back to 7, lo is 1, and
            // the span is 6. The position t itself stays linear here.
            const float hi = static_cast<float>(static_cast<int32_t>((mMaximum + R) / s + 0.5f)) * s -
                             static_cast<float>(static_cast<int32_t>(R));
            const float lo = static_cast<float>(static_cast<int32_t>((mMinimum + R) / s + 0.5f)) * s -
                             static_cast<float>(static_cast<int32_t>(R));
            rangeForDefault = (mMaximum < hi ? hi - s : hi) - (lo < mMinimum ? lo + s : lo);
            if (rangeForDefault == 0.f) rangeForDefault = R;
        }
    }
    if (modulo && getParamInfo(kPortValue))
    {
        // into (0, 1]: whole turns dropped
        if (t > 1.f) t -= std::ceil(t - 1.f);
        // Zero counts as the end of a turn and becomes 1; -0.25 becomes 0.75.
        if (t <= 0.f) t += std::floor(-t) + 1.f;
    }
    // The end values get exact positions whatever rounding, steps or wrapping gave. In modulo mode
    // this also puts the minimum at 0 instead of 1.
    if (v == mMinimum) t = 0.f;
    if (v == mMaximum) t = 1.f;
    // Comes last so that it wins over everything above: an inactive knob points at its default,
    // for example 0.5 for a default of 0 in -50 to 50.
    if (!mMenuEntryActive) t = (mDefault - mMinimum) / rangeForDefault;
    return t;
}

// --- drawing ---

void HB_View_Knob::drawGraphic(HB_Context* context, int slot, const HB_Rect& rect, float position, int blend)
{
    HB_Graphic* graphic = getGraphic(slot);
    if (!graphic) return;
    const int saved = context->getBlendMode();
    if (blend > 0) context->setBlendMode(blend);
    graphic->draw(context, rect, nullptr, nullptr, position, 0.f, 1.f);
    if (blend > 0) context->setBlendMode(saved);
}

void HB_View_Knob::drawPointer(HB_Context* context, const HB_Rect& knob, float position)
{
    // Without the rotation flag the pointer picture fills the knob's square and receives the
    // position itself. Otherwise a small picture is moved along an arc and drawn with position 1.
    if (!mPointerNeedsRotation) return drawGraphic(context, kGraphicPointer, knob, position, mPointerBlend);
    const float a = (position - 0.5f) * kSweepDegrees * std::numbers::pi_v<float> / 180.f;
    const float size = mPointerSize * knob.w * 0.01f;
    // The size is a percentage of the knob's width and the radius a percentage of half that width:
    // on a knob 100 wide, size 10 and radius 50 give a picture of 10 that lies 25 from the centre.
    // Position 0.5 is straight up.
    const float radius = mPointerRadius * knob.w * 0.005f;
    const float cx = knob.x + knob.w * 0.5f + std::sin(a) * radius;
    const float cy = knob.y + knob.h * 0.5f - std::cos(a) * radius;
    drawGraphic(context, kGraphicPointer, HB_Rect{cx - size * 0.5f, cy - size * 0.5f, size, size}, 1.f, mPointerBlend);
}

// Paints from back to front: background, foreground, pointer, matrix spot, then the draw
// procedures. The modulation spot may be expressed by the background picture as well as by its own
// mark.
void HB_View_Knob::draw(HB_Context* context, const HB_Rect& /*area*/)
{
    if (mHidden) return;
    HB_Rect knob;
    getKnobRect(&knob);
    const float p = getPosition();
    bool spot = isMatrixSpotVisible();
    if (getGraphic(kGraphicBackground))
    {
        float b = mBackgroundNeedsValue ? p : 1.f;
        if (mBackgroundSwitchModAssign)
        {
            // The background becomes a three-state picture: 0 without a spot, 0.5 for a spot with
            // no target, 1 with a target. The spot itself is then drawn just when there is a
            // target.
            b = spot ? (hasMatrixTarget() ? 1.f : 0.5f) : 0.f;
            if (spot) spot = hasMatrixTarget();
        }
        const HB_Rect& target = mBackgroundFullRect ? *getBoundsPointer() : knob;
        // The knob looks inactive if the active port says so, or if a menu is connected and the
        // value equals inactiveValue. The inactive picture replaces the background and follows the
        // value's position.
        const bool inactiveLook = !mActive || (getParamInfo(kPortMenu) && mValue == static_cast<float>(mInactiveValue));
        if (getGraphic(kGraphicInactive) && inactiveLook)
            drawGraphic(context, kGraphicInactive, target, p, 0);
        else
            drawGraphic(context, kGraphicBackground, target, b, 0);
    }
    drawGraphic(context, kGraphicForeground, knob, p, mForegroundBlend);
    drawPointer(context, knob, p);
    if (spot) drawMatrixSpot(context);
    runDrawProcedures(this, context);
}

// Draws the arc from the value to the value plus the modulation amount. An empty parameter range
// is refused first, since the next step divides by it.
void HB_View_Knob::drawRing(HB_Context* context, const HB_Rect& rect, const HB_parameter* parameter,
                            const RingStyle& style, float value)
{
    if (!parameter || parameter->maxValue == parameter->minValue) return;
    const float m = (value - parameter->minValue) / (parameter->maxValue - parameter->minValue);
    // In a symmetric range the amount counts half: for -1 to 1 at value 0, an amount of 50 runs
    // from 0.5 to 0.75 of the sweep. For 0 to 1 it would cover 0.5. The end is clamped so that the
    // arc stops at the ring's end.
    const float f = -parameter->minValue == parameter->maxValue ? 0.5f : 1.f;
    const float end = std::clamp(style.amount * 0.01f * f + m, 0.f, 1.f);
    const float extent = end - m;
    if (extent == 0.f || !std::isfinite(extent)) return;
    const float radius = style.radius * rect.w * 0.005f;
    const float lineWidth = rect.w * style.width * 0.01f;
    const float cx = rect.x + rect.w * 0.5f, cy = rect.y + rect.h * 0.5f;
    const float sweep = 2.f * style.range;
    // |extent| x 3 points per unit of radius, within the budget: large rings get longer segments
    const int n = std::clamp(static_cast<int>(std::fabs(extent) * 3.f * radius), 2, kRingPoints);
    // The lower limit of 2 on n keeps this divisor above zero and gives the path both of its ends.
    const float step = extent / static_cast<float>(n - 1);
    std::array<vec2, kRingPoints> points;
    for (int i = 0; i < n; ++i)
    {
        const float t = m + static_cast<float>(i) * step;
        // Position 0.5 lies at the top. A range of 150 makes a sweep of 300 degrees, so the ends
        // lie 150 degrees to either side.
        const float angle = (t - 0.5f) * 2.f * std::numbers::pi_v<float> * sweep / 360.f;
        points[static_cast<size_t>(i)] = vec2{cx + std::sin(angle) * radius, cy - std::cos(angle) * radius};
    }
    if (style.colour)
    {
        context->setColour(style.colour);
        context->strokePath(points.data(), n, false, lineWidth);
    }
    if (style.secondColour)
    {
        context->setColour(style.secondColour);
        // The second colour goes over the middle of the first at half the width, which leaves the
        // first visible as a border on both sides.
        context->strokePath(points.data(), n, false, lineWidth * 0.5f);
    }
}

// The amount and colours stay in mRing after the call, next to the radius, width and range set by
// script. The arc starts at mValue, the set value, even when the knob shows its feedback.
void HB_View_Knob::drawModulation(HB_Context* context, bool /*unused*/, HB_Colour* colour, HB_Colour* secondColour,
                                  float depth)
{
    mRing.amount = depth;
    mRing.colour = colour;
    mRing.secondColour = secondColour;
    HB_Rect knob;
    getKnobRect(&knob);
    drawRing(context, knob, getParamInfo(kPortValue), mRing, mValue);
}

// --- messages and children ---

void HB_View_Knob::receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data)
{
    if (message != kMessageLinkMenu) return HB_View_KnobBase::receiveMessage(sender, message, value, data);
    HB_ViewMan* viewMan = getViewMan();
    // A knob that is being disposed of must not put itself into the menu, as the entry carries a
    // pointer to it.
    if (!viewMan || (getEditFlags() & kEditDisposal)) return;
    // The sender passes the currently linked control as data, so the knob that finds itself there
    // adds its entry with a check mark.
    const int32_t flags = kKnobNativeCopyTitle | (data == this ? kKnobNativeItem | kKnobNativeChecked : 0);
    // The index goes into the high 16 bits and the item kind into the low ones: index 3 gives 3 *
    // 65536 + 16 = 196624.
    viewMan->addNativeMenuItem(value, value * 65536 + kKnobLinkItemKind, getName(), nullptr, flags, this);
}

// The child is always added as relative, whatever the caller asked for. A label added after the
// menu value is known gets its text at once, since showMenuEntry ran before it existed; it is
// locked first, then given the entry's name.
void HB_View_Knob::addChildControl(HB_ViewControl* child, uint32_t layerMask, bool /*relative*/)
{
    HB_View_KnobBase::addChildControl(child, layerMask, true);
    const char* entry = menuEntryText();
    auto* label = dynamic_cast<HB_View_Label*>(child);
    if (!label || !entry) return;
    label->setTextLocked(true);
    label->setText(mMenuEntryActive ? entry : "...");
}

// --- script ---

int HB_View_Knob::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    using namespace HB_View_Property;
    int n = HB_View_KnobBase::getPropertyDescriptors(d);
    d[n++] = {kInteger, "foreGroundBlend", kBlendModeNames, &mForegroundBlend, 0.f, 14.f, 0.f, 1.f};
    d[n++] = {kInteger, "pointerBlend", kBlendModeNames, &mPointerBlend, 0.f, 14.f, 0.f, 0.01f};
    d[n++] = {kBoolean, "pointerNeedsRotation", nullptr, &mPointerNeedsRotation, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kBoolean, "backgroundNeedsValue", nullptr, &mBackgroundNeedsValue, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kBoolean, "feedbackIsValue", nullptr, &mFeedbackIsValue, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kFloat, "customScale", nullptr, &mCustomScale, 0.f, 10.f, 0.f, 0.01f};
    d[n++] = {kFloat, "customSnap", nullptr, &mCustomSnap, 0.f, 10.f, 0.f, 0.01f};
    d[n++] = {kFloat, "radialExtent", nullptr, &mRadialExtent, -0.5f, 3.f, 0.f, 0.01f};
    d[n++] = {kFloat, "quantize step", nullptr, &mQuantizeStep, 0.f, 20.f, 0.f, 0.1f};
    d[n++] = {kBoolean, "use modulo", nullptr, &mUseModulo, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "normedMouseTravel", nullptr, &mNormedMouseTravel, 0.f, 100.f, 0.f, 1.f};
    d[n++] = {kFloat, "MatrixRingRadius", nullptr, &mRing.radius, 1.f, 99.f, 95.f, 1.f};
    d[n++] = {kFloat, "MatrixRingWidth", nullptr, &mRing.width, 1.f, 99.f, 4.f, 0.2f};
    d[n++] = {kFloat, "MatrixRingRange", nullptr, &mRing.range, 1.f, 180.f, 150.f, 1.f};
    d[n++] = {kBoolean, "allowBake", nullptr, &mAllowBake, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "Square Alignment", kSquareAlignmentNames, &mSquareAlignment, 0.f, 2.f, 0.f, 1.f};
    d[n++] = {kBoolean, "BG Full Rect", nullptr, &mBackgroundFullRect, 0.f, 1.f, 1.f, 1.f};
    d[n++] = {kBoolean, "BG Switch ModAssign", nullptr, &mBackgroundSwitchModAssign, 0.f, 1.f, 0.f, 1.f};
    d[n++] = {kInteger, "inactiveValue", nullptr, &mInactiveValue, -100.f, 100.f, 0.f, 1.f};
    d[n++] = {kBoolean, "inactiveValueIsDefault", nullptr, &mInactiveValueIsDefault, 0.f, 1.f, 0.f, 1.f};
    return n;
}

// Values equal to the defaults tested here are left out, so these tests have to agree with the
// members' initial values. Sizes are written with two decimals.
void HB_View_Knob::outputControl(FILE* file)
{
    HB_View_KnobBase::outputControl(file);
    if (!file) return;
    const char* name = getName();
    if (!mTouchSelect) std::fprintf(file, "\nPROPERTY control='%s' name='touchSelect' id='0' value='NO'", name);
    if (mFeedbackIsValue) std::fprintf(file, "\nPROPERTY control='%s' name='feedbackIsValue' id='0' value='YES'", name);
    if (mPointerSize != 10.f)
        std::fprintf(file, "\nPROPERTY control='%s' name='pointerSize' id='0' value='%.2f'", name, mPointerSize);
    if (mPointerRadius != 50.f)
        std::fprintf(file, "\nPROPERTY control='%s' name='pointerRadius' id='0' value='%.2f'", name, mPointerRadius);
    // Written under a longer key than the descriptor "normedMouseTravel" for the same member;
    // setProperty reads this key back.
    if (mNormedMouseTravel != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='mouseTravelInPercentageOfUISize' id='0' value='%d'", name,
                     mNormedMouseTravel);
}

void HB_View_Knob::setProperty(const char* name, int32_t id, const char* value)
{
    HB_View_KnobBase::setProperty(name, id, value);
    if (!name) return;
    const std::string key = name;
    const char* text = value ? value : "";
    float number = 0.f;
    // This key can just switch the flag off; other values leave it as it was.
    if (key == "touchSelect" && std::strcmp(text, "NO") == 0) mTouchSelect = false;
    if (key == "feedbackIsValue") mFeedbackIsValue = isNotNo(value);
    if (key == "allowBake") mAllowBake = isNotNo(value);
    // Both keys end up in the one step member and differ in the flag: "quantize" clears it,
    // "modulo" sets it unless the step is 0. With "modulo" and 12, the knob turns once per 12
    // units, so the later of the two keys decides the mode.
    if (key == "quantize" || key == "modulo")
    {
        SScanf(text, "%f", &number);
        mQuantizeStep = number;
        mUseModulo = key == "modulo" && number != 0.f;
        HB_STD::debugPrint(key == "quantize" ? "%s quantise->quantise_mod %f" : "%s modulo->quantise_mod %f", getName(),
                           static_cast<double>(number));
    }
    // The comma keeps reading and storing under the one condition.
    if (key == "pointerSize") SScanf(text, "%f", &number), mPointerSize = number;
    if (key == "pointerRadius") SScanf(text, "%f", &number), mPointerRadius = number;
    if (key == "mouseTravelInPercentageOfUISize")
    {
        int32_t travel = 0;
        SScanf(text, "%d", &travel);
        mNormedMouseTravel = travel;
    }
}
