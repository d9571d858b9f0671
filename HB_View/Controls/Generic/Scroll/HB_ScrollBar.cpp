/*
 * Keeps a scroll position within the content and turns clicks, drags and wheel steps into changes
 * of it. The handle rectangle is derived from the position, the content size and the view, and a
 * dirty flag delays that work until the rectangle is needed. Dragging needs mouseDown on the
 * handle first, then drag, then endDrag. In the mode that shows the handle on scrolling,
 * updateVisibility has to be called repeatedly so that the handle appears after a wheel step and
 * goes away after the timeout.
 */
#include "Controls/Generic/Scroll/HB_ScrollBar.h"

#include "Drawing/HB_Context.h"
#include "Core/Log/HB_STD_Log.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kMinStep = 0.001f;
constexpr float kTrackInset = 2.5f;
constexpr float kHandleInset = 0.5f;
constexpr float kRoundedEndGap = 4.f; // a rounded handle ends this far before its rectangle's end

// updateVisibility divides differences of this clock by 1000000 to get milliseconds, so a
// replacement clock has to count nanoseconds too.
int64_t monotonicNs()
{
    return static_cast<int64_t>(HB_STD::getMachTime());
}

// The half disc running clockwise from one angle to the other (0 degrees up); fillArc itself
// sweeps straight from start to end, so the end is unwrapped past the start first.
void fillClockwiseHalfDisc(HB_Context* context, vecT<float> centre, float radius, float from, float to)
{
    // From 180 to 0 becomes 180 to 360, and 270 to 90 becomes 270 to 450; 0 to 180 stays as it is.
    if (to <= from) to += 360.f;
    context->fillArc(centre, 0.f, radius, from, to);
}

HB_Rect inset(const HB_Rect& r, float by)
{
    return {r.x + by, r.y + by, r.w - 2.f * by, r.h - 2.f * by};
}

} // namespace

HB_ScrollBar::HB_ScrollBar(int orientation, int showMode, int placement, int handleStyle)
    : orientation(orientation), showMode(showMode), placement(placement), handleStyle(handleStyle),
      mClock(&monotonicNs)
{
}

// The step is stored as given, without the lower limit setStep applies; snapToStep tests it before
// dividing.
void HB_ScrollBar::setRects(const HB_Rect* view, const HB_Rect* bar, float step)
{
    mStep = step;
    mViewRect = *view;
    mBarRect = *bar;
    mTrackRect = inset(*bar, kTrackInset);
    mHandleDirty = true;
}

void HB_ScrollBar::setStep(float step)
{
    if (step < kMinStep) return;
    mStep = step;
}

const HB_Rect& HB_ScrollBar::getHandleRect()
{
    if (mHandleDirty) updateHandleRect();
    return mHandleRect;
}

float HB_ScrollBar::usable() const
{
    // A copy, because extentOf gives access for writing and this method is const. A view of 203
    // gives 200 usable.
    HB_Rect view = mViewRect;
    return extentOf(view, isHorizontal()) - 3.f;
}

// The largest position: content of 500 with 200 usable gives 300, and content that fits gives 0.
float HB_ScrollBar::endValue() const
{
    return std::max(0.f, mContentSize - usable());
}

// Halves away from zero, as std::round does. Without a usable step the value stays as it is.
float HB_ScrollBar::snapToStep(float t) const
{
    // Written as a negated comparison so that a NaN step is caught as well.
    if (!(mStep >= kMinStep)) return t;
    return std::round(t / mStep) * mStep;
}

// With an end of 295 and a step of 20, a request for 290 rounds to 300 and is cut to 295. A
// request for 285 rounds down to 280, but it lies within one step of the end and so becomes 295
// too. A request for 270 gives 280.
void HB_ScrollBar::clampWithEndSnap(float target)
{
    const float max = endValue();
    float p = snapToStep(target);
    if (p > max) p = max;
    if (p < 0.f) p = 0.f;
    // a request beyond the last whole step still reaches the end
    if (target > p && target > max - mStep) p = max;
    mPosition = p;
}

void HB_ScrollBar::writeViewOrigin()
{
    along(mViewRect, isHorizontal()) = mPosition;
}

void HB_ScrollBar::updateHandleRect()
{
    const bool horizontal = isHorizontal();
    mHandleRect = inset(mTrackRect, kHandleInset);
    const float v = std::max(0.f, usable());
    // With 200 usable and content of 500 the ratio is 0.4, so the handle is 80 long. At the last
    // position, 300, it starts 120 along and ends exactly at 200. Without content the handle fills
    // the whole length.
    const float ratio = mContentSize > 0.f ? std::min(1.f, v / mContentSize) : 1.f;
    along(mHandleRect, horizontal) += mPosition * ratio;
    extentOf(mHandleRect, horizontal) = ratio * v;
    mHandleDirty = false;
}

bool HB_ScrollBar::hiddenAsNotRequired() const
{
    return showMode == kIfRequired && mContentSize <= usable();
}

void HB_ScrollBar::setPosition(float target)
{
    if (target == mPosition) return;
    clampWithEndSnap(target);
    mHandleDirty = true;
    writeViewOrigin();
}

void HB_ScrollBar::setContentSize(float size)
{
    if (size == mContentSize) return;
    mContentSize = size;
    mHandleDirty = true;
    HB_Rect track = mTrackRect;
    const float trackExtent = extentOf(track, isHorizontal());
    // When content shrinks, the position moves back so that no empty space shows after the end:
    // with a track of 200, a position of 150 and a new size of 300, it becomes 100. Growing
    // content leaves the position alone.
    if (size - mPosition <= trackExtent) mPosition = std::max(0.f, size - trackExtent);
}

bool HB_ScrollBar::needsScrolling() const
{
    if (!(mContentSize > 0.f) || usable() <= 0.f) return false;
    // Adding 3 restores the full view extent, so content of 202 in a view of 203 needs no
    // scrolling although it exceeds the usable 200. In the kIfRequired mode such a bar draws its
    // track without a handle.
    return (usable() + 3.f) / mContentSize < 1.f;
}

bool HB_ScrollBar::isOnHandle(const vecT<float>* point)
{
    if (mHandleDirty) updateHandleRect();
    if (hiddenAsNotRequired()) return false;
    return mHandleRect.contains(*point);
}

// Returns true only for a click on the track, which moves one usable length towards the point. A
// hit on the handle returns false and starts a drag instead. When no scrolling is needed onHandle
// is not written, so the caller must set it beforehand.
bool HB_ScrollBar::mouseDown(const vecT<float>* point, bool* onHandle)
{
    if (!needsScrolling()) return false;
    if (isOnHandle(point))
    {
        *onHandle = true;
        mDragStart = *point;
        mDragStartPosition = mPosition;
        return false;
    }
    *onHandle = false;
    if (!mTrackRect.contains(*point)) return false;
    if (mHandleDirty) updateHandleRect();
    const bool horizontal = isHorizontal();
    const float pointAlong = horizontal ? point->x : point->y;
    const float v = usable();
    const float target = along(mHandleRect, horizontal) > pointAlong ? mPosition - v : mPosition + v;
    if (target == mPosition) return true;
    clampWithEndSnap(target);
    mHandleDirty = true;
    writeViewOrigin();
    return true;
}

bool HB_ScrollBar::drag(const vecT<float>* point)
{
    mHandleDirty = true;
    if (!mDragStart || !mDragStartPosition || usable() <= 0.f) return false;
    const float delta = isHorizontal() ? point->x - mDragStart->x : point->y - mDragStart->y;
    if (delta == 0.f) return false;
    // The reverse of the handle's ratio: with content of 500 and 200 usable, moving the mouse by
    // 40 scrolls by 100. The distance is measured from the start of the drag, so rounding to steps
    // does not add up between events.
    float p = snapToStep(mContentSize / usable() * delta + *mDragStartPosition);
    p = std::max(0.f, std::min(p, endValue()));
    if (p == mPosition) return false;
    mPosition = p;
    updateHandleRect();
    return true;
}

bool HB_ScrollBar::endDrag(const vecT<float>* point)
{
    // The last point is applied before the start values are cleared, because drag does nothing
    // without them.
    const bool changed = drag(point);
    mDragStart.reset();
    mDragStartPosition.reset();
    return changed;
}

bool HB_ScrollBar::mouseWheel(int dx, int dy, uint32_t /*modifiers*/, bool horizontalInverted,
                              bool useHorizontalDelta)
{
    if (hiddenAsNotRequired() || !needsScrolling()) return false;
    int amount = dy;
    if (isHorizontal()) amount = useHorizontalDelta ? dx : (horizontalInverted ? -dy : dy);
    // A positive amount scrolls back towards the start. The result is limited to the ends but not
    // rounded to a step.
    const float p = mPosition - static_cast<float>(amount) * mStep;
    mPosition = std::max(0.f, std::min(p, endValue()));
    updateHandleRect();
    // The time is taken even when the position is already at an end, so the handle still appears,
    // and the method returns true there too.
    mLastWheelTime = mClock();
    mWheelStepUnseen = true;
    return true;
}

// Returns true only when the shown state flips, not on each call within the timeout.
bool HB_ScrollBar::updateVisibility()
{
    // Before the first wheel step the bar has never been shown by the wheel.
    const int64_t elapsedMs = mLastWheelTime == 0 ? INT64_MAX : (mClock() - mLastWheelTime) / 1000000;
    const bool shown = elapsedMs <= showTimeoutMs;
    mWheelStepUnseen = false;
    if (shown == mShownByWheel) return false;
    mShownByWheel = shown;
    return true;
}

void HB_ScrollBar::draw(HB_Context* context, HB_Colour* background, HB_Colour* frame, HB_Colour* handle)
{
    // Without a handle colour nothing at all is drawn, while a missing background or frame colour
    // leaves out just that part.
    if (!handle || hiddenAsNotRequired()) return;
    if (mHandleDirty) updateHandleRect();
    context->saveState();
    context->setClipRect(mBarRect);
    if (background)
    {
        context->setColour(background);
        context->fillRect(mTrackRect);
    }
    if (frame)
    {
        context->setColour(frame);
        context->strokeRect(mTrackRect, 1.f);
    }
    bool showHandle = true;
    if (showMode == kIfRequired) showHandle = needsScrolling();
    // Both conditions are needed: a recent wheel step does not show a handle for content that
    // fits.
    if (showMode == kOnScroll) showHandle = mShownByWheel && needsScrolling();
    if (showHandle) drawHandle(context, handle, &mHandleRect, handleStyle, orientation);
    context->restoreState();
}

void HB_ScrollBar::drawHandle(HB_Context* context, HB_Colour* colour, const HB_Rect* rect, int rounded,
                              int horizontal)
{
    context->setColour(colour);
    if (!rounded)
    {
        context->fillRect(*rect);
        return;
    }
    if (horizontal)
    {
        const float t = rect->h;
        const float r = t / 2.f;
        // A handle 80 long and 6 thick has a radius of 3 and a body of 80 - 6 - 4 = 70. With both
        // half discs it covers 76, which leaves the gap of 4 at its end.
        const float length = rect->w - t - kRoundedEndGap;
        context->fillRect({rect->x + r, rect->y, length, rect->h});
        fillClockwiseHalfDisc(context, {rect->x + r, rect->y + r}, r, 180.f, 0.f);
        fillClockwiseHalfDisc(context, {rect->x + r + length, rect->y + r}, r, 0.f, 180.f);
        return;
    }
    const float t = rect->w;
    const float r = t / 2.f;
    const float length = rect->h - t - kRoundedEndGap;
    context->fillRect({rect->x, rect->y + r, rect->w, length});
    fillClockwiseHalfDisc(context, {rect->x + r, rect->y + r}, r, 270.f, 90.f);
    fillClockwiseHalfDisc(context, {rect->x + r, rect->y + r + length}, r, 90.f, 270.f);
}
