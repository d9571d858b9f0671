#pragma once
/* The modulation oscillators of the modulation effect and its block ramp.

   Eight oscillators, each a Q3_LfoRecord (the triangle) with a Q3_SineTable (the interpolated
   sine), are set once per block and read once per "slot": slot j reads oscillator j / 2, and only
   even slots advance it, so an engine reads slot 2k before slot 2k + 1. A value blends the
   triangle (shape 0) into the sine (shape 1). The triangle reads the phase after this block's
   advance, the sine the phase before it. Framework-free; Q3_LfoBank holds the eight of a voice. */

#include <cstdint>

// Moves to a target across one block: the user adds step first, then uses current, so the last
// sample of the block uses the target.
struct Q3_LinearRamp
{
    float current{0.f};
    float step{0.f}; // added once per sample
    float target{0.f};

    void set(float newTarget, int32_t samples) noexcept;
    float advance() noexcept
    {
        current += step;
        return current;
    }
    void clear() noexcept { current = step = target = 0.f; }
    void rest(float value) noexcept
    {
        current = target = value;
        step = 0.f;
    }
};

struct Q3_SineTable
{
    static constexpr int32_t kSize = 2048;

    static constexpr float kSilence[kSize]{};

    // kSize values, borrowed: silence until build points it at the process-wide sine
    const float* table{kSilence};
    float phase{0.f};             // table entries, 0 <= phase < 2048
    float increment{20.4335594f}; // table entries per block
    bool built{false};

    // The sine with the angle summed in single precision, as the values are fixed; every table
    // shares one copy, made on the first call (a voice's construction, off the audio thread).
    void build() noexcept;
};

struct Q3_LfoRecord
{
    float blockRate{44100.f}; // Hz: sample rate / block length
    float frequency{440.f};   // Hz
    float triPhase{0.f};      // cycles, 0 <= phase < 1
    float triIncrement{0.f};  // cycles per block, not clamped
};

// Base LFO frequency in Hz of a Time Base value (-2 .. 3: "0.1s", "1s", "1/4", "1/1", "1/4 D",
// "1/4 T") at a rate factor (2^LFO Rate) and tempo (quarter notes per minute). A tempo that is
// zero, negative or not a number counts as 120; the time base is clamped into its range.
float q3BaseFrequency(int32_t timeBase, double rateFactor, double tempo) noexcept;

struct Q3_LfoBank
{
    static constexpr int32_t kOscillators = 8;
    static constexpr int32_t kSlots = 16;

    Q3_LfoRecord lfo[kOscillators];
    Q3_SineTable sine[kOscillators];

    // Triangle and table phases to 0, building any unbuilt table.
    void restart() noexcept;
    // Per block: oscillator k at hz[k] for blocks of `samples` at sampleRate; ignored while the
    // rate or the block is not positive.
    void setFrequencies(int32_t samples, float sampleRate, const float* hz) noexcept;
    void setAll(int32_t samples, float sampleRate, float hz) noexcept;
    // The value in [-1, 1] of slot (0 .. 15) at offset cycles with shape 0 .. 1.
    float readSlot(int32_t slot, float offset, float shape) noexcept;
};
