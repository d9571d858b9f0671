/*
 * Renders one row of control values per voice from two source rows and an amount. processBlock
 * gathers what stays constant for the call into a Block, and value() computes each output from it,
 * keeping what must outlive the call in the voice's dsp. Attaching, a rate change and a voice
 * start raise dsp.reset, which the next rendered value consumes. While the output is unread
 * nothing is rendered, so a pending reset waits.
 */
#include "Modulation/Quenta3_ModMath.h"

#include "Core/Log/HB_STD.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_FastRandom.h"
#include "Model/HB_Circuit.h"
#include "Patch/HB_ModSourceName.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Quenta3_ModMath;

namespace
{

constexpr uint32_t kContinuous = 0xF;
constexpr uint32_t kSelector = 0x14;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kUpperUnipolar = 0.5f, kLowerUnipolar = 0.4f;
constexpr float kUpperBipolar = 0.f, kLowerBipolar = -0.1f;

// Same order as the Mode enum, since the value of "mode" is the index into this list.
const HB_Name32 kModeNames[kNumModes] = {"Sum",          "Multiply",     "Scale with X",  "Crossfade",
                                         "Slew with X",  "Slew with B",  "Sample Hold",   "Maximum is X",
                                         "Maximum is B", "Minimum is X", "Minimum is B",  "Highpass",
                                         "Delay",        "LFO",          "Trigger Chance"};

HB_SharedFastRandom gSharedRandom; // every instance and voice: "Sample Hold", "Trigger Chance"

const HB_parameter* parameterTable()
{
    using P = HB_parameter;
    // Entries follow the Param enum and the fields of Parameter; getParamInfo and
    // getParameterPointer use one index for both, so a new parameter needs the same place in all
    // three.
    static const HB_parameter table[Quenta3_ModMathImpl::kNumParams] = {
        P("mode", "mode", k_int, kUnitGeneric, 0.f, 14.f, 0.f).withFlags(kParamFlagAutomatable),
        P("x", "x", k_float, kUnitGeneric, 0.f, 100.f, 50.f).withFlags(kContinuous),
        P("inputA", "Input A", k_int, kUnitGeneric, 0.f, 0.f, 0.f).withFlags(kSelector),
        P("inputB", "Input B", k_int, kUnitGeneric, 0.f, 0.f, 0.f).withFlags(kSelector),
        P("bipol", "is Bipolar", k_int, kUnitGeneric, 0.f, 1.f, 0.f),
    };
    return table;
}

float clampFinite(float x, float lo, float hi) noexcept
{
    return x > lo ? (x < hi ? x : hi) : lo; // NaN gives lo
}

// One-pole coefficient of a cutoff amount (0..1) at the control rate m.
float slewCoefficient(float amount, float m) noexcept
{
    // A larger amount slews more slowly: 0 gives about 1115 Hz, 1 about 1 Hz.
    const float f = 110.f * Q3Mod::fastExp2(3.3421342f - 10.128267f * amount);
    // Half the control rate as upper limit keeps the exponent at or above -pi, so the coefficient
    // stays near 0.96 at most and the filter cannot overshoot its target.
    const float limited = clampFinite(f, 1e-4f, m * 0.5f);
    return 1.f - std::exp(static_cast<float>(-kTwoPi) * limited / m);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The maths of one voice

const float* Quenta3_ModMath::sineTable() noexcept
{
    // Filled once by the first call; later calls only read, so voices on several threads share it
    // without a lock.
    static const std::array<float, kTableSize> table = []
    {
        std::array<float, kTableSize> t{};
        for (int32_t i = 0; i < kTableSize; ++i)
            t[static_cast<size_t>(i)] = static_cast<float>(std::sin(kTwoPi * i / kTableSize));
        return t;
    }();
    return table.data();
}

void ModMathVoiceDsp::setRate(float sampleRate)
{
    // 44100 and 48000 Hz both give 65536 values. A rate of 0, as attach passes when none is known,
    // keeps 32768.
    uint32_t length = 32768;
    if (sampleRate > 32768.f && sampleRate < 8388608.f)
        length = std::bit_ceil(static_cast<uint32_t>(sampleRate));
    writeIndex = 0;
    // An unchanged ring size reuses the memory and only empties it.
    if (delay && delayMask + 1 == length) return clearDelay();
    delay.reset(static_cast<float*>(HB_STD::trackedCalloc(sizeof(float) * length, 16, __FILE__, __LINE__)));
    // If the allocation fails, the mask is 0 and delayed() passes its input through.
    delayMask = delay ? length - 1 : 0;
    delayWritten = false;
}

void ModMathVoiceDsp::clearDelay() noexcept
{
    if (delay && delayWritten) std::fill_n(delay.get(), delayMask + 1, 0.f);
    delayWritten = false;
    writeIndex = 0;
}

float ModMathVoiceDsp::delayed(float in, float delayValues) noexcept
{
    if (!delay) return in;
    const uint32_t w = writeIndex;
    delayWritten = true;
    // Written before the read, so a delay of 0 returns the current input.
    delay.get()[w] = in;
    writeIndex = (w + 1) & delayMask;
    // The older of the two values read lies n + 1 back. Stopping at delayMask - 1 keeps that
    // within delayMask, so it never wraps onto the value just written.
    const float d = clampFinite(delayValues, 0.f, static_cast<float>(delayMask - 1));
    const uint32_t n = static_cast<uint32_t>(d);
    // The unsigned difference may wrap below zero; the mask brings it back into the ring. A delay
    // of 2.25 takes the value 2 back and moves a quarter of the way to the one 3 back.
    const float newer = delay.get()[(w - n) & delayMask];
    const float older = delay.get()[(w - n - 1) & delayMask];
    return newer + (older - newer) * (d - static_cast<float>(n));
}

// ---------------------------------------------------------------------------------------------
// Module

Quenta3_ModMathImpl::Quenta3_ModMathImpl(HB_AudioMan* owner, const char* name)
    : HB_SimpleAudioObject(owner, name)
{
    setModuleProperties(kTypeFlags, kNumParams, 0, 1, 1);
    const size_t length = std::strlen(name);
    // For '2', code 50, 49 * 512 = 25088 wraps to 512. An empty name counts as '1'.
    const int32_t character = length > 0 ? static_cast<unsigned char>(name[length - 1]) : '1';
    // "MMath1" .. "MMath4": 0, 512, 1024 and 1536 table steps after wrapping
    mRestartPosition = static_cast<float>(((character - 1) * (kTableSize / 4)) % kTableSize);
    sineTable(); // built here, never first on the audio thread
}

Quenta3_ModMathImpl::~Quenta3_ModMathImpl()
{
    HB_STD::debugPrint("Quenta3_ModMathImpl destructor called.");
}

void Quenta3_ModMathImpl::init()
{
    HB_SimpleAudioObject::init();
    // Until this runs the mask is 0, so isUsed is false and voices render nothing.
    mUsage = Q3Mod::UsageBit::forSource(getFirstModulationOutput());
}

const HB_parameter* Quenta3_ModMathImpl::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &parameterTable()[index] : nullptr;
}

int32_t Quenta3_ModMathImpl::getOptionNames(int32_t index, const HB_Name32** names)
{
    const bool hasList = index == kParamMode;
    if (names) *names = hasList ? kModeNames : nullptr;
    return hasList ? kNumModes : 0;
}

void* Quenta3_ModMathImpl::getParameterPointer(int32_t index)
{
    // Each field of Parameter is 32 bits wide, so the index counts whole words; a field of another
    // size would break this.
    auto* block = reinterpret_cast<uint32_t*>(params());
    return block && index >= 0 && index < kNumParams ? block + index : nullptr;
}

void Quenta3_ModMathImpl::getModulationSourceLabel(int32_t output, HB_ModSourceName* label)
{
    // Called first, so that the bits below are added to the flags the base leaves.
    HB_AudioObject::getModulationSourceLabel(output, label);
    if (!label) return;
    label->flags |= kSourceKindBits;
    label->valueCount = 1;
}

HB_SimpleAudioObject::Voice* Quenta3_ModMathImpl::constructVoice(void* place)
{
    // The place must hold getVoiceSize() bytes; nothing is allocated here for the voice object.
    return new (place) Quenta3_ModMathVoice(this);
}

HB_UnusedRun Quenta3_ModMathImpl::getUnusedRun() noexcept
{
    // once the voices are built (they stay so until init sizes the module anew), the mark is all
    // markIdle does, which the graph may then make in its place
    const auto effect =
        getNumVoices() > 0 ? HB_UnusedRun::Effect::kMarksFirstRow : HB_UnusedRun::Effect::kCalled;
    return {getProcessFunction(nullptr), &Quenta3_ModMathImpl::markIdle, mUsage.word, mUsage.mask, effect};
}

// What an unread call does: its voice's pending reset, events, parameter changes and start wait
// for the first call that reads (they touch nothing but the reset flag, which only such a call
// reads), and the render returns after marking its row idle.
void Quenta3_ModMathImpl::markIdle(const circuitModule& record, globalData& g) noexcept
{
    // An incomplete record leaves the activity entry untouched, as processBlock does.
    const auto* header = static_cast<const VoiceHeader*>(record.voiceData);
    if (!header || !header->voice || !record.dataBlock || !record.module) return;
    Q3Mod::setActivity(g, record.module->getFirstModulationOutput(), 0);
}

float Quenta3_ModMathImpl::drawShared() noexcept
{
    return gSharedRandom.next();
}

// ---------------------------------------------------------------------------------------------
// Voice

struct Quenta3_ModMathImpl::Quenta3_ModMathVoice::Block
{
    // Both point at the first value of the span already, so value() counts from 0 while the output
    // adds the offset itself.
    const float* a;
    const float* b;
    bool hasA, hasB;
    bool bipolarA, bipolarB;
    float upper, lower;
    float e;     // control rate (Hz)
    float m;     // control rate limited to 1..384000
    float J;     // "Trigger Chance" decay per value
    float X;     // amount, 0..1
    float K;     // high-pass pole
    float U;     // the limit of "Maximum/Minimum is X"
    float slewX; // coefficient of "Slew with X"
    int32_t mode;
    bool bipolarOut;
};

void Quenta3_ModMathImpl::Quenta3_ModMathVoice::attach(globalData* g)
{
    dsp.setRate(g && g->sampleRate > 0.f ? g->sampleRate : 0.f);
    dsp.filterState = 1e-10f;
    dsp.reset = true;
}

void Quenta3_ModMathImpl::Quenta3_ModMathVoice::setSampleRate(float rate)
{
    dsp.setRate(rate);
    dsp.reset = true;
}

void Quenta3_ModMathImpl::Quenta3_ModMathVoice::processBlock(int32_t start, int32_t count) noexcept
{
    globalData* g = globals;
    if (!g || !record || !record->dataBlock || !mModule) return;
    const int32_t row = mModule->getFirstModulationOutput();
    int32_t first = 0, n = 0;
    // A start of 1 and a count of 2 give first = 4 and n = 8.
    float* out = Q3Mod::beginSourceRender(*g, mModule->isUsed(*g), row, &start, &count, first, n);
    if (!out) return;
    const auto& p = *static_cast<const Parameter*>(record->dataBlock);

    Block b{};
    // Selector 0 means no source. "Multiply" then takes 1 for that input, and the LFO takes 1 for
    // A, so an empty selector does not mute them.
    b.hasA = p.inputA != 0;
    b.hasB = p.inputB != 0;
    b.a = Q3Mod::sourceRow(*g, p.inputA) + first;
    b.b = Q3Mod::sourceRow(*g, p.inputB) + first;
    b.bipolarA = b.hasA && Q3Mod::isBipolarSource(*g, p.inputA);
    b.bipolarB = b.hasB && Q3Mod::isBipolarSource(*g, p.inputB);
    b.bipolarOut = b.bipolarA || b.bipolarB;
    b.upper = b.bipolarB ? kUpperBipolar : kUpperUnipolar;
    b.lower = b.bipolarB ? kLowerBipolar : kLowerUnipolar;
    b.e = 0.25f * g->sampleRate;
    b.m = clampFinite(b.e, 1.f, 384000.f);
    // Halves the trigger tail every 4 ms: at 48 kHz, e is 12000 and the tail halves every 48
    // values.
    b.J = std::exp2(-1.f / (0.004f * b.e));
    b.X = clampFinite(p.x / 100.f, 0.f, 1.f);
    // The corner grows with the square of X: 0.5 gives 25.01 Hz, 1 gives 100 Hz.
    const float corner = clampFinite(clampFinite(b.X * b.X * 100.f + 0.01f, 0.01f, 100.f), 1e-4f, b.m * 0.5f);
    b.K = std::exp(static_cast<float>(-kTwoPi) * corner / b.m);
    // With a bipolar input the limit spans -1..1, so X = 0.75 means 0.5. Uses the polarity of the
    // inputs, before the switch changes it for modes that do not read U.
    b.U = b.bipolarOut ? 2.f * b.X - 1.f : b.X;
    b.slewX = slewCoefficient(b.X, b.m);
    b.mode = p.mode;
    // In these modes the inputs' combined polarity does not describe the output: B only steers the
    // slew or the sampling, the sine swings both ways, and the trigger stays within 0..1.
    switch (b.mode)
    {
    case kSlewWithB:
    case kSampleHold:
        b.bipolarOut = b.bipolarA;
        break;
    case kLFO:
        b.bipolarOut = true;
        break;
    case kTriggerChance:
        b.bipolarOut = false;
        break;
    default:
        break;
    }
    // Must precede the loop, which drops the reset after its first value; otherwise the delay
    // would replay what the voice wrote before its restart.
    if (dsp.reset && b.mode == kDelay) dsp.clearDelay();
    for (int32_t i = 0; i < n; ++i)
    {
        out[first + i] = value(b, i);
        dsp.reset = false;
    }
    if (!std::isfinite(dsp.filterState)) dsp.filterState = 0.f; // a NaN input must not stick
    if (!std::isfinite(dsp.held)) dsp.held = 0.f;
    if (Parameter* own = mModule->params())
        std::atomic_ref<int32_t>(own->bipolar).store(b.bipolarOut ? 1 : 0, std::memory_order_relaxed);
}

float Quenta3_ModMathImpl::Quenta3_ModMathVoice::value(Block& b, int32_t i) noexcept
{
    const float a = b.a[i];
    const float x = b.b[i];
    switch (b.mode)
    {
    case kSum:
        return a + x + b.X;
    case kMultiply:
        return (b.hasA ? a : 1.f) * (b.hasB ? x : 1.f) * b.X;
    case kScaleWithX:
        return (a + x) * b.X;
    case kCrossfade:
        return a * (1.f - b.X) + x * b.X;
    case kSlewWithX:
        // Starts on the target, so a restarted voice does not glide from its old level.
        if (dsp.reset) dsp.filterState = a + x;
        dsp.filterState += (a + x - dsp.filterState) * b.slewX;
        return dsp.filterState;
    case kSlewWithB:
        if (dsp.reset) dsp.filterState = a;
        // B can change with every value, so the coefficient cannot be prepared per block as slewX
        // is.
        dsp.filterState += (a - dsp.filterState) * slewCoefficient(clampFinite(x * b.X, -10.f, 10.f), b.m);
        return dsp.filterState;
    case kSampleHold:
        // The detector runs first on every value to keep its state current; a random number is
        // drawn only on an edge.
        if (dsp.detector.rising(x, b.upper, b.lower) && b.X > drawShared()) dsp.held = a;
        return dsp.held;
    case kMaximumIsX:
        // A maximum is a ceiling, hence std::min: a sum of 0.9 with a limit of 0.6 gives 0.6.
        return std::min(a + x, b.U);
    case kMaximumIsB:
        return std::min(a, x * b.X);
    case kMinimumIsX:
        return std::max(a + x, b.U);
    case kMinimumIsB:
        return std::max(a, x * b.X);
    case kHighpass:
        // Tracks the low frequencies with a one-pole low-pass; the output is the input minus that.
        dsp.filterState += (a + x - dsp.filterState) * (1.f - b.K);
        return a + x - dsp.filterState;
    case kDelay:
        return dsp.delayed(a + x, b.X * b.e);
    case kLFO:
        return lfo(b, a, x);
    case kTriggerChance:
    {
        const float chance = clampFinite(a + b.X, 0.f, 1.f);
        // A chance of 1 fires without a draw.
        if (dsp.detector.rising(x, b.upper, b.lower) && (chance >= 1.f || chance > drawShared()))
        {
            // Starting at 2 holds the output at the 0.95 cap for a little over one halving, about
            // 4.3 ms, before it falls. Only the triggering value itself is 1.
            dsp.chanceState = 2.f;
            return 1.f;
        }
        dsp.chanceState *= b.J;
        return std::min(0.95f, dsp.chanceState);
    }
    default:
        return 0.f;
    }
}

float Quenta3_ModMathImpl::Quenta3_ModMathVoice::lfo(Block& b, float a, float trigger) noexcept
{
    if (dsp.detector.rising(trigger, b.upper, b.lower))
    {
        dsp.lastRestart = mModule->restartPosition();
        if (std::fabs(dsp.tablePosition - dsp.lastRestart) > 1e-5f) dsp.tablePosition = dsp.lastRestart;
    }
    // X = 0 gives about 0.025 Hz, X = 1 about 12.5 Hz.
    const float f = 110.f * Q3Mod::fastExp2(-12.106133f + 8.9645313f * b.X);
    // At most half the control rate, so a step is at most 1024 entries and one subtraction is
    // enough to wrap the next position.
    const float increment = clampFinite(f, 1e-10f, b.e * 0.5f) * kTableSize / b.e;
    float p = dsp.tablePosition;
    // Negated so that NaN also enters the repair and restarts at 0.
    if (!(p >= 0.f && p < kTableSize))
        p = std::isfinite(p) ? p - std::floor(p / kTableSize) * kTableSize : 0.f;
    // A tiny negative position can round to exactly 2048 above, which would index past the table.
    if (p >= kTableSize) p = 0.f;
    float next = p + increment;
    if (next >= kTableSize) next -= kTableSize;
    dsp.tablePosition = next;
    const float* table = sineTable();
    const int32_t index = static_cast<int32_t>(p);
    // The last entry interpolates towards entry 0, closing the cycle.
    const int32_t following = index + 1 < kTableSize ? index + 1 : 0;
    const float y = table[index] + (table[following] - table[index]) * (p - static_cast<float>(index));
    return (b.hasA ? a : 1.f) * y;
}
