/*
 * Checks what the scope draws from its captured history: trace names, the visible window, scaling,
 * pitch sync, tick grid, overview and spectrum marker. Most tests follow one path through
 * ScopeRig: set parameter words, run blocks, then read a plot record and compare it with values
 * worked out by hand. The capture keeps one value for four input samples, so a block of 64 adds 16
 * values to a history of 120064. Reads carry state from one to the next, which makes their number
 * and order part of some tests. The numeric helpers of HB_ScopeDisplay are also called directly,
 * without a rig.
 */
#include "DSP/HB_FFT_Veclib.h"
#include "Scope/HB_ScopeDisplay.h"
#include "Scope/ScopeTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using scopetest::ScopeRig;

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPoints = kScopePoints;

// This scope is never added to the engine or engaged, so there is no history and both builders
// have to return null.
TEST(ScopeDisplay, RecordsAreNullBeforeTheHistoryExists)
{
    scopetest::ScopeEngine engine;
    HB_Scope scope(&engine, "Scope: Scope", 10.f);
    EXPECT_EQ(scope.buildMainPlot(), nullptr);
    EXPECT_EQ(scope.buildOverview(), nullptr);
}

TEST(ScopeDisplay, DefaultTracesAndUnassignedOnes)
{
    ScopeRig rig;
    const HB_ScopeMainPlot& plot = rig.main();
    EXPECT_EQ(plot.head.count, 4);
    EXPECT_EQ(plot.head.numSamples, 2048);
    EXPECT_EQ(plot.head.sampleRate, 44100.f);
    EXPECT_EQ(rig.name(plot, 0), "Audio L");
    EXPECT_EQ(rig.name(plot, 1), "Audio R");
    // An unassigned trace is filled with -10000, whereas a trace switched off below becomes a flat
    // line at its own offset. The two states can be told apart by data as well as by name.
    for (int32_t t : {2, 3})
    {
        EXPECT_EQ(rig.name(plot, t), "not assigned");
        EXPECT_TRUE(std::all_of(plot.data[t], plot.data[t] + kPoints, [](float v) { return v == -10000.f; }));
    }
    // Parameters that exist once per trace follow one another, so adding the zero-based trace
    // index to the first one addresses trace 2.
    rig.setInt(HB_Scope::kMode1 + 2, 1);
    const HB_ScopeMainPlot& withOff = rig.main();
    EXPECT_EQ(rig.name(withOff, 2), "Off");
    const float centre = withOff.head.curveOffset[2];
    EXPECT_TRUE(
        std::all_of(withOff.data[2], withOff.data[2] + kPoints, [&](float v) { return v == centre; }));
}

TEST(ScopeDisplay, SourceTracesAreNamedAndMarkedInactive)
{
    ScopeRig rig(48000.f, true);
    const int32_t source = rig.source->getFirstModulationOutput();
    // The index must name a real source: 0 stands for none, and the engine's list ends at 2.
    ASSERT_GT(source, 0);
    ASSERT_LT(source, 3);
    rig.setInt(HB_Scope::kMod1 + 1, source);
    const HB_ScopeMainPlot& plot = rig.main();
    // Giving trace 1 a modulation source also changes trace 0, which now shows the sum of both
    // audio channels instead of the left one.
    EXPECT_EQ(rig.name(plot, 0), "Audio Sum");
    const std::string name = rig.engine.getModulationSourceName(source);
    EXPECT_EQ(rig.name(plot, 1), name + " (inactive)");
    // Setting all bits in both words marks the source as active whatever its index is, and the
    // suffix disappears.
    rig.engine.globals.activeSignals[0] = rig.engine.globals.activeSignals[1] = ~0u;
    EXPECT_EQ(rig.name(rig.main(), 1), name);
    rig.setInt(HB_Scope::kMod1 + 3, 4); // a second selector, a matrix destination
    EXPECT_EQ(rig.name(rig.main(), 1), "gathering data...");
}

TEST(ScopeDisplay, FrozenWindowCoversTheHistory)
{
    struct Case
    {
        float zoom;
        float scroll;
        int32_t back;
        int32_t length;
    };
    // Zoom halves the window for every 1000, so 1000 leaves 120064 / 2 = 60032 values. Back is the
    // distance from the newest value to the window's start: scroll 10000 puts the window at the
    // newest end, where back equals length, and scroll 0 puts it at the oldest end, 120064 back.
    const Case cases[] = {
        {0.f, 0.f, 120064, 120064}, {1000.f, 10000.f, 60032, 60032}, {1000.f, 0.f, 120064, 60032}};
    for (const Case& c : cases)
    {
        ScopeRig rig;
        rig.setInt(HB_Scope::kFreeze, 1);
        rig.setFloat(HB_Scope::kZoom, c.zoom);
        rig.setFloat(HB_Scope::kScroll, c.scroll);
        rig.main();
        EXPECT_EQ(rig.scope->getExportBack(), c.back) << c.zoom << " " << c.scroll;
        EXPECT_EQ(rig.scope->getExportLength(), c.length);
    }
}

TEST(ScopeDisplay, LiveSweepBlanksThePairsAtTheNewestValue)
{
    ScopeRig rig;
    rig.setInt(HB_Scope::kVisual, 1); // unscaled points
    rig.main();
    rig.runConstant(2000, 0.5f, 0.5f);
    const HB_ScopeMainPlot& plot = rig.main();
    EXPECT_EQ(plot.head.curveStyle[0], 4);
    EXPECT_EQ(plot.head.curveKind[0], 2);
    int32_t zeroPairs = 0;
    int32_t fullPairs = 0;
    // Points are judged two at a time, and a pair counts only if both halves agree. The input is
    // constant, so a pair of zeros must be the blanked gap of the sweep and not part of the
    // signal.
    for (int32_t i = 0; i < kPoints / 2; ++i)
    {
        zeroPairs += plot.data[0][2 * i] == 0.f && plot.data[0][2 * i + 1] == 0.f;
        fullPairs += plot.data[0][2 * i] == 0.5f && plot.data[0][2 * i + 1] == 0.5f;
    }
    EXPECT_GE(zeroPairs, 4);
    EXPECT_GT(fullPairs, 0);
}

TEST(ScopeDisplay, FewValuesAsDotsLeaveTheRestZero)
{
    ScopeRig rig;
    rig.main();
    rig.run(7400, [](int64_t i, int32_t) { return static_cast<float>(std::sin(i * 0.001)); });
    rig.setInt(HB_Scope::kFreeze, 1);
    rig.setInt(HB_Scope::kVisual, 1);
    // Zoom 6000 divides the history by 2^6, which leaves 1876 values. That is fewer than the 2048
    // points of a trace, so each value gets a point of its own and the remaining 172 stay zero.
    rig.setFloat(HB_Scope::kZoom, 6000.f); // 120064 / 64 values
    rig.setInt(HB_Scope::kSamplVw, 1);
    const HB_ScopeMainPlot& plot = rig.main();
    EXPECT_EQ(plot.head.curveStyle[0], 0);
    EXPECT_EQ(plot.head.curveKind[0], 0);
    EXPECT_EQ(plot.head.curveSampleCount[0], 1876);
    EXPECT_TRUE(std::all_of(plot.data[0] + 1876, plot.data[0] + kPoints, [](float v) { return v == 0.f; }));
    EXPECT_NE(plot.data[0][100], 0.f);
    // With kSamplVw off, the same window is drawn with style 1 instead of style 0.
    rig.setInt(HB_Scope::kSamplVw, 0);
    EXPECT_EQ(rig.main().head.curveStyle[0], 1);
}

TEST(ScopeDisplay, WaveformLanesAndGains)
{
    ScopeRig rig;
    rig.main();
    rig.runConstant(100, 0.5f, -0.5f);
    rig.setInt(HB_Scope::kFreeze, 1);
    rig.setFloat(HB_Scope::kScale1, 6.f);
    const HB_ScopeMainPlot& plot = rig.main();
    // two lanes: centres 0.75 and 0.25, bipolar half height, audio normalised by the smoothed peak
    EXPECT_FLOAT_EQ(plot.head.curveOffset[0], 0.75f);
    EXPECT_FLOAT_EQ(plot.head.curveOffset[1], 0.25f);
    // The peak follows the signal slowly: one step moves it a tenth of the way from 1.0 to 0.5,
    // giving 0.95. Trace 1 then scales by 0.425 * 0.5 / 0.95 = 0.2237, and the 6 dB on trace 0
    // multiply that by 1.995 to 0.4463.
    const double peak = 0.5 * 0.1 + 1.0 * 0.9;
    EXPECT_NEAR(plot.head.curveScale[0], std::pow(10.0, 6.0 / 20.0) * 0.425 * 0.5 / peak, 1e-5);
    EXPECT_NEAR(plot.head.curveScale[1], 0.425 * 0.5 / peak, 1e-5);
}

TEST(ScopeDisplay, CreateSnapshotIsMomentary)
{
    ScopeRig rig;
    rig.setInt(HB_Scope::kCrtRef, 1);
    // The read acts on the parameter and sets its word back to 0, so one request cannot trigger
    // again on the next read.
    rig.main();
    EXPECT_EQ(*static_cast<int32_t*>(rig.scope->getParameterPointer(HB_Scope::kCrtRef)), 0);
}

TEST(ScopeDisplay, PitchSyncHoldsAPeriodicWaveStill)
{
    ScopeRig rig;
    rig.setFloat(HB_Scope::kZoom, 4000.f);
    rig.setInt(HB_Scope::kVisual, 1);
    rig.main();
    // a period of 100 captured values (400 input samples)
    auto sine = [](int64_t i, int32_t) { return static_cast<float>(std::sin(2.0 * kPi * i / 400.0)); };
    rig.run(600, sine);
    // These reads add no input. They let the state that the display carries between reads settle
    // before the first picture is kept.
    for (int32_t warm = 0; warm < 6; ++warm)
        rig.main();
    rig.run(7, sine);
    // Both ends of the range come from separate reads, which works because main returns the same
    // record each time. The copy is needed since the next read overwrites that record.
    const std::vector<float> first(rig.main().data[0], rig.main().data[0] + 64);
    // 112 values are 1.12 periods. An unsynchronised picture would be shifted by 12 values, and
    // the sine would differ by up to about 0.74, far beyond the tolerance of 0.02.
    rig.run(7, sine); // 112 values: not a whole number of periods
    const HB_ScopeMainPlot& plot = rig.main();
    for (int32_t i = 0; i < 64; ++i)
        EXPECT_NEAR(plot.data[0][i], first[static_cast<size_t>(i)], 0.02f) << i;
}

// The correlation's transforms are planned by the first pitch estimate on the reader's thread:
// neither building the scope nor the capture plans them, and the plots match those of a scope
// whose transforms were ready from the start, read for read.
TEST(ScopeDisplay, CorrelationIsPlannedAtTheFirstEstimate)
{
    ScopeRig ready;
    // Only this rig gets its transforms in advance. The check on the other one shows that building
    // a scope does not plan them.
    ready.engine.prepareTransforms(HB_ScopeDisplay::kCorrelationLog2);
    ScopeRig deferred;
    EXPECT_FALSE(deferred.engine.isPrepared(HB_ScopeDisplay::kCorrelationLog2));
    auto sine = [](int64_t i, int32_t) { return static_cast<float>(std::sin(2.0 * kPi * i / 400.0)); };
    for (ScopeRig* rig : {&ready, &deferred})
    {
        rig->setFloat(HB_Scope::kZoom, 4000.f);
        rig->setInt(HB_Scope::kVisual, 1);
        rig->run(600, sine);
    }
    EXPECT_FALSE(deferred.engine.isPrepared(HB_ScopeDisplay::kCorrelationLog2)) << "the capture planned";
    // Each round reads both rigs once and then feeds both the same seven blocks, so their carried
    // state stays comparable.
    for (int32_t read = 0; read < 8; ++read)
    {
        const float* fromStart = ready.main().data[0];
        const std::vector<float> expected(fromStart, fromStart + kPoints);
        const float* got = deferred.main().data[0];
        // The comparison is exact, with no tolerance: planning late must not change a single
        // value. It stops at the first difference, because later reads build on earlier ones.
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), got)) << "read " << read;
        for (ScopeRig* rig : {&ready, &deferred})
            rig->run(7, sine);
    }
    EXPECT_TRUE(deferred.engine.isPrepared(HB_ScopeDisplay::kCorrelationLog2));
}

TEST(ScopeDisplay, RePhasePasses)
{
    std::vector<float> wave(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        wave[static_cast<size_t>(i)] = static_cast<float>(std::sin(i * 0.05));
    std::vector<float> none = wave;
    // Zero passes must leave the buffer untouched, bit for bit.
    HB_ScopeDisplay::rephase(none.data(), kPoints, 8000.0, 50.0, 0.0, 0);
    EXPECT_EQ(none, wave);
    std::vector<float> four = wave;
    HB_ScopeDisplay::rephase(four.data(), kPoints, 8000.0, 50.0, 0.0, 4);
    std::vector<float> stepwise = wave;
    // Four passes in one call have to equal four calls of one pass, so a pass may depend on
    // nothing but the buffer and its arguments.
    for (int32_t pass = 0; pass < 4; ++pass)
        HB_ScopeDisplay::rephase(stepwise.data(), kPoints, 8000.0, 50.0, 0.0, 1);
    EXPECT_EQ(four, stepwise);
    EXPECT_NE(four, wave);
    EXPECT_TRUE(std::all_of(four.begin(), four.end(), [](float v) { return std::isfinite(v); }));
}

// The first four fields are the inputs of buildTickGrid, the others the values expected in the
// plot head.
struct TickCase
{
    int32_t mode;
    int32_t context;
    double length;
    double position;
    const char* legend;
    double spacing;
    float size;
    float phase;
};

TEST(ScopeDisplay, TimeGrid)
{
    // A span of 1000 samples has 999 intervals, hence a spacing of 100 / 999. The phase is the
    // part of a tick left until the next one: position 30 gives (100 - 30) / 100 = 0.7 and
    // position 250 gives 0.5. In the tempo row a beat at 120 BPM lasts 24000 samples, so a
    // sixteenth is 6000. Milliseconds are printed without rounding up: 1000 samples are 20.8 ms
    // and show as 20.
    const TickCase cases[] = {
        {0, 1, 1000, 0, "", 0.0, 0.f, 0.f},
        {1, 1, 1000, 0, "100 samples/tick - total 1000 samples / 20ms", 100.0 / 999.0, 100.f, 0.f},
        {1, 0, 1000, 250, "100 samples/tick - total 1000 samples / 20ms", 100.0 / 999.0, 100.f, 0.5f},
        {1, 0, 1000, 30, "100 samples/tick - total 1000 samples / 20ms", 100.0 / 999.0, 100.f, 0.7f},
        {2, 1, 48000, 0, "100 ms/tick - total 999ms / 48000 samples", 4800.0 / 47999.0, 4800.f, 0.f},
        {3, 1, 48000, 0, "[1/16th] @ 120.00 BPM 48000 total 6000 samples/8.00 beats", 6000.0 / 47999.0, 0.f,
         0.f},
    };
    for (const TickCase& c : cases)
    {
        HB_ScopePlot head{};
        HB_ScopeDisplay::buildTickGrid(head, c.mode, c.context, c.length, c.position, 48000.0, 120.0);
        SCOPED_TRACE(c.legend);
        EXPECT_STREQ(head.plotTitle, c.legend);
        EXPECT_FLOAT_EQ(head.axisUpper, static_cast<float>(c.spacing));
        EXPECT_EQ(head.tickSize, c.size);
        EXPECT_NEAR(head.axisLower, c.phase, 1e-6);
        // This field has to stay zero in every mode.
        EXPECT_EQ(head.reserved2, 0u);
    }
}

TEST(ScopeDisplay, StoredValuesOutOfRangeStayHarmless)
{
    struct Case
    {
        int32_t parameter;
        float value;
        bool isFloat;
    };
    const Case cases[] = {{HB_Scope::kZoom, 20000.f, true},    {HB_Scope::kZoom, -3000.f, true},
                          {HB_Scope::kScroll, 1e9f, true},     {HB_Scope::kScale1, 1e30f, true},
                          {HB_Scope::kGZoom, 99.f, false},     {HB_Scope::kFFTSize, -4.f, false},
                          {HB_Scope::kRPhP, 1000.f, false},    {HB_Scope::kWindow, 42.f, false},
                          {HB_Scope::kTickMd, 3.f, false},     {HB_Scope::kMode1 + 2, -7.f, false},
                          {HB_Scope::kMod1, 1000000.f, false}, {HB_Scope::kMod1 + 1, -5.f, false}};
    // Frozen and live reads are both covered, each with a rig of its own. Within a rig the values
    // are not restored, so each case also runs with the out-of-range values of the cases before
    // it.
    for (bool frozen : {false, true})
    {
        ScopeRig rig;
        rig.setInt(HB_Scope::kFreeze, frozen ? 1 : 0);
        rig.main();
        rig.runConstant(50, 0.3f, -0.3f);
        for (const Case& c : cases)
        {
            if (c.isFloat)
                rig.setFloat(c.parameter, c.value);
            else
                rig.setInt(c.parameter, static_cast<int32_t>(c.value));
            for (int32_t visual : {0, 1})
            {
                rig.setInt(HB_Scope::kVisual, visual);
                // The scope is asked directly because main and overview would dereference a null
                // result. Both records are built for either view, and the block that follows lets
                // the capture meet the stored value too.
                ASSERT_NE(rig.scope->getParameterData(0), nullptr) << c.parameter;
                ASSERT_NE(rig.scope->getParameterData(HB_Scope::kPlotOV), nullptr) << c.parameter;
                rig.runConstant(1, 0.3f, -0.3f);
            }
        }
    }
}

TEST(ScopeDisplay, MarkerWindows)
{
    // Each row holds the window number, the position from 0 to 1 and the expected weight. Numbers
    // without a window of their own, here 9 and -1, give 1.0 everywhere, as window 0 does.
    const std::tuple<int32_t, double, double> cases[] = {{0, 0.3, 1.0},    {1, 0.5, 1.0}, {1, 0.0, 0.0},
                                                         {2, 0.0, 0.08},   {3, 0.5, 1.0}, {5, 0.0, 0.00006},
                                                         {7, 0.5, 1.0004}, {9, 0.2, 1.0}, {-1, 0.2, 1.0}};
    for (auto [window, x, expected] : cases)
        EXPECT_NEAR(HB_ScopeDisplay::markerWindow(window, x), expected, 1e-3) << window << " " << x;
}

TEST(ScopeDisplay, CorrelationPeriodOfASine)
{
    HB_FFT fft;
    // The sine fills the first half of the 8192 values and the rest stays zero, so the correlation
    // cannot wrap around from the end to the start. A length of 2^13 matches the 13 passed to the
    // transforms.
    std::vector<float> values(8192, 0.f);
    for (int32_t i = 0; i < 4096; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * kPi * i / 64.0));
    std::vector<float> spectrum(8192);
    fft.FFT(13, values.data(), spectrum.data());
    for (int32_t j = 0; j < 4096; ++j)
    {
        // The transform returns real parts in the first 4096 places and imaginary parts in the
        // second, so bin j is read from j and 4096 + j. Both are fetched before either place is
        // overwritten.
        const float re = spectrum[static_cast<size_t>(j)];
        const float im = spectrum[static_cast<size_t>(4096 + j)];
        spectrum[static_cast<size_t>(j)] = re * re + im * im;
        spectrum[static_cast<size_t>(4096 + j)] = 2.f * std::fabs(re * im);
    }
    fft.IFFT(13, spectrum.data(), spectrum.data());
    EXPECT_NEAR(HB_ScopeDisplay::findCorrelationPeriod(spectrum.data()), 64.0, 0.5);
}

TEST(ScopeDisplay, FallingZeroCrossingsAndRefinement)
{
    // oldest first: 1, -1, 1, -1, 1 -> falling crossings between the pairs (1, -1)
    const float values[] = {1.f, -1.f, 1.f, -1.f, 1.f};
    // The falls lie at 0.5 and 2.5 from the oldest value. Counted back from the last value, at
    // index 4, that is 3.5 and 1.5, and the nearer one comes first. The offset of 10 is added to
    // each, and 8 is the room in the array.
    double crossings[8];
    const int32_t n = HB_ScopeDisplay::collectZeroCrossings(values, 5, 10.0, crossings, 8);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(crossings[0], 1.5 + 10.0);
    EXPECT_DOUBLE_EQ(crossings[1], 3.5 + 10.0);
    // The crossings are 100.5 apart, (304.5 - 3) / 3, and this spacing replaces the rough estimate
    // of 99. Without crossings the estimate comes back unchanged.
    const double regular[] = {3.0, 103.5, 204.0, 304.5};
    EXPECT_NEAR(HB_ScopeDisplay::refinePeriod(99.0, regular, 4, 4096), 100.5, 1e-9);
    EXPECT_EQ(HB_ScopeDisplay::refinePeriod(99.0, regular, 0, 4096), 99.0);
}

TEST(ScopeDisplay, OverviewHalves)
{
    ScopeRig rig;
    rig.main();
    // 3000 blocks give 48000 values, less than the history holds, so the right end of the overview
    // shows signal while the left end still rests at its centre line. Both channels are scaled by
    // the louder one's peak of 0.5, which turns -0.25 into -0.125 around the centre 0.25.
    rig.runConstant(3000, 0.5f, -0.25f);
    const HB_ScopeOverviewPlot& plot = rig.overview();
    EXPECT_EQ(plot.head.count, 2);
    EXPECT_EQ(plot.head.curveSampleCount[0], 120064 - 128);
    EXPECT_EQ(plot.head.curveStyle[1], 4);
    EXPECT_FLOAT_EQ(plot.data[0][kPoints - 1], 1.0f);   // 0.5 * 0.25 / 0.5 + 0.75
    EXPECT_FLOAT_EQ(plot.data[1][kPoints - 2], 0.125f); // -0.25 * 0.5 + 0.25
    EXPECT_FLOAT_EQ(plot.data[0][0], 0.75f);            // not captured yet
    EXPECT_EQ(plot.head.curveOffset[0], -1.f);
    rig.setInt(HB_Scope::kGZoom, 2);
    // Overview zoom 2 shows a sixteenth of the span: 119936 / 16 = 7496 values.
    EXPECT_EQ(rig.overview().head.curveSampleCount[0], (120064 - 128) / 16);
}

TEST(ScopeDisplay, OverviewMarkerInSpectrumView)
{
    ScopeRig rig;
    rig.setInt(HB_Scope::kVisual, 1);
    rig.setInt(HB_Scope::kWindow, 0);
    rig.setInt(HB_Scope::kFFTSize, 2);
    rig.main();
    const HB_ScopeOverviewPlot& plot = rig.overview();
    // One overview point covers 119936 / 2048 = 58.56 values, so the 8192 values of the transform
    // take 139 whole points at the right edge. Points left of the marker hold -0.1.
    const int32_t width = static_cast<int32_t>(8192 / ((120064.0 - 128) / 2048));
    EXPECT_EQ(plot.data[1][kPoints - width - 1], -0.1f);
    EXPECT_EQ(plot.data[1][kPoints - width], 1.f);
    EXPECT_EQ(plot.data[1][kPoints - 1], 1.f);
    EXPECT_EQ(plot.head.curveStyle[1], 1);
    EXPECT_EQ(plot.head.curveSampleCount[1], 49152);
    // The reads store the marker's width as a percentage of the span in the parameter itself, here
    // about 6.83. Back in the waveform view, the next main read sets it to -1.
    EXPECT_NEAR(*static_cast<float*>(rig.scope->getParameterPointer(HB_Scope::kFixdBar)),
                8192 * 100.0 / 119936, 1e-3);
    rig.setInt(HB_Scope::kVisual, 0);
    rig.main();
    EXPECT_EQ(*static_cast<float*>(rig.scope->getParameterPointer(HB_Scope::kFixdBar)), -1.f);
    EXPECT_EQ(*static_cast<float*>(rig.scope->getParameterPointer(HB_Scope::kFixdMax)), 100.f);
}

} // namespace
