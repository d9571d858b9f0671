/*
 * Renders the chorus block by block. process converts the working values in place, sets the
 * oscillators, turns their readings into one target delay per voice, then upsamples, runs the
 * voices over the interleaved work buffer, downsamples and applies the low cut and gain. The
 * analog model adds a filter pair on each side of the resampled section. The delays, clocks,
 * filters and oscillators sit in the shared state and carry over between blocks, so reset must run
 * first to set the rate and factor that process relies on.
 */
#include "Effects/ModFX/Q3_StereoChorus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Quenta3_StereoEffect;

namespace
{

constexpr float kChorusPi = std::numbers::pi_v<float>;
constexpr float kSlowRatio = 0.22686078f;
constexpr float kSpread[8] = {1.f, 1.02f, 0.98f, 1.04f, 0.96f, 1.08f, 0.92f, 1.12f};

// A value that is not finite becomes the low bound, since clamp alone would let a NaN through into
// the integer casts below.
float chorusUnit(float v, float low, float high) noexcept
{
    return std::clamp(std::isfinite(v) ? v : low, low, high);
}

// R of the voice counts from 5 on: 2 for 5 voices, 4 for 10, 7 for 16
int32_t chorusPairs(int32_t voices) noexcept
{
    return (voices + 1) / 2 - 1;
}

} // namespace

int32_t Q3_StereoChorus::factorForRate(float sampleRate) noexcept
{
    return sampleRate >= 176400.f ? 1 : sampleRate >= 88200.f ? 2 : 4;
}

int32_t Q3_StereoChorus::voiceCount(int32_t index) noexcept
{
    static constexpr int32_t kCounts[6] = {2, 3, 4, 5, 10, 16};
    return kCounts[std::clamp(index, 0, 5)];
}

float Q3_StereoChorus::digitalDistance(float seconds, float oversampledRate) noexcept
{
    return std::min(seconds * oversampledRate, kMaxDigitalDistance);
}

void Q3_StereoChorus::reset() noexcept
{
    Q3_StereoEffectState& s = *mState;
    const float sr = s.sampleRate();
    mFactor = factorForRate(sr);
    // the rate first, so the anti-alias corner that prepareLines sets is that of this rate
    mSampleRate = sr;
    mReciprocal = sr > 0.f ? 1.f / sr : 0.f;
    prepareLines(mFactor, sr, s.values[kCenterDelay]);
    mLowCut.clear();
    for (Q3_StereoSvf& f : s.antiAlias)
    {
        f.clear();
        f.setRate(sr);
    }
    s.centre.clear();
    s.depth.clear();
    s.clearSlotRamps();
    s.lfos.restart();
    const float centre = std::isfinite(s.values[kCenterDelay]) ? s.values[kCenterDelay] : 0.f;
    // Resting on the centre delay keeps the first block from sweeping up from zero; the floor of
    // 0.1 ms matches the one in setVoiceDelays.
    for (Q3_LinearRamp& r : s.voiceDelay)
        r.rest(std::max(centre * 0.001f, 1e-4f));
    s.resampler.reset();
}

// Order matters: the clock step is N / delay / rate, so the rate, the delay and the stage count
// must be in place before setClockStepFromDelay, and the filters come last because they read the
// finished clocks.
void Q3_StereoChorus::prepareLines(int32_t factor, float sr, float centreMs) noexcept
{
    Q3_StereoEffectState& s = *mState;
    const float noise = std::isfinite(s.values[kNoiseFloor]) ? s.values[kNoiseFloor] : 0.f;
    for (Q3_BBDLine* e : s.elements)
    {
        e->reset();
        if (float(factor) * sr > 0.f)
        {
            e->rate = float(factor) * sr;
            e->updateCompander();
        }
        e->delay = std::max(double(std::isfinite(centreMs) ? centreMs : 0.f) * 0.001, 1e-4);
        // setStages zeroes the ring and restarts the clock, so it is called on a change only; an
        // element built with fewer stages keeps its own count.
        if (e->requestedStages >= kStages && e->stages() != kStages) e->setStages(kStages);
        e->noiseDivisor = 1;
        e->drive = 1.5f;
        e->noiseLevel = noise;
        e->prepare();
        e->setClockStepFromDelay();
        e->rampsAtRest();
    }
    updateAntiAliasFilters(static_cast<int32_t>(chorusUnit(s.values[kVoices], 0.f, 16.f)));
}

// Each value is overwritten by its converted form, so the raw parameters must be loaded again
// before every call, or they would be converted twice. The voice index is read first because its
// slot ends up holding the count. A centre of 50 becomes 27.5 ms analog or 23.5 ms digital.
void Q3_StereoChorus::prepareParameters() noexcept
{
    float* v = mState->values;
    const bool digital = mState->isDigital();
    const int32_t voicesIndex = static_cast<int32_t>(chorusUnit(v[kVoices], 0.f, 5.f));
    v[kCenterDelay] = 0.45f * chorusUnit(v[kCenterDelay], 0.f, 100.f) + (digital ? 1.f : 5.f);
    v[kDepth] = chorusUnit(v[kDepth], 0.f, 100.f) * 0.005f * (voicesIndex == 4 ? 2.f : 1.f);
    v[kRate] = static_cast<float>(std::exp2(double(chorusUnit(v[kRate], -5.f, 5.f))));
    v[kShape] = chorusUnit(v[kShape], 0.f, 100.f) * 0.01f;
    v[kPhaseOffset] = std::clamp(chorusUnit(v[kPhaseOffset], 0.f, 100.f) * 0.004f, 0.f, 0.4f);
    v[kVoices] = float(voiceCount(voicesIndex));
    // Exponential curve from 45 Hz at 0 to 2010 Hz at 100; the middle, 50, lies near 279 Hz.
    v[kLowCut] = 45.f + 1965.f * std::expm1(0.04f * chorusUnit(v[kLowCut], 0.f, 100.f)) / std::expm1(4.f);
    v[kNoiseFloor] = noiseLevel(v[kNoiseFloor], 0.000488827238f);
}

void Q3_StereoChorus::setOscillators(int32_t voices, int32_t n, float sr, float* psi) noexcept
{
    const float f = mState->baseFrequency();
    float mu[8];
    for (int32_t k = 0; k < 8; ++k)
    {
        psi[k] = 0.f;
        if (voices <= 3)
            mu[k] = kSpread[k];
        else if (voices == 4)
            mu[k] = (k & 1) ? kSlowRatio : 1.f;
        else
        {
            const int32_t r = chorusPairs(voices);
            const float w = float(k) / float(r);
            // From 5 voices on, the pairs slide from the base frequency down to the slow ratio
            // while the odd voice's offset slides along. Five voices have r = 2, so pair 1 has w =
            // 0.5, a factor of about 0.613 and an offset of about 0.049 cycles. Entries beyond r
            // are not read by setVoiceDelays.
            mu[k] = k <= r ? w * kSlowRatio + (1.f - w) : kSpread[k];
            psi[k] = k <= r ? w * 0.33333334f + (1.f - w) * -0.2361111f : 0.5f;
        }
        mu[k] *= f;
    }
    if (voices == 10)
    {
        static constexpr float kTen[5] = {-0.2361111f, -0.1111111f, 0.f, 0.16666667f, 0.33333334f};
        std::copy(kTen, kTen + 5, psi);
    }
    mState->lfos.setFrequencies(n, sr, mu);
}

void Q3_StereoChorus::setVoiceDelays(int32_t voices, int32_t n, const float* psi) noexcept
{
    Q3_StereoEffectState& s = *mState;
    static constexpr float kFourOffsets[4] = {0.f, 0.33333334f - 0.569444418f, 0.f, 0.33333334f};
    const int32_t r = chorusPairs(voices);
    const float centre = s.values[kCenterDelay];
    // Ascending order is required: the even voice of a pair advances the oscillator that the odd
    // voice then reads.
    for (int32_t j = 0; j < voices; ++j)
    {
        const int32_t pair = j / 2;
        const bool odd = (j & 1) != 0;
        const float h =
            voices == 4 ? kFourOffsets[j] : float(pair) / 8.f + (odd ? (voices < 5 ? 0.5f : psi[pair]) : 0.f);
        const float l = s.lfos.readSlot(j, h + s.values[kPhaseOffset], s.values[kShape]);
        const float depth = s.values[kDepth] * (voices == 4 && pair == 1 ? 0.999394357f : 1.f);
        const float a = voices == 4   ? 1.f + 0.6666667f * float(pair)
                        : voices <= 3 ? 1.f
                                      : 1.f + 0.6666667f * float(pair) / float(std::max(r, 1));
        // Later pairs sit deeper, up to 1.667 times the centre. With 5 voices, a 20 ms centre and
        // depth 0.5, pair 1 has a = 1.333 and swings between 13.3 and 40 ms. Ten voices can reach
        // depth 1, where l = -1 would give a zero delay, hence the floor.
        const float t = std::max(1e-4f, 0.001f * (a * centre) * (1.f + depth * l));
        // The delay is reached over mFactor * n ticks because renderVoices runs once per
        // oversampled frame.
        s.elements[j]->setDelay(mFactor * n, t);
        s.voiceDelay[j].set(t, mFactor * n);
    }
}

void Q3_StereoChorus::process(const float* inL, const float* inR, float* outL, float* outR,
                              int32_t n) noexcept
{
    Q3_StereoEffectState& s = *mState;
    // The work buffer holds 64 stereo frames at factor 4; frames beyond 64 are left unprocessed.
    n = std::clamp(n, 0, kMaxBlock);
    prepareParameters();
    for (Q3_BBDLine* e : s.elements)
    {
        e->noiseLevel = s.values[kNoiseFloor];
        e->prepare();
        e->rampsAtRest();
    }
    const int32_t voices = static_cast<int32_t>(s.values[kVoices]);
    if (voices != s.lastVoices)
    {
        s.lfos.restart();
        s.lastVoices = voices;
    }
    float psi[8];
    setOscillators(voices, n, mSampleRate, psi);
    setVoiceDelays(voices, n, psi);
    if (outL != inL) std::memmove(outL, inL, sizeof(float) * size_t(n));
    if (outR != inR) std::memmove(outR, inR, sizeof(float) * size_t(n));
    mLowCut.setCoefficients(std::tan(kChorusPi * s.values[kLowCut] * mReciprocal), 1.f);
    const bool analog = !s.isDigital();
    // These filters still hold the coefficients set at the end of the previous block, or by reset,
    // as the update at the end of this function follows the rendering.
    if (analog) filterPair(outL, outR, n, 1, 0);
    s.resampler.upsample_Interleave(s.work, outL, outR, n, mFactor);
    renderVoices(s.work, mFactor * n);
    s.resampler.downsample_DeInterleave(outL, outR, s.work, n, mFactor);
    if (analog) filterPair(outL, outR, n, 3, 2);
    const float gain = analog ? 1.059f : 1.f;
    for (int32_t i = 0; i < n; ++i)
    {
        outL[i] = mLowCut.highPass(0, outL[i]) * gain;
        outR[i] = mLowCut.highPass(1, outR[i]) * gain;
    }
    updateAntiAliasFilters(voices);
}

uint32_t Q3_StereoChorus::lowCutBits() const noexcept
{
    uint32_t bits = 0;
    for (int32_t lane = 0; lane < 2; ++lane)
        bits |= std::bit_cast<uint32_t>(mLowCut.ic1[lane]) | std::bit_cast<uint32_t>(mLowCut.ic2[lane]);
    return bits;
}

void Q3_StereoChorus::renderVoices(float* frames, int32_t count) noexcept
{
    Q3_StereoEffectState& s = *mState;
    const int32_t voices = std::clamp(static_cast<int32_t>(s.values[kVoices]), 0, kElements);
    // An odd count leaves the last voice without a partner, so it takes the mid signal and feeds
    // both sides at half level.
    const int32_t centreVoice = (voices & 1) ? voices - 1 : -1;
    // Level compensation that eases as depth grows: 16 voices divide by 8 at depth 0 but by about
    // 2.98 at depth 0.5. Base and exponent keep c at 1 or more, so the division is defined.
    const float c = std::pow(std::max(0.5f * float(voices), 1.f), 1.f - 0.95f * s.values[kDepth]);
    const float rate = float(mFactor) * mSampleRate;
    const bool digital = s.isDigital();
    for (int32_t i = 0; i < count; ++i)
    {
        const float inL = frames[2 * i], inR = frames[2 * i + 1];
        const float mid = (inL + inR) * 0.5f;
        float left = 0.f, right = 0.f;
        for (int32_t j = 0; j < voices; ++j)
        {
            const float x = j == centreVoice ? mid : (j & 1) ? inR : inL;
            float y;
            // Stays 0 only while every input is +0; even a negative zero sets a bit.
            s.writtenBits |= std::bit_cast<uint32_t>(x);
            if (digital)
            {
                s.lines[j]->write(x);
                y = s.lines[j]->readLinear(digitalDistance(s.voiceDelay[j].advance(), rate));
            }
            else
                y = s.elements[j]->tick(x);
            if (j == centreVoice)
            {
                left += 0.5f * y;
                right += 0.5f * y;
            }
            else if (j & 1)
                right += y;
            else
                left += y;
        }
        frames[2 * i] = left / c;
        frames[2 * i + 1] = right / c;
    }
}

void Q3_StereoChorus::filterPair(float* left, float* right, int32_t n, int32_t first, int32_t second) noexcept
{
    Q3_StereoSvf& a = mState->antiAlias[first];
    Q3_StereoSvf& b = mState->antiAlias[second];
    for (int32_t i = 0; i < n; ++i)
    {
        left[i] = b.lowPass(0, a.lowPass(0, left[i]));
        right[i] = b.lowPass(1, a.lowPass(1, right[i]));
    }
}

void Q3_StereoChorus::updateAntiAliasFilters(int32_t voices) noexcept
{
    Q3_StereoEffectState& s = *mState;
    const int32_t count = std::clamp(voices, 0, kElements);
    double sum = 0.0;
    for (int32_t j = 0; j < count; ++j)
        sum += s.elements[j]->clockStep() * s.elements[j]->rate;
    // Mean stages per second brought back to the base rate. At 44.1 kHz and factor 4, a 25 ms
    // delay clocks 2048 / 0.025 = 81920 stages per second, so 20480 here and a corner of 14336 Hz.
    double b = sum / count / mFactor; // no voices: not a number, the filters close
    b = std::isfinite(b) ? b * 0.7 : 0.0;
    // The cap, 21 kHz at 44.1 kHz, keeps the tangent's argument below a quarter turn, where it
    // would blow up.
    const float fc = std::min(mSampleRate * 0.47619048f, float(b));
    const float g = mSampleRate > 0.f ? std::tan(fc * kChorusPi * mReciprocal) : 0.f;
    for (Q3_StereoSvf& f : s.antiAlias)
        f.setCoefficients(g, 1.3f);
}
