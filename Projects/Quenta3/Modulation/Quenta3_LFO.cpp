/*
 * Renders one low frequency oscillator value per four samples for a voice. A call enters at
 * render, which finds the span to fill and the trigger mode in force, then reaches compute either
 * through renderVoice or, for "Single", through a state that the voices share. There prepare turns
 * parameters into steps, computeSteady or the general loop writes the wave, and slew filters the
 * result. Two shared records tie the voices together: the reference that a returning voice takes
 * its phase from, and the "Single" state with its cached values. init has to run before rendering,
 * because it resolves the usage bit and, through activate, the trigger and gate rows.
 */
#include "Modulation/Quenta3_LFO.h"

#include "Core/Log/HB_STD.h"
#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_FastRandom.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Model/HB_Circuit.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <immintrin.h>
#include <numbers>

namespace
{

constexpr uint32_t kTypeFlags = 0x20; // modulation source
constexpr uint32_t kContinuous = 0xF;
constexpr uint32_t kSelector = 0x14;
constexpr uint32_t kTriggerSelector = 0xE0010;
constexpr uint32_t kSourceKindBits = 0x80003;
constexpr int32_t kAlertEvery = 500;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The first entry belongs to parameter value -3, so a name's index is the value plus 3: the
// default 4 is entry 7, "1/4". The order has to match baseFrequency and, from "1/64" on,
// kCyclesPerQuarter.
const HB_Name32 kTimeBaseNames[Quenta3_LFO::kNumTimeBases] = {
    "0.1s",     "1s",       "10s",      "1/64",    "1/32",    "1/16",    "1/8",       "1/4",      "1/2",
    "1/1",      "1/32 dot", "1/16 dot", "1/8 dot", "1/4 dot", "1/2 dot", "1/16 trip", "1/8 trip", "1/4 trip",
    "1/2 trip", "1/1 trip", "2/1",      "3/1",     "4/1",     "5/1",     "6/1",       "7/1",      "8/1"};
const HB_Name32 kTriggerNames[] = {"Free", "Sync", "Reset", "Single", "Random"};
const HB_Name32 kWaveNames[] = {"Sine",      "Triangle",  "Saw Up",    "Saw Down",
                                "Sqr Hi-Lo", "Sqr Lo-Hi", "Rand Hold", "Rand Glide"};
const HB_Name32 kPolarityNames[] = {"Bipolar", "Positive"};
const HB_Name32 kDelayTypeNames[] = {"Delay", "Fade", "Dly+Fade"};
const HB_Name32 kSpiceNames[] = {"Phase", "Fade Curve", "Wiggle", "Noise"};

// cycles per quarter note of the note time bases "1/64" .. "8/1"
constexpr double kCyclesPerQuarter[24] = {
    16.0,      8.0,       4.0,        2.0,        1.0,        0.5,        0.25,       16.0 / 3.0,
    8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0,  1.0 / 3.0,  6.0,        3.0,        1.5,        0.75,
    0.375,     1.0 / 8.0, 1.0 / 12.0, 1.0 / 16.0, 1.0 / 20.0, 1.0 / 24.0, 1.0 / 28.0, 1.0 / 32.0};

// Two module-wide generators shared by every instance: one seeds voices in init, one in activate.
HB_SharedFastRandom gInitRandom;
HB_SharedFastRandom gRateRandom;
std::atomic<uint32_t> gInstanceCounter{0};

// Runs SplitMix64 at compile time and keeps the low 32 bits of each result, so the seed words are
// the same on every run. Other constants here would change the random sequences of the voices.
constexpr std::array<uint32_t, Quenta3_LFO::kSeedWords> makeSeeds()
{
    std::array<uint32_t, Quenta3_LFO::kSeedWords> seeds{};
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint32_t& s : seeds)
    {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = static_cast<uint32_t>(z ^ (z >> 31));
    }
    return seeds;
}
constexpr std::array<uint32_t, Quenta3_LFO::kSeedWords> kSeeds = makeSeeds();

// The rows stand in parameter number order because getParamInfo indexes the table directly; a row
// inserted or moved without its number would describe the wrong parameter.
const HB_parameter* parameterTable()
{
    using P = HB_parameter;
    static const HB_parameter table[Quenta3_LFO::kNumParams] = {
        P("Timebse", "Time Base", k_int, kUnitGeneric, -3.f, 23.f, 4.f).withFlags(kParamFlagAutomatable),
        P("Trig", "Trigger", k_int, kUnitGeneric, 0.f, 4.f, 2.f).withFlags(kParamFlagAutomatable),
        P("Wave", "Waveform", k_int, kUnitGeneric, 0.f, 7.f, 1.f).withFlags(kParamFlagAutomatable),
        P("Symtry", "Symmetry", k_float, kUnitGeneric, -100.f, 100.f, 0.f).withFlags(kContinuous),
        P("Polar", "Polarity", k_int, kUnitGeneric, 0.f, 1.f, 0.f).withFlags(kParamFlagAutomatable),
        P("Rate", "Rate", k_float, kUnitGeneric, -5.f, 5.f, 0.f).withFlags(kContinuous),
        P("RateSrc", "RateMod Src", k_int, kUnitGeneric, 0.f, 0.f, 0.f)
            .withFlags(kSelector)
            .withLinkedName("RateDpt"),
        P("RateDpt", "RateMod Dpt", k_float, kUnitGeneric, -5.f, 5.f, 0.f)
            .withFlags(kContinuous)
            .withLinkedName("Rate"),
        P("DlyType", "Delay Type", k_int, kUnitGeneric, 0.f, 2.f, 0.f).withFlags(kParamFlagAutomatable),
        P("DlyTime", "Delay Time", k_float, kUnitCustom, 0.f, 100.f, 0.f).withFlags(kContinuous),
        P("Slew", "Slew", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(kContinuous),
        P("SpcType", "Spice Type", k_int, kUnitGeneric, 0.f, 3.f, 0.f).withFlags(kParamFlagAutomatable),
        P("SpcValu", "Spice Value", k_float, kUnitGeneric, 0.f, 100.f, 0.f).withFlags(kContinuous),
        P("Amp", "Amplitude", k_float, kUnitGeneric, 0.f, 100.f, 100.f).withFlags(kContinuous),
        P("AmpSrc", "AmpMod Src", k_int, kUnitGeneric, 0.f, 0.f, 0.f)
            .withFlags(kSelector)
            .withLinkedName("AmpDpt"),
        P("AmpDpt", "AmpMod Dpt", k_float, kUnitGeneric, -100.f, 100.f, 0.f)
            .withFlags(kContinuous)
            .withLinkedName("Amp"),
        P("TrigSrc", "Trigger Source", k_int, kUnitGeneric, 0.f, 0.f, 0.f).withFlags(kTriggerSelector),
    };
    return table;
}

// Infinities end at the nearer bound. The comparisons are written so that a NaN fails the first
// one, which std::clamp would let through.
double clampFinite(double x, double lo, double hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo; // NaN gives lo
}

// Compares memo keys by their bits, so a NaN matches itself and does not force new work on every
// call. +0 and -0 count as different, which costs one recalculation and changes no result.
bool sameBits(double a, double b) noexcept
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool sameBits(float a, float b) noexcept
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// Folds a phase into [0, 1): 1.0 gives 0, -0.25 gives 0.75, and a NaN or infinity gives 0.
double wrap01(double x) noexcept
{
    if (x > 0.0 && x < 1.0) return x; // what the steps below give it, without the floor
    if (!std::isfinite(x)) return 0.0;
    x -= std::floor(x);
    // A tiny negative phase such as -1e-20 rounds to exactly 1.0 after the floor is taken off,
    // which would lie outside the range.
    return x >= 1.0 ? 0.0 : x;
}

// One wave that draws no random number, as waveValue computes it from the phase.
template <int32_t Wave> float lfoShapeOf(double y) noexcept
{
    // These formulas are repeated in waveValue and throughVex; a change to one wave belongs in all
    // three. At y = 0.5 exactly the square waves are still in their first half.
    if constexpr (Wave == Quenta3_LFO::kWaveSine)
        return static_cast<float>(std::sin(kTwoPi * y));
    else if constexpr (Wave == Quenta3_LFO::kWaveTriangle)
        return static_cast<float>(1.0 - 4.0 * std::fabs(y - 0.5));
    else if constexpr (Wave == Quenta3_LFO::kWaveSawUp)
        return static_cast<float>(2.0 * y - 1.0);
    else if constexpr (Wave == Quenta3_LFO::kWaveSawDown)
        return static_cast<float>(1.0 - 2.0 * y);
    else if constexpr (Wave == Quenta3_LFO::kWaveSquareHiLo)
        return y > 0.5 ? -1.f : 1.f;
    else
        return y > 0.5 ? 1.f : -1.f;
}

// computeSteady's values of one such wave: the phase steps, warp and shift of waveValue, the
// fields copied out of the block so that the stores to out leave them in registers.
struct LfoSteadyRun
{
    // The increment is in cycles per control value. The trigger and out pointers already start at
    // the call's first value, unlike the whole rows in Block.
    double increment, shift, warpRest, symmetry;
    float gain;
    bool unipolar;
    const float* trigger;
    float* out;
    int32_t n;

    // Writes values up to the first trigger and returns how many. The phase moves only for values
    // written, so the general loop in compute can take the trigger's value with its phase step
    // still to do.
    template <int32_t Wave> int32_t through(double& phase) const noexcept
    {
        double x = phase;
        int32_t i = 0;
        for (; i < n && trigger[i] != 1.f; ++i)
        {
            x += increment;
            // One subtraction is enough while the increment stays at or below one cycle; prepare
            // bounds it with kMaxIncrement. A phase of exactly 1.0 stays here and is folded to 0
            // by wrap01.
            if (x > 1.0) x -= 1.0;
            out[i] = valueAt<Wave>(x);
        }
        phase = x;
        return i;
    }
    template <int32_t Wave> float valueAt(double x) const noexcept
    {
        // The warp rest * e * e + l * e keeps 0 and 1 in place and is applied twice. With Symmetry
        // 50, l is 1.5 and rest is -0.5, so e = 0.5 becomes 0.625 and then about 0.742: the first
        // half of the wave passes sooner. With l = 1 the phase is unchanged.
        const double e = wrap01(x + shift);
        const double once = warpRest * e * e + symmetry * e;
        const double y = warpRest * once * once + symmetry * once;
        float value = lfoShapeOf<Wave>(y);
        if (unipolar) value = (value + 1.f) * 0.5f;
        return value * gain;
    }

    // through's values four at a time, for a wave drawn without a sine: the phases stepped one by
    // one as through steps them, then the warp, shape and gain of four of them in the very
    // operations of valueAt (a shifted phase outside (0, 1), which wrap01 folds, goes one by one)
    template <int32_t Wave> [[gnu::target("avx")]] int32_t throughVex(double& phase) const noexcept
    {
        static_assert(Wave != Quenta3_LFO::kWaveSine);
        // Bounds the stack buffer whatever n is. If n were larger, the shorter return value would
        // leave the rest to the general loop in compute.
        constexpr int32_t kMost = Q3Mod::kControlValues;
        // The 32-byte alignment is required by the aligned load below; out has no such promise and
        // is written with an unaligned store.
        alignas(32) double phases[kMost];
        double x = phase;
        int32_t m = 0;
        // The phases are added up one at a time because i * increment would round differently from
        // the running sum in through.
        for (; m < std::min(n, kMost) && trigger[m] != 1.f; ++m)
        {
            x += increment;
            if (x > 1.0) x -= 1.0;
            phases[m] = x;
        }
        phase = x;
        const __m256d shiftBy = _mm256_set1_pd(shift), rest = _mm256_set1_pd(warpRest);
        const __m256d l = _mm256_set1_pd(symmetry), zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
        const __m256d half = _mm256_set1_pd(0.5);
        int32_t i = 0;
        for (; i + 4 <= m; i += 4)
        {
            const __m256d e = _mm256_add_pd(_mm256_load_pd(phases + i), shiftBy);
            // Ordered comparisons are false for a NaN, so a NaN phase also takes the scalar way,
            // where wrap01 turns it into 0.
            const __m256d inside =
                _mm256_and_pd(_mm256_cmp_pd(e, zero, _CMP_GT_OQ), _mm256_cmp_pd(e, one, _CMP_LT_OQ));
            // One lane outside (0, 1) sends all four values through valueAt. That happens around a
            // cycle's end, or for longer stretches when the phase shift pushes the sum past 1.
            if (_mm256_movemask_pd(inside) != 0xF)
            {
                for (int32_t k = i; k < i + 4; ++k)
                    out[k] = valueAt<Wave>(phases[k]);
                continue;
            }
            // The multiplications are grouped as in valueAt, (rest * e) * e, since another
            // grouping could change the last bits and make the two ways differ.
            const __m256d once = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(rest, e), e), _mm256_mul_pd(l, e));
            const __m256d y =
                _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(rest, once), once), _mm256_mul_pd(l, once));
            __m128 value;
            if constexpr (Wave == Quenta3_LFO::kWaveTriangle)
            {
                // Clearing the sign bit is the vector form of fabs.
                const __m256d distance = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(y, half));
                value = _mm256_cvtpd_ps(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_set1_pd(4.0), distance)));
            }
            else if constexpr (Wave == Quenta3_LFO::kWaveSawUp)
                value = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), y), one));
            else if constexpr (Wave == Quenta3_LFO::kWaveSawDown)
                value = _mm256_cvtpd_ps(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_set1_pd(2.0), y)));
            else
            {
                // The narrowed mask is either a NaN with its sign bit set or zero. The blend looks
                // at the sign bit alone, so the NaN is never used as a number.
                const __m128 high = _mm256_cvtpd_ps(_mm256_cmp_pd(y, half, _CMP_GT_OQ)); // all ones: NaN
                const bool hiLo = Wave == Quenta3_LFO::kWaveSquareHiLo;
                value = _mm_blendv_ps(_mm_set1_ps(hiLo ? 1.f : -1.f), _mm_set1_ps(hiLo ? -1.f : 1.f), high);
            }
            if (unipolar) value = _mm_mul_ps(_mm_add_ps(value, _mm_set1_ps(1.f)), _mm_set1_ps(0.5f));
            _mm_storeu_ps(out + i, _mm_mul_ps(value, _mm_set1_ps(gain)));
        }
        // Takes the last one to three values, which do not fill a vector.
        for (; i < m; ++i)
            out[i] = valueAt<Wave>(phases[i]);
        return m;
    }
    // through or, where the processor has the wide registers, throughVex
    template <int32_t Wave> int32_t throughOn(bool vex, double& phase) const noexcept
    {
        // vex may be true only on a processor with AVX, because throughVex is compiled for it and
        // would otherwise stop on an illegal instruction.
        return vex ? throughVex<Wave>(phase) : through<Wave>(phase);
    }
};

void copyCore(LfoCoreState& to, const LfoCoreState& from) noexcept
{
    to = from;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One call of one voice

struct Quenta3_LFO::Block
{
    globalData* g;
    const Params* p;
    float* out; // the call's first control value
    // out already includes first, while the trigger and gate rows do not: value i of the call is
    // out[i] but triggerRow[first + i].
    int32_t first, n;
    const float* triggerRow; // whole rows of the sub-block
    const float* gateRow;
    int64_t counter; // totalTicks of this sub-block
    int32_t trigger; // the trigger mode in force: "Single" with every gate closed runs as "Free"
    int32_t start, count;
    bool display;
    double fs;
    double tempo;
    double increment;
    double symmetry;   // l of the warp
    double warpRest;   // 1 - l
    double phaseShift; // Spice "Phase": the share of a cycle the wave reads ahead
    double fadeShape;
    double ampTarget;
    // Both steps are per control value and may change within a call: trigger sets them anew, and
    // compute zeroes them when a ramp reaches its end.
    double ampStep;
    double envStep;
    int32_t delaySamples; // control values
    // Points at a local of compute, so it is valid only while compute runs.
    HB_FastRandom* rng;
};

// Both shared records are written once here so that a reader finds defined contents. The counter
// -1 marks the "Single" cache as holding nothing yet.
Quenta3_LFO::Quenta3_LFO(HB_AudioMan* owner, const char* name) : HB_AudioObject(owner, name)
{
    setModuleProperties(kTypeFlags, kNumParams, 0, 1, 1);
    ReferenceShared reference{};
    mReference.write(reference);
    SingleShared single{};
    single.counter = -1;
    mSingle.write(single);
}

uint32_t Quenta3_LFO::seedWord(int32_t index) noexcept
{
    // The second modulo brings negative indices back into the table: -1 reads the last word.
    // Indices past the end wrap to the start.
    return kSeeds[static_cast<size_t>(((index % kSeedWords) + kSeedWords) % kSeedWords)];
}

void Quenta3_LFO::init()
{
    const uint32_t instance = gInstanceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    // Instances take turns at four groups of 32 seed words: instance 5 starts at word 32, and
    // instance 8 at word 0.
    const int32_t bank = static_cast<int32_t>(instance % 4) * 32;
    // The loop relies on getVoiceState returning null after the last slot.
    for (int32_t slot = 0; LfoVoiceState* v = getVoiceState(slot); ++slot)
    {
        v->core.randomNow = gInitRandom.nextBipolar();
        v->core.randomNext = gInitRandom.nextBipolar();
        // Neighbouring voices share one seed word, but in the other position: slot 0 uses words 0
        // and 1 of its bank, slot 1 uses words 1 and 2. The random number of steps that follows
        // separates voices and instances further.
        HB_FastRandom rng{seedWord(bank + slot), seedWord(bank + slot + 1)};
        const int32_t steps = static_cast<int32_t>(gInitRandom.next() * 300.f);
        for (int32_t i = 0; i < steps; ++i)
            rng.next();
        v->core.rngState = rng.state;
        v->core.rngCounter = rng.counter;
    }
    mUsage = Q3Mod::UsageBit::forSource(getFirstModulationOutput());
    // activate keeps the generator state stored above, so it has to come after the loop.
    activate();
}

// Puts every voice and both shared records back to their start. The random generators are the
// exception: they go on from where they were.
void Quenta3_LFO::activate()
{
    if (HB_AudioMan* engine = getOwner())
    {
        mTriggerRow = engine->findModulationSource("Trigger");
        mGateRow = engine->findModulationSource("Gate");
    }
    const globalData* g = getOwnerGlobalData();
    const float rate = g && g->sampleRate > 0.f ? g->sampleRate : 48000.f;
    const int64_t counter = g ? static_cast<int64_t>(g->totalTicks) : 0;
    LfoVoiceState first{};
    for (int32_t slot = 0; LfoVoiceState* v = getVoiceState(slot); ++slot)
    {
        // Saved across the zero fill, since otherwise each activation would leave the voice's
        // generator with a zero state.
        const uint32_t s = v->core.rngState, c = v->core.rngCounter;
        *v = LfoVoiceState{};
        v->core.rngState = s;
        v->core.rngCounter = c;
        v->core.randomNow = gRateRandom.nextBipolar();
        v->core.randomNext = gRateRandom.nextBipolar();
        // Tells the first compute to take the sample rate from its block and to start the
        // amplitude at its target instead of ramping up from 0.
        v->needsInit = 1;
        v->sampleRate = rate;
        v->samplePeriod = 1.f / rate;
        // Semitones relative to 88200 Hz: 44100 gives +12, 88200 gives 0 and 176400 gives -12.
        v->semitoneOffset = static_cast<float>(-12.0 * std::log2(rate / 88200.0));
        v->expectedCounter = counter;
        if (slot == 0) first = *v;
    }
    SingleShared single{};
    // The shared "Single" state starts as a copy of slot 0, including its generator state, but
    // draws its own pair of random values.
    single.state = first;
    single.state.core.randomNow = gRateRandom.nextBipolar();
    single.state.core.randomNext = gRateRandom.nextBipolar();
    single.counter = -1;
    mSingle.write(single);
    // Cleared together with the cache counter; a claim left from before could equal a coming tick
    // and keep that tick's values from being stored.
    mSingleClaim.store(-1, std::memory_order_relaxed);
    ReferenceShared reference{};
    reference.counter = counter;
    mReference.write(reference);
}

// ---------------------------------------------------------------------------------------------
// Parameters

const HB_parameter* Quenta3_LFO::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &parameterTable()[index] : nullptr;
}

// The rate is shown as the factor it applies: 1 reads "x 2.00" and -1 reads "x 0.50". The delay
// time is shown in milliseconds, 50 per unit, so 100 reads as 5000, the same 5 seconds that
// prepare uses.
HB_ValueToString::ValueString Quenta3_LFO::getValueString(int32_t index, HB_ParamValue value)
{
    if (index == kParamRate)
    {
        char text[40];
        std::snprintf(text, sizeof(text), "x %.2f", std::exp2(static_cast<double>(value.toFloat())));
        return HB_ValueToString::ValueString(text, "", "{value} {unit}");
    }
    if (index == kParamDelayTime)
        return HB_ValueToString::MillisecondsConverter().convertFloat(value.toFloat() * 50.f, 0);
    return HB_AudioObject::getValueString(index, value);
}

// Parameters without a fixed list, the source selectors among them, give a count of 0 and a null
// list. names itself may be null when only the count is wanted.
int32_t Quenta3_LFO::getOptionNames(int32_t index, const HB_Name32** names)
{
    const HB_Name32* list = nullptr;
    int32_t count = 0;
    switch (index)
    {
    case kParamTimeBase:
        list = kTimeBaseNames;
        count = kNumTimeBases;
        break;
    case kParamTrigger:
        list = kTriggerNames;
        count = kNumTriggers;
        break;
    case kParamWave:
        list = kWaveNames;
        count = kNumWaves;
        break;
    case kParamPolarity:
        list = kPolarityNames;
        count = 2;
        break;
    case kParamDelayType:
        list = kDelayTypeNames;
        count = kNumDelayTypes;
        break;
    case kParamSpiceType:
        list = kSpiceNames;
        count = kNumSpices;
        break;
    default:
        break;
    }
    if (names) *names = list;
    return count;
}

void* Quenta3_LFO::getParameterPointer(int32_t index)
{
    // Reads the block as an array of 32-bit words, so the fields of Params have to keep parameter
    // number order and a size of four bytes each. From kParamTriggerSource on the answer is null.
    auto* block = reinterpret_cast<uint32_t*>(params());
    return block && index >= 0 && index < kParamTriggerSource ? block + index : nullptr;
}

HB_ProcessFunction Quenta3_LFO::getProcessFunction(globalData*)
{
    return &Quenta3_LFO::render;
}

// Hands out the usage word and mask that init resolves, so the answer is meaningful only after
// init.
HB_UnusedRun Quenta3_LFO::getUnusedRun() noexcept
{
    return {&Quenta3_LFO::render, &Q3Mod::markSourceIdle, mUsage.word, mUsage.mask,
            HB_UnusedRun::Effect::kMarksFirstRow};
}

void Quenta3_LFO::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    HB_AudioObject::getModulationSourceLabel(output, label);
    if (!label) return;
    label->flags |= kSourceKindBits;
    label->valueCount = 1;
}

bool Quenta3_LFO::hasResetTrigger()
{
    const Params* p = params();
    // Looks at the chosen parameter, not at the mode in force during a call, and answers false
    // without a parameter block.
    return p && p->trigger == kTriggerReset;
}

// Returns cycles per second. The bases -3 to -1 are periods of 0.1, 1 and 10 seconds and ignore
// the tempo. Note bases follow it: 4 ("1/4") at 120 beats per minute gives 1 * 120 / 60 = 2 Hz.
double Quenta3_LFO::baseFrequency(int32_t timeBase, double tempo) noexcept
{
    switch (timeBase)
    {
    case -3:
        return 10.0;
    case -2:
        return 1.0;
    case -1:
        return 0.1;
    default:
        break;
    }
    // An unknown base gives 0 Hz, which leaves the phase standing still.
    if (timeBase < 0 || timeBase >= 24) return 0.0;
    return kCyclesPerQuarter[timeBase] * Q3Mod::safeTempo(tempo) / 60.0;
}

// ---------------------------------------------------------------------------------------------
// Rendering

void Quenta3_LFO::render(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept
{
    if (!record || !record->module || !record->voiceData || !record->dataBlock || !g) return;
    auto* self = static_cast<Quenta3_LFO*>(record->module);
    const int32_t row = self->getFirstModulationOutput();
    int32_t first = 0, n = 0;
    float* out = Q3Mod::beginSourceRender(*g, self->mUsage.isUsed(*g), row, start, count, first, n);
    if (!out) return;
    Block b{};
    b.g = g;
    b.p = static_cast<const Params*>(record->dataBlock);
    b.out = out + first;
    b.first = first;
    b.n = n;
    b.start = *start;
    b.count = *count;
    b.triggerRow = Q3Mod::sourceRow(*g, self->mTriggerRow);
    b.gateRow = Q3Mod::sourceRow(*g, self->mGateRow);
    b.counter = static_cast<int64_t>(g->totalTicks);
    // The voice named by lastVoice is the one whose state becomes the reference for the others.
    b.display = g->lastVoice == record->voice;
    b.fs = g->sampleRateD > 0.0 ? g->sampleRateD : g->sampleRate;
    b.tempo = Q3Mod::safeTempo(g->tempo);
    auto* v = static_cast<LfoVoiceState*>(record->voiceData);
    // The gate counts as open if it is up at the start of the sub-block or has reached 1 by its
    // end, so a note that begins inside the sub-block already runs as "Single".
    const bool gateOpen = b.gateRow[0] > 0.f || b.gateRow[Q3Mod::kControlValues - 1] == 1.f;
    b.trigger = b.p->trigger;
    if (b.trigger == kTriggerSingle && !gateOpen) b.trigger = kTriggerFree;
    if (b.trigger == kTriggerSingle)
    {
        // If the shared record cannot be read at this moment, the voice falls through to
        // renderVoice and renders from its own state instead of waiting.
        SingleShared shared;
        if (self->mSingle.tryRead(shared))
        {
            // Another voice has already rendered this tick, so its values are copied. Taking its
            // state as well lets this voice go on from the same point.
            if (shared.counter == b.counter)
            {
                std::memcpy(b.out, shared.cache + first, sizeof(float) * static_cast<size_t>(n));
                *v = shared.state;
                return;
            }
            // True when the last shared render lies less than kRecentBlocks back. trigger then
            // ignores new notes, so that they join the running cycle. The -1 of an empty cache
            // does not count as recent.
            const bool recent = b.counter - shared.counter < kRecentBlocks && shared.counter >= 0;
            // Works on the local copy of the shared state, so voices rendering the same tick at
            // once do not disturb each other.
            self->compute(b, shared.state, recent, false);
            if (b.display) self->publishReference(shared.state, b.counter);
            *v = shared.state;
            // Only the voice that wins the claim stores its result; the others keep theirs for
            // themselves.
            if (self->tryClaimSingle(b.counter))
            {
                std::memcpy(shared.cache + first, b.out, sizeof(float) * static_cast<size_t>(n));
                shared.counter = b.counter;
                self->mSingle.write(shared);
            }
            return;
        }
    }
    self->renderVoice(b, *v);
}

bool Quenta3_LFO::tryClaimSingle(int64_t counter) noexcept
{
    int64_t seen = mSingleClaim.load(std::memory_order_relaxed);
    // Several voices may see the same old value, but the exchange succeeds for one of them. With
    // 640 stored and two voices at 704, the first changes it to 704 and the second finds 640 gone
    // and gets false.
    return seen != counter && mSingleClaim.compare_exchange_strong(seen, counter, std::memory_order_acq_rel);
}

void Quenta3_LFO::renderVoice(Block& b, LfoVoiceState& v) noexcept
{
    bool resynced = false;
    // A mismatch means the voice did not render the stretch just before this one, for instance
    // because it was idle.
    if (v.expectedCounter != b.counter)
    {
        ReferenceShared reference;
        // Only the core is copied, so the phase, random values and filter state follow the
        // reference while the delay and amplitude stay the voice's own. They restart through
        // resynced even when the read fails.
        if (mReference.tryRead(reference)) copyCore(v.core, reference.core);
        resynced = true;
    }
    // The tick at which the voice's next call should begin if it renders without a gap: counter
    // 640, start 16 and count 48 give 704.
    v.expectedCounter = b.counter + b.start + b.count;
    compute(b, v, false, resynced);
    // Published after compute, so that the reference holds the phase and filter state at the end
    // of this call.
    if (b.display) publishReference(v, b.counter);
}

void Quenta3_LFO::publishReference(const LfoVoiceState& v, int64_t counter) noexcept
{
    ReferenceShared reference{v.core, counter};
    mReference.write(reference);
}

void Quenta3_LFO::compute(Block& b, LfoVoiceState& v, bool singleRecent, bool resynced) noexcept
{
    if (v.needsInit)
    {
        v.sampleRate = static_cast<float>(b.fs);
        v.samplePeriod = static_cast<float>(1.0 / b.fs);
        v.semitoneOffset = static_cast<float>(-12.0 * std::log2(b.fs / 88200.0));
    }
    // The generator runs as a local copy and is stored back after slew, the last step that can
    // draw from it. Returning earlier would repeat the same random numbers in the next call.
    HB_FastRandom rng{v.core.rngState, v.core.rngCounter};
    b.rng = &rng;
    prepare(b, v, resynced || v.needsInit != 0);
    const Params& p = *b.p;
    float gain = 0.f;
    // With both steps at zero the gain is constant up to the first trigger. The general loop goes
    // on at the returned index, where a trigger may restart the delay and bring the steps back.
    int32_t i = b.ampStep == 0.0 && b.envStep == 0.0 ? computeSteady(b, v, gain) : 0;
    for (; i < b.n; ++i)
    {
        // The phase moves before the trigger is looked at, so a reset gives its first value at
        // phase 0 and not one step later.
        v.core.phase += b.increment;
        if (v.core.phase > 1.0) v.core.phase -= 1.0;
        if (b.triggerRow[b.first + i] == 1.f) trigger(b, v, singleRecent);
        float value = waveValue(b, v);
        // Maps -1..1 to 0..1, so a value of 0 becomes 0.5. It is done before the gain, which keeps
        // 0 as the resting value of a faded or quiet wave.
        if (p.polarity == 1) value = (value + 1.f) * 0.5f;
        v.amplitude += b.ampStep;
        // Rounding can carry the ramp slightly past its end; clamping and dropping the step keeps
        // it there.
        if (v.amplitude < 0.0 || v.amplitude > 1.0)
        {
            v.amplitude = std::clamp(v.amplitude, 0.0, 1.0);
            b.ampStep = 0.0;
        }
        v.envelope += b.envStep;
        if (v.envelope >= 1.0)
        {
            v.envelope = 1.0;
            b.envStep = 0.0;
        }
        const double env = v.envelope;
        // Blends a straight fade with a fourth-power one. At env = 0.5 a shape of 0 gives 0.5, a
        // shape of 1 gives 0.0625, and the middle shape 0.5 gives 0.28125. The ends 0 and 1 are
        // the same for each shape.
        const double env4 = env * env * env * env;
        gain = static_cast<float>(((env4 - env) * b.fadeShape + env) * v.amplitude);
        b.out[i] = value * gain;
    }
    slew(b, v, gain);
    v.core.rngState = rng.state;
    v.core.rngCounter = rng.counter;
    v.needsInit = 0;
    v.processedUnits += b.count;
    // Stops at INT32_MAX, because an overflow to a negative count would look like a delay that has
    // just begun.
    v.delayCounter = v.delayCounter > INT32_MAX - b.n ? INT32_MAX : v.delayCounter + b.n;
}

// The control values of a block whose amplitude and delay envelope hold still, up to the first
// trigger (the general loop of compute takes over there): the first pass's add of a zero step
// and its clamps are all that moves them, so one gain serves every value. The waves that draw no
// random number run with the wave chosen once and the phase in a register. Returns the values done.
int32_t Quenta3_LFO::computeSteady(Block& b, LfoVoiceState& v, float& gain) noexcept
{
    // Leaves gain at the caller's 0 when there is nothing to render.
    if (b.n <= 0) return 0;
    v.amplitude += b.ampStep;
    if (v.amplitude < 0.0 || v.amplitude > 1.0) v.amplitude = std::clamp(v.amplitude, 0.0, 1.0);
    v.envelope += b.envStep;
    if (v.envelope >= 1.0) v.envelope = 1.0;
    const double env = v.envelope;
    const double env4 = env * env * env * env;
    gain = static_cast<float>(((env4 - env) * b.fadeShape + env) * v.amplitude);
    const LfoSteadyRun run{.increment = b.increment,
                           .shift = b.phaseShift,
                           .warpRest = b.warpRest,
                           .symmetry = b.symmetry,
                           .gain = gain,
                           .unipolar = b.p->polarity == 1,
                           .trigger = b.triggerRow + b.first,
                           .out = b.out,
                           .n = b.n};
    // The sine has no vector version and takes the scalar way on every processor.
    const bool vex = HB_SystemInfo::takesVexRoad();
    switch (b.p->wave)
    {
    case kWaveSine:
        return run.through<kWaveSine>(v.core.phase);
    case kWaveTriangle:
        return run.throughOn<kWaveTriangle>(vex, v.core.phase);
    case kWaveSawUp:
        return run.throughOn<kWaveSawUp>(vex, v.core.phase);
    case kWaveSawDown:
        return run.throughOn<kWaveSawDown>(vex, v.core.phase);
    case kWaveSquareHiLo:
        return run.throughOn<kWaveSquareHiLo>(vex, v.core.phase);
    case kWaveSquareLoHi:
        return run.throughOn<kWaveSquareLoHi>(vex, v.core.phase);
    default:
        break;
    }
    // The random waves go through waveValue, which keeps their draws in order and their half-cycle
    // flag in the voice. An unknown wave also lands here and gives 0.
    const bool unipolar = b.p->polarity == 1;
    int32_t i = 0;
    for (; i < b.n && b.triggerRow[b.first + i] != 1.f; ++i)
    {
        v.core.phase += b.increment;
        if (v.core.phase > 1.0) v.core.phase -= 1.0;
        float value = waveValue(b, v);
        if (unipolar) value = (value + 1.f) * 0.5f;
        b.out[i] = value * gain;
    }
    return i;
}

void Quenta3_LFO::prepare(Block& b, LfoVoiceState& v, bool restart) noexcept
{
    const Params& p = *b.p;
    b.fadeShape = p.spiceType == kSpiceFadeCurve ? p.spiceValue / 100.0 : 0.5;
    // The amplitude source is read at the call's first value, the rate source below at the
    // sub-block's last. The amplitude then ramps to its target over the call, while the rate
    // changes in one step.
    const float ampSource = Q3Mod::sourceRow(*b.g, p.ampSource)[b.first];
    b.ampTarget = clampFinite(p.amp / 100.0 + p.ampDepth / 100.0 * ampSource, 0.0, 1.0);
    if (restart)
    {
        // A restart begins at the target, as there is no earlier amplitude to ramp from.
        v.amplitude = b.ampTarget;
        v.envelope = 0.0;
        v.delayCounter = 0;
        b.ampStep = 0.0;
    }
    else
        b.ampStep = (b.ampTarget - v.amplitude) / b.n;
    // A time of 100 is 5 seconds, and the 0.25 turns samples into control values: 5 * 0.25 * 48000
    // = 60000.
    b.delaySamples = static_cast<int32_t>(clampFinite(p.delayTime, 0.0, 100.0) / 100.0 * 5.0 * 0.25 * b.fs);
    // Needs delaySamples and, after a restart, the cleared delayCounter, so it has to come after
    // both.
    chooseEnvelopeStep(b, v);
    const float rateSource = Q3Mod::sourceRow(*b.g, p.rateSource)[Q3Mod::kControlValues - 1];
    // The bounds keep exp2 finite whatever the source delivers. A NaN becomes -60, which all but
    // stops the oscillator.
    const double exponent = clampFinite(p.rate + p.rateDepth * static_cast<double>(rateSource), -60.0, 60.0);
    LfoRateMemo& rate = v.rate;
    // The exponential is worked out again only when one of its four inputs has changed.
    if (!rate.valid || !sameBits(rate.exponent, exponent) || !sameBits(rate.tempo, b.tempo) ||
        !sameBits(rate.fs, b.fs) || rate.timeBase != p.timeBase)
    {
        // With rate 1, base "1/4" and 120 beats per minute this is 2 * 2 = 4 Hz; at 48000 Hz the
        // increment is then 4 * 4 / 48000, about 0.00033 cycles per control value.
        const double cycles = std::exp2(exponent) * baseFrequency(p.timeBase, b.tempo);
        rate = {exponent, b.tempo, b.fs, p.timeBase, 1, clampFinite(cycles * 4.0 / b.fs, 0.0, kMaxIncrement)};
    }
    b.increment = rate.increment;
    // Moves -100..100 to 0..2. Within that range the warp never runs backwards; beyond it the
    // phase would leave 0..1.
    b.symmetry = clampFinite(p.symmetry / 100.0, -1.0, 1.0) + 1.0;
    b.warpRest = 1.0 - b.symmetry;
    b.phaseShift = p.spiceType == kSpicePhase ? p.spiceValue / 100.0 : 0.0;
}

// Sets the envelope's step from the time elapsed since the last restart. It is asked once per call
// and again at a trigger, so a delay ends at the start of a call and not in the middle of one.
void Quenta3_LFO::chooseEnvelopeStep(Block& b, LfoVoiceState& v) noexcept
{
    const int32_t d = b.delaySamples;
    b.envStep = 0.0;
    // No delay, or one that has run out, puts the envelope at exactly 1, which also removes what
    // rounding left of a fade.
    if (d < 1 || v.delayCounter >= d)
    {
        v.envelope = 1.0;
        return;
    }
    switch (b.p->delayType)
    {
    // The step stays 0, so the envelope holds the 0 of the last restart until the delay has
    // elapsed.
    case kDelay:
        break;
    case kFade:
        b.envStep = 1.0 / d;
        break;
    case kDelayFade:
        // Silent for the first half, then a fade over the second: with d = 60000 the step is 0 up
        // to 30000 and 1 / 30000 after that.
        if (v.delayCounter > d / 2)
            b.envStep = 2.0 / d;
        else
            v.envelope = 0.0;
        break;
    default:
        // at most once per 500 calls: this runs on the audio thread
        if (mBadDelayTypeCalls.fetch_add(1, std::memory_order_relaxed) % kAlertEvery == 0)
            HB_STD::debugPrint("WE SHOULD NOT GET HERE !1!!1");
        break;
    }
}

void Quenta3_LFO::trigger(Block& b, LfoVoiceState& v, bool singleRecent) noexcept
{
    LfoCoreState& c = v.core;
    switch (b.trigger)
    {
    case kTriggerSync:
    {
        // The cycles per control value of a quarter-note wave. Dividing the increment by it gives
        // cycles per quarter: 2 for "1/8", so song position 3.25 gives 6.5 and a phase of 0.5.
        const double quarterRate = 4.0 * b.tempo / 60.0 / b.fs;
        c.phase = wrap01(b.g->songPosition * b.increment / quarterRate);
        break;
    }
    case kTriggerSingle:
        // Returns before the amplitude and delay are touched, so a later note leaves the whole
        // running cycle alone.
        if (singleRecent) return;
        [[fallthrough]];
    case kTriggerReset:
        c.phase = 0.0;
        // The pair moves on at a reset, so the random waves start on a new value. randomHalf has
        // to match the new phase, or waveValue would see a crossing and draw once more.
        c.randomNow = c.randomNext;
        c.randomNext = b.rng->nextBipolar();
        c.randomHalf = 0;
        break;
    case kTriggerRandom:
    {
        const float u = b.rng->next();
        c.phase = u;
        c.randomNow = c.randomNext;
        c.randomNext = b.rng->nextBipolar();
        c.randomHalf = u > 0.5f ? 1 : 0;
        break;
    }
    default: // "Free" keeps the phase
        break;
    }
    // Reached in "Free" as well: the phase runs on, but the amplitude and the delay start over.
    v.amplitude = b.ampTarget;
    v.envelope = 0.0;
    v.delayCounter = 0;
    b.ampStep = 0.0;
    // Reads delayCounter, so it has to follow the line that clears it.
    chooseEnvelopeStep(b, v);
}

// inline into compute, its one caller: it runs for every control value of every voice
[[gnu::always_inline]] inline float Quenta3_LFO::waveValue(Block& b, LfoVoiceState& v) noexcept
{
    const Params& p = *b.p;
    LfoCoreState& c = v.core;
    // the block's warp and shift, as prepare took them from the parameters
    const double e = wrap01(c.phase + b.phaseShift);
    const double l = b.symmetry;
    const double once = b.warpRest * e * e + l * e;
    const double y = b.warpRest * once * once + l * once;
    const bool h = y > 0.5;
    switch (p.wave)
    {
    case kWaveSine:
        return static_cast<float>(std::sin(kTwoPi * y));
    case kWaveTriangle:
        return static_cast<float>(1.0 - 4.0 * std::fabs(y - 0.5));
    case kWaveSawUp:
        return static_cast<float>(2.0 * y - 1.0);
    case kWaveSawDown:
        return static_cast<float>(1.0 - 2.0 * y);
    case kWaveSquareHiLo:
        return h ? -1.f : 1.f;
    case kWaveSquareLoHi:
        return h ? 1.f : -1.f;
    case kWaveRandomHold:
    case kWaveRandomGlide:
        // Each crossing between the halves draws a value, so a cycle takes two. The warp decides
        // where the crossing lies, and Symmetry thereby makes the two steps unequal in length.
        if (static_cast<int32_t>(h) != c.randomHalf)
        {
            c.randomNow = c.randomNext;
            c.randomNext = b.rng->nextBipolar();
            c.randomHalf = h ? 1 : 0;
        }
        if (p.wave == kWaveRandomHold) return c.randomNow;
        // Each half runs from the current value to the next one: y = 0.25 and y = 0.75 both stand
        // halfway between them.
        return static_cast<float>(c.randomNow + (c.randomNext - c.randomNow) * 2.0 * (y - (h ? 0.5 : 0.0)));
    default:
        return 0.f;
    }
}

// A two-pole low-pass in state variable form at the control rate. It smooths the wave or, with
// "Noise", filters random values that are then mixed in, so Slew sets the noise's cutoff there.
void Quenta3_LFO::slew(Block& b, LfoVoiceState& v, float lastGain) noexcept
{
    const Params& p = *b.p;
    const double amount = clampFinite(p.slew, 0.0, 100.0);
    LfoSlewMemo& memo = v.slew;
    if (!memo.valid || !sameBits(memo.slew, p.slew) || !sameBits(memo.spiceValue, p.spiceValue) ||
        memo.spiceType != p.spiceType || !sameBits(memo.fs, b.fs))
    {
        // Slew 0 gives a cutoff of about 1115 Hz and slew 100 about 1 Hz, falling exponentially in
        // between.
        const float cutoff =
            110.f * Q3Mod::fastExp2(static_cast<float>(3.3421342 - 10.128267 * amount / 100.0));
        // the warp stays below a quarter turn at low sample rates
        const double g = std::tan(std::min(4.0 * std::numbers::pi * cutoff / b.fs, 1.5));
        // A damping of 2 settles without overshoot. "Wiggle" lowers it, to 1.01 at 50 and 0.02 at
        // 100, so the output rings after each jump; the limit of 0.99 keeps it above 0, where the
        // ringing would not die away.
        double k = 2.0;
        if (p.spiceType == kSpiceWiggle) k = 2.0 - 2.0 * clampFinite(0.99 * p.spiceValue / 100.0, 0.0, 0.99);
        const double a1 = 1.0 / (1.0 + g * (g + k));
        memo = {p.slew, p.spiceValue, p.spiceType, 1, b.fs, a1, g * a1, g * (g * a1)};
    }
    const bool noise = p.spiceType == kSpiceNoise;
    const double a1 = memo.a1, a2 = memo.a2, a3 = memo.a3;
    const double h = noise ? clampFinite(p.spiceValue / 100.0, 0.0, 1.0) : 0.0;
    double ic1 = v.core.ic1, ic2 = v.core.ic2;
    if (!noise)
    {
        // the wave through the filter: its output replaces the wave only with a slew set, its
        // state moves either way
        float* out = b.out;
        const bool replace = amount > 0.0;
        for (int32_t i = 0; i < b.n; ++i)
        {
            const double t = out[i] - ic2;
            const double bp = a1 * ic1 + a2 * t;
            const double lp = ic2 + a2 * ic1 + a3 * t;
            ic1 = 2.0 * bp - ic1;
            ic2 = 2.0 * lp - ic2;
            if (replace) out[i] = static_cast<float>(lp);
        }
    }
    else
        for (int32_t i = 0; i < b.n; ++i)
        {
            // Spreads the random value over -2h..2h, so a spice value of 0 feeds the filter with
            // silence.
            const double x = (2.0 * b.rng->next() - 1.0) * 2.0 * h;
            const double t = x - ic2;
            const double bp = a1 * ic1 + a2 * t;
            const double lp = ic2 + a2 * ic1 + a3 * t;
            ic1 = 2.0 * bp - ic1;
            ic2 = 2.0 * lp - ic2;
            // Up to h = 0.5 the wave stays whole and noise is added; above that the wave fades, to
            // half at 0.75 and to nothing at 1. The wave already carries its gain, so the noise is
            // scaled by the call's last one.
            b.out[i] = static_cast<float>(b.out[i] * std::min(1.0, 2.0 - 2.0 * h) + lp * 2.0 * h * lastGain);
        }
    // The filter feeds on its own state, so a NaN or infinity kept here would spoil every later
    // call of the voice.
    v.core.ic1 = std::isfinite(ic1) ? static_cast<float>(ic1) : 0.f;
    v.core.ic2 = std::isfinite(ic2) ? static_cast<float>(ic2) : 0.f;
}
