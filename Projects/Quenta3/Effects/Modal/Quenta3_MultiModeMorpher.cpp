/*
 * Turns two sets of resonator modes into one set for a position x between them. Preparation runs
 * in a fixed order: envelopes first, then the inverse distributions derived from them, then the
 * sorting of mode indices into pairs and leftovers. A morph mixes the inverse distributions, turns
 * the mix back into an envelope and levels pairs and leftovers with it, reading the modes from the
 * providers again. The stored indices therefore hold only while the providers keep the modes they
 * had at preparation.
 */
#include "Effects/Modal/Quenta3_MultiModeMorpher.h"

#include "DSP/HB_DSPUtilities.h"

#include <algorithm>
#include <cmath>

namespace resonator
{

namespace
{

constexpr float kLn61 = 4.1108737f; // the envelope's axis end as built

// Normalised Gaussian of 200 taps over -3.5 .. 3.5.
const std::vector<float>& smoothingKernel()
{
    static const std::vector<float> kernel = []
    {
        std::vector<float> g(MultiModeMorpher::kKernelTaps);
        float sum = 0.f;
        for (int32_t i = 0; i < MultiModeMorpher::kKernelTaps; ++i)
        {
            // Steps of 7/199 make one standard deviation 199/7, about 28.4 bins; the centre falls
            // between taps 99 and 100.
            const float x = static_cast<float>(i) * 7.f / 199.f - 3.5f;
            g[i] = std::exp(-x * x / 2.f) * 0.3989422804014327f;
            sum += g[i];
        }
        for (float& v : g)
            v /= sum;
        return g;
    }();
    return kernel;
}

float amplitudeOf(float db) noexcept
{
    return std::pow(10.f, db / 20.f);
}

// w x 20 log10(n), 0 for a zero weight (whatever n is)
float weightedDb(float w, float n) noexcept
{
    // Without the test, w = 0 with n = 0 would give 0 x -infinity, a NaN that spoils the sum of
    // both sides.
    return w == 0.f ? 0.f : w * 20.f * std::log10(n);
}

// Floors a gain at -120 dB. NaN and both infinities also become -120, so the log of a zero level
// ends up as a silent mode.
float finiteGain(float gain) noexcept
{
    return std::isfinite(gain) ? std::max(gain, -120.f) : -120.f;
}

struct Candidate
{
    float cost;
    int32_t a, b;
};

} // namespace

MultiModeMorpher::MultiModeMorpher()
{
    for (int32_t i = 0; i < kQuantiles; ++i)
        mQuantileGrid[i] = static_cast<float>(i) / static_cast<float>(kQuantiles - 1);
    // One point more than there are bins, so the differences between neighbours give exactly kBins
    // envelope values.
    for (int32_t j = 0; j < kGridPoints; ++j)
        mPositionGrid[j] = static_cast<float>(j) / static_cast<float>(kGridPoints - 1);
}

void MultiModeMorpher::prepare(int32_t modeCount, const iModalModeProvider* a, const iModalModeProvider* b)
{
    // A null provider leaves any earlier preparation in force.
    if (!a || !b) return;
    mModeCount = modeCount;
    mA = a;
    mB = b;
    buildEnvelope(a, mEnvelopeA);
    buildEnvelope(b, mEnvelopeB);
    buildInverseDistribution(mEnvelopeA, mInverseA, mMinimumA, mTotalA);
    buildInverseDistribution(mEnvelopeB, mInverseB, mMinimumB, mTotalB);
    matchModes();
    // Forgets the last position, so the next setPosition from 0 to 1 morphs again even if x has
    // not moved.
    mLastPosition = -1.f;
}

void MultiModeMorpher::adoptPreparation(const MultiModeMorpher& prepared, const iModalModeProvider* a,
                                        const iModalModeProvider* b)
{
    if (!a || !b) return;
    mModeCount = prepared.mModeCount;
    mRatioLimit = prepared.mRatioLimit;
    mA = a;
    mB = b;
    mEnvelopeA = prepared.mEnvelopeA;
    mEnvelopeB = prepared.mEnvelopeB;
    mInverseA = prepared.mInverseA;
    mInverseB = prepared.mInverseB;
    mMinimumA = prepared.mMinimumA;
    mTotalA = prepared.mTotalA;
    mMinimumB = prepared.mMinimumB;
    mTotalB = prepared.mTotalB;
    mPairs = prepared.mPairs;
    mUnmatchedA = prepared.mUnmatchedA;
    mUnmatchedB = prepared.mUnmatchedB;
    mLastPosition = -1.f;
}

void MultiModeMorpher::buildEnvelope(const iModalModeProvider* p, std::vector<float>& envelope) const
{
    std::vector<float> bins(kBins, 0.f);
    const int32_t n = std::min(mModeCount, p->getNumModes());
    for (int32_t k = 0; k < n; ++k)
    {
        const Mode m = p->getMode(k);
        if (!(m.ratio <= mRatioLimit) || !(m.ratio >= 0.f)) continue; // above the limit, or no number
        const float amplitude = amplitudeOf(m.gain);
        if (!std::isfinite(amplitude)) continue;
        // Splits the amplitude over the two nearest bins. Ratio 1 gives e = 0.6931 x 999 / 4.1109
        // = 168.44, so bin 168 gets 56 % and bin 169 gets 44 %. For a whole e both indices are the
        // same bin and frac is 0, so nothing is counted twice.
        const float e = std::log(m.ratio + 1.f) * 999.f / kLn61;
        const float whole = std::floor(e);
        const float frac = e - whole;
        const int32_t lo = static_cast<int32_t>(whole);
        const int32_t hi = static_cast<int32_t>(std::ceil(e));
        if (lo >= 0 && lo < kBins) bins[lo] += (1.f - frac) * amplitude;
        if (hi >= 0 && hi < kBins) bins[hi] += frac * amplitude;
    }
    std::vector<float> smoothed;
    fftConvolve(bins, smoothingKernel(), smoothed);
    envelope.assign(kBins, 0.f);
    // Skipping 100 samples undoes the kernel's delay, so a peak stays at its bin to within half a
    // bin.
    for (int32_t i = 0; i < kBins && static_cast<size_t>(i + 100) < smoothed.size(); ++i)
        envelope[i] = smoothed[i + 100];
    // Lifts empty bins off zero, because morphInto divides by these values.
    for (float& v : envelope)
        v += kEpsilon;
}

void MultiModeMorpher::buildInverseDistribution(const std::vector<float>& envelope,
                                                std::vector<float>& inverse, float& minimum,
                                                float& total) const
{
    minimum = *std::min_element(envelope.begin(), envelope.end());
    std::vector<float> cumulative(kBins + 1, 0.f), levels(kBins + 1);
    // Subtracting the minimum leaves only the peaks to travel; kEpsilon keeps flat stretches
    // rising slightly, so the curve can be inverted. morphInto adds the minimum back and takes
    // kEpsilon off.
    for (int32_t j = 0; j < kBins; ++j)
        cumulative[j + 1] = cumulative[j] + (envelope[j] - minimum + kEpsilon);
    total = cumulative[kBins];
    const float divisor = total == 0.f ? 1.f : total;
    for (int32_t j = 0; j <= kBins; ++j)
    {
        cumulative[j] /= divisor;
        levels[j] = static_cast<float>(j) / static_cast<float>(kBins);
    }
    inverse.assign(kQuantiles, 0.f);
    // Swapping the axes inverts the curve: cumulative share goes in, position on the envelope axis
    // comes out.
    interpolateBreakpoints(kBins + 1, cumulative.data(), levels.data(), kQuantiles, mQuantileGrid,
                           inverse.data());
}

void MultiModeMorpher::matchModes()
{
    const int32_t nA = std::min(mModeCount, mA->getNumModes());
    const int32_t nB = std::min(mModeCount, mB->getNumModes());
    mPairs.clear();
    mUnmatchedA.clear();
    mUnmatchedB.clear();
    std::vector<Candidate> candidates;
    for (int32_t i = 0; i < nA; ++i)
    {
        const Mode a = mA->getMode(i);
        if (!(a.ratio <= mRatioLimit)) continue;
        for (int32_t j = 0; j < nB; ++j)
        {
            const Mode b = mB->getMode(j);
            if (!(b.ratio <= mRatioLimit)) continue;
            const float d = (a.ratio - b.ratio) * (a.ratio - b.ratio);
            const float dGain = a.gain - b.gain;
            // Only ratios at most 0.1 apart can pair. Level matters little: a 20 dB difference
            // adds 400 x 2.5e-7 = 0.0001, as much as a ratio difference of 0.01.
            if (d <= 0.01f) candidates.push_back({d + dGain * dGain * 2.5e-7f, i, j});
        }
    }
    // Cheapest pairs are taken first, and each mode is used once. The stable sort settles equal
    // costs by the lower index in A, then in B.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& x, const Candidate& y) { return x.cost < y.cost; });
    std::vector<bool> takenA(static_cast<size_t>(std::max(nA, 0)), false);
    std::vector<bool> takenB(static_cast<size_t>(std::max(nB, 0)), false);
    for (const Candidate& c : candidates)
    {
        if (takenA[c.a] || takenB[c.b]) continue;
        takenA[c.a] = takenB[c.b] = true;
        mPairs.emplace_back(c.a, c.b);
    }
    // The limit is strict here: a mode at exactly mRatioLimit may pair, but is dropped if it finds
    // no partner.
    for (int32_t i = 0; i < nA; ++i)
        if (!takenA[i] && mA->getMode(i).ratio < mRatioLimit) mUnmatchedA.push_back(i);
    for (int32_t j = 0; j < nB; ++j)
        if (!takenB[j] && mB->getMode(j).ratio < mRatioLimit) mUnmatchedB.push_back(j);
}

float MultiModeMorpher::envelopePosition(float ratio) const noexcept
{
    // Matches the axis of buildEnvelope while mRatioLimit is 60, but rounds down to one bin: ratio
    // 1 reads bin 168. A non-finite result falls back to bin 0.
    const float p = std::floor(std::log(ratio + 1.f) * 999.f / std::log(mRatioLimit + 1.f));
    return std::clamp(std::isfinite(p) ? p : 0.f, 0.f, static_cast<float>(kBins - 1));
}

void MultiModeMorpher::morphInto(float x, Output& out, Scratch& s) const noexcept
{
    if (mInverseA.size() != static_cast<size_t>(kQuantiles) ||
        mInverseB.size() != static_cast<size_t>(kQuantiles))
        return;
    const float wA = 1.f - x, wB = x;
    // Mixes positions at equal cumulative share, not levels: a peak at 0.2 in A and 0.6 in B lies
    // at 0.4 for x = 0.5.
    for (int32_t i = 0; i < kQuantiles; ++i)
        s.mixed[i] = wA * mInverseA[i] + wB * mInverseB[i];
    interpolateBreakpoints(kQuantiles, s.mixed, mQuantileGrid, kGridPoints, mPositionGrid, s.distribution);
    float fMax = 0.f;
    for (float f : s.distribution)
        fMax = std::max(fMax, f);
    if (!(fMax > 0.f)) fMax = 1.f;
    // Undoes the normalisation of buildInverseDistribution, so at x = 0 the result is close to A's
    // own envelope and A's modes keep about their own levels.
    const float scale = (wA * mTotalA + wB * mTotalB) / fMax;
    const float floor = wA * mMinimumA + wB * mMinimumB - kEpsilon;
    for (int32_t k = 0; k < kBins; ++k)
        s.envelope[k] = (s.distribution[k + 1] - s.distribution[k]) * scale + floor;

    int32_t count = 0;
    for (const auto& [i, j] : mPairs)
    {
        if (count >= kMaxModes) break;
        const Mode a = mA->getMode(i), b = mB->getMode(j);
        const auto pa = static_cast<int32_t>(envelopePosition(a.ratio));
        const auto pb = static_cast<int32_t>(envelopePosition(b.ratio));
        const float na = s.envelope[pa] * amplitudeOf(a.gain) / mEnvelopeA[pa];
        const float nb = s.envelope[pb] * amplitudeOf(b.gain) / mEnvelopeB[pb];
        // Levels are mixed in dB: at x = 0.5, na = 1 and nb = 0.1 give 0 - 10 = -10 dB.
        out.modes[count++] =
            Mode{wA * a.ratio + wB * b.ratio, finiteGain(weightedDb(wA, na) + weightedDb(wB, nb)),
                 wA * a.decay + wB * b.decay};
    }
    const size_t longest = std::max(mUnmatchedA.size(), mUnmatchedB.size());
    // Alternates between A and B, so that both keep a share when kMaxModes cuts the list. The
    // order and the count do not depend on x, so an output index stays with the same mode while x
    // moves.
    for (size_t l = 0; l < longest && count < kMaxModes; ++l)
    {
        if (l < mUnmatchedA.size())
        {
            const Mode a = mA->getMode(mUnmatchedA[l]);
            const auto p = static_cast<int32_t>(envelopePosition(a.ratio));
            const float level = amplitudeOf(a.gain) * s.envelope[p] * wA / mEnvelopeA[p];
            // The weight sits inside the logarithm, so a leftover fades out: half weight costs
            // about 6 dB, and weight 0 ends at -120 dB.
            out.modes[count++] = Mode{a.ratio, finiteGain(20.f * std::log10(level)), a.decay};
        }
        if (l < mUnmatchedB.size() && count < kMaxModes)
        {
            const Mode b = mB->getMode(mUnmatchedB[l]);
            const auto p = static_cast<int32_t>(envelopePosition(b.ratio));
            const float level = amplitudeOf(b.gain) * s.envelope[p] * wB / mEnvelopeB[p];
            out.modes[count++] = Mode{b.ratio, finiteGain(20.f * std::log10(level)), b.decay};
        }
    }
    out.count = count;
    out.gain = wA * mA->getGain() + wB * mB->getGain();
}

void MultiModeMorpher::setPosition(float x) noexcept
{
    if (x == mLastPosition) return; // a NaN on either side never compares equal
    mLastPosition = x;
    ++mMorphCount;
    morphInto(x, mOutput, mScratch);
}

Mode MultiModeMorpher::modeOf(const Output& out, int32_t index) noexcept
{
    return index >= 0 && index < out.count ? out.modes[index] : Mode{1.f, -120.f, 0.001f};
}

void MultiModeMorpher::modesOf(const Output& out, int32_t n, int32_t& outCount, float* ratios, float* gains,
                               float* decays) noexcept
{
    // All n entries are written, the ones past outCount with a silent filler mode, so each array
    // needs room for n values.
    outCount = std::clamp(std::min(n, out.count), 0, kMaxModes);
    for (int32_t i = 0; i < n; ++i)
    {
        const Mode m = i < outCount ? out.modes[i] : Mode{1.f, -120.f, 0.001f};
        ratios[i] = m.ratio;
        gains[i] = m.gain;
        decays[i] = m.decay;
    }
}

void MorphedModes::setPosition(float x) noexcept
{
    // A source that is prepared again is picked up only when x changes or after a new bind.
    if (!mSource || x == mLastPosition) return;
    mLastPosition = x;
    mSource->morphInto(x, mOutput, mScratch);
}

} // namespace resonator
