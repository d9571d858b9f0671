/*
 * Runs a stereo block through one short modulated delay per side with feedback, working in the
 * output buffers. process turns the raw values in the shared state into working units, sets the
 * ramps, then chains low-pass pair, resampler, loop, resampler, second low-pass pair and gain; the
 * low-passes are skipped in Digital. loop does the per-sample work and carries its feedback from
 * one block to the next in the shared state. The low-pass coefficients are computed at the end of
 * a block for the following one, so reset has to supply the first set.
 */
#include "Effects/ModFX/Q3_StereoFlanger.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

using namespace Quenta3_StereoEffect;

namespace
{

constexpr float kFlangerPi = std::numbers::pi_v<float>;

// std::clamp would let a NaN through, so anything non-finite becomes the low end first: a NaN rate
// turns into -5, which is 2^-5 = 1/32.
float flangerUnit(float v, float low, float high) noexcept
{
    return std::clamp(std::isfinite(v) ? v : low, low, high);
}

// Two second-order sections in series, in place. process uses sections 1 and 0 ahead of the loop
// and 3 and 2 behind it, so input and output never share filter state.
void flangerLowPassPair(Q3_StereoEffectState& s, float* left, float* right, int32_t n, int32_t first,
                        int32_t second) noexcept
{
    for (int32_t i = 0; i < n; ++i)
    {
        left[i] = s.antiAlias[second].lowPass(0, s.antiAlias[first].lowPass(0, left[i]));
        right[i] = s.antiAlias[second].lowPass(1, s.antiAlias[first].lowPass(1, right[i]));
    }
}

} // namespace

// Depends on k^2 only, so inverted feedback is scaled like normal feedback. At k = 2, the largest
// value prepareParameters yields, 1 / sqrt(5) = 0.4472 and 0.4472 / 0.8945 is just under 0.5,
// which leaves k q just under 1.
float Q3_StereoFlanger::normaliser(float k) noexcept
{
    const float k2 = k * k;
    float q = 1.f;
    if (!(k2 < 1e-6f))
    {
        const float x = 1.f + k2;
        // Shifting the float's bits right by one roughly halves its exponent, and the subtraction
        // negates it: a coarse 1 / sqrt(x). The Newton step on the next line brings the error
        // below 0.2 percent.
        const float y0 = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<uint32_t>(x) >> 1));
        q = y0 * (1.5f - 0.5f * x * y0 * y0);
    }
    return q / 0.8945f;
}

void Q3_StereoFlanger::reset() noexcept
{
    Q3_StereoEffectState& s = *mState;
    // Set before the rates below, which multiply by it.
    mFactor = 1;
    const float sr = s.sampleRate();
    s.lfos.restart();
    s.resampler.reset();
    for (Q3_StereoSvf& f : s.antiAlias)
    {
        f.clear();
        f.setRate(sr);
    }
    s.feedbackHighPass.clear();
    s.feedbackHighPass.setRate(sr);
    // tan(pi 20 / rate), about 0.00131 at 48000 Hz. A rate of zero gives 0 instead of a division
    // by zero.
    const float g = sr > 0.f ? std::tan(62.831856f * (1.f / (float(mFactor) * sr))) : 0.f;
    s.feedbackHighPass.setCoefficients(g, 2.f);
    s.centre.clear();
    s.depth.clear();
    s.clearSlotRamps();
    s.feedback.clear();
    s.feedbackState[0] = s.feedbackState[1] = 0.f;
    const float centre = std::isfinite(s.values[kCenterDelay]) ? s.values[kCenterDelay] : 0.f;
    const float noise = std::isfinite(s.values[kNoiseFloor]) ? s.values[kNoiseFloor] : 0.f;
    for (int32_t j = 0; j < 2; ++j)
    {
        Q3_BBDLine& e = *s.elements[j];
        e.reset();
        if (float(mFactor) * sr > 0.f)
        {
            e.rate = float(mFactor) * sr;
            e.updateCompander();
        }
        // Milliseconds to seconds, with a floor of 0.1 ms so that a zero or non-finite centre
        // still leaves a positive delay.
        e.delay = std::max(double(centre) * 0.001, 1e-4);
        if (e.requestedStages > kStages - 1 && e.stages() != kStages) e.setStages(kStages);
        e.noiseDivisor = 1;
        e.drive = 1.5f;
        e.noiseLevel = noise;
        e.prepare();
        e.setClockStepFromDelay();
        e.rampsAtRest();
    }
    updateAntiAliasFilters(static_cast<int32_t>(flangerUnit(s.values[kVoices], 0.f, 16.f)));
}

// Converts in place, so it may run only once per load of the values: a depth of 50 becomes 0.5,
// and a second pass would make it 0.005. The voice reloads the values before every block.
void Q3_StereoFlanger::prepareParameters() noexcept
{
    float* v = mState->values;
    // 1 to 11 ms; a setting of 30 gives 1 + 10 * 0.3 = 4 ms.
    v[kCenterDelay] = 1.f + 10.f * flangerUnit(v[kCenterDelay], 0.f, 100.f) / 100.f;
    v[kDepth] = flangerUnit(v[kDepth], 0.f, 100.f) / 100.f;
    v[kRate] = static_cast<float>(std::exp2(double(flangerUnit(v[kRate], -5.f, 5.f))));
    v[kFeedback] = 2.f * flangerUnit(v[kFeedback], 0.f, 100.f) / 100.f;
    v[kShape] = flangerUnit(v[kShape], 0.f, 100.f) / 100.f;
    v[kPhaseOffset] = std::clamp(flangerUnit(v[kPhaseOffset], 0.f, 100.f) / 100.f / 2.5f, 0.f, 0.4f);
    v[kVoices] = 4.f;
    v[kNoiseFloor] = noiseLevel(v[kNoiseFloor], 0.000977654476f);
}

void Q3_StereoFlanger::process(const float* inL, const float* inR, float* outL, float* outR,
                               int32_t n) noexcept
{
    Q3_StereoEffectState& s = *mState;
    n = std::clamp(n, 0, kMaxBlock);
    const float sr = s.sampleRate();
    prepareParameters();
    for (Q3_BBDLine* e : s.elements)
    {
        e->noiseLevel = s.values[kNoiseFloor];
        e->prepare();
        e->rampsAtRest();
    }
    s.centre.set(s.values[kCenterDelay], n);
    s.depth.set(s.values[kDepth], n);
    s.feedback.set(s.values[kFeedback], n);
    s.lfos.setAll(n, sr, s.baseFrequency());
    // Even slots read the oscillator without offset, odd ones with it. This engine uses slot 0 for
    // the left side and slot 1 for the right.
    for (int32_t j = 0; j < Q3_LfoBank::kSlots; ++j)
        s.slots[j].set(s.lfos.readSlot(j, (j & 1) ? s.values[kPhaseOffset] : 0.f, s.values[kShape]), n);
    if (outL != inL) std::memmove(outL, inL, sizeof(float) * size_t(n));
    if (outR != inR) std::memmove(outR, inR, sizeof(float) * size_t(n));
    const bool analog = !s.isDigital();
    if (analog) flangerLowPassPair(s, outL, outR, n, 1, 0);
    s.resampler.upsample_Interleave(s.work, outL, outR, n, mFactor);
    if (analog)
    {
        // The elements get one delay per block, from the ramp targets, while Digital follows the
        // ramps sample by sample in loop. With centre 4 ms, depth 0.3 and an LFO value of 0.5 it
        // is 0.5 * 0.3 * 4 + 4 = 4.6 ms, passed as 0.0046 s.
        const float ct = s.centre.target, dt = s.depth.target;
        s.elements[0]->setDelay(n, (s.slots[0].target * dt * ct + ct) * 0.001);
        s.elements[1]->setDelay(n, (s.slots[1].target * dt * ct + ct) * 0.001);
    }
    // Applied twice, by loop and again after the last filters, so Analog gets about 1.82 in all.
    const float gain = analog ? 1.348f : 1.396f;
    loop(s.work, mFactor * n, gain);
    s.resampler.downsample_DeInterleave(outL, outR, s.work, n, mFactor);
    if (analog) flangerLowPassPair(s, outL, outR, n, 3, 2);
    for (int32_t i = 0; i < n; ++i)
    {
        outL[i] *= gain;
        outR[i] *= gain;
    }
    updateAntiAliasFilters(4);
}

void Q3_StereoFlanger::loop(float* frames, int32_t count, float gain) noexcept
{
    Q3_StereoEffectState& s = *mState;
    const bool digital = s.isDigital();
    const bool invert = s.values[kInvertFeedback] >= 0.5f;
    const float rate = float(mFactor) * s.sampleRate();
    float* state = s.feedbackState;
    for (int32_t i = 0; i < count; ++i)
    {
        // The ramps advance in Analog too, although c, d and l go unused there, so they keep pace
        // with the block.
        const float c = s.centre.advance(), d = s.depth.advance();
        float k = s.feedback.advance();
        float x[2] = {frames[2 * i], frames[2 * i + 1]};
        // Turning both input and feedback gives minus the response of a loop with feedback -k, so
        // the wet signal also meets the dry one in opposite polarity.
        if (invert)
        {
            k = -k;
            x[0] = -x[0];
            x[1] = -x[1];
        }
        const float q = normaliser(k);
        float y[2];
        for (int32_t side = 0; side < 2; ++side)
        {
            const float u = x[side] + k * state[side];
            const float l = s.slots[side].advance();
            s.writtenBits |= std::bit_cast<uint32_t>(u * q);
            if (digital)
            {
                s.lines[side]->write(u * q);
                // Milliseconds to samples: 4.6 ms at 48000 Hz is 220.8, hence the interpolated
                // read.
                y[side] = s.lines[side]->readLinear((l * d * c + c) * 0.001f * rate);
            }
            else
                y[side] = s.elements[side]->tick(u * q);
            // The high-passed value is both the output and the next sample's feedback, so an
            // offset cannot build up in a loop whose gain comes close to 1.
            state[side] = s.feedbackHighPass.highPass(side, y[side]);
        }
        frames[2 * i] = state[0] * gain;
        frames[2 * i + 1] = state[1] * gain;
    }
}

void Q3_StereoFlanger::updateAntiAliasFilters(int32_t elements) noexcept
{
    Q3_StereoEffectState& s = *mState;
    const float sr = s.sampleRate();
    const int32_t count = std::clamp(elements, 0, kElements);
    double sum = 0.0;
    for (int32_t j = 0; j < count; ++j)
        sum += s.elements[j]->clockStep() * s.elements[j]->rate;
    double b = sum / count / mFactor; // no elements: not a number, the filters close
    if (!std::isfinite(b)) b = 0.0;
    // The corner follows the mean element clock: at 48000 Hz a clock of 20000 Hz gives 12000 Hz
    // and g = tan(pi / 4) = 1. The sr / 2.1 limit keeps the angle below pi / 2, where the tangent
    // has its pole.
    const float fc = std::min(sr / 2.1f, 0.6f * float(b));
    const float g = sr > 0.f ? std::tan(fc * kFlangerPi * (1.f / sr)) : 0.f;
    for (Q3_StereoSvf& f : s.antiAlias)
        f.setCoefficients(g, 1.3f);
}
