#pragma once
/* HB_View_KnobInt: the rotary switch, control type "Rotary Switch". A stepped knob over one
   integer parameter: it turns a pointer graphic between two positions ("angleValue1" and
   "angleValueN", percent of the film strip) and changes the value by whole steps: a vertical drag
   ("stepSize" pixels per step, or per whole range without "constSteps"), the wheel, a double or
   Option click (default) and a value menu on a context click. A parameter that admits only some
   values (mapped values) is walked over those alone, except by a Shift drag or wheel. Its second
   port makes it a modulation target. Child labels show the current value text. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include "Model/HB_ValueToString.h"

#include <cstdint>
#include <vector>

class HB_View_KnobInt : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortValue,     // "Knob Value": the switched integer parameter
        kPortModTarget, // "Mod Target": the parameter a modulation drop targets
        kNumPorts,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicForeground,
        kGraphicPointer,
        kNumGraphicSlots,
    };
    static constexpr int kMaxValueMenuSpan = 39; // at most 40 values get menu entries
    static constexpr HB_AOMessage kMessageLinkMenu = 191;
    static constexpr uint32_t kFlagSendAlways = 0x80000000u; // parameter flag: an equal choice sends again

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_KnobInt(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Rotary Switch"; }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override;
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override { return getPropertyDescriptors(descriptors); }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void setAndSendParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    const HB_parameter* getModTargetParamInfo(int kind, const char* sourceName, int32_t index) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    bool hasRoundKeyFocusMarker() const override { return true; }
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    int32_t performEditMenu(vecT<float> point, bool popUp) override;

    bool showContextMenu(vecT<float> point, uint32_t modifiers);
    bool addValueMenu(HB_Menu::Menu* menu);
    float valueToMappedIndex(float value);
    float mappedIndexToValue(float index);

    // The pointer's place in [0, 1] for the current step.
    float getPosition();
    int32_t getCurrentStep() const { return mCurrentStep; }
    int32_t getMinimumStep() const { return mMinimumStep; }
    int32_t getMaximumStep() const { return mMaximumStep; }

  private:
    void rebuildMappedValues();
    bool usesMappedValues() const;
    float pixelsPerStep();
    void setAndSendClamped(float value);
    void sendPlainDrag();
    void drawGraphic(HB_Context* context, int slot, float value, int blend);

    int32_t mMinimumStep = 0;
    int32_t mMaximumStep = 100;
    int32_t mDefaultStep = 50;
    int32_t mCurrentStep = 0;
    std::vector<HB_ValueToString::ValueName> mValueTexts;
    std::vector<float> mMappedValues; // ascending; built when first needed
    vecT<float> mPressPoint{0.f, 0.f};
    vecT<float> mLastPoint{0.f, 0.f};
    int32_t mStepAtPress = 0;
    int32_t mForegroundBlend = 0;
    int32_t mPointerBlend = 0;
    int32_t mConstSteps = 1;
    int32_t mStepSize = 40; // pixels
    bool mFineDrag = false;
    float mFirstAngle = 0.f;  // percent of the strip
    float mLastAngle = 100.f; // percent of the strip
};
