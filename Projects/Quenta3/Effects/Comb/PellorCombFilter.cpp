/*
 * Turns a stereo input into a tuned ringing with two cross-coupled delay lines. The line memory
 * comes from reserve and is divided up by setSampleRate; until a positive rate is set, process
 * returns at once. A process call derives targets from the controls, splits the loop period over
 * the lines, picks a resampling ratio, converts the input, runs the network sample by sample,
 * converts back and hands the result out through a FIFO. Line contents, smoothers, envelopes,
 * resampler positions and the tuning cache carry over between calls, so blocks have to arrive in
 * order.
 */
#include "Effects/Comb/PellorCombFilter.h"

#include "Core/System/HB_STD_Memory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

using namespace Q3Comb;
using namespace Quenta3_EffectFrame;

namespace
{

constexpr double kPi = std::numbers::pi;
// Weights of the direct, s and constant terms in filterPhaseDelay. This set leaves 1 / den, a
// low-pass. The next one, with k = 2, leaves (s*s + 2s + 1 - 2s - 1) / den = s*s / den, a
// high-pass, so it holds for that k alone.
constexpr double kLowMix[3] = {0.0, 0.0, 1.0};
constexpr double kDcMix[3] = {1.0, -2.0, -1.0};
constexpr float kLowDamping = 0.28f; // k = 2 - 2 * 0.28 = 1.44

// Allpass stage, delay read by linear interpolation before the write: delays by d + 1 samples.
[[gnu::always_inline]] inline float allpass(HB_SampleDelay& line, float x, float g, float d) noexcept
{
    const float r = line.readLinear(std::clamp(d, 0.f, static_cast<float>(line.getMask() - 1)));
    const float u = x - g * r;
    line.write(u);
    // Expands to g * x + (1 - g * g) * r, which is the response (g + z) / (1 + g * z) that
    // allpassPhaseDelay evaluates. A change to this stage has to be made there too, or the loop
    // goes out of tune.
    return r + g * u;
}

// The four-point cubic read of the comb unit at d (clamped to lower .. size - 2).
[[gnu::always_inline]] inline float cubic(const HB_SampleDelay& line, float d, float lower) noexcept
{
    // The lower bound of 2 or more keeps i - 2 from going negative, and size - 2 keeps i + 1
    // inside the line.
    const float safe = std::clamp(finiteOr(d, lower), lower, std::max(lower, float(line.getSize() - 2)));
    const int32_t i = static_cast<int32_t>(safe);
    const float f = safe - static_cast<float>(i);
    // The result lies between read(i - 1) and read(i), so d = 10.25 gives the value at read
    // position 9.25. Called before the line's write this is a delay of exactly d samples; called
    // after it, the caller has to add 1.
    const float xm = line.read(i - 2), x0 = line.read(i - 1), x1 = line.read(i), x2 = line.read(i + 1);
    const float c1 = (x1 - xm) * 0.5f;
    const float c2 = xm - 2.5f * x0 + 2.f * x1 - 0.5f * x2;
    const float c3 = (x2 - xm) * 0.5f + 1.5f * (x0 - x1);
    return x0 + f * (c1 + f * (c2 + f * c3));
}

float sideHz(float pitch) noexcept
{
    // The 6 Hz floor limits half a period to rate / 12, which fits in the long lines of rate / 5.
    return std::clamp(pitchHz(pitch), 6.f, 22000.f);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Resampler

void PellorCombFilter::Resampler::clear() noexcept
{
    std::fill(std::begin(mHistory), std::end(mHistory), 0.f);
    mPosition = 0.f;
    mResampling = false;
    mCount = 0;
}

float PellorCombFilter::Resampler::valueAt(const float* input, int32_t n, int32_t q) const noexcept
{
    // Negative indices reach into the previous block: -1 is its newest sample, -5 the oldest one
    // kept.
    if (q < 0) return mHistory[std::max(0, 5 + q)];
    return input[std::min(q, n - 1)];
}

float PellorCombFilter::Resampler::lagrange(const float* input, int32_t n, float position) const noexcept
{
    const float qf = std::floor(position);
    const int32_t q = static_cast<int32_t>(qf);
    const float d = position - qf;
    // The four points sit at -1, 0, 1 and 2 relative to d, so the value belongs to position - 2.
    // That lag means nothing newer than floor(position) is read, and no sample of the next block
    // is needed.
    const float y0 = valueAt(input, n, q - 3), y1 = valueAt(input, n, q - 2);
    const float y2 = valueAt(input, n, q - 1), y3 = valueAt(input, n, q);
    return -d * (d - 1.f) * (d - 2.f) / 6.f * y0 + (d + 1.f) * (d - 1.f) * (d - 2.f) * 0.5f * y1 -
           (d + 1.f) * d * (d - 2.f) * 0.5f * y2 + (d + 1.f) * d * (d - 1.f) / 6.f * y3;
}

float PellorCombFilter::Resampler::linear(const float* input, int32_t n, float position) const noexcept
{
    const float qf = std::floor(std::max(position, -5.f));
    const int32_t q = static_cast<int32_t>(qf);
    const float a = valueAt(input, n, q);
    return a + (valueAt(input, n, q + 1) - a) * (std::max(position, -5.f) - qf);
}

int32_t PellorCombFilter::Resampler::process(const float* input, int32_t n, float step) noexcept
{
    n = std::clamp(n, 0, kBlockCapacity);
    step = std::clamp(finiteOr(step, 1.f), 0.5f, 2.f);
    const bool resampling = step != 1.f;
    const bool switching = resampling != mResampling;
    int32_t count;
    if (!resampling)
    {
        count = n;
        for (int32_t i = 0; i < n; ++i)
            mOut[i] = input[i];
        mPosition = 0.f;
    }
    else
    {
        // Counts the reads that still fit in this block. With n = 4, position 0 and step 1.5 that
        // is floor(2.67) = 2, at 0 and 1.5.
        count =
            std::clamp(static_cast<int32_t>(std::floor((float(n) - mPosition) / step)), 0, kOutputCapacity);
        for (int32_t i = 0; i < count; ++i)
            mOut[i] = lagrange(input, n, mPosition + float(i) * step);
    }
    // Overwrites the block with a raised-cosine blend, so that the jump of two samples in lag does
    // not click. For count = 4 the weight w runs 0, 0.146, 0.5, 0.854.
    if (switching && count > 0)
        for (int32_t i = 0; i < count; ++i)
        {
            // both paths read linearly at this block's positions; the resampling path lags by 2
            const float at = resampling ? mPosition + float(i) * step : float(i);
            const float passed = linear(input, n, at), resampled = linear(input, n, at - 2.f);
            const float w = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * float(i) / float(count));
            mOut[i] = resampling ? (1.f - w) * passed + w * resampled : (1.f - w) * resampled + w * passed;
        }
    // Rebases the next read to the coming block: after reads at 0 and 1.5 with n = 4 it is 3 - 4 =
    // -1. The carried position stays above -2 because step is at most 2, so lagrange reaches back
    // to -5 at the furthest, which is why five inputs are kept.
    if (resampling) mPosition = std::min(1.f, mPosition + float(count) * step - float(n));
    mResampling = resampling;
    // the last five inputs become the history
    for (int32_t k = 0; k < 5; ++k)
        mHistory[k] = k - 5 + n >= 0 ? input[k - 5 + n] : mHistory[k + n];
    mCount = count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// The filter

void PellorCombFilter::Smoothed::aim(float t, int32_t n, bool jump) noexcept
{
    // A target that is not finite falls back to the present value, which makes the step zero and
    // holds the parameter.
    target = finiteOr(t, value);
    if (jump || n <= 0)
    {
        value = target;
        step = 0.f;
        return;
    }
    // After n calls of advance the value has arrived, up to rounding, so n has to be the number of
    // samples the network will really run.
    step = (target - value) / static_cast<float>(n);
}

const float* PellorCombFilter::ratioTable() noexcept
{
    static const std::array<float, 21> ratios = []
    {
        // Entry 0 stays zero so that indices match k. The first entries are about 0.786, 0.618,
        // 0.486 and 0.382. The table is static, so the filters share it and the returned pointer
        // stays valid.
        std::array<float, 21> r{};
        for (int32_t k = 1; k <= 20; ++k)
            r[static_cast<size_t>(k)] = static_cast<float>(std::pow(0.618034, k * 0.5));
        return r;
    }();
    return ratios.data();
}

PellorCombFilter::PellorCombFilter() noexcept
{
    // The resamplers point into this object's own buffers, which would be wrong after a copy;
    // copying is deleted.
    for (int32_t k = 0; k < 4; ++k)
        mResampler[k].setOutput(mResampled[k]);
    clear();
}

PellorCombFilter::~PellorCombFilter()
{
    if (mPool) HB_STD::trackedFree(mPool, __FILE__, __LINE__);
    mPool = nullptr;
}

void PellorCombFilter::reserve(float rate)
{
    // Written as a negation so that a NaN rate also leaves here.
    if (!(rate > mPoolRate)) return;
    // Finds the first doubling of 4096 that covers a fifth of a second. At 48000 that is 16384,
    // and the size becomes 2 * 9600 + 8 * 16384 = 150272 samples.
    int32_t d = 4096;
    while (rate > 5.f * float(d))
        d *= 2;
    const int32_t size = 2 * static_cast<int32_t>(0.2f * rate) + 8 * d;
    // zeroed pages: a voice that never runs this mode never touches them
    float* pool =
        static_cast<float*>(HB_STD::trackedCalloc(sizeof(float) * size_t(size), 16, __FILE__, __LINE__));
    // On failure the old pool, its rate and the lines on it stay in use, which is why the old pool
    // is freed only after this test.
    if (!pool) return;
    if (mPool) HB_STD::trackedFree(mPool, __FILE__, __LINE__);
    mPool = pool;
    mPoolSize = size;
    mPoolRate = rate;
    mPoolZeroed = true;
    mLinesOnPool = false;
    // no line may point into the freed pool: place them again at once
    const float placed = mRate;
    // Zeroing the rate forces setSampleRate past its equal-rate test; otherwise it would just
    // clear lines that still point at the freed memory.
    mRate = 0.f;
    if (placed > 0.f) setSampleRate(placed);
}

void PellorCombFilter::setSampleRate(float rate) noexcept
{
    if (rate > 0.f && rate != mRate)
    {
        mRate = rate;
        float* place = mPool;
        int32_t left = mPool ? mPoolSize : 0;
        const float fifth = rate / 5.f;
        // the pool is still all zeros when it came zeroed and no line wrote to it since
        const HB_SampleDelay* lines[] = {&mLongA,     &mLongB,     &mStageA1,   &mStageB1,   &mStageA2,
                                         &mStageB2,   &mChainA[0], &mChainA[1], &mChainA[2], &mChainA[3],
                                         &mChainB[0], &mChainB[1], &mChainB[2], &mChainB[3]};
        // Has to run before the lines are placed again, because it asks them about their old
        // areas. Once false it stays false until reserve brings a new pool.
        mPoolZeroed = mPoolZeroed && (!mLinesOnPool || std::all_of(std::begin(lines), std::end(lines),
                                                                   [](const HB_SampleDelay* l)
                                                                   { return l->isZeroed(); }));
        mLinesOnPool = mPool != nullptr;
        auto placeLine = [&](HB_SampleDelay& line, float length)
        {
            line.setup(place, left, static_cast<int32_t>(length), mPoolZeroed);
            // A line that did not fit has size 1 and takes nothing from the pool, so the next line
            // is offered the same space.
            if (place && line.getSize() > 1)
            {
                place += line.getSize();
                left -= line.getSize();
            }
        };
        placeLine(mLongA, std::trunc(fifth));
        placeLine(mLongB, std::trunc(fifth));
        // Lengths use the bare ratio, although the delay in this stage also has a share from the
        // other side. At the 6 Hz floor and distribution 0.9 the delay is (0.9 * 0.618 + 0.786) /
        // 12 = 0.112 of the rate, below the 0.157 given here.
        placeLine(mStageA2, mRatios[1] * fifth);
        placeLine(mStageB1, mRatios[2] * fifth);
        placeLine(mStageA1, mRatios[3] * fifth);
        placeLine(mStageB2, mRatios[4] * fifth);
        for (int32_t k = 0; k < 4; ++k)
        {
            placeLine(mChainA[k], mRatios[k + 5] * fifth);
            placeLine(mChainB[k], mRatios[k + 5] * fifth);
        }
        mNoteOffset = rateNoteOffset(rate);
        mNyquistNoteMinus1 = nyquistNote(rate) - 1.f;
        // One-pole factors that close 99 % of a gap in 2 ms on attack and in 1 s on release. At
        // 48000 the attack has 96 samples, giving about 0.047.
        mAttack = 1.f - std::exp(-std::log(100.f) / (0.002f * rate));
        mRelease = 1.f - std::exp(-std::log(100.f) / (1.f * rate));
        // Note 0 and k = 2 have to match the arguments used with kDcMix in the tuning code.
        mDcCoeffs.set(static_cast<float>(noteCoefficient(mNoteOffset)), 2.f);
    }
    // Reached for an unchanged rate too, so a repeated call still silences the filter.
    dirty = true;
    clear();
}

void PellorCombFilter::clear() noexcept
{
    // Envelopes and smoothers are not touched here. The smoothers jump to their targets in a
    // process call with running false.
    for (HB_SampleDelay* line : {&mStageA1, &mStageB1, &mStageA2, &mStageB2, &mLongA, &mLongB})
        line->clear();
    for (int32_t k = 0; k < 4; ++k)
    {
        mChainA[k].clear();
        mChainB[k].clear();
    }
    for (int32_t side = 0; side < 2; ++side)
    {
        mLow[side].clear();
        mInputHigh[side].clear();
        mDc[side].clear();
        mFifoCount[side] = kCushion;
        std::fill(mFifo[side], mFifo[side] + kCushion, 0.f); // beyond the cushion: written before read
    }
    for (Resampler& r : mResampler)
        r.clear();
    // Side frequencies are at least 6, so -1 cannot match and the next checkTuning recomputes all
    // the delays.
    mCache = {-1.f, -1.f, -1.f, -1.f, -1.f, -1.f};
    mDelayA1 = mDelayB1 = mDelayA2 = mDelayB2 = 0.0;
    mDelayLowA = mDelayLowB = mDelayDcA = mDelayDcB = 0.0;
    mSolvedRatio = 0.f;
}

float PellorCombFilter::loopGain(float feedback, float hz) noexcept
{
    const float fb = finiteOr(feedback, 0.f);
    const float x = std::fabs(fb);
    float y;
    // Bends the feedback amount: 0.1 to 0.55 is squeezed into 0.1 to 0.2, and 0.55 to 1 spreads
    // over 0.2 to 1. An amount of 0.775 gives 0.6.
    if (x < 0.1f)
        y = x;
    else if (x < 0.55f)
        y = (x - 0.1f) * 0.1f / 0.45000002f + 0.1f;
    else
        y = (x - 0.55f) * 0.8f / 0.45f + 0.2f;
    y = std::clamp(std::copysign(y, fb), -2.f, 2.f);
    // Zero has no logarithm, so it leaves before the root below.
    if (y == 0.f) return 0.f;
    const float level = std::fabs(y);
    // Takes the root so that 0.2 * hz passes multiply up to level. For 0.6 at 100 Hz this is
    // 0.6^(1/20), about 0.975.
    float gain = std::exp(std::log(level) / (0.2f * hz));
    // The root of a small level is still large, so this factor fades the gain to zero with the
    // feedback. It is 1 at level 0.2, which keeps the curve continuous.
    if (level < 0.2f) gain *= 5.f * level;
    return y < 0.f ? -gain : gain;
}

double PellorCombFilter::allpassPhaseDelay(double rate, double f, double c, double d) noexcept
{
    if (!(f > 0.0) || !(rate > 0.0)) return 0.0;
    // Adds the one sample that comes from reading before the write, as in the allpass stage.
    const double delay = std::max(d, 0.0) + 1.0;
    const double m = std::floor(delay), t = delay - m;
    const double w = 2.0 * kPi * f / rate;
    const std::complex<double> z = (1.0 - t) * std::polar(1.0, -m * w) + t * std::polar(1.0, -(m + 1.0) * w);
    const std::complex<double> h = (c + z) / (1.0 + c * z);
    int32_t k = 0;
    // Past rate / (2 * delay) the phase has gone beyond -pi and arg comes back wrapped, so a turn
    // is added. With c = 0, d = 3, rate 48000 and f = 9000, arg is +pi/2, and (2pi - pi/2) * 48000
    // / (2pi * 9000) gives the true 4 samples.
    for (double u = rate / (2.0 * delay); f > u && k < 64; u *= 3.0)
        ++k;
    return (2.0 * kPi * k - std::arg(h)) * rate / (2.0 * kPi * f);
}

double PellorCombFilter::filterPhaseDelay(double note, double k, const double mix[3],
                                          double hz) const noexcept
{
    if (!(hz > 0.0) || !(mRate > 0.f)) return 0.0;
    const double g = noteCoefficient(note + mNoteOffset);
    // Stays just below pi, where the tangent would blow up.
    const double w = std::min(2.0 * kPi * hz / mRate, kPi * 0.999);
    const std::complex<double> s(0.0, std::tan(w * 0.5) / g);
    const std::complex<double> den = s * s + k * s + 1.0;
    const std::complex<double> h = (mix[0] * den + mix[1] * s + mix[2]) / den;
    // A lagging low-pass gives a positive delay. The DC blocker leads in phase, so its delay is
    // negative and lengthens the long lines.
    return -std::arg(h) * mRate / (2.0 * kPi * hz);
}

bool PellorCombFilter::checkTuning(bool& changed) noexcept
{
    const float hA = mTargetHalfA, hB = mTargetHalfB, g = mTargetAllpass, r = mDistribution;
    // The three flags keep the complex arithmetic to the parts whose inputs changed. They compare
    // targets, not smoothed values, so a ramp in progress does not trigger a new tuning.
    const bool frequencies = mFA != mCache.fA || mFB != mCache.fB;
    const bool allpasses = frequencies || g != mCache.allpass || r != mCache.distribution;
    const bool notes = frequencies || mTargetNoteA != mCache.noteA || mTargetNoteB != mCache.noteB;
    if (allpasses)
    {
        // These four delay formulas are repeated in solveRatio and runNetwork and have to agree.
        // The distribution only moves delay between stages: the hA shares in A1 and B2 add up to
        // mRatios[3] * hA for any r.
        mDelayA1 = allpassPhaseDelay(mRate, mFA, g, r * mRatios[3] * hA);
        mDelayA2 = allpassPhaseDelay(mRate, mFA, g, r * mRatios[2] * hB + mRatios[1] * hA);
        mDelayB1 = allpassPhaseDelay(mRate, mFB, g, (1.f - r) * mRatios[2] * hB);
        mDelayB2 = allpassPhaseDelay(mRate, mFB, g, (1.f - r) * mRatios[3] * hA + mRatios[4] * hB);
    }
    const double lowK = 2.0 - 2.0 * kLowDamping;
    if (notes)
    {
        mDelayLowA = filterPhaseDelay(mTargetNoteA, lowK, kLowMix, mFA);
        mDelayLowB = filterPhaseDelay(mTargetNoteB, lowK, kLowMix, mFB);
    }
    if (frequencies)
    {
        mDelayDcA = filterPhaseDelay(0.0, 2.0, kDcMix, mFA);
        mDelayDcB = mFA == mFB ? mDelayDcA : filterPhaseDelay(0.0, 2.0, kDcMix, mFB);
    }
    changed = allpasses || notes;
    mCache = {g, mTargetNoteA, mTargetNoteB, mFA, mFB, r};
    // Rebuilt from the stored parts on each call, because solveRatio overwrites both sums.
    mSumA = mDelayA1 + mDelayA2 + mDelayLowA + mDelayDcA;
    mSumB = mDelayB1 + mDelayB2 + mDelayLowB + mDelayDcB;
    double a = hA - mSumA, b = hB - mSumB;
    bool ok = true;
    // A line shorter than 4 borrows from the other, which keeps the loop total. With a = 2 and b =
    // 20 the result is 4 and 18. If the lender also falls below 4, both end at 4 and the caller
    // has to resample.
    if (a < 4.0)
    {
        b -= 4.0 - a;
        a = 4.0;
        if (b < 4.0) b = 4.0, ok = false;
    }
    else if (b < 4.0)
    {
        a -= 4.0 - b;
        b = 4.0;
        if (a < 4.0) a = 4.0, ok = false;
    }
    mLengthA = static_cast<float>(a);
    mLengthB = static_cast<float>(b);
    return ok;
}

float PellorCombFilter::solveRatio(bool changed) noexcept
{
    const float hA = mTargetHalfA, hB = mTargetHalfB, g = mTargetAllpass, r = mDistribution;
    if (!changed && mSolvedRatio > 0.f) return mSolvedRatio;
    const double lowK = 2.0 - 2.0 * kLowDamping;
    double top = mRate;
    for (int32_t iteration = 0; iteration < 10; ++iteration)
    {
        // Fixed-point search for the loop's highest frequency: the delays depend on the frequency,
        // and the frequency on the delays. The 8 is the two long lines at their minimum of 4.
        top = mRate / (mSumA + mSumB + 8.0);
        const double a1 = allpassPhaseDelay(mRate, top, g, r * mRatios[3] * hA);
        const double a2 = allpassPhaseDelay(mRate, top, g, r * mRatios[2] * hB + mRatios[1] * hA);
        const double b1 = allpassPhaseDelay(mRate, top, g, (1.f - r) * mRatios[2] * hB);
        const double b2 = allpassPhaseDelay(mRate, top, g, (1.f - r) * mRatios[3] * hA + mRatios[4] * hB);
        const double dc = filterPhaseDelay(0.0, 2.0, kDcMix, top);
        mSumA = a1 + a2 + filterPhaseDelay(mTargetNoteA, lowK, kLowMix, top) + dc;
        mSumB = b1 + b2 + filterPhaseDelay(mTargetNoteB, lowK, kLowMix, top) + dc;
    }
    // Target frequency over reachable frequency. With 480 Hz wanted and 400 Hz reachable, the
    // ratio is 1.2.
    const double ratio = (mRate / (double(hA) + hB)) / top;
    mSolvedRatio = std::isfinite(ratio) ? static_cast<float>(ratio) : 1.f;
    return mSolvedRatio;
}

void PellorCombFilter::setTargets(const Controls& c) noexcept
{
    const float keyPitch = finiteOr(c.pitch, 84.f); // A + 24 and B + 24 below
    const float detune = finiteOr(c.detune, 0.f);
    const float pitchA = keyPitch + detune, pitchB = keyPitch - detune;
    mFA = sideHz(pitchA);
    mFB = sideHz(pitchB);
    mTargetHalfA = std::max(2.f, mRate / (2.f * mFA));
    mTargetHalfB = std::max(2.f, mRate / (2.f * mFB));
    // A diffuse value of 100 gives a coefficient of 0.64.
    mTargetAllpass = finiteOr(c.diffuse, 0.f) * 0.0064f;
    const float open = 1.f - std::clamp(finiteOr(c.damp, 0.f), 0.f, 1.f);
    // Damping slides the cutoff from note 150 down to the side's own pitch. Pitch 90 with damp
    // 0.25 gives 90 + 60 * 0.75 = 135.
    mTargetNoteA = std::clamp(pitchA + (150.f - pitchA) * open, -20.f, mNyquistNoteMinus1);
    mTargetNoteB = std::clamp(pitchB + (150.f - pitchB) * open, -20.f, mNyquistNoteMinus1);
    const float highA = std::clamp(pitchA - 24.f, -20.f, mNyquistNoteMinus1);
    const float highB = std::clamp(pitchB - 24.f, -20.f, mNyquistNoteMinus1);
    mInputCoeffs[0].set(static_cast<float>(noteCoefficient(highA + mNoteOffset)), 1.44f);
    mInputCoeffs[1].set(static_cast<float>(noteCoefficient(highB + mNoteOffset)), 1.44f);
    // Maps 0, 50 and 100 to 0.1, 0.5 and 0.9, so neither side loses its share entirely.
    mDistribution = std::clamp(finiteOr(c.ratio, 50.f) * 0.008f + 0.1f, 0.1f, 0.9f);
    const float distort = finiteOr(c.distort, 0.f);
    mSaturation = distort * distort * distort;

    const float vol = std::clamp(finiteOr(c.volume, 0.f), 0.f, 2.f);
    const float centre = finiteOr(c.panCentre, 0.5f), width = finiteOr(c.width, 0.f);
    // The roots below make an equal-power pan: left and right squared add up to vol squared. With
    // centre 0.5 and width 0.2, e1 is 0.3 and the gains are 0.837 and 0.548 times vol.
    const float e1 = std::clamp(centre - width, 0.001f, 0.999f),
                e2 = std::clamp(centre + width, 0.001f, 0.999f);
    // The order has to follow SmoothedIndex, since the values are copied by position.
    const float targets[kNumSmoothed] = {mTargetHalfA,
                                         mTargetHalfB,
                                         mTargetAllpass,
                                         loopGain(c.feedback, mFA),
                                         loopGain(c.feedback, mFB),
                                         mTargetNoteA,
                                         mTargetNoteB,
                                         vol * std::sqrt(1.f - e1),
                                         vol * std::sqrt(e1),
                                         vol * std::sqrt(1.f - e2),
                                         vol * std::sqrt(e2),
                                         std::clamp(finiteOr(c.dry, 0.f), 0.f, 1.f)};
    std::copy(targets, targets + kNumSmoothed, mTargets);
}

void PellorCombFilter::process(const Io& io, const Controls& c, bool running) noexcept
{
    if (io.n <= 0 || !(mRate > 0.f)) return;
    const int32_t n = std::min(io.n, kBlockCapacity);
    setTargets(c);
    bool changed = false;
    mRatio = checkTuning(changed) ? 1.f : solveRatio(changed);
    // The input step is the inverse of the output step. At ratio 1.2 the network gets about 1.2 *
    // n samples, read 0.833 apart.
    const float stepIn = std::clamp(1.f / mRatio, 0.5f, 2.f), stepOut = std::clamp(mRatio, 0.5f, 2.f);
    const int32_t m = std::min(mResampler[0].process(io.inL, n, stepIn), 2 * kBlockCapacity);
    // Its count is not needed: both input resamplers see the same n and step and are cleared
    // together, so m holds for both.
    mResampler[1].process(io.inR, n, stepIn);
    std::copy_n(mResampler[0].output(), m, mNetIn[0]);
    std::copy_n(mResampler[1].output(), m, mNetIn[1]);
    for (int32_t k = 0; k < kNumSmoothed; ++k) // over the network's own sample count
        mSmooth[k].aim(mTargets[k], m, !running);
    runNetwork(mNetIn[0], mNetIn[1], mNetOut[0], mNetOut[1], m);
    const int32_t left = mResampler[2].process(mNetOut[0], std::min(m, kBlockCapacity), stepOut);
    const int32_t right = mResampler[3].process(mNetOut[1], std::min(m, kBlockCapacity), stepOut);
    takeOutput(0, left, io.outL, n);
    takeOutput(1, right, io.outR, n);
    dirty = true;
}

void PellorCombFilter::runNetwork(const float* inL, const float* inR, float* outL, float* outR,
                                  int32_t m) noexcept
{
    const float* r = mRatios;
    // The lengths are fixed for the whole call, unlike the half periods in the allpass delays,
    // which are ramped.
    const float lengthA = std::clamp(mLengthA, 2.f, float(mLongA.getSize() - 2));
    const float lengthB = std::clamp(mLengthB, 2.f, float(mLongB.getSize() - 2));
    for (int32_t i = 0; i < m; ++i)
    {
        for (Smoothed& s : mSmooth)
            s.advance();
        // Cutoffs follow their ramps in steps of four samples, which saves most of the coefficient
        // work. The index kNoteA + side relies on kNoteB coming next.
        if ((i & 3) == 0)
            for (int32_t side = 0; side < 2; ++side)
            {
                const float note = mSmooth[kNoteA + side].value + mNoteOffset;
                mLowCoeffs[side].set(static_cast<float>(noteCoefficient(note)), 2.f - 2.f * kLowDamping);
            }
        const float hA = mSmooth[kHalfA].value, hB = mSmooth[kHalfB].value, g = mSmooth[kAllpass].value;
        const float dist = mDistribution;
        float cA = mInputHigh[0].highPass(mInputCoeffs[0], inL[i]);
        float cB = mInputHigh[1].highPass(mInputCoeffs[1], inR[i]);
        for (int32_t k = 0; k < 4; ++k)
        {
            cA = allpass(mChainA[k], cA, g, hA * r[k + 5]);
            cB = allpass(mChainB[k], cB, g, hB * r[k + 5]);
        }
        // Both lines are read before either is written, so the two sides see the same moment and
        // the delays equal the tuned lengths.
        const float sB = cubic(mLongB, lengthB, 2.f), sA = cubic(mLongA, lengthA, 2.f);
        const float oB1 = allpass(mStageB1, sB, g, (1.f - dist) * r[2] * hB);
        const float oA1 = allpass(mStageA1, sA, g, dist * r[3] * hA);
        // Here the loop crosses over: what comes out of line B is scaled, joined by the diffused
        // input and ends up in line A. Side B does the same with line A.
        const float oA2 =
            allpass(mStageA2, oB1 * mSmooth[kGainA].value + cA, g, dist * r[2] * hB + r[1] * hA);
        const float oB2 =
            allpass(mStageB2, oA1 * mSmooth[kGainB].value + cB, g, (1.f - dist) * r[3] * hA + r[4] * hB);
        float z[2] = {mDc[0].highPass(mDcCoeffs, mLow[0].lowPass(mLowCoeffs[0], oA2)),
                      mDc[1].highPass(mDcCoeffs, mLow[1].lowPass(mLowCoeffs[1], oB2))};
        for (int32_t side = 0; side < 2; ++side)
        {
            float& x = z[side];
            // Has to come before the write, or one bad sample would go round the loop for good.
            x = finiteOr(x, 0.f);
            // Blends towards a fixed level of a third with the sign of x. At 0.125, an x of 0.6
            // becomes 0.525 + 0.042 = 0.567.
            if (mSaturation > 0.f)
                x = x * (1.f - mSaturation) + mSaturation * float((x > 0.f) - (x < 0.f)) / 3.f;
            // The envelope follows half the magnitude, so limiting sets in around 2: a steady 3
            // gives an envelope of 1.5 and comes out as 2.
            const float level = std::fabs(x * 0.5f);
            const float e =
                envelope[side] + (level - envelope[side]) * (level > envelope[side] ? mAttack : mRelease);
            if (std::isfinite(e)) envelope[side] = e;
            if (envelope[side] > 1.f) x /= envelope[side]; // bounds the loop under any loop gain
        }
        mLongA.write(z[0]);
        mLongB.write(z[1]);
        // Output taps are read after the write, hence the + 1.
        const float t1 = cubic(mLongA, 0.79f * lengthA + 1.f, 5.f),
                    t2 = cubic(mLongB, 0.62f * lengthB + 1.f, 5.f);
        const float t3 = cubic(mLongB, 0.493f * lengthA + 1.f, 5.f),
                    t4 = cubic(mLongA, 0.3895f * lengthB + 1.f, 5.f);
        const float t5 = cubic(mLongA, 0.3077f * lengthA + 1.f, 5.f),
                    t6 = cubic(mLongB, 0.243f * lengthB + 1.f, 5.f);
        const float mix1 = 0.3f * t1 - 0.5f * t3 + 0.8f * t5, mix2 = 0.5f * t4 + 0.3f * t2 - 0.8f * t6;
        // Taken from the network's own input, so the dry signal goes through the same conversions
        // and FIFO as the wet one and stays aligned with it.
        const float dry = mSmooth[kDry].value;
        outL[i] = dry * inL[i] + mSmooth[kMix1Left].value * mix1 + mSmooth[kMix2Left].value * mix2;
        outR[i] = dry * inR[i] + mSmooth[kMix1Right].value * mix1 + mSmooth[kMix2Right].value * mix2;
    }
}

void PellorCombFilter::takeOutput(int32_t stream, int32_t count, float* out, int32_t n) noexcept
{
    float* fifo = mFifo[stream];
    int32_t& held = mFifoCount[stream];
    constexpr int32_t kCapacity = Resampler::kOutputCapacity + kBlockCapacity;
    // Never adds more than the free space in the FIFO.
    const int32_t added = std::clamp(count, 0, kCapacity - held);
    std::copy_n(mResampler[2 + stream].output(), added, fifo + held);
    held += added;
    // With 2 held, 63 added and n = 64, this takes 64 and leaves 1 for the next block.
    const int32_t take = std::min(held, n);
    std::copy_n(fifo, take, out);
    const float last = take > 0 ? out[take - 1] : (held > 0 ? fifo[0] : 0.f);
    std::fill(out + take, out + n, last); // a short block holds its last sample
    // Source and destination can overlap, so this has to be memmove.
    std::memmove(fifo, fifo + take, sizeof(float) * size_t(held - take));
    held -= take;
    if (held > kCushion + 8) // a surplus beyond the cushion is dropped
    {
        // Keeps the newest two samples: 11 held become 2. Surpluses up to 10 are left alone to
        // absorb small differences in count between blocks.
        std::memmove(fifo, fifo + held - kCushion, sizeof(float) * kCushion);
        held = kCushion;
    }
}
