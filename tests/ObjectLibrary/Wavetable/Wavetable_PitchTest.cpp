/*
 * Checks the numeric parts of the wavetable analysis on inputs whose results can be worked out by
 * hand. Sines of known period go through detectPitch, which returns a pair of period in samples
 * and frequency in Hz. The band tests build on each other: computeBandWeights gives one weight per
 * bin, get_PairDiss uses such weights to compare two spectrum columns, and computeTotalDissVectors
 * turns the pair values into one score per column.
 */
#include "Wavetable/HB_FrameDissimilarity.h"
#include "Wavetable/HB_PitchDetection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

using namespace WaveAnalysis;

namespace
{

RealVector pitchSine(Eigen::Index n, double period)
{
    RealVector v(n);
    for (Eigen::Index i = 0; i < n; ++i)
        v(i) = std::sin(2.0 * M_PI * double(i) / period);
    return v;
}

} // namespace

TEST(WavetablePitch, FindsThePeriodOfASine)
{
    // The two results belong together: 44100 / 100 = 441 Hz. An error of 0.05 samples in the
    // period moves the frequency by about 0.22 Hz, hence the tolerance of 0.3.
    const auto [period, frequency] = detectPitch(pitchSine(2048, 100.0), 44100, 50.0);
    EXPECT_NEAR(period, 100.0, 0.05);
    EXPECT_NEAR(frequency, 441.0, 0.3);
    // The whole lags 73 and 74 are both 0.5 away from this period, so a search without
    // interpolation between lags would miss the tolerance of 0.1.
    const auto [fraction, f2] = detectPitch(pitchSine(2048, 73.5), 44100, 50.0);
    EXPECT_NEAR(fraction, 73.5, 0.1);
    (void)f2;
}

TEST(WavetablePitch, SilenceShortInputsAndNoise)
{
    // The message goes to stdout, so the capture has to start before the call. The result (0, 0)
    // stands for no pitch, whereas inputs of fewer than three samples throw.
    testing::internal::CaptureStdout();
    const auto silent = detectPitch(RealVector::Zero(512), 44100, 50.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Pitch detected ( zero-array )");
    EXPECT_EQ(silent, std::make_pair(0.0, 0.0));

    EXPECT_EQ(detectPitch(RealVector::Ones(3), 44100, 50.0), std::make_pair(0.0, 0.0)); // taumax 1
    EXPECT_THROW(detectPitch(RealVector(), 44100, 50.0), std::runtime_error);
    EXPECT_THROW(detectPitch(RealVector::Ones(2), 44100, 50.0), std::runtime_error);

    // first and last sample 0 but not silent: analysed
    RealVector framed = pitchSine(2048, 100.0);
    // A silence check that looked at the end samples alone would reject this signal.
    framed(0) = framed(2047) = 0.0;
    EXPECT_NEAR(detectPitch(framed, 44100, 50.0).first, 100.0, 0.1);

    // a ramp's normalised difference only grows: no dip at any threshold
    EXPECT_EQ(detectPitch(RealVector::LinSpaced(1024, 0.0, 1.0), 44100, 50.0), std::make_pair(0.0, 0.0));
}

TEST(WavetableBands, WeightsFollowTheBandsOfTheirBins)
{
    // 256 bins at 44100 Hz lie 44100 / 512 = 86.13 Hz apart, which puts bins 11, 12 and 13 at
    // about 947, 1034 and 1120 Hz.
    const RealVector w = computeBandWeights(256, 44100.0);
    ASSERT_EQ(w.size(), 256);
    EXPECT_NEAR(w(0) / std::pow(10.0, -8.54), 1.0, 1e-12);
    EXPECT_NEAR(w(1) / std::pow(10.0, -2.25), 1.0, 1e-12);
    // bin 2 (172 Hz) is band 14's: bands 12 and 13 hold no bin; band 22 (891 .. 1122 Hz) holds
    // bins 11 to 13, which share its 0 dB evenly
    EXPECT_NEAR(w(2) / std::pow(10.0, -1.34), 1.0, 1e-12);
    for (int bin : {11, 12, 13})
        EXPECT_NEAR(w(bin), 1.0 / 3.0, 1e-12) << bin;
    EXPECT_THROW(computeBandWeights(0, 44100.0), std::runtime_error);
    EXPECT_THROW(computeBandWeights(256, 240000.0), std::runtime_error); // past the last band
    EXPECT_NO_THROW(computeBandWeights(256, 192000.0));
}

TEST(WavetableBands, PairDissimilarityIsASymmetricWeightedRatio)
{
    const RealVector w = computeBandWeights(256, 44100.0);
    SpectrumMatrix X(256, 3);
    X.col(0).setConstant(0.5);
    X.col(1).setConstant(0.5);
    X.col(2).setConstant(1.0);
    // Equal columns have a ratio of 1 in each bin, so the result is the sum of the weights and not
    // 0; 0.5 against 1.0 doubles it.
    EXPECT_NEAR(get_PairDiss(w, X, 0, 1), w.sum(), 1e-12);
    EXPECT_NEAR(get_PairDiss(w, X, 0, 2), 2.0 * w.sum(), 1e-12);
    EXPECT_DOUBLE_EQ(get_PairDiss(w, X, 2, 0), get_PairDiss(w, X, 0, 2));
    EXPECT_THROW(get_PairDiss(w, X, 0, 3), std::runtime_error);
    EXPECT_THROW(get_PairDiss(RealVector::Ones(5), X, 0, 1), std::runtime_error);
}

TEST(WavetableBands, TotalScoresFromPairTotals)
{
    // one bin per pair that differs: the pair values are 1 + 2 + 1.5, 2 + 1 + 1.5 and so on
    SpectrumMatrix Y(3, 3);
    Y << 2.0, 1.0, 1.0, //
        1.0, 3.0, 1.0,  //
        1.0, 1.0, 4.0;
    const RealVector w3 = RealVector::Ones(3);
    const double m01 = get_PairDiss(w3, Y, 0, 1);
    const double m02 = get_PairDiss(w3, Y, 0, 2);
    const double m12 = get_PairDiss(w3, Y, 1, 2);
    RealVector all, some;
    computeTotalDissVectors(Y, {true, true, true}, w3, all, some);
    // With larger over smaller value per bin, the pairs give 6, 7 and 8 and the totals are 13, 14
    // and 15. The scores are then 15.15 minus the total: 2.15, 1.15 and 0.15. The factor 1.01
    // keeps the lowest score above 0, and the most dissimilar column gets that lowest score.
    const double totals[] = {m01 + m02, m01 + m12, m02 + m12};
    const double largest = *std::max_element(std::begin(totals), std::end(totals));
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(all(i), 1.01 * largest - totals[i]);
    EXPECT_EQ(some.size(), 3);

    // The second vector holds the flagged columns without gaps, so its entry 1 is column 2. Both
    // flagged columns have the single pair total m02, which leaves 1.01 * m02 - m02.
    computeTotalDissVectors(Y, {true, false, true}, w3, all, some);
    ASSERT_EQ(some.size(), 2);
    EXPECT_NEAR(some(0), 0.01 * m02, 1e-12);
    EXPECT_NEAR(some(1), 0.01 * m02, 1e-12);
    // fewer than two flagged cycles, or fewer than two cycles, fail for every variant
    EXPECT_THROW(computeTotalDissVectors(Y, {true, false, false}, w3, all, some), std::runtime_error);
    EXPECT_THROW(computeTotalDissVectors(Y.leftCols(1), {true}, w3, all, some), std::runtime_error);
}
