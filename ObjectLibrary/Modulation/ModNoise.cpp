#include "Modulation/ModNoise.h"

#include "Engine/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Patch/HB_ModSourceName.h"

#include <bit>
#include <cmath>

std::atomic<uint32_t> ModNoise::sSeedState{ModNoise::kInitialSeed};

namespace
{

constexpr uint32_t kNoiseTypeFlags = 0x40020;
constexpr float kCutoffRadians = 1256.6371f; // 400 pi: 100 Hz at a quarter of the sample rate
constexpr float kDamping = 1.44f;
constexpr int32_t kNoiseValuesPerTick = 4; // one value per 4 samples

// A float in [1, 2) from the low 23 bits of a generator word.
float mantissaFloat(uint32_t bits) noexcept
{
    return std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
}

} // namespace

ModNoise::ModNoise(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kNoiseTypeFlags, 0, 0, 1, 1);
}

void ModNoise::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    HB_AudioObject::getModulationSourceLabel(output, label);
    if (label) label->valueCount = 1;
}

ModNoise::VoiceState* ModNoise::getVoiceState(int32_t slot)
{
    return static_cast<VoiceState*>(getSlotVoiceData(slot));
}

void ModNoise::activate()
{
    for (int32_t slot = 0; VoiceState* v = getVoiceState(slot); ++slot)
        v->initialised = 0;
}

HB_ProcessFunction ModNoise::getProcessFunction(globalData*)
{
    return &ModNoise::processVoice;
}

uint32_t ModNoise::drawSeed() noexcept
{
    uint32_t current = sSeedState.load(std::memory_order_relaxed);
    uint32_t next;
    do
        next = current * 461846541u + 0xBC4A8C1Du;
    while (!sSeedState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

float ModNoise::amplitudeFor(float sampleRate) noexcept
{
    return static_cast<float>(6.0 * std::sqrt(static_cast<double>(sampleRate) / 44100.0));
}

void ModNoise::seedVoice(VoiceState& v, float sampleRate) noexcept
{
    v.noiseState = drawSeed();
    v.initialised = 1;
    v.g = std::tan((1.f / sampleRate) * kCutoffRadians);
    v.k = kDamping;
    v.a1 = 1.f / (1.f + v.g * (v.g + v.k));
    v.a2 = v.g * v.a1;
    v.a3 = v.g * v.a2;
}

void ModNoise::processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (!start || !count || !record || !record->voiceData || !record->module || !g) return;
    if (!(g->sampleRate > 0.f)) return; // no rate yet: no coefficients
    auto& v = *static_cast<VoiceState*>(record->voiceData);
    if (v.initialised == 0) seedVoice(v, g->sampleRate);
    if (*count <= 0) return;
    const int32_t row = record->module->getFirstModulationOutput();
    if (!g->modSignals || row <= 0 || row >= g->modSignalCount) return;
    const int32_t first = *start * kNoiseValuesPerTick;
    const int32_t n = *count * kNoiseValuesPerTick;
    if (first < 0 || first + n > 16) return; // one row holds one 64-sample sub-block
    float* out = g->modSignals[row] + first;
    const float amplitude = amplitudeFor(g->sampleRate);
    // the filter's state in locals: the output row could alias it, which would keep it in memory
    uint32_t state = v.noiseState;
    float ic1eq = v.ic1eq, ic2eq = v.ic2eq;
    const float a1 = v.a1, a2 = v.a2, a3 = v.a3;
    for (int32_t i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float input = (mantissaFloat(state) - 1.5f) * amplitude;
        const float diff = input - ic2eq;
        const float band = a1 * ic1eq + a2 * diff;
        const float low = ic2eq + a2 * ic1eq + a3 * diff;
        ic1eq = static_cast<float>(2.0 * band - ic1eq);
        ic2eq = static_cast<float>(2.0 * low - ic2eq);
        out[i] = low;
    }
    v.noiseState = state;
    v.ic1eq = ic1eq;
    v.ic2eq = ic2eq;
}
