#pragma once
/* HB_View_Meter: shows engine-side values that the editor only reads, control type "Meter". One
   display mode per port: a level bar or film strip for a meter parameter (also a running light, a
   lamp lit while the value lies in its own window, and a module-update trigger), up to eight level
   marks from an HB_MultiMeterRecord, and a surround grid of two 4-bit lamps per channel.

   Decay, peak hold and scale are the engine's: the meter polls on every GUI tick and redraws only
   when what it shows changed. It takes no mouse input. GUI thread only. */

#include "Core/Control/HB_ViewControl.h"

#include <array>
#include <cstdint>

// The data block of a "MultiMeter" or "SurroundVU" parameter, as the engine writes it.
struct HB_MultiMeterRecord
{
    static constexpr uint8_t kAbsent = 255; // a "MultiMeter" channel that is not there
    uint8_t level[8];                       // "MultiMeter": 0..divisor; "SurroundVU": two nibbles 0..15
    int32_t divisor;                        // full scale of the "MultiMeter" levels; 0: not set
};
static_assert(sizeof(HB_MultiMeterRecord) == 12);

class HB_View_Meter : public HB_ViewControl
{
  public:
    enum Port : int
    {
        kPortValue,      // "Meter Value"
        kPortMultiMeter, // "MultiMeter"
        kPortSurround,   // "SurroundVU"
        kNumPorts,
    };
    enum ColourSlot : int
    {
        kColourBackground,
        kColourBorder,
        kColourValue, // "Value" .. "Value8": one per multi-meter channel
        kNumColourSlots = kColourValue + 8,
    };
    enum GraphicSlot : int
    {
        kGraphicBackground,
        kGraphicValue,
        kGraphicHandle,
        kNumGraphicSlots,
    };
    static constexpr float kDefaultScale = 1.f / 254.f; // the scale of a record without a divisor
    static constexpr int32_t kUnchangedPollSkip = 4;    // ticks skipped while a record stays the same

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_Meter(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "Meter"; }
    bool connectParameterPort(int i, const HB_parameter* parameter) override;
    const void* getPortParameterValue(int i) override;
    void setParameterValue(int i, const void* value) override;
    bool mouseDown(const vecT<float>* /*p*/, uint32_t /*modifiers*/) override { return false; }
    void mouseUp(const vecT<float>* /*p*/, uint32_t /*modifiers*/) override {}
    void timer() override;
    bool timerRestsWhileHidden() const override { return true; } // it only polls what it shows
    void draw(HB_Context* context, const HB_Rect& area) override;
    void copyPropertiesTo(HB_ViewControl* copy) override;
    void outputControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void addEditMenuItems(int32_t menu) override;
    int handleMenuPerformed(vecT<float> point, int32_t source, bool chosen,
                            const HB_NativeMenuEntry* item) override;

    float getShownValue() const { return mShownValue; }
    bool isVertical() const { return mVertical; }
    bool isRunningLight() const { return mRunningLight; }
    float getRunningStep() const { return mRunningStep; }
    float getRunningRange() const { return mRunningRange; }

  private:
    HB_View_Interface* viewInterface() const;
    // Reads the record of a port at most every fifth tick while it stays the same; true when it changed.
    bool pollRecord(int port, bool withDivisor);
    void pollValue();
    void refreshModule(const HB_parameter* meter);
    void drawValue(HB_Context* context);
    void drawMarks(HB_Context* context);
    void drawSurround(HB_Context* context);

    float mMinimum = 0.f, mMaximum = 1.f, mDefault = 0.f;
    float mShownValue = 0.f;
    std::array<uint8_t, 8> mLevels{};
    int32_t mDivisor = 0;
    int32_t mPollCountdown = 0;
    bool mDivisorLogged = false; // "div not set" once per binding, not on every draw
    bool mVertical = false;
    bool mModuleUpdate = false;
    bool mDimming = false;
    bool mRunningLight = false;
    float mRunningStep = 0.f;
    float mRunningRange = 1.f;
};
