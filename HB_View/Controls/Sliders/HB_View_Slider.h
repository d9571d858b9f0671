#pragma once
/* HB_View_Slider: the editor's linear fader, control type "Slider". It shows the parameter of its
   first port as a handle or a bar along a vertical (default) or horizontal track and edits it by
   drag, click, wheel, double click and Option click.

   The same class covers four uses: a stepped slider (an integer parameter: one track cell per
   whole value; with the preference "Iterative Mode" a click advances the value), a slider with
   feedback (a meter on "Feedback" drawn as the bar, optionally taken as the value), a slider with
   snap points (an HB_SnapPointList on "Snapping"; a horizontal slider snaps while Command is held)
   and a layer selector (panes attached through its LayerSelectionExtension follow its value).

   Files: HB_View_Slider.cpp (values, geometry, drawing, menus, script), HB_View_SliderInput.cpp
   (press, drag, snapping, release, double click, wheel, hover). GUI thread only. */

#include "Controls/Modulation/HB_View_ModClient.h"
#include "Controls/Racks/LayerSelectionExtension.h"
#include "Model/HB_ValueToString.h"

#include <array>
#include <cstdint>
#include <vector>

// One labelled position on a slider's value range, as the engine hands it out.
struct HB_SnapPoint
{
    float position; // normalised 0..1 along the value range
    char label[20]; // zero-terminated
};
static_assert(sizeof(HB_SnapPoint) == 24);

// The data of a complex parameter bound to the slider's "Snapping" port.
struct HB_SnapPointList
{
    static constexpr uint64_t kMaxPoints = 16;
    HB_SnapPoint points[kMaxPoints];
    uint64_t count; // entries in use; from the engine, so checked before use
};
static_assert(sizeof(HB_SnapPointList) == 392);

class HB_View_Slider : public HB_View_ModClient
{
  public:
    enum Port : int
    {
        kPortValue,    // "Slider Value": the edited parameter
        kPortFeedback, // "Feedback": a meter polled by the timer
        kPortSnapping, // "Snapping": an HB_SnapPointList
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kNumColourSlots,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kGraphicHandle,
        kNumGraphicSlots,
    };
    // "Iterative Mode": which integer sliders advance by one per click
    enum IterativeMode : int32_t
    {
        kIterativeOff,
        kIterativeOnlyButtons, // two-valued integer sliders only
        kIterativeAll,
    };
    static constexpr HB_AOMessage kMessageLinkMenu = 191;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Slider(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_View_Slider() override;

    const char* getTypeName() const override { return "Slider"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    void setAndSendParameterValue(int i, const void* value) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawModulation(HB_Context* context, bool half, HB_Colour* beam, HB_Colour* core,
                        float depth) override;
    std::span<const HB_PreferenceHandlerRecord> collectPreferenceHandlers() const override;
    void copyPropertiesTo(HB_ViewControl* copy) override;
    void outputControl(FILE* file) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;

    // --- input (HB_View_SliderInput.cpp) ---
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    void handleMouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/) override {}
    // Rebuilds the snap list from the "Snapping" parameter, descending by position.
    void buildSnapList();
    // A normalised position moved to the nearest snap point or range end.
    float snap(float n) const;

    // --- geometry ---
    virtual float positionToValue(vecT<float> p);
    // The value change per pixel of a relative drag: a round step covering the range in about
    // one and a half track lengths.
    virtual float valuePerPixel();
    virtual bool isPointInHandle(vecT<float> p);
    bool getHandleCentre(vecT<float>* centre);
    // The handle rectangle for a track position t in [0, 1]; stored.
    HB_Rect computeHandleRect(float t);
    HB_Rect getTrackRect() const;

    // --- state others read ---
    float getCurrentValue() const { return mValue; }
    float getMinimum() const { return mMinimum; }
    float getMaximum() const { return mMaximum; }
    float getDefaultValue() const { return mDefault; }
    bool isVertical() const { return mVertical; }
    bool isUpsideDown() const { return mUpsideDown; }
    bool isIntegerMode() const { return mIntegerMode; }
    int32_t getIterativeMode() const { return mIterativeMode; }
    size_t getSnapPointCount() const { return mSnapCount; }
    const LayerSelectionExtension& getLayerSelection() const { return mLayerSelection; }

  private:
    float trackPosition() const; // t of the current value, upside down applied
    float handleSizeAlongTrack(float length) const;
    bool iterativeApplies() const;
    void setAndSend(float v);
    void takeFeedbackAsValue();
    void showIntegerInfo();
    void drawValueBar(HB_Context* context);
    void dragTo(vecT<float> p);
    void absoluteDragTo(vecT<float> p);
    float snapped(float v) const; // v snapped when snapping is on and the port is bound

    float mMinimum = 0.f, mMaximum = 1.f, mDefault = 0.f;
    float mValue = 0.f;
    float mFeedbackValue = 0.f;
    float mDragStartValue = 0.f;
    vecT<float> mDragStartPoint{0.f, 0.f};
    bool mFeedbackIsValue = false;
    bool mReturnToDefault = false; // "wantRTZ"
    bool mVertical = true;
    bool mUpsideDown = false;
    bool mFine = false;
    bool mRelativeEnabled = true;
    float mMoveMultiplier = 1.f;
    bool mRelativeDrag = false; // once a press asks for it, later presses drag relatively too
    bool mIntegerMode = false;  // never cleared once an integer parameter was connected
    bool mJumpToPointer = false;
    bool mIterativePress = false;
    bool mBackgroundNeedsValue = false;
    bool mBackgroundFullRect = true;
    bool mBackgroundSwitchModAssign = false;
    int32_t mIterativeMode = kIterativeOff;
    float mHandleExtent = 0.f;
    HB_Rect mHandleRect{0.f, 0.f, 0.f, 0.f};
    float mLeftInset = 0.f, mTopInset = 0.f, mRightInset = 0.f, mBottomInset = 0.f;
    std::vector<HB_ValueToString::ValueName> mValueTexts;
    LayerSelectionExtension mLayerSelection;
    std::array<HB_SnapPoint, HB_SnapPointList::kMaxPoints> mSnapPoints{};
    uint64_t mSnapCount = 0;
    bool mSnapping = false;
};
