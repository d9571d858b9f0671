/*
 * Renders an eight-tap delay and describes its parameters to the host. For each block the voice
 * reads the settings, sets ramps for tap times and loop gains, and lets routeFrame send every
 * frame through the taps, where a sample is filtered, written and read back. The wet sum is then
 * narrowed by the width and mixed with a copy of the input. Reset, panic and a tail that has died
 * each clear part of the same state. The module half maps parameter indices to table entries,
 * storage places and texts, and these have to agree on one order.
 */
#include "Effects/Delay/Quenta3_Delay8Tap.h"

#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using namespace Quenta3_EffectFrame;
using namespace Quenta3_Delay8Tap;
using Voice = Quenta3_Delay8TapImpl::Quenta3_Delay8TapVoice;

namespace Quenta3_Delay8Tap
{

float loopGain(float tapSeconds, float feedback) noexcept
{
    // The feedback sets a decay time, not a gain: the loop falls by 60 dB in w seconds. Feedback
    // 0.5 gives 10 s, and a tap of 0.5 s then gets 10^-0.15 = 0.71. Taps of different length so
    // fade equally fast.
    const float w = 20.f * std::fabs(feedback);
    // Feedback near 0 would divide by 0; the negated test also catches a value that is not a
    // number.
    if (!(w > 1e-9f)) return 0.f;
    const float g = std::pow(10.f, -3.f * tapSeconds / w);
    return feedback < 0.f ? -g : g;
}

} // namespace Quenta3_Delay8Tap

namespace
{

// Percent to 0..1, or to -1..1 with lo = -1; a value that is not finite becomes 0.
float unitOf(float v, float lo = 0.f) noexcept
{
    return std::clamp(finiteOr(v, 0.f) / 100.f, lo, 1.f);
}

} // namespace

Voice::Quenta3_Delay8TapVoice(Quenta3_Delay8TapImpl*) noexcept
{
    std::memset(mDry, 0, sizeof(mDry));
}

void Voice::attach(globalData*)
{
    for (HB_SampleDelay& line : mLines)
        line.clear();
    for (int32_t k = 0; k < kTaps; ++k)
    {
        mTime[k].jump(0.f);
        mLoopGain[k].jump(0.f);
    }
    // Makes the next block take over its times and gains at once instead of ramping up from the
    // zeros set here.
    mFirstBlock = true;
}

void Voice::tapTimes(const Data& p, float* seconds) const noexcept
{
    const double bpm = globals ? globals->tempo : 120.0;
    for (int32_t k = 0; k < kTaps; ++k)
    {
        const float ms = static_cast<float>(Quenta3_DelayWrap::tempoMilliseconds(p.tempo[k], bpm));
        const float ratio = std::exp2(std::clamp(finiteOr(p.ratio[k], 0.f), -100.f, 100.f) / 100.f);
        // Dividing by the ratio means that +100 halves the time and -100 doubles it: 500 ms
        // becomes 250 ms or 1 s. The lower limit applies before the division and keeps the time
        // above 0.
        seconds[k] = std::max(1e-4f, ms / 1000.f) / ratio;
    }
}

void Voice::setTapFilters(float lowPass, float highPass) noexcept
{
    // An exponential scale: 0..100 covers 40 Hz to 20 kHz here and 35 Hz to 20 kHz for the
    // high-pass.
    mLowCoefficients.set(SvfCoefficients::prewarp(40.f * std::pow(500.f, unitOf(lowPass)), mRate), 1.2f);
    mHighCoefficients.set(SvfCoefficients::prewarp(35.f * std::pow(571.4286f, unitOf(highPass)), mRate),
                          1.2f);
}

void Voice::clearMemory() noexcept
{
    for (HB_SampleDelay& line : mLines)
        line.clear();
    clearLoop();
}

// Clears everything that circulates except the lines themselves, so it is enough once a drain has
// filled them with zeros.
void Voice::clearLoop() noexcept
{
    for (int32_t k = 0; k < kTaps; ++k)
    {
        mHigh[k].clear();
        mLow[k].clear();
        mFrame.memory[k] = 0.f;
    }
    mResidue.cleared();
    mDrain = 0;
}

// A tail that died cycles at the smallest floats: silent input drains it, the lines taking +0 for
// a whole ring rather than a 16 MB clear in one block; new input stops the drain.
bool Voice::drainsDiedTail(int32_t n) noexcept
{
    // While a drain runs, the residue is not asked again; the count alone decides when it ends.
    if (mDrain == 0 && !mResidue.hasDied(kLineSize)) return false;
    // Reads mDry, so processBlock has to copy the input first.
    if (!Quenta3_TailResidue::silent(mDry[0], mDry[1], n))
        mDrain = 0;
    else if (mDrain == 0)
        mDrain = kLineSize;
    return mDrain > 0;
}

// Reset (p given: filters from its settings) or panic clear (p null).
void Voice::clearState(const Data* p) noexcept
{
    clearMemory();
    float seconds[kTaps]{};
    // The record's own data block goes before the owner's. With neither, the times stay 0.
    const void* block = record && record->dataBlock ? record->dataBlock
                        : owner                     ? owner->getDataBlock()
                                                    : nullptr;
    if (block) tapTimes(*static_cast<const Data*>(block), seconds);
    for (int32_t k = 0; k < kTaps; ++k)
    {
        mTime[k].jump(0.f);
        mLoopGain[k].jump(0.f);
        // Puts the smoother at rest on the tap time, so the delay does not sweep up from 0, which
        // would be heard as a pitch glide.
        mSmooth[k] = SvfState{0.f, seconds[k]};
    }
    if (p)
    {
        mSmoothing.set(SvfCoefficients::prewarp(10.f, mRate), 2.f);
        setTapFilters(p->lowPass, p->highPass);
        mFirstBlock = true;
    }
    else
        mPanic.dryWet.jump(0.f);
}

void Voice::reset() noexcept
{
    const float rate = globals ? globals->sampleRate : 0.f;
    // Without a usable rate nothing is changed, not even the old state.
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    mRate = rate;
    const void* block = record && record->dataBlock ? record->dataBlock
                        : owner                     ? owner->getDataBlock()
                                                    : nullptr;
    Data defaults{};
    // A zeroed block would put the low-pass at 40 Hz; 100 opens it fully.
    defaults.lowPass = 100.f;
    clearState(block ? static_cast<const Data*>(block) : &defaults);
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    const float rate = globals->sampleRate;
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    // Line contents and filter coefficients belong to one rate, so a new rate starts from silence.
    if (rate != mRate) reset();
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n;

    // Comes before the dry/wet target is set, because the clear jumps that ramp to 0.
    if (mPanic.startBlock(p.panic, mRate)) clearState(nullptr);
    const float width = unitOf(p.width);
    const float feedback = unitOf(p.feedback, -1.f);
    mPanic.dryWet.setTarget(unitOf(p.dryWet), n);
    for (int32_t i = 0; i < n; ++i)
    {
        // Keeps the input for the mix at the end, and keeps values that are not finite out of the
        // loops, where they would circulate.
        mDry[0][i] = finiteOr(io.inL[i], 0.f);
        mDry[1][i] = finiteOr(io.inR[i], 0.f);
    }
    const bool draining = drainsDiedTail(n);
    float seconds[kTaps];
    tapTimes(p, seconds);
    bool on[kTaps];
    float left[kTaps], right[kTaps];
    for (int32_t k = 0; k < kTaps; ++k)
    {
        on[k] = p.on[k] != 0;
        const float level = unitOf(p.gain[k]);
        // Width scales the pan positions too: at 0 all taps sit in the middle.
        const float d = std::clamp(std::clamp(finiteOr(p.pan[k], 0.f) / 100.f, -1.f, 1.f) * width, -1.f, 1.f);
        // Equal-power pan: the squares of both sides add up to the squared level, and the middle
        // gives 0.707 to each.
        left[k] = std::sqrt((1.f - d) / 2.f) * level;
        right[k] = std::sqrt((1.f + d) / 2.f) * level;
        const int32_t ramp = mFirstBlock ? 0 : n;
        mTime[k].setTarget(seconds[k], ramp);
        mLoopGain[k].setTarget(loopGain(seconds[k], feedback), ramp);
        if (mFirstBlock) mSmooth[k] = SvfState{0.f, seconds[k]};
    }
    mFirstBlock = false;
    const int32_t routing = std::clamp(p.routingMode, 0, kNumRoutings - 1);

    float wetL[kBlockSamples], wetR[kBlockSamples];
    for (int32_t i = 0; i < n; ++i)
    {
        float gains[kTaps], times[kTaps];
        for (int32_t k = 0; k < kTaps; ++k)
        {
            // The ramp is smoothed once more by a low-pass, so that a jump in tempo bends the
            // delay gradually. The lower limit keeps the time positive.
            times[k] = std::max(1e-7f, mSmooth[k].lowPass(mSmoothing, mTime[k].advance()));
            gains[k] = mLoopGain[k].advance();
        }
        // The taps are fed with the sum of both channels; stereo arises only from the pan gains
        // below.
        routeFrame(routing, mDry[0][i] + mDry[1][i], on, gains, mFrame,
                   [&](int32_t k, float x)
                   {
                       x = mLow[k].lowPass(mLowCoefficients, mHigh[k].highPass(mHighCoefficients, x));
                       // During a drain the line takes zeros, while the read below still plays
                       // what is left in it.
                       const float written = draining ? 0.f : x;
                       mResidue.note(written);
                       mLines[k].write(written);
                       return mLines[k].readLinear(times[k] * mRate);
                   });
        float l = 0.f, r = 0.f;
        for (int32_t k = 0; k < kTaps; ++k)
        {
            l += left[k] * mFrame.out[k];
            r += right[k] * mFrame.out[k];
        }
        wetL[i] = l;
        wetR[i] = r;
    }
    for (int32_t k = 0; k < kTaps; ++k)
    {
        mTime[k].finish();
        mLoopGain[k].finish();
        // The filter states count as well as the written samples, so the tail is judged by all
        // that still circulates.
        for (float state : {mHigh[k].ic1, mHigh[k].ic2, mLow[k].ic1, mLow[k].ic2})
            mResidue.note(state);
    }
    mResidue.finishBlock(n);
    if (draining)
    {
        // The minimum lets the count end at exactly 0, which the next test relies on.
        mDrain -= std::min(mDrain, n);
        if (mDrain == 0) clearLoop(); // the lines hold +0 throughout
    }
    // New filter settings take effect from the next block; the first ones come from reset.
    setTapFilters(p.lowPass, p.highPass);
    for (int32_t i = 0; i < n; ++i)
    {
        // Blends each side towards the mean: with left 1, right 0 and width 0.5, mono is 0.25 and
        // the result 0.75 and 0.25. Width 1 changes nothing, width 0 gives the same signal on both
        // sides.
        const float mono = (wetL[i] + wetR[i]) * (1.f - width) / 2.f;
        wetL[i] = wetL[i] * width + mono;
        wetR[i] = wetR[i] * width + mono;
    }
    mPanic.mix(io, mDry[0], mDry[1], wetL, wetR);
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_Delay8TapImpl::Quenta3_Delay8TapImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

namespace
{

// The order of the entries is the parameter index, so it has to match the constants that
// storageOffset, optionNames and getValueString compare against. Moving an entry here means moving
// it there.
std::vector<HB_parameter> buildTable()
{
    constexpr float kTempoDefaults[kTaps] = {6, 5, 4, 3, 4, 4, 4, 4};
    std::vector<HB_parameter> t;
    t.reserve(kNumParams);
    auto family = [&](const char* shortStem, const char* longStem, uint32_t type, int32_t unit, float lo,
                      float hi, const float* defaults, float fallback, uint32_t flags, uint32_t firstExtra)
    {
        for (int32_t k = 0; k < kTaps; ++k)
        {
            const std::string s = shortStem + std::to_string(k + 1);
            const std::string l = std::string(longStem) + " " + std::to_string(k + 1);
            // Without a list of defaults all eight taps share the fallback; firstExtra goes only
            // to the first tap of the family.
            t.push_back(
                HB_parameter(s.c_str(), l.c_str(), type, unit, lo, hi, defaults ? defaults[k] : fallback)
                    .withFlags(flags | (k == 0 ? firstExtra : 0u)));
        }
    };
    family("tpSync", "Tempo", k_int, kUnitGeneric, -2, 22, kTempoDefaults, 0, 0x4, 0xe0000);
    family("ratio", "Ratio", k_float, kUnitCustom, -100, 100, nullptr, 0, 0xf, 0);
    family("pan", "Pan", k_float, kUnitGeneric, -100, 100, nullptr, 0, 0xf, 0);
    family("gain", "Gain", k_float, kUnitGeneric, 0, 100, nullptr, 50, 0xf, 0);
    t.push_back(HB_parameter("lPass", "Low Pass", k_float, kUnitCustom, 0, 100, 100).withFlags(0xf));
    t.push_back(HB_parameter("hPass", "High Pass", k_float, kUnitCustom, 0, 100, 0).withFlags(0xf));
    t.push_back(HB_parameter("drywet", "Dry/Wet Mix", k_float, kUnitMix, 0, 100, 50).withFlags(0xf));
    t.push_back(HB_parameter("width", "Width", k_float, kUnitGeneric, 0, 100, 100).withFlags(0xf));
    t.push_back(HB_parameter("fdbck", "Feedback", k_float, kUnitGeneric, -100, 100, 0).withFlags(0xf));
    t.push_back(HB_parameter("rMode", "Routing Mode", k_int, kUnitGeneric, 0, 2, 0).withFlags(0x4));
    t.push_back(HB_parameter("panic", "Panic", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4));
    constexpr float kOnDefaults[kTaps] = {1, 1, 1, 1, 0, 0, 0, 0};
    for (int32_t k = 0; k < kTaps; ++k)
    {
        const std::string s = "on" + std::to_string(k + 1);
        const std::string l = "Tap " + std::to_string(k + 1) + " On/Off";
        t.push_back(
            HB_parameter(s.c_str(), l.c_str(), k_int, kUnitGeneric, 0, 1, kOnDefaults[k]).withFlags(0x4));
    }
    return t;
}

} // namespace

const HB_parameter* Quenta3_Delay8TapImpl::parameterTable()
{
    // built once, on first use (the main thread asks first)
    static const std::vector<HB_parameter> table = buildTable();
    // The table is never changed after it is built, so the pointer stays valid.
    return table.data();
}

// Relies on ascending index ranges: each test assumes the earlier ones have failed. Every setting
// takes four bytes, so kRatio1 + 2 lands 8 bytes after the start of ratio.
int32_t Quenta3_Delay8TapImpl::storageOffset(int32_t index) noexcept
{
    constexpr int32_t kWord = 4;
    if (index < kRatio1) return int32_t(offsetof(Data, tempo)) + kWord * (index - kTempo1);
    if (index < kPan1) return int32_t(offsetof(Data, ratio)) + kWord * (index - kRatio1);
    if (index < kGain1) return int32_t(offsetof(Data, pan)) + kWord * (index - kPan1);
    if (index < kLowPass) return int32_t(offsetof(Data, gain)) + kWord * (index - kGain1);
    // Comes before the switch, whose default would otherwise map the on/off switches to panic.
    if (index >= kOn1) return int32_t(offsetof(Data, on)) + kWord * (index - kOn1);
    switch (index)
    {
    case kLowPass:
        return offsetof(Data, lowPass);
    case kHighPass:
        return offsetof(Data, highPass);
    case kDryWet:
        return offsetof(Data, dryWet);
    case kWidth:
        return offsetof(Data, width);
    case kFeedback:
        return offsetof(Data, feedback);
    case kRoutingMode:
        return offsetof(Data, routingMode);
    default:
        return offsetof(Data, panic);
    }
}

// Returns the number of names; with 0 the parameter has no list and names is left as it was.
int32_t Quenta3_Delay8TapImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kRoutings[kNumRoutings] = {"Parallel", "Series", "FourFour"};
    static constexpr HB_Name32 kPanicNames[2] = {"", ""};
    if (index >= kTempo1 && index < kRatio1)
    {
        *names = Quenta3_DelayWrap::tempoNames();
        return Quenta3_DelayWrap::kNumTempoNames;
    }
    if (index == kRoutingMode)
    {
        *names = kRoutings;
        return kNumRoutings;
    }
    if (index == kPanic)
    {
        *names = kPanicNames;
        return 2;
    }
    return 0;
}

HB_ValueToString::ValueString Quenta3_Delay8TapImpl::getValueString(int32_t index, HB_ParamValue value)
{
    const float v = value.toFloat();
    if (index >= kRatio1 && index < kPan1) return Quenta3_DelayWrap::ratioText(v);
    if (index == kLowPass)
        return HB_ValueToString::HertzConverter().convertFloat(40.f * std::pow(550.f, v / 100.f), 0);
    // Has to follow the high-pass scale in setTapFilters, or the shown frequency would differ from
    // the heard one; 50 reads as about 837 Hz.
    if (index == kHighPass)
        return HB_ValueToString::HertzConverter().convertFloat(35.f * std::pow(571.4286f, v / 100.f), 0);
    // Parameters without a text of their own get a default-constructed value.
    return HB_ValueToString::ValueString();
}
