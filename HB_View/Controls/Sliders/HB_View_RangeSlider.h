#pragma once
/* HB_View_RangeSlider: a track with two handles selecting a sub-range [lower, upper] of a total
   range, control type "RangeSlider". Bound to parameters it edits "Min Value" and "Max Value" and
   reports the range as "Zoom" and "Scroll"; bound to clients (iRangeSliderClient, up to eight) it
   is their zoom-and-scroll bar: it tells every client the visible range it selects, and a client
   that zooms or scrolls by itself tells the slider, which passes it on to the others. Two meter
   ports can pin the upper end ("Fixed Max") or the bar width ("Fixed Bar").

   Files: HB_View_RangeSlider.cpp (clients, ranges, zoom and scroll, geometry, drawing, script,
   menu), HB_View_RangeSliderInput.cpp (press, drag, wheel, double click, page animation, the
   pinned values' timer, keys). GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>

class HB_View_RangeSlider;

// A control whose visible range a range slider sets; the slider borrows it while connected.
class iRangeSliderClient
{
  public:
    virtual ~iRangeSliderClient();
    virtual float getRangeStart() = 0; // never asked by the slider
    virtual float getRangeEnd() = 0;   // upper end of the client's total range; the lower end is 0
    virtual float getMinimumSpan() = 0;
    virtual void setVisibleRange(float lower, float upper) = 0; // show it and redraw

    // Points the client at a slider (attach) or away from it; leaves another slider first. The
    // slider's slots are the slider's business (HB_View_RangeSlider::connectClient).
    void attachSlider(HB_View_RangeSlider* slider, bool attach);
    // A client that zoomed or scrolled by itself tells its slider.
    void notifySlider(float lower, float upper);
    HB_View_RangeSlider* getSlider() const { return mSlider; }

  private:
    HB_View_RangeSlider* mSlider = nullptr; // borrowed: the slider holds this client in a slot
};

class HB_View_RangeSlider : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortMin,      // "Min Value"
        kPortMax,      // "Max Value"
        kPortZoom,     // "Zoom", written by the slider
        kPortScroll,   // "Scroll", written by the slider
        kPortFixedMax, // "Fixed Max": a meter pinning the upper value, -1 not pinned
        kPortFixedBar, // "Fixed Bar": a meter pinning the bar width, -1 not pinned
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourBar,
        kColourShade,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicMin,
        kGraphicMax,
        kGraphicFixedMax,
        kNumGraphicSlots,
    };
    // What a press grabbed, and what keys act on.
    enum GrabbedPart : int32_t
    {
        kGrabBar,
        kGrabLower,
        kGrabUpper,
        kGrabNone,
    };
    enum ActivePart : int32_t
    {
        kActiveLower,
        kActiveUpper,
        kActiveZoom,
        kActiveBar,
    };
    static constexpr int kMaxClients = 8;
    static constexpr int32_t kClientItem = 16; // menu id of a client in "Range Slider Clients"

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_RangeSlider(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_RangeSlider() override;

    const char* getTypeName() const override { return "RangeSlider"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;

    // --- clients and ranges ---
    // Empties every slot holding the client; with add, connects it to the first empty slot of
    // eight (none free: nothing more) and takes the slider's ranges from it.
    void connectClient(iRangeSliderClient* client, bool add);
    bool isClient(const iRangeSliderClient* client) const;
    // Sets the range; originator is the client that changed it (it is not told), null for the
    // slider's own changes.
    void SetMinMax(iRangeSliderClient* originator, float lower, float upper);
    // The range as "Zoom" (octaves x parameter maximum x 0.05) and "Scroll" (within the scroll
    // parameter's range); only with both ports bound.
    void sendZoomAndScroll();

    // --- input (HB_View_RangeSliderInput.cpp) ---
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    int declinesScrollOnlyWheel(const vecT<float>* /*p*/) override { return 0; } // keeps its wheel
    void timer() override;
    bool handleKeyEvent(int charCode, uint32_t modifiers) override;
    // Where the pointer returns after a hidden-pointer drag; false when nothing was grabbed.
    bool getHandleCentre(vecT<float>* centre);
    // Moves the grabbed part by dv (value units) from the values at press.
    void moveHandles(int32_t part, float dv);
    void startAutoSlide(float speed);
    void autoSlideStep();

    // --- geometry: the track runs upwards (vertical) or rightwards ---
    HB_Rect getBarRect() const;
    HB_Rect getMaxHandleRect() const;
    HB_Rect getMinHandleRect() const;

    // --- state others read ---
    float getLower() const { return mLower; }
    float getUpper() const { return mUpper; }
    float getLowerLimit() const { return mLowerLimit; }
    float getUpperLimit() const { return mUpperLimit; }
    float getLowerHandleMaximum() const { return mLowerHandleMax; }
    float getUpperHandleMinimum() const { return mUpperHandleMin; }
    float getZoom() const { return mZoom; }
    float getScroll() const { return mScroll; }
    bool isVertical() const { return mVertical; }
    bool isSliding() const { return mSliding; }
    bool isFullRangeShown() const { return mFullRangeShown; }
    int32_t getGrabbedPart() const { return mGrabbed; }
    int32_t getActivePart() const { return mActivePart; }
    int getClientCount() const;

  private:
    void takeRangesFrom(iRangeSliderClient* client);
    void tellClients(const iRangeSliderClient* except);
    float lowerNow();                   // the port parameter's value when bound, else lower
    float upperNow();                   // likewise for upper
    float positionOf(float v) const;    // along the track: y when vertical, x when horizontal
    float valueAt(vecT<float> p) const; // the inverse of positionOf
    float along(vecT<float> p) const { return mVertical ? p.y : p.x; }
    float trackLength() const;
    float span() const { return mUpperLimit - mLowerLimit; }
    void sendOn(int port, float v);
    void grabBar(vecT<float> p);
    void grabHandle(vecT<float> p);
    void followFixedMax();
    void followFixedBar();
    void timerChanged(const char* recursionText);
    bool editFromKey(int charCode, uint32_t modifiers);
    void stepActivePart(float step);
    void fixCrossedHandles();
    void drawTriangle(HB_Context* context, const HB_Rect& handle, bool upper);

    // GUI thread only, like everything the control holds.
    bool mFineDrag = false;
    bool mVertical = true;
    bool mFlipTriangles = false;
    bool mDragMiddle = false;
    bool mSlidable = false;
    bool mIsScrollbar = false;
    float mTriangleHeight = 6.f; // px along the track
    float mGlueDistance = 12.f;  // px along the track from a handle's centre
    float mLowerAtPress = 0.f, mUpperAtPress = 0.f;
    float mLowerLimit = 0.f, mLowerHandleMax = 100.f;
    float mUpperHandleMin = 0.f, mUpperLimit = 100.f;
    float mMinimumSpan = 0.f;
    int32_t mGrabbed = kGrabNone;
    vecT<float> mPressPoint{0.f, 0.f};
    vecT<float> mGrabOffset{0.f, 0.f}; // centre of the grabbed part minus the press point
    bool mPressed = false;
    float mLower = 0.f, mUpper = 100.f;
    float mZoom = 1.f;     // octaves, last received on "Zoom"
    float mScroll = 0.f;   // 0..1, last received on "Scroll"
    bool mSending = false; // the slider writes "Zoom" and "Scroll" itself: do not read them back
    float mPinnedUpper = -1.f;
    float mPinnedBar = -1.f;
    std::array<iRangeSliderClient*, kMaxClients> mClients{}; // borrowed: each detaches itself when it goes
    float mSlideSpeed = 0.f, mSlideTarget = 0.f, mSlideSpan = 0.f;
    bool mSliding = false;
    bool mFullRangeShown = false;
    float mSavedLower = 0.f, mSavedUpper = 0.f;
    int32_t mActivePart = kActiveLower;
    int32_t mTickCount = 0, mLastTimerChange = -1;
};
