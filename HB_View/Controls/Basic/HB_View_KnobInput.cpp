// The knob's input in play mode: hit test, mouse, wheel, double click, hover, key focus,
// modulation-source drops and MIDI learn.

#include "Controls/Basic/HB_View_Knob.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

constexpr int kDragModeHidePointer = 2;
constexpr float kDeadZoneStart = 300.f;   // degrees of the angle past which the bottom gap begins
constexpr uint32_t kModTargetFlag = 0x8; // a parameter that modulation sources may target

// One flag for every knob: the last mouse down started a drag that follows the pointer's angle.
bool gAbsoluteDrag = false;

// Drag targets pass through here before stepping, so float noise from the pixel scaling does not
// reach the value: 12.3456 becomes 12.35.
float roundedToHundredth(float v)
{
    return std::round(v * 100.f) / 100.f;
}

// The angle of a point about a centre, clockwise from 30 degrees left of straight down.
float knobAngle(vecT<float> point, const HB_Rect& bounds)
{
    // Centre and point are cut to whole pixels exactly as in squaredDistance, so the angle and
    // distance tests agree on where the centre is.
    const auto cx = static_cast<int>(bounds.x + bounds.w * 0.5f), cy = static_cast<int>(bounds.y + bounds.h * 0.5f);
    const auto dx = static_cast<float>(static_cast<int>(point.x) - cx);
    const auto dy = static_cast<float>(static_cast<int>(point.y) - cy);
    // With the arguments swapped, atan2 is zero straight down, and the negative factor makes it
    // grow clockwise. A point straight above the centre gives -180 - 30 = -210, wrapped to 150,
    // the middle of the sweep; one directly left gives 60. The centre itself gives 330, which lies
    // in the gap.
    float a = std::atan2(dx, dy) * (-180.f / std::numbers::pi_v<float>) - 30.f;
    if (a < 0.f) a += 360.f;
    if (a > 360.f) a -= 360.f;
    // The ten degrees next to each end of the sweep snap to that end, so the minimum and maximum
    // are easy to hit. What remains of the gap is 310 to 350 degrees.
    if (a > 350.f) a = 0.f;
    if (a > 300.f && a < 310.f) a = 300.f;
    return a;
}

// Left squared to spare the root; callers compare it with a squared radius.
float squaredDistance(vecT<float> point, const HB_Rect& bounds)
{
    const auto cx = static_cast<int>(bounds.x + bounds.w * 0.5f), cy = static_cast<int>(bounds.y + bounds.h * 0.5f);
    const auto dx = static_cast<float>(static_cast<int>(point.x) - cx);
    const auto dy = static_cast<float>(static_cast<int>(point.y) - cy);
    return dx * dx + dy * dy;
}

bool isWhole(float v)
{
    // Callers pass a quotient, so infinity and NaN are ruled out before the comparison.
    return std::isfinite(v) && v == std::trunc(v);
}

} // namespace

// --- hit test and angle ---

HB_ViewControl* HB_View_Knob::getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best)
{
    HB_ViewControl* found = HB_View_KnobBase::getControlInPoint(p, relative, best);
    // In edit mode, or without a radial extent, the base's hit test stands unchanged.
    if ((getEditFlags() & kEditMode) || !isVisible() || mRadialExtent == 0.f || !p) return found;
    const HB_Rect& b = *getBoundsPointer();
    // The extent is a fraction of the half width: a width of 40 with an extent of 0.5 gives a
    // circle of radius 30. Inside it the knob wins over whatever the base found; outside it a hit
    // on the knob itself is given up in favour of the earlier best.
    const float R = b.w * 0.5f * (1.f + mRadialExtent);
    if (squaredDistance(*p, b) < static_cast<float>(static_cast<int>(R * R))) return this;
    return found == this ? best : found;
}

float HB_View_Knob::angleToValue(vecT<float> point)
{
    const float a = knobAngle(point, *getBoundsPointer());
    // In the gap no angle maps to a value, so the current one is returned and a drag across the
    // bottom does not jump between the ends.
    if (a > kDeadZoneStart) return mValue;
    const float r = mMaximum - mMinimum;
    const float v = a / kSweepDegrees * r + mMinimum;
    // Narrow ranges get a finer raster. On 0 to 10 an angle of 100 degrees gives 3.33, cut to
    // 3.25; on 0 to 100 it gives 33.
    const float e = r < 25.f ? 0.25f : r < 50.f ? 0.5f : 1.f;
    return std::trunc(v / e) * e;
}

// --- mouse ---

void HB_View_Knob::send(float v)
{
    setAndSendParameterValue(kPortValue, &v);
}

// When the edited parameter belongs to a module whose key starts with "MM", the module's "Source"
// value is broadcast to the other controls as kMessageModSource. A source of zero, or a missing
// link in the lookup, broadcasts nothing.
void HB_View_Knob::broadcastMatrixSource()
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const HB_ModuleInfo* module = p && bridge ? bridge->getModuleInfo(p->moduleNumber) : nullptr;
    if (!module || std::strncmp(module->key, "MM", 2) != 0) return;
    const HB_parameter* source = bridge->findParameter(module->key, "Source");
    const auto* current = source ? static_cast<const float*>(bridge->getParameterValue(source->paramNumber)) : nullptr;
    const auto index = current ? static_cast<int32_t>(*current) : 0;
    if (index > 0) broadcastMessage(kFlagControl, kMessageModSource, index, nullptr);
}

// Outside the inscribed circle the value jumps to the pointer's angle; answers whether it did.
bool HB_View_Knob::radialMouseDown(vecT<float> p)
{
    const HB_Rect& b = *getBoundsPointer();
    const float half = b.w * 0.5f;
    // Inside the circle nothing changes: gAbsoluteDrag stays false and the ordinary vertical drag
    // follows.
    if (squaredDistance(p, b) <= static_cast<float>(static_cast<int>(half * half))) return false;
    if (knobAngle(p, b) > kDeadZoneStart)
    {
        // A press in the gap leaves the value alone and starts a fine vertical drag. Returning
        // true tells mouseDown to keep this mFine instead of deriving it from the modifiers.
        mFine = true;
        return true;
    }
    // The jump is stored in mValue before returning, because mouseDown then takes mValue as the
    // starting point of the drag.
    mValue = angleToValue(p);
    send(mValue);
    gAbsoluteDrag = true;
    return false;
}

bool HB_View_Knob::mouseDown(const vecT<float>* p, uint32_t modifiers)
{
    if (!mActive || !p) return false;
    const bool menu = (modifiers & kModifierContext) != 0;
    // The matrix spot lies on the knob, so it gets the press first, except for a context click.
    if (!menu && matrixSpotMouseDown(*p, modifiers)) return true;
    HB_Rect knob;
    getKnobRect(&knob);
    // With a radial extent the knob also reacts outside its rectangle, so this test would reject
    // presses that getControlInPoint accepted.
    if (mRadialExtent == 0.f && !(p->x >= knob.x && p->x <= knob.x + knob.w && p->y >= knob.y && p->y <= knob.y + knob.h))
        return false;
    mMouseDownPoint = mLastDragPoint = mAnchor = *p;
    mLimitState = 0;
    // The flag is shared by all knobs and mouseUp leaves it set, so it must be cleared before
    // radialMouseDown may set it again.
    gAbsoluteDrag = false;
    const HB_parameter* menuParameter = getParamInfo(kPortMenu);
    if (menu && !menuParameter) return performContextMenu(*p, modifiers);
    // While the menu entry makes the knob unusable, a plain click opens the menu too, so that
    // another entry can be chosen.
    if (menu || !mMenuEntryActive) return performContextMenu_withMenuInfo(*p, modifiers, menuParameter);
    if (menuParameter && mTouchSelect)
        if (const char* entry = menuEntryText(); entry && getViewMan()) getViewMan()->setPageName(entry);
    broadcastMatrixSource();
    if (mFeedbackIsValue && getParamInfo(kPortFeedback) && getParamInfo(kPortValue))
    {
        // The edit starts from the feedback value the user sees; otherwise the first drag step
        // would jump back to the knob's own value.
        mValue = std::clamp(mFeedbackValue, mMinimum, mMaximum);
        send(mValue);
    }
    if (modifiers & kModifierCoarse)
    {
        send(mDefault);
        return false;
    }
    const bool deadZone = mRadialExtent != 0.f && radialMouseDown(*p);
    if (!deadZone) mFine = (modifiers & kModifierFine) != 0 || mCustomScale == 0.01f;
    // Taken after the feedback and radial changes above, since every relative drag target is
    // computed from this value.
    mValueAtMouseDown = mValue;
    const float q = quantiseValue(kPortValue, 0, mValue);
    sendParameterValue(kPortValue, &q);
    if (HB_ViewMan* viewMan = getViewMan()) viewMan->setMouseDragMode(kDragModeHidePointer, this);
    return true;
}

// Turns the upward pixel distance from the anchor into a target, not yet clamped or quantised. A
// custom scale comes first: on a range of 100 with scale 0.5, 7 pixels give 3.5, cut to 3. Next
// comes normed travel: 50 percent of an 800 pixel editor makes 400 pixels the whole range.
// Otherwise each pixel is worth half of mRangeStep.
float HB_View_Knob::normalDragTarget(float delta)
{
    const float r = mMaximum - mMinimum;
    if (mCustomScale != 0.f)
    {
        const float e = r < 11.f ? 0.1f : r < 25.f ? 0.2f : r < 50.f ? 0.5f : 1.f;
        return mValueAtMouseDown + std::trunc(delta * mCustomScale / e) * e;
    }
    const HB_ViewControl* root = getViewMan() ? getViewMan()->getRootControl() : nullptr;
    const float height = root ? root->getBounds().h : 0.f;
    if (mNormedMouseTravel != 0 && height > 0.f)
        return mValueAtMouseDown + delta / (static_cast<float>(mNormedMouseTravel) / 100.f * height) * r;
    return mValueAtMouseDown + delta * 0.5f * mRangeStep;
}

// The value moves in whole steps of s towards v without passing it (a raster off the range is
// folded back when it was not clamped).
float HB_View_Knob::stepTowards(float v, float s, bool clamped)
{
    // Steps are counted from the current value, so its offset from the raster is kept: from 3
    // towards 30 in steps of 12 it stops at 27. A target less than one step away leaves the value
    // unchanged. s must be positive, or the loops would not end.
    float w = mValue;
    if (v <= mValue - s)
        for (w = mValue - s; w - s >= v;) w -= s;
    else if (v >= mValue + s)
        for (w = mValue + s; w + s <= v;) w += s;
    // dragTo leaves targets unclamped for steps of 6 and more, so the result is brought back by
    // whole steps: on 0 to 24, 32 with a step of 12 becomes 20.
    if (!clamped && s >= 6.f)
    {
        while (w < mMinimum) w += s;
        while (w > mMaximum) w -= s;
    }
    return w;
}

void HB_View_Knob::dragTo(const vecT<float>* p)
{
    const float dy = mLastDragPoint.y - p->y;
    const float delta = mAnchor.y - p->y;
    // Pulling further past a limit moves the anchor along with the pointer, so turning back
    // changes the value at once instead of first undoing the overshoot. delta was read before the
    // shift, which therefore counts from the next call.
    if ((dy > 0.f && mLimitState == 1) || (dy < 0.f && mLimitState == -1))
    {
        mMouseDownPoint.y -= dy;
        mAnchor = mMouseDownPoint;
    }
    mLastDragPoint = *p;
    const float s = mUseModulo || mQuantizeStep <= 0.f ? 0.f : mQuantizeStep;
    float v;
    if (gAbsoluteDrag && !mFine)
    {
        v = angleToValue(*p);
        // Moves by the number of raster cells crossed and keeps the value's offset: from 3.5 with
        // a step of 2, an angle value of 8.2 gives (4 - 1) * 2 + 3.5 = 9.5.
        if (s > 0.f) v = (std::floor(v / s) - std::floor(mValue / s)) * s + mValue;
        if (v != mValue) send(v);
        return;
    }
    if (mFine)
        v = mValueAtMouseDown + delta * (mRangeStep > 9.f ? 1.f : 0.01f);
    else
    {
        v = normalDragTarget(delta);
        // On a multiple of the custom snap, three drag calls are swallowed before one passes.
        // Their movement is not lost, because delta is measured from the anchor.
        if (mCustomSnap != 0.f && isWhole(mValue / mCustomSnap) && mSnapHold-- != 0) return;
    }
    bool clamped = false;
    if (!(s >= 6.f && !mFine))
    {
        const float c = std::clamp(v, mMinimum, mMaximum);
        clamped = c != v;
        v = c;
    }
    float sent = v;
    if (v != mValue)
    {
        v = roundedToHundredth(v);
        // A clamped target is taken as it is, so the end of the range can be reached even when it
        // lies off the raster: on 0 to 10 with a step of 3, dragging up from 9 reaches 10.
        if (s == 0.f || mFine || clamped)
            sent = v;
        else
            sent = stepTowards(v, s, clamped);
        mValue = sent;
        send(sent);
    }
    mLimitState = sent == mMaximum ? 1 : sent == mMinimum ? -1 : 0;
    if (mCustomSnap != 0.f && isWhole(mValue / mCustomSnap)) mSnapHold = 3;
}

bool HB_View_Knob::mouseDrag(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (!mActive || !p) return false;
    if (matrixSpotMouseDrag(*p)) return true;
    dragTo(p);
    return true;
}

void HB_View_Knob::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    if (mActive) matrixSpotMouseUp();
}

// --- wheel ---

void HB_View_Knob::beginWheelEdit()
{
    HB_View_KnobBase::beginWheelEdit();
    // The totals restart with each gesture, so an earlier one does not influence which axis
    // counts.
    mWheelTotalX = mWheelTotalY = 0.f;
}

void HB_View_Knob::wheelAsDrag(int step)
{
    const float savedScale = mCustomScale;
    // Without a custom scale, mouseDown does not switch to fine mode and normalDragTarget uses its
    // other scales. The saved scale is put back at the end.
    mCustomScale = 0.f;
    const HB_Rect& b = *getBoundsPointer();
    // Pressing exactly at the centre gives distance zero, so radialMouseDown does not make the
    // value jump.
    const vecT<float> centre{std::trunc(b.x + b.w * 0.5f), std::trunc(b.y + b.h * 0.5f)};
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan) viewMan->getInput().dragCursorLock = true;
    const bool dragging = mouseDown(&centre, 0);
    if (viewMan) viewMan->getInput().dragCursorLock = false;
    // Two pixels per wheel step cancel the factor of a half in normalDragTarget, so without normed
    // travel one step moves the value by mRangeStep.
    const vecT<float> moved{centre.x, centre.y - 2.f * static_cast<float>(step)};
    if (dragging) mouseDrag(&moved, 0);
    mCustomScale = savedScale;
}

void HB_View_Knob::handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase)
{
    if (!mActive || !p) return;
    if (matrixSpotScrollWheel(dx, dy, modifiers)) return;
    HB_Rect knob;
    getKnobRect(&knob);
    if (!(p->x >= knob.x && p->x <= knob.x + knob.w && p->y >= knob.y && p->y <= knob.y + knob.h)) return;
    HB_ViewMan* viewMan = getViewMan();
    if (viewMan && !viewMan->isHorizontalWheelEnabled())
    {
        // With the horizontal wheel disabled, a mostly sideways movement is ignored altogether;
        // otherwise its sideways part is dropped.
        if (std::abs(dx) > 2 * std::abs(dy)) return;
        dx = 0;
    }
    if (!mMenuEntryActive) return;
    const HB_parameter* parameter = getParamInfo(kPortValue);
    if (parameter && viewMan && !viewMan->getWheelEditFlag())
    {
        // one undo step for the whole wheel gesture: the view manager holds it open until the gesture ends
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Parameter", parameter, this));
        viewMan->setWheelEditFlag(true);
    }
    mWheelTotalX += static_cast<float>(std::abs(dx));
    mWheelTotalY += static_cast<float>(std::abs(dy));
    // The axis that dominates the whole gesture decides, not the one that leads in this event, so
    // a slanted movement does not switch between axes.
    const int step = mWheelTotalX < mWheelTotalY ? dy : -dx;
    if (isMouseEditActive())
    {
        mMouseDownPoint.y += 0.2f * static_cast<float>(step);
        dragTo(&mLastDragPoint);
        return;
    }
    // Fine mode is chosen at phase 0 and kept for later phases, even if the modifier is released
    // meanwhile.
    if (phase == 0) mFine = (modifiers & kModifierFine) != 0;
    if (mFine)
    {
        const float v = std::clamp(mValue + (step > 0 ? 0.01f : -0.01f), mMinimum, mMaximum);
        if (v != mValue) send(v);
        return;
    }
    if (mQuantizeStep <= 0.f || mUseModulo) return wheelAsDrag(step);
    const float v = mValue + (step > 0 ? mQuantizeStep : -mQuantizeStep);
    // A step that would leave the range is dropped rather than clamped, which keeps the value on
    // its raster: 9 plus 3 with a maximum of 10 sends nothing.
    if (v >= mMinimum && v <= mMaximum) send(v);
}

// --- double click, hover, keys ---

void HB_View_Knob::doubleClick(const vecT<float>* p, uint32_t /*modifiers*/)
{
    if (p && matrixSpotDoubleClick(*p)) return;
    HB_ViewMan* viewMan = getViewMan();
    if (getParamInfo(kPortValue) && viewMan)
        viewMan->addUndo(new HB_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", kPortValue, this));
    const float s = mQuantizeStep;
    if (mUseModulo && s > 0.f)
    {
        // Goes to the nearest value that lies whole steps from the default, instead of to the
        // default itself: with default 0 and step 12, a value of 31 goes to 36. The loops need the
        // positive step tested above.
        float t = mDefault;
        while (t >= mValue + s * 0.5f) t -= s;
        while (mValue - s * 0.5f >= t) t += s;
        while (t < mMinimum) t += s;
        while (t > mMaximum) t -= s;
        return send(t);
    }
    send(mInactiveValueIsDefault ? static_cast<float>(mInactiveValue) : mDefault);
}

bool HB_View_Knob::mouseEnter(vecT<float> /*previous*/, vecT<float> /*point*/)
{
    const HB_parameter* parameter = getParamInfo(kPortValue);
    if (parameter && (parameter->flags & kParamFlagHidden)) return false;
    const float q = quantiseValue(kPortValue, 0, shownValue());
    showParameterValue(kPortValue, &q);
    return true;
}

bool HB_View_Knob::canTakeKeyFocus()
{
    return mActive && mMenuEntryActive && HB_View_KnobBase::canTakeKeyFocus();
}

// --- modulation drops and MIDI learn: port 0 only ---

int32_t HB_View_Knob::droppedSource(int kind, int expectedKind, const char* sourceName, int32_t index)
{
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    // Any result other than -1 implies that the bridge and the port's parameter exist; the callers
    // rely on this.
    if (kind != expectedKind || !bridge || !getParamInfo(kPortValue)) return -1;
    return bridge->findModulatorIndex(sourceName, index);
}

bool HB_View_Knob::findModSourceSelectorPort(int kind, const char* sourceName, int32_t index)
{
    const int32_t source = droppedSource(kind, kDropOnSelector, sourceName, index);
    const HB_parameter* p = getParamInfo(kPortValue);
    // The source test must come first, as p may be null when it fails.
    return source >= 0 && (p->flags & kParamFlagModSource) && p->hasMappedValue(source);
}

bool HB_View_Knob::findModTargetPort(int kind, const char* sourceName, int32_t index)
{
    const int32_t source = droppedSource(kind, kDropOnTarget, sourceName, index);
    const HB_parameter* p = getParamInfo(kPortValue);
    return source >= 0 && (p->flags & kModTargetFlag) && p->hasMappedValue(source);
}

void HB_View_Knob::applyModSourceDrop(int kind, const char* sourceName, int32_t index)
{
    const HB_parameter* p = getParamInfo(kPortValue);
    HB_ViewMan* viewMan = getViewMan();
    HB_View_Interface* bridge = viewMan ? viewMan->getViewInterface() : nullptr;
    const int32_t source = droppedSource(kind, kDropOnSelector, sourceName, index);
    // This also covers a null parameter or bridge, for which droppedSource returns -1. A drop of
    // another kind ends here too.
    if (source < 0 || !viewMan) return;
    if (p->flags & kParamFlagModSource && p->hasMappedValue(source))
    {
        viewMan->addUndo(new HB_ViewControl_ParameterUndo(viewMan, "Change Modulation Source", p, this));
        const auto value = static_cast<float>(source);
        // The modulator index is set directly as the parameter's value, without passing through
        // send() and the knob's control domain.
        bridge->view_setParameter(p->paramNumber, &value);
    }
    else if ((p->flags & kModTargetFlag) && p->hasMappedValue(source))
        HB_STD::debugPrint("%s doesn't know how to actually handle %s", getName(), sourceName ? sourceName : "");
}

const HB_parameter* HB_View_Knob::getModTargetParamInfo(int kind, const char* sourceName, int32_t index)
{
    const bool fits = kind == kDropOnSelector ? findModSourceSelectorPort(kind, sourceName, index)
                                              : findModTargetPort(kind, sourceName, index);
    return fits ? getParamInfo(kPortValue) : nullptr;
}

void HB_View_Knob::getMidiLearnableParams(std::vector<const HB_parameter*>& list)
{
    const HB_parameter* p = getParamInfo(kPortValue);
    if (!p) return;
    const uint32_t type = p->type & 0xFF;
    if (type == k_meter || type == k_complex || type == k_target) return;
    if (p->flags & (kParamFlagHidden | kParamFlagNoKeyboard | kParamFlagNoMidiLearn)) return;
    // A parameter with an empty range has nothing a controller could move.
    if (p->minValue == p->maxValue) return;
    list.push_back(p);
}
