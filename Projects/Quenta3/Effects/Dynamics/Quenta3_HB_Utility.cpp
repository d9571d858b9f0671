/*
 * Renders stereo blocks sample by sample in one of six modes and supplies the parameter, storage
 * and option tables behind them. Each sample passes through routing, an optional mono-bass split,
 * DC and polarity handling, a crossfade between the plain and bass paths, a 2x2 gain matrix and
 * the meter. setRamps picks targets once per block and the per-sample helpers advance them, so it
 * has to run first. A pending reset, raised by a new sample rate among others, makes the next
 * block start its ramps with length 0 and clear the filters, followers and meters on its first
 * sample.
 */
#include "Effects/Dynamics/Quenta3_HB_Utility.h"

#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

using namespace Quenta3_EffectFrame;

namespace Quenta3_HB_Utility
{

// Takes g = tan(pi * cutoff / rate). The integrator states stay untouched, so bassMono can call
// this for every sample while the cutoff glides.
void Section::setG(float g) noexcept
{
    c1 = g / ((g + k) * g + 1.f);
    c2 = (-k - g) * c1;
    c3 = g * c1;
}

float Section::tick(float x, float& band) noexcept
{
    const float u = x - s2;
    // Both increments are computed from the old s1 and s2, so neither state may be written before
    // band and low are known.
    const float d1 = c2 * s1 + c1 * u;
    const float d2 = c1 * s1 + c3 * u;
    band = s1 + d1;
    const float low = s2 + d2;
    // Each state moves by twice its increment, s1 + 2 * d1, as the trapezoidal rule asks. Storing
    // band itself here would change the filter's response.
    s1 = band + d1;
    s2 = low + d2;
    return low;
}

float meterScale(float level) noexcept
{
    // Cubing triples the result on a log scale. A cube of 1e-8 is a level near 0.00215, about
    // -53.3 dB, and three times that is the -160 floor.
    const float v = level * level * level;
    if (!(v >= 1e-8f)) return kMeterFloor; // also NaN
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const float e = static_cast<float>((bits >> 23) & 0xff);
    // Forcing the exponent bits to 127 leaves the mantissa as a float m from 1 up to, but not
    // including, 2.
    const uint32_t mantissaBits = (bits & 0x7fffff) | 0x3f800000;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    // The parabola less 2/3 runs from 1 at m = 1 to 2 at m = 2, so neighbouring octaves join
    // without a jump. Level 1 gives e = 127 and m = 1, hence -1 + 5/3 - 2/3 = 0.
    return 6.0377364f * (e - 128.f + (-m / 3.f + 2.f) * m - 2.f / 3.f);
}

// m[0] and m[1] send the left input to the left and right outputs, m[2] and m[3] do the same for
// the right input. Gain 100, pan 0, width 100 yields 1, 0, 0, 1, a plain pass-through.
void placementGains(float gain, float pan, float width, float m[4]) noexcept
{
    const float p = std::clamp(pan * 0.01f, -1.f, 1.f);
    // Width shrinks to the room left beside the pan. Pan 50 with width 100 gives w = 0.5, so a =
    // 0.5 and b = 1: the left input sits in the centre, the right input hard right.
    const float w = std::clamp(width * 0.01f, 0.f, 1.f - std::fabs(p));
    const float a = std::max(-1.f, p - w) * 0.5f + 0.5f;
    const float b = std::min(1.f, p + w) * 0.5f + 0.5f;
    auto law = [](float x) { return x * (1.829f - 0.829f * x); };
    const float g = 0.01f * gain;
    m[0] = g * law(1.f - a);
    m[1] = g * law(a);
    m[2] = g * law(1.f - b);
    m[3] = g * law(b);
}

} // namespace Quenta3_HB_Utility

using namespace Quenta3_HB_Utility;
using Voice = Quenta3_HB_UtilityImpl::Quenta3_HB_UtilityVoice;

// ---------------------------------------------------------------------------------------------
// The voice

Voice::Quenta3_HB_UtilityVoice(Quenta3_HB_UtilityImpl* module) noexcept : mModule(module)
{
}

void Voice::setSampleRate(float rate)
{
    if (!(rate > 0.f) || !std::isfinite(rate)) return;
    mRate = rate;
    const float globalRate = globals && globals->sampleRate > 0.f ? globals->sampleRate : rate;
    // 4.6051702 is ln(100), so the remaining distance falls to 1 % after 50 ms. The peak followers
    // below use the same form with 10 microseconds up and 70 ms down.
    mAutoRise = mAutoFall = std::exp(-4.6051702f / (0.05f * globalRate + 1e-10f));
    for (DcBlocker& dc : mDc)
    {
        // 62.831856 is 20 * pi, which makes this tan(pi * 20 / rate). inv has to be renewed
        // whenever g changes.
        dc.g = std::tan(62.831856f / rate);
        dc.inv = 1.f / (1.f + dc.g);
        dc.s = 0.f;
    }
    const float rc = std::clamp(rate, 1.f, 384000.f);
    // The corner is 2.5 Hz for the mean square and 4 Hz for the meter smoothing, capped at half
    // the rate.
    const float rms = 1.f - std::exp(-2.f * std::numbers::pi_v<float> * std::min(rc / 2.f, 2.5f) / rc);
    const float smooth = 1.f - std::exp(-2.f * std::numbers::pi_v<float> * std::min(rc / 2.f, 4.f) / rc);
    for (int32_t side = 0; side < 2; ++side)
    {
        mPeak[side].rise = std::exp(-4.6051702f / (0.00001f * rate + 1e-10f));
        mPeak[side].fall = std::exp(-4.6051702f / (0.07f * rate + 1e-10f));
        mRms[side].c = rms;
        mSmooth[side].c = smooth;
    }
    mReset = true;
}

void Voice::clearState() noexcept
{
    // The meters belong to the module, so a reset in one voice drops the reading for every voice
    // that shares it.
    mModule->setMeter(0, kMeterFloor);
    mModule->setMeter(1, kMeterFloor);
    for (int32_t side = 0; side < 2; ++side)
    {
        mDc[side].s = 0.f;
        mHigh[side].clear();
        mLow[side][0].clear();
        mLow[side][1].clear();
        mPeak[side].state = mRms[side].state = 1e-10f;
        mSmooth[side].state = kMeterFloor;
    }
    mAutoLevel = 1e-10f;
    // In bass mono this leaves the blend stopped at 0, away from its goal of 1. The next setRamps
    // notices that and fades the bass path in.
    mBlend.value = mBlend.step = 0.f;
    mGain.finish();
    mPan.finish();
    mWidth.finish();
    mMid.finish();
    mSide.finish();
}

void Voice::setRamps(const Data& p, int32_t n) noexcept
{
    // Gain 0 becomes 100, or 400 with boost, and placementGains later scales by 0.01. The 0 used
    // outside gain mode is not heard, because placeAndRoute passes a fixed 100 there.
    const float gain = p.mode == kModeGain ? (finiteOr(p.gain, 0.f) + 100.f) * (p.boost == 1 ? 4.f : 1.f) *
                                                 (p.mute ? 0.f : 1.f)
                                           : 0.f;
    const int32_t count = mReset ? 0 : n;
    mGain.setTarget(gain, count);
    mPan.setTarget(finiteOr(p.pan, 0.f), count);
    mWidth.setTarget(finiteOr(p.width, 100.f), count);
    mMid.setTarget((finiteOr(p.midGain, 0.f) + 100.f) * 0.01f, count);
    mSide.setTarget((finiteOr(p.sideGain, 0.f) + 100.f) * 0.01f, count);
    mCutoff.setTarget(std::clamp(finiteOr(p.monoCutoff, 120.f), 20.f, 500.f), count);
    // the blend runs linearly over 20 blocks of this length toward a changed target
    const float blend = p.mode == kModeBassMono ? 1.f : 0.f;
    if (mReset)
        mBlend.jump(blend);
    else if (blend != mBlend.target || (mBlend.step == 0.f && mBlend.value != blend))
    {
        mBlend.target = blend;
        // The step starts from the current value, so a mode change in mid-fade does not jump. With
        // n = 64, going from 0.5 back to 0 takes steps of -0.5 / 1280.
        mBlend.step = (blend - mBlend.value) / (20.f * static_cast<float>(n));
    }
}

void Voice::placeAndRoute(const Data& p, float& l, float& r, float m[4]) noexcept
{
    const float gain = p.mode == kModeGain ? mGain.advance() : 100.f;
    const bool stereo = p.mode == kModeStereo;
    const float pan = stereo ? mPan.advance() : 0.f;
    const float width = stereo ? mWidth.advance() : 100.f;
    placementGains(gain, pan, width, m);
    if (stereo)
    {
        switch (p.stereo)
        {
        case kRL:
            std::swap(l, r);
            break;
        case kLRtoMS:
        case kMStoLR:
        {
            const float sum = (l + r) / 2.f, difference = (l - r) / 2.f;
            l = sum, r = difference;
            break;
        }
        case kMSAuto:
        {
            const float d = std::fabs(l - r);
            // Maps the channel difference to 0..1: up to 0.0001 counts as mono, 0.0501 and above
            // as full stereo, and 0.0251 gives 0.5. The smoothed amount then fades from left/right
            // to mid/side.
            const float amount = d <= 0.0001f ? 0.f : d >= 0.0501f ? 1.f : (d - 0.0001f) / 0.05f;
            mAutoLevel = (mAutoLevel - amount) * (amount > mAutoLevel ? mAutoRise : mAutoFall) + amount;
            const float e = mAutoLevel, sum = (l + r) / 2.f, difference = (l - r) / 2.f;
            l = (1.f - e) * l + e * sum;
            r = (1.f - e) * r + e * difference;
            break;
        }
        default:
            break;
        }
    }
    else if (p.mode == kModeMidSide)
    {
        const float gm = mMid.advance(), gs = mSide.advance();
        // Flipping the left channel before the mid is taken swaps the roles: for l = r = 1 the mid
        // becomes 0, and the shared content is now scaled by the side gain.
        if (p.midToSide) l = -l;
        const float mid = (l + r) / 2.f;
        const float left = gm * mid + gs * (l - mid);
        r = gm * mid + gs * (r - mid);
        l = left;
    }
}

void Voice::bassMono(const Data& p, float l, float r, float& outL, float& outR) noexcept
{
    // Recomputed per sample because the cutoff ramps. Its cap of 500 Hz keeps the tangent's
    // argument below pi / 2 at rates above 1000 Hz.
    const float g = std::tan(std::numbers::pi_v<float> * mCutoff.advance() / mRate);
    for (int32_t side = 0; side < 2; ++side)
    {
        mHigh[side].setG(g);
        mLow[side][0].setG(g);
    }
    const float source = p.monoSource == 0 ? l : p.monoSource == 1 ? r : (l + r) / 2.f;
    // the two lowpass sections in series: 24 dB per octave
    const float low = mLow[1][0].lowPass(mLow[0][0].lowPass(source));
    outL = low + mHigh[0].highPass(l);
    outR = low + mHigh[1].highPass(r);
}

void Voice::meter(float left, float right, bool peak) noexcept
{
    const float out[2] = {left, right};
    for (int32_t side = 0; side < 2; ++side)
    {
        // Only the chosen detector runs; the other holds its state. Smoothing comes after
        // meterScale, so it acts on the log scale rather than on the level.
        const float level = peak ? mPeak[side].process(std::fabs(out[side]))
                                 : std::sqrt(mRms[side].process(out[side] * out[side]));
        mModule->raiseMeter(side, mSmooth[side].process(meterScale(level)));
    }
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    const float rate = globals->sampleRate;
    if (!(rate > 0.f) || !std::isfinite(rate)) return; // the output keeps what the grid holds
    // Has to precede setRamps, which reads the mReset flag that setSampleRate raises.
    if (rate != mRate) setSampleRate(rate);
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n;
    setRamps(p, n);
    const bool peak = p.mode == kModeMeter && p.meterMode == 0;
    int32_t trigger = -1;
    if (mModule->triggerSource() != 0 && mArmed && mModule->onVoiceGrid())
        trigger = findTriggerSample(globals, mModule->triggerSource(), start, count, true);
    // Cleared whether or not a trigger was found, so only the first block rendered after start()
    // is searched.
    mArmed = false;
    for (int32_t i = 0; i < n; ++i)
    {
        if (i == trigger || (i == 0 && mReset)) clearState();
        // The filters keep running after bass mono is left, until the fade out ends and the step
        // returns to 0.
        const bool highBand = p.mode == kModeBassMono || mBlend.step != 0.f;
        float m[4];
        float l = io.inL[i], r = io.inR[i];
        placeAndRoute(p, l, r, m);
        float bassL = 0.f, bassR = 0.f;
        if (highBand) bassMono(p, l, r, bassL, bassR);
        if (p.mode == kModeSignal)
        {
            if (p.dcBlock) l = mDc[0].process(l), r = mDc[1].process(r);
            if (p.invert) l = -l, r = -r;
        }
        mBlend.value += mBlend.step;
        // The step rarely lands exactly on the target, so crossing it counts as arrival. The sign
        // of the step decides which side is past the end.
        if ((mBlend.step > 0.f && mBlend.value >= mBlend.target) ||
            (mBlend.step < 0.f && mBlend.value <= mBlend.target))
            mBlend.jump(mBlend.target);
        const float beta = mBlend.value;
        const float left = (1.f - beta) * l + beta * bassL, right = (1.f - beta) * r + beta * bassR;
        const float outL = m[0] * left + m[2] * right, outR = m[1] * left + m[3] * right;
        meter(outL, outR, peak);
        io.outL[i] = outL;
        io.outR[i] = outR;
    }
    // Lowered only after the loop, which tests it at i = 0. The early returns above leave a
    // pending reset in place for the next block.
    mReset = false;
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_HB_UtilityImpl::Quenta3_HB_UtilityImpl(HB_AudioMan* owner, const char* name, int32_t onVoiceGrid)
    : HB_AudioObjectTmpl(owner, name), mOnVoiceGrid(onVoiceGrid)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

void Quenta3_HB_UtilityImpl::init()
{
    HB_AudioObjectTmpl::init();
    // Without an engine the source stays 0, which processBlock takes as having no trigger to look
    // for.
    if (HB_AudioMan* engine = getOwner()) mTriggerSource = engine->findModulationSource("Trigger");
}

// The subtraction relies on kMeterL and kMeterR being adjacent in the enum, mapping 14 and 15 to 0
// and 1.
void* Quenta3_HB_UtilityImpl::getParameterPointer(int32_t index)
{
    // the display reads the meters as plain reals (lock-free atomics of the same layout)
    if (index == kMeterL || index == kMeterR) return reinterpret_cast<float*>(&mMeter[index - kMeterL]);
    return HB_AudioObjectTmpl::getParameterPointer(index);
}

void Quenta3_HB_UtilityImpl::decayMeters() noexcept
{
    // On the meter's tripled scale, 0.3 is about 0.1 dB of level.
    for (auto& m : mMeter)
        m.store(m.load(std::memory_order_relaxed) - 0.3f, std::memory_order_relaxed);
}

// Keeps the maximum, so with several voices the loudest one shows. Only decayMeters or setMeter
// can bring the value down.
void Quenta3_HB_UtilityImpl::raiseMeter(int32_t side, float value) noexcept
{
    if (value > mMeter[side].load(std::memory_order_relaxed))
        mMeter[side].store(value, std::memory_order_relaxed);
}

// Rows follow the Parameter enum. The upper limit of a named choice must stay one below its count
// in optionNames, as with mode 0..5 and six names.
const HB_parameter* Quenta3_HB_UtilityImpl::parameterTable()
{
    constexpr uint32_t kReal = 0xf, kChoice = 0x4;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("mode", "Utility Mode", k_int, kUnitGeneric, 0, 5, 0).withFlags(0xe0004),
        HB_parameter("gain", "Gain", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("boost", "Boost", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("mute", "Mute", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("pan", "Pan", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("width", "Width", k_float, kUnitGeneric, 0, 100, 100).withFlags(kReal),
        HB_parameter("stereo", "Stereo Mode", k_int, kUnitGeneric, 0, 4, 0).withFlags(kChoice),
        HB_parameter("midG", "Mid Gain", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("sideG", "Side Gain", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("m2s", "push Mid to Side", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("monoCut", "Mono Cutoff", k_float, kUnitHertz, 20, 500, 120).withFlags(0x7),
        HB_parameter("monoSrc", "Mono Source", k_int, kUnitGeneric, 0, 2, 2).withFlags(kChoice),
        HB_parameter("dcBlock", "DC Block", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("invert", "Invert", k_int, kUnitGeneric, 0, 1, 0).withFlags(kChoice),
        HB_parameter("meterL", "Input Meter Left", k_meter, kUnitGeneric, -160, 0, 1).withFlags(0),
        HB_parameter("meterR", "Input Meter Right", k_meter, kUnitGeneric, -160, 0, 1).withFlags(0),
        HB_parameter("mVal", "Meter Mode", k_int, kUnitGeneric, 0, 1, 1).withFlags(0),
    };
    return table;
}

// -1 marks the two meters, which have no field in Data. The index goes straight into the array, so
// it must be 0 to 16.
int32_t Quenta3_HB_UtilityImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {offsetof(Data, mode),
                                                     offsetof(Data, gain),
                                                     offsetof(Data, boost),
                                                     offsetof(Data, mute),
                                                     offsetof(Data, pan),
                                                     offsetof(Data, width),
                                                     offsetof(Data, stereo),
                                                     offsetof(Data, midGain),
                                                     offsetof(Data, sideGain),
                                                     offsetof(Data, midToSide),
                                                     offsetof(Data, monoCutoff),
                                                     offsetof(Data, monoSource),
                                                     offsetof(Data, dcBlock),
                                                     offsetof(Data, invert),
                                                     -1,
                                                     -1,
                                                     offsetof(Data, meterMode)};
    return kOffsets[index];
}

// Returns the number of names and points *names at static storage. For other parameters it returns
// 0 and leaves *names unwritten, so callers must check the count first.
int32_t Quenta3_HB_UtilityImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kModes[kNumModes] = {"Gain",      "Stereo", "Mid Side",
                                                    "Bass Mono", "Signal", "Meter"};
    static constexpr HB_Name32 kBoosts[2] = {"Off", "+12 dB"};
    static constexpr HB_Name32 kStereos[kNumStereoModes] = {"LR", "RL", "LR > MS", "MS > LR", "MS auto"};
    static constexpr HB_Name32 kSources[3] = {"L", "R", "Sum"};
    static constexpr HB_Name32 kMeters[2] = {"Peak", "RMS"};
    switch (index)
    {
    case kMode:
        return *names = kModes, kNumModes;
    case kBoost:
        return *names = kBoosts, 2;
    case kStereo:
        return *names = kStereos, kNumStereoModes;
    case kMonoSource:
        return *names = kSources, 3;
    case kMeterMode:
        return *names = kMeters, 2;
    default:
        return 0;
    }
}
