// The analysis as the import runs it: its pairwise stage bounded for long recordings and exact
// for short ones, and the whole analysis on a worker with progress and cancel.
#include "Wavetable/HB_FrameDissimilarity.h"
#include "Wavetable/WavetableAnalyser.h"
#include "Wavetable/WavetableAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace WaveAnalysis;

namespace
{

// A sawtooth whose brightness drifts, so the cycles differ and every mode has a choice to make.
RealVector driftingSaw(Eigen::Index n, double period)
{
    RealVector v(n);
    for (Eigen::Index i = 0; i < n; ++i)
    {
        const double phase = std::fmod(double(i) / period, 1.0);
        const double drift = double(i) / double(n);
        v(i) = (1.0 - drift) * (2.0 * phase - 1.0) + drift * std::sin(2.0 * M_PI * phase);
    }
    return v;
}

std::vector<uint64_t> listOf(const IndexVector& v)
{
    return {v.begin(), v.end()};
}

// What the selection gives when every cycle is compared with every other: the modes' own
// functions on the whole spectrum matrix, mode 0's most typical cycles from all the pairs.
std::vector<uint64_t> unboundedChoice(WavetableAnalyser& analyser, uint64_t count, uint32_t L, unsigned mode)
{
    analyser.get_FrameIndices(count, L, 1, mode); // the spectra at L
    const SpectrumMatrix& X = analyser.getSpectra();
    const RealVector w = computeBandWeights(X.rows(), 44100.0);
    const uint64_t K = std::min<uint64_t>({32, analyser.getCycles().size(), count});
    switch (mode)
    {
    case 1:
        return listOf(selectFramesByGroups(X, w, K));
    case 2:
        return listOf(selectFramesByChain(X, w, K));
    case 3:
        return listOf(selectFramesByBisection(X, w, K));
    case 4:
        return listOf(selectFramesBetweenNeighbours(X, w, K));
    default:
    {
        RealVector all, flaggedOnly;
        computeTotalDissVectors(X, analyser.getFlagged(), w, all, flaggedOnly);
        return listOf(stableArgsort(all).tail(Eigen::Index(K)));
    }
    }
}

} // namespace

// Up to the limit every cycle is compared: the bound leaves the results of short recordings as
// they were, in every mode and at every spectrum length.
TEST(WavetableAnalysisBound, ShortRecordingsAreSelectedExactly)
{
    WavetableAnalyser analyser(driftingSaw(20000, 90.0), 32, 44100, 1024, 0.04);
    ASSERT_LE(analyser.getCycles().size(), WavetableAnalyser::kMaxComparedCycles);
    for (const uint32_t L : {256u, 1024u})
        for (const unsigned mode : {0u, 1u, 2u, 3u, 4u})
        {
            const std::vector<uint64_t> expected = unboundedChoice(analyser, 8, L, mode);
            EXPECT_EQ(listOf(analyser.get_FrameIndices(8, L, 1, mode)), expected) << "mode " << mode << " L " << L;
        }
}

// Past the limit the pairwise stage compares every s-th cycle: each choice is one of those, the
// count asked for still comes out, and the cycles left out score lowest in mode 0.
TEST(WavetableAnalysisBound, LongRecordingsCompareEverySthCycle)
{
    WavetableAnalyser analyser(driftingSaw(16000, 22.05), 32, 44100, 1024, 0.04);
    const size_t n = analyser.getCycles().size();
    ASSERT_GT(n, WavetableAnalyser::kMaxComparedCycles);
    const size_t stride = (n + WavetableAnalyser::kMaxComparedCycles - 1) / WavetableAnalyser::kMaxComparedCycles;
    for (const unsigned mode : {0u, 1u, 2u, 3u, 4u})
    {
        const IndexVector chosen = analyser.get_FrameIndices(8, 256, 1, mode);
        // modes 3 and 4 may keep fewer than asked
        if (mode < 3)
        {
            EXPECT_EQ(chosen.size(), 8) << mode;
        }
        EXPECT_GT(chosen.size(), 0) << mode;
        EXPECT_LE(chosen.size(), 8) << mode;
        for (const uint64_t c : listOf(chosen))
            EXPECT_EQ(c % stride, 0u) << "mode " << mode << " cycle " << c;
    }
    const RealVector scores = analyser.get_TotalDissVector(1);
    ASSERT_EQ(size_t(scores.size()), n);
    for (size_t i = 0; i < n; ++i)
        if (i % stride != 0)
        {
            EXPECT_EQ(scores(Eigen::Index(i)), std::numeric_limits<double>::lowest()) << i;
        }
        else
            EXPECT_GE(scores(Eigen::Index(i)), 0.0) << i;
}

// The worker hands out what the analyser gives on the caller's thread, with the progress at its
// end; a second start waits for nothing and is refused while one runs.
TEST(WavetableAnalysisWorker, GivesTheAnalysersFramesAndPositions)
{
    const RealVector saw = driftingSaw(20000, 90.0);
    WavetableAnalyser direct(saw, 32, 44100, 1024, 0.04);
    const IndexVector indices = direct.get_FrameIndices(6, 512, 1, 3);
    const std::vector<RealVector> frames = direct.get_Frames(indices, 0);

    WavetableAnalysis analysis;
    ASSERT_TRUE(analysis.setup(std::vector<double>(saw.begin(), saw.end()), 32, 44100, 1024, 0.04));
    EXPECT_EQ(analysis.getStatus(), WavetableAnalysis::Status::Idle);
    ASSERT_TRUE(analysis.extractFrames(6, 512, 1, 3));
    analysis.wait();
    ASSERT_EQ(analysis.getStatus(), WavetableAnalysis::Status::Done) << analysis.getError();
    EXPECT_EQ(analysis.getProgress(), 1.f);
    ASSERT_EQ(analysis.getFrames().size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(analysis.getFrames()[k], std::vector<double>(frames[k].begin(), frames[k].end())) << k;
    EXPECT_EQ(analysis.getPositions(), direct.get_FramePositions(indices));
}

TEST(WavetableAnalysisWorker, ReportsFailuresAndCancels)
{
    WavetableAnalysis analysis;
    ASSERT_TRUE(analysis.setup(std::vector<double>(1000, 0.0), 32, 44100, 1024, 0.04));
    ASSERT_TRUE(analysis.extractFrames(6, 256, 1, 0));
    analysis.wait();
    EXPECT_EQ(analysis.getStatus(), WavetableAnalysis::Status::Failed);
    EXPECT_EQ(analysis.getError(), "Your Signal is digital silence, which is not particularily useful as wavetable");
    EXPECT_TRUE(analysis.getFrames().empty());

    // the import's longest input, asked for its costliest selection, stopped at once
    const RealVector saw = driftingSaw(64000, 22.05);
    ASSERT_TRUE(analysis.setup(std::vector<double>(saw.begin(), saw.end()), 32, 44100, 1024, 0.04));
    ASSERT_TRUE(analysis.extractFrames(16, 2048, 1, 3));
    EXPECT_FALSE(analysis.extractFrames(16, 2048, 1, 3)); // one at a time
    EXPECT_FALSE(analysis.setup({1.0, -1.0}, 32, 44100, 1024, 0.04));
    analysis.cancel();
    analysis.wait();
    EXPECT_EQ(analysis.getStatus(), WavetableAnalysis::Status::Cancelled);
    EXPECT_TRUE(analysis.getFrames().empty());
    EXPECT_TRUE(analysis.getPositions().empty());

    // the same object runs again after a cancel, and its progress only grows
    ASSERT_TRUE(analysis.extractFrames(4, 256, 1, 4));
    float last = 0.f;
    while (analysis.getStatus() == WavetableAnalysis::Status::Running)
    {
        const float now = analysis.getProgress();
        EXPECT_GE(now, last);
        last = now;
    }
    analysis.wait();
    EXPECT_EQ(analysis.getStatus(), WavetableAnalysis::Status::Done);
    EXPECT_EQ(analysis.getFrames().size(), 4u);
}
