#pragma once
/* HB_View_EncoderRGB: the control type "EncoderRGB", an endless rotary encoder with a push button
   and a coloured light. The wheel turns it in 24 steps per revolution and sends the step number;
   a click pulses the button port for three timer ticks (a control-click latches it until the next
   click); the light's colour comes from three meter ports polled on every timer tick, since
   meters are never pushed to the editor. Drawn as a ring or, with "Pad Mode", as a square pad.
   GUI thread only. */

#include "Core/Control/HB_ViewControl.h"
#include "Drawing/HB_Colour.h"

class HB_View_EncoderRGB : public HB_ViewControl
{
  public:
    enum Port : int32_t
    {
        kPortPosition,
        kPortRed,
        kPortGreen,
        kPortBlue,
        kPortButton,
        kNumPorts
    };
    static constexpr int32_t kSteps = 24;       // steps per revolution
    static constexpr int32_t kPulseTicks = 3;   // timer ticks a plain click holds the button
    static constexpr float kRingRadius = 0.45f; // of the width
    static constexpr float kRingWidth = 6.f;    // points

    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds);
    HB_View_EncoderRGB(HB_ViewMan* viewMan, const HB_Rect* bounds);

    const char* getTypeName() const override { return "EncoderRGB"; }
    int getPropertyDescriptors(HB_View_Property::Descriptor* descriptors) override;
    int getProperties(HB_View_Property::Descriptor* descriptors) override
    {
        return getPropertyDescriptors(descriptors);
    }
    bool canWriteScript() const override { return true; }
    void setParameterValue(int i, const void* value) override;
    // A double click arrives as two presses.
    bool acceptsFirstMouse(const vecT<float>* p, uint32_t modifiers) override;
    bool mouseDown(const vecT<float>* p, uint32_t modifiers) override;
    void mouseUp(const vecT<float>* p, uint32_t modifiers) override;
    // Turns by dy steps; never passed on to the parent.
    void mouseWheel(int dx, int dy, uint32_t modifiers, const vecT<float>* p, int phase) override;
    void timer() override;
    void draw(HB_Context* context, const HB_Rect& area) override;

    int32_t getPosition() const { return mPosition; }
    bool isPressed() const { return mPressed; }
    bool isLatched() const { return mLatched; }
    bool isPadMode() const { return mPadMode; }

  private:
    // True when the bound meter's value differs from `shown` (or either is not a number); stores it.
    bool pollMeter(int port, float& shown);
    void sendButton(float v);

    // GUI thread only.
    int32_t mPosition = 0;                       // step 0..23
    float mRed = 0.f, mGreen = 0.f, mBlue = 0.f; // colour components 0..1 as the meters sent them
    int32_t mReleaseCountdown = 0;               // timer ticks until a momentary press is released
    bool mPressed = false;
    bool mLatched = false; // a control-click holds the button down
    bool mPadMode = false; // property "Pad Mode"
    HB_Colour mLight;      // scratch paint of the light, set before each use
};
