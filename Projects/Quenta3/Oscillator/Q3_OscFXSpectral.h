#pragma once
/* The spectral shaping effects: they scale the bins of the voice's spectrum (domain 1). "Curve
   Filter" and "Formant" read the slot's guide into the state's work area; "Sparse" keeps a
   threshold per bin there, written at the voice's restart. */

#include "Oscillator/Quenta3_OscFX.h"

class Q3_OscFX_Filter : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Filter"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_ToneWorks : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Tone Works"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

// "Curve Filter": the guide as a gain curve over six octaves whose start moves with the amount.
class Q3_OscFX_GuideFilter : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Curve Filter"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
    virtual void filterSpectrum(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot,
                                float amount, float limit) const noexcept;

    // 10^((100 x - 100) / 20) interpolated in 1 dB steps; x is held to 0..1 (guides drawn past
    // their range, or not numbers, would otherwise read outside the table).
    static float level(float x) noexcept;
};

class Q3_OscFX_Sparse : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Sparse"; }
    void reset(const Q3_OscFXSlot& slot, Q3_OscFXState& state) const noexcept override;
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_SpectralFocus : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Spectral Focus"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_Formant : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Formant"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};
