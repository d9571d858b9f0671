#include "Oscillator/OscillatorTestRig.h"

#include "AllocationCounter.h"
#include "DSP/HB_FFT_Veclib.h"
#include "TestSupport.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using osctest::kFreeRow;
using osctest::kTriggerRow;
using osctest::Osc;
using osctest::OscRig;

namespace
{

constexpr double kOscRenderRate = 48000.0;

// Harmonic amplitudes of a 2048-sample table: cosine and sine parts through the framework FFT.
std::vector<double> oscRenderHarmonics(const float* table)
{
    alignas(16) float wave[2048];
    alignas(16) float spectrum[2048];
    std::copy(table, table + 2048, wave);
    HB_FFT fft;
    fft.FFT(11, wave, spectrum);
    std::vector<double> magnitude(1024);
    magnitude[0] = spectrum[0] * 0.5; // DC reads twice the mean
    for (int h = 1; h < 1024; ++h)
        magnitude[h] = std::hypot(spectrum[h], spectrum[1024 + h]);
    return magnitude;
}

double oscRenderMean(const float* table)
{
    double sum = 0.0;
    for (int i = 0; i < 2048; ++i)
        sum += table[i];
    return sum / 2048.0;
}

float oscRenderLaw(float x)
{
    return 1.829f * x - 0.829f * x * x;
}

} // namespace

TEST(OscUnison, Ratios)
{
    float r[16];
    Osc::computeUnisonRatios(1, r, 100.f);
    EXPECT_NEAR(r[0], std::exp2(1.0 / 12.0), 1e-6);
    const double a = 60.0 / 600.0;
    Osc::computeUnisonRatios(3, r, 60.f);
    EXPECT_NEAR(r[0], std::exp2(a), 1e-6);
    EXPECT_NEAR(r[1], std::exp2(-a), 1e-6);
    EXPECT_EQ(r[2], 1.f);
    Osc::computeUnisonRatios(4, r, 60.f);
    EXPECT_NEAR(r[0], std::exp2(a), 1e-6);
    EXPECT_NEAR(r[1], std::exp2(a / 3), 1e-6);
    EXPECT_NEAR(r[2], std::exp2(-a / 3), 1e-6);
    EXPECT_NEAR(r[3], std::exp2(-a), 1e-6);
    Osc::computeUnisonRatios(5, r, -60.f);
    EXPECT_NEAR(r[0], std::exp2(-a), 1e-6);
    EXPECT_NEAR(r[1], std::exp2(-a / 2), 1e-6);
    EXPECT_NEAR(r[2], std::exp2(a / 2), 1e-6);
    EXPECT_NEAR(r[3], std::exp2(a), 1e-6);
    EXPECT_EQ(r[4], 1.f);
}

TEST(OscUnison, GainsSpreadPairsAndCentre)
{
    OscRig even(kOscRenderRate, 0), odd(kOscRenderRate, 1);
    float l[32], r[32];
    const float g = 0.8f / std::sqrt(3.f);
    even.osc->computeUnisonGains(3, l, r, 80.f, 50.f, 100.f);
    // even oscillators: voice 1 left, voice 0 right, voice 2 centred
    EXPECT_NEAR(l[1], g, 1e-6);
    EXPECT_NEAR(r[1], 0.f, 1e-6);
    EXPECT_NEAR(l[0], 0.f, 1e-6);
    EXPECT_NEAR(r[0], g, 1e-6);
    EXPECT_NEAR(l[2], 0.70725f * g, 1e-5);
    EXPECT_NEAR(r[2], 0.70725f * g, 1e-5);
    for (int i = 3; i < 32; ++i)
        ASSERT_TRUE(l[i] == 0.f && r[i] == 0.f) << i;
    odd.osc->computeUnisonGains(3, l, r, 80.f, 50.f, 100.f);
    EXPECT_NEAR(l[0], g, 1e-6); // odd oscillators swap the pair
    EXPECT_NEAR(r[1], g, 1e-6);
    // a panned single voice follows the law, and the spread never leaves the field
    even.osc->computeUnisonGains(1, l, r, 100.f, 75.f, 100.f);
    EXPECT_NEAR(l[0], oscRenderLaw(0.25f), 1e-6);
    EXPECT_NEAR(r[0], oscRenderLaw(0.75f), 1e-6);
    even.osc->computeUnisonGains(2, l, r, 100.f, 100.f, 100.f);
    EXPECT_NEAR(r[0], oscRenderLaw(1.f) / std::sqrt(2.f), 1e-6);
    EXPECT_NEAR(r[1], oscRenderLaw(1.f) / std::sqrt(2.f), 1e-6);
}

TEST(OscRender, SingleDetunedVoicePlaysSharp)
{
    OscRig rig;
    rig.set(Osc::kDetune, 100.f);
    rig.setKey(69.0);
    const auto out = rig.render(48000);
    const double hz = tonemeasure::fundamentalFromCrossings(out.left, kOscRenderRate, 4800);
    EXPECT_NEAR(tonemeasure::centsBetween(hz, 440.0), 100.0, 0.3);
}

// The pitch a voice keeps from block to block follows every input it was worked out from: a change
// between two blocks plays at once at the new pitch (and a phase offset that moved for a block
// leaves the pitch as it was).
TEST(OscRender, KeptPitchFollowsEachChangeOfItsInputs)
{
    struct Change
    {
        const char* what;
        int32_t param; // -1: the key row moves to `to` instead
        float to;
        double semitones; // above A4 after the change
    };
    const Change changes[] = {
        {"Tune", Osc::kPitch, 7.f, 7.0},
        {"Tune Mod Depth", Osc::kPiMDpt, 12.f, 6.0}, // the tune modulation holds 0.5
        {"Detune", Osc::kDetune, 100.f, 1.0},
        {"Phase Offset", Osc::kPhasOff, 50.f, 0.0},
        {"key", -1, 72.f, 3.0},
    };
    for (const Change& change : changes)
    {
        OscRig rig;
        rig.set(Osc::kPitch, 0.f);
        rig.set(Osc::kDetune, 0.f);
        rig.set(Osc::kPiMSrc, kFreeRow);
        std::fill_n(rig.row(kFreeRow), 16, 0.5f);
        rig.setKey(69.0);
        rig.render(4800);
        if (change.param < 0)
            rig.setKey(change.to);
        else
            rig.set(change.param, change.to);
        const auto out = rig.render(9600);
        const double hz = tonemeasure::fundamentalFromCrossings(out.left, kOscRenderRate, 960);
        EXPECT_NEAR(tonemeasure::centsBetween(hz, 440.0), 100.0 * change.semitones, 0.5) << change.what;
    }
}

TEST(OscRender, SawAt4kHzHasNoAudibleAliases)
{
    for (int resolution : {0, 1, 2})
    {
        OscRig rig;
        rig.set(Osc::kReso, resolution);
        // about 4 kHz, off the rate's divisors, so that folded partials fall between the harmonics
        const double f0 = 4020.0;
        rig.setKey(69.0 + 12.0 * std::log2(f0 / 440.0));
        const auto out = rig.render(4800 + 16384);
        const std::vector<double> db = tonemeasure::spectrumDb(out.left, 4800, 14);
        const double binHz = kOscRenderRate / 16384.0;
        double worst = -400.0;
        for (size_t j = 2; j < db.size(); ++j)
        {
            const double hz = j * binHz;
            const double nearest = std::round(hz / f0) * f0;
            if (std::fabs(hz - nearest) < 8 * binHz && nearest > 0 && nearest < kOscRenderRate / 2) continue;
            worst = std::max(worst, db[j]);
        }
        EXPECT_LT(worst, -60.0) << "resolution " << resolution;
        const size_t fundamental = static_cast<size_t>(std::lround(f0 / binHz));
        EXPECT_GT(db[fundamental], -1.0);
    }
}

TEST(OscRender, RebuildRateFollowsResolution)
{
    const double expected[3] = {2000.0, 800.0, 200.0};
    for (int resolution = 0; resolution < 3; ++resolution)
    {
        OscRig rig;
        rig.set(Osc::kReso, resolution);
        rig.setKey(60.0);
        rig.render(64);
        const float before = rig.osc->getWaveUpdateCounter();
        rig.render(9600); // 0.2 s; the shown voice counts every build
        const double builds = (rig.osc->getWaveUpdateCounter() - before) / 0.001;
        EXPECT_NEAR(builds, expected[resolution] * 0.2, 1.5) << resolution;
    }
}

// The update interval a voice keeps from block to block follows "Reso" changed while it plays.
TEST(OscRender, RebuildRateFollowsAResolutionChangedWhilePlaying)
{
    const double expected[3] = {2000.0, 800.0, 200.0};
    OscRig rig;
    rig.set(Osc::kReso, 0);
    rig.setKey(60.0);
    rig.render(4800);
    for (int resolution : {1, 2, 0})
    {
        rig.set(Osc::kReso, resolution);
        rig.render(640); // the interval under way ends
        const float before = rig.osc->getWaveUpdateCounter();
        rig.render(9600);
        // the counter moves by 0.001 a build and wraps at 1
        const double moved = std::fmod(rig.osc->getWaveUpdateCounter() - before + 1.0, 1.0);
        EXPECT_NEAR(moved / 0.001, expected[resolution] * 0.2, 1.5) << resolution;
    }
}

TEST(OscRender, RestartWaitsForAnExactTrigger)
{
    for (float trigger : {1.0f, 0.999f})
    {
        OscRig rig;
        rig.setKey(60.0);
        rig.render(640);
        rig.voice().restart = 1;
        rig.row(kTriggerRow)[5] = trigger; // sample 20
        rig.block();
        const float* left = rig.engine.channel(0);
        if (trigger == 1.0f)
        {
            for (int i = 0; i < 20; ++i)
                ASSERT_EQ(left[i], 0.f) << i;
            double energy = 0.0;
            for (int i = 21; i < 64; ++i)
                energy += left[i] * left[i];
            EXPECT_GT(energy, 0.0);
        }
        else
        {
            double early = 0.0;
            for (int i = 0; i < 20; ++i)
                early += left[i] * left[i];
            EXPECT_GT(early, 0.0); // no trigger: the voice starts at once
        }
    }
}

TEST(OscRender, RestartWithPhaseResetStartsAtTheOffset)
{
    OscRig rig;
    rig.set(Osc::kPhasOff, 25.f);
    rig.setKey(60.0);
    rig.render(256);
    rig.voice().restart = 1;
    rig.row(kTriggerRow)[0] = 1.f;
    rig.block(1);
    // after the reset every lane advanced one unit from a quarter cycle
    const float increment = 440.f * std::exp2(-9.f / 12.f) / 48000.f * 2048.f;
    EXPECT_NEAR(rig.voice().phases[0], 512.f + 16.f * increment, 0.5f);
}

TEST(OscRender, PitchFarAboveNyquistStaysFinite)
{
    OscRig rig;
    rig.setKey(250.0);
    const auto out = rig.render(2048);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(OscRender, StoredValuesOutOfRangeAreClamped)
{
    OscRig rig;
    Osc::Params& p = rig.params();
    p.resolution = 9;
    p.voices = 99;
    p.curveMaths = -4;
    p.detune = std::numeric_limits<float>::quiet_NaN();
    p.volume = std::numeric_limits<float>::infinity();
    p.pitchModSource = 5000;
    rig.setKey(60.0);
    const auto out = rig.render(4096);
    for (float v : out.left)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(OscRender, RendersWithoutAllocating)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    OscRig rig;
    rig.set(Osc::kVoices, 16);
    rig.set(Osc::kDetune, 30.f);
    rig.setKey(57.0);
    rig.render(640);
    rig.set(Osc::kPos, 50.f);
    AllocationCounter::start();
    for (int b = 0; b < 64; ++b)
        rig.block();
    rig.voice().restart = 1;
    for (int b = 0; b < 8; ++b)
        rig.block();
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

// --- the wave builder ---

TEST(OscBuild, BandLimitKeepsHarmonicsBelowTheLimit)
{
    OscRig rig;
    rig.block(); // the morph is built
    alignas(16) float table[Osc::kTableLength];
    rig.osc->buildWave(table, rig.params(), rig.voice(), Osc::kBuildForce, 0.25f, 0.f, &rig.engine.globals);
    std::vector<double> h = oscRenderHarmonics(table);
    EXPECT_GT(h[1], 0.3);
    for (int k = 2; k < 1024; ++k)
        ASSERT_LT(h[k], 1e-5) << k;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table[2048 + i], table[i]);

    rig.osc->buildWave(table, rig.params(), rig.voice(), Osc::kBuildForce, 1.f / 64.f, 0.f,
                       &rig.engine.globals);
    h = oscRenderHarmonics(table);
    EXPECT_GT(h[15], 1e-3); // 1024 / 32 = 32: harmonics 1..31 stay
    EXPECT_GT(h[31], 1e-3);
    EXPECT_LT(h[32], 1e-5);
}

TEST(OscBuild, IncrementIsClampedAndDCBlocked)
{
    OscRig rig;
    rig.block();
    // the triangle curve (curve 2, at position 100) has a mean of 0 already; lift it with a
    // curve whose mean is not zero: the first curve at a quarter height
    rig.set(Osc::kDCBlock, 0);
    alignas(16) float plain[Osc::kTableLength], blocked[Osc::kTableLength], clamped[Osc::kTableLength];
    rig.osc->buildWave(plain, rig.params(), rig.voice(), Osc::kBuildForce, 3.0f, 0.f, &rig.engine.globals);
    rig.osc->buildWave(clamped, rig.params(), rig.voice(), Osc::kBuildForce, 0.5f, 0.f, &rig.engine.globals);
    for (int i = 0; i < Osc::kTableLength; ++i)
        ASSERT_EQ(plain[i], clamped[i]) << i;
    UnoSpline::Array low;
    low.numPoints = 2;
    low.points[0].XY = {0.f, 0.2f};
    low.points[1].XY = {1.f, 0.4f};
    rig.osc->getGeometry()->setParameterComplex(1, &low, sizeof(low));
    rig.block();
    rig.osc->buildWave(plain, rig.params(), rig.voice(), Osc::kBuildForce, 0.01f, 0.f, &rig.engine.globals);
    EXPECT_LT(oscRenderMean(plain), -0.2);
    rig.set(Osc::kDCBlock, 1);
    rig.osc->buildWave(blocked, rig.params(), rig.voice(), Osc::kBuildForce, 0.01f, 0.f, &rig.engine.globals);
    EXPECT_NEAR(oscRenderMean(blocked), 0.0, 1e-6);
}

TEST(OscBuild, FlatSpectrumCurveGivesEqualSines)
{
    OscRig rig;
    UnoSpline::Array flat;
    flat.numPoints = 2;
    flat.points[0].XY = {0.f, 1.f};
    flat.points[1].XY = {1.f, 1.f};
    rig.osc->getGeometry()->setParameterComplex(1, &flat, sizeof(flat));
    rig.set(Osc::kSource, 1);
    rig.block();
    alignas(16) float table[Osc::kTableLength];
    rig.osc->buildWave(table, rig.params(), rig.voice(), 0, 1.f / 32.f, 0.f, &rig.engine.globals);
    const std::vector<double> h = oscRenderHarmonics(table);
    for (int k = 1; k < 64; ++k) // 1024 / (2048 / 32): harmonics 1..15
        ASSERT_NEAR(h[k], k < 16 ? 1.0 : 0.0, 1e-4) << k;
}

TEST(OscBuild, PositionAboveTheLastCurveIsTheLastCurve)
{
    OscRig rig;
    rig.block();
    alignas(16) float top[Osc::kTableLength], beyond[Osc::kTableLength];
    rig.osc->buildWave(top, rig.params(), rig.voice(), Osc::kBuildForce, 0.01f, 100.f, &rig.engine.globals);
    rig.osc->buildWave(beyond, rig.params(), rig.voice(), Osc::kBuildForce, 0.01f, 250.f,
                       &rig.engine.globals);
    for (int i = 0; i < Osc::kTableLength; ++i)
        ASSERT_EQ(top[i], beyond[i]) << i;
    EXPECT_EQ(rig.voice().lastPosition, 100.f);
}

TEST(OscBuild, PositionModulationMorphsTheWave)
{
    OscRig rig;
    rig.setKey(48.0);
    rig.set(Osc::kPosSrc, kFreeRow);
    rig.set(Osc::kPosDpt, 100.f);
    rig.render(640);
    alignas(16) float saw[Osc::kTableLength];
    std::copy(rig.voice().tables[rig.voice().current], rig.voice().tables[rig.voice().current] + 2052, saw);
    std::fill_n(rig.row(kFreeRow), 16, 1.f); // position 100: the triangle
    rig.render(640);
    const float* triangle = rig.voice().tables[rig.voice().current];
    const std::vector<double> sawHarmonics = oscRenderHarmonics(saw);
    const std::vector<double> triangleHarmonics = oscRenderHarmonics(triangle);
    EXPECT_GT(sawHarmonics[2], 0.1);       // a saw has even harmonics
    EXPECT_LT(triangleHarmonics[2], 1e-3); // a symmetric triangle has none
}

// Voices of one oscillator build their waves on several workers at once with the engine's FFT:
// each build takes its transform scratch on its own stack, so every result equals a lone build.
TEST(OscBuild, ConcurrentBuildsShareTheEnginesTransforms)
{
    constexpr int kThreads = 6;
    OscRig reference;
    reference.block();
    alignas(16) float expected[Osc::kTableLength];
    reference.osc->buildWave(expected, reference.params(), reference.voice(), 0, 0.003f, 0.f,
                             &reference.engine.globals);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                Osc::Voice voice = reference.voice(); // a voice record of its own
                alignas(16) static thread_local float table[Osc::kTableLength];
                for (int i = 0; i < 200; ++i)
                {
                    voice.curvesChanged = 1; // read and transform every time
                    reference.osc->buildWave(table, reference.params(), voice, 0, 0.003f, 0.f,
                                             &reference.engine.globals);
                    if (std::memcmp(table, expected, sizeof(table)) != 0) ++mismatches[t];
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
}

TEST(OscRender, NoEnabledCurveIsSilent)
{
    OscRig rig;
    HB_UnorderedSpline_Geometry::CurvePosition positions[16] = {};
    rig.osc->getGeometry()->setParameterComplex(20, positions, sizeof(positions));
    rig.setKey(60.0);
    const auto out = rig.render(4096);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_EQ(out.left[i], 0.f) << i;
}

TEST(OscRender, WithoutATriggerSourceARestartSoundsAtOnce)
{
    OscRig rig(kOscRenderRate, 0, 0);
    EXPECT_EQ(rig.osc->getTriggerSource(), 0);
    rig.setKey(60.0);
    rig.render(640);
    rig.voice().restart = 1;
    rig.block();
    double energy = 0.0;
    for (int i = 2; i < 64; ++i)
        energy += rig.engine.channel(0)[i] * rig.engine.channel(0)[i];
    EXPECT_GT(energy, 0.0);
}

// A steady voice at every resolution and at rates whose update intervals do not divide a unit
// logs nothing: the crossfade diagnostics stay quiet in normal play.
TEST(OscRender, SteadyPlayLogsNothing)
{
    for (float rate : {44100.f, 48000.f, 96000.f})
        for (int resolution : {0, 1, 2})
        {
            OscRig rig(rate);
            rig.set(Osc::kReso, resolution);
            rig.setKey(50.3);
            rig.render(640);
            LogCapture log;
            rig.render(8192);
            EXPECT_EQ(log.text(), "") << rate << " " << resolution;
        }
}

// Wave updates do not click: a steady triangle moves by no more than its slope allows from one
// sample to the next, across every table swap.
TEST(OscRender, UpdatesAreSeamless)
{
    for (int resolution : {0, 1, 2})
    {
        OscRig rig;
        rig.set(Osc::kReso, resolution);
        rig.set(Osc::kPos, 100.f); // the triangle
        rig.setKey(60.0);
        const auto out = rig.render(48000);
        float largest = 0.f, peak = 0.f;
        for (size_t i = 2000; i + 1 < out.left.size(); ++i)
        {
            largest = std::max(largest, std::fabs(out.left[i + 1] - out.left[i]));
            peak = std::max(peak, std::fabs(out.left[i]));
        }
        const float slope = 4.f * peak * 261.63f / 48000.f; // per sample
        EXPECT_LT(largest, 1.5f * slope) << resolution;
    }
}
