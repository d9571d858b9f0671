/*
 * Declares seven effects that are used through the Q3_OscFX interface and hold no data of their
 * own, so one object can serve many voices. dependsOnlyOnInputs returns true in the five whose
 * process ignores both the state and the guide plot; an effect that starts to use either no longer
 * fits that answer.
 */
#pragma once
/* The wave shaping effects: they rewrite the 2048 samples of the voice's cycle (domain 0), most of
   them by reading a copy of the cycle, or a sine table, at computed positions. */

#include "Oscillator/Quenta3_OscFX.h"

/* Phase modulation between the wave and a sine. slot.deltaDirection chooses which of them is the
   carrier, and slot.transfer the curve applied to the modulator. */
class Q3_OscFX_DX : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "DX"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

/* Uses the slot's guide in four ways, chosen by slot.mapType: as read position, as phase offset,
   or as a curve for the sample values, either blended in or driven by the amount. */
class Q3_OscFX_Rephase : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Map-O-Matic"; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

/* Morphs from a sine read at an even speed to one whose phase is set by the wave's samples. */
class Q3_OscFX_PhaseDistortion : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Phase Distortion"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

/* Feeds the sum of the last two output samples back into the read position, so samples must be
   computed in order. */
class Q3_OscFX_Scrambler : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Scrambler"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

/* Moves the middle of the cycle earlier or later, stretching one half and squeezing the other. */
class Q3_OscFX_Symmetry : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Symmetry"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

/* Reads the cycle up to 17 times faster, repeating it within the same 2048 samples. */
class Q3_OscFX_Sync : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Sync"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};

/* Drives the samples into a fold, wrap, sine or clip stage chosen by slot.wrapType; other values
   leave the wave as it is. */
class Q3_OscFX_Wrap : public Q3_OscFX
{
  public:
    int32_t getDomain() const noexcept override { return 0; }
    const char* getName() const noexcept override { return "Wrap and Zap"; }
    bool dependsOnlyOnInputs() const noexcept override { return true; }
    void process(float* data, const Q3_OscFXSlot& slot, Q3_OscFXState& state, float* guidePlot, float amount,
                 float limit) const noexcept override;
};
