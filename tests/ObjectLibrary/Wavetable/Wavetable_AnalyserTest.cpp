/*
 * Runs the wavetable analyser on synthetic sawtooths, noise and malformed input, and checks how it
 * cuts them into cycles, which cycles it chooses as frames and what it refuses. The constructor
 * does the cutting, so cycles, flags and spectra are read straight after it. Frame indices come
 * from a later call and are then passed back to fetch the frames or their positions. Signals are
 * generated by formula, so every run sees the same samples.
 */
#include "Wavetable/WavetableAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

using namespace WaveAnalysis;

namespace
{

// A ramp with a sine of the same period on top: at period 100, sample 25 has phase 0.25 and gives
// -0.4 + 0.2 = -0.2. Sample 0 is -0.8 at the default gain, so the signal starts on a nonzero
// value.
RealVector analyserSaw(Eigen::Index n, double period, double gain = 1.0)
{
    RealVector v(n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const double phase = std::fmod(double(i) / period, 1.0);
        v(i) = gain * (2.0 * phase - 1.0) * 0.8 + 0.2 * std::sin(2.0 * M_PI * double(i) / period);
    }
    return v;
}

// Returns the constructor's exception text, or an empty string when construction succeeds, so one
// comparison covers both outcomes.
std::string constructionError(const RealVector& samples, uint32_t Fs = 44100, uint32_t FFTLen = 1024)
{
    try
    {
        WavetableAnalyser analyser(samples, 32, Fs, FFTLen, 0.04);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "";
}

} // namespace

TEST(WavetableAnalyser, ConstructorChecksInOrder)
{
    const std::string kRate = "Your Fs_ or FFTLen are below 1, which is illegal";
    const std::string kNaN = "Your Signal contains NaNs or inf values, which is generally considered a bad move";
    const std::string kSilence = "Your Signal is digital silence, which is not particularily useful as wavetable";
    RealVector nan = RealVector::Zero(100);
    nan(50) = std::numeric_limits<double>::quiet_NaN();
    RealVector inf = RealVector::Zero(100);
    inf(3) = std::numeric_limits<double>::infinity();
    // A single nonzero sample still counts as silence; two are enough to get past that check.
    RealVector single = RealVector::Zero(100);
    single(40) = 0.5;
    RealVector two = RealVector::Zero(100);
    two(40) = 0.5;
    two(60) = -0.5;
    EXPECT_EQ(constructionError(nan, 0), kRate); // before the samples are looked at
    EXPECT_EQ(constructionError(nan, 44100, 0), kRate);
    EXPECT_EQ(constructionError(nan), kNaN);
    EXPECT_EQ(constructionError(inf), kNaN);
    EXPECT_EQ(constructionError(RealVector::Zero(100)), kSilence);
    EXPECT_EQ(constructionError(single), kSilence);
    EXPECT_NE(constructionError(two), kSilence);
    // Empty input has to surface as an exception carrying Eigen's assertion text. Only part of the
    // message is matched, as the rest is not fixed here.
    EXPECT_NE(constructionError(RealVector()).find("Eigen assertion failed"), std::string::npos);
}

TEST(WavetableAnalyser, CutsAToneIntoCyclesOfItsPeriod)
{
    WavetableAnalyser analyser(analyserSaw(20000, 100.0), 32, 44100, 1024, 0.04);
    const auto& cycles = analyser.getCycles();
    ASSERT_GT(cycles.size(), 100u);
    int flaggedCount = 0;
    // The last cycle is left out, so its length and flag are not checked. 20000 samples at period
    // 100 make about 200 cycles, well above the 100 required.
    for (size_t i = 0; i + 1 < cycles.size(); ++i)
    {
        EXPECT_NEAR(double(cycles[i].end - cycles[i].start), 100.0, 3.0) << i;
        flaggedCount += analyser.getFlagged()[i] ? 1 : 0;
    }
    EXPECT_GT(flaggedCount, 100);
    EXPECT_EQ(analyser.getSpectra().cols(), Eigen::Index(cycles.size()));
    EXPECT_GE(analyser.getSpectra().minCoeff(), 1e-7);

    // leading zeros change nothing
    RealVector padded = RealVector::Zero(21000);
    // The saw begins at index 1000 with a nonzero value. Equal cycle starts therefore mean that
    // positions count from the first nonzero sample, not from the start of the input.
    padded.tail(20000) = analyserSaw(20000, 100.0);
    WavetableAnalyser later(padded, 32, 44100, 1024, 0.04);
    ASSERT_EQ(later.getCycles().size(), cycles.size());
    EXPECT_EQ(later.getSignal().size(), analyser.getSignal().size());
    for (size_t i = 0; i < cycles.size(); ++i)
        EXPECT_EQ(later.getCycles()[i].start, cycles[i].start);
}

TEST(WavetableAnalyser, UndetectableSoundsGetUnflaggedLongCycles)
{
    RealVector noise(20000);
    uint32_t state = 99;
    for (Eigen::Index i = 0; i < noise.size(); ++i)
    {
        // The unsigned product wraps modulo 2^32, which is well defined. The top 24 bits divided
        // by 2^24 and shifted by 0.5 lie in [-0.5, 0.5).
        state = state * 1664525u + 1013904223u;
        noise(i) = double(state >> 8) / double(1u << 24) - 0.5;
    }
    WavetableAnalyser analyser(noise, 32, 44100, 1024, 0.04);
    int unflagged2048 = 0;
    for (size_t i = 0; i < analyser.getCycles().size(); ++i)
        if (!analyser.getFlagged()[i] && analyser.getCycles()[i].end - analyser.getCycles()[i].start >= 2040)
            ++unflagged2048;
    EXPECT_GT(unflagged2048, 0);

    // too short for one window: tail cycles only, not flagged
    RealVector tiny(8);
    tiny << 0.1, -0.5, 0.9, 0.2, -0.3, 0.7, -0.8, 0.4;
    WavetableAnalyser small(tiny, 32, 44100, 1024, 0.04);
    for (bool flag : small.getFlagged())
        EXPECT_FALSE(flag);
}

TEST(WavetableAnalyser, ChoosesFramesAndHandsThemOut)
{
    WavetableAnalyser analyser(analyserSaw(30000, 150.0), 32, 44100, 1024, 0.04);
    const size_t numCycles = analyser.getCycles().size();
    for (unsigned mode : {0u, 1u, 2u, 3u, 4u, 9u})
        for (int variant : {0, 1})
        {
            // The spectrum length runs through 256, 512, 1024 and 2048, then 256 again for mode 4
            // and 512 for mode 9. Mode 9 lies outside 0 to 4 and must still yield a valid choice.
            const IndexVector chosen = analyser.get_FrameIndices(8, 256 << (mode % 4), variant, mode);
            EXPECT_LE(chosen.size(), 8) << mode;
            EXPECT_GT(chosen.size(), 0) << mode;
            for (Eigen::Index k = 0; k < chosen.size(); ++k)
                EXPECT_LT(chosen(k), numCycles);
        }
    // every cycle flagged: both variants choose alike
    bool allFlagged = true;
    for (bool f : analyser.getFlagged())
        allFlagged = allFlagged && f;
    // The comparison below holds only if no cycle is unflagged, so the test stops here otherwise.
    ASSERT_TRUE(allFlagged);
    EXPECT_TRUE((analyser.get_FrameIndices(8, 512, 0, 0) == analyser.get_FrameIndices(8, 512, 1, 0)).all());

    const IndexVector chosen = analyser.get_FrameIndices(4, 256, 1, 0);
    // Length 0 keeps each cycle's own length; 2048 further down sets it.
    const auto frames = analyser.get_Frames(chosen, 0);
    ASSERT_EQ(frames.size(), size_t(chosen.size()));
    for (size_t k = 0; k < frames.size(); ++k)
    {
        const auto& c = analyser.getCycles()[chosen(Eigen::Index(k))];
        EXPECT_EQ(frames[k].size(), c.end - c.start);
        EXPECT_NEAR(frames[k].mean(), 0.0, 1e-12);
        // A peak divided by itself is exactly 1.0, so no tolerance is needed, while the mean
        // gathers rounding errors.
        EXPECT_EQ(frames[k].abs().maxCoeff(), 1.0);
    }
    EXPECT_EQ(analyser.get_Frames(chosen, 2048)[0].size(), 2048);
    IndexVector first(1);
    first << 0;
    EXPECT_EQ(analyser.get_FramePositions(first)[0], 0.0f);

    EXPECT_THROW(analyser.get_FrameIndices(4, 0, 1, 0), std::invalid_argument);
    EXPECT_THROW(analyser.get_FrameIndices(4, 4096, 1, 0), std::invalid_argument);
    EXPECT_THROW(analyser.get_TotalDissVector(2), std::invalid_argument);
    // Asking for zero frames is legal and gives an empty list, unlike the bad lengths above, which
    // throw.
    EXPECT_EQ(analyser.get_FrameIndices(0, 256, 1, 1).size(), 0);
}

TEST(WavetableAnalyser, TwoAnalysesAtOnceShareNothing)
{
    // Each thread writes its own element, and both are read only after the join, so no lock is
    // needed.
    IndexVector results[2];
    std::thread other([&] {
        WavetableAnalyser a(analyserSaw(20000, 120.0), 32, 44100, 1024, 0.04);
        results[0] = a.get_FrameIndices(6, 512, 1, 3);
    });
    WavetableAnalyser b(analyserSaw(20000, 120.0), 32, 44100, 1024, 0.04);
    results[1] = b.get_FrameIndices(6, 512, 1, 3);
    other.join();
    EXPECT_TRUE((results[0] == results[1]).all());
}
