#pragma once
/* The time-varying effects: their result depends on the voice's earlier wave updates, kept in the
   state's work area, and they measure time in wave updates at the update rate the renderers store
   in the state. Posterize works on the wave, the others on the spectrum. An effect whose state
   block was last used by another effect starts as at a restart: the work area then holds the
   other effect's values, not this one's. */

#include "Oscillator/Q3_OscFXSpectral.h"

class Q3_OscFX_Dissociate : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Dissociate"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_Posterize : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Posterize"; }
    void reset(const Q3_OscFXSlot& slot, Q3_OscFXState& state) const noexcept override;
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_SpectralDecay : public Q3_OscFX_GuideFilter
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Spectral Decay"; }
    void reset(const Q3_OscFXSlot& slot, Q3_OscFXState& state) const noexcept override;
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_SpectralNoise : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Spectral Noise"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

class Q3_OscFX_Twinkles : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 1; }
    const char* getName() const noexcept override { return "Twinkles"; }
    void reset(const Q3_OscFXSlot& slot, Q3_OscFXState& state) const noexcept override;
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};
