#pragma once
/* The working block of the modulation effect voice, which the chorus, flanger and phaser engines
   all operate on: the 17 working values (refreshed from the module data every block, then
   converted in place by the running engine into its units), the global data, the voice's 16
   bucket-brigade elements and 16 sample delay lines, the eight modulation oscillators, the
   resampler, the filter records, the ramps and the oversampled work buffer.

   Everything here belongs to the voice's rendering thread. */

#include "DSP/HB_Polyphase.h"
#include "DSP/HB_SampleDelay.h"
#include "Effects/ModFX/Q3_BBDLine.h"
#include "Effects/ModFX/Q3_LfoRecord.h"

#include <cstdint>

class globalData;

namespace Quenta3_StereoEffect
{

// Parameter indexes: persisted in presets, never renumber.
enum Parameter : int32_t
{
    kCenterDelay,
    kDepth,
    kRate,
    kShape,
    kTimeBase,
    kModel,
    kDryWet,
    kWidth,
    kPhaseOffset,
    kLowCut,
    kFeedback,
    kInvertFeedback,
    kFrequency,
    kOrder,
    kVoices,
    kNoiseFloor,
    kEffect,
    kNumParams
};
static_assert(kNumParams == 17);

enum Model : int32_t
{
    kAnalog,
    kDigital,
    kNumModels
};
enum Effect : int32_t
{
    kChorus,
    kFlanger,
    kPhaser,
    kNumEffects
};

// The 17 values in table order: 32-bit reals, 32-bit integers for the integer parameters.
struct Data
{
    float centerDelay, depth, rate, shape;
    int32_t timeBase, model;
    float dryWet, width, phaseOffset, lowCut, feedback;
    int32_t invertFeedback;
    float frequency;
    int32_t order, voices;
    float noiseFloor;
    int32_t effect;
};
static_assert(sizeof(Data) == 17 * 4);

inline constexpr int32_t kElements = 16;
inline constexpr int32_t kLineSize = 32768;
inline constexpr int32_t kMaxFactor = 4;
inline constexpr int32_t kMaxBlock = 64;

// Working values of one block: the parameters as reals, whatever their type.
void loadWorkingValues(const Data& data, float* values) noexcept;
// Noise Floor v as a noise level: d = clamp(v / 100, -1, 1), e = 1 - d^2 (d <= 0) or 1 + 4d,
// clamp(e, 0, 5) times scale.
float noiseLevel(float v, float scale) noexcept;

} // namespace Quenta3_StereoEffect

// A two-lane (left, right) zero-delay state-variable record with its rate.
struct Q3_StereoSvf
{
    float ic1[2]{}, ic2[2]{};
    float g{0.f}, a1{1.f}, a2{0.f}, a3{0.f}, k{2.f};
    float sampleRate{0.f}, reciprocal{0.f};

    void clear() noexcept { ic1[0] = ic1[1] = ic2[0] = ic2[1] = 0.f; }
    void setRate(float rate) noexcept
    {
        sampleRate = rate;
        reciprocal = rate > 0.f ? 1.f / rate : 0.f;
    }
    void setCoefficients(float newG, float newK) noexcept
    {
        g = newG;
        k = newK;
        a1 = 1.f / ((k + g) * g + 1.f);
        a2 = g * a1;
        a3 = g * a2;
    }
    float lowPass(int32_t lane, float x) noexcept
    {
        const float u = x - ic2[lane];
        const float b = a2 * u + a1 * ic1[lane];
        const float l = a3 * u + a2 * ic1[lane] + ic2[lane];
        ic1[lane] = 2.f * b - ic1[lane];
        ic2[lane] = 2.f * l - ic2[lane];
        return l;
    }
    // x - k b - l
    float highPass(int32_t lane, float x) noexcept
    {
        const float u = x - ic2[lane];
        const float b = a1 * ic1[lane] + a2 * u;
        const float l = ic2[lane] + a2 * ic1[lane] + a3 * u;
        ic1[lane] = 2.f * b - ic1[lane];
        ic2[lane] = 2.f * l - ic2[lane];
        return x - k * b - l;
    }
};

struct Q3_StereoEffectState
{
    float values[Quenta3_StereoEffect::kNumParams]{};
    const globalData* globals{nullptr};
    Q3_BBDLine* elements[Quenta3_StereoEffect::kElements]{};
    HB_SampleDelay* lines[Quenta3_StereoEffect::kElements]{};
    Q3_LfoBank lfos;
    HB_Polyphase resampler;
    Q3_StereoSvf antiAlias[4];     // input pair 1 then 0, output pair 3 then 2
    Q3_StereoSvf feedbackHighPass; // the flanger's 20 Hz feedback high-pass, one lane per side
    Q3_LinearRamp centre, depth, mix, width, slots[Q3_LfoBank::kSlots], feedback;
    Q3_LinearRamp voiceDelay[Quenta3_StereoEffect::kElements]; // seconds
    float feedbackState[2]{};
    uint32_t writtenBits{0}; // the bits of what the engines wrote into the lines and elements, ORed
    alignas(16) float work[2 * Quenta3_StereoEffect::kMaxBlock * Quenta3_StereoEffect::kMaxFactor]{};
    int32_t lastVoices{0};

    float& value(int32_t parameter) noexcept { return values[parameter]; }
    bool isDigital() const noexcept { return values[Quenta3_StereoEffect::kModel] >= 0.5f; }
    // the usable base rate, 0 when the global data has none
    float sampleRate() const noexcept;
    double tempo() const noexcept;
    // Base LFO frequency from the working Time Base, LFO Rate (already 2^v) and the tempo.
    float baseFrequency() const noexcept;
    void clearSlotRamps() noexcept;
};
