#pragma once
/* HB_View_Knob: the editor's rotary knob, control type "Knob", through which most parameters are
   edited. It shows one float parameter as a place on a 300-degree sweep, drawn from up to four
   skin graphics (film strips or a pointer moved around the centre), and edits it by vertical
   drag, by a drag that follows the pointer's angle, by the wheel and by double click.

   The knob keeps its value in the control domain: the parameter's value taken back through the
   inverse of its skew curve, where the sweep is linear; edits go forward through quantiseValue.

   Its other ports: "Menu" (a value list whose entry "none" makes the knob unusable and shows its
   default), "Active" (zero: inactive) and "Feedback" (an engine value polled by the timer, shown
   instead of the own value with feedbackIsValue). Through its base it shows and edits modulation
   (matrix spot, ring, depth drag, modulation menu); companions may hang draw procedures on it.

   Files: HB_View_Knob.cpp (values, drawing, script), HB_View_KnobInput.cpp (mouse, wheel, keys,
   drops), HB_View_KnobMenus.cpp (context, value-list and editor menus, baking). GUI thread only. */

#include "Controls/Basic/HB_IDraw.h"
#include "Controls/Basic/HB_View_KnobBase.h"
#include "Model/HB_ValueToString.h"

#include <cstdint>
#include <vector>

class HB_Colour;

class HB_View_Knob : public HB_View_KnobBase, public HB_IDraw<HB_View_Knob>
{
  public:
    enum Port : int
    {
        kPortValue,    // "Knob Value": the edited float parameter
        kPortMenu,     // "Menu": an integer value list shown on a child label
        kPortActive,   // "Active": non-zero lets the knob take input
        kPortFeedback, // "Feedback": a meter polled by the timer
        kNumPorts,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicForeground,
        kGraphicPointer,
        kGraphicInactive,
        kNumGraphicSlots,
    };
    enum SquareAlignment : int32_t
    {
        kAlignNone,
        kAlignLeftUp,
        kAlignRightDown,
    };
    struct RingStyle
    {
        float amount = 0.f;  // percent of the range
        float radius = 95.f; // percent of the half width
        float width = 4.f;   // percent of the width
        float range = 150.f; // half the sweep, degrees
        HB_Colour* colour = nullptr;       // borrowed from the skin
        HB_Colour* secondColour = nullptr; // borrowed from the skin
    };
    static constexpr int kRingPoints = 200; // the ring's point budget; longer arcs are drawn coarser
    static constexpr float kSweepDegrees = 300.f;
    static constexpr HB_AOMessage kMessageLinkMenu = 191;
    static constexpr HB_AOMessage kMessageModSource = 29;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Knob(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Knob() override;

    const char* getTypeName() const override { return "Knob"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    const HB_Rect& getBounds() const override;
    bool hasRoundKeyFocusMarker() const override { return true; }
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // --- input (HB_View_KnobInput.cpp) ---
    HB_ViewControl* getControlInPoint(const vecT<float>* p, bool relative, HB_ViewControl* best) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void beginWheelEdit() override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/) override {}
    bool canTakeKeyFocus() override;
    bool findModSourceSelectorPort(int kind, const char* sourceName, int32_t index) override;
    bool findModTargetPort(int kind, const char* sourceName, int32_t index) override;
    void applyModSourceDrop(int kind, const char* sourceName, int32_t index) override;
    const HB_parameter* getModTargetParamInfo(int kind, const char* sourceName, int32_t index) override;
    void getMidiLearnableParams(std::vector<const HB_parameter*>& list) override;
    // The value of the angle of a point about the knob's centre; the current value in the gap.
    float angleToValue(vecT<float> point);

    // --- menus (HB_View_KnobMenus.cpp) ---
    bool performContextMenu(vecT<float> point, uint32_t modifiers);
    bool performContextMenu_withMenuInfo(vecT<float> point, uint32_t modifiers, const HB_parameter* menuParameter);
    // The GUI editor's items after the common ones: touchSelect, the "Value To ..." settings and
    // the value-to-text choice.
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    bool showsUnbakableValue();
    void bakeModulation();

    // --- geometry and drawing ---
    // The bounds made square by the square alignment.
    void getKnobRect(HB_Rect* out) const;
    // The knob's place on its sweep in [0, 1].
    float getPosition();
    static void drawRing(HB_Context* context, const HB_Rect& rect, const HB_parameter* parameter,
                         const RingStyle& style, float value);
    // Stores depth and colours in the ring style and draws the ring from the current value.
    void drawModulation(HB_Context* context, bool unused, HB_Colour* colour, HB_Colour* secondColour,
                        float depth) override;

    // --- state others read or set ---
    float getKnobValue() const { return mValue; }
    float getRangeStep() const { return mRangeStep; }
    bool isActive() const { return mActive; }
    bool isMenuEntryActive() const { return mMenuEntryActive; }
    void setHidden(bool on);
    bool isHidden() const { return mHidden; }
    RingStyle& getRingStyle() { return mRing; }

  private:
    friend class HB_View_KnobTestAccess;

    float shownValue() const;
    void rebuildMenuNames(const HB_parameter* parameter);
    const char* menuEntryText() const; // null when the menu value is outside the names
    void showMenuEntry();
    void drawGraphic(HB_Context* context, int slot, const HB_Rect& rect, float position, int blend);
    void drawPointer(HB_Context* context, const HB_Rect& knob, float position);
    void send(float v);
    bool radialMouseDown(vecT<float> p);
    void dragTo(const vecT<float>* p);
    float normalDragTarget(float delta);
    float stepTowards(float v, float s, bool clamped);
    void wheelAsDrag(int step);
    void broadcastMatrixSource();
    // The modulator a drop of the expected kind names on port 0; -1 when none.
    int32_t droppedSource(int kind, int expectedKind, const char* sourceName, int32_t index);

    mutable HB_Rect mKnobRect; // the square getBounds hands out

    float mMinimum = 0.f, mMaximum = 100.f, mDefault = 50.f;
    float mValue = 50.f; // control domain
    float mMenuMinimum = 0.f;
    float mMenuValue = 0.f;
    std::vector<HB_ValueToString::ValueName> mMenuNames;
    float mValueAtMouseDown = 0.f;
    float mFeedbackValue = 0.f;
    vecT<float> mMouseDownPoint{0.f, 0.f};
    vecT<float> mLastDragPoint{0.f, 0.f};
    float mRangeStep = 1.f;
    float mCustomScale = 0.f;
    float mCustomSnap = 0.f;
    float mRadialExtent = 0.f;
    float mQuantizeStep = 0.f;
    int32_t mNormedMouseTravel = 0; // percent of the editor's height for the whole range
    int32_t mSquareAlignment = kAlignNone;
    float mPointerSize = 10.f;   // percent of the knob width
    float mPointerRadius = 50.f; // percent of the half width
    int32_t mForegroundBlend = 0;
    int32_t mPointerBlend = 0;
    uint8_t mSnapHold = 0;
    bool mUseModulo = false;
    bool mFine = false;
    bool mMenuEntryActive = true;
    bool mTouchSelect = true;
    bool mPointerNeedsRotation = true;
    bool mBackgroundNeedsValue = false;
    bool mBackgroundFullRect = true;
    bool mBackgroundSwitchModAssign = false;
    bool mFeedbackIsValue = false;
    bool mActive = true;
    bool mAllowBake = false;
    bool mHidden = false;
    RingStyle mRing;
    int32_t mLimitState = 0; // +1 at the maximum after a drag step, -1 at the minimum
    vecT<float> mAnchor{0.f, 0.f};
    float mWheelTotalX = 0.f, mWheelTotalY = 0.f;
    int32_t mInactiveValue = 0;
    bool mInactiveValueIsDefault = false;
};
