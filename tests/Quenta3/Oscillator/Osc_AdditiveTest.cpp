/*
 * Plays notes through the additive renderer and checks the voice's partial arrays as well as the
 * sound. The helper builds an oscillator with a flat spectrum, so an amplitude other than 1 comes
 * from the setting under test. Settings are made first, then a block or a longer render runs, and
 * only then are the voice's amplitudes, frequencies and phases read. Index k in those arrays is
 * partial k + 1.
 */
#include "Oscillator/OscillatorTestRig.h"

#include "AllocationCounter.h"
#include "TestSupport.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using osctest::Osc;
using osctest::OscRig;

namespace
{

constexpr double kRate = 48000.0;

// An oscillator on the additive renderer reading a flat spectrum: every harmonic at amplitude 1.
// Without the flat spectrum it plays the default curve's wave.
std::unique_ptr<OscRig> additiveRig(int harmonics, bool flatSpectrum = true)
{
    auto rig = std::make_unique<OscRig>();
    rig->set(Osc::kRender, 1);
    rig->set(Osc::kHrmncs, harmonics);
    // The renderer is chosen by getProcessFunction from the current parameters, so the pointer is
    // fetched again once kRender has been set.
    rig->record.process = rig->osc->getProcessFunction(&rig->engine.globals);
    if (!flatSpectrum) return rig;
    UnoSpline::Array flat;
    flat.numPoints = 2;
    flat.points[0].XY = {0.f, 1.f};
    flat.points[1].XY = {1.f, 1.f};
    // The curve is handed over before kSource is switched to 1, so the oscillator has the flat
    // spectrum ready when it starts to read from it.
    rig->osc->getGeometry()->setParameterComplex(1, &flat, sizeof(flat));
    rig->set(Osc::kSource, 1);
    return rig;
}

} // namespace

TEST(OscAdditive, RenderSelectsTheAdditiveRenderer)
{
    auto rig = additiveRig(0);
    EXPECT_EQ(rig->record.process, &Osc::renderAdditive);
    rig->set(Osc::kRender, 0);
    EXPECT_EQ(rig->osc->getProcessFunction(&rig->engine.globals), &Osc::renderWavetable);
}

TEST(OscAdditive, PartialCountsFollowHarmonicsWith368ForTheEighth)
{
    // The steps alternate between factors of 3/2 and 4/3, which would give 384 at index 8; the
    // renderer uses 368 there.
    const int32_t expected[12] = {16, 32, 48, 64, 96, 128, 192, 256, 368, 512, 768, 1024};
    for (int32_t h = 0; h < 12; ++h)
        EXPECT_EQ(Osc::partialCount(h), expected[h]) << h;
    auto rig = additiveRig(8);
    rig->setKey(24.0); // 32.7 Hz: 1024 partials stay below half the rate
    rig->block();
    const Osc::Voice& v = rig->voice();
    EXPECT_NEAR(v.amplitude[0], 1.f, 1e-3);
    EXPECT_NEAR(v.amplitude[367], 1.f, 1e-3);
    // Partial 369 would lie near 12.07 kHz, far below the 24 kHz limit, so its silence comes from
    // the partial count and not from the pitch.
    for (int k = 368; k < 1024; ++k)
        ASSERT_EQ(v.amplitude[k], 0.f) << k;
}

TEST(OscAdditive, PlaysTheKeysPitch)
{
    auto rig = additiveRig(7, false);
    rig->setKey(69.0);
    const auto out = rig->render(24000);
    const double hz = tonemeasure::fundamentalFromCrossings(out.left, kRate, 2400);
    // One cent at 440 Hz is about 0.25 Hz, so a slightly wrong phase step already fails.
    EXPECT_NEAR(tonemeasure::centsBetween(hz, 440.0), 0.0, 1.0);
}

TEST(OscAdditive, PartialsAtOrAboveHalfTheRateAreSilent)
{
    auto rig = additiveRig(11);
    const double f0 = 5000.0; // partials 1..4 sound, 5 (25 kHz) and up lie above 24 kHz
    // Turns a frequency into a fractional key: 5000 Hz is about 42.08 semitones above 440 Hz, so
    // the key is about 111.08.
    rig->setKey(69.0 + 12.0 * std::log2(f0 / 440.0));
    // The first 4800 samples, a tenth of a second, keep the note's start out of the 16384 samples
    // that are analysed.
    const auto out = rig->render(4800 + 16384);
    const Osc::Voice& v = rig->voice();
    EXPECT_GT(v.amplitude[3], 0.5f);
    for (int k = 4; k < 1024; ++k)
    {
        ASSERT_EQ(v.amplitude[k], 0.f) << k;
        // Partials over the limit are held at pi radians per sample, which is half the sample
        // rate, besides having no amplitude.
        ASSERT_FLOAT_EQ(v.frequency[k], 3.14159265f) << k;
    }
    const std::vector<double> db = tonemeasure::spectrumDb(out.left, 4800, 14);
    const double binHz = kRate / 16384.0;
    double worst = -400.0;
    for (size_t j = 2; j < db.size(); ++j)
    {
        const double hz = j * binHz;
        const double nearest = std::round(hz / f0) * f0;
        // Leaves out 8 bins, about 23 Hz, on either side of the wanted partials at 5, 10, 15 and
        // 20 kHz. An aliased partial would still show: 25 kHz folds back to 23 kHz and 30 kHz to
        // 18 kHz.
        if (std::fabs(hz - nearest) < 8 * binHz && nearest > 0 && nearest < 21000.0) continue;
        worst = std::max(worst, db[j]);
    }
    EXPECT_LT(worst, -60.0);
}

TEST(OscAdditive, PhaseResetStartsEveryPartialAtZero)
{
    auto rig = additiveRig(0);
    rig->setKey(60.0);
    rig->set(Osc::kPhsRst, 1);
    rig->block(1); // 16 samples, before the second update
    const Osc::Voice& v = rig->voice();
    for (int k = 0; k < 16; ++k)
    {
        // Radians per sample times 16 samples, in turns. At key 60 the fundamental covers about
        // 0.087 turns and partial 16 about 1.395, stored as 0.395. The match holds only if the
        // partials began at phase 0.
        const double turns = v.frequency[k] * 16.0 / (2.0 * M_PI);
        ASSERT_NEAR(v.partialPhase[k], turns - std::floor(turns), 1e-4) << k;
    }
}

TEST(OscAdditive, SpecModChangeResetsThePartialsAtOnce)
{
    auto rig = additiveRig(0);
    rig->setKey(60.0);
    rig->set(Osc::kSpecDis, 100.f);
    // Lets the voice settle in the old mode first, so the change meets partials that are already
    // running.
    rig->render(256);
    rig->set(Osc::kSpecMod, 1); // compression: every partial at the fundamental
    rig->block(1);
    const Osc::Voice& v = rig->voice();
    for (int k = 0; k < 16; ++k)
    {
        // A step of 0 means the amplitudes are set to their targets rather than ramped towards
        // them across the block.
        ASSERT_EQ(v.amplitudeStep[k], 0.f) << k;
        ASSERT_FLOAT_EQ(v.frequency[k], v.frequency[0]) << k;
    }
}

TEST(OscAdditive, EngineLineIsPrintedOncePerProcess)
{
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        auto rig = additiveRig(0);
        rig->render(128);
    }
    size_t count = 0;
    for (const std::string& line : log.lines())
        count += line.find("Q3_SineOsc1024 using: ") != std::string::npos ? 1 : 0;
    // At most one and not exactly one: an earlier test in the same process may have printed the
    // line before this capture began.
    EXPECT_LE(count, 1u);
}

TEST(OscAdditive, NoiseAboveHalfModulatesTheAmplitudes)
{
    for (float noise : {50.f, 80.f})
    {
        auto rig = additiveRig(0);
        rig->setKey(48.0);
        rig->set(Osc::kSpecNos, noise);
        rig->block(1);
        const Osc::Voice& v = rig->voice();
        bool moved = false;
        for (int k = 1; k < 16; ++k)
            moved = moved || std::fabs(v.amplitude[k] - 1.f) > 1e-4f;
        // At 50 the amplitudes must stay at 1, and at 80 at least one of partials 2 to 16 must
        // differ, so both sides of the threshold are covered.
        EXPECT_EQ(moved, noise > 50.f) << noise;
        EXPECT_NEAR(v.amplitude[0], 1.f, 1e-5) << "the fundamental is left alone";
    }
}

TEST(OscAdditive, RendersEveryEffectAndModifierWithoutAllocating)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    auto rig = additiveRig(11, false);
    rig->setKey(45.0);
    rig->set(Osc::kSpecDis, 50.f);
    rig->set(Osc::kSpecNos, 80.f);
    // Rendered before counting starts, so one-time work on the first blocks is not charged to the
    // effects.
    rig->render(640);
    AllocationCounter::start();
    for (int32_t fx = 1; fx <= 21; ++fx)
    {
        rig->params().fx[0].fx = fx;
        rig->params().fx[0].value = 60.f;
        // The second slot runs through the effects backwards, from 21 to 1, so each effect is
        // tried in both slots.
        rig->params().fx[1].fx = 22 - fx;
        rig->params().fx[1].value = 30.f;
        rig->params().specMod = fx % 8;
        rig->voice().restart = fx % 3 == 0 ? 1 : 0;
        rig->block();
        rig->block();
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_TRUE(std::isfinite(rig->engine.channel(0)[i]));
}

TEST(OscAdditive, WideBankSoundsLikeTheFourLaneBank)
{
    std::vector<float> outs[2];
    const int32_t levels[2] = {5, 7}; // SSE, AVX2 where the processor has it
    for (int i = 0; i < 2; ++i)
    {
        auto rig = additiveRig(11, false);
        rig->engine.globals.instructionSet = levels[i];
        rig->setKey(33.0);
        outs[i] = rig->render(4096).left;
    }
    double energy = 0.0;
    for (size_t n = 0; n < outs[0].size(); ++n)
    {
        ASSERT_NEAR(outs[1][n], outs[0][n], 1e-4f) << n;
        energy += outs[0][n] * outs[0][n];
    }
    // Two silent renders would agree sample by sample. An energy above 1 over 4096 samples asks
    // for an RMS of at least 1/64.
    EXPECT_GT(energy, 1.0);
}
