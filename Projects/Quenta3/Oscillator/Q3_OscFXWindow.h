#pragma once
/* The window and zoom effects: they move the cycle's material in time (domain 0). Window and
   Dual Wave read the slot's guide into the state's work area. */

#include "Oscillator/Quenta3_OscFX.h"

class Q3_OscFX_Window : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Window"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_Zoom : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Zoom"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_DualWave : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Dual Wave"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};
