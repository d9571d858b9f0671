#pragma once
/* HB_View_MetaRange: the control type "MetaRange", one target slot of a core metaparameter: the
   target ("Param", the index of the modulated parameter) and two offsets in the target's units,
   "Upper" for positive and "Lower" for negative metaparameter values. The strip slides a scale
   under a fixed centre line so the line marks the target's value; the offsets are triangle
   markers on the top and bottom edges; a line from the centre shows how far the metaparameter
   moves the target now. In the GUI editor a double click binds the slot typed as two digits.

   The offsets' range follows the target (-c..c for a target range c) in this control's own fields
   only: the parameter descriptions are shared with the engine, the host and every other control,
   so the control never writes into them. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

class HB_View_MetaRange : public HB_ViewControl
{
  public:
    enum Port : int32_t
    {
        kPortUpper,
        kPortLower,
        kPortParam,
        kNumPorts
    };
    enum Colour : int32_t
    {
        kColourBackground,
        kColourBorder,
        kColourValue,
        kColourMetaLine,
        kNumColours
    };
    enum Graphic : int32_t
    {
        kGraphicBackground,
        kGraphicUpper, // offered to skins, not drawn
        kGraphicLower, // offered to skins, not drawn
        kGraphicUniPolar,
        kGraphicBiPolar,
        kNumGraphics
    };
    enum Zone : int32_t
    {
        kZoneNone = -1,
        kZoneUpper,
        kZoneLower,
        kZoneScale
    };
    static constexpr size_t kSlotTextSize = 32;

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_MetaRange(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "MetaRange"; }
    bool canWriteScript() const override { return true; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    // The offsets are limited by the control's own range, which follows the target.
    float quantiseValue(int i, int direction, float value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/) override {}
    bool mouseEnter(vecT<float> previous, vecT<float> point) override;
    void mouseOver(vecT<float> previous, vecT<float> point) override;
    void mouseExit(vecT<float> /*previous*/, vecT<float> /*point*/) override { mHoverZone = kZoneNone; }
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    // Children are always placed relative to the strip.
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;

    int32_t getHitZone(vecT<float> p);
    const HB_parameter* getTarget() const { return mTarget; }
    const HB_parameter* getMetaSource() const { return mMetaSource; }
    bool isBipolar() const { return mBipolar; }
    float getUpperMin() const { return mUpperMin; }
    float getUpperMax() const { return mUpperMax; }
    float getLowerMin() const { return mLowerMin; }
    float getLowerMax() const { return mLowerMax; }
    float getUpperValue() const { return mUpperValue; }
    float getLowerValue() const { return mLowerValue; }
    // The double-click cycle shared by every meta range (0, 1, 2).
    static int32_t& doubleClickCycle();

  private:
    void resetOffsets();
    void takeTarget(int32_t index);
    void bindSlot(const char* text);
    float upperMarkerX() const;
    float lowerMarkerX() const;
    HB_Graphic* scaleGraphic() const;
    HB_Rect scaleRect(HB_Graphic* scale) const;
    void setTargetValue(float v);
    void sendOffset(int port, float v);
    bool poll(const HB_parameter* parameter, float& shown);
    void drawMarkers(HB_Context* context);

    // GUI thread only.
    float mUpperMin = -100.f, mUpperMax = 100.f, mUpperDefault = 0.f, mUpperValue = 0.f;
    float mLowerMin = -100.f, mLowerMax = 100.f, mLowerDefault = 0.f, mLowerValue = 0.f;
    int32_t mDragMode = -1;                  // a Zone while dragging
    const HB_parameter* mMetaSource = nullptr; // borrowed from the view interface: "X_1".."Y_4"
    float mMetaValue = 0.f;
    const HB_parameter* mTarget = nullptr; // borrowed from the view interface
    float mTargetValue = 0.f;
    float mTargetValueAtPress = 0.f;
    bool mBipolar = false;
    bool mFineDrag = false;
    float mDragStartValue = 0.f, mDragMin = 0.f, mDragMax = 0.f;
    vecT<float> mPointerAtPress{0.f, 0.f};
    int32_t mHoverZone = kZoneNone;
};
