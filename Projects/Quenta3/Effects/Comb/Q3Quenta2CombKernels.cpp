// The four resonator kernels of Q3Quenta2CombFilter (the unit's shared mechanics are in
// Q3Quenta2CombFilter.cpp). Each computes its lengths, gains and poles once per call and then
// runs its loop sample by sample over the oversampled block.

#include "Effects/Comb/Q3Quenta2CombFilter.h"

#include <algorithm>
#include <cmath>

using namespace Q3Comb;
using namespace Quenta3_EffectFrame;

namespace
{

// Equal to the longest delay readCubic accepts, so a stored length is not shortened again when
// read.
constexpr float kMaxLength = static_cast<float>(kLineSize - 2);

// With c = 0 the input passes unchanged; the closer c comes to 1, the slower the state follows.
float onePole(float& state, float x, float c) noexcept
{
    state = x + (state - x) * c;
    return state;
}

float saturate(float x, float amount) noexcept
{
    // Amount 0 returns x exactly and skips the curve, 1 gives the full curve.
    return amount > 0.f ? x + (saturationCurve(x) - x) * amount : x;
}

float clampLength(float length, float lower) noexcept
{
    // The finite check has to come first, since std::clamp passes a not-a-number value through.
    return std::clamp(finiteOr(length, lower), lower, kMaxLength);
}

} // namespace

void Q3Quenta2CombFilter::processSimple(const Io& io, const Controls& c) noexcept
{
    // Returns without touching the outputs; beginCall divides by n and needs the line memory.
    if (!mBlock || io.n < 4) return;
    const float rate = io.rate;
    const float pA = c.pitch + c.detune, pB = c.pitch - c.detune;
    const float fA = pitchHz(pA), fB = pitchHz(pB);
    const float a = dampingPole(c.damp, c.pitch, 1.f / rate);
    // A sound passes this filter twice per round, once in each segment; the squared pole is
    // smaller than a and damps less per pass.
    const float pole = a * a;

    const float t0 = finiteOr(c.tone, 0.f) * 0.008f + 0.1f;
    const float h = std::clamp(finiteOr(c.flavour, 0.f) / 100.f, -1.f, 1.f);
    float t = t0;
    if (h < 0.f)
    {
        const float q = h / -100.f;
        const float sign = t0 - 0.5f >= 0.f ? 1.f : -1.f;
        t = 0.5f + sign * (std::fabs(t0 - 0.5f) + q * 0.5f) / (1.f + q);
    }
    // Leaves each segment at least a tenth of the period.
    const float u = std::clamp(t, 0.1f, 0.9f);
    const float phiA = onePolePhaseDelay(pole, fA, rate), phiB = onePolePhaseDelay(pole, fB, rate);

    float y, s;
    loopLevel(c.feedback, y, s);
    // The sign sits in one segment only. In both it would cancel out, and negative feedback would
    // sound like positive.
    const float g0 = s * segmentGain(y, u / fA), g1 = s * segmentGain(y, u / fB);
    const float g2 = segmentGain(y, (1.f - u) / fA), g3 = segmentGain(y, (1.f - u) / fB);
    const float alpha = c.distort * c.distort * c.distort;
    const OutputGains og = outputGains(c);
    const Targets targets{{og.aLeft, og.aRight, og.bLeft, og.bRight},
                          {clampLength(rate * u / fA - phiA, 2.f), clampLength(rate * u / fB - phiB, 2.f),
                           clampLength(rate * (1.f - u) / fA - phiA, 2.f),
                           clampLength(rate * (1.f - u) / fB - phiB, 2.f)},
                          c.dry};
    setInputHighPass(rate, pA, pB);
    beginCall(targets, io.n);
    if (isSilent()) return passDry(io);

    // A tiny loss on every write, 1/88200 at 88200 Hz, so that even a loop gain of 1 decays.
    const float leak = 1.f - 1.f / rate;
    for (int32_t i = 0; i < io.n; ++i)
    {
        advanceRamps();
        const float dry = mDry.advance();
        const float xL = io.inL[i], xR = io.inR[i];
        // An alternating 1e-12 keeps the loops out of the slow denormal range once the input
        // stops, without adding an offset.
        const float d = dither();
        const float hL = highPass(0, xL) + d, hR = highPass(1, xR) + d;
        // The reads come before this sample's writes, so a delay of d reaches back exactly d
        // samples. Reading after the writes would shorten every segment by one sample.
        const float r0 = readCubic(0, mLength[0]), r1 = readCubic(1, mLength[1]);
        const float r2 = readCubic(2, mLength[2]), r3 = readCubic(3, mLength[3]);
        // damping lanes: line 2, line 3, line 0, line 1
        const float d0 = saturate(onePole(mDamping[2], r0, pole), alpha);
        const float d1 = saturate(onePole(mDamping[3], r1, pole), alpha);
        // Only the other half of the ring saturates, so the distortion acts once per round.
        const float d2 = onePole(mDamping[0], r2, pole), d3 = onePole(mDamping[1], r3, pole);
        writeLine(0, g0 * d2 + hL, leak);
        writeLine(1, g1 * d3 + hR, leak);
        // Flavour feeds the input into the second segment too and, below, mixes that segment into
        // the output. At 0 the loop is excited and tapped at one place only.
        writeLine(2, h * hL + g2 * d0, leak);
        writeLine(3, h * hR + g3 * d1, leak);
        const float tA = r0 + h * r2, tB = r1 + h * r3;
        io.outL[i] = mGain[2] * tB * 0.5f + mGain[0] * tA * 0.5f + xL * dry;
        io.outR[i] = mGain[3] * tB * 0.5f + mGain[1] * tA * 0.5f + xR * dry;
    }
}

void Q3Quenta2CombFilter::processComplex(const Io& io, const Controls& c, float offset, float tap, float gain,
                                         bool firstUnit) noexcept
{
    if (!mBlock || io.n < 4) return;
    const float rate = io.rate;
    const float p = c.pitch + offset;
    const float pA = p + c.detune, pB = p - c.detune;
    const float fA = pitchHz(pA), fB = pitchHz(pB);
    const float a = dampingPole(c.damp, p, 1.f / rate);
    const float pole = a * a;
    // The loop holds one filter, so its delay is subtracted once from the full period.
    const float lengthA = clampLength(rate / fA - onePolePhaseDelay(pole, fA, rate), 2.f);
    const float lengthB = clampLength(rate / fB - onePolePhaseDelay(pole, fB, rate), 2.f);

    OutputGains og = outputGains(c);
    float scale = gain;
    const float shorter = std::min(lengthA, lengthB);
    // At 10 samples the factor is 1, at 6 it is 0.5 and at the lower limit of 2 it is 0, so the
    // unit disappears without a jump.
    if (shorter <= 10.f) scale *= (shorter - 2.f) / 8.f; // a unit pushed to very short lines fades out
    og = {og.aLeft * scale, og.aRight * scale, og.bLeft * scale, og.bRight * scale};

    float y, s;
    loopLevel(c.feedback, y, s);
    const float gA = s * segmentGain(y, 1.f / fA), gB = s * segmentGain(y, 1.f / fB);
    const float alpha = c.distort * c.distort * c.distort;
    const Targets targets{{og.aLeft, og.aRight, og.bLeft, og.bRight}, {lengthA, 2.f, lengthB, 2.f}, 0.f};
    // Has to run before beginCall, which resets mClearPending; afterwards a fresh start could no
    // longer be told from a running one and the tap would glide in from an old place.
    if (mClearPending)
        mTap = tap, mTapStep = 0.f;
    else
        mTapStep = (tap - mTap) / static_cast<float>(io.n);
    if (firstUnit) setInputHighPass(rate, pA, pB);
    beginCall(targets, io.n);
    if (isSilent())
    {
        // The outputs are overwritten, not added to, so a silent unit has to write zeros itself.
        std::fill(io.outL, io.outL + io.n, 0.f);
        std::fill(io.outR, io.outR + io.n, 0.f);
        return;
    }
    if (firstUnit)
        for (int32_t i = 0; i < io.n; ++i)
        {
            // Overwrites the caller's input. Units called with firstUnit false read these buffers
            // as they find them, so they have to run after this one.
            io.inL[i] = highPass(0, io.inL[i]);
            io.inR[i] = highPass(1, io.inR[i]);
        }

    const float leak = 1.f - 1.f / rate;
    for (int32_t i = 0; i < io.n; ++i)
    {
        advanceRamps();
        mTap += mTapStep;
        const float d = dither();
        const float hL = io.inL[i] + d, hR = io.inR[i] + d;
        const float rA = readCubic(0, mLength[0]), rB = readCubic(2, mLength[2]);
        const float dA = saturate(onePole(mDamping[0], rA, pole), alpha);
        const float dB = saturate(onePole(mDamping[2], rB, pole), alpha);
        // The output is taken part of the way round while the feedback uses the full length: tap
        // 0.5 reads half a period back, tap 1 the same place as rA. The pitch does not change with
        // the tap.
        const float tA = readCubic(0, mLength[0] * mTap), tB = readCubic(2, mLength[2] * mTap);
        writeLine(0, gA * dA + hL, leak);
        writeLine(2, gB * dB + hR, leak);
        io.outL[i] = mGain[0] * tA * 0.5f + mGain[2] * tB * 0.5f;
        io.outR[i] = mGain[1] * tA * 0.5f + mGain[3] * tB * 0.5f;
    }
}

// Four lines of different length feed each other through a junction. Their times are shares of the
// period, set by ratio and diffuse, so that the four together last one period when both pitches
// agree.
void Q3Quenta2CombFilter::processDissonant(const Io& io, const Controls& c) noexcept
{
    if (!mBlock || io.n < 4) return;
    const float rate = io.rate;
    const float pA = c.pitch + c.detune, pB = c.pitch - c.detune;
    const float fA = pitchHz(pA), fB = pitchHz(pB);
    const float a = dampingPole(c.damp, c.pitch, 1.f / rate);

    const float t = std::clamp(finiteOr(c.diffuse, 0.f) / 100.f, -1.f, 1.f);
    // Runs from 0.1 at t = -1 through 0.262 at t = 0 to 0.9 at t = 1; the eighth power makes most
    // of the rise happen near the top.
    const float W = ((2.f * std::pow((t + 1.f) * 0.5f, 8.f) - 1.f) * 0.6f + 0.4f * t) * 0.4f + 0.5f;
    const float R = std::clamp(finiteOr(c.ratio, 0.f) * 0.008f + 0.1f, 0.1f, 0.9f) * 0.5f;
    const float w[4] = {R * W, R + W, W, W + R * W};
    // Dividing by the sum turns the weights into shares: with R = 0.25 and W = 0.262 they are
    // 0.066, 0.512, 0.262 and 0.327, together 1.167.
    const float sum = w[0] + w[1] + w[2] + w[3];
    const float T[4] = {w[0] / (sum * fA), w[1] / (sum * fA), w[2] / (sum * fB), w[3] / (sum * fB)};
    const float phi = onePolePhaseDelay(a, 2.f * fA, rate);
    float raw[4];
    bool allLong = true;
    for (int32_t k = 0; k < 4; ++k)
    {
        raw[k] = finiteOr(rate * T[k] - phi, 2.f);
        allLong = allLong && raw[k] >= 5.f;
    }
    // One line under 5 samples lowers the limit for all four to 2.
    const float lower = allLong ? 5.f : 2.f;

    float y, s;
    loopLevel(c.feedback, y, s);
    // Each gain follows from the line's own time, so short and long lines fade at the same speed.
    // Only the first two carry the feedback sign.
    const float g[4] = {s * segmentGain(y, T[0]), s * segmentGain(y, T[1]), segmentGain(y, T[2]),
                        segmentGain(y, T[3])};
    const float beta = c.distort * 0.05f;
    const OutputGains og = outputGains(c);
    const Targets targets{{og.aLeft, og.aRight, og.bLeft, og.bRight},
                          {clampLength(raw[0], lower), clampLength(raw[1], lower), clampLength(raw[2], lower),
                           clampLength(raw[3], lower)},
                          c.dry};
    setInputHighPass(rate, pA, pB);
    beginCall(targets, io.n);
    if (isSilent()) return passDry(io);

    const float leak = 1.f - 1.f / rate;
    for (int32_t i = 0; i < io.n; ++i)
    {
        advanceRamps();
        const float dry = mDry.advance();
        const float xL = io.inL[i], xR = io.inR[i];
        const float d = dither();
        const float hL = highPass(0, xL) + d, hR = highPass(1, xR) + d;
        float r[4];
        for (int32_t k = 0; k < 4; ++k)
            r[k] = readCubic(k, mLength[k]);
        // Adding m to each line is a reflection that keeps the energy: reads of 1, 0, 0, 0 become
        // 0.5, -0.5, -0.5, -0.5, whose squares again add up to 1. Losses come from the gains, the
        // filter and the writes.
        const float m = -0.5f * (r[0] + r[1] + r[2] + r[3]);
        const float in[4] = {hL, hL, hR, hR};
        for (int32_t k = 0; k < 4; ++k)
        {
            const float yk = (r[k] + m) * g[k] + in[k];
            // The filter comes after the input is added, so the input is damped as well. The state
            // keeps the clean value; saturation changes only what goes into the line.
            mDamping[k] = a * mDamping[k] + (1.f - a) * yk;
            const bool saturated = (k == 1 || k == 3) && beta != 0.f;
            writeLine(k,
                      saturated ? mDamping[k] + (saturationCurve(mDamping[k]) - mDamping[k]) * beta
                                : mDamping[k],
                      leak);
        }
        const float tA = (r[0] + r[2]) * 0.5f, tB = (r[1] + r[3]) * 0.5f;
        io.outL[i] = mGain[2] * tB + mGain[0] * tA + xL * dry;
        io.outR[i] = mGain[3] * tB + mGain[1] * tA + xR * dry;
    }
}

// Each loop contains a band-pass, and the output is taken right behind it. The input goes in
// without the high-pass, so setInputHighPass is not called.
void Q3Quenta2CombFilter::processBlown(const Io& io, const Controls& c) noexcept
{
    if (!mBlock || io.n < 4) return;
    const float rate = io.rate;
    const float pA = c.pitch + c.detune, pB = c.pitch - c.detune;
    const float fA = pitchHz(pA), fB = pitchHz(pB);
    const float a = dampingPole(c.damp, c.pitch, 1.f / rate);
    float y, s;
    loopLevel(c.feedback, y, s);

    float centre = c.pitch + 48.f * std::clamp(finiteOr(c.pitchOffset, 0.f) / 100.f, -1.f, 1.f);
    // A loop that inverts has its lowest resonance at half the frequency, so the band moves down
    // an octave with it.
    if (s < 0.f) centre -= 12.f;
    const float fc = pitchHz(std::clamp(centre, 20.f, 157.f));
    const float v = std::clamp(finiteOr(c.resonance, 0.f) / 95.f, 0.f, 0.95f);
    // v stops at 0.95, so r reaches at most 0.984 and the damping passed on stays at 0.031 or
    // more, above the point of self-oscillation.
    const float r = (0.5f * v + 0.4f) * 1.125f;
    mBandCoeffs.set(SvfCoefficients::prewarp(fc, rate), 2.f - 2.f * r);

    OutputGains og = outputGains(c);
    // Lowers the output as the resonance grows: 0.49 at r = 0.45, 0.10 at r = 0.984.
    const float scale = 1.f / (10.f * r * r);
    const float phi = onePolePhaseDelay(a, fc, rate);
    const float gA = s * segmentGain(y, 1.f / fA), gB = s * segmentGain(y, 1.f / fB);
    const float damp = std::max(finiteOr(c.damp, 0.f), 0.f);
    // Takes the place of the leak in the other kernels and carries much of the damping: damp 1
    // leaves about 0.1 of each write.
    const float level = std::clamp(1.f - 1.f / rate - 0.9f * damp, 0.f, 1.f);
    const float alpha = c.distort;
    const Targets targets{{og.aLeft * scale, og.aRight * scale, og.bLeft * scale, og.bRight * scale},
                          {clampLength(rate / fA - phi, 5.f), 5.f, clampLength(rate / fB - phi, 5.f), 5.f},
                          c.dry};
    beginCall(targets, io.n);
    if (isSilent()) return passDry(io);

    for (int32_t i = 0; i < io.n; ++i)
    {
        advanceRamps();
        const float dry = mDry.advance();
        const float xL = io.inL[i], xR = io.inR[i];
        const float rA = readCubic(0, mLength[0]), rB = readCubic(2, mLength[2]);
        float low;
        const float bA = mBand[0].tick(mBandCoeffs, rA, low);
        const float bB = mBand[1].tick(mBandCoeffs, rB, low);
        const float dA = saturate(onePole(mDamping[0], bA, a), alpha);
        const float dB = saturate(onePole(mDamping[2], bB, a), alpha);
        // The level applies after the clamp, so a stored sample never exceeds it.
        writeRaw(0, std::clamp(gA * dA + xL, -1.f, 1.f) * level);
        writeRaw(2, std::clamp(gB * dB + xR, -1.f, 1.f) * level);
        io.outL[i] = mGain[2] * bB + mGain[0] * bA + xL * dry;
        io.outR[i] = mGain[3] * bB + mGain[1] * bA + xR * dry;
    }
}
