/*
 * Folds a stereo signal back on itself at twice the sample rate, voice by voice. Each block,
 * processBlock turns the parameters and their modulation sources into targets, aims ramps at them,
 * upsamples into mWork, lets foldFrames work there in place and downsamples to the outputs.
 * Folders, feedback memory and DC blockers carry history from block to block, so reset() just sets
 * mReset and the next block clears them and restarts the ramps. The module class supplies the
 * parameter rows, storage offsets and option names, which share one index order.
 */
#include "Effects/Dynamics/Quenta3_HB_Wavefolder.h"

#include "Core/Params/HB_Types.h"
#include "Effects/Frame/Quenta3_EffectParameters.h"
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace Quenta3_EffectFrame;

namespace Quenta3_HB_Wavefolder
{

float decibelFactor(float db) noexcept
{
    // The negated comparison makes NaN give 0 as well. The cap at 600 holds the exponent near
    // 99.4, inside the float range; 60 dB gives 2^9.94, a factor near 980.
    if (!(db >= -120.f)) return 0.f;
    return fastExp2Nearest(0.16562499f * std::min(db, 600.f));
}

int32_t rippleCount(int32_t ripple) noexcept
{
    ripple = std::clamp(ripple, 0, kNumRipples - 1);
    // Option 3 gives 1 << 2 = 4 folds. The 0 of option 0 is read by setRipples as no limit.
    return ripple == 0 ? 0 : 1 << (ripple - 1);
}

float centerMakeUp(float c) noexcept
{
    // c = 0.5 gives 1 + 0.5 / (0.8 * 1.3), about 1.48. targets() clamps c to 0..1, which keeps the
    // divisor above zero.
    return std::min(20.f, 1.f + c / ((1.3f - c) * 1.3f));
}

} // namespace Quenta3_HB_Wavefolder

using namespace Quenta3_HB_Wavefolder;
using Voice = Quenta3_HB_WavefolderImpl::Quenta3_HB_WavefolderVoice;

namespace
{
// the value of source at the span's last 4-sample step; 0 without a usable source
float wavefolderModValue(const globalData* g, int32_t source, int32_t start, int32_t count) noexcept
{
    if (!g || !g->modSignals || source <= 0 || source >= g->modSignalCount) return 0.f;
    return finiteOr(g->modSignals[source][kValuesPerTick * (start + count) - 1], 0.f);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The voice

Voice::Quenta3_HB_WavefolderVoice(Quenta3_HB_WavefolderImpl* module) noexcept : mModule(module)
{
    setRipples(4);
}

void Voice::attach(globalData*)
{
    mResampler.reset();
    clearState();
    mAmount = mFeedback = mBias = mMix = mCenter = FrameRamp{};
    reset();
}

// The bias folder (index 2) gets the same limit as the two channels; otherwise the folded bias
// that foldFrames subtracts would not match the offset in the signal.
void Voice::setRipples(int32_t ripples) noexcept
{
    for (int32_t i = 0; i < 3; ++i)
    {
        mTri[i].folds = mPara[i].folds = ripples;
        mTri[i].limitFolds = mPara[i].limitFolds = ripples > 0;
    }
}

void Voice::clearState() noexcept
{
    for (int32_t i = 0; i < 3; ++i)
    {
        mTri[i].reset();
        mPara[i].reset();
    }
    for (int32_t side = 0; side < 2; ++side)
    {
        mClip[side].reset();
        mFeedbackMemory[side] = 0.f;
        mDc[side].s = 0.f;
    }
    // the blocker runs at twice the rate: tan(pi 10 / fs) puts its corner at 20 Hz
    const float rate = globals && globals->sampleRate > 0.f ? globals->sampleRate : 48000.f;
    const float g = std::tan(31.415928f / rate);
    mDc[0].inv = mDc[1].inv = 1.f / (1.f + g);
}

void Voice::jumpRamps(const Targets& t, int32_t frames) noexcept
{
    mAmount.jump(t.amount);
    mFeedback.jump(t.feedback);
    mBias.jump(t.bias);
    mCenter.jump(t.centerClip);
    mMix.value = 0.f; // the wet part fades in over the block
    // With 64 frames and a mix of 1 the step is 1/64. A restart at frame 32 ends the block at half
    // the mix, and the next block's ramp covers the rest.
    mMix.step = t.mix / static_cast<float>(frames);
}

Voice::Targets Voice::targets(const Data& p, int32_t start, int32_t count, int32_t ripples) const noexcept
{
    Targets t;
    t.amount =
        finiteOr(p.amount + p.amountDepth * wavefolderModValue(globals, p.amountSource, start, count), 0.f);
    t.feedback = finiteOr(
        (p.feedback + p.feedbackDepth * wavefolderModValue(globals, p.feedbackSource, start, count)) * 0.01f,
        0.f);
    // With 4 ripples and a drive factor of 1 the scale is 8 + 0.5 + 0.1 = 8.6, so a bias of 50
    // becomes 4.3. Unlimited folding passes 0 ripples and leaves 0.5 plus a tenth of the drive.
    const float biasScale = 2.f * ripples + 0.5f + 0.1f * decibelFactor(t.amount);
    t.bias = finiteOr(
        biasScale * (p.bias + p.biasDepth * wavefolderModValue(globals, p.biasSource, start, count)) * 0.01f,
        0.f);
    t.centerClip = std::clamp(finiteOr(p.centerClip * 0.01f, 0.f), 0.f, 1.f);
    t.mix = std::clamp(finiteOr(p.mix * 0.01f, 1.f), 0.f, 1.f);
    return t;
}

void Voice::foldFrames(const Data& p, const Targets& t, int32_t frames, int32_t triggerFrame) noexcept
{
    const bool sinusoidal = p.type == kSinusoidal;
    for (int32_t j = 0; j < frames; ++j)
    {
        if (j == triggerFrame)
        {
            clearState();
            jumpRamps(t, frames);
        }
        const float amount = mAmount.advance(), feedback = mFeedback.advance(), bias = mBias.advance();
        const float mix = mMix.advance(), centre = mCenter.advance();
        const float drive = decibelFactor(amount);
        // The width scales with the drive because the clipper sees the signal after the drive
        // gain: at full centre clip it is half the drive factor.
        const float clip = centre * 0.5f * drive;
        for (int32_t side = 0; side < 2; ++side)
        {
            mClip[side].changed = mSoftClip[side].changed = clip != mLastClip;
            mClip[side].width = clip;
            mSoftClip[side].threshold = 1.1 * clip;
        }
        mLastClip = clip;
        const float makeUp = centerMakeUp(centre);
        // Levels the output against the drive: a drive of 1 gives about 1, a drive of 10 gives
        // 0.55, and high drives approach 0.5.
        const float k = 0.5f / (drive + 1e-10f) + 0.5f;
        const float foldedBias = sinusoidal ? mPara[2].process(bias) : mTri[2].process(bias);
        for (int32_t side = 0; side < 2; ++side)
        {
            float& sample = mWork[2 * j + side];
            // The feedback scales the gain and is not added to the signal: feedback 0.5 and a
            // previous output of 0.4 give a gain of 1.2, and a zero sample leaves just the bias.
            const float x = (feedback * mFeedbackMemory[side] + 1.f) * sample * drive + bias;
            const float folded = sinusoidal ? mPara[side].process(mSoftClip[side].process(x))
                                            : mTri[side].process(makeUp * mClip[side].process(x));
            const float y = k * folded;
            mFeedbackMemory[side] = y;
            const float h = mDc[side].process(y - k * foldedBias);
            // The dry part is the oversampled sample itself, so it passes through the same
            // resampler as the wet part and both have the same resampling delay.
            sample = (1.f - mix) * sample + mix * h;
        }
        mReset = false;
    }
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n, frames = 2 * n;

    const int64_t now = static_cast<int64_t>(globals->totalTicks);
    // True when this block begins where the last one ended: start 0 and count 4 at tick 1000 store
    // 1004, which start 4 at tick 1000 matches. The early returns above store nothing, so a
    // skipped block leaves a gap.
    const bool continued = mBlockEnd == start + now;
    mBlockEnd = start + count + now;

    const int32_t ripples = rippleCount(p.ripple);
    setRipples(ripples);
    const Targets t = targets(p, start, count, ripples);
    int32_t triggerSample = -1;
    // A trigger is looked for in a block that follows a gap, and just on the voice grid; a voice
    // that plays on is not restarted by it.
    if (!continued && mModule->triggerSource() != 0 && mModule->onVoiceGrid())
        triggerSample = findTriggerSample(globals, mModule->triggerSource(), start, count, false);
    if (mReset)
    {
        clearState();
        mResampler.reset();
        jumpRamps(t, frames);
    }
    else
    {
        const float inv = 1.f / static_cast<float>(frames);
        mAmount.step = (t.amount - mAmount.value) * inv;
        mFeedback.step = (t.feedback - mFeedback.value) * inv;
        mBias.step = (t.bias - mBias.value) * inv;
        mMix.step = (t.mix - mMix.value) * inv;
        mCenter.step = (t.centerClip - mCenter.value) * inv;
    }
    // a sample that is not a number would poison every history: it enters as silence
    float left[kBlockSamples], right[kBlockSamples];
    for (int32_t i = 0; i < n; ++i)
    {
        left[i] = finiteOr(io.inL[i], 0.f);
        right[i] = finiteOr(io.inR[i], 0.f);
    }
    mResampler.upsampleWithResetAt(mWork, left, right, n, 2, triggerSample);
    // All three stages get the same cut point; the fold counts oversampled frames, so sample 5
    // becomes frame 10.
    foldFrames(p, t, frames, triggerSample < 0 ? -1 : 2 * triggerSample);
    mResampler.downsampleWithResetAt(io.outL, io.outR, mWork, n, 2, triggerSample);
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_HB_WavefolderImpl::Quenta3_HB_WavefolderImpl(HB_AudioMan* owner, const char* name,
                                                     int32_t onVoiceGrid)
    : HB_AudioObjectTmpl(owner, name), mOnVoiceGrid(onVoiceGrid)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

void Quenta3_HB_WavefolderImpl::init()
{
    HB_AudioObjectTmpl::init();
    if (HB_AudioMan* engine = getOwner()) mTriggerSource = engine->findModulationSource("Trigger");
}

void Quenta3_HB_WavefolderImpl::parameterChanged(int32_t* index, float* value, float* secondValue)
{
    HB_AudioObjectTmpl::parameterChanged(index, value, secondValue);
    if (index && *index == kRipple) activate(); // marks every voice for reset
}

// The rows follow the Parameter enumeration. Percent values are stored as entered and scaled in
// targets().
const HB_parameter* Quenta3_HB_WavefolderImpl::parameterTable()
{
    using namespace Quenta3_EffectParameters;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Type", "Wavefolder Type", k_int, kUnitGeneric, 0, 1, 0).withFlags(0xe0004),
        HB_parameter("Ripple", "Wavefolder Ripples", k_int, kUnitGeneric, 0, 5, 2).withFlags(0x84),
        realParameter("Amount", "Amount", 0, 60, 0, kUnitDecibel),
        sourceParameter("AmtSrc", "Amount Mod Source", "AmtDpt"),
        realParameter("AmtDpt", "Amount Mod Depth", -100, 100, 0).withLinkedName("Amount"),
        realParameter("CtrClp", "Center Clip", 0, 100, 0),
        realParameter("Feedbk", "Feedback", 0, 100, 0),
        sourceParameter("FBSrc", "Feedback Mod Source", "FBDpt"),
        realParameter("FBDpt", "Feedback Mod Depth", -100, 100, 0).withLinkedName("Feedbk"),
        realParameter("Bias", "Bias", -100, 100, 0),
        sourceParameter("BiasSrc", "Bias Mod Source", "BiasDpt"),
        realParameter("BiasDpt", "Bias Mod Depth", -100, 100, 0).withLinkedName("Bias"),
        realParameter("Mix", "Mix", 0, 100, 100, kUnitMix),
    };
    return table;
}

// The index must lie in 0..kNumParams - 1. The spare field means offsets are not simply four times
// the index: feedback is index 6 but sits at byte 28.
int32_t Quenta3_HB_WavefolderImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, type),         offsetof(Data, ripple),         offsetof(Data, amount),
        offsetof(Data, amountSource), offsetof(Data, amountDepth),    offsetof(Data, centerClip),
        offsetof(Data, feedback),     offsetof(Data, feedbackSource), offsetof(Data, feedbackDepth),
        offsetof(Data, bias),         offsetof(Data, biasSource),     offsetof(Data, biasDepth),
        offsetof(Data, mix)};
    return kOffsets[index];
}

// Returns the number of options and points names at them; other indexes give 0 and leave names
// untouched. The ripple texts must keep the order rippleCount computes: option 3 reads "four" and
// gives 4.
int32_t Quenta3_HB_WavefolderImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kTypes[kNumTypes] = {"Triangular", "Sinusoidal"};
    static constexpr HB_Name32 kRipples[kNumRipples] = {"Inf", "one", "two", "four", "eight", "sixteen"};
    switch (index)
    {
    case kType:
        return *names = kTypes, kNumTypes;
    case kRipple:
        return *names = kRipples, kNumRipples;
    default:
        return 0;
    }
}
