#pragma once
/* HB_View_Rec_Knob: a small knob, control type "Rec_Knob", that besides editing its own parameter
   records: after a Command-click, its drags write their value into one parameter of a row of step
   parameters ("RecParam" is the first, each step recParamOffset ids further), the step chosen by
   an engine counter ("RecStep") read on every timer tick. Its "Menu" port shows a value list on a
   child label as the knob's does. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"
#include "Model/HB_ValueToString.h"

#include <cstdint>
#include <vector>

class HB_View_Rec_Knob : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortValue,     // "Value": the edited float parameter
        kPortMenu,      // "Menu": an integer value list
        kPortRecParam,  // "RecParam": the first step parameter; its id and range, never its value
        kPortRecStep,   // "RecStep": the step counter, a meter
        kNumPorts,
    };
    enum RecordState : int32_t
    {
        kRecordOff,
        kRecordArmed,   // by a Command-click
        kRecordRunning, // from the next timer tick
    };

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Rec_Knob(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Rec_Knob"; }
    bool canWriteScript() const override { return true; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    void setParameterValue(int i, const void* value) override;
    void doubleClick(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDrag(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen, const HB_NativeMenuEntry* item) override;
    void draw(HB_Context* context, const HB_Rect& area) override;
    void addChildControl(HB_ViewControl* child, uint32_t layerMask = kAllLayers, bool relative = false) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void addEditMenuItems(int32_t menu) override;

    // Writes the recorded value into the current step's parameter.
    virtual void writeRecordedValue();

    float getPosition();
    float getDragStep() const { return mDragStep; }
    int32_t getRecordIndex() const { return mRecordIndex; }
    int32_t getRecordState() const { return mRecordState; }
    float getRecordedValue() const { return mRecordedValue; }

  private:
    const char* menuEntryText() const;

    float mMinimum = 0.f, mMaximum = 100.f, mDefault = 50.f;
    float mValue = 50.f;
    float mMenuMinimum = 0.f;
    float mMenuValue = 0.f;
    std::vector<HB_ValueToString::ValueName> mMenuNames;
    float mValueAtMouseDown = 0.f;
    vecT<float> mMouseDownPoint{0.f, 0.f};
    float mDragStep = 1.f;
    bool mFine = false;
    bool mMenuEntryActive = true;
    float mRecordedValue = 0.f;
    int32_t mRecParamOffset = 0;
    int32_t mRecordIndex = 0;
    int32_t mRecordState = kRecordOff;
    float mLastWrittenValue = 1000.f;
    int32_t mLastWrittenIndex = -1;
};
