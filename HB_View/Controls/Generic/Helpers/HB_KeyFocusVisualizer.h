#pragma once
/* HB_KeyFocusVisualizer: the control type "KeyFocusViz". Two things in one control: a small switch
   that turns "Key Control" on and off and shows its state, and a floating focus frame (four corner
   brackets) drawn on the view manager's layer list around the control that holds the keyboard
   focus. The frame follows the focus on the timer tick: it jumps when the focus was set directly
   (a click) and glides over 1 / (speed × 0.01) ticks when the keyboard moved it. At rest it is
   clipped to the enclosing containers grown by "Excess", so a control scrolled half out of view
   shows half a frame. Creating one switches the controls' own focus markers off for the editor's
   life. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Colour.h"

class HB_KeyFocusVisualizer : public HB_ViewControl
{
  public:
    enum ColourSlot : int
    {
        kColourBackgroundOff,
        kColourBackgroundOn,
        kColourBorderOff,
        kColourBorderOn,
        kColourFocusFrame,
        kNumColourSlots
    };
    enum GraphicSlot : unsigned
    {
        kGraphicBackground,
        kGraphicForeground,
        kGraphicOff,
        kGraphicOn,
        kNumGraphicSlots
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_KeyFocusVisualizer(HB_ViewMan* viewMan, const HB_Rect* bounds);
    ~HB_KeyFocusVisualizer() override;

    const char* getTypeName() const override { return "KeyFocusViz"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    // A double click arrives as a plain press: the switch toggles once per click.
    bool acceptsFirstMouse(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int, int, uint32_t, const vecT<float>*, int) override {} // swallowed
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void drawRaised(HB_Context* context, const HB_Rect& area) override;
    // The frame's area on the layer list: the frame as drawn now.
    void copyBounds(HB_Rect* out) const override;
    void releaseIfFocusLost();

    // Fills info record 1 with the switch's state.
    bool showHoverInfo();
    HB_ViewControl* getBoundControl() const { return mBoundControl; }
    const HB_Rect& getCurrentFrame() const { return mCurrentFrame; }
    const HB_Rect& getClipRect() const { return mClipRect; }
    float getProgress() const { return mProgress; }
    // The two arm lengths of the brackets for a frame of that size.
    vecT<float> armsFor(const HB_Rect& frame) const;

  private:
    HB_Rect grown(const HB_Rect& r) const;
    HB_ViewControl* findTarget();
    void bindTarget(HB_ViewControl* target);
    void followBoundControl();
    void glideStep();
    void placeFrame();
    void updateClipRect();
    void setOnTopLayer(bool on);
    void invalidateDrawArea();

    // GUI thread only.
    HB_ViewControl* mBoundControl = nullptr; // borrowed: a control of the tree; never owned
    bool mBoundTakesFocus = false;
    HB_Rect mDrawArea{}; // what the layer list redraws
    HB_Rect mClipRect{}; // where the frame at rest may be drawn
    HB_Rect mCurrentFrame{};
    HB_Rect mTargetFrame{};  // the bound control's bounds grown by excess
    HB_Rect mStartFrame{};   // the frame when the running glide began
    float mProgress = 1.f;   // 0..1; 1 at rest
    float mSpeed = 8.f;      // progress per tick in hundredths
    float mExcess = 5.f;     // points the frame stands out on every side
    float mFrameWidth = 3.f; // line width of the brackets
    float mCorner = 12.f;    // length of a bracket arm
    float mBorder = 1.f;     // line width of the switch's own border
    HB_Colour mClear;        // fully transparent black for controls that cannot take the focus
};
