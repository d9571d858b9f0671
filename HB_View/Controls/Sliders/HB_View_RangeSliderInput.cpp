// The range slider's input: press and grab, drag, wheel, double click (centring, full range and
// back), the page animation of a "Slidable" slider, the timer that follows the pinned values and
// the keys.

#include "Controls/Sliders/HB_View_RangeSlider.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Interface/HB_View_Interface.h"
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <algorithm>
#include <cmath>

namespace
{

// Six ticks cover 96 % of a page and the seventh passes the target, where autoSlideStep stops
// exactly on it.
constexpr float kPageFraction = 0.16f; // of the page width per timer tick
constexpr int kKeyBackspace = 8, kKeyUp = 30, kKeyDown = 31;

vecT<float> centreOf(const HB_Rect& r)
{
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f};
}

} // namespace

// --- press ---

void HB_View_RangeSlider::grabHandle(vecT<float> p)
{
    // Expects mGrabbed to be kGrabNone on entry and leaves it so on a miss; mouseDown resets it
    // first. Only the nearer handle is tried, and a tie goes to the lower one, so with both
    // handles at one spot the lower is grabbed.
    const int32_t previousActive = mActivePart;
    const HB_Rect upperRect = getMaxHandleRect(), lowerRect = getMinHandleRect();
    const vecT<float> cu = centreOf(upperRect), cl = centreOf(lowerRect);
    const float q = along(p);
    if (std::fabs(q - along(cu)) < std::fabs(q - along(cl)))
    {
        HB_Rect r = upperRect;
        // The hit area grows by 10 px on each side only when the handles are well apart; for 12 x
        // 6 px handles that means centres more than 27 px apart. Close together, enlarged areas
        // would overlap.
        if (std::fabs(along(cu) - along(cl)) > 1.5f * (r.w + r.h))
            r = {r.x - 10.f, r.y - 10.f, r.w + 20.f, r.h + 20.f};
        // The glue test looks only along the track, so a press beside the handle also counts; the
        // rectangle test covers handles longer than the glue distance.
        if (std::fabs(q - along(cu)) <= mGlueDistance || r.contains(p))
        {
            mGrabbed = kGrabUpper;
            mActivePart = kActiveUpper;
            setKeyFocusPort(kPortMax);
            mGrabOffset = {cu.x - p.x, cu.y - p.y};
            if (mActivePart != previousActive) invalidate();
        }
        return;
    }
    HB_Rect r = lowerRect;
    if (std::fabs(along(cu) - along(cl)) > 1.5f * (r.w + r.h))
        r = {r.x - 10.f, r.y - 10.f, r.w + 20.f, r.h + 20.f};
    if (std::fabs(q - along(cl)) <= mGlueDistance || r.contains(p))
    {
        mGrabbed = kGrabLower;
        mActivePart = kActiveLower;
        setKeyFocusPort(kPortMin);
        mGrabOffset = {cl.x - p.x, cl.y - p.y};
    }
    invalidate();
}

// Leaves mActivePart and the key focus to the caller: the pinned-bar case in mouseDown grabs the
// bar while the keys stay with the handle that was pressed.
void HB_View_RangeSlider::grabBar(vecT<float> p)
{
    const vecT<float> c = centreOf(getBarRect());
    mGrabbed = kGrabBar;
    mGrabOffset = {c.x - p.x, c.y - p.y};
}

bool HB_View_RangeSlider::mouseDown(const vecT<float>* point, uint32_t modifiers)
{
    if (!point) return false;
    if (mPinnedBar > 0.f && mPinnedUpper > 0.f) return false; // both pinned: nothing can move
    const vecT<float> p = *point;
    mSliding = false;
    mSlideSpeed = 0.f;
    // The default for a press that hits neither handle nor bar: '+' and '-' then step the zoom.
    // grabHandle and the bar test below override it.
    mActivePart = kActiveZoom;
    setKeyFocusPort(kPortZoom);
    mGrabbed = kGrabNone;
    grabHandle(p);

    const HB_Rect bar = getBarRect();
    if (mDragMiddle)
    {
        bool onBar = false;
        if (mGrabbed == kGrabNone)
            onBar = bar.contains(p);
        else
        {
            const float length = mVertical ? bar.h : bar.w;
            // A handle already grabbed gives way to the bar only in the bar's inner part. A 100 px
            // bar loses 10 px at each end, a 20 px bar loses 5 px, so at least half of the length
            // stays draggable as the bar.
            const float cut = std::min(40.f, length) * 0.25f;
            const HB_Rect inner = mVertical ? HB_Rect{bar.x, bar.y + cut, bar.w, bar.h - 2.f * cut}
                                            : HB_Rect{bar.x + cut, bar.y, bar.w - 2.f * cut, bar.h};
            onBar = inner.contains(p);
        }
        if (onBar)
        {
            grabBar(p);
            mActivePart = kActiveBar;
            setKeyFocusPort(kPortScroll);
        }
    }
    // Must follow the handle and bar tests, since it pages only when neither took the press. A
    // press between the two handle centres starts no page.
    if (mSlidable && mGrabbed == kGrabNone)
    {
        // the press's side is judged by value, so a vertical slider pages towards where it was pressed
        const float width = upperNow() - lowerNow();
        const float v = valueAt(p);
        if (v < valueAt(centreOf(getMinHandleRect()))) startAutoSlide(-width);
        if (v > valueAt(centreOf(getMaxHandleRect()))) startAutoSlide(width);
    }
    // With a pinned width a single handle can't move alone, so whatever was grabbed becomes a bar
    // grab.
    if (mPinnedBar > 0.f && mGrabbed != kGrabNone) grabBar(p);
    // With a pinned upper end only the lower handle may still be dragged; a grab of the bar or of
    // the upper handle is dropped.
    if (mPinnedUpper > 0.f && mGrabbed != kGrabLower) mGrabbed = kGrabNone;

    // A press on the bar keeps the flag, because doubleClick needs it to restore the saved range.
    if (!bar.contains(p)) mFullRangeShown = false;
    // Drags are measured from these values and not from the previous move, so rounding and
    // clamping don't add up, and a handle pushed past its limit follows again once the pointer
    // returns.
    mLowerAtPress = lowerNow();
    mUpperAtPress = upperNow();
    mPressPoint = p;
    mFineDrag = (modifiers & kModifierFine) != 0;
    mPressed = true;
    return true;
}

// --- drag ---

bool HB_View_RangeSlider::mouseDrag(const vecT<float>* point, uint32_t /*modifiers*/)
{
    const float L = trackLength();
    if (!point || !mPressed || L <= 0.f) return true;
    // With limits 0 to 100 and a 200 px track, moving the pointer 20 px up gives dv = 10, or 0.1
    // in a fine drag. y grows downwards, hence press minus current; a horizontal track turns the
    // sign below.
    float dv = span() * (along(mPressPoint) - along(*point)) / L;
    if (mFineDrag) dv *= 0.01f;
    if (!mVertical) dv = -dv;
    moveHandles(mGrabbed, dv);
    // moveHandles writes only the ports and its own fields, so clients, zoom and scroll have to be
    // brought up to date here.
    tellClients(nullptr);
    sendZoomAndScroll();
    return true; // drag cursor mode 1: the pointer may hide and return to the grabbed part
}

void HB_View_RangeSlider::mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/)
{
    // mGrabbed is kept: getHandleCentre and doubleClick still read it after the release.
    mPressed = false;
}

bool HB_View_RangeSlider::getHandleCentre(vecT<float>* centre)
{
    if (!centre) return false;
    if (mGrabbed == kGrabBar)
    {
        // Gives the pressed spot of the bar, not its centre: the offset taken at press is removed
        // from the centre the bar has now.
        const vecT<float> c = centreOf(getBarRect());
        *centre = {c.x - mGrabOffset.x, c.y - mGrabOffset.y};
        return true;
    }
    if (mGrabbed == kGrabLower) *centre = centreOf(getMinHandleRect());
    if (mGrabbed == kGrabUpper) *centre = centreOf(getMaxHandleRect());
    return mGrabbed == kGrabLower || mGrabbed == kGrabUpper;
}

// Works from mLowerAtPress and mUpperAtPress, which the caller must set first. The leading end is
// moved and clamped before the trailing one, which then keeps its distance from the new leading
// value.
void HB_View_RangeSlider::moveHandles(int32_t part, float dv)
{
    if (part == kGrabNone || !std::isfinite(dv)) return;
    // Least distance between the ends: the pinned width first, then the minimum span, then the one
    // implied by the handle limits if both sides agree. With limits 0 and 100, upper handle from
    // 10 and lower handle up to 90, the gap is 10; otherwise it is 0.
    float gap = 0.f;
    if (mPinnedBar >= 0.f)
        gap = mPinnedBar;
    else if (mMinimumSpan > 0.f)
        gap = mMinimumSpan;
    else if (mUpperHandleMin - mLowerLimit == mUpperLimit - mLowerHandleMax)
        gap = mUpperHandleMin - mLowerLimit;
    const bool movesLower = part == kGrabBar || part == kGrabLower;
    const bool movesUpper = part == kGrabBar || part == kGrabUpper;
    if (dv < 0.f)
    {
        if (movesLower)
        {
            float lower = mLowerAtPress + dv;
            if (lower < mLowerLimit)
            {
                // Shortens the move for the other end too, so the bar stops at the limit without
                // shrinking: 30 to 50 moved by -40 with lower limit 0 becomes 0 to 20, not 0 to
                // 10.
                if (part == kGrabBar) dv = mLowerLimit - mLowerAtPress;
                lower = mLowerLimit;
            }
            sendOn(kPortMin, lower);
            mLower = lower;
        }
        if (movesUpper)
        {
            // mLower already holds the new value if the bar moves, and the unchanged one if only
            // the upper handle does.
            const float upper = std::max({mUpperAtPress + dv, mLower + gap, mUpperHandleMin});
            sendOn(kPortMax, upper);
            mUpper = upper;
        }
    }
    else
    {
        if (movesUpper)
        {
            float upper = mUpperAtPress + dv;
            if (upper > mUpperLimit)
            {
                if (part == kGrabBar) dv = mUpperLimit - mUpperAtPress;
                upper = mUpperLimit;
            }
            sendOn(kPortMax, upper);
            mUpper = upper;
        }
        if (movesLower)
        {
            const float lower = std::min({mLowerAtPress + dv, mUpper - gap, mLowerHandleMax});
            sendOn(kPortMin, lower);
            mLower = lower;
        }
    }
    invalidate();
}

// --- wheel and double click ---

void HB_View_RangeSlider::mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* /*p*/,
                                     int /*phase*/)
{
    mFullRangeShown = false;
    // A wheel turn during a drag would be overwritten by the next move, which starts from the
    // values at press.
    if (mPressed) return;
    HB_ViewMan* viewMan = getViewMan();
    if (!viewMan) return;
    int32_t x = dx, y = dy;
    if (mIsScrollbar) viewMan->applyWheelDirection(x, y);
    const float lower = lowerNow(), upper = upperNow();
    // One hundredth of the upper handle's travel, but no more than the selected width and at least
    // 0.01. With travel 0 to 100, a 20 wide range steps by 1 and a 0.5 wide one by 0.5.
    const float step = std::max(0.01f, std::min(upper - lower, (mUpperLimit - mUpperHandleMin) / 100.f));
    float delta;
    if (viewMan->isHorizontalWheelEnabled())
        delta = mVertical ? static_cast<float>(y) : -static_cast<float>(x);
    else
        delta = mVertical || viewMan->isHorizontalScrollInverted(true) ? static_cast<float>(y)
                                                                       : -static_cast<float>(y);
    float amount = step * delta;
    if (modifiers & kModifierFine) amount *= 0.01f;
    SetMinMax(nullptr, lower + amount, upper + amount);
    sendZoomAndScroll();
}

void HB_View_RangeSlider::doubleClick(const vecT<float>* point, uint32_t /*modifiers*/)
{
    if (!point) return;
    // mSlideSpeed stays set after the page has arrived, so this still recognises a double click
    // whose press started a page, even if the animation is over.
    if (mSlidable && mGrabbed == kGrabNone && mSlideSpeed != 0.f)
    {
        mSliding = false;
        mSlideSpeed = 0.f;
        // centred on the value under the pointer, measured as the track runs in either direction
        const float t = valueAt(*point);
        const float width = upperNow() - lowerNow();
        float lower = t - width * 0.5f, upper = t + width * 0.5f;
        // Shifts the range back inside with its width kept: width 20 centred on 95 gives 85 to
        // 105, which becomes 80 to 100.
        if (lower < mLowerLimit) lower = mLowerLimit, upper = mLowerLimit + width;
        if (upper > mUpperLimit) upper = mUpperLimit, lower = mUpperLimit - width;
        SetMinMax(nullptr, lower, upper);
    }
    else if (getBarRect().contains(*point))
    {
        // Toggles: 30 to 50 opens to the limits, and the next double click on the bar brings 30 to
        // 50 back, unless a wheel turn or a press off the bar cleared the flag.
        if (mFullRangeShown)
        {
            mFullRangeShown = false;
            SetMinMax(nullptr, mSavedLower, mSavedUpper);
        }
        else
        {
            mSavedLower = lowerNow();
            mSavedUpper = upperNow();
            mFullRangeShown = true;
            SetMinMax(nullptr, mLowerLimit, mUpperLimit);
        }
    }
    sendZoomAndScroll();
}

// --- page animation ---

void HB_View_RangeSlider::startAutoSlide(float speed)
{
    HB_STD::debugPrint("startAutoSlide %f", speed);
    if (speed == 0.f || !std::isfinite(speed)) return; // a page of no width never arrives
    const float lower = lowerNow(), upper = upperNow();
    mSlideSpeed = speed;
    // The target is the upper end's final value in both directions. Paging 10 to 30 down by 20
    // with lower limit 0 would reach -10, so the target becomes 20 and the page ends at 0 to 20.
    mSlideTarget = std::min(upper + speed, mUpperLimit);
    if (lower + speed < mLowerLimit) mSlideTarget = mLowerLimit - lower + upper;
    mSlideSpan = upper - lower;
    if (!isTimerActive()) setTimerActive(true);
    mSliding = true;
}

void HB_View_RangeSlider::autoSlideStep()
{
    float upper = upperNow() + kPageFraction * mSlideSpeed;
    float lower = lowerNow() + kPageFraction * mSlideSpeed;
    const bool passed = mSlideSpeed > 0.f ? upper > mSlideTarget : upper < mSlideTarget;
    if (passed)
    {
        upper = mSlideTarget;
        // Uses the width stored at the start, so rounding over the ticks can't change it.
        lower = mSlideTarget - mSlideSpan;
        mSliding = false;
    }
    SetMinMax(nullptr, lower, upper);
    sendZoomAndScroll();
}

// --- pinned values ---

void HB_View_RangeSlider::timerChanged(const char* recursionText)
{
    // Logs when pinned values changed the range twice within one tick or on neighbouring ticks; -1
    // means no change so far.
    if (mLastTimerChange >= 0 && mTickCount - mLastTimerChange <= 1) HB_STD::debugPrint("%s", recursionText);
    mLastTimerChange = mTickCount;
    sendZoomAndScroll();
    invalidate();
}

void HB_View_RangeSlider::followFixedMax()
{
    if (!getParamInfo(kPortFixedMax)) return;
    const float v = getValue(kPortFixedMax);
    // Acts only when the meter's value changes. -1 is stored like any other value, which releases
    // the pin without moving the range.
    if (v == mPinnedUpper || !std::isfinite(v)) return;
    mPinnedUpper = v;
    if (v != -1.f && v != mUpper)
    {
        HB_STD::debugPrint("before valueMax != rightHandleFixed %.7f %.7f", mUpper, v);
        // Shifts the whole range, keeping its width: 30 to 50 pinned at 80 becomes 60 to 80.
        SetMinMax(nullptr, mLower + v - mUpper, v);
        timerChanged("Recursive 1?");
        if (mUpper != v) HB_STD::debugPrint("after valueMax != rightHandleFixed %.7f %f.7", mUpper, v);
    }
    invalidate();
}

void HB_View_RangeSlider::followFixedBar()
{
    if (!getParamInfo(kPortFixedBar)) return;
    const float w = getValue(kPortFixedBar);
    if (!std::isfinite(w)) return;
    // Unlike the pinned upper end, the width is applied again whenever the range has drifted from
    // it by more than 0.01, even if the meter is unchanged.
    const bool taken =
        w != mPinnedBar || (mPinnedBar != -1.f && std::fabs(mPinnedBar - (mUpper - mLower)) > 0.01f);
    if (!taken) return;
    mPinnedBar = w;
    if (w == -1.f) return;
    if (mPinnedUpper > 0.f)
    {
        SetMinMax(nullptr, mPinnedUpper - w, mPinnedUpper);
        timerChanged("Recursive 2?");
    }
    else if (w != mUpper - mLower)
    {
        // The lower end stays put unless the upper one is at its limit. For a width of 30 and
        // limit 100, 30 to 50 becomes 30 to 60, and 80 to 95 becomes 70 to 100.
        float lower = mUpper >= mUpperLimit ? mUpper - w : mLower;
        float upper = lower + w;
        if (upper > mUpperLimit) lower = mUpperLimit - w, upper = mUpperLimit;
        SetMinMax(nullptr, lower, upper);
        timerChanged("Recursive 3?");
    }
}

void HB_View_RangeSlider::timer()
{
    ++mTickCount;
    // The order matters: pinned values are applied after the page step and so have the last word
    // in a tick, and followFixedBar relies on the mPinnedUpper that followFixedMax has just
    // refreshed.
    if (mSliding) autoSlideStep();
    followFixedMax();
    followFixedBar();
}

// --- keys ---

void HB_View_RangeSlider::stepActivePart(float step)
{
    // moveHandles adds the step to the values at press, so each key step must first renew them.
    mLowerAtPress = lowerNow();
    mUpperAtPress = upperNow();
    switch (mActivePart)
    {
    case kActiveLower:
        moveHandles(kGrabLower, step);
        break;
    case kActiveUpper:
        moveHandles(kGrabUpper, step);
        break;
    case kActiveBar:
        moveHandles(kGrabBar, step);
        break;
    case kActiveZoom:
    {
        HB_STD::debugPrint("Zoom?");
        const float zoom = getValue(kPortZoom) + step;
        sendOn(kPortZoom, zoom);
        break;
    }
    default:
        break;
    }
}

bool HB_View_RangeSlider::editFromKey(int charCode, uint32_t modifiers)
{
    HB_ViewMan* viewMan = getViewMan();
    const auto recordUndo = [&]
    {
        // Records the four value ports once per open key edit, so a run of '+' presses shares one
        // undo step.
        if (!viewMan || viewMan->getUndo().isKeyEditOpen()) return;
        for (int port = kPortMin; port <= kPortScroll; ++port)
            addParameterUndo(port);
        viewMan->getUndo().setKeyEditOpen(true);
    };
    const auto activate = [&](int32_t part, int port)
    {
        mActivePart = part;
        setKeyFocusPort(port);
        invalidate();
        // False if the slider has too few ports for this one; the key then goes on to the base
        // class, though the active part has already changed.
        return port < getNumPorts();
    };
    const float step = (modifiers & kModifierFine) ? 0.01f : 1.f;
    const bool option = (modifiers & kModifierCoarse) != 0;
    if (charCode == kKeyBackspace)
    {
        recordUndo();
        sendOn(kPortMin, mLowerLimit);
        sendOn(kPortMax, mUpperLimit);
        return true;
    }
    if (option && charCode == kKeyUp) return activate(kActiveUpper, kPortMax);
    if (option && charCode == kKeyDown) return activate(kActiveLower, kPortMin);
    switch (charCode)
    {
    case 'l':
        return activate(kActiveLower, kPortMin);
    case 'u':
        return activate(kActiveUpper, kPortMax);
    case 'z':
        return activate(kActiveZoom, kPortZoom);
    case 's':
        return activate(kActiveBar, kPortScroll);
    case '+':
    case '-':
        recordUndo();
        stepActivePart(charCode == '+' ? step : -step);
        invalidate();
        return true;
    default:
        return false;
    }
}

void HB_View_RangeSlider::fixCrossedHandles()
{
    if (mActivePart != kActiveLower && mActivePart != kActiveUpper) return;
    const float lower = lowerNow(), upper = upperNow();
    if (lower <= upper) return;
    // The active handle gives way and the other stays: an active lower end at 70 over an upper end
    // at 50 is set to 50.
    if (mActivePart == kActiveUpper)
    {
        sendOn(kPortMax, lower);
        mUpper = lower;
    }
    else
    {
        sendOn(kPortMin, upper);
        mLower = upper;
    }
}

bool HB_View_RangeSlider::handleKeyEvent(int charCode, uint32_t modifiers)
{
    if (editFromKey(charCode, modifiers)) return true;
    const bool handled = HB_ViewControl::handleKeyEvent(charCode, modifiers);
    // Needed only for keys the base class handled; the slider's own steps go through moveHandles,
    // which applies the limits itself.
    if (handled) fixCrossedHandles();
    return handled;
}
