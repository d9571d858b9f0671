#include "Engine/Quenta3_Master.h"

#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_SampleTools.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

namespace
{

constexpr int32_t kMasterBlockSamples = 64;

const HB_parameter* masterParameters()
{
    static const HB_parameter table[Quenta3_Master::kNumParams] = {
        HB_parameter("VolMain", "Main Volume", k_float, kUnitGeneric, 0.f, 100.f, 100.f).withFlags(0xF),
        HB_parameter("VolBus1", "Bus 1 Volume", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
        HB_parameter("VolBus2", "Bus 2 Volume", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
        HB_parameter("VolBus3", "Bus 3 Volume", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(0xF),
    };
    return table;
}

constexpr int32_t kTickSamples = 16; // every span is a whole number of these

// Whole ticks, one output per loop and no overlap: what lets the compiler vectorise these at this
// optimisation level. Each sample's arithmetic stays as written.
void scale(float* __restrict x, float gain, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        for (int32_t j = t; j < t + kTickSamples; ++j)
            x[j] *= gain;
}

void addScaled(float* __restrict out, const float* __restrict x, float gain, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        for (int32_t j = t; j < t + kTickSamples; ++j)
            out[j] += x[j] * gain;
}

// Every sample of the lanes (kMasterBlockSamples apart) is +0. Lane by lane, or whole lanes,
// which lie end to end, as one; Main first: a sounding block stops at its first lanes.
bool lanesHoldPlusZero(const float* first, int32_t lanes, int32_t n) noexcept
{
    if (n == kMasterBlockSamples)
    {
        const int32_t head = lanes < 2 ? lanes : 2;
        return holdsPlusZero(first, head * n) && holdsPlusZero(first + head * n, (lanes - head) * n);
    }
    for (int32_t k = 0; k < lanes; ++k)
        if (!holdsPlusZero(first + k * kMasterBlockSamples, n)) return false;
    return true;
}

// +0 times a gain of +0 up to the largest finite float is +0 (-0, infinities and NaN are not)
bool keepsPlusZero(float gain) noexcept
{
    return !std::signbit(gain) && gain <= std::numeric_limits<float>::max();
}

// Buses of +0 at steady gains that keep +0 add "+ 0" to Main three times over, which is adding it
// once (x + 0 + 0 is x + 0): each bus ramp takes its step as the steady path takes it.
bool busesAddOnlyPlusZero(Quenta3_GainRamp* busRamps, const float* busLanes, int32_t n) noexcept
{
    for (int32_t bus = 0; bus < 3; ++bus)
        if (busRamps[bus].step != 0.f || !keepsPlusZero(busRamps[bus].current + busRamps[bus].step))
            return false;
    if (!lanesHoldPlusZero(busLanes, 6, n)) return false;
    for (int32_t bus = 0; bus < 3; ++bus)
        busRamps[bus].advance();
    return true;
}

void addPlusZero(float* __restrict x, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        for (int32_t j = t; j < t + kTickSamples; ++j)
            x[j] += 0.f;
}

// scale and then addPlusZero, in one pass: each sample's two operations in their order
void scalePlusZero(float* __restrict x, float gain, int32_t n) noexcept
{
    for (int32_t t = 0; t < n; t += kTickSamples)
        for (int32_t j = t; j < t + kTickSamples; ++j)
            x[j] = x[j] * gain + 0.f;
}

} // namespace

Quenta3_Master::Quenta3_Master(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kAOFlagAudioModulator | kAOFlagAudioMixer, kNumParams, kNumLanes, 0, 0);
}

Quenta3_Master::RampState* Quenta3_Master::state()
{
    return static_cast<RampState*>(getVoiceData(0));
}

void Quenta3_Master::init()
{
    if (RampState* s = state())
    {
        std::memset(s->ramps, 0, sizeof(s->ramps));
        s->noRamp = 1;
    }
}

void Quenta3_Master::activate()
{
    if (RampState* s = state()) s->noRamp = 1;
}

const HB_parameter* Quenta3_Master::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &masterParameters()[index] : nullptr;
}

int32_t Quenta3_Master::getOptionNames(int32_t, const HB_Name32** names)
{
    if (names) *names = nullptr;
    return 0;
}

void* Quenta3_Master::getParameterPointer(int32_t index)
{
    auto* block = static_cast<float*>(getDataBlock());
    return block && index >= 0 && index < kNumParams ? block + index : nullptr;
}

HB_ProcessFunction Quenta3_Master::getProcessFunction(globalData*)
{
    return &Quenta3_Master::mixBuses;
}

void Quenta3_Master::mixBuses(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (!start || !count || !record || !g || !record->voiceData || !record->dataBlock) return;
    auto& s = *static_cast<RampState*>(record->voiceData);
    const auto* values = static_cast<const float*>(record->dataBlock);
    const int32_t first = *start * 16;
    const int32_t n = *count * 16;
    const int32_t length = s.noRamp ? 0 : n;
    for (int32_t k = 0; k < kNumParams; ++k)
        s.ramps[k].retarget(values[k] * 0.01f, length);
    s.noRamp = 0;
    const int32_t out = record->outputOffset;
    if (n <= 0 || !g->busScratch || out + kNumLanes > g->numChannels || first + n > kMasterBlockSamples)
        return;
    float* lanes = g->busScratch + out * kMasterBlockSamples + first;
    if (HB_SystemInfo::takesVexRoad())
        mixLanesVex(s, lanes, n);
    else
        mixLanes(s, lanes, n);
}

void Quenta3_Master::mixLanesVex(RampState& s, float* lanes, int32_t n) noexcept
{
    mixLanes(s, lanes, n);
}

void Quenta3_Master::mixLanes(RampState& s, float* lanes, int32_t n) noexcept
{
    auto lane = [&](int32_t k) { return lanes + k * kMasterBlockSamples; };
    float* mainL = lane(0);
    float* mainR = lane(1);
    if (restsOnPlusZero(s, mainL, n)) return;
    // buses that add only "+ 0" are known before Main is scaled, so a steady Main takes both in one pass
    const bool plusZeroBuses = busesAddOnlyPlusZero(s.ramps + 1, lane(2), n);
    Quenta3_GainRamp& mainRamp = s.ramps[0];
    if (mainRamp.step == 0.f)
    {
        const float gain = mainRamp.advance(); // every further step adds +0 again: the same gain
        if (plusZeroBuses)
        {
            scalePlusZero(mainL, gain, n);
            scalePlusZero(mainR, gain, n);
            return;
        }
        scale(mainL, gain, n);
        scale(mainR, gain, n);
    }
    else
        for (int32_t j = 0; j < n; ++j)
        {
            const float gain = mainRamp.advance();
            mainL[j] *= gain;
            mainR[j] *= gain;
        }
    if (plusZeroBuses)
    {
        addPlusZero(mainL, n);
        addPlusZero(mainR, n);
        return;
    }
    for (int32_t bus = 1; bus <= 3; ++bus)
    {
        const float* busL = lane(2 * bus);
        const float* busR = lane(2 * bus + 1);
        Quenta3_GainRamp& ramp = s.ramps[bus];
        if (ramp.step == 0.f)
        {
            const float gain = ramp.advance();
            addScaled(mainL, busL, gain, n);
            addScaled(mainR, busR, gain, n);
            continue;
        }
        for (int32_t j = 0; j < n; ++j)
        {
            const float gain = ramp.advance();
            mainL[j] += busL[j] * gain;
            mainR[j] += busR[j] * gain;
        }
    }
}

// Steady gains that keep +0 over lanes of +0 leave every lane as it is: the call only takes each
// ramp's one step (as the steady path takes it) and writes nothing.
bool Quenta3_Master::restsOnPlusZero(RampState& s, const float* lanes, int32_t n) noexcept
{
    for (const Quenta3_GainRamp& ramp : s.ramps)
        if (ramp.step != 0.f || !keepsPlusZero(ramp.current + ramp.step)) return false;
    if (!lanesHoldPlusZero(lanes, kNumLanes, n)) return false;
    for (Quenta3_GainRamp& ramp : s.ramps)
        ramp.advance();
    return true;
}
