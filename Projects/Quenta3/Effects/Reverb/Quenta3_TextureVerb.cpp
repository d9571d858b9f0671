/*
 * Records the input into a buffer, plays overlapping grains from it, sends them through a diffuser
 * and two tank stages, and feeds a mix of grains and reverb back into the recording. processBlock
 * drives the sound: it turns the parameter block into engine settings, then works in steps of 16
 * host samples, grainLoop first and reverbLoop second. The reverb of one step reaches the grain
 * side in the next through mHistory. Grains run at twice the host rate up to 80 kHz, the reverb at
 * the host rate. reset leaves rate-dependent setup to the next processBlock.
 */
#include "Effects/Reverb/Quenta3_TextureVerb.h"

#include "Core/Log/HB_STD_Log.h"
#include "Core/System/HB_STD_Memory.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

using namespace Quenta3_EffectFrame;
using namespace Quenta3_TextureVerb;
using Quenta3_Reverb2::Lane4;
using Voice = Quenta3_TextureVerbImpl::Quenta3_TextureVerbVoice;

namespace Quenta3_TextureVerb
{

// The nearer density is to zero, the more grains: 0 gives 8, the default 9 gives round(0.91 * 7) +
// 1 = 7, -1 gives round(0.99 * 23) + 1 = 24, and either end gives 1.
int32_t grainCount(float density) noexcept
{
    const float d = std::clamp(finiteOr(density, 9.f), -100.f, 100.f);
    return static_cast<int32_t>(std::round((1.f - std::fabs(d) / 100.f) * (d < 0.f ? 23.f : 7.f))) + 1;
}

// The sign of density picks the mode and its size the count, so zero and a non-finite value (read
// as 9) both land on the random side.
int32_t grainMode(float density) noexcept
{
    return finiteOr(density, 9.f) >= 0.f ? GrainEngine::kRandom : GrainEngine::kSpaced;
}

// Turns the stored parameters into engine units for a rate of x samples per second. Each finiteOr
// fallback equals that parameter's default in parameterTable, so a default changed in one place
// has to change in both.
Derived derive(const Data& p, float x) noexcept
{
    Derived d;
    // Semitones become a ratio and the fine part is added to it, not multiplied: 12 with fine 5
    // gives 2 + 0.01 = 2.01. The lowest pair, -24 and -5, gives 0.25 - 0.01 = 0.24, so the speed
    // stays positive.
    d.speed = std::exp2(std::clamp(finiteOr(p.readSpeed, 0.f), -24.f, 24.f) / 12.f) +
              std::clamp(finiteOr(p.readSpeedFine, 0.f), -5.f, 5.f) / 500.f;
    d.jitter = std::clamp(finiteOr(p.jitter, 0.f), 0.f, 100.f) / 100.f * 0.5f;
    const float size = std::clamp(finiteOr(p.grainSize, 15.f), 1.f, 100.f);
    // Size 1 to 100 maps to 0.02 to 2 seconds; the default 15 is 0.3 s, about 28800 samples at 96
    // kHz. At least one sample is kept because grainLoop divides by this length. getValueString
    // repeats the formula for display.
    d.grainLength = std::max(1, static_cast<int32_t>(((size - 1.f) * 0.02f + 0.02f) * x));
    d.scatter = 0.5f * x * std::clamp(finiteOr(p.scatter, 0.f), 0.f, 100.f) / 100.f;
    d.count = grainCount(p.density);
    d.preDelay = 0.1f * x;
    d.amount = std::clamp(finiteOr(p.amount, 25.f), 0.f, 100.f) / 100.f;
    d.decay = std::clamp(finiteOr(p.decay, 50.f), 0.f, 100.f) / 100.f;
    Quenta3_Reverb2::sizeLengths(p.size, x, d.a, d.b);
    return d;
}

} // namespace Quenta3_TextureVerb

namespace
{

constexpr float kTapNormal = 6.47999954f;
constexpr int32_t kSubBlock = 16;

// Bounds what enters the first tank stage, so the loop through mReverbFeedback cannot grow without
// limit even with decay at 1.
float clampLane(float x) noexcept
{
    return std::clamp(x, -1.f, 1.f);
}

} // namespace

// Carries one step of 16 host samples from grainLoop to reverbLoop: the first fills the grain
// arrays and activeCount, the second reads them and writes the outputs.
struct Voice::SubBlock
{
    int32_t index;     // 0..3 within the call
    int32_t firstTick; // tick of the block start within the 64-sample block
    const float* dryL; // host rate, this sub-block
    const float* dryR;
    float* outL;
    float* outR;
    // Sized for the doubled rate; at factor 1 only the first 16 entries are used.
    float grainL[2 * kSubBlock]; // grain rate
    float grainR[2 * kSubBlock];
    float activeCount;
};

// The engine keeps the addresses of this voice's recording and windows, so both must stay where
// they are for as long as the engine runs. mSine holds one full cycle in 2048 steps, the length
// processBlock's LFO increment is scaled to.
Voice::Quenta3_TextureVerbVoice(Quenta3_TextureVerbImpl* module) noexcept
    : mEngine(kRecordingSize, &mRecording, &mWindows), mModule(module)
{
    mResampler.reset();
    std::memset(mInput, 0, sizeof(mInput));
    std::memcpy(mWindows.window, baseWindow(), sizeof(mWindows.window));
    for (int32_t i = 0; i < 2048; ++i)
        mSine[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 2048.0));
}

Voice::~Quenta3_TextureVerbVoice()
{
    if (mRecording.samples) HB_FREE(mRecording.samples);
    mRecording.samples = nullptr;
}

// Allocates the recording once; a repeated call keeps the buffer. If the allocation fails,
// capacity and length stay 0, the writes and clears elsewhere are skipped, and the engine is still
// given a length of 1. The 48 kHz engine settings are starting values that reinitialise replaces
// once the real rate is known.
void Voice::initialize(globalData* g)
{
    HB_STD::debugPrint("Quenta3_TextureVerb::Quenta3_TextureVerbVoice::initialize () %d",
                       g ? static_cast<int32_t>(finiteOr(g->sampleRate, 0.f)) : 0);
    if (!mRecording.samples)
    {
        mRecording.samples = static_cast<float*>(
            HB_STD::trackedCalloc(sizeof(float) * kRecordingSize, 16, __FILE__, __LINE__));
    }
    mRecording.capacity = mRecording.samples ? kRecordingSize : 0;
    mRecording.length = mRecording.capacity;
    mRecording.writeIndex = 0;
    std::memcpy(mWindows.window, baseWindow(), sizeof(mWindows.window));
    mEngine.setBufferLength(std::max(1, mRecording.length));
    mEngine.grainLength = 48000;
    mEngine.speed = 1.f;
    mEngine.rate = 48000.f;
    mEngine.countdown = 0;
    mEngine.countdownReload = 12;
    mEngine.mode = GrainEngine::kRandom;
    mEngine.updateStartRate();
}

// Silences the voice at once but defers everything that depends on the factor: mReinit makes the
// next processBlock call reinitialise. It can run before globals is set, in which case 48000
// stands in for the rate.
void Voice::reset() noexcept
{
    mReinit = true;
    mLfoPhase = 0.f; // as a new voice: the tanks' sway does not depend on the sound before
    mPrevious[0] = mPrevious[1] = Lane4{};
    mFeedbackSample[0] = mFeedbackSample[1] = 0.f;
    mReverbFeedback[0] = mReverbFeedback[1] = 0.f;
    std::memset(mHistory, 0, sizeof(mHistory));
    // Clears the whole capacity, not just the length in use, because reinitialise may choose
    // another length afterwards.
    if (mRecording.samples) std::memset(mRecording.samples, 0, sizeof(float) * size_t(mRecording.capacity));
    mRecording.writeIndex = 0;
    for (HB_SampleDelay& line : mPreDelay)
        line.clear();
    mDiffuser.clear();
    const float rate =
        globals && globals->sampleRate > 0.f ? finiteOr(globals->sampleRate, 48000.f) : 48000.f;
    for (TankStage& stage : mStages)
        stage.reset(static_cast<int32_t>(rate));
    mEngine.frozen = false;
}

// Sets up everything that follows from the host rate. Rates up to 80000 are doubled, so 48000
// gives a grain rate of 96000, while 96000 stays as it is.
void Voice::reinitialise(float hostRate) noexcept
{
    mResampler.reset();
    mHostRate = hostRate;
    mFactor = hostRate <= 80000.f ? 2.f : 1.f;
    mGrainRate = hostRate * mFactor;
    // Four seconds rounded up to a power of two: 4 * 96000 = 384000 becomes 524288. The 1e9 cap
    // keeps the conversion defined and the result, at most 2^30, inside int32_t.
    const uint32_t wanted = std::bit_ceil(static_cast<uint32_t>(std::min(4.f * mGrainRate, 1e9f)));
    mRecording.length = std::min(mRecording.capacity, static_cast<int32_t>(wanted));
    if (mRecording.samples) std::memset(mRecording.samples, 0, sizeof(float) * size_t(mRecording.length));
    mRecording.writeIndex = 0;
    mEngine.setBufferLength(std::max(1, mRecording.length));
    mDiffuser.setSampleRate(mGrainRate);
    for (TankStage& stage : mStages)
        stage.reset(static_cast<int32_t>(mGrainRate));
    // The 1.5 cap keeps the angle below pi / 2, where the tangent runs off to infinity, however
    // low the rate.
    mHighPass.set(std::tan(std::min(2.f * std::numbers::pi_v<float> * 10.f / mGrainRate, 1.5f)), 2.f);
    mHighPassState[0].clear();
    mHighPassState[1].clear();
    mEngine.rate = std::max(1.f, mGrainRate);
    // A 4000th of a second in grain-rate samples, 24 at 96 kHz and never below 1.
    mEngine.countdownReload = std::max(1, static_cast<int32_t>(mGrainRate / 4000.f));
    mEngine.countdown = 0;
    mEngine.updateStartRate();
    std::memset(mHistory, 0, sizeof(mHistory));
    mReinit = false;
}

// Runs for each processed block, after mDerived is up to date. It also puts the density's mode
// back, which grainLoop overrides while a grain trigger source is selected.
void Voice::configureEngine(const Data& p) noexcept
{
    const bool freeze = p.freeze != 0;
    const float position = std::clamp(finiteOr(p.position, 0.f), 0.f, 100.f);
    mEngine.direction = std::clamp(finiteOr(p.direction, 100.f), 0.f, 100.f);
    mEngine.speed = mDerived.speed;
    mEngine.jitter = mDerived.jitter;
    mEngine.grainLength = mDerived.grainLength;
    mEngine.scatter = mDerived.scatter;
    // Position changes direction with the Freeze parameter: 30 is passed as 70 while it is off and
    // as 30 while it is on.
    mEngine.position = freeze ? position : 100.f - position;
    mEngine.width = std::clamp(finiteOr(p.width, 0.f), 0.f, 100.f);
    mEngine.shape = std::clamp(finiteOr(p.grainShape, 50.f), 0.f, 100.f) / 100.f;
    mEngine.mode = grainMode(p.density);
    mEngine.spacing = mDerived.count;
    mEngine.updateStartRate();
}

float Voice::stageCutoffG() const noexcept
{
    return std::tan(std::min(28274.334f / std::max(mGrainRate, 1.f), 1.5f));
}

// Sets the tank delays for one block; e is the LFO's small offset. Each length is 1.61 times the
// one before plus e, so a = 100 and e = 0.2 give 100.2, 161.52, 260.25 and 419.2.
void Voice::setTanks(float e) noexcept
{
    float lengths[4];
    lengths[0] = mDerived.a + e;
    for (int32_t j = 1; j < 4; ++j)
        lengths[j] = 1.61f * lengths[j - 1] + e;
    const float b = mDerived.b;
    // Main delays grow by the same kind of ratio along the chain but do not sway. Odd lanes use
    // 1.61119 instead of 1.61, so the two sides drift apart: b = 1000 gives 1610 against 1611.19,
    // then 2592.1 against 2595.93.
    const Lane4 mains[2] = {{{b, b, 1.61f * b, 1.61119f * b}},
                            {{1.61f * 1.61f * b, 1.61119f * 1.61119f * b, 1.61f * 1.61f * 1.61f * b,
                              1.61119f * 1.61119f * 1.61119f * b}}};
    for (int32_t s = 0; s < 2; ++s)
    {
        TankStage& stage = mStages[s];
        for (int32_t j = 0; j < 4; ++j)
            stage.lengthsLow[j] = stage.lengthsHigh[j] = lengths[j];
        // g = tan(2 pi 4500 / rate): the stage's cutoff in its own rate's terms is 9000 Hz
        stage.filter.setCutoff(9000.f);
        stage.coefficient = 0.6f;
        stage.mainDelay = mains[s];
    }
}

// Source 0 means none; it, a source past the end and an absent signal table all read as 0, which
// grainLoop takes as neither gate nor trigger. The index is held to the 16 values of a signal.
float Voice::modulationValue(int32_t source, int32_t index) const noexcept
{
    if (source <= 0 || !globals->modSignals || source >= globals->modSignalCount) return 0.f;
    return globals->modSignals[source][std::clamp(index, 0, 15)];
}

void Voice::grainLoop(const Data& p, SubBlock& s) noexcept
{
    const int32_t m = static_cast<int32_t>(mFactor);
    const int32_t count = kSubBlock * m;
    const float feedback = std::clamp(finiteOr(p.feedback, 0.f), 0.f, 100.f) / 100.f;
    const bool freeze = p.freeze != 0;
    // With speed exactly 1 and no scatter, overlapping grains can line up and add in amplitude, so
    // they get their own gain further down.
    const bool coherent = mDerived.speed == 1.f && finiteOr(p.scatter, 0.f) == 0.f;
    float t = 0.f, r = 0.f;
    for (int32_t j = 0; j < count; ++j)
    {
        // One modulation value spans four host samples, which is 4 * m grain samples, so j / (4 *
        // m) runs 0 to 3 at either factor.
        if (j % (4 * m) == 0)
        {
            const int32_t step = (s.firstTick + s.index) * kValuesPerTick + j / (4 * m);
            t = modulationValue(p.triggerSource, step);
            r = modulationValue(p.grainTrigger, step);
        }
        const float at = float(j) / float(m);
        const int32_t i = std::min(static_cast<int32_t>(at), 15);
        const float f = at - std::trunc(at);
        float h[2], y[2];
        for (int32_t c = 0; c < 2; ++c)
        {
            // Interpolates the previous step's reverb up to the grain rate. At factor 2, j = 3
            // gives position 1.5, halfway between entries 1 and 2; j = 31 gives 15.5, which holds
            // entry 15 because the next one does not exist yet.
            h[c] = mHistory[c][i] * (1.f - f) + mHistory[c][std::min(i + 1, 15)] * f;
            const float fb = mFeedbackSample[c] * feedback;
            const float x = mInput[2 * (s.index * count + j) + c];
            // The feedback is soft-limited before it joins the input: fb / (0.45 |fb| + 1) stays
            // under 1 / 0.45, about 2.22. The high-pass comes after the sum, so a constant offset
            // cannot build up round the loop.
            y[c] = mHighPassState[c].highPass(mHighPass, fb / (0.45f * std::fabs(fb) + 1.f) + x);
        }
        const bool gate = t > 0.5f && p.triggerSource != 0;
        // The gate inverts the Freeze switch: either alone freezes, both together let the
        // recording run.
        const bool frozen = gate != freeze;
        mEngine.frozen = frozen;
        mResidue.note(y[0]);
        mResidue.note(y[1]);
        if (!frozen && mRecording.samples && mRecording.length > 0) mRecording.write((y[0] + y[1]) * 0.5f);
        mModule->freezeMeter = frozen ? 1.f : 0.f;

        // Fires on a rise above 0.5, then rearms only once the signal has fallen to 0.25 or less,
        // since mHysteresis tracks the lowest value since the last trigger. So 0.6, 0.4, 0.6 fires
        // once, and 0.6, 0.2, 0.6 twice.
        if (r > 0.5f && mHysteresis <= 0.25f)
        {
            mHysteresis = 1.f;
            ++mEngine.pendingTriggers;
            // Keeps the meter lit for an eighth of a second, as a single-sample trigger would be
            // too short to see.
            mMeterCountdown = static_cast<int32_t>(mGrainRate * 0.125f);
        }
        else if (mMeterCountdown > 0)
            --mMeterCountdown;
        if (p.grainTrigger != 0) mEngine.mode = GrainEngine::kTriggered;
        if (mHysteresis > r) mHysteresis = r;
        mModule->grainTriggerMeter = mMeterCountdown != 0 ? 1.f : 0.f;

        float gL = 0.f, gR = 0.f;
        mEngine.process(gL, gR);
        const float c = float(mEngine.activeCount());
        const float length = float(std::max(1, mDerived.grainLength));
        if (coherent && !frozen)
        {
            // Counts up one per sample to a full grain length, and down again once grains stop
            // being coherent, so the two gain laws crossfade instead of switching.
            mCoherence = std::min(mCoherence + 1.f, length);
            if (c > 0.f) mCoherentGain = (1.f / std::sqrt(c) + 2.f / c) / 3.f;
        }
        else
            mCoherence = std::max(mCoherence - 1.f, 0.f);
        const float o = mCoherence / length;
        // With four grains the coherent gain is (0.5 + 0.5) / 3 = 0.333, so the target is 0.667
        // when fully coherent and 2 * 0.5 = 1 when not. No active grains gives 0, which also
        // avoids dividing by zero.
        float target =
            c <= 0.f
                ? 0.f
                : 2.f * (o * mCoherentGain + (1.f - o) * std::min(1.f, std::max(0.05f, 1.f / std::sqrt(c))));
        if (!std::isfinite(target)) target = 0.f;
        mGrainGain += (target - mGrainGain) * (1.f - mSmoothing);
        gL *= mGrainGain;
        gR *= mGrainGain;
        const float e = 1.f / (feedback / 100.f / std::sqrt(std::max(1.f, c)) + 1.f);
        const float amount = mAmountGrain.advance();
        const float rest = mRestGrain.advance();
        // Stored for the next grain sample, which adds it to the input, so this path is one sample
        // late. The reverb share h comes from the previous step.
        mFeedbackSample[0] = (3.f * h[0] * amount + gL * rest) * e;
        mFeedbackSample[1] = (3.f * h[1] * amount + gR * rest) * e;
        s.grainL[j] = gL;
        s.grainR[j] = gR;
        // Overwritten on each pass, so reverbLoop gets the count as of the step's last grain
        // sample.
        s.activeCount = c;
    }
}

void Voice::reverbLoop(const Data& p, SubBlock& s) noexcept
{
    const int32_t m = static_cast<int32_t>(mFactor);
    const float feedback = std::clamp(finiteOr(p.feedback, 0.f), 0.f, 100.f) / 100.f;
    const float e = 1.f / (feedback / 100.f / std::sqrt(std::max(1.f, s.activeCount)) + 1.f);
    for (int32_t i = 0; i < kSubBlock; ++i)
    {
        // Returns to the host rate by averaging each pair of grain samples.
        const float gL = m == 2 ? 0.5f * (s.grainL[2 * i] + s.grainL[2 * i + 1]) : s.grainL[i];
        const float gR = m == 2 ? 0.5f * (s.grainR[2 * i] + s.grainR[2 * i + 1]) : s.grainR[i];
        mResidue.note(gL);
        mResidue.note(gR);
        mPreDelay[0].write(gL);
        mPreDelay[1].write(gR);
        const float pl = mPreDelay[0].readLinear(mDerived.preDelay);
        const float pr = mPreDelay[1].readLinear(mDerived.preDelay);
        const Lane4 diffused = mDiffuser.process(Lane4{{pl, pr, 0.f, 0.f}});
        // Lanes 0 and 1 take the new left and right sound; lanes 2 and 3 take what lanes 0 and 1
        // put out one sample earlier. One call thus runs two sections in series for both sides.
        const Lane4 in1{{clampLane(diffused.v[0] + mDerived.decay * mReverbFeedback[0]),
                         clampLane(diffused.v[1] + mDerived.decay * mReverbFeedback[1]), mPrevious[0].v[0],
                         mPrevious[0].v[1]}};
        const Quenta3_Reverb2::TankOutput o1 = mStages[0].process(in1);
        // Continues the chain: the first stage's lanes 2 and 3 enter the second stage in the same
        // sample, and its own lanes 0 and 1 come round one sample later.
        const Lane4 in2{{o1.out.v[2], o1.out.v[3], mPrevious[1].v[0], mPrevious[1].v[1]}};
        const Quenta3_Reverb2::TankOutput o2 = mStages[1].process(in2);
        mPrevious[0] = o1.out;
        mPrevious[1] = o2.out;
        const Lane4 t1 = o1.tapSum();
        const Lane4 t2 = o2.tapSum();
        const float revL = (t1.v[2] + t2.v[0]) / kTapNormal;
        const float revR = (t1.v[1] + t2.v[3]) / kTapNormal;
        mReverbFeedback[0] = revL;
        mReverbFeedback[1] = revR;
        // Read by the next step's grainLoop, which is why the reverb reaches the recording 16 host
        // samples late.
        mHistory[0][i] = revL;
        mHistory[1][i] = revR;
        const float amount = mAmountHost.advance();
        const float rest = mRestHost.advance();
        const float wetL = (3.f * revL * amount + gL * rest) * e;
        const float wetR = (3.f * revR * amount + gR * rest) * e;
        const float mix = mDryWet.advance();
        // Both gains are 1 at the middle, and each half of the range fades only one of them: mix
        // 0.25 gives wet 0.5 and dry 1, mix 0.75 gives wet 1 and dry 0.5.
        const float wetGain = std::clamp(2.f * mix, 0.f, 1.f);
        const float dryGain = 1.f - std::clamp(2.f * mix - 1.f, 0.f, 1.f);
        const float l = wetL * wetGain + s.dryL[i] * dryGain;
        const float r = wetR * wetGain + s.dryR[i] * dryGain;
        s.outL[i] = std::isfinite(l) ? l : 0.f;
        s.outR[i] = std::isfinite(r) ? r : 0.f;
    }
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    float sr = globals->sampleRate;
    if (!(sr > 0.f) || !std::isfinite(sr)) sr = mHostRate; // keep the last usable rate
    if (!(sr > 0.f)) return;
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n;

    const bool reinit = mReinit;
    // The factor and grain rate are needed by derive below, so they are set here, ahead of
    // reinitialise.
    if (reinit)
    {
        mResampler.reset();
        mFactor = sr <= 80000.f ? 2.f : 1.f;
        mGrainRate = sr * mFactor;
    }
    // Derives again only when the rate or a parameter byte has changed. A byte comparison also
    // lets an unchanged NaN count as equal, which a float comparison would not.
    if (mGrainRate != mStoredRate || std::memcmp(&p, &mStored, sizeof(Data)) != 0)
    {
        mDerived = derive(p, mGrainRate);
        mStored = p;
        mStoredRate = mGrainRate;
    }
    if (reinit) reinitialise(sr);
    configureEngine(p);

    const int32_t m = static_cast<int32_t>(mFactor);
    mAmountHost.setTarget(mDerived.amount, n);
    mRestHost.setTarget(1.f - mDerived.amount, n);
    // Amount and rest have a ramp per rate: grainLoop advances this pair n * m times, reverbLoop
    // the host pair n times, so both pairs span the same block.
    mAmountGrain.setTarget(mDerived.amount, n * m);
    mRestGrain.setTarget(1.f - mDerived.amount, n * m);
    mDryWet.setTarget(std::clamp(finiteOr(p.dryWet, 50.f), 0.f, 100.f) / 100.f, n);

    const float blockRate = mGrainRate / float(m * n);
    // Half a cycle per second, stepped once per block. With 64 samples at 48 kHz there are 750
    // blocks a second, so the step is 2048 * 0.5 / 750, about 1.37 table entries, and a cycle
    // takes 1500 blocks.
    const float increment = 2048.f * std::min(0.5f, 0.5f / blockRate);
    setTanks(0.2f * readTableLfo(mSine, mLfoPhase, increment));
    // Per-sample factor for mGrainGain with a time constant of 10 ms.
    mSmoothing = std::exp(-1.f / (0.01f * mGrainRate));

    // The dry signal is copied before an output is written, so it survives if input and output
    // share memory; non-finite input becomes 0 here, before it can enter the feedback.
    float dry[2][kBlockSamples];
    for (int32_t i = 0; i < n; ++i)
    {
        dry[0][i] = finiteOr(io.inL[i], 0.f);
        dry[1][i] = finiteOr(io.inR[i], 0.f);
    }
    // the recording and the pre-delay are the longest memories (the recording's length in grain-rate
    // samples outlasts it in host samples)
    if (mResidue.hasDied(std::max(mRecording.length, 32768)) &&
        Quenta3_TailResidue::silent(dry[0], dry[1], n))
        clearMemory();
    // Has to follow the possible clearMemory, which resets the resampler. It fills mInput with
    // interleaved left and right at the grain rate, the layout grainLoop indexes.
    mResampler.upsample_Interleave(mInput, dry[0], dry[1], n, m);

    for (int32_t sb = 0; sb < n / kSubBlock; ++sb)
    {
        SubBlock s{sb,
                   start,
                   dry[0] + sb * kSubBlock,
                   dry[1] + sb * kSubBlock,
                   io.outL + sb * kSubBlock,
                   io.outR + sb * kSubBlock,
                   {},
                   {},
                   0.f};
        grainLoop(p, s);
        reverbLoop(p, s);
    }
    for (Ramp* r : {&mAmountHost, &mRestHost, &mAmountGrain, &mRestGrain, &mDryWet})
        r->finish();
    // The states are noted before finishBlock closes the block, so they count towards this block's
    // residue.
    noteStates();
    mResidue.finishBlock(n);
}

// Reports what the filters, tanks and feedback still hold, which the signals noted in the loops
// may not show. The bit patterns are ORed, so a single set bit anywhere remains visible.
void Voice::noteStates() noexcept
{
    mResidue.noteBits(mDiffuser.takeWrittenBits() | mStages[0].takeWrittenBits() |
                      mStages[1].takeWrittenBits() | Quenta3_Reverb2::laneBits(mPrevious[0].m()) |
                      Quenta3_Reverb2::laneBits(mPrevious[1].m()));
    for (int32_t c = 0; c < 2; ++c)
        for (float x : {mHighPassState[c].ic1, mHighPassState[c].ic2, mFeedbackSample[c], mReverbFeedback[c]})
            mResidue.note(x);
}

// Wipes the sound left in the voice once it has died away. Unlike reset, it keeps the LFO phase,
// the write position and the rate setup, so processing carries on in the same block.
void Voice::clearMemory() noexcept
{
    mResampler.reset();
    mPrevious[0] = mPrevious[1] = Lane4{};
    mFeedbackSample[0] = mFeedbackSample[1] = 0.f;
    mReverbFeedback[0] = mReverbFeedback[1] = 0.f;
    std::memset(mHistory, 0, sizeof(mHistory));
    if (mRecording.samples) std::memset(mRecording.samples, 0, sizeof(float) * size_t(mRecording.length));
    for (HB_SampleDelay& line : mPreDelay)
        line.clear();
    mDiffuser.clear();
    for (TankStage& stage : mStages)
        stage.clear();
    mHighPassState[0].clear();
    mHighPassState[1].clear();
    mResidue.cleared();
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_TextureVerbImpl::Quenta3_TextureVerbImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

// A row's place is its parameter index, and storageOffset lists its offsets in the same order, so
// a row added or moved here must move there too.
const HB_parameter* Quenta3_TextureVerbImpl::parameterTable()
{
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("Trigger", "Trigger Source", k_int, kUnitGeneric, 0, 0, 0).withFlags(0xe0014),
        HB_parameter("GrnTrig", "Grain Trigger", k_int, kUnitGeneric, 0, 0, 0).withFlags(0x14),
        HB_parameter("GrnTrgM", "Grain Trigger Meter", k_meter, kUnitGeneric, 0, 1, 0),
        HB_parameter("GrnSize", "Grain Size", k_float, kUnitCustom, 1, 100, 15).withFlags(0xd),
        HB_parameter("GrnShpe", "Grain Shape", k_float, kUnitGeneric, 0, 100, 50).withFlags(0xd),
        HB_parameter("rdSpeed", "Read Speed", k_float, kUnitGeneric, -24, 24, 0).withFlags(0xd),
        HB_parameter("rdSpdFn", "Read Speed Fine", k_float, kUnitGeneric, -5, 5, 0).withFlags(0xd),
        HB_parameter("jitter", "Jitter", k_float, kUnitGeneric, 0, 100, 0).withFlags(0xd),
        HB_parameter("scatter", "Scatter", k_float, kUnitCustom, 0, 100, 0).withFlags(0xd),
        HB_parameter("pos", "Position", k_float, kUnitCustom, 0, 100, 0).withFlags(0xd),
        HB_parameter("dir", "Direction", k_float, kUnitGeneric, 0, 100, 100).withFlags(0xd),
        HB_parameter("width", "Stereo Width", k_float, kUnitGeneric, 0, 100, 0).withFlags(0xd),
        HB_parameter("density", "Density", k_float, kUnitGeneric, -100, 100, 9).withFlags(0xd),
        HB_parameter("freeze", "Freeze", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4),
        HB_parameter("frzmetr", "Freeze Meter", k_meter, kUnitGeneric, 0, 1, 0),
        HB_parameter("Decay", "Decay", k_float, kUnitGeneric, 0, 100, 50).withFlags(0xd),
        HB_parameter("Size", "Size", k_float, kUnitGeneric, 1, 100, 30).withFlags(0xd),
        HB_parameter("Amount", "Reverb Amount", k_float, kUnitGeneric, 0, 100, 25).withFlags(0xf),
        HB_parameter("Fdbck", "Feedback", k_float, kUnitGeneric, 0, 100, 0).withFlags(0xd),
        HB_parameter("DryWet", "Dry/Wet Mix", k_float, kUnitMix, 0, 100, 50).withFlags(0xf),
    };
    return table;
}

// The two meters, at 2 and 14, have no place in Data and give -1. The index is not checked and
// must lie in 0 to kNumParams - 1.
int32_t Quenta3_TextureVerbImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, triggerSource), offsetof(Data, grainTrigger), -1,
        offsetof(Data, grainSize),     offsetof(Data, grainShape),   offsetof(Data, readSpeed),
        offsetof(Data, readSpeedFine), offsetof(Data, jitter),       offsetof(Data, scatter),
        offsetof(Data, position),      offsetof(Data, direction),    offsetof(Data, width),
        offsetof(Data, density),       offsetof(Data, freeze),       -1,
        offsetof(Data, decay),         offsetof(Data, size),         offsetof(Data, amount),
        offsetof(Data, feedback),      offsetof(Data, dryWet)};
    return kOffsets[index];
}

// Meters live in the module, where grainLoop writes them, so their addresses are handed out before
// the base class is asked about the rest.
void* Quenta3_TextureVerbImpl::getParameterPointer(int32_t index)
{
    if (index == kGrainTriggerMeter) return &grainTriggerMeter;
    if (index == kFreezeMeter) return &freezeMeter;
    return HB_AudioObjectTmpl::getParameterPointer(index);
}

// Shows in milliseconds the values the engine uses in seconds: size 15 reads 300, scatter 100
// reads 500, position 100 reads 2000. The size and scatter formulas must stay in step with derive.
HB_ValueToString::ValueString Quenta3_TextureVerbImpl::getValueString(int32_t index, HB_ParamValue value)
{
    const float v = value.toFloat();
    const HB_ValueToString::MillisecondsConverter ms;
    switch (index)
    {
    case kGrainSize:
        return ms.convertFloat(((v - 1.f) * 0.02f + 0.02f) * 1000.f, 0);
    case kScatter:
        return ms.convertFloat(v * 0.01f * 0.5f * 1000.f, 0);
    case kPosition:
        return ms.convertFloat(v * 0.01f * 2.f * 1000.f, 0);
    default:
        return HB_ValueToString::ValueString();
    }
}
