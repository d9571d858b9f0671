/*
 * Renders trains of short filtered impulses, with optional noise, and adds them to a stereo
 * signal. processBlock turns the parameter block into Settings for the call, prepares the filters
 * and walks the control values, four samples to each. A gate event or checkTrigger sets the
 * countdown to zero; emit then fires an impulse and sets the countdown to the next, and excite
 * writes it into a channel's filter state. The countdown and the emitted count are the train's
 * shared state. reinitialise must come before setFilters, since cutoffs are worked out from the
 * rate it stores.
 */
#include "Oscillator/Quenta3_Exciter.h"
#include "Oscillator/Q3O_ModulationRead.h"

#include "DSP/HB_FastRandom.h"
#include "Effects/Frame/Quenta3_EffectFrame.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

using namespace Quenta3_Exciter;
using Voice = Quenta3_ExciterImpl::Quenta3_ExciterVoice;

namespace
{

constexpr float kExciterPi = std::numbers::pi_v<float>;
constexpr int32_t kSeeds = 42;

// One random state pair per voice number (mod 42): any distinct values serve.
constexpr uint32_t seedA(int32_t k) noexcept
{
    // The product is taken before the exclusive or, and unsigned arithmetic wraps, so large
    // multiples are well defined.
    return 0x9E3779B9u * static_cast<uint32_t>(k + 1) ^ 0x5BD1E995u;
}
constexpr uint32_t seedB(int32_t k) noexcept
{
    return 0x85EBCA6Bu * static_cast<uint32_t>(k + 7) + 0x27D4EB2Fu;
}

using Q3O::finiteOr;

// No global data reads as no modulation.
float exciterModAt(const globalData* g, int32_t row, int32_t q) noexcept
{
    return g != nullptr ? Q3O::modAt(*g, row, q) : 0.f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

int32_t Quenta3_Exciter::impulseCount(float nImp) noexcept
{
    // A value that is not a number fails the comparison and counts as 0. For 50: 0.5 * 2^1.5 *
    // 15.875 + 1 is about 23.45, so the train has 23 impulses.
    const double v = nImp > 0.f ? std::min(static_cast<double>(nImp), 100.0) : 0.0;
    return std::max(1, static_cast<int32_t>(std::floor(v * 0.01 * std::exp2(0.03 * v) * 15.875 + 1.0)));
}

// Stores the rate and drops the ringing, but leaves the coefficients alone: set has to follow
// before a new rate shapes the sound.
void Filter::setRate(float rate) noexcept
{
    sampleRate = rate;
    invSampleRate = 1.f / rate;
    clear();
}

void Filter::setG(float gain, float damping, float mix0, float mix1, float mix2) noexcept
{
    // Precomputes the solved feedback loop so that a step needs no division. The state is not
    // touched, so settings can change while the filter rings.
    g = gain;
    k = damping;
    a1 = 1.f / ((g + k) * g + 1.f);
    a2 = g * a1;
    a3 = g * a2;
    m0 = mix0;
    m1 = mix1;
    m2 = mix2;
}

void Filter::set(float cutoff, float damping, float mix0, float mix1, float mix2) noexcept
{
    const float angle = kExciterPi * cutoff * invSampleRate;
    // The bound lies just under pi/2, where the tangent runs to infinity. A cutoff of exactly half
    // the rate gives pi/2 and takes the branch below.
    if (angle < 1.5707f)
    {
        setG(std::tan(angle), damping, mix0, mix1, mix2);
        return;
    }
    // at half the rate g is infinite: the limit passes the input to the low output exactly
    // (a finite g there would leave a slowly decaying ring at half the rate)
    setG(1.f, damping, mix0, mix1, mix2);
    // With these three values the band output is 0 and the low output is the input, whatever the
    // state holds. The smoothing stage relies on this as its bypass.
    a1 = 0.f;
    a2 = 0.f;
    a3 = 1.f;
}

// Advances the same two states as a full step but skips the output mix. With input 0 it lets the
// stored state ring out, which is how an impulse sounds after excite.
float Filter::lowOf(float x) noexcept
{
    const float d = x - ic2eq;
    const float band = a1 * ic1eq + a2 * d;
    const float low = ic2eq + a2 * ic1eq + a3 * d;
    ic1eq = 2.f * band - ic1eq;
    ic2eq = 2.f * low - ic2eq;
    return low;
}

// ---------------------------------------------------------------------------------------------
// The voice

struct Voice::Settings
{
    // Everything derived from the parameters for one processBlock call. The trigger pointer refers
    // to the global modulation rows, so a Settings must not outlive the call.
    float rate, nyquist;
    float impulseFrequency, impulseDamping, smoothCutoff, shelfGain, shelfA;
    float impulseTarget, noiseTarget;
    float highCutoff, lowCutoff;
    int32_t count;        // impulses per train
    double power, q;      // the level curve across the train
    int32_t interval;     // base spacing in samples
    const float* trigger; // the selected source's control values, or null
    int32_t triggerRow;
};

Voice::Quenta3_ExciterVoice(Quenta3_ExciterImpl* module) noexcept : mModule(module)
{
    // The module hands out rising numbers, so voices start from different random states; numbers
    // 42 apart share a sequence.
    const int32_t k = module != nullptr ? module->nextVoiceNumber() : 0;
    mW = seedA(k % kSeeds);
    mV = seedB((k + 1) % kSeeds);
}

void Voice::attach(globalData*)
{
    // Only marks the work: rate and gain targets are known once processBlock has built its
    // Settings.
    mReinit = true;
}

void Voice::reset() noexcept
{
    mReinit = true;
    mStartUp = true; // a start-over waits for the trigger as a new voice does
    mUntilNext = -1;
    mEmitted = 0;
}

void Voice::event(int32_t id, float, float) noexcept
{
    // Other events leave a running train alone. For these two, a countdown of 0 with nothing
    // emitted makes the next rendered sample fire the first impulse, without the gain jump and
    // noise filter clearing of startTrain.
    if (id != 1 && id != 3) return;
    mUntilNext = 0;
    mEmitted = 0;
}

float Voice::draw() noexcept
{
    // Advances both state words. Noise, jitter and stereo placement share this one sequence, so
    // adding or removing a draw changes all that follows it.
    return HB_FastRandom::toUnit(HB_FastRandom::step(mW, mV));
}

Voice::Settings Voice::settings(const Data& p, int32_t start, int32_t count) const noexcept
{
    Settings s{};
    s.rate = globals->sampleRate;
    s.nyquist = s.rate * 0.5f;
    const float stiff = std::clamp(finiteOr(p.stiff, 50.f), 0.f, 100.f);
    // Reads the last control value this call covers: start 0 and count 4 give index 15. The gains
    // then ramp towards it across the call.
    const float source = exciterModAt(globals, p.volMS, (start + count) * 4 - 1);
    // Depth scales the source before the percent conversion: volume 50, depth 50 and source 0.5
    // give 75, so 0.75.
    float level = std::clamp((source * finiteOr(p.volMD, 0.f) + finiteOr(p.volume, 0.f)) * 0.01f, 0.f, 1.f);
    // Two exponential pieces that meet at stiffness 50: 0 gives 2 Hz, 50 about 484 Hz and 100
    // gives 8192 Hz.
    s.impulseFrequency =
        stiff <= 50.f ? std::exp2(0.1584f * stiff + 1.f) : std::exp2(0.0816f * (stiff - 50.f) + 8.92f);
    if (s.impulseFrequency >= s.nyquist) s.impulseFrequency = s.nyquist;
    // A triangle: 0 at both ends of the stiffness range and 30 in the middle. It is the shelf's
    // boost in decibels, since the high end is scaled by shelfA squared: 30 gives 5.62 squared,
    // about 31.6.
    const float brightness = stiff < 50.f ? 30.f * stiff / 50.f : std::max(0.f, 30.f * (2.f - stiff / 50.f));
    s.shelfA = std::pow(10.f, 0.025f * brightness);
    s.shelfGain = std::sqrt(s.shelfA) * std::tan(kExciterPi * 3840.f / s.rate);
    // Applied after the clamp, so the level may pass 1: stiffness 75 multiplies it by about 3.16
    // and 100 by 10.
    if (stiff >= 50.f) level *= std::pow(10.f, (stiff - 50.f) / 50.f);
    const float noise = std::clamp(finiteOr(p.nsAmp, 0.f), 0.f, 100.f) * 0.01f;
    // Noise takes its share from the impulses, so the two targets add up to the level: noise 25
    // with level 0.8 gives 0.6 and 0.2.
    s.impulseTarget = (1.f - noise) * level;
    s.noiseTarget = noise * level;
    const float colour = std::clamp(finiteOr(p.nsCol, 0.f), -100.f, 100.f);
    // Positive colour raises the high-pass from 32 Hz to 16384 Hz at 100; negative colour lowers
    // the low-pass to about 20 Hz at -100.
    s.highCutoff = colour < 0.f ? 32.f : std::exp2(0.09f * colour + 5.f);
    s.lowCutoff = colour > 0.f ? std::exp2(14.25f) : std::exp2(0.1f * colour + 14.35f);
    // Held just below half the rate, so the noise filters stay on the tangent path of Filter::set
    // and off its pass-through limit.
    if (s.highCutoff >= s.nyquist) s.highCutoff = 0.99f * s.nyquist;
    if (s.lowCutoff >= s.nyquist) s.lowCutoff = 0.99f * s.nyquist;
    // Falls from 2 to 1 as stiffness rises from about 11 to about 30, and stays at 1 above;
    // stiffness 20 gives 1.544.
    s.impulseDamping = 2.f - 2.f * std::clamp(0.0264f * stiff - 0.3f, 0.f, 0.5f);
    // Climbs from 10 Hz to half the rate as stiffness goes from 0 to 20. From there on Filter::set
    // turns the stage into a plain pass-through.
    s.smoothCutoff = stiff < 20.f ? 10.f + (s.nyquist - 10.f) * stiff / 20.f : s.nyquist;
    s.count = impulseCount(p.nImp);
    const double env = std::fabs(static_cast<double>(finiteOr(p.env, 0.f)));
    // The exponent of the level curve: envelope 0 gives 2^-6, 50 gives 0.25 and 100 or more gives
    // 4.
    s.power = std::exp2(std::min(env * 0.01, 1.0) * 8.0 - 6.0);
    // Lifts the curve so that the quietest impulse of a full envelope ends near 0.002. With power
    // 4 and 10 impulses q is about 0.11. For small powers q is negative, and emit then uses the
    // plain power.
    s.q = std::pow(0.002, 1.0 / s.power) - 1.0 / s.count;
    // Milliseconds to whole samples: 2 ms at 48000 gives 96.
    s.interval = static_cast<int32_t>(std::clamp(finiteOr(p.imDist, 2.f), 1.f, 150.f) * s.rate / 1000.f);
    const int32_t row = p.trigger;
    s.triggerRow = row;
    // A row of 0, or one outside the table, gives null, which checkTrigger reads as a constant 0.
    s.trigger = globals->modSignals != nullptr && row > 0 && row < globals->modSignalCount
                    ? &globals->modSignals[row][0]
                    : nullptr;
    return s;
}

// Clears all filter states and puts both gains at their targets, so the first block has nothing to
// ramp from. Filter coefficients are left for setFilters.
void Voice::reinitialise(const Settings& s) noexcept
{
    for (auto& chain : mChain)
        for (Filter& f : chain)
            f.setRate(s.rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        mNoiseHigh[ch].setRate(s.rate);
        mNoiseLow[ch].setRate(s.rate);
    }
    mImpulseGain = s.impulseTarget;
    mNoiseGain = s.noiseTarget;
    mReinit = false;
}

void Voice::setFilters(const Settings& s) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        mChain[ch][kImpulse].set(s.impulseFrequency, s.impulseDamping, 0.f, 0.f, 1.f);
        mChain[ch][kSmooth].set(s.smoothCutoff, 2.f, 0.f, 1.f, 1.f);
        const float a = s.shelfA;
        // With damping 2 this mix passes low frequencies at 1 and high ones at shelfA squared: at
        // the bottom the first and last weights add up to 1, at the top the first stands alone.
        mChain[ch][kShelf].setG(s.shelfGain, 2.f, a * a, 2.f * (1.f - a) * a, 1.f - a * a);
        mNoiseHigh[ch].set(s.highCutoff, 2.f, 1.f, -1.f, -1.f);
        mNoiseLow[ch].set(s.lowCutoff, 2.f, 0.f, 1.f, 1.f);
    }
}

void Voice::startTrain(const Settings& s) noexcept
{
    mUntilNext = 0;
    mEmitted = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        // The impulse chains are left ringing; excite clears a channel when an impulse reaches it.
        mNoiseHigh[ch].clear();
        mNoiseLow[ch].clear();
    }
    // A new train starts at its full level instead of continuing the ramp; processBlock zeroes its
    // steps when checkTrigger reports the start.
    mImpulseGain = s.impulseTarget;
    mNoiseGain = s.noiseTarget;
}

bool Voice::checkTrigger(int32_t q, const Settings& s) noexcept
{
    // Until the "Trigger" source rises above 0.1 the voice is cleared at each control step, so
    // nothing sounds. The step that sees it rise clears once more and lets the voice run from
    // there.
    if (mStartUp)
    {
        reinitialise(s);
        if (exciterModAt(globals, mModule->triggerSource(), q) > 0.1f)
        {
            mHigh = false;
            mStartUp = false;
        }
        return false;
    }
    const float t = s.trigger != nullptr ? finiteOr(s.trigger[std::clamp(q, 0, 15)], 0.f) : 0.f;
    // Two thresholds keep a wavering source from restarting the train. With 0.5 and 0.4, the
    // values 0.6, 0.45, 0.55, 0.3, 0.6 start a train at the first and the last: 0.45 does not
    // re-arm, 0.3 does.
    if (t > mOn && !mHigh)
    {
        startTrain(s);
        mHigh = true;
        return true;
    }
    if (t < mOff && mHigh) mHigh = false;
    return false;
}

// A channel that receives an impulse starts its chain from the impulse alone.
void Voice::excite(int32_t channel, float amplitude) noexcept
{
    // A silent side keeps the tail of its previous impulse instead of being cut off.
    if (amplitude == 0.f) return;
    for (Filter& f : mChain[channel])
        f.clear();
    // The impulse is written as the filter's low state, not fed as input, so the output starts
    // near the amplitude and decays from there.
    mChain[channel][kImpulse].ic2eq = std::clamp(amplitude, -1.f, 1.f);
}

void Voice::emit(const Data& p, const Settings& s) noexcept
{
    const int32_t k = mEmitted + 1;
    const int32_t n = s.count;
    const float env = finiteOr(p.env, 0.f);
    float z = 1.f;
    if (env != 0.f)
    {
        // Runs n to 1 for a positive envelope, so the train fades, and 1 to n for a negative one,
        // so it grows.
        const double pos = env < 0.f ? k : n - mEmitted;
        double t = pos / n;
        if (std::fabs(env) > 100.f)
        {
            // Beyond 100 the position is shifted and folded at 1, which moves the peak into the
            // train. For 125 and 4 impulses t is 0.75, 1, 0.75, 0.5.
            t = pos / n + (std::fabs(env) - 100.0) / 100.0;
            if (t > 1.0) t = 2.0 - t;
        }
        z = static_cast<float>(s.q > 0.0 ? std::pow((1.0 - s.q) * t + s.q, s.power) : std::pow(t, s.power));
    }
    const float bounce = finiteOr(p.bounce, 0.f);
    const double spacePos = bounce < 0.f ? k : n - mEmitted;
    // Shrinks the gaps along the train for positive bounce and widens them for negative. Bounce
    // 100 with 4 impulses and a base of 96 samples gives 96, 72, 48, 24; bounce 0 keeps them
    // equal.
    const double r = std::pow(spacePos / n, std::fabs(bounce) * 0.01);
    const int32_t before = mEmitted;
    mEmitted = k;
    const float interval = static_cast<float>(r) * static_cast<float>(s.interval);
    const float u = draw();
    const float jitter = finiteOr(p.jitter, 0.f) * 0.01f * (2.f * u - 1.f);
    // One is taken off because the countdown starts on the sample after this one: a gap of 96
    // stores 95. Zero is the floor, so the closest impulses fall on neighbouring samples.
    mUntilNext = std::max(0, static_cast<int32_t>(jitter * interval + interval) - 1);
    // Comes after the count and the countdown are updated, so a silent impulse still takes its
    // place in the train.
    if (z == 0.f || !std::isfinite(z)) return;
    // One end of the train goes to both channels in full whatever the distribution: the first
    // impulse, or the last when the envelope is negative.
    const bool whole = (env >= 0.f && k == 1) || (env < 0.f && k == n);
    float left = z;
    float right = z;
    if (!whole) switch (p.stDist)
        {
        case kAlternate:
            // The first impulse after a centred opening one has one before it, so it goes left,
            // and the next goes right.
            left = (before & 1) != 0 ? z : 0.f;
            right = (before & 1) != 0 ? 0.f : z;
            break;
        case kRandomLR:
        {
            const bool toLeft = draw() > 0.5f;
            left = toLeft ? z : 0.f;
            right = toLeft ? 0.f : z;
            break;
        }
        case kRandomPan:
        {
            const float u2 = draw();
            // Cosine and sine keep the summed power constant: a draw of 0.5 puts about 0.707 of
            // the level on both sides.
            left = std::cos(u2 * kExciterPi * 0.5f) * z;
            right = std::sin(u2 * kExciterPi * 0.5f) * z;
            break;
        }
        default:
            break;
        }
    excite(0, left);
    excite(1, right);
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    Quenta3_EffectFrame::StereoBlock io;
    if (!Quenta3_EffectFrame::findStereoBlock(record, globals, start, count, io)) return;
    // Written as a negation so that a rate that is not a number is refused too; the rate is a
    // divisor further on.
    if (!(globals->sampleRate > 0.f)) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (block == nullptr) return;
    const Data& p = *static_cast<const Data*>(block);
    const Settings s = settings(p, start, count);
    const bool bipolar = s.triggerRow > 0 && globals->isBipolarSource(s.triggerRow);
    // Pairs of start and re-arm levels for checkTrigger: a bipolar source fires on crossing zero,
    // others above the middle of 0 to 1.
    mOn = bipolar ? 0.f : 0.5f;
    mOff = bipolar ? -0.1f : 0.4f;
    // Must precede setFilters, which computes cutoffs with the rate stored here, and the steps
    // below, which start from the gains it sets.
    if (mReinit) reinitialise(s);
    setFilters(s);
    const float samples = static_cast<float>(io.n);
    float impulseStep = (s.impulseTarget - mImpulseGain) / samples;
    float noiseStep = (s.noiseTarget - mNoiseGain) / samples;

    int32_t i = 0;
    for (int32_t q = start * 4; q < (start + count) * 4; ++q)
    {
        if (checkTrigger(q, s)) impulseStep = noiseStep = 0.f;
        for (int32_t j = 0; j < 4; ++j, ++i)
        {
            // An impulse is due when the countdown is at 0 and the train has impulses left.
            // Otherwise it counts down, and after the last impulse it runs on to -1, the value
            // idle() reports.
            if (mUntilNext != 0 || mEmitted >= s.count)
                mUntilNext = std::max(mUntilNext - 1, -1); // idle stays at -1
            else
                emit(p, s);
            float signal[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                const float impulse = std::clamp(mChain[ch][kImpulse].lowOf(0.f), -1.f, 1.f);
                signal[ch] = mChain[ch][kShelf].process(mChain[ch][kSmooth].process(impulse));
            }
            // Drawn on silent samples as well, so the noise filters keep running between impulses.
            const float noiseL = mNoiseLow[0].process(mNoiseHigh[0].process(2.f * draw() - 1.f));
            const float noiseR = mNoiseLow[1].process(mNoiseHigh[1].process(2.f * draw() - 1.f));
            mImpulseGain += impulseStep;
            mNoiseGain += noiseStep;
            // The filtered impulse multiplies the noise and so acts as its envelope: noise is
            // heard while an impulse rings, and the input passes unchanged when none does.
            io.outL[i] = io.inL[i] + (noiseL * mNoiseGain + mImpulseGain) * signal[0] * mOutputGain;
            io.outR[i] = io.inR[i] + (noiseR * mNoiseGain + mImpulseGain) * signal[1] * mOutputGain;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_ExciterImpl::Quenta3_ExciterImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

void Quenta3_ExciterImpl::init()
{
    // Source rows are looked up by name once here; voices read the trigger row while they wait in
    // start-up.
    if (HB_AudioMan* engine = getOwner())
    {
        mGateSource = engine->findModulationSource("Gate");
        mTriggerSource = engine->findModulationSource("Trigger");
    }
    HB_AudioObjectTmpl::init();
}

HB_ValueToString::ValueString Quenta3_ExciterImpl::getValueString(int32_t index, HB_ParamValue value)
{
    if (index != kNImp) return HB_ValueToString::ValueString("", "", "{value} {unit}");
    const float v = value.toFloat();
    const float clamped = v > 0.f ? std::min(v, 100.f) : 0.f;
    // Repeats the formula of impulseCount so that the display shows the real count: a value of 50
    // reads 23. The two must be changed together.
    const auto n = std::max(
        1, static_cast<int32_t>(std::floor(clamped * 0.01f * std::exp2(0.03f * clamped) * 15.875f + 1.f)));
    return HB_ValueToString::ValueString(std::to_string(n), "", "{value}");
}

// Entries stand in the order of the Parameter enum, as do the offsets in storageOffset. Depths
// link to the value they move, and sources link to their depth.
const HB_parameter* Quenta3_ExciterImpl::parameterTable()
{
    constexpr uint32_t kReal = 0x0F;
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Trigger", "Trigger Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0xE0014),
        HB_parameter("Volume", "Volume", k_float, kUnitGeneric, 0, 100, 50).withFlags(kReal),
        HB_parameter("NImp", "Number of Impulses", k_float, kUnitCustom, 0, 100, 0).withFlags(kReal),
        HB_parameter("StDist", "Stereo Distribution", k_int, kUnitGeneric, 0, 3, 0).withFlags(0x04),
        HB_parameter("ImDist", "Distance in ms", k_float, kUnitMilliseconds, 1, 150, 2).withFlags(kReal),
        HB_parameter("Jitter", "Jitter", k_float, kUnitGeneric, 0, 100, 0).withFlags(kReal),
        HB_parameter("Bounce", "Bounce", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("Env", "Envelope", k_float, kUnitGeneric, -150, 150, 0).withFlags(0x0D),
        HB_parameter("Stiff", "Stiffness", k_float, kUnitGeneric, 0, 100, 50).withFlags(kReal),
        HB_parameter("NsAmp", "Noise Amount", k_float, kUnitGeneric, 0, 100, 0).withFlags(kReal),
        HB_parameter("NsCol", "Noise Colour", k_float, kUnitGeneric, -100, 100, 0).withFlags(kReal),
        HB_parameter("VolMD", "Volume Mod Depth", k_float, kUnitGeneric, -100, 100, 0)
            .withFlags(kReal)
            .withLinkedName("Volume"),
        HB_parameter("VolMS", "Volume Mod Source", k_int, kUnitGeneric, 0, 0, 0)
            .withFlags(0x14)
            .withLinkedName("VolMD"),
    };
    return table;
}

// Data is laid out in another order than the enum: index 2, nImp, lies at byte 24 behind env. The
// index is not checked and must be 0 to 12.
int32_t Quenta3_ExciterImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, trigger), offsetof(Data, volume), offsetof(Data, nImp),   offsetof(Data, stDist),
        offsetof(Data, imDist),  offsetof(Data, jitter), offsetof(Data, bounce), offsetof(Data, env),
        offsetof(Data, stiff),   offsetof(Data, nsAmp),  offsetof(Data, nsCol),  offsetof(Data, volMD),
        offsetof(Data, volMS)};
    return kOffsets[index];
}

int32_t Quenta3_ExciterImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kDistributions[4] = {"Off", "Alternate", "Random LR", "Random Pan"};
    // Other parameters have no names, and the pointer is left untouched for them; for this one it
    // must not be null.
    if (index != kStDist) return 0;
    *names = kDistributions;
    return 4;
}
