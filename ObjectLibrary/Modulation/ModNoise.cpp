#include "Modulation/ModNoise.h"

#include "Core/Log/HB_SystemInfo.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_VoiceGroupCall.h"
#include "Patch/HB_ModSourceName.h"

#include <bit>
#include <cmath>
#include <immintrin.h>

std::atomic<uint32_t> ModNoise::sSeedState{ModNoise::kInitialSeed};

namespace
{

constexpr uint32_t kNoiseTypeFlags = 0x40020;
constexpr float kCutoffRadians = 1256.6371f; // 400 pi: 100 Hz at a quarter of the sample rate
constexpr float kDamping = 1.44f;
constexpr int32_t kNoiseValuesPerTick = 4; // one value per 4 samples

constexpr uint32_t kMultiplier = 1664525u; // the voice's generator: state * kMultiplier + kIncrement
constexpr uint32_t kIncrement = 1013904223u;
constexpr int32_t kMaxValues = 16; // one sub-block's values

// A float in [1, 2) from the low 23 bits of a generator word.
float mantissaFloat(uint32_t bits) noexcept
{
    return std::bit_cast<float>((bits & 0x7FFFFFu) | 0x3F800000u);
}

// 2 x - y in float gives the bits of float(2 double(x) - double(y)): the doubling is exact, and
// a difference of two floats rounded to double and then to float rounds as it would at once
// (53 >= 2 x 24 + 2 bits); one that underflows is exact in both, or flushed in both. Only a doubling
// past the largest float would differ, which the filter's states, bounded by its input, never
// come near. So the states' dependent chain has no conversions.
float twiceLess(float x, float y) noexcept
{
    return (x + x) - y;
}

// The low 32 bits of each lane's product a * b.
__m128i lowProducts(__m128i a, __m128i b) noexcept
{
    const __m128i even = _mm_mul_epu32(a, b); // lanes 0 and 2, 64 bits each
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// 2 x - y per lane: the bits of float(2 double(x) - double(y)), the form the states were once
// updated in, as the scalar twiceLess above.
__m128 twiceLess(__m128 x, __m128 y) noexcept
{
    return _mm_sub_ps(_mm_add_ps(x, x), y);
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

// Inlined into its two callers: a group takes it for every voice and block.
[[gnu::always_inline]] inline bool ModNoise::beginVoice(const int32_t* start, const int32_t* count,
                                                        circuitModule* record, globalData* g,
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
    if (first < 0 || first + n > kMaxValues) return false; // one row holds one 64-sample sub-block
    lane = {&v, g->modSignals[row] + first, n, 0.f};
    return true;
}

void ModNoise::processVoice(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    Lane lane;
    if (!beginVoice(start, count, record, g, lane)) return;
    lane.amplitude = amplitudeFor(g->sampleRate);
    runLanes(&lane, 1);
}

void ModNoise::processGroup(HB_VoiceGroupCall* calls, int32_t count) noexcept
{
    if (!calls) return;
    Lane lanes[kMaxLanes];
    int32_t m = 0;
    // the voices' rates are the engine's: the amplitude is worked out again only for another rate
    float rate = 0.f, amplitude = 0.f;
    for (int32_t k = 0; k < count; ++k)
    {
        HB_VoiceGroupCall& c = calls[k];
        Lane lane;
        if (!beginVoice(&c.start, &c.count, c.record, c.g, lane)) continue;
        if (std::bit_cast<uint32_t>(c.g->sampleRate) != std::bit_cast<uint32_t>(rate))
        {
            rate = c.g->sampleRate;
            amplitude = amplitudeFor(rate);
        }
        lane.amplitude = amplitude;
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

// One voice's steps. The filter's state stays in locals: the output row could alias it, which
// would keep it in memory.
void ModNoise::runLane(const Lane& lane) noexcept
{
    VoiceState& v = *lane.v;
    uint32_t state = v.noiseState;
    float ic1eq = v.ic1eq, ic2eq = v.ic2eq;
    const float a1 = v.a1, a2 = v.a2, a3 = v.a3;
    for (int32_t i = 0; i < lane.n; ++i)
    {
        state = state * kMultiplier + kIncrement;
        const float input = (mantissaFloat(state) - 1.5f) * lane.amplitude;
        const float diff = input - ic2eq;
        const float band = a1 * ic1eq + a2 * diff;
        const float low = ic2eq + a2 * ic1eq + a3 * diff;
        ic1eq = twiceLess(band, ic1eq);
        ic2eq = twiceLess(low, ic2eq);
        lane.out[i] = low;
    }
    v.noiseState = state;
    v.ic1eq = ic1eq;
    v.ic2eq = ic2eq;
}

namespace
{

// The four lanes' generator and filter, one voice per SSE lane, as runFourLanes steps them.
struct NoiseLanes
{
    __m128i state;
    __m128 ic1eq, ic2eq, a1, a2, a3, amplitude;
};

// One step of every lane: runLane's operations in its order, the generator's product given; the
// step's output.
inline __m128 stepNoiseLanes(NoiseLanes& l, __m128i product) noexcept
{
    l.state = _mm_add_epi32(product, _mm_set1_epi32(static_cast<int32_t>(kIncrement)));
    const __m128 noise = _mm_castsi128_ps(
        _mm_or_si128(_mm_and_si128(l.state, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x3F800000)));
    const __m128 input = _mm_mul_ps(_mm_sub_ps(noise, _mm_set1_ps(1.5f)), l.amplitude);
    const __m128 diff = _mm_sub_ps(input, l.ic2eq);
    const __m128 band = _mm_add_ps(_mm_mul_ps(l.a1, l.ic1eq), _mm_mul_ps(l.a2, diff));
    const __m128 low = _mm_add_ps(_mm_add_ps(l.ic2eq, _mm_mul_ps(l.a2, l.ic1eq)), _mm_mul_ps(l.a3, diff));
    l.ic1eq = twiceLess(band, l.ic1eq);
    l.ic2eq = twiceLess(low, l.ic2eq);
    return low;
}

// Lane k of low into out[k] + i.
inline void storeNoiseLanes(float* const (&out)[4], int32_t i, __m128 low) noexcept
{
    _mm_store_ss(out[0] + i, low);
    _mm_store_ss(out[1] + i, _mm_shuffle_ps(low, low, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(out[2] + i, _mm_movehl_ps(low, low));
    _mm_store_ss(out[3] + i, _mm_shuffle_ps(low, low, _MM_SHUFFLE(3, 3, 3, 3)));
}

void stepNoiseLanesPlain(NoiseLanes& l, float* const (&out)[4], int32_t n) noexcept
{
    const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(kMultiplier));
    for (int32_t i = 0; i < n; ++i)
        storeNoiseLanes(out, i, stepNoiseLanes(l, lowProducts(l.state, multiplier)));
}

// The same steps with one multiply for the generator's product, and four steps' outputs turned
// into each lane's four values, stored at once.
[[gnu::target("avx")]] void stepNoiseLanesVex(NoiseLanes& l, float* const (&out)[4], int32_t n) noexcept
{
    const __m128i multiplier = _mm_set1_epi32(static_cast<int32_t>(kMultiplier));
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 r0 = stepNoiseLanes(l, _mm_mullo_epi32(l.state, multiplier));
        __m128 r1 = stepNoiseLanes(l, _mm_mullo_epi32(l.state, multiplier));
        __m128 r2 = stepNoiseLanes(l, _mm_mullo_epi32(l.state, multiplier));
        __m128 r3 = stepNoiseLanes(l, _mm_mullo_epi32(l.state, multiplier));
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(out[0] + i, r0);
        _mm_storeu_ps(out[1] + i, r1);
        _mm_storeu_ps(out[2] + i, r2);
        _mm_storeu_ps(out[3] + i, r3);
    }
    for (; i < n; ++i)
        storeNoiseLanes(out, i, stepNoiseLanes(l, _mm_mullo_epi32(l.state, multiplier)));
}

} // namespace

// runLane of m lanes (2 to 4) at once, one per SSE lane, each lane with runLane's operations in
// its order; a missing lane repeats lane 0 into a row of its own and keeps nothing.
void ModNoise::runFourLanes(const Lane* lanes, int32_t m) noexcept
{
    float spare[kMaxValues];
    Lane four[kMaxLanes];
    for (int32_t k = 0; k < kMaxLanes; ++k)
        four[k] = k < m ? lanes[k] : Lane{lanes[0].v, spare, lanes[0].n, lanes[0].amplitude};
    const auto across = [&four](auto field)
    { return _mm_setr_ps(field(four[0]), field(four[1]), field(four[2]), field(four[3])); };
    NoiseLanes l{_mm_setr_epi32(static_cast<int32_t>(four[0].v->noiseState),
                                static_cast<int32_t>(four[1].v->noiseState),
                                static_cast<int32_t>(four[2].v->noiseState),
                                static_cast<int32_t>(four[3].v->noiseState)),
                 across([](const Lane& lane) { return lane.v->ic1eq; }),
                 across([](const Lane& lane) { return lane.v->ic2eq; }),
                 across([](const Lane& lane) { return lane.v->a1; }),
                 across([](const Lane& lane) { return lane.v->a2; }),
                 across([](const Lane& lane) { return lane.v->a3; }),
                 across([](const Lane& lane) { return lane.amplitude; })};
    float* const out[kMaxLanes] = {four[0].out, four[1].out, four[2].out, four[3].out};
    if (HB_SystemInfo::takesVexRoad())
        stepNoiseLanesVex(l, out, lanes[0].n);
    else
        stepNoiseLanesPlain(l, out, lanes[0].n);
    alignas(16) uint32_t states[kMaxLanes];
    alignas(16) float ic1[kMaxLanes], ic2[kMaxLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(states), l.state);
    _mm_store_ps(ic1, l.ic1eq);
    _mm_store_ps(ic2, l.ic2eq);
    for (int32_t k = 0; k < m; ++k)
    {
        VoiceState& v = *lanes[k].v;
        v.noiseState = states[k];
        v.ic1eq = ic1[k];
        v.ic2eq = ic2[k];
    }
}

void ModNoise::runLanes(const Lane* lanes, int32_t m) noexcept
{
    if (m == 1)
        runLane(lanes[0]);
    else
        runFourLanes(lanes, m);
}
