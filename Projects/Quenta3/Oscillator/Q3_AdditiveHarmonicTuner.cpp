/*
 * Fills a voice's table of frequency ratios by one of several rules and blends the partials
 * towards it. apply drives it all: isStale compares the inputs with those stored in the voice's
 * state and records the new ones, generate rewrites the table from them, and the blend follows.
 * The rules are fixed series, a guide curve, stepped clusters and random draws; they share nothing
 * but the state layout and the convention that entry 0 ends up as 1.
 */
#include "Oscillator/Q3_AdditiveHarmonicTuner.h"

#include "DSP/HB_FastRandom.h"
#include "Oscillator/Q3O_CurveMorph.h"
#include "Oscillator/Q3O_ModulationRead.h"
#include "Oscillator/Q3O_PhaseGenerator.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr int kPartials = Q3_AdditiveTunerState::kPartials;

// A stored value compared with the one last used; the new one is kept.
template <typename T> bool changed(T& last, T now) noexcept
{
    // A NaN never equals itself, so an input that stays NaN counts as changed at each call and the
    // table is rebuilt each time.
    if (last == now) return false;
    last = now;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared operations

void Q3_AdditiveHarmonicTuner::apply(float* frequencies, const Q3_AdditiveSpectralParams& params,
                                     Q3_AdditiveTunerState& state, bool reset, float omega,
                                     float amount) const noexcept
{
    // Kept out of the condition below: there a raised reset would skip the call, the old inputs
    // would stay recorded, and the next call would build the same table again.
    const bool stale = isStale(params, state); // always asked: it keeps the inputs last used
    // Must come before the return for amount 0: isStale has already recorded the new inputs, so a
    // build skipped here would not be asked for again.
    if (reset || stale) generate(params, state);
    if (amount == 0.0f) return; // the blend would leave every frequency as it is
    for (int k = 0; k < kPartials; ++k)
        frequencies[k] += (state.ratio[k] * omega - frequencies[k]) * amount;
}

void Q3_AdditiveHarmonicTuner::renderGuideSpectrum(const Q3_AdditiveSpectralParams& params, float* out,
                                                   float morph) const noexcept
{
    if (!std::isfinite(morph)) morph = 0.0f;
    if (params.specCurve == 1)
    {
        // With no curve morph attached, out keeps its contents; the same holds below for a missing
        // guide table.
        if (Q3O_CurveMorph* curves = mProvider.load(std::memory_order_relaxed))
            curves->renderSpectrum(0, out, std::min(100.0f, std::max(0.0f, 100.0f * morph)));
        return;
    }
    if (params.specCurve != 0 || params.guideTables == nullptr) return;
    float f;
    const float* a = Q3O::guidePair(params.guideTables, kPartials, morph, f);
    const float* b = a + kPartials;
    for (int i = 0; i < kPartials; ++i)
        out[i] = a[i] + (b[i] - a[i]) * f;
}

// ---------------------------------------------------------------------------------------------
// Expansion, Compression, Curve

bool Q3_AdditiveExpansion::isStale(const Q3_AdditiveSpectralParams&,
                                   Q3_AdditiveTunerState& state) const noexcept
{
    // This rule has no inputs to compare, so the table itself is checked: the odd series starts at
    // 1 and ends at 2 * 1023 + 1 = 2047.
    return state.ratio[0] != 1.0f || state.ratio[kPartials - 1] != 2047.0f;
}

void Q3_AdditiveExpansion::generate(const Q3_AdditiveSpectralParams&,
                                    Q3_AdditiveTunerState& state) const noexcept
{
    for (int k = 0; k < kPartials; ++k)
        state.ratio[k] = static_cast<float>(2 * k + 1);
}

bool Q3_AdditiveCompression::isStale(const Q3_AdditiveSpectralParams&,
                                     Q3_AdditiveTunerState& state) const noexcept
{
    // Entry 0 is 1 under the other rules too and could not tell them apart; entry 1 is the first
    // that can.
    return state.ratio[1] != 1.0f;
}

void Q3_AdditiveCompression::generate(const Q3_AdditiveSpectralParams&,
                                      Q3_AdditiveTunerState& state) const noexcept
{
    std::fill_n(state.ratio, kPartials, 1.0f);
}

bool Q3_AdditiveGuideTuner::isStale(const Q3_AdditiveSpectralParams& params,
                                    Q3_AdditiveTunerState& state) const noexcept
{
    // Two separate statements, so that a changed curve does not keep the new morph from being
    // recorded.
    const bool curve = changed(state.specCurve, params.specCurve);
    const bool morph = changed(state.specMorph, params.specMorph);
    return curve || morph;
}

void Q3_AdditiveGuideTuner::generate(const Q3_AdditiveSpectralParams& params,
                                     Q3_AdditiveTunerState& state) const noexcept
{
    renderGuideSpectrum(params, state.guide, params.specMorph * 0.01f);
    state.ratio[0] = 1.0f;
    // A guide value of 0.5 gives the plain harmonic k + 1, 0 pulls the partial down to 1 and 1
    // pushes it to 2k + 1: for k = 3 that is 4, 1 and 7.
    for (int k = 1; k < kPartials; ++k)
        state.ratio[k] = static_cast<float>(k + 1) + static_cast<float>(k) * (2.0f * state.guide[k] - 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Clusters

namespace
{

// The growth factor from one cluster to the next, by pattern number: powers of two with exponents
// from 2 to 1 in quarters, then down to 0.4 in tenths.
constexpr float kLogSteps[11] = {4.0f,       3.3635857f, 2.8284271f, 2.3784142f, 2.0f,     1.866066f,
                                 1.7411011f, 1.6245048f, 1.5157166f, 1.4142135f, 1.319508f};

} // namespace

// The rules give entries 1..1022; entry 1023 continues the same rule, so the last partial is
// clustered like its neighbours instead of keeping whatever the table held.
void Q3_AdditiveCluster::pattern(int32_t mode, int32_t m, float* out) noexcept
{
    m = std::clamp(m, 0, 10);
    if (mode == 0)
    {
        // Groups of g partials share one harmonic: the group's lowest for even m, its highest for
        // odd m. m = 2 gives 2, 2, 2, 5, 5, 5 and m = 3 gives 4, 4, 4, 7, 7, 7.
        const int g = m / 2 + 2;
        const int s0 = (m % 2 == 0) ? 2 : g + 1;
        for (int i = 1; i < kPartials; ++i)
            out[i] = static_cast<float>(s0 + g * ((i - 1) / g));
        return;
    }
    const float q = kLogSteps[m];
    float c = 2.0f;
    float p = q;
    auto n = static_cast<int>(q);
    out[1] = 2.0f;
    for (int j = 1; j <= kPartials - 2; ++j)
    {
        // At boundary n the shared value becomes n itself and the boundary moves on by the factor
        // q. With q = 4, entries 1 to 4 hold 2, entries 5 to 16 hold 4 and entries 17 to 64 hold
        // 16.
        if (j >= n)
        {
            c = static_cast<float>(n);
            p = p * q;
            n = static_cast<int>(std::min(p, 1e6f));
        }
        out[j + 1] = c;
    }
}

bool Q3_AdditiveCluster::isStale(const Q3_AdditiveSpectralParams& params,
                                 Q3_AdditiveTunerState& state) const noexcept
{
    const bool mode = changed(state.clusterMode, mMode);
    const bool cluster = changed(state.cluster, params.cluster);
    return mode || cluster;
}

void Q3_AdditiveCluster::generate(const Q3_AdditiveSpectralParams& params,
                                  Q3_AdditiveTunerState& state) const noexcept
{
    float* ratio = state.ratio;
    ratio[0] = 1.0f;
    if (mMode != 0 && mMode != 1)
    {
        for (int k = 1; k < kPartials; ++k)
            ratio[k] = static_cast<float>(k + 1);
        return;
    }
    // The whole part of cluster / 10 picks a pattern and the fraction blends in the next: 37 gives
    // 0.7 of the way from pattern 3 to 4. A value that is not finite counts as 0.
    const float sel = std::isfinite(params.cluster) ? params.cluster * 0.1f : 0.0f;
    const int b = std::max(0, static_cast<int>(std::min(sel, 100.0f)));
    const int m = std::min(b, 10);
    const float f = sel - static_cast<float>(b);
    pattern(mMode, m, ratio);
    // Negative settings have a negative fraction and also stop here, on pattern 0.
    if (!(f > 0.0f)) return;
    float next[kPartials];
    // Past the top both patterns are number 10, so the blend changes nothing however large f is.
    pattern(mMode, std::min(b, 9) + 1, next);
    for (int k = 1; k < kPartials; ++k)
        ratio[k] += (next[k] - ratio[k]) * f;
}

// ---------------------------------------------------------------------------------------------
// Random modifiers

Q3_AdditiveRatioTables::Q3_AdditiveRatioTables() noexcept
{
    for (int i = 0; i < 256; ++i)
    {
        t1[i] = std::exp2(2.0f * static_cast<float>(i) / 255.0f - 1.0f);
        t2[i] = std::exp2(8.0f * static_cast<float>(i) / 255.0f - 4.0f);
    }
    // The interpolating reader takes t[i + 1], so a position of exactly 255 needs an entry 256 to
    // read.
    t1[256] = t1[255];
    t2[256] = t2[255];
}

namespace
{

// The rules shared by both random modifiers; the generator and the offsets differ.
template <typename Draw, typename Scaled>
void randomRatios(float* ratio, int32_t range, Draw draw, Scaled scaled, float walkOffset,
                  float bandOffset) noexcept
{
    switch (range)
    {
    case 0:
        // Draws from 0 to 1 spread partial k between 1 and 2k + 2, twice its plain harmonic. Entry
        // 0 is overwritten at the end, yet its draw counts: starting at k = 1 would shift the
        // sequence and change the repeatable tables.
        for (int k = 0; k < kPartials; ++k)
            ratio[k] = static_cast<float>(2 * (k + 1) - 1) * draw() + 1.0f;
        break;
    case 1:
    case 2:
        for (int k = 0; k < kPartials; ++k)
            ratio[k] = scaled(range) * static_cast<float>(k + 1);
        break;
    case 3:
    {
        float f = 1.0f;
        for (int k = 1; k < kPartials; ++k)
        {
            // Moves a random part of the way to a target that climbs by 1.5 per partial. With
            // draws from 0 to 1, f never passes its target, so the ratios do not fall from one
            // partial to the next.
            f = f + (1.5f * (static_cast<float>(k) + walkOffset) - f) * draw();
            ratio[k] = f;
        }
        break;
    }
    case 4:
        // With bandOffset 0 the ratio lies in k to k + 2, around the plain harmonic; with -1 it
        // lies in k - 1 to k + 1.
        for (int k = 1; k < kPartials; ++k)
            ratio[k] = static_cast<float>(k) + bandOffset + 2.0f * draw();
        break;
    default:
        break;
    }
    ratio[0] = 1.0f;
}

} // namespace

bool Q3_AdditiveRepeatableRandomics::isStale(const Q3_AdditiveSpectralParams& params,
                                             Q3_AdditiveTunerState& state) const noexcept
{
    const bool seed = changed(state.repeatSeed, params.repeatSeed);
    const bool range = changed(state.harmonicRange, params.harmonicRange);
    return seed || range;
}

void Q3_AdditiveRepeatableRandomics::generate(const Q3_AdditiveSpectralParams& params,
                                              Q3_AdditiveTunerState& state) const noexcept
{
    // Bounded before the integer cast, which is undefined for NaN or values too large.
    const float seed = std::isfinite(params.repeatSeed) ? std::clamp(params.repeatSeed, 0.0f, 1e6f) : 0.0f;
    // Makes an odd number, so never 0. The fraction of the seed is dropped, so 5 and 5.9 both give
    // 11, and seeds 128 apart give the same table.
    const auto x = static_cast<uint32_t>((2 * static_cast<int64_t>(seed) + 1) % 256);
    uint32_t a = x * 0x2089u;
    uint32_t b = x * 0x01010101u;
    // Both lambdas advance the same local a and b, so the table depends only on the seed and the
    // range, not on other voices.
    const auto draw = [&]() noexcept { return HB_FastRandom::toUnit(HB_FastRandom::step(b, a)); };
    const auto scaled = [&](int32_t range) noexcept
    {
        const uint32_t s = HB_FastRandom::step(b, a);
        return (range == 1 ? mTables.t1 : mTables.t2)[(s >> 11) & 255u];
    };
    randomRatios(state.ratio, params.harmonicRange, draw, scaled, 1.0f, 0.0f);
}

void Q3_AdditiveRandomHarmonics::generate(const Q3_AdditiveSpectralParams& params,
                                          Q3_AdditiveTunerState& state) const noexcept
{
    auto& noise = Q3O_PhaseGenerator::shared();
    const auto draw = [&]() noexcept { return noise.draw(); };
    const auto scaled = [&](int32_t range) noexcept
    {
        const float* t = range == 1 ? mTables.t1 : mTables.t2;
        // A draw of 0.5 gives position 127.5, halfway between entries 127 and 128; the repeatable
        // version takes a single entry instead.
        const float p = noise.draw() * 255.0f;
        const auto i = static_cast<int>(p);
        return t[i] + (t[i + 1] - t[i]) * (p - static_cast<float>(i));
    };
    randomRatios(state.ratio, params.harmonicRange, draw, scaled, 0.0f, -1.0f);
}
