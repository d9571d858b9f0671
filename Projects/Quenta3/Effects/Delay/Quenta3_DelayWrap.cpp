/*
 * Turns each stereo block into a delayed wet signal and blends it with the dry input. processBlock
 * reads the parameters, sets ramp targets and filter coefficients, filters the input at host rate,
 * then runs the feedback loop at two or four times that rate. In the loop each side passes a
 * diffuser, its delay line and, for the coloured models, feedback filters, and the result returns
 * one frame later. Width, the sleep gate and the panic and dry/wet mix follow in that order.
 * Coefficients depend on the rate, the delay time and the applied colour, so these must be settled
 * before the audio runs. The last part holds the tables and texts by which the parameters are
 * stored and shown.
 */
#include "Effects/Delay/Quenta3_DelayWrap.h"

#include "Core/Text/HB_NoteNames.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_Circuit.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <string>

using namespace Quenta3_EffectFrame;

namespace Quenta3_DelayWrap
{

namespace
{

// Repeats per quarter note, for tempo values 0 to 22. Value 4 holds 1.0, so at 120 bpm it lasts
// 500 ms; value 0 holds 16 and lasts 31.25 ms.
constexpr double kTempoReciprocals[23] = {
    16.0, 8.0, 4.0, 2.0,  1.0,   0.5,   0.25,       16.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0,  2.0 / 3.0, 1.0 / 3.0,
    6.0,  3.0, 1.5, 0.75, 0.375, 0.125, 1.0 / 12.0, 0.0625,     0.05,      1.0 / 24.0, 1.0 / 28.0};

// Indexed by tempo value + 2, because the two fixed times sit at -2 and -1. Value 4 therefore
// reads entry 6, "1/4". The order must stay in step with kTempoReciprocals.
constexpr HB_Name32 kTempoNames[kNumTempoNames] = {
    "0.1s",   "1s",     "1/64",  "1/32",  "1/16",  "1/8",    "1/4",   "1/2",   "1/1",
    "1/32 D", "1/16 D", "1/8 D", "1/4 D", "1/2 D", "1/16 T", "1/8 T", "1/4 T", "1/2 T",
    "1/1 T",  "2/1",    "3/1",   "4/1",   "5/1",   "6/1",    "7/1"};

// Digital, Surge, Haze
constexpr ColourModel kModels[kNumColours] = {
    {0.f,
     1000.f,
     0.01f,
     0.f,
     {0.f, 0.f, 0.f, 0.f},
     100.f,
     500.f,
     500.f,
     -100.f,
     1000.f,
     0.f,
     4000.f,
     0.05f,
     0.f,
     22000.f,
     0.f,
     0.f,
     0.f},
    {55.f,
     1000.f,
     0.2f,
     2.f,
     {7.f, 10.f, 15.f, 25.f},
     70.f,
     100.f,
     100.f,
     -90.f,
     1000.f,
     -100.f,
     250.f,
     0.05f,
     -0.5f,
     4500.f,
     44.f,
     10.f,
     25.f},
    {0.f,
     1000.f,
     0.1f,
     0.f,
     {5.f, 5.f, 5.f, 25.f},
     100.f,
     50.f,
     50.f,
     -100.f,
     1800.f,
     5.f,
     4000.f,
     0.05f,
     0.f,
     2200.f,
     20.f,
     0.f,
     0.f},
};

} // namespace

const HB_Name32* tempoNames() noexcept
{
    return kTempoNames;
}

// The two fixed times ignore the tempo. For the rest a NaN tempo counts as 120 and others are held
// to 1..999, so the divisor is never zero. A value above 22 uses the last entry.
double tempoMilliseconds(int32_t value, double bpm) noexcept
{
    if (value <= -2) return 100.0;
    if (value == -1) return 1000.0;
    const double tempo = std::isnan(bpm) ? 120.0 : std::clamp(bpm, 1.0, 999.0);
    return 60000.0 / (tempo * kTempoReciprocals[std::min(value, 22)]);
}

// The ratio is in hundredths of an octave: 100 shows about x 2.00 and -100 about x 0.50.
// processBlock derives its factor from the same formula.
HB_ValueToString::ValueString ratioText(float v) noexcept
{
    const float factor = fastExp2(finiteOr(v, 0.f) / 100.f);
    return HB_ValueToString::ValueString("x " + formatFixed(2, factor), "", "{value} {unit}");
}

const ColourModel& colourModel(int32_t colour) noexcept
{
    return kModels[std::clamp(colour, 0, kNumColours - 1)];
}

// Halves the 65536 stages for short times, so that the stage rate, stages divided by time, doesn't
// grow without limit. For 100 ms, q is 4.5 and is halved once, giving 32768; 50 ms gives 16384;
// 200 ms keeps all 65536.
int32_t stageCount(float timeMs) noexcept
{
    // Written as a negation so that NaN also takes this exit.
    if (!(timeMs < 450.f)) return 65536;
    float q = 450.f / std::max(timeMs, 1e-6f);
    int32_t k = 0;
    // The limit of 16 halvings keeps the result at 1 or more, since 65536 >> 16 is 1.
    while (q / 2.f >= 2.f && k < 16)
    {
        q /= 2.f;
        ++k;
    }
    return 65536 >> k;
}

// Interpolates the four boost percentages over the decades from 1 ms to 1 s. At 0.1 s b is 2, so
// the third entry applies alone: 15 gives a factor of 1.15. A time of zero makes the logarithm
// infinite, which finiteOr turns into the first entry.
float feedbackBoost(const ColourModel& model, float loopSeconds) noexcept
{
    const float b = std::clamp(finiteOr(std::log10(loopSeconds) + 3.f, 0.f), 0.f, 3.f);
    const int32_t i = static_cast<int32_t>(b);
    // In the last decade the weight rises 1.41 times as fast and is capped, so the full last entry
    // is reached near 0.51 s instead of 1 s.
    const float w = i >= 2 ? std::min(1.f, (b - float(i)) * 1.41f) : b - float(i);
    const float upper = model.boost[std::min(i + 1, 3)];
    return 1.f + (upper * w + model.boost[i] * (1.f - w)) / 100.f;
}

// Maps 0..100 to -30..+30 dB with 0 dB at 50, where both branches meet. The lower half follows a
// cube root, so it falls steeply near zero: 6.25 still gives -15 dB. A value that isn't finite
// counts as 50.
float noiseOffsetDb(float noiseFloor) noexcept
{
    const float v = std::clamp(finiteOr(noiseFloor, 50.f), 0.f, 100.f);
    return v < 50.f ? 30.f * (std::cbrt(v / 50.f) - 1.f) : 30.f * (v - 50.f) * 0.02f;
}

// Approximates tanh: the odd polynomial stands for sinh, and sinh / sqrt(sinh² + 1) is tanh. For p
// = 1 the polynomial gives 1.1747 and the result is about 0.7615. Small inputs pass nearly
// unchanged, which lineSide relies on when it divides the drive out again.
float saturate(float p) noexcept
{
    const float p2 = p * p;
    p = p + 0.16489087f * p2 * p + 0.00985468f * p2 * p2 * p;
    return p / std::sqrt(p * p + 1.f);
}

// Four all-pass sections in series, each feeding the next. They smear echoes in time but leave the
// level of steady tones alone. With d = 0 every a is zero and the sections become plain delays, so
// the latency is there even without diffusion.
float Diffuser::process(float x, float d) noexcept
{
    static constexpr float kScale[4] = {0.75f, 0.75f, 0.625f, 0.625f};
    for (int32_t i = 0; i < 4; ++i)
    {
        const float a = kScale[i] * d;
        HB_SampleDelay& line = lines[i];
        const float z = line.read(line.getLength());
        const float v = x - a * z;
        line.write(v);
        x = z + a * v;
    }
    return x;
}

void Diffuser::clear() noexcept
{
    for (HB_SampleDelay& line : lines)
        line.clear();
}

// Scales the base lengths from 44100 Hz to the given rate and returns the sum the lines report. At
// 44100 that is 142 + 107 + 379 + 277 = 905 samples, about 20.5 ms; clearState turns it into the
// latency that loop subtracts.
int32_t Diffuser::setLengths(float oversampledRate) noexcept
{
    static constexpr float kBase[4] = {142.f, 107.f, 379.f, 277.f};
    const float h = oversampledRate / 44100.f;
    int32_t sum = 0;
    for (int32_t i = 0; i < 4; ++i)
    {
        lines[i].set(static_cast<int64_t>(std::floor(kBase[i] * h)));
        sum += lines[i].getLength();
    }
    return sum;
}

// Steps the panic sequence once per block: fade the wet out, ask for a clear, fade back in. A true
// return tells the caller to clear its state in this very block, while the wet share is zero.
// Panic acts on its rising edge, so holding it on doesn't start it again.
bool PanicMix::startBlock(int32_t panic, float rate) noexcept
{
    bool clear = false;
    if (panic != 0 && lastPanic == 0)
    {
        // 10 ms, or 480 samples at 48000 Hz. The minimum of 1 keeps mix from dividing by zero.
        fade = remaining = std::max(1, static_cast<int32_t>(0.01f * rate));
        fadingOut = true;
        pending = true;
    }
    else if (pending && fadingOut && remaining < 1)
    {
        clear = true;
        fadingOut = false;
        remaining = fade;
        pending = false;
    }
    lastPanic = panic;
    return clear;
}

void PanicMix::mix(const Quenta3_EffectFrame::StereoBlock& io, const float* dryL, const float* dryR,
                   const float* wetL, const float* wetR) noexcept
{
    for (int32_t i = 0; i < io.n; ++i)
    {
        float l = wetL[i];
        float r = wetR[i];
        // The second condition covers the samples between the end of the fade-out and the clear at
        // the next block. There q stays 0, so the old tail can't come back for the rest of the
        // block.
        if (remaining > 0 || (pending && fadingOut))
        {
            float q = 0.f;
            if (remaining > 0)
            {
                const float share = float(remaining) / float(fade);
                // The fade-out starts at a full wet share and the fade-in at none, so neither
                // begins with a jump.
                q = fadingOut ? share : 1.f - share;
                --remaining;
            }
            l = dryL[i] * (1.f - q) + l * q;
            r = dryR[i] * (1.f - q) + r * q;
        }
        const float m = dryWet.advance();
        // Both gains are 1 in the middle, and each half turns down one side only. At m = 0.25 the
        // wet gain is 0.5 and the dry gain 1; at 0.75 it is the reverse.
        const float wetGain = m < 0.5f ? 2.f * m : 1.f;
        const float dryGain = m < 0.5f ? 1.f : 1.f - 2.f * (m - 0.5f);
        io.outL[i] = l * wetGain + dryL[i] * dryGain;
        io.outR[i] = r * wetGain + dryR[i] * dryGain;
    }
    dryWet.finish();
}

} // namespace Quenta3_DelayWrap

using namespace Quenta3_DelayWrap;
using Voice = Quenta3_DelayWrapImpl::Quenta3_DelayWrapVoice;

namespace
{

constexpr float kSleepThreshold = 1e-6f; // energy per sample
constexpr float kSleepSeconds = 5.f;
constexpr float kPi2 = 2.f * std::numbers::pi_v<float>;

// Per-sample factor that leaves 1 % after the given time, as 4.605 is ln 100. 100 ms at 192000 Hz
// is 19200 samples, and the factor raised to 19200 is 0.01. Zero ms gives a factor of 0.
float envelopeCoefficient(float ms, float oversampledRate) noexcept
{
    return std::exp(-4.6051702f / std::max(ms * 0.001f * oversampledRate, 1e-6f));
}

} // namespace

// The values that hold for one whole block of loop. timeSeconds is the time before the ratio,
// because loop divides by the smoothed ratio frame by frame.
struct Voice::Cooked
{
    int32_t colour;
    int32_t routing;
    bool invert;
    float timeSeconds; // Ts
};

Voice::Quenta3_DelayWrapVoice(Quenta3_DelayWrapImpl*) noexcept
{
    mResampler.reset();
    std::memset(mWork, 0, sizeof(mWork));
    std::memset(mDry, 0, sizeof(mDry));
}

// If reset finds no usable rate, mRate stays 0. The rate comparison in processBlock then fails at
// the first usable rate and does the setup there.
void Voice::attach(globalData* g)
{
    mResampler.reset();
    const float rate = g ? g->sampleRate : 0.f;
    for (StereoSvf* s : {&mBandIn[0], &mBandIn[1], &mBandOut[0], &mBandOut[1]})
        s->clear();
    mRate = 0.f; // set up in full before the first block
    if (rate > 0.f && std::isfinite(rate)) reset();
    for (HB_SampleDelay& line : mMain)
        line.clear();
    mFeedbackSample[0] = mFeedbackSample[1] = 0.f;
    mGateClosed = false;
    mSleepRemaining = 0;
    mSleepTimer = 0.f;
    mFirstBlock = true;
}

// Panic clear (full = false) or reset (full = true), in the order the reset describes.
void Voice::clearState(bool full) noexcept
{
    for (HB_SampleDelay& line : mMain)
        line.clear();
    for (Diffuser& d : mDiffuser)
        d.clear();
    // Zero is a placeholder: mFirstBlock, set next, makes processBlock give the ramps their real
    // targets without a glide. mPanic is left out on purpose of order, as a panic clear happens in
    // the middle of its crossfade.
    for (Ramp* r : {&mFeedback, &mTapL, &mTapR, &mRatio, &mModL, &mModR, &mDiffusion, &mLowPass, &mHighPass})
        r->jump(0.f);
    mFirstBlock = true;
    mBoost = 1.f;
    // Must come before osRate, which the envelopes, diffuser lengths, latency and smoothing below
    // depend on. A 48000 Hz host runs the loop at 192000 Hz, a 192000 Hz host at 384000 Hz.
    if (full) mFactor = mRate > 160000.f ? 2 : 4;
    const float osRate = mRate * float(mFactor);
    for (Compander& c : mCompander)
    {
        c.envelope = 0.f;
        c.attack = c.release = envelopeCoefficient(500.f, osRate);
    }
    mDrive = 0.5f;
    mResampler.reset();
    for (StereoSvf* s : {&mInHigh, &mInLow, &mBandIn[0], &mBandIn[1], &mShelf, &mBandOut[0], &mBandOut[1],
                         &mPreLine[0], &mPreLine[1], &mFbShelf, &mFbLow, &mFbHigh, &mNoise})
        s->clear();
    if (full)
    {
        // the noise floor starts as a new instance's, so a sound renders the same after a load
        mNoiseWords[0] = mNoiseWords[1] = HB_FastRandom{};
        const int32_t diffusion = mDiffuser[0].setLengths(osRate);
        mDiffuser[1].setLengths(osRate);
        mLatency = float(diffusion) / osRate;
        mSmoothing.set(SvfCoefficients::prewarp(10.f, osRate), 2.f);
    }
    std::memset(mWork, 0, sizeof(mWork));
    mFeedbackSample[0] = mFeedbackSample[1] = 0.f;
    mGateClosed = false;
    mSleepTimer = 0.f;
    mSleepRemaining = 0;
}

void Voice::reset() noexcept
{
    const float rate = globals ? globals->sampleRate : 0.f;
    if (!(rate > 0.f) || !std::isfinite(rate)) return; // set up at the first usable rate
    mRate = rate;
    clearState(true);
    mLastTimeMs = 0.f;
    updateCoefficients(mLastTimeMs > 0.f ? mLastTimeMs : 1000.f, mRatio.value > 0.f ? mRatio.value : 1.f);
}

// Takes the colour's envelope times and noise filter. The other filters also depend on
// mColourApplied, so the caller has to run updateCoefficients afterwards.
void Voice::applyColour(int32_t colour) noexcept
{
    mColourApplied = std::clamp(colour, 0, kNumColours - 1);
    const ColourModel& m = colourModel(mColourApplied);
    const float osRate = mRate * float(mFactor);
    for (Compander& c : mCompander)
    {
        c.attack = envelopeCoefficient(m.attackMs, osRate);
        c.release = envelopeCoefficient(m.releaseMs, osRate);
    }
    const float x = std::max(1e-4f, mLastTimeMs / 1000.f) / std::max(1e-6f, mRatio.target);
    const float fs = finiteOr(float(mStages) / std::max(x, 1e-4f) / float(mFactor), 0.f);
    mNoise.c.set(SvfCoefficients::prewarp(std::min(0.45f * fs, m.noiseCapHz), osRate),
                 2.f - 0.02f * m.noiseResonance);
    mDrive = 0.5f;
}

// Derives the filters from the stage rate, so a longer delay gets darker. With 65536 stages, 500
// ms, ratio 1 and four times oversampling, fs is 32768 and u about 14746 Hz; at 1 s both halve.
// Filters run by inputStage and after downsampling are tuned for mRate, those inside the loop for
// osRate. Mixing these up would shift their frequencies.
void Voice::updateCoefficients(float timeMs, float ratioFactor) noexcept
{
    const ColourModel& m = colourModel(mColourApplied);
    const bool digital = mColourApplied == kDigital;
    const float osRate = mRate * float(mFactor);
    const float x = std::max(1e-4f, timeMs / 1000.f) / std::max(1e-6f, ratioFactor);
    const float fs = finiteOr(float(mStages) / std::max(x, 1e-4f) / float(mFactor), 0.f);
    const float u = 0.45f * fs;
    // Stays 1 Hz under half the host rate, because the tangent prewarp runs to infinity there.
    const float capN = std::min(std::max(0.f, mRate / 2.f - 1.f), 35000.f);
    const float bw = std::min(capN, u);
    const float top = digital ? capN : bw * m.bandScale / 100.f;
    // Exponent of the low-pass sweep: inputStage computes 40 * exp(mLambda * lp), which gives 40
    // Hz at 0 and top at 1.
    mLambda = std::log(std::max(top, 1.f) / 40.f);
    mInputK = 2.f - 0.008f * m.resonance;

    // Low shelf: the highs pass at 1 and the lows at a². The mix weights come after set because m1
    // uses the k that set stores.
    const float a = std::pow(10.f, m.shelfDb / 40.f);
    mShelf.c.set(SvfCoefficients::prewarp(m.shelfHz, mRate) / std::sqrt(a), 1.f / m.shelfQ);
    mShelf.c.m0 = 1.f;
    mShelf.c.m1 = mShelf.c.k * (a - 1.f);
    mShelf.c.m2 = a * a - 1.f;

    const float band = digital ? bw : bw * m.bandScale / 100.f;
    for (StereoSvf* s : {&mBandIn[0], &mBandIn[1], &mBandOut[0], &mBandOut[1]})
        s->c.set(SvfCoefficients::prewarp(band, mRate), 2.f - 0.008f * m.resonance);

    const float lim = std::min(std::max(0.f, osRate / 2.f - 1.f), u);
    mFbHigh.c.set(SvfCoefficients::prewarp(std::min(lim, m.fbHighCapHz), osRate),
                  2.f - 0.02f * m.fbHighResonance);
    mFbLow.c.set(SvfCoefficients::prewarp(std::min(lim, m.fbLowCapHz), osRate),
                 2.f - 0.02f * m.fbLowResonance);
    const float level = decibelGain(m.fbShelfDb);
    const float shelfA = std::pow(10.f, 0.025f * level);
    mFbShelf.c.set(SvfCoefficients::prewarp(std::min(lim, m.fbShelfCapHz), osRate) * std::sqrt(shelfA),
                   1.f / m.fbShelfQ);
    // High shelf, the mirror of the one above: m0 + m2 is 1, so the lows keep their level and the
    // highs get shelfA².
    mFbShelf.c.m0 = shelfA * shelfA;
    mFbShelf.c.m1 = mFbShelf.c.k * (1.f - shelfA) * shelfA;
    mFbShelf.c.m2 = 1.f - shelfA * shelfA;
    for (StereoSvf& s : mPreLine)
        s.c.set(SvfCoefficients::prewarp(std::max(40.f, 1.84f * band), osRate), 1.5f);
}

// Filters both sides in place at host rate: high-pass, low-pass, the two band filters if coloured,
// then the shelf. The high-pass runs from 35 Hz to about 20000 Hz, since exp(6.348) is about
// 571.4.
void Voice::inputStage(float* left, float* right, int32_t n) noexcept
{
    const bool coloured = mColourApplied != kDigital;
    // the frequencies sweep with their ramps; still ramps keep one set of coefficients per block
    const bool sweeping = mHighPass.step != 0.f || mLowPass.step != 0.f;
    SvfCoefficients high, low;
    for (int32_t i = 0; i < n; ++i)
    {
        const float hp = mHighPass.advance();
        const float lp = mLowPass.advance();
        // The first sample must always compute the coefficients, as high and low start without
        // usable values.
        if (sweeping || i == 0)
        {
            high.set(SvfCoefficients::prewarp(35.f * std::exp(6.3481393f * hp), mRate), mInputK);
            low.set(SvfCoefficients::prewarp(40.f * std::exp(mLambda * lp), mRate), mInputK);
        }
        float* sides[2] = {left + i, right + i};
        for (int32_t c = 0; c < 2; ++c)
        {
            float x = mInHigh.s[c].highPass(high, *sides[c]);
            x = mInLow.s[c].lowPass(low, x);
            if (coloured)
                for (StereoSvf& b : mBandIn)
                    x = b.s[c].lowPass(b.c, x);
            *sides[c] = mShelf.s[c].shelf(mShelf.c, x);
        }
    }
    mHighPass.finish();
    mLowPass.finish();
}

// Runs one side's line for one oversampled frame: out is the audible tap, fb the full length that
// feeds back. The digital model writes first and stores y unchanged. The coloured ones read first,
// so their taps can't contain the value being stored.
void Voice::lineSide(int32_t side, float y, float tap, float length, float& out, float& fb) noexcept
{
    HB_SampleDelay& line = mMain[side];
    if (mColourApplied == kDigital)
    {
        line.write(y);
        out = line.readLinear(tap);
        fb = line.readLinear(length);
        return;
    }
    float x = y;
    for (StereoSvf& s : mPreLine)
        x = s.s[side].lowPass(s.c, x);
    const float s = mCompander[side].process(x);
    const float w = mNoise.s[side].lowPass(mNoise.c, 2.f * mNoiseWords[side].next() - 1.f);
    // Falls below 1 when the line has more stages than samples. With 65536 stages and a length of
    // 38400, a is about 0.59, which lowers both noise and drive.
    const float a = 1.f / std::max(1.f, float(mStages) / std::max(length, 1e-6f));
    const float drive = mDrive * a;
    const float p = (w * mNoiseAmplitude * a + s) * drive;
    out = line.readLinear(tap);
    fb = line.readLinear(length);
    // Dividing by the drive restores the level, so quiet signals are stored at about unity gain
    // while loud ones level off at 1 / drive, which is 2 for a drive of 0.5.
    line.write(saturate(p) / std::max(drive, 1e-12f));
}

// Works in place on interleaved frames at the oversampled rate. The feedback sample used here was
// routed and filtered in the previous frame, and survives between blocks in mFeedbackSample.
void Voice::loop(float* frames, int32_t count, const Cooked& c) noexcept
{
    const float osRate = mRate * float(mFactor);
    const bool coloured = c.colour != kDigital;
    float gain = 0.f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float feedback = mFeedback.advance();
        const float tapL = mSmoothTapL.lowPass(mSmoothing, mTapL.advance());
        const float tapR = mSmoothTapR.lowPass(mSmoothing, mTapR.advance());
        const float q = mSmoothRatio.lowPass(mSmoothing, mRatio.advance());
        const float modL = mModL.advance();
        const float modR = mModR.advance();
        const float d = mDiffusion.advance();
        // The cap keeps the gain under 1 before the sign is applied. Full feedback is 1.01 and the
        // boost can raise it further, yet 0.99 is what the loop gets.
        gain = std::min(0.99f, feedback * mBoost);
        if (c.invert) gain = -gain;

        const float yL = mDiffuser[0].process(frames[2 * i] + mFeedbackSample[0] * gain, d);
        const float yR = mDiffuser[1].process(frames[2 * i + 1] + mFeedbackSample[1] * gain, d);
        // The diffusers sit inside the loop and add their own delay, so it is taken off the line
        // to keep the echo time. A ratio of 2 halves the time. The floor of 0.1 ms below keeps the
        // length positive.
        const float base = c.timeSeconds / std::max(1e-6f, q) - mLatency;
        const float lengthL = std::max(1e-4f, base + modL) * osRate;
        const float lengthR = std::max(1e-4f, base + modR) * osRate;
        float outL, outR, fbL, fbR;
        lineSide(0, yL, tapL * lengthL, lengthL, outL, fbL);
        lineSide(1, yR, tapR * lengthR, lengthR, outR, fbR);
        // Processing swapped the input sides for this mode already; swapping the feedback as well
        // makes the echoes alternate between left and right.
        if (c.routing == kCross)
            std::swap(fbL, fbR);
        else if (c.routing == kSummed)
            fbL = fbR = (fbL + fbR) / 2.f;
        if (coloured)
        {
            fbL = mFbLow.s[0].lowPass(mFbLow.c, mFbShelf.s[0].shelf(mFbShelf.c, fbL));
            fbR = mFbLow.s[1].lowPass(mFbLow.c, mFbShelf.s[1].shelf(mFbShelf.c, fbR));
            if (c.colour == kSurge)
            {
                fbL = mFbHigh.s[0].highPass(mFbHigh.c, fbL);
                fbR = mFbHigh.s[1].highPass(mFbHigh.c, fbR);
            }
        }
        mFeedbackSample[0] = fbL;
        mFeedbackSample[1] = fbR;
        frames[2 * i] = outL;
        frames[2 * i + 1] = outR;
    }
    mLastLoopGain = gain;
    for (Ramp* r : {&mFeedback, &mTapL, &mTapR, &mRatio, &mModL, &mModR, &mDiffusion})
        r->finish();
}

// Closes after 5 s in which input and output are both quiet, then fades the wet out over half a
// second. Once that ends, processBlock sees the gate as muted and skips the loop. Noise from the
// line counts as output, so a loud enough noise floor keeps the gate open.
void Voice::sleepGate(float* wetL, float* wetR, int32_t n, float inputEnergy, bool muted) noexcept
{
    // Both energies are sums over n samples of two sides, hence 2 * n.
    const float threshold = 2.f * float(n) * kSleepThreshold;
    if (muted)
        mSleepTimer = kSleepSeconds;
    else
    {
        float outputEnergy = 0.f;
        for (int32_t i = 0; i < n; ++i)
            outputEnergy += wetL[i] * wetL[i] + wetR[i] * wetR[i];
        if (inputEnergy < threshold && outputEnergy < threshold)
        {
            mSleepTimer += float(n) / mRate;
            if (mSleepTimer >= kSleepSeconds && !mGateClosed)
            {
                mGateClosed = true;
                mSleepFade = mSleepRemaining = std::max(1, static_cast<int32_t>(0.5f * mRate));
            }
        }
        else
        {
            mSleepTimer = 0.f;
            // Output that grows again during the fade cancels it. Input alone is handled at the
            // start of processBlock.
            if (outputEnergy >= threshold) mGateClosed = false;
        }
    }
    if (!mGateClosed || mSleepRemaining <= 0) return;
    for (int32_t i = 0; i < n; ++i)
    {
        // The last faded sample is exactly 0: with one sample remaining, i = 0 gives (1 - 0 - 1) /
        // mSleepFade. Samples after it are silenced.
        const float g =
            i < mSleepRemaining ? std::max(0.f, float(mSleepRemaining - i - 1) / float(mSleepFade)) : 0.f;
        wetL[i] *= g;
        wetR[i] *= g;
    }
    mSleepRemaining = std::max(0, mSleepRemaining - n);
}

void Voice::processBlock(int32_t start, int32_t count) noexcept
{
    StereoBlock io;
    if (!findStereoBlock(record, globals, start, count, io)) return;
    const float rate = globals->sampleRate;
    if (!(rate > 0.f) || !std::isfinite(rate)) return; // the output keeps what the grid holds
    if (rate != mRate) reset();
    const void* block = record->dataBlock ? record->dataBlock : owner->getDataBlock();
    if (!block) return;
    const Data& p = *static_cast<const Data*>(block);
    const int32_t n = io.n;
    const int32_t frames = n * mFactor;

    // Has to run before the targets are set, because the clear raises mFirstBlock and the ramps
    // must then jump in this block.
    if (mPanic.startBlock(p.panic, mRate)) clearState(false);
    mPanic.dryWet.setTarget(std::clamp(finiteOr(p.dryWet, 0.f) / 100.f, 0.f, 1.f), n);

    float wetL[kBlockSamples], wetR[kBlockSamples];
    float inputEnergy = 0.f;
    const int32_t routing = std::clamp(p.routingMode, 0, kNumRoutings - 1);
    for (int32_t i = 0; i < n; ++i)
    {
        const float l = finiteOr(io.inL[i], 0.f);
        const float r = finiteOr(io.inR[i], 0.f);
        // The dry copy is taken before the sides are swapped or summed, so the final mix uses the
        // input as it came, with non-finite samples replaced by 0.
        mDry[0][i] = l;
        mDry[1][i] = r;
        inputEnergy += l * l + r * r;
        wetL[i] = routing == kCross ? r : routing == kSummed ? (l + r) / 2.f : l;
        wetR[i] = routing == kCross ? l : routing == kSummed ? (l + r) / 2.f : r;
    }

    auto unit = [](float v) { return std::clamp(finiteOr(v, 0.f) / 100.f, 0.f, 1.f); };
    const float width = unit(p.width);
    const float modRate = std::clamp(finiteOr(p.modRate, 0.f) / 100.f, -1.f, 1.f);
    const float noiseOffset = noiseOffsetDb(p.noiseFloor);
    const float depth = std::clamp(finiteOr(p.modulation, 0.f), 0.f, 100.f) * 0.005f;
    const float feedback = std::clamp(finiteOr(p.feedback, 0.f), 0.f, 100.f) * 0.0101f;

    const float threshold = 2.f * float(n) * kSleepThreshold;
    // Opens the gate before muted is worked out, so the block that brings new sound is already
    // processed.
    if (mGateClosed && inputEnergy >= threshold)
    {
        mGateClosed = false;
        mSleepTimer = 0.f;
        mSleepRemaining = 0;
    }
    const bool muted = mGateClosed && mSleepRemaining <= 0;

    // The centre is 0.6 Hz. Upwards the rate reaches 2.6 Hz, downwards 0.1 Hz, so it never stops
    // or runs backwards.
    const float hz = modRate > 0.f ? 0.6f + modRate * 2.f : 0.6f + modRate * 0.5f;
    mPhase += float(n) * hz / mRate;
    if (mPhase >= 1.f) mPhase -= 1.f;
    // The right side runs 0.66 of a cycle ahead. In summed mode the distance shrinks with the
    // width, and at width 0 both sides move together.
    const float offset = routing == kSummed ? 0.66f * width : 0.66f;
    // At full modulation depth is 0.5, so the delay swings by 3 ms either way. It is computed once
    // per block and the ramps fill in between.
    const float modL = std::sin(kPi2 * mPhase) * 0.006f * depth;
    const float modR = std::sin(kPi2 * (mPhase + offset)) * 0.006f * depth;

    const float timeMs = static_cast<float>(tempoMilliseconds(p.tempo, globals->tempo));
    if (timeMs != mLastTimeMs)
    {
        mLastTimeMs = timeMs;
        mStages = stageCount(timeMs);
    }
    const float ratioFactor = fastExp2(std::clamp(finiteOr(p.ratio, 0.f), -100.f, 100.f) / 100.f);
    // Ramps advanced in loop count oversampled frames, the two filter ramps below count host
    // samples. A length of 0 on the first block avoids a glide from the cleared values.
    const int32_t count2 = mFirstBlock ? 0 : frames;
    mFeedback.setTarget(feedback, count2);
    mTapL.setTarget(unit(p.tapLeft), count2);
    mTapR.setTarget(unit(p.tapRight), count2);
    mRatio.setTarget(ratioFactor, count2);
    mModL.setTarget(modL, count2);
    mModR.setTarget(modR, count2);
    mDiffusion.setTarget(unit(p.diffusion), count2);
    mLowPass.setTarget(unit(p.lowPass), mFirstBlock ? 0 : n);
    mHighPass.setTarget(unit(p.highPass), mFirstBlock ? 0 : n);
    if (mFirstBlock)
    {
        // Starts the smoothers settled at their targets; otherwise the delay time and taps would
        // sweep in from old values after a clear.
        mSmoothRatio = SvfState{0.f, ratioFactor};
        mSmoothTapL = SvfState{0.f, mTapL.target};
        mSmoothTapR = SvfState{0.f, mTapR.target};
        mFirstBlock = false;
    }
    updateCoefficients(timeMs, ratioFactor);
    const float timeSeconds = std::max(1e-4f, timeMs / 1000.f);
    mBoost = feedbackBoost(colourModel(mColourApplied), timeSeconds / std::max(1e-6f, ratioFactor));

    if (muted)
    {
        std::fill(wetL, wetL + n, 0.f);
        std::fill(wetR, wetR + n, 0.f);
        mFeedbackSample[0] = mFeedbackSample[1] = 0.f;
    }
    else
    {
        inputStage(wetL, wetR, n);
        mResampler.upsample_Interleave(mWork, wetL, wetR, n, mFactor);
        const Cooked cooked{mColourApplied, routing, p.invertFeedback == 1, timeSeconds};
        loop(mWork, frames, cooked);
        mResampler.downsample_DeInterleave(wetL, wetR, mWork, n, mFactor);
        if (mColourApplied != kDigital)
            for (int32_t i = 0; i < n; ++i)
                for (StereoSvf& b : mBandOut)
                {
                    wetL[i] = b.s[0].lowPass(b.c, wetL[i]);
                    wetR[i] = b.s[1].lowPass(b.c, wetR[i]);
                }
    }
    // A new colour is taken up after the audio, so it sounds from the next block on. The
    // coefficients are computed again because the earlier call used the old colour.
    const int32_t colour = std::clamp(p.colour, 0, kNumColours - 1);
    if (colour != mColourApplied)
    {
        applyColour(colour);
        updateCoefficients(timeMs, ratioFactor);
    }
    if (noiseOffset != mLastNoiseOffset || mNoiseColour != mColourApplied)
    {
        mLastNoiseOffset = noiseOffset;
        mNoiseColour = mColourApplied;
        mNoiseAmplitude = decibelGain(colourModel(mColourApplied).noiseDb + 30.f + noiseOffset);
    }
    for (int32_t i = 0; i < n; ++i)
    {
        // Blends each side towards the average. With left 1, right 0 and width 0.5, mono is 0.25
        // and the sides become 0.75 and 0.25; width 0 gives 0.5 on both.
        const float mono = (wetL[i] + wetR[i]) * (1.f - width) / 2.f;
        wetL[i] = wetL[i] * width + mono;
        wetR[i] = wetR[i] * width + mono;
    }
    sleepGate(wetL, wetR, n, inputEnergy, muted);
    mPanic.mix(io, mDry[0], mDry[1], wetL, wetR);
}

// ---------------------------------------------------------------------------------------------
// The module

Quenta3_DelayWrapImpl::Quenta3_DelayWrapImpl(HB_AudioMan* owner, const char* name)
    : HB_AudioObjectTmpl(owner, name)
{
    setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, kNumParams, 2, 0, 0);
}

// The rows follow the order of kOffsets in storageOffset, as both are found by parameter index. A
// new row needs its offset at the same place.
const HB_parameter* Quenta3_DelayWrapImpl::parameterTable()
{
    constexpr uint32_t kReal = 0xf;
    constexpr uint32_t kHiddenReal = 0x100010b;
    // built once, on first use from any thread
    static const HB_parameter table[kNumParams] = {
        HB_parameter("tpSync", "Tempo", k_int, kUnitGeneric, -2, 22, 4).withFlags(0xe0004),
        HB_parameter("ratio", "Ratio", k_float, kUnitCustom, -100, 100, 0).withFlags(kReal),
        HB_parameter("tapL", "Tap Left Time", k_float, kUnitGeneric, 0, 100, 100).withFlags(kReal),
        HB_parameter("tapR", "Tap Right Time", k_float, kUnitGeneric, 0, 100, 100).withFlags(kReal),
        HB_parameter("mod", "Modulation", k_float, kUnitGeneric, 0, 100, 0).withFlags(kReal),
        HB_parameter("diff", "Diffusion", k_float, kUnitGeneric, 0, 100, 0).withFlags(kReal),
        HB_parameter("lPass", "Low Pass", k_float, kUnitCustom, 0, 100, 100).withFlags(kReal),
        HB_parameter("hPass", "High Pass", k_float, kUnitCustom, 0, 100, 0).withFlags(kReal),
        HB_parameter("colour", "Colour", k_int, kUnitGeneric, 0, 2, 2).withFlags(0x4),
        HB_parameter("drywet", "Dry/Wet Mix", k_float, kUnitMix, 0, 100, 50).withFlags(kReal),
        HB_parameter("width", "Width", k_float, kUnitGeneric, 0, 100, 100).withFlags(kReal),
        HB_parameter("fdbck", "Feedback", k_float, kUnitGeneric, 0, 100, 0).withFlags(kReal),
        HB_parameter("invFdbk", "Invert Feedback", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4),
        HB_parameter("rMode", "Routing Mode", k_int, kUnitGeneric, 0, 2, 0).withFlags(0x4),
        HB_parameter("noiz", "Noise Floor", k_float, kUnitGeneric, 0, 100, 50).withFlags(kHiddenReal),
        HB_parameter("modRt", "Mod Rate", k_float, kUnitGeneric, -100, 100, 0).withFlags(kHiddenReal),
        HB_parameter("panic", "Panic", k_int, kUnitGeneric, 0, 1, 0).withFlags(0x4),
    };
    return table;
}

// The index isn't checked, so it must be from 0 to kNumParams - 1.
int32_t Quenta3_DelayWrapImpl::storageOffset(int32_t index) noexcept
{
    static constexpr int32_t kOffsets[kNumParams] = {
        offsetof(Data, tempo),          offsetof(Data, ratio),       offsetof(Data, tapLeft),
        offsetof(Data, tapRight),       offsetof(Data, modulation),  offsetof(Data, diffusion),
        offsetof(Data, lowPass),        offsetof(Data, highPass),    offsetof(Data, colour),
        offsetof(Data, dryWet),         offsetof(Data, width),       offsetof(Data, feedback),
        offsetof(Data, invertFeedback), offsetof(Data, routingMode), offsetof(Data, noiseFloor),
        offsetof(Data, modRate),        offsetof(Data, panic)};
    return kOffsets[index];
}

// Returns the number of names and points names at a static list. For a parameter without options
// it returns 0 and leaves names untouched.
int32_t Quenta3_DelayWrapImpl::optionNames(int32_t index, const HB_Name32** names) noexcept
{
    static constexpr HB_Name32 kColours[kNumColours] = {"Digital", "Surge", "Haze"};
    static constexpr HB_Name32 kRoutings[kNumRoutings] = {"Stereo", "Cross", "Summed"};
    static constexpr HB_Name32 kPanicNames[2] = {"", ""};
    switch (index)
    {
    case kTempo:
        *names = tempoNames();
        return kNumTempoNames;
    case kColour:
        *names = kColours;
        return kNumColours;
    case kRoutingMode:
        *names = kRoutings;
        return kNumRoutings;
    case kPanic:
        *names = kPanicNames;
        return 2;
    default:
        return 0;
    }
}

HB_ValueToString::ValueString Quenta3_DelayWrapImpl::getValueString(int32_t index, HB_ParamValue value)
{
    const float v = value.toFloat();
    switch (index)
    {
    case kRatio:
        return ratioText(v);
    case kLowPass:
        // Runs from 40 Hz to 22000 Hz on a logarithmic scale; 50 shows about 938 Hz.
        return HB_ValueToString::HertzConverter().convertFloat(40.f * std::pow(550.f, v / 100.f), 0);
    case kHighPass:
        return HB_ValueToString::HertzConverter().convertFloat(35.f * std::pow(571.4286f, v / 100.f), 0);
    default:
        return HB_ValueToString::ValueString();
    }
}
