#include "Modulation/ModNoise.h"

#include "Engine/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_VoiceGroupCall.h"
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

bool ModNoise::beginVoice(const int32_t* start, const int32_t* count, circuitModule* record, globalData* g,
                          Lane& lane) noexcept
{
    if (!start || !count || !record || !record->voiceData || !record->module || !g) return false;
    if (!(g->sampleRate > 0.f)) return false; // no rate yet: no coefficients
    auto& v = *static_cast<VoiceState*>(record->voiceData);
    if (v.initialised == 0) seedVoice(v, g->sampleRate);
    if (*count <= 0) return false;
    const int32_t row = record->module->getFirstModulationOutput();
    if (!g->modSignals || row <= 0 || row >= g->modSignalCount) return false;
    const int32_t first = *start * kNoiseValuesPerTick;
    const int32_t n = *count * kNoiseValuesPerTick;
    if (first < 0 || first + n > 16) return false; // one row holds one 64-sample sub-block
    lane = {&v, g->modSignals[row] + first, n, amplitudeFor(g->sampleRate)};
    return true;
}

void ModNoise::processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    Lane lane;
    if (beginVoice(start, count, record, g, lane)) runLanes(&lane, 1);
}

void ModNoise::processGroup(HB_VoiceGroupCall* calls, int32_t count) noexcept
{
    if (!calls) return;
    Lane lanes[kMaxLanes];
    int32_t m = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        HB_VoiceGroupCall& c = calls[k];
        Lane lane;
        if (!beginVoice(&c.start, &c.count, c.record, c.g, lane)) continue;
        // voices of one length run side by side; a voice of another length runs by itself
        if (m > 0 && lane.n != lanes[0].n)
            runLanes(&lane, 1);
        else
            lanes[m++] = lane;
        if (m == kMaxLanes)
        {
            runLanes(lanes, m);
            m = 0;
        }
    }
    if (m > 0) runLanes(lanes, m);
}

// Each voice's steps as one voice's loop makes them; the voices' dependency chains interleave sample
// by sample (m voices, a constant: each lane's steps unrolled). The filter's state stays in locals: an output
// row could alias it, which would keep it in memory.
template <int32_t m> void ModNoise::runLanesOf(const Lane* lanes) noexcept
{
    uint32_t state[kMaxLanes];
    float ic1eq[kMaxLanes], ic2eq[kMaxLanes], a1[kMaxLanes], a2[kMaxLanes], a3[kMaxLanes],
        amplitude[kMaxLanes];
    float* out[kMaxLanes];
    for (int32_t k = 0; k < m; ++k)
    {
        const VoiceState& v = *lanes[k].v;
        state[k] = v.noiseState;
        ic1eq[k] = v.ic1eq;
        ic2eq[k] = v.ic2eq;
        a1[k] = v.a1;
        a2[k] = v.a2;
        a3[k] = v.a3;
        amplitude[k] = lanes[k].amplitude;
        out[k] = lanes[k].out;
    }
    const int32_t n = lanes[0].n;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < m; ++k)
        {
            state[k] = state[k] * 1664525u + 1013904223u;
            const float input = (mantissaFloat(state[k]) - 1.5f) * amplitude[k];
            const float diff = input - ic2eq[k];
            const float band = a1[k] * ic1eq[k] + a2[k] * diff;
            const float low = ic2eq[k] + a2[k] * ic1eq[k] + a3[k] * diff;
            ic1eq[k] = static_cast<float>(2.0 * band - ic1eq[k]);
            ic2eq[k] = static_cast<float>(2.0 * low - ic2eq[k]);
            out[k][i] = low;
        }
    for (int32_t k = 0; k < m; ++k)
    {
        VoiceState& v = *lanes[k].v;
        v.noiseState = state[k];
        v.ic1eq = ic1eq[k];
        v.ic2eq = ic2eq[k];
    }
}

void ModNoise::runLanes(const Lane* lanes, int32_t m) noexcept
{
    switch (m)
    {
    case 1:
        return runLanesOf<1>(lanes);
    case 2:
        return runLanesOf<2>(lanes);
    case 3:
        return runLanesOf<3>(lanes);
    default:
        return runLanesOf<kMaxLanes>(lanes);
    }
}
