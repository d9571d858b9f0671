/*
 * Renders sines, impulses and constant levels through the wavefolder and judges the result mostly
 * by its RMS level. Where a setting needs time to settle, the measurement starts later in the
 * render. Several tests render twice on one rig, so the second result also depends on the state
 * the first one left. The expected levels come from the input: a sine of amplitude A has an RMS of
 * A / sqrt(2).
 */
#include "Effects/Dynamics/Quenta3_HB_Wavefolder.h"

#include "Effects/EffectTestRig.h"

#include <gtest/gtest.h>

using namespace Quenta3_HB_Wavefolder;
using effecttest::Stereo;

namespace
{

using FolderRig = effecttest::EffectRig<Quenta3_HB_WavefolderImpl>;

// Both channels get the same signal. With amplitude 0 only the offset is left, which is how the
// ripple test makes a constant level.
Stereo folderSine(size_t n, float amplitude, float hz = 1000.f, float offset = 0.f)
{
    Stereo s = effecttest::silence(n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = offset + amplitude * std::sin(6.2831853f * hz * float(i) / 48000.f);
    return s;
}

// The sum stops at the end of x but the divisor does not, so to must stay within x.size() and
// above from.
double folderRms(const std::vector<float>& x, size_t from, size_t to)
{
    return std::sqrt(effecttest::energy(x, from, to) / double(to - from));
}

TEST(Wavefolder, LatencyAndTexts)
{
    FolderRig rig;
    EXPECT_EQ(rig.module->getLatency(), 5);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(kRipple, &names), 6);
    EXPECT_STREQ(names[0], "Inf");
    EXPECT_STREQ(names[5], "sixteen");
    EXPECT_EQ(rig.module->getOptionNames(kType, &names), 2);
    EXPECT_STREQ(names[1], "Sinusoidal");
    // The argument is an option index, not a count: 0 ("Inf") gives 0, 5 gives 16, and 99 is held
    // to the last entry.
    EXPECT_EQ(rippleCount(0), 0);
    EXPECT_EQ(rippleCount(1), 1);
    EXPECT_EQ(rippleCount(5), 16);
    EXPECT_EQ(rippleCount(99), 16);
    EXPECT_NEAR(centerMakeUp(1.f), 3.5641f, 1e-4f);
}

TEST(Wavefolder, MixZeroIsTheResamplerAlone)
{
    FolderRig rig;
    rig.set(kMix, 0.f);
    rig.set(kAmount, 40.f);
    const Stereo out = rig.render(effecttest::impulse(256));
    // The impulse goes in at sample 0, so the peak's index is the delay, allowed two samples
    // either way around the reported 5.
    const size_t at = effecttest::peakIndex(out.left, 0, 256);
    EXPECT_GE(at, 3u);
    EXPECT_LE(at, 7u);
    const Stereo sine = rig.render(folderSine(4800, 0.5f, 200.f));
    EXPECT_NEAR(folderRms(sine.left, 1000, 4800), 0.5 / std::sqrt(2.0), 0.01);
}

TEST(Wavefolder, NeutralSettingsPassTheSignal)
{
    for (int type : {kTriangular})
    {
        FolderRig rig;
        rig.set(kType, float(type));
        const Stereo out = rig.render(folderSine(9600, 0.8f, 500.f));
        EXPECT_NEAR(folderRms(out.left, 4800, 9600), 0.8 / std::sqrt(2.0), 0.01) << type;
    }
}

TEST(Wavefolder, FoldingAddsHarmonicsAtHighDrive)
{
    FolderRig rig;
    rig.set(kAmount, 30.f);
    rig.set(kRipple, 0.f); // "Inf"
    const Stereo out = rig.render(folderSine(9600, 0.5f, 500.f));
    // a fold keeps the level within the folder's range and spreads it: the 500 Hz share falls
    double re = 0.0, im = 0.0;
    // 4800 samples hold exactly 50 cycles of 500 Hz, so other harmonics cancel out of the two
    // sums.
    for (size_t i = 4800; i < 9600; ++i)
    {
        re += out.left[i] * std::cos(6.2831853 * 500.0 * i / 48000.0);
        im += out.left[i] * std::sin(6.2831853 * 500.0 * i / 48000.0);
    }
    // For a pure sine of amplitude A the hypotenuse is A * 4800 / 2, so this scaling returns A.
    const double fundamental = 2.0 * std::hypot(re, im) / 4800.0;
    const double rms = folderRms(out.left, 4800, 9600);
    EXPECT_LT(fundamental / std::sqrt(2.0), 0.9 * rms); // about 1.0 without folding
    EXPECT_TRUE(effecttest::allFinite(out));
}

TEST(Wavefolder, CentreClipSilencesSmallInputs)
{
    FolderRig rig;
    rig.set(kCenterClip, 100.f);
    // Amplitude 0.2 must vanish and 0.6 must come through. The first 960 samples, 20 ms, are
    // skipped to let the effect settle.
    const Stereo small = rig.render(folderSine(4800, 0.2f, 500.f));
    EXPECT_LT(folderRms(small.left, 960, 4800), 1e-3);
    const Stereo large = rig.render(folderSine(4800, 0.6f, 500.f));
    EXPECT_GT(folderRms(large.left, 960, 4800), 0.1);
}

TEST(Wavefolder, BiasLeavesNoOffset)
{
    FolderRig rig;
    rig.set(kBias, 60.f);
    const Stereo out = rig.render(folderSine(48000, 0.3f, 300.f));
    double mean = 0.0;
    // The last 100 ms hold 30 whole cycles of 300 Hz, so the sine averages to zero and only an
    // offset remains.
    for (size_t i = 43200; i < 48000; ++i)
        mean += out.left[i];
    EXPECT_LT(std::fabs(mean / 4800.0), 0.005);
}

TEST(Wavefolder, RippleChangeResetsEveryVoice)
{
    for (bool change : {false, true})
    {
        FolderRig rig;
        rig.set(kAmount, 12.f);
        rig.render(folderSine(24000, 0.f, 0.f, 0.5f)); // DC: the wet part settles to 0
        if (change)
        {
            // The rig's set only writes the storage, so the change has to be announced by hand.
            // The reset then makes the constant 0.5 look like a new step, which shows as a level
            // above 0.1; without it the output stays settled near 0.
            rig.set(kRipple, 1.f);
            int32_t index = kRipple;
            float value = 1.f, second = 0.f;
            rig.module->parameterChanged(&index, &value, &second);
        }
        const Stereo out = rig.render(folderSine(64, 0.f, 0.f, 0.5f));
        const float level = effecttest::peak(out.left, 0, 64);
        if (change)
            EXPECT_GT(level, 0.1f);
        else
            EXPECT_LT(level, 0.02f);
    }
}

TEST(Wavefolder, NanInputDoesNotPoisonTheVoice)
{
    FolderRig rig;
    rig.set(kAmount, 30.f);
    // Feedback gives a NaN a way to stay in the voice. There is no reset between the renders, so
    // the voice has to recover by itself.
    rig.set(kFeedback, 100.f);
    Stereo bad = folderSine(256, 1e30f);
    bad.left[3] = NAN;
    rig.render(bad);
    const Stereo out = rig.render(folderSine(4800, 0.5f));
    EXPECT_TRUE(effecttest::allFinite(out));
}

} // namespace
