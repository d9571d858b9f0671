/*
 * Drives the utility effect through the shared rig and checks what comes out for known input.
 * Parameters are written straight into the module's storage, a constant or a sine is rendered, and
 * samples, sums or meter values are compared with figures worked out by hand. The table of cases
 * covers settled levels, while the separate tests cover behaviour over time, meters, texts and
 * recovery from bad input. Each test builds a fresh rig, so no state passes from one to the next.
 */
#include "Effects/Dynamics/Quenta3_HB_Utility.h"

#include "Effects/EffectTestRig.h"

#include <gtest/gtest.h>

using namespace Quenta3_HB_Utility;
using effecttest::Stereo;

namespace
{

using UtilRig = effecttest::EffectRig<Quenta3_HB_UtilityImpl>;

// A constant input turns the settled output into one number per channel, so a case needs only four
// levels to describe it.
Stereo utilConstant(size_t n, float l, float r)
{
    return Stereo{std::vector<float>(n, l), std::vector<float>(n, r)};
}

// The params are index and value pairs laid over the defaults in list order. The name becomes part
// of the test's name, so it must be unique in the table and hold only letters, digits or
// underscores.
struct UtilCase
{
    const char* name;
    std::vector<std::pair<int, float>> params;
    float inL, inR, outL, outR;
};

class UtilCases : public ::testing::TestWithParam<UtilCase>
{
};

TEST_P(UtilCases, SteadyOutput)
{
    UtilRig rig;
    for (const auto& [index, value] : GetParam().params)
        rig.set(index, value);
    // 256 samples are four blocks of 64. Index 200 lies in the fourth, which leaves parameter
    // smoothing three whole blocks to settle.
    const Stereo out = rig.render(utilConstant(256, GetParam().inL, GetParam().inR));
    EXPECT_NEAR(out.left[200], GetParam().outL, 1e-4f);
    EXPECT_NEAR(out.right[200], GetParam().outR, 1e-4f);
}

// The expected values follow from the inputs 0.3 and 0.1. ToMS gives (0.3 + 0.1) / 2 = 0.2 and
// (0.3 - 0.1) / 2 = 0.1; Width0 puts 0.70725 * 0.4 = 0.2829 on both sides; SideOnly loses the mid
// and leaves the side of 0.1 as +0.1 and -0.1.
INSTANTIATE_TEST_SUITE_P(
    Utility, UtilCases,
    ::testing::Values(
        UtilCase{"Unity", {}, 0.3f, -0.2f, 0.3f, -0.2f},
        UtilCase{"GainMinus100", {{kGain, -100.f}}, 0.3f, -0.2f, 0.f, 0.f},
        UtilCase{"Mute", {{kMute, 1.f}}, 0.3f, -0.2f, 0.f, 0.f},
        UtilCase{"BoostTimes8", {{kGain, 100.f}, {kBoost, 1.f}}, 0.1f, -0.05f, 0.8f, -0.4f},
        UtilCase{"StereoDefaults", {{kMode, kModeStereo}}, 0.3f, -0.2f, 0.3f, -0.2f},
        UtilCase{
            "Width0", {{kMode, kModeStereo}, {kWidth, 0.f}}, 0.3f, 0.1f, 0.70725f * 0.4f, 0.70725f * 0.4f},
        UtilCase{"PanRight", {{kMode, kModeStereo}, {kPan, 100.f}}, 0.3f, 0.1f, 0.f, 0.4f},
        UtilCase{"RL", {{kMode, kModeStereo}, {kStereo, kRL}}, 0.3f, 0.1f, 0.1f, 0.3f},
        UtilCase{"ToMS", {{kMode, kModeStereo}, {kStereo, kLRtoMS}}, 0.3f, 0.1f, 0.2f, 0.1f},
        UtilCase{"MSAutoMono", {{kMode, kModeStereo}, {kStereo, kMSAuto}}, 0.3f, 0.3f, 0.3f, 0.3f},
        UtilCase{"MidSideUnity", {{kMode, kModeMidSide}}, 0.3f, 0.1f, 0.3f, 0.1f},
        UtilCase{"SideOnly", {{kMode, kModeMidSide}, {kMidGain, -100.f}}, 0.3f, 0.1f, 0.1f, -0.1f},
        UtilCase{"Invert", {{kMode, kModeSignal}, {kInvert, 1.f}}, 0.3f, 0.1f, -0.3f, -0.1f},
        UtilCase{"DcPassesUnblocked", {{kMode, kModeSignal}}, 0.3f, 0.1f, 0.3f, 0.1f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utility, MsAndBackGivesHalfLevel)
{
    // Two rigs are needed because a module holds one kStereo setting at a time. The first turns
    // 0.4 and -0.2 into 0.1 and 0.3, and the second returns 0.2 and -0.1.
    UtilRig first, second;
    first.set(kMode, kModeStereo);
    first.set(kStereo, kLRtoMS);
    second.set(kMode, kModeStereo);
    second.set(kStereo, kMStoLR);
    const Stereo out = second.render(first.render(utilConstant(128, 0.4f, -0.2f)));
    EXPECT_NEAR(out.left[100], 0.4f * 0.5f, 1e-6f); // ((L+R)/2 + (L-R)/2) / 2 = L/2
    EXPECT_NEAR(out.right[100], -0.1f, 1e-6f);
}

TEST(Utility, MsAutoMovesWithin50ms)
{
    UtilRig rig;
    rig.set(kMode, kModeStereo);
    rig.set(kStereo, kMSAuto);
    const Stereo out = rig.render(utilConstant(4800, 0.3f, 0.f)); // 100 ms
    // Sample 2400 is 50 ms in. By then both sides must be near the mean of the input, (0.3 + 0) /
    // 2 = 0.15.
    EXPECT_NEAR(out.left[2400], 0.15f, 0.01f);
    EXPECT_NEAR(out.right[2400], 0.15f, 0.01f);
}

TEST(Utility, DcBlockDecaysAnOffset)
{
    UtilRig rig;
    rig.set(kMode, kModeSignal);
    rig.set(kDcBlock, 1.f);
    const Stereo out = rig.render(utilConstant(4800, 0.5f, 0.5f));
    // first order at 20 Hz: time constant 8 ms, so 100 ms leaves almost nothing
    EXPECT_GT(out.left[0], 0.45f);
    // 100 ms is 12.5 time constants, which shrinks 0.5 to about 2e-6, well under the limit.
    EXPECT_LT(std::fabs(out.left[4799]), 1e-4f);
}

TEST(Utility, BassMonoMakesLowsMonoAndKeepsHighs)
{
    UtilRig rig;
    rig.set(kMode, kModeBassMono);
    const size_t n = 48000;
    Stereo in = effecttest::silence(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float low = 0.5f * std::sin(6.2831853f * 40.f * i / 48000.f);
        const float high = 0.5f * std::sin(6.2831853f * 4000.f * i / 48000.f);
        in.left[i] = low + high;
        in.right[i] = -low + high; // the low part is pure side
    }
    const Stereo out = rig.render(in);
    // Both sums use the plain difference and sum of the channels, so a part with amplitude 0.5
    // counts as amplitude 1 and averages 0.5 per sample when squared.
    double side = 0.0, mid = 0.0;
    for (size_t i = n / 2; i < n; ++i)
    {
        side += std::pow(out.left[i] - out.right[i], 2);
        mid += std::pow(out.left[i] + out.right[i], 2);
    }
    // the 40 Hz side (energy 0.5 per sample going in) falls by more than 10 dB once the blend has
    // faded in: the high band only falls at 12 dB per octave below the 120 Hz crossover
    EXPECT_LT(side, 0.1 * 0.5 * (n / 2));
    // Over the 24000 samples measured, the untouched mid would sum to 12000, so the limit is
    // 10800.
    EXPECT_GT(mid, 0.9 * 0.5 * (n / 2)); // the 4 kHz mid passes
}

TEST(Utility, MetersRiseAndFallPerHostBlock)
{
    UtilRig rig;
    rig.set(kMode, kModeMeter);
    rig.set(kMeterMode, 0); // peak
    rig.render(utilConstant(48000, 0.5f, 0.25f));
    // about three times the level in decibels
    EXPECT_NEAR(rig.module->meterLeft(), 3.f * 20.f * std::log10(0.5f), 1.f);
    EXPECT_NEAR(rig.module->meterRight(), 3.f * 20.f * std::log10(0.25f), 1.f);
    const float before = rig.module->meterLeft();
    // Each call takes 0.3 off, so 1000 calls take the left meter from about -18 to about -318, far
    // below the -160 that meterScale gives for silence.
    for (int i = 0; i < 1000; ++i)
        rig.module->decayMeters();
    EXPECT_NEAR(rig.module->meterLeft(), before - 300.f, 1e-2f); // no floor
    EXPECT_EQ(meterScale(0.f), -160.f);
    EXPECT_EQ(meterScale(NAN), -160.f);
}

TEST(Utility, TextsAndMeterPointers)
{
    UtilRig rig;
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(kStereo, &names), 5);
    EXPECT_STREQ(names[4], "MS auto");
    EXPECT_EQ(rig.module->getOptionNames(kBoost, &names), 2);
    EXPECT_STREQ(names[1], "+12 dB");
    // Writes the meter through the module and reads it back through the parameter pointer, which
    // shows that both reach the same float.
    rig.module->setMeter(0, -12.f);
    EXPECT_EQ(*static_cast<float*>(rig.module->getParameterPointer(kMeterL)), -12.f);
}

TEST(Utility, NanAndHugeInputsDoNotBreakTheVoice)
{
    UtilRig rig;
    rig.set(kMode, kModeBassMono);
    rig.render(utilConstant(256, NAN, 1e30f));
    // The reset comes before the second render, so the test asks for finite output after a reset,
    // not for recovery without one.
    rig.voice()->reset();
    const Stereo out = rig.render(utilConstant(256, 0.1f, 0.1f));
    EXPECT_TRUE(effecttest::allFinite(out));
}

} // namespace
