/*
 * Runs the harmonic tuners over a plain harmonic series and checks the ratio table each one leaves
 * in the shared state. Every call goes through TunerRig, which owns the parameters, guide tables
 * and state that a tuner reads and writes. The state outlives a call, so passing false for the
 * reset mark tests whether a tuner notices by itself that its table is out of date. Partial k
 * counts from 0, so the unmodified ratio is k + 1.
 */
#include "Oscillator/Q3_AdditiveHarmonicTuner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

constexpr int kPartials = 1024;
constexpr float kOmega = 0.01f;

struct TunerRig
{
    TunerRig()
    {
        std::memset(state.get(), 0, sizeof(Q3_AdditiveTunerState));
        // The tuner reads the guides through this pointer, so a test may refill the vector in
        // place but must not resize it.
        params.guideTables = guides.data();
    }
    // The raw frequencies after apply with amount d.
    std::vector<float> apply(const Q3_AdditiveHarmonicTuner& tuner, float d, bool reset = true)
    {
        std::vector<float> f(kPartials);
        // The series is built afresh for each call because apply overwrites it; only the state
        // carries over.
        for (int k = 0; k < kPartials; ++k)
            f[k] = static_cast<float>(k + 1) * kOmega;
        tuner.apply(f.data(), params, *state, reset, kOmega, d);
        return f;
    }
    std::vector<float> ratios() const { return std::vector<float>(state->ratio, state->ratio + kPartials); }

    Q3_AdditiveSpectralParams params{};
    std::unique_ptr<Q3_AdditiveTunerState> state = std::make_unique<Q3_AdditiveTunerState>();
    // At 0.5 throughout, the guide tuner yields the plain series.
    std::vector<float> guides = std::vector<float>(3 * kPartials, 0.5f);
};

} // namespace

TEST(OscSpectralModifier, AmountBlendsTowardsTheRatios)
{
    TunerRig rig;
    Q3_AdditiveExpansion expansion;
    Q3_AdditiveCompression compression;
    const auto raw = rig.apply(expansion, 0.f);
    for (int k = 0; k < kPartials; ++k)
        ASSERT_FLOAT_EQ(raw[k], (k + 1) * kOmega);
    const auto expanded = rig.apply(expansion, 1.f);
    for (int k = 0; k < kPartials; ++k)
        ASSERT_FLOAT_EQ(expanded[k], (2 * k + 1) * kOmega) << k;
    const auto compressed = rig.apply(compression, 1.f, false); // stale: ratio[1] is not 1
    for (int k = 0; k < kPartials; ++k)
        ASSERT_NEAR(compressed[k], kOmega, 1e-6f) << k;
    // The table now holds compression's ratios, all 1, so 2 * 1023 + 1 = 2047 shows a rebuild
    // without the mark.
    rig.apply(expansion, 1.f, false);
    EXPECT_EQ(rig.state->ratio[1023], 2047.f) << "expansion regenerates over another table";
}

TEST(OscSpectralModifier, FlatCurveGuideKeepsTheSeries)
{
    TunerRig rig;
    Q3_AdditiveGuideTuner curve;
    rig.apply(curve, 1.f);
    for (int k = 0; k < kPartials; ++k)
        ASSERT_FLOAT_EQ(rig.state->ratio[k], static_cast<float>(k + 1)) << k;
    std::fill(rig.guides.begin(), rig.guides.end(), 1.f);
    rig.params.specMorph = 10.f; // a changed input rebuilds without a reset mark
    rig.apply(curve, 1.f, false);
    EXPECT_EQ(rig.state->ratio[5], 11.f);
}

TEST(OscSpectralModifier, ClusterPatterns)
{
    TunerRig rig;
    Q3_AdditiveCluster harmonic, logarithmic, noisy;
    logarithmic.setMode(1);
    noisy.setMode(2);
    rig.apply(harmonic, 1.f);
    const float m0[] = {1, 2, 2, 4, 4, 6, 6};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(rig.state->ratio[k], m0[k]) << k;
    EXPECT_EQ(rig.state->ratio[1023], 1024.f) << "the last partial follows the rule too";

    rig.params.cluster = 20.f; // m = 2
    rig.apply(harmonic, 1.f, false);
    const float m2[] = {1, 2, 2, 2, 5, 5, 5, 8};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rig.state->ratio[k], m2[k]) << k;

    // Neighbouring patterns are blended: k = 1 gives (2 + 3) / 2 = 2.5 and k = 3 gives (4 + 5) / 2
    // = 4.5.
    rig.params.cluster = 5.f; // halfway between m = 0 and m = 1 (1, 3, 3, 5, 5, ...)
    rig.apply(harmonic, 1.f, false);
    EXPECT_EQ(rig.state->ratio[1], 2.5f);
    EXPECT_EQ(rig.state->ratio[3], 4.5f);

    rig.params.cluster = 40.f; // log clusters with q = 2
    rig.apply(logarithmic, 1.f);
    const float log4[] = {1, 2, 2, 2, 2, 4, 4, 4, 4, 8};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(rig.state->ratio[k], log4[k]) << k;
    // Clusters widen further up: fixed groups of four would already have reached 32 here.
    EXPECT_EQ(rig.state->ratio[17], 16.f);

    rig.params.cluster = 73.f;
    rig.apply(noisy, 1.f);
    for (int k = 0; k < kPartials; ++k)
        ASSERT_EQ(rig.state->ratio[k], static_cast<float>(k + 1)) << k;
}

TEST(OscSpectralModifier, ChaosPatternsRepeatPerSeed)
{
    Q3_AdditiveRepeatableRandomics chaos;
    // A new rig for each table means that equal results come from the seed, not from leftover
    // state.
    const auto table = [&](float seed, int32_t range)
    {
        TunerRig rig;
        rig.params.repeatSeed = seed;
        rig.params.harmonicRange = range;
        rig.apply(chaos, 1.f);
        return rig.ratios();
    };
    for (int32_t range = 0; range < 5; ++range)
    {
        // The seed's fraction is ignored: 0.9 draws as 0 does, while 1 draws another table.
        EXPECT_EQ(table(0.f, range), table(0.9f, range)) << range;
        EXPECT_NE(table(0.f, range), table(1.f, range)) << range;
        const auto t = table(3.f, range);
        EXPECT_EQ(t[0], 1.f);
        for (int k = 1; k < kPartials; ++k)
            ASSERT_TRUE(std::isfinite(t[k]) && t[k] > 0.f) << range << " " << k;
    }
    // Range 4 stays within one of the series: k = 1 lies from 1 up to, but not including, 3.
    const auto band = table(7.f, 4);
    for (int k = 1; k < kPartials; ++k)
        ASSERT_TRUE(band[k] >= k && band[k] < k + 2) << k;
    const auto octave = table(7.f, 1);
    for (int k = 1; k < kPartials; ++k)
        ASSERT_TRUE(octave[k] >= 0.5f * (k + 1) && octave[k] <= 2.f * (k + 1)) << k;
}

TEST(OscSpectralModifier, WildRandomnessWaitsForTheResetMark)
{
    TunerRig rig;
    Q3_AdditiveRandomHarmonics wild;
    rig.params.harmonicRange = 4;
    rig.apply(wild, 1.f);
    const auto first = rig.ratios();
    // This band sits one lower than the repeatable tuner's, so k = 1 may reach 0.
    for (int k = 1; k < kPartials; ++k)
        ASSERT_TRUE(first[k] >= k - 1 && first[k] < k + 1) << k;
    // Unlike the guide tuner, a changed input alone must leave the drawn table untouched.
    rig.params.harmonicRange = 0;
    rig.apply(wild, 1.f, false);
    EXPECT_EQ(rig.ratios(), first);
    rig.apply(wild, 1.f, true);
    EXPECT_NE(rig.ratios(), first);
}
