/*
 * Tests the stereo modulation effect as a whole module: its parameter table, then chorus, flanger
 * and phaser, then switching between them, bad input and allocation. Each test builds an
 * EffectRig, sets parameters and renders a buffer, and the result is judged by level, peak
 * position or exact equality. Some tests also look into the voice's shared state, which the three
 * engines use in turn. Since settings and delay lines persist within a rig, comparisons use
 * separate rigs or depend on a given order of renders.
 */
#include "ReadableParamName.h"
#include "Effects/ModFX/Quenta3_StereoEffect.h"

#include "AllocationCounter.h"
#include "Effects/EffectTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace effecttest;
using namespace Quenta3_StereoEffect;
using ModFX = Quenta3_StereoEffectImpl;

namespace
{

std::string modFxText(ModFX* module, int index, float value)
{
    return module->getValueString(index, HB_ParamValue::fromFloat(value)).toString();
}

// Two different signals on left and right.
Stereo modFxNoise(size_t samples, uint32_t seed = 1)
{
    Stereo s = silence(samples);
    uint32_t state = seed;
    for (size_t i = 0; i < samples; ++i)
    {
        // A fixed recurrence instead of a random source, so equal seeds give equal signals. The
        // shift drops the low bits and leaves 24, so the cast stays positive and the left samples
        // lie between 0 and just under 0.5.
        state = state * 1664525u + 1013904223u;
        s.left[i] = float(int32_t(state >> 8) % 20000) / 40000.f;
        s.right[i] = 0.4f * std::sin(0.05f * float(i));
    }
    return s;
}

Stereo modFxSine(size_t samples, float hz, float rate)
{
    Stereo s = silence(samples);
    for (size_t i = 0; i < samples; ++i)
        s.left[i] = s.right[i] = 0.5f * std::sin(6.2831853f * hz * float(i) / rate);
    return s;
}

double modFxRms(const std::vector<float>& x, size_t from)
{
    // Measures from the given sample to the end, so that a test can leave the settling time out.
    // The start must lie before the end of the buffer, or the divisor is 0 or wraps round.
    return std::sqrt(energy(x, from, x.size()) / double(x.size() - from));
}

TEST(StereoEffectTable, DeclaresSeventeenParametersWithTheirTexts)
{
    EffectRig<ModFX> rig;
    EXPECT_EQ(rig.module->countParameters(false), 17);
    EXPECT_EQ(rig.module->getParamInfo(17), nullptr);
    // 17 parameters of 4 bytes each make 68.
    EXPECT_EQ(rig.module->getDataSize(), 68);
    struct Row
    {
        int index;
        const char* shortName;
        uint32_t flags;
        float minimum, maximum, defaultValue;
    };
    const Row rows[] = {{kCenterDelay, "ctrDly", 0xe000f, 0, 100, 30},  {kRate, "speed", 0xf, -5, 5, 0},
                        {kTimeBase, "tpSync", 0x4, -2, 3, -1},          {kModel, "Mode", 0x84, 0, 1, 0},
                        {kDryWet, "drywet", 0xf, 0, 100, 50},           {kOrder, "order", 0x4, 0, 5, 3},
                        {kNoiseFloor, "noiz", 0x100010b, -100, 100, 0}, {kEffect, "effect", 0x4, 0, 2, 0}};
    for (const Row& r : rows)
    {
        const HB_parameter* info = rig.module->getParamInfo(r.index);
        EXPECT_STREQ(info->shortName, r.shortName);
        EXPECT_EQ(info->flags, r.flags) << r.shortName;
        EXPECT_EQ(info->minValue, r.minimum) << r.shortName;
        EXPECT_EQ(info->maxValue, r.maximum) << r.shortName;
        EXPECT_EQ(info->defaultValue, r.defaultValue) << r.shortName;
    }
    // The speed is a power of two: 5 gives 32 and -5 gives 1/32 = 0.03125, shown as 0.03.
    EXPECT_EQ(modFxText(rig.module, kRate, 0.f), "x 1.00");
    EXPECT_EQ(modFxText(rig.module, kRate, 5.f), "x 32.00");
    EXPECT_EQ(modFxText(rig.module, kRate, -5.f), "x 0.03");
    // The scale is exponential, 80 Hz * 50^(v / 100): the middle is 80 * 7.07 = 566 Hz and the top
    // is 4 kHz.
    EXPECT_EQ(modFxText(rig.module, kFrequency, 50.f), "566 Hz");
    EXPECT_EQ(modFxText(rig.module, kFrequency, 100.f), "4.00 kHz");
    EXPECT_EQ(modFxText(rig.module, kLowCut, 0.f), "45.0 Hz");
    EXPECT_EQ(modFxText(rig.module, kLowCut, 100.f), "2.01 kHz");
}

TEST(StereoEffectTable, OffersItsOptionLists)
{
    EffectRig<ModFX> rig;
    struct Row
    {
        int index, count;
        const char* first;
        const char* last;
    };
    const Row rows[] = {{kTimeBase, 6, "0.1s", "1/4 T"},
                        {kOrder, 6, "4", "24"},
                        {kVoices, 6, "2", "16"},
                        {kModel, 2, "Analog", "Digital"},
                        {kEffect, 3, "Chorus", "Phaser"}};
    for (const Row& r : rows)
    {
        const HB_Name32* names = nullptr;
        ASSERT_EQ(rig.module->getOptionNames(r.index, &names), r.count);
        EXPECT_STREQ(names[0], r.first);
        EXPECT_STREQ(names[r.count - 1], r.last);
    }
    const HB_Name32* names = nullptr;
    // A parameter without options and an index beyond the table both report 0 names.
    EXPECT_EQ(rig.module->getOptionNames(kWidth, &names), 0);
    EXPECT_EQ(rig.module->getOptionNames(99, &names), 0);
}

struct MixCase
{
    int effect, model;
    float width;
};

class StereoEffectDryWet : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(StereoEffectDryWet, DryLeavesTheInputAndFullWetNarrowIsMono)
{
    const MixCase c = GetParam();
    const Stereo in = modFxNoise(4096);
    EffectRig<ModFX> dry;
    dry.set(kEffect, float(c.effect));
    dry.set(kModel, float(c.model));
    dry.set(kWidth, c.width);
    dry.set(kDryWet, 0.f);
    // High feedback is set on purpose: at zero wet nothing of the loop may reach the output.
    dry.set(kFeedback, 60.f);
    const Stereo out = dry.render(in);
    // the phaser mixes before the width stage and scales its whole output by 1.001
    const float gain = c.effect == kPhaser ? 1.001f : 1.f;
    // A narrowed phaser also narrows the dry signal, so equality with the input can be asked of it
    // only at width 100.
    if (c.effect != kPhaser || c.width == 100.f)
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_FLOAT_EQ(out.left[i], in.left[i] * gain) << i;
            ASSERT_FLOAT_EQ(out.right[i], in.right[i] * gain) << i;
        }

    EffectRig<ModFX> wet;
    wet.set(kEffect, float(c.effect));
    wet.set(kModel, float(c.model));
    wet.set(kDryWet, 100.f);
    wet.set(kWidth, 0.f);
    const Stereo mono = wet.render(in);
    ASSERT_TRUE(allFinite(mono));
    // the dry gain's polynomial leaves about 2e-8 of the dry signal at full wet
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(mono.left[i], mono.right[i], 1e-6f) << i;
    // Two silent channels would also count as equal, so the wet signal has to carry some energy.
    EXPECT_GT(energy(mono.left, 1024, 4096), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, StereoEffectDryWet,
                         ::testing::Values(MixCase{kChorus, kAnalog, 0.f}, MixCase{kChorus, kDigital, 37.f},
                                           MixCase{kChorus, kAnalog, 100.f}, MixCase{kFlanger, kAnalog, 0.f},
                                           MixCase{kFlanger, kDigital, 63.f},
                                           MixCase{kPhaser, kAnalog, 100.f},
                                           MixCase{kPhaser, kDigital, 0.f}), ReadableParamName());

TEST(StereoEffectChorus, OversamplesByTheRate)
{
    struct Row
    {
        float rate;
        int factor;
    };
    // The factor halves as the rate doubles, which keeps the inner rate between 176.4 and 192 kHz
    // for these rates.
    for (const Row r : {Row{44100.f, 4}, Row{48000.f, 4}, Row{88200.f, 2}, Row{96000.f, 2}, Row{176400.f, 1},
                        Row{192000.f, 1}})
    {
        EXPECT_EQ(Q3_StereoChorus::factorForRate(r.rate), r.factor) << r.rate;
        EffectRig<ModFX> rig(r.rate);
        const Stereo out = rig.render(modFxNoise(512));
        EXPECT_TRUE(allFinite(out));
        EXPECT_EQ(rig.voice()->chorus().factor(), r.factor) << r.rate;
    }
}

// Left input alone through three voices without modulation: voices 0 (left) and 2 (the centre,
// fed (L + R) / 2 at half gain into both sides) reach the left, only the centre the right.
TEST(StereoEffectChorus, ThirdVoiceIsCentredAtHalfGain)
{
    EffectRig<ModFX> rig;
    // The digital model and zero depth keep noise and sweep out of the measured impulse.
    rig.set(kModel, kDigital);
    rig.set(kVoices, 1);
    rig.set(kDepth, 0.f);
    rig.set(kDryWet, 100.f);
    Stereo in = silence(4096);
    in.left[256] = 1.f;
    const Stereo out = rig.render(in);
    const float left = peak(out.left, 300, 4096), right = peak(out.right, 300, 4096);
    // The centre voice adds 0.5 * 0.5 = 0.25 to both sides and voice 0 adds 1 to the left, so the
    // ratio is 0.25 / 1.25 = 0.2.
    EXPECT_NEAR(right / left, 0.25f / 1.25f, 0.01f);
    // Equal peak positions show that the centre voice has the same delay as the side voice when
    // nothing is modulated.
    EXPECT_EQ(peakIndex(out.left, 300, 4096), peakIndex(out.right, 300, 4096));
}

TEST(StereoEffectChorus, DigitalAddsNoNoise)
{
    for (const int model : {kAnalog, kDigital})
    {
        EffectRig<ModFX> rig;
        rig.set(kModel, float(model));
        // The noise setting is at its maximum for both models, so the exact zero of the digital
        // one isn't owed to a low setting.
        rig.set(kNoiseFloor, 100.f);
        rig.set(kDryWet, 100.f);
        const Stereo out = rig.render(silence(8192));
        if (model == kDigital)
            EXPECT_EQ(peak(out.left, 0, 8192) + peak(out.right, 0, 8192), 0.f);
        else
            EXPECT_GT(peak(out.left, 0, 8192), 0.f);
    }
}

TEST(StereoEffectChorus, DigitalDelaysStayWithinTheLine)
{
    // 46 ms x 1.6667 x 2 at 240 kHz (120 kHz at 2x) would wrap round the 32768-sample ring
    EXPECT_EQ(Q3_StereoChorus::digitalDistance(0.1533f, 240000.f), Q3_StereoChorus::kMaxDigitalDistance);
    // 0.1533 s at 192 kHz is 29434 samples and fits the ring unchanged, while at 240 kHz it would
    // be 36792.
    EXPECT_FLOAT_EQ(Q3_StereoChorus::digitalDistance(0.1533f, 192000.f), 0.1533f * 192000.f);
    EffectRig<ModFX> rig(120000.f);
    rig.set(kModel, kDigital);
    rig.set(kVoices, 4);
    rig.set(kCenterDelay, 100.f);
    rig.set(kDepth, 100.f);
    // The fastest time base at full depth and the longest centre pushes the read position to its
    // limits several times within the 0.4 s rendered.
    rig.set(kTimeBase, -2);
    EXPECT_TRUE(allFinite(rig.render(modFxNoise(48000))));
}

// Without feedback or sweep the wet signal is the input 1 + 10 v / 100 ms later, scaled by
// 1 / 0.8945 and by the model gain twice (the 20 Hz high-pass barely touches an impulse).
TEST(StereoEffectFlanger, WetIsTheDelayedInputScaledByItsGains)
{
    EffectRig<ModFX> rig;
    rig.set(kEffect, kFlanger);
    rig.set(kModel, kDigital);
    rig.set(kCenterDelay, 40.f); // 5 ms
    rig.set(kDepth, 0.f);
    rig.set(kDryWet, 100.f);
    Stereo in = silence(2048);
    in.left[256] = in.right[256] = 0.25f;
    const Stereo out = rig.render(in);
    // 5 ms at 48 kHz is 240 samples, so the impulse from sample 256 comes out at 496. Its height
    // is 0.25 * 1.396 * 1.396 / 0.8945, about 0.545.
    EXPECT_EQ(peakIndex(out.left, 0, 2048), 256u + 240u);
    EXPECT_NEAR(out.left[496], 0.25f * 1.396f * 1.396f / 0.8945f, 0.01f);
}

TEST(StereoEffectFlanger, FullFeedbackStaysStable)
{
    // At the largest feedback argument the product stays just under 1, so the loop loses a little
    // on each pass and does not grow.
    EXPECT_NEAR(Q3_StereoFlanger::normaliser(2.f) * 2.f, 0.9999f, 0.002f);
    EXPECT_FLOAT_EQ(Q3_StereoFlanger::normaliser(0.f), 1.f / 0.8945f);
    for (const int model : {kAnalog, kDigital})
        for (const int invert : {0, 1})
        {
            EffectRig<ModFX> rig;
            rig.set(kEffect, kFlanger);
            rig.set(kModel, float(model));
            rig.set(kFeedback, 100.f);
            rig.set(kInvertFeedback, float(invert));
            rig.set(kDryWet, 100.f);
            const Stereo out = rig.render(modFxNoise(96000));
            ASSERT_TRUE(allFinite(out));
            // Only the second half is measured, after one second in which a growing loop would
            // have built up. The peak limit catches bursts, and the RMS limit a steady rise above
            // ten times the input.
            EXPECT_LT(peak(out.left, 48000, 96000), 60.f) << model << invert;
            EXPECT_LT(modFxRms(out.left, 48000), 10.0 * modFxRms(modFxNoise(96000).left, 0));
        }
}

// A 5 ms comb (centre 40, no sweep) at half mix: a sine at 200 Hz meets a peak, at 100 Hz a
// notch; inverted feedback trades them.
TEST(StereoEffectFlanger, InvertedFeedbackSwapsPeaksAndNotches)
{
    auto level = [](float hz, int invert)
    {
        EffectRig<ModFX> rig;
        rig.set(kEffect, kFlanger);
        rig.set(kModel, kDigital);
        rig.set(kCenterDelay, 40.f);
        rig.set(kDepth, 0.f);
        rig.set(kFeedback, 30.f);
        rig.set(kInvertFeedback, float(invert));
        rig.set(kDryWet, 50.f);
        // Half a second is rendered and only its second half measured, so the comb has filled
        // before its level is taken.
        const Stereo out = rig.render(modFxSine(24000, hz, 48000.f));
        return modFxRms(out.left, 12000);
    };
    // 200 Hz has a period of 5 ms, so the delayed copy arrives in phase. At 100 Hz it arrives half
    // a period late and cancels. With inversion the two frequencies change roles, hence the
    // swapped order below.
    EXPECT_GT(level(200.f, 0), 4.0 * level(100.f, 0));
    EXPECT_GT(level(100.f, 1), 4.0 * level(200.f, 1));
}

TEST(StereoEffectFlanger, SweepsBetweenZeroAndTwiceTheCentre)
{
    EffectRig<ModFX> rig;
    rig.set(kEffect, kFlanger);
    rig.set(kModel, kAnalog);
    rig.set(kCenterDelay, 100.f);
    rig.set(kDepth, 100.f);
    rig.set(kTimeBase, -1); // 1 Hz: 750 blocks a cycle
    rig.set(kShape, 0.f);   // the triangle reaches -1 and 1
    double low = 1.0, high = 0.0;
    // 1500 blocks are two full cycles, so both turning points are met at any starting phase.
    for (int b = 0; b < 1500; ++b)
    {
        rig.runBlocks(1);
        const double d = rig.voice()->state().elements[0]->delay;
        low = std::min(low, d);
        high = std::max(high, d);
    }
    // Centre 100 is 1 + 10 = 11 ms, and full depth doubles it to 22 ms at the top. At the bottom
    // the delay would reach 0 but is held at no less than 0.1 ms.
    EXPECT_NEAR(high, 0.022, 0.0003);
    EXPECT_LT(low, 0.0006);
    EXPECT_GE(low, 1e-4);
}

TEST(StereoEffectPhaser, FullWetWithoutFeedbackIsTheAllpassChain)
{
    for (const float hz : {150.f, 1000.f, 6000.f})
    {
        EffectRig<ModFX> rig;
        rig.set(kEffect, kPhaser);
        rig.set(kDepth, 0.f);
        rig.set(kDryWet, 100.f);
        const Stereo in = modFxSine(24000, hz, 48000.f);
        const Stereo out = rig.render(in);
        // An allpass changes phase but not level, so only the output scale of 1.001 remains. The
        // three sines lie below, near and far above the 566 Hz corner.
        EXPECT_NEAR(modFxRms(out.left, 12000) / modFxRms(in.left, 12000), 1.001, 0.005) << hz;
    }
}

TEST(StereoEffectPhaser, HalfMixCutsNotches)
{
    // 16 stages at a fixed 566 Hz corner: 8 notches, the first below the corner
    auto spread = [](float feedback)
    {
        float low = 1e9f, high = 0.f;
        // Steps of 3 % make about 180 sines between 60 Hz and 12 kHz, close enough together for
        // some to fall into the narrow notches.
        for (float hz = 60.f; hz < 12000.f; hz *= 1.03f)
        {
            // Each frequency gets its own rig, so no ringing from the previous sine fills a notch.
            EffectRig<ModFX> rig;
            rig.set(kEffect, kPhaser);
            rig.set(kDepth, 0.f);
            rig.set(kDryWet, 50.f);
            rig.set(kFeedback, feedback);
            const Stereo out = rig.render(modFxSine(6144, hz, 48000.f));
            const float level = float(modFxRms(out.left, 3072));
            low = std::min(low, level);
            high = std::max(high, level);
        }
        // The lower bound keeps a perfectly silent notch from causing a division by 0.
        return high / std::max(low, 1e-9f);
    };
    // A factor of 10 between the strongest and weakest sine is 20 dB; plain allpass output without
    // the dry signal would stay near 1.
    EXPECT_GT(spread(0.f), 10.f);
}

TEST(StereoEffectPhaser, OrderChangesResumeTheOldChain)
{
    const Stereo a = modFxNoise(2048, 3), b = modFxNoise(1024, 5), c = modFxNoise(2048, 7);
    EffectRig<ModFX> through, skipped;
    for (EffectRig<ModFX>* rig : {&through, &skipped})
    {
        rig->set(kEffect, kPhaser);
        // With no depth the sweep can't move the corner, so the extra time that one rig spends on
        // the middle buffer makes no difference.
        rig->set(kDepth, 0.f);
        rig->set(kDryWet, 100.f);
        rig->set(kFeedback, 70.f);
        rig->render(a);
    }
    through.set(kOrder, 1); // 8 stages in between
    // The middle buffer runs only through the 8-stage chain. The result matches the rig that never
    // played it only if the 16-stage chain keeps its state untouched in the meantime.
    through.render(b);
    through.set(kOrder, 3);
    const Stereo resumed = through.render(c);
    const Stereo direct = skipped.render(c);
    for (size_t i = 0; i < c.size(); ++i)
        ASSERT_FLOAT_EQ(resumed.left[i], direct.left[i]) << i;
}

TEST(StereoEffectPhaser, CornerStopsAtThreeTenthsOfTheRate)
{
    // Frequency 100 and depth 100: 4 kHz, one octave each way
    EXPECT_FLOAT_EQ(Q3_StereoPhaser::corner(4000.f, -1.f, 1.f, 48000.f), 2000.f);
    EXPECT_FLOAT_EQ(Q3_StereoPhaser::corner(4000.f, 1.f, 1.f, 48000.f), 8000.f);
    EXPECT_FLOAT_EQ(Q3_StereoPhaser::corner(4000.f, 1.f, 1.f, 22050.f), 6615.f);
    EffectRig<ModFX> rig(22050.f);
    rig.set(kEffect, kPhaser);
    rig.set(kFrequency, 100.f);
    rig.set(kDepth, 100.f);
    rig.render(modFxNoise(256));
    // After a block the state holds the frequency in Hz, 80 * 50 = 4000, and no longer the raw
    // 100.
    EXPECT_EQ(rig.voice()->state().values[kFrequency], 80.f * 50.f);
}

// Switching the Effect resets chorus and flanger in an order that leaves the running one's
// element settings standing: 1024 stages on the first two elements for the flanger.
TEST(StereoEffectSwitching, ResetsTheEnginesInOrder)
{
    EffectRig<ModFX> rig;
    rig.set(kModel, kAnalog);
    rig.render(modFxNoise(256));
    Q3_StereoEffectState& s = rig.voice()->state();
    EXPECT_EQ(s.elements[0]->stages(), 2048);
    rig.set(kEffect, kFlanger);
    rig.render(modFxNoise(256));
    EXPECT_EQ(s.elements[0]->stages(), 1024);
    EXPECT_EQ(s.elements[1]->stages(), 1024);
    // The flanger sets up only the first two elements, so the third keeps the chorus's 2048
    // stages.
    EXPECT_EQ(s.elements[2]->stages(), 2048);
    rig.set(kEffect, kChorus);
    rig.render(modFxNoise(256));
    // Going back has to run the chorus reset last, or the first element would stay at the
    // flanger's 1024 stages.
    EXPECT_EQ(s.elements[0]->stages(), 2048);
    EXPECT_FALSE(rig.voice()->isResetPending());
}

// A Model change clears the lines through the voice before its next block: returning to
// "Digital" with silence in gives no leftover of the earlier tone.
TEST(StereoEffectSwitching, ModelChangeClearsTheLinesBeforeTheNextBlock)
{
    auto leftover = [](bool notify)
    {
        EffectRig<ModFX> rig;
        rig.set(kModel, kDigital);
        rig.set(kDryWet, 100.f);
        rig.set(kCenterDelay, 100.f);
        rig.render(modFxSine(4096, 300.f, 48000.f));
        int32_t index = kModel;
        float value = 0.f;
        // No block is rendered between the two changes, and the model ends where it began.
        // Comparing the model from block to block would miss this, so the clearing depends on the
        // notification.
        rig.set(kModel, kAnalog);
        if (notify) rig.module->parameterChanged(&index, &value, nullptr);
        rig.set(kModel, kDigital);
        value = 1.f;
        if (notify) rig.module->parameterChanged(&index, &value, nullptr);
        const Stereo out = rig.render(silence(2048));
        return peak(out.left, 0, 2048);
    };
    // The run without notification is the control: it proves that the lines still hold the tone,
    // so the exact 0 below comes from the clearing.
    EXPECT_GT(leftover(false), 0.01f);
    EXPECT_EQ(leftover(true), 0.f);
}

TEST(StereoEffectBadInput, EffectOutsideItsRangeRunsNoEngine)
{
    for (const int effect : {-1, 3, 1000})
    {
        EffectRig<ModFX> rig;
        rig.set(kEffect, float(effect));
        const Stereo in = modFxNoise(1024);
        const Stereo out = rig.render(in);
        float wet, dry;
        // With no engine running, the wet path still carries the input. Both equal-power gains at
        // the middle are about 0.707, so the output is about 1.41 times the input.
        equalPowerGains(0.5f, wet, dry);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out.left[i], in.left[i] * (wet + dry), 1e-5f) << effect;
    }
}

TEST(StereoEffectBadInput, ZeroVoicesTempoOrRateGiveNoNaN)
{
    EffectRig<ModFX> rig;
    Q3_StereoEffectState& s = rig.voice()->state();
    s.values[kVoices] = 0.f; // a reset before the first block sees the option index
    rig.voice()->chorus().reset();
    for (const Q3_StereoSvf& f : s.antiAlias)
        EXPECT_TRUE(std::isfinite(f.g) && std::isfinite(f.a1));
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(s.elements[i]->clockStep()));

    for (const double tempo : {0.0, std::numeric_limits<double>::quiet_NaN(), -5.0})
        for (const int effect : {kChorus, kFlanger, kPhaser})
        {
            EffectRig<ModFX> t;
            t.engine.globals.tempo = tempo;
            // Time base 3 is "1/4 T", which depends on the tempo, so the bad values do enter the
            // frequency.
            t.set(kTimeBase, 3);
            t.set(kEffect, float(effect));
            EXPECT_TRUE(allFinite(t.render(modFxNoise(2048)))) << tempo << " " << effect;
        }

    // At rate 0 the module passes its input through bit for bit. Setting a real rate later has to
    // bring the effect to life in the same instance, which the energy check confirms.
    EffectRig<ModFX> late(0.f);
    const Stereo in = modFxNoise(512);
    const Stereo passed = late.render(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(passed.left[i], in.left[i]);
    late.setRate(48000.f);
    const Stereo out = late.render(modFxNoise(4096));
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(energy(out.left, 2048, 4096), 1.0);
}

TEST(StereoEffectBadInput, NonFiniteInputAndValuesStayFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const int effect : {kChorus, kFlanger, kPhaser})
    {
        EffectRig<ModFX> rig;
        rig.set(kEffect, float(effect));
        for (const int p : {kCenterDelay, kDepth, kRate, kShape, kDryWet, kWidth, kFeedback, kFrequency})
            rig.set(p, nan);
        // Option indices beyond either end of their lists; both are used for sizes or look-ups, so
        // they have to be limited first.
        rig.set(kVoices, 40.f);
        rig.set(kOrder, -3.f);
        Stereo in = modFxNoise(2048);
        // One bad sample on each side, early in the buffer. The whole output must be finite, so
        // neither may stay in a delay line, a filter or the feedback path.
        in.left[100] = nan;
        in.right[200] = std::numeric_limits<float>::infinity();
        EXPECT_TRUE(allFinite(rig.render(in))) << effect;
    }
}

TEST(StereoEffectRealTime, RendersWithoutAllocating)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    for (const int effect : {kChorus, kFlanger, kPhaser})
        for (const int model : {kAnalog, kDigital})
        {
            EffectRig<ModFX> rig;
            rig.set(kEffect, float(effect));
            rig.set(kModel, float(model));
            // Work done once on the first blocks takes place before counting starts.
            rig.runBlocks(2);
            AllocationCounter::start();
            rig.runBlocks(32);
            // Switching the effect happens while counting, so the engine resets it causes may not
            // allocate either.
            rig.set(kEffect, float((effect + 1) % 3));
            rig.runBlocks(4);
            EXPECT_EQ(AllocationCounter::stop(), 0) << effect << " " << model;
        }
}

} // namespace
