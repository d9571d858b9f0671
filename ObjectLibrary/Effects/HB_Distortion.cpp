/*
 * Shapes stereo audio block by block, with a gliding set of gains between parameters and signal.
 * Each processBlock call turns the parameter values into targets, copies the inputs into local
 * arrays and runs either the hold-and-quantise path or the oversampled filter, shape, filter path
 * on them. Filter states, shape histories, smoothed gains and the snap flag live in the voice and
 * carry over between calls. A pending snap is therefore applied before any sample is processed and
 * its flag is cleared at the very end. The module half describes the parameters, looks up the
 * trigger source and builds voices in storage given to it.
 */
#include "Effects/HB_Distortion.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace DistortionDSP
{

namespace
{

constexpr double kDbToGain = 0.11512925464970228; // ln(10) / 20
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kMinRate = 1.f;
constexpr float kMaxRate = 384000.f;
// The rounding error of summing up to 1600 phase increments in float stays below this.
constexpr float kPhaseSlack = 1e-4f;

// NaN goes to lo.
float clampParam(float value, float lo, float hi) noexcept
{
    // The order of the calls matters: fmax returns its other argument when one is NaN, so NaN has
    // become lo before fmin sees it. std::clamp would pass NaN on.
    return std::fmin(std::fmax(value, lo), hi);
}

} // namespace

// 44.1 kHz is processed at 176.4 kHz and 96 kHz at 192 kHz, while 192 kHz stays as it is.
int32_t oversamplingFactor(bool oversample, float hostRate) noexcept
{
    if (!oversample || hostRate >= 128000.f) return 1;
    return hostRate >= 64000.f ? 2 : 4;
}

Controls controlTargets(int32_t type, float amountDb, float tone, float mix) noexcept
{
    Controls c;
    // Decibels to linear gain: 0 dB gives 1, 20 dB gives 10 and the upper limit of 60 dB gives
    // 1000.
    const float d = static_cast<float>(std::exp(double(clampParam(amountDb, 0.f, 60.f)) * kDbToGain));
    c.drive = type == kCorrode ? 1.f : d;
    const float driven = c.drive + 1e-10f;
    // Makeup falls as drive rises but keeps a floor. At drive 1 both formulas give 1; at drive 10
    // the clips get 0.325, while Foldback and Wedge get 0.55.
    if (type == kSoftClip || type == kHardClip)
        c.makeup = 0.75f / driven + 0.25f;
    else if (type == kFoldback || type == kWedge)
        c.makeup = 0.5f / driven + 0.5f;
    else
        c.makeup = 1.f;
    // Tone 50 makes upper and lower both 0, so all four emphasis gains vanish. Tone 75 gives upper
    // 0.5, hence highBoost 5 and lowCut 0.5; Tone 25 gives lower 0.5, hence lowBoost 1 and highCut
    // 0.5. The two halves are never active together.
    const float t = clampParam(tone, 0.f, 100.f) / 100.f;
    const float upper = std::clamp(2.f * t - 1.f, 0.f, 1.f); // F: above the middle
    const float lower = 1.f - std::clamp(2.f * t, 0.f, 1.f); // G: below the middle
    c.highBoost = 20.f * upper * upper;
    c.lowBoost = 4.f * lower * lower;
    c.highCut = lower;
    c.lowCut = upper;
    c.mix = clampParam(mix, 0.f, 100.f) / 100.f;
    return c;
}

float OnePole::coefficient(float cutoffHz, float rate) noexcept
{
    const float nyquist = rate / 2.f;
    // min(nyquist, cutoff) without a branch
    const float cutoff = (nyquist + cutoffHz - std::fabs(cutoffHz - nyquist)) / 2.f;
    // expm1 keeps its precision where the exponent is tiny: 200 Hz at 176400 Hz gives about
    // 0.0071. With the cutoff held at Nyquist the exponent is at most pi, so the coefficient stays
    // at or below about 0.957 and the filter cannot overshoot.
    return static_cast<float>(-std::expm1(-kTwoPi * double(cutoff) / double(rate))); // 1 - e^(...)
}

SplitCoefficients SplitCoefficients::atRate(float oversampledRate) noexcept
{
    // The lower limit keeps the divisions in coefficient() defined even for a rate of 0 or NaN.
    const float rate = clampParam(oversampledRate, kMinRate, kMaxRate);
    SplitCoefficients c;
    c.preHigh = OnePole::coefficient(10000.f, rate);
    c.preLow = OnePole::coefficient(200.f, rate);
    c.postHigh = OnePole::coefficient(1500.f, rate);
    c.postLow = OnePole::coefficient(500.f, rate);
    return c;
}

// Only the coefficients change. The filter states run on, so a new sample rate or oversampling
// factor does not restart the filters.
void ShaperChannel::setCoefficients(const SplitCoefficients& c) noexcept
{
    preHigh.a = c.preHigh;
    preLow.a = c.preLow;
    postHigh.a = c.postHigh;
    postLow.a = c.postLow;
}

// The coefficients stay as they are; processBlock sets them again after a snap in any case.
void ShaperChannel::reset() noexcept
{
    preHigh.state = preLow.state = postHigh.state = postLow.state = kFilterRest;
    hard.reset();
    parabola.reset();
    foldback.reset();
    wedge.reset();
}

void ShaperChannel::prime() noexcept
{
    // Every shape is primed, not just the selected one, because a later change of type does not
    // snap the voice and may pick up any of them.
    for (int i = 0; i < 2; ++i)
    {
        hard.process(0.f);
        parabola.process(0.f);
        foldback.process(0.f);
        wedge.process(0.f);
    }
}

float ShaperChannel::shape(float w, int32_t type) noexcept
{
    switch (type)
    {
    case kSoftClip:
        // Halving the input means that the signal needs twice the level to reach a given point on
        // the parabola curve.
        return parabola.process(w / 2.f);
    case kHardClip:
        return hard.process(w);
    case kFoldback:
        return foldback.process(w);
    case kWedge:
        return wedge.process(w);
    default:
        return w; // Corrode does not shape
    }
}

// Pre-emphasis comes before the shape and de-emphasis after it, so Tone changes which part of the
// spectrum distorts most. All four filters run on every sample, even at gain 0, which keeps their
// states current for when Tone moves.
float ShaperChannel::process(float x, int32_t type, const Controls& c) noexcept
{
    const float w = c.drive * x;
    // Input minus low-pass is the part above the split. With highBoost 5 that part is added five
    // more times and leaves at roughly six times its level.
    const float w1 = w + c.highBoost * (w - preHigh.process(w));
    const float w2 = w1 + c.lowBoost * preLow.process(w1);
    const float y = shape(w2, type);
    const float y1 = y - c.highCut * (y - postHigh.process(y));
    const float y2 = (y1 - c.lowCut * postLow.process(y1)) * c.makeup;
    // The dry side is the undriven input x, so a mix of 0 returns it unchanged whatever the drive.
    return x + c.mix * (y2 - x);
}

void CorrodeHold::setConstants(float crush, float rate, float hostRate) noexcept
{
    const float c = clampParam(crush, 0.f, 100.f) / 100.f;
    // The exponent runs from -16 at crush 0 to -2 at crush 100. Crush 50 gives 0.25 * 14 + 2 =
    // 5.5, a step of about 0.022.
    step = static_cast<float>(std::exp2(-((1.f - c) * (1.f - c) * 14.f + 2.f)));
    reciprocal = 1.f / step;
    const float r = clampParam(rate, 0.f, 100.f) / 100.f;
    // At 48 kHz, rate 0 gives 1, a new value on each sample, and rate 100 gives 1/200, one every
    // 200 samples. At 96 kHz both halve, so the hold time in seconds stays the same.
    increment = (48000.f / clampParam(hostRate, kMinRate, kMaxRate)) / (199.f * r * r * r + 1.f);
}

void CorrodeHold::reset() noexcept
{
    // The held values are 0 until the phase next reaches 1: with an increment of 1/200 the wet
    // signal is silent for 199 samples after a reset. The constants are kept.
    phase = heldLeft = heldRight = 0.f;
}

float CorrodeHold::quantise(float x) const noexcept
{
    // Rounds to the nearest multiple of step, halves going up. With step 0.25, 0.3 becomes
    // floor(1.7) * 0.25 = 0.25 and -0.125 becomes 0. There is no clamp, so loud input stays loud.
    return std::floor(x * reciprocal + 0.5f) * step;
}

bool CorrodeHold::advance(float left, float right) noexcept
{
    // With an increment of 0.25 three calls return false and the fourth takes new values, leaving
    // the phase at 0.
    const float s = phase + increment;
    if (s < 1.f - kPhaseSlack)
    {
        phase = s;
        return false;
    }
    // Below 48 kHz at low Rate the increment exceeds 1: the phase keeps only its fraction, so it
    // never piles up. Within the slack a float sum of 1/k increments counts as 1.
    phase = std::fmax(s - std::floor(s + kPhaseSlack), 0.f);
    // Both channels share one phase and are taken on the same sample, which keeps the stereo image
    // aligned.
    heldLeft = quantise(left);
    heldRight = quantise(right);
    return true;
}

// Serves the parameter display with the same curve as CorrodeHold::setConstants, so the two
// formulas must change together. Rate 50 gives about 1855 Hz and rate 100 gives 240 Hz.
float holdRateHz(float rate) noexcept
{
    const float r = clampParam(rate, 0.f, 100.f) / 100.f;
    return 48000.f / (199.f * r * r * r + 1.f);
}

} // namespace DistortionDSP

// ---------------------------------------------------------------------------------------------
// The voice

using namespace DistortionDSP;

namespace
{

constexpr int32_t kTickSamples = 16;
constexpr int32_t kBlockTicks = 4;
constexpr int32_t kBlockSamples = kTickSamples * kBlockTicks;
constexpr int32_t kValuesPerTick = 4; // modulation values: one per 4 samples
constexpr int32_t kSnapLimitedFrames = 8;
constexpr uint32_t kModuleFlags = kAOFlagActiveSwitch | kAOFlagSplittable;
// inputs beyond this are clamped: drive, boosts and quantisation stay inside float range
constexpr float kInputLimit = 1e6f;

// n samples of one channel, NaN and infinities as 0, magnitudes limited.
void copySanitised(float* to, const float* from, int32_t n) noexcept
{
    // One NaN would stay in a one-pole state for good, since each new state is computed from the
    // last. It has to be stopped here, before the filters.
    for (int32_t i = 0; i < n; ++i)
        to[i] = std::isfinite(from[i]) ? std::clamp(from[i], -kInputLimit, kInputLimit) : 0.f;
}

Controls stepsTowards(const Controls& from, const Controls& to, int32_t frames) noexcept
{
    const float k = 1.f / static_cast<float>(frames);
    // The values are matched to the members of Controls by position, so the order here must follow
    // the struct. The caller must pass at least one frame.
    return Controls{(to.drive - from.drive) * k,
                    (to.makeup - from.makeup) * k,
                    (to.highBoost - from.highBoost) * k,
                    (to.lowBoost - from.lowBoost) * k,
                    (to.highCut - from.highCut) * k,
                    (to.lowCut - from.lowCut) * k,
                    (to.mix - from.mix) * k};
}

void advanceControls(Controls& c, const Controls& step) noexcept
{
    c.drive += step.drive;
    c.makeup += step.makeup;
    c.highBoost += step.highBoost;
    c.lowBoost += step.lowBoost;
    c.highCut += step.highCut;
    c.lowCut += step.lowCut;
    c.mix += step.mix;
}

void limitFrames(float* frames, int32_t firstFrame, int32_t frameCount) noexcept
{
    // Frames count left and right pairs, hence the doubled indexes. A start at frame 62 of 64
    // clamps the floats 124 to 127 and stops at the end of the buffer.
    const int32_t end = std::min(frameCount, firstFrame + kSnapLimitedFrames);
    for (int32_t i = 2 * firstFrame; i < 2 * end; ++i)
        frames[i] = std::clamp(frames[i], -1.f, 1.f);
}

} // namespace

HB_DistortionPellor::DistortionPellorVoice::DistortionPellorVoice(HB_DistortionPellor* module) noexcept
    : mModule(module)
{
    mOversampler.reset();
}

void HB_DistortionPellor::DistortionPellorVoice::reset() noexcept
{
    // The smoothed controls stay as they are, since the targets are not known here. The flag makes
    // the next processBlock call set them.
    mCorrode.reset();
    mLeft.reset();
    mRight.reset();
    mSnap = true;
}

void HB_DistortionPellor::DistortionPellorVoice::event(int32_t code, float, float) noexcept
{
    if (code == 1) mSnap = true;
}

void HB_DistortionPellor::DistortionPellorVoice::snap(const Controls& targets) noexcept
{
    // reset() raises mSnap again, even when the snap happens in the middle of a block;
    // processBlock lowers it when it finishes.
    reset();
    mControls = targets;
    mLeft.prime();
    mRight.prime();
}

// The sample offset of the trigger within this call, -1 for none.
int32_t HB_DistortionPellor::DistortionPellorVoice::findTrigger(int32_t start, int32_t count) noexcept
{
    const int64_t tick = static_cast<int64_t>(globals->totalTicks);
    const bool gap = tick != mExpectedTick;
    // Stored before any return, so that gaps are recognised even while no trigger source is in
    // use. A call at tick 100 with start 0 and count 4 expects 104; a voice resuming at 120 has
    // had a gap.
    mExpectedTick = tick + start + count;
    const int32_t source = mModule->getTriggerSource();
    if (!gap || !mModule->isVoiceGrid() || source <= 0) return -1;
    if (!globals->modSignals || source >= globals->modSignalCount) return -1;
    const float* values = globals->modSignals[source] + start * kValuesPerTick;
    int32_t last = -1;
    // The last match wins, so with several triggers in one call the voice restarts at the latest.
    for (int32_t i = 0; i < count * kValuesPerTick; ++i)
        if (values[i] == 1.f) last = i;
    // The factor here is samples per value, 16 / 4 = 4, which equals kValuesPerTick with the
    // present constants: value 3 is sample 12. Changing either constant breaks this line.
    return last < 0 ? -1 : last * kValuesPerTick;
}

void HB_DistortionPellor::DistortionPellorVoice::runCorrode(const float* inL, const float* inR, float* outL,
                                                            float* outR, int32_t n, int32_t resetAt,
                                                            float mixTarget) noexcept
{
    // Only the mix glides here. The other controls keep their last values, so after a switch back
    // to a shaping type they glide from there.
    const float mixStep = (mixTarget - mControls.mix) / static_cast<float>(n);
    float mix = mControls.mix;
    for (int32_t i = 0; i < n; ++i)
    {
        // The reset precedes advance(), so the trigger sample is already the first one of the new
        // hold period.
        if (i == resetAt) mCorrode.reset();
        mCorrode.advance(inL[i], inR[i]);
        outL[i] = inL[i] + mix * (mCorrode.heldLeft - inL[i]);
        outR[i] = inR[i] + mix * (mCorrode.heldRight - inR[i]);
        mix += mixStep;
    }
    // Assigning the target removes the rounding error that the repeated additions have gathered.
    mControls.mix = mixTarget;
}

void HB_DistortionPellor::DistortionPellorVoice::runShaper(float* frames, int32_t frameCount, int32_t type,
                                                           int32_t snapFrame,
                                                           const Controls& targets) noexcept
{
    // Read before the loop because snap() inside it sets mSnap, which would make the block's first
    // frames look restarted too.
    const bool snappedAtStart = mSnap;
    // frameCount is the oversampled count, so the glide spans the whole call at any factor.
    Controls step = stepsTowards(mControls, targets, frameCount);
    for (int32_t k = 0; k < frameCount; ++k)
    {
        if (k == snapFrame)
        {
            snap(targets);
            // The snap has put the controls on their targets; any further step would carry them
            // past. A snapFrame of -1 matches no frame.
            step = Controls{};
        }
        frames[2 * k] = mLeft.process(frames[2 * k], type, mControls);
        frames[2 * k + 1] = mRight.process(frames[2 * k + 1], type, mControls);
        advanceControls(mControls, step);
    }
    mControls = targets;
    // the frames right after a restart may jump: keep them within full scale
    if (snappedAtStart) limitFrames(frames, 0, frameCount);
    if (snapFrame >= 0) limitFrames(frames, snapFrame, frameCount);
}

void HB_DistortionPellor::DistortionPellorVoice::processBlock(int32_t start, int32_t count) noexcept
{
    if (!record || !globals || start < 0 || count <= 0 || start + count > kBlockTicks) return;
    const globalData& g = *globals;
    // Runs before the checks below, so the expected tick moves on even in a call that renders
    // nothing.
    const int32_t triggerAt = findTrigger(start, count);

    const int32_t channels[4] = {GetBufferChannelOffset(*record, record->inputOffset, 0),
                                 GetBufferChannelOffset(*record, record->inputOffset, 1),
                                 GetBufferChannelOffset(*record, record->outputOffset, 0),
                                 GetBufferChannelOffset(*record, record->outputOffset, 1)};
    if (!g.busScratch) return;
    for (int32_t c : channels)
        if (c >= g.numChannels) return; // outside the block buffer
    const void* block = record->dataBlock ? record->dataBlock : mModule->getDataBlock();
    const float rate = g.sampleRate;
    if (!block || !std::isfinite(rate) || rate <= 0.f) return;
    const auto& p = *static_cast<const ParameterBlock*>(block);

    const int32_t n = count * kTickSamples;
    const int32_t first = start * kTickSamples;
    float inL[kBlockSamples], inR[kBlockSamples];
    // Both inputs are copied before any output is written, so the output offsets may name the same
    // channels as the input offsets.
    copySanitised(inL, g.busScratch + channels[0] * kBlockSamples + first, n);
    copySanitised(inR, g.busScratch + channels[1] * kBlockSamples + first, n);
    float* outL = g.busScratch + channels[2] * kBlockSamples + first;
    float* outR = g.busScratch + channels[3] * kBlockSamples + first;

    // A stored type outside the list, such as 7, plays as Soft Clip.
    const int32_t type = p.type >= 0 && p.type < kNumTypes ? p.type : kSoftClip;
    const int32_t f = oversamplingFactor(p.oversample != 0, rate);
    const Controls targets = controlTargets(type, p.amount, p.tone, p.mix);
    mCorrode.setConstants(p.crush, p.rate, rate);
    if (mSnap) snap(targets);
    // The filters run on the oversampled signal, so their coefficients are computed for rate times
    // factor.
    const SplitCoefficients coefficients = SplitCoefficients::atRate(rate * static_cast<float>(f));
    mLeft.setCoefficients(coefficients);
    mRight.setCoefficients(coefficients);

    alignas(16) float frames[2 * kBlockSamples * kMaxFactor];
    if (f > 1 && triggerAt >= 0)
        mOversampler.upsampleWithResetAt(frames, inL, inR, n, f, triggerAt);
    else
        mOversampler.upsample_Interleave(frames, inL, inR, n, f); // factor 1: a plain interleave

    if (type == kCorrode)
        runCorrode(inL, inR, outL, outR, n, triggerAt, targets.mix);
    else
    {
        // The trigger offset counts host samples and is scaled to frames: sample 12 at factor 4 is
        // frame 48.
        runShaper(frames, n * f, type, triggerAt >= 0 ? f * triggerAt : -1, targets);
        if (f > 1 && triggerAt >= 0)
            mOversampler.downsampleWithResetAt(outL, outR, frames, n, f, triggerAt);
        else
            mOversampler.downsample_DeInterleave(outL, outR, frames, n, f);
    }
    // Cleared after a completed call only. The early returns above leave a pending snap for the
    // next call.
    mSnap = false;
}

// ---------------------------------------------------------------------------------------------
// The module

namespace
{

const HB_parameter* parameterTable()
{
    constexpr uint32_t kInternal = kParamFlagPresetOnly | kParamFlagHidden; // 0x10000100
    constexpr uint32_t kContinuous =
        kParamFlagOrdinary | kParamFlagSmoothed | kParamFlagAutomatable | kParamFlagMidiLearnable; // 0xF
    // built once, on first use from any thread
    static const HB_parameter table[HB_DistortionPellor::kNumParams] = {
        HB_parameter("Type", "Type", k_int, kUnitGeneric, 0, 4, 0).withFlags(kParamFlagAutomatable),
        HB_parameter("Ovrsamp", "Oversample", k_int, kUnitGeneric, 0, 1, 1).withFlags(kInternal),
        HB_parameter("TestOpt", "TestOptimised", k_int, kUnitGeneric, 0, 1, 0).withFlags(kInternal),
        HB_parameter("Amount", "Amount", k_float, kUnitDecibel, 0, 60, 0).withFlags(kContinuous),
        HB_parameter("Tone", "Tone", k_float, kUnitGeneric, 0, 100, 50).withFlags(kContinuous),
        HB_parameter("Mix", "Mix", k_float, kUnitMix, 0, 100, 100).withFlags(kContinuous),
        HB_parameter("Rate", "Rate", k_float, kUnitCustom, 0, 100, 0).withFlags(kContinuous),
        HB_parameter("Crush", "Crush", k_float, kUnitGeneric, 0, 100, 0).withFlags(kContinuous),
    };
    return table;
}

// In the order of DistortionDSP::Type, whose values index it.
constexpr HB_Name32 kTypeNames[kNumTypes] = {"Soft Clip", "Hard Clip", "Foldback", "Corrode", "Wedge"};

} // namespace

HB_DistortionPellor::HB_DistortionPellor(HB_AudioMan* owner, const char* name, bool voiceGrid)
    : HB_SimpleAudioObject(owner, name), mVoiceGrid(voiceGrid)
{
    // Gate events are requested for voice-grid modules only.
    setModuleProperties(kModuleFlags | (voiceGrid ? kAOFlagGateEvents : 0u), kNumParams, 2, 0, 0);
    setMeasured(false);
}

int32_t HB_DistortionPellor::getDataSize()
{
    return static_cast<int32_t>(sizeof(ParameterBlock));
}

void HB_DistortionPellor::init()
{
    HB_SimpleAudioObject::init();
    // Without an owner the source is 0, which findTrigger treats as no trigger.
    mTriggerSource = getOwner() ? getOwner()->findModulationSource("Trigger") : 0;
}

void HB_DistortionPellor::setup(globalData* g)
{
    HB_SimpleAudioObject::setup(g);
    auto* block = static_cast<ParameterBlock*>(getDataBlock());
    // Both pointers rely on the layout of ParameterBlock: five floats in a row from amount and
    // three integers from type. Without a data block they become null and getParameterPointer
    // returns null.
    mFloatParams = block ? &block->amount : nullptr;
    mIntParams = block ? &block->type : nullptr;
}

const HB_parameter* HB_DistortionPellor::getParamInfo(int32_t index)
{
    return index >= 0 && index < kNumParams ? &parameterTable()[index] : nullptr;
}

HB_ValueToString::ValueString HB_DistortionPellor::getValueString(int32_t index, HB_ParamValue value)
{
    if (index != kParamRate) return HB_SimpleAudioObject::getValueString(index, value);
    return HB_ValueToString::HertzConverter().convertFloat(holdRateHz(value.toFloat()), 0);
}

int32_t HB_DistortionPellor::getOptionNames(int32_t index, const HB_Name32** names)
{
    if (index != kParamType) return HB_SimpleAudioObject::getOptionNames(index, names);
    if (names) *names = kTypeNames;
    return kNumTypes;
}

void* HB_DistortionPellor::getParameterPointer(int32_t index)
{
    if (!mFloatParams || !mIntParams || index < 0 || index >= kNumParams) return nullptr;
    // The enum lists the integers first, the block the floats first, hence two bases. Index 5,
    // Mix, becomes float 5 - 3 = 2, the member mix.
    if (index < kParamAmount) return mIntParams + index; // Type, Oversample, TestOpt
    return mFloatParams + (index - kParamAmount);        // Amount, Tone, Mix, Rate, Crush
}

HB_SimpleAudioObject::Voice* HB_DistortionPellor::constructVoice(void* place)
{
    // The voice is built in the caller's storage, which must hold getVoiceSize() bytes and be
    // aligned to 16.
    return new (place) DistortionPellorVoice(this);
}

int32_t HB_DistortionPellor::getVoiceSize()
{
    return static_cast<int32_t>(sizeof(DistortionPellorVoice));
}
