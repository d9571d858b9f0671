// The wave import of the curve editor: the fit's point list, the roads by length, the peak
// normalisation, the cut of long waves, and a fitted sine measured on the resulting curve.

#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"

#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace waveimporttest
{

using UnoSpline::Array;

// Puts the state where a loaded file would leave it: one channel of n samples, and both flags set.
// f gets the sample's index and the length, so one function serves waves of different lengths.
void loadWave(UNO_WaveImportState& state, size_t n, float (*f)(size_t, size_t))
{
    state.loader.wav.wave = std::make_unique<HB_AudioBuffer>(n, 1, 44100);
    for (size_t i = 0; i < n; ++i) state.loader.wav.wave->channels[0][i] = f(i, n);
    state.waveLoaded = true;
    state.importSwitch = true;
}

// One full period over n samples with a peak of 0.5, which leaves the normalisation a factor of 2
// to apply.
float halfSine(size_t i, size_t n)
{
    return 0.5f * std::sin(6.2831853f * static_cast<float>(i) / static_cast<float>(n));
}

// The peak is 0 here, so a scale of 1 / peak would have no finite value.
float silence(size_t, size_t)
{
    return 0.f;
}

struct CountingPalette : iPalette
{
    void refreshItems() override { ++refreshes; }
    void getGridSize(int32_t* columns, int32_t* rows) const override { *columns = *rows = 8; }
    void clientGone(iPaletteClient*) override {}
    int refreshes = 0;
};

// The order of the members matters: view takes the address of bounds, and import takes view and
// state, so import is built last and destroyed first.
struct ImportFixture
{
    ImportFixture() : view(nullptr, &bounds), import(view, state) {}
    // Polls as the editor's timer would, until the worker is done (bounded).
    UNO_WaveImport::Step finish(Array& target)
    {
        // 3000 rounds of 10 ms give the worker about 30 seconds. A result of Running therefore
        // means that it did not finish in time.
        for (int i = 0; i < 3000; ++i)
        {
            const UNO_WaveImport::Step step = import.poll(target);
            if (step != UNO_WaveImport::Step::Running) return step;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return UNO_WaveImport::Step::Running;
    }
    HB_Rect bounds{0.f, 0.f, 400.f, 200.f};
    HB_UnorderedSplineEditor view;
    UNO_WaveImportState state;
    UNO_WaveImport import;
};

// Samples from -1 to 1 become Y by 0.5 * s + 0.5, so 0.5 gives 0.75. The plain list spaces four
// samples by 1/4 and repeats the first Y at X 1; with optimizeEnds the spacing is 1/3 and the last
// sample itself sits at X 1.
TEST(WaveImport, PointListClosesOrTiltsTheWave)
{
    const double s[] = {0.0, 0.5, -0.5, 0.004};
    UNO_WaveImport::Options plain;
    const std::vector<UnoSpline::Vec2> closed = UNO_WaveImport::pointList(s, 4, plain);
    ASSERT_EQ(closed.size(), 5u);
    EXPECT_FLOAT_EQ(closed[1].x, 0.25f);
    EXPECT_FLOAT_EQ(closed[1].y, 0.75f);
    EXPECT_FLOAT_EQ(closed[4].x, 1.f);
    EXPECT_FLOAT_EQ(closed[4].y, closed[0].y);

    UNO_WaveImport::Options ends;
    ends.optimizeEnds = true;
    const std::vector<UnoSpline::Vec2> tilted = UNO_WaveImport::pointList(s, 4, ends);
    ASSERT_EQ(tilted.size(), 4u) << "ends 0.004 apart: no closing point";
    EXPECT_FLOAT_EQ(tilted[1].x, 1.f / 3.f);
    // The gap of 0.004 is spread over three intervals. Point i is shifted by (i - 2) * tilt, so
    // the first goes down by 2 tilts to about 0.4973 and the last up by one to about 0.5033.
    const double tilt = 0.004 / 3.0;
    EXPECT_NEAR(tilted.front().y, 0.5 - 2.0 * tilt, 1e-6) << "centred over the wave";
    EXPECT_NEAR(tilted.back().y, 0.5 * 0.004 + 0.5 - 2.0 * tilt + 3.0 * tilt, 1e-6);
    EXPECT_TRUE(UNO_WaveImport::pointList(s, 1, plain).empty());
}

// 10000 samples is the longest wave here that becomes one curve; the test with 10001 takes the
// other road.
TEST(WaveImport, SineIsFittedIntoOneCurve)
{
    ImportFixture f;
    loadWave(f.state, 10000, halfSine);
    ASSERT_EQ(f.import.start(), UNO_WaveImport::Step::Running);
    EXPECT_FALSE(f.state.multiFrame) << "10000 samples: one curve";
    float peak = 0.f;
    // start() scales the samples in the loader's own buffer, so the normalised peak can be read
    // there without waiting for the fit.
    for (size_t i = 0; i < 10000; ++i) peak = std::max(peak, std::fabs(f.state.loader.wav.wave->channels[0][i]));
    EXPECT_NEAR(peak, 1.f, 1e-5f) << "a peak of 0.5 is scaled by 2";
    Array target;
    ASSERT_EQ(f.finish(target), UNO_WaveImport::Step::Applied);
    ASSERT_GE(target.pointCount(), 2);
    EXPECT_LE(target.pointCount(), 50);
    // A quarter into the period the scaled sine is 1, halfway 0 and at three quarters -1, which
    // the curve holds as 1, 0.5 and 0.
    EXPECT_NEAR(target.valueAt(true, 0.25f), 1.f, 0.02f);
    EXPECT_NEAR(target.valueAt(true, 0.5f), 0.5f, 0.02f);
    EXPECT_NEAR(target.valueAt(true, 0.75f), 0.f, 0.02f);
}

TEST(WaveImport, SilenceIsNotScaled)
{
    ImportFixture f;
    loadWave(f.state, 100, silence);
    ASSERT_EQ(f.import.start(), UNO_WaveImport::Step::Running);
    EXPECT_EQ(f.state.loader.wav.wave->channels[0][50], 0.f);
    Array target;
    // Either way of ending will do for silence; what counts is that the worker comes to an end.
    EXPECT_NE(f.finish(target), UNO_WaveImport::Step::Running);
}

TEST(WaveImport, LongWavesTakeTheMultiFrameRoadOrAreCut)
{
    ImportFixture f;
    loadWave(f.state, 10001, halfSine);
    EXPECT_EQ(f.import.start(), UNO_WaveImport::Step::Running);
    EXPECT_TRUE(f.state.multiFrame);
    EXPECT_TRUE(f.import.isRunning()) << "the analysis works while the editor goes on";

    // without an answer of "Continue" the cut wave stays and the import mode closes, its palette
    // items with it
    CountingPalette palette; // outlives the view, which lets it go
    ImportFixture g;
    g.view.attachPalette(&palette);
    // One sample above the limit, so the cut takes off a single sample and leaves 64000.
    loadWave(g.state, 64001, halfSine);
    EXPECT_EQ(g.import.start(), UNO_WaveImport::Step::Cancelled);
    EXPECT_GE(palette.refreshes, 1);
    // Cancelling does not bring the full wave back: the buffer stays cut while both flags are
    // cleared and no worker runs.
    EXPECT_EQ(g.state.loader.wav.numSamples(), 64000u);
    EXPECT_FALSE(g.state.waveLoaded);
    EXPECT_FALSE(g.state.importSwitch);
    EXPECT_FALSE(g.import.isRunning());
}

} // namespace waveimporttest
