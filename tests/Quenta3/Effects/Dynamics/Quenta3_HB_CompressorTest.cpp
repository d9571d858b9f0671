/*
 * Checks the compressor's curve and texts with fixed numbers, then measures rendered tones and
 * impulses for level, latency and mode changes. Levels are read late in a render, once the gain
 * has settled. A mode change is crossfaded while the voice runs, so cases that need the limiter
 * from the first sample call reset() after setting the mode.
 */
#include "ReadableParamName.h"
#include "Effects/Dynamics/Quenta3_HB_Compressor.h"

#include "Effects/EffectTestRig.h"

#include <gtest/gtest.h>

using namespace Quenta3_HB_Compressor;
using effecttest::Stereo;

namespace
{

using CompRig = effecttest::EffectRig<Quenta3_HB_CompressorImpl>;

// Both sides carry the same tone, and an amplitude of 1 counts as 0 dB in the level checks.
Stereo compSine(size_t n, float amplitude, float hz = 1000.f, float rate = 48000.f)
{
    Stereo s = effecttest::silence(n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = amplitude * std::sin(6.2831853f * hz * float(i) / rate);
    return s;
}

TEST(Compressor, RatioMappingAndKnee)
{
    // The ratio is 1 / (1 - value / 100), so 50 gives 2 and 90 gives 10. At 100 this would divide
    // by zero, and the ratio stops at 40.
    EXPECT_FLOAT_EQ(ratioOf(0.f), 1.f);
    EXPECT_FLOAT_EQ(ratioOf(50.f), 2.f);
    EXPECT_FLOAT_EQ(ratioOf(90.f), 10.f);
    EXPECT_FLOAT_EQ(ratioOf(100.f), 40.f);
    // The knee is 6 dB wide: 2 dB over the threshold, the reduction is 0.75 * (2 + 3)^2 / 12 =
    // 1.5625 dB. Well above it, the straight line holds: -20 + 12 / 4 = -17.
    EXPECT_NEAR(compressorCurve(-18.f, -20.f, 4.f), -18.f - 1.5625f, 1e-5f);
    EXPECT_FLOAT_EQ(compressorCurve(-30.f, -20.f, 4.f), -30.f);
    EXPECT_FLOAT_EQ(compressorCurve(-8.f, -20.f, 4.f), -17.f);
}

TEST(Compressor, TextsShowWhatTheSignalPathUses)
{
    CompRig rig;
    EXPECT_STREQ(rig.module->getValueString(kCutoff, HB_ParamValue::fromFloat(0.f)).value, "Off");
    EXPECT_NE(
        std::string(rig.module->getValueString(kCutoff, HB_ParamValue::fromFloat(20.f)).value).find("20"),
        std::string::npos);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(kRoutingCompressor, &names), 3);
    EXPECT_STREQ(names[2], "Sidechain");
    EXPECT_EQ(rig.module->getOptionNames(kMode, &names), 2);
    EXPECT_STREQ(names[1], "Limiter");
}

class CompLatency : public ::testing::TestWithParam<float>
{
};

TEST_P(CompLatency, LimiterReportsTheDelayItApplies)
{
    const float rate = GetParam();
    CompRig rig(rate);
    EXPECT_EQ(rig.module->getLatency(), 0);
    rig.set(kMode, kLimiter);
    rig.set(kThreshold, 0.f);
    rig.voice()->reset();
    const int latency = rig.module->getLatency();
    // The limiter delays by 1 ms in whole samples, which makes 44 at 44.1 kHz.
    EXPECT_EQ(latency, int(rate / 1000.f));
    Stereo in = effecttest::silence(size_t(rate) / 4);
    const size_t at = size_t(rate) / 8;
    // At -20 dB the impulse stays below the 0 dB threshold, so limiting doesn't disturb its peak.
    in.left[at] = in.right[at] = 0.1f;
    const Stereo out = rig.render(in);
    EXPECT_EQ(effecttest::peakIndex(out.left, at - 10, at + 200), at + size_t(latency));
}

INSTANTIATE_TEST_SUITE_P(Compressor, CompLatency, ::testing::Values(44100.f, 48000.f, 96000.f), ReadableParamName());

TEST(Compressor, SteadyToneIsCompressedByTheRatio)
{
    CompRig rig;
    rig.set(kThreshold, -20.f);
    rig.set(kRatio, 50.f); // 2:1
    rig.set(kCutoff, 0.f);
    const Stereo out = rig.render(compSine(48000, 1.f));
    // 20 dB over the threshold at 2:1: 10 dB of reduction
    EXPECT_NEAR(20.f * std::log10(effecttest::peak(out.left, 38400, 48000)), -10.f, 1.f);
    EXPECT_NEAR(rig.module->grMeter(), -10.f, 1.f);
    EXPECT_NEAR(rig.module->inMeter(), 0.f, 0.5f);
}

TEST(Compressor, LimiterHoldsTheCeiling)
{
    CompRig rig;
    rig.set(kMode, kLimiter);
    rig.set(kThreshold, -12.f);
    rig.voice()->reset();
    const Stereo out = rig.render(compSine(48000, 1.f));
    EXPECT_NEAR(20.f * std::log10(effecttest::peak(out.left, 38400, 48000)), -12.f, 1.f);
}

TEST(Compressor, ModeSwitchCrossfadesOverTenBlocks)
{
    CompRig rig;
    rig.render(compSine(640, 0.1f));
    EXPECT_FLOAT_EQ(rig.voice()->blend(), 1.f);
    rig.set(kMode, kLimiter);
    rig.render(compSine(64 * 5, 0.1f));
    // The blend moves by 0.1 per block of 64 samples, from 1 for the compressor to 0 for the
    // limiter, so five blocks reach the middle.
    EXPECT_NEAR(rig.voice()->blend(), 0.5f, 1e-3f);
    rig.render(compSine(64 * 5, 0.1f));
    EXPECT_NEAR(rig.voice()->blend(), 0.f, 1e-3f);
}

TEST(Compressor, SidechainRoutingsAndBadChannels)
{
    for (int32_t channel : {6, 4000, -3})
    {
        CompRig rig;
        rig.set(kRoutingCompressor, 2.f);
        // The tone lies about 39 dB over this threshold, so an unchanged level of 0.9 proves that
        // the gain follows the side chain and not the input.
        rig.set(kThreshold, -40.f);
        rig.module->setSideChainBuffer(channel); // 6 is silent; the others lie outside the lanes
        const Stereo out = rig.render(compSine(24000, 0.9f));
        EXPECT_TRUE(effecttest::allFinite(out));
        EXPECT_NEAR(effecttest::peak(out.left, 12000, 24000), 0.9f, 0.01f) << channel; // gain stays 1
    }
}

TEST(Compressor, NanInputDoesNotBreakTheVoice)
{
    CompRig rig;
    Stereo bad = compSine(256, 0.5f);
    bad.left[7] = NAN;
    rig.render(bad);
    // The damaged render itself isn't judged; what counts is that the NaN doesn't stay in the
    // voice's state and spoil the next one.
    EXPECT_TRUE(effecttest::allFinite(rig.render(compSine(4800, 0.5f))));
}

} // namespace
