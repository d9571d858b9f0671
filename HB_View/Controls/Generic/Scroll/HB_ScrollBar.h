#pragma once
/* HB_ScrollBar: the scroll-bar model that scrolling views embed by value. It keeps one axis, the
   position in content units, the content size and the bar's geometry; the owner hands it
   rectangles and events, reads the position back, moves its content and asks it to draw.

   Lengths are view units. `v` (visible - 3) is the usable visible length every clamp and handle
   computation uses; the position stays within [0, max(0, contentSize - v)]. Positions set by
   setPosition, drags and page steps are whole steps, or the end value itself. A step below 0.001
   or a usable length of 0 or less means nothing can be scrolled (no division by either).
   GUI thread only; no virtual operations. */

#include "Core/Objects/HB_Rect.h"

#include <cstdint>
#include <optional>

class HB_Context;
class HB_Colour;

class HB_ScrollBar
{
  public:
    enum Orientation : int32_t
    {
        kVertical,
        kHorizontal,
    };
    enum ShowMode : int32_t
    {
        kAlways,
        kIfRequired,
        kOnScroll,
    };
    enum Placement : int32_t
    {
        kNextToView,
        kOverlay,
    };
    enum HandleStyle : int32_t
    {
        kSquare,
        kRounded,
    };
    // Monotonic nanoseconds; tests put in a clock of their own.
    using Clock = int64_t (*)();

    HB_ScrollBar(int orientation, int showMode, int placement, int handleStyle);

    void setRects(const HB_Rect* view, const HB_Rect* bar, float step);
    void setStep(float step);
    HB_Rect* getBarRect() { return &mBarRect; }
    const HB_Rect& getViewRect() const { return mViewRect; }
    const HB_Rect& getTrackRect() const { return mTrackRect; }
    const HB_Rect& getHandleRect();
    float getPosition() const { return mPosition; }
    float getContentSize() const { return mContentSize; }
    float getStep() const { return mStep; }
    void setPosition(float target);
    void setContentSize(float size);
    bool needsScrolling() const;
    bool isOnHandle(const vecT<float>* point);
    // Starts a handle drag (*onHandle true) or takes a page step; answers whether it paged.
    bool mouseDown(const vecT<float>* point, bool* onHandle);
    bool drag(const vecT<float>* point);
    bool endDrag(const vecT<float>* point);
    bool isDragging() const { return mDragStartPosition.has_value(); }
    bool mouseWheel(int dx, int dy, uint32_t modifiers, bool horizontalInverted, bool useHorizontalDelta);
    // The "OnScroll" timer step: answers whether the handle's visibility changed.
    bool updateVisibility();
    // Whether updateVisibility may answer true without a new wheel step: the bar is shown by the
    // wheel, or a wheel step came since the last step.
    bool visibilityPending() const { return mShownByWheel || mWheelStepUnseen; }
    void draw(HB_Context* context, HB_Colour* background, HB_Colour* frame, HB_Colour* handle);
    static void drawHandle(HB_Context* context, HB_Colour* colour, const HB_Rect* rect, int rounded,
                           int horizontal);

    int32_t orientation;
    int32_t showMode;
    int32_t placement; // kept for the owner; the model never reads it
    int32_t handleStyle;
    int32_t showTimeoutMs = 300;
    void setClock(Clock clock) { mClock = clock; }

  private:
    bool isHorizontal() const { return orientation == kHorizontal; }
    float usable() const; // v: visible - 3
    float endValue() const; // max(0, contentSize - v)
    float snapToStep(float t) const;
    void clampWithEndSnap(float target);
    void writeViewOrigin();
    void updateHandleRect();
    bool hiddenAsNotRequired() const;
    static float& along(HB_Rect& r, bool horizontal) { return horizontal ? r.x : r.y; }
    static float& extentOf(HB_Rect& r, bool horizontal) { return horizontal ? r.w : r.h; }

    float mPosition = 0.f;
    float mStep = 0.f;
    float mContentSize = 0.f;
    HB_Rect mBarRect;
    HB_Rect mViewRect;
    HB_Rect mTrackRect;
    HB_Rect mHandleRect;
    std::optional<vecT<float>> mDragStart;
    std::optional<float> mDragStartPosition;
    bool mHandleDirty = false;
    bool mShownByWheel = false;
    bool mWheelStepUnseen = false; // a wheel step updateVisibility has not looked at yet
    // Nanoseconds on mClock; a 64-bit difference, so the bar never shows by itself after weeks.
    int64_t mLastWheelTime = 0;
    Clock mClock;
};
