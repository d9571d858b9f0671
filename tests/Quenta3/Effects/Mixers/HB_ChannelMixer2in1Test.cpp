/*
 * Drives the two-input channel mixer with constant stereo pairs and compares single samples of the
 * output pair with gains worked out by hand. One run covers a span of 64 samples, and the module
 * keeps its gains from one run to the next. The first run after setup jumps to the target gains,
 * and later runs glide to them unless an event or a gate asks for another jump. The number of runs
 * before a parameter change therefore decides what a test sees.
 */
#include "Effects/Mixers/HB_ChannelMixer2in1.h"

#include "Engine/Midi/HB_MidiEvent.h"
#include "Effects/MixerTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace HB_ChannelMixer2in1;

namespace
{

using Mix2Rig = mixertest::MixerRig<HB_ChannelMixer2in1Impl>;

// input 1 at channels 0/1 = (0.3, 0.7), input 2 at 4/5 = (0.2, -0.4), output to 8/9
void mix2Prepare(Mix2Rig& rig)
{
    rig.module->setSideChainBuffer(4);
    // The output pair lies apart from both inputs, so the constants survive a run and a second run
    // reads the same levels.
    rig.record.outputOffset = 8;
    rig.fill(0, 0.3f, 0.7f);
    rig.fill(4, 0.2f, -0.4f);
}

struct Mix2Case
{
    const char* name;
    std::vector<std::pair<int, float>> params;
    float left, right; // expected output
};

class Mix2Cases : public ::testing::TestWithParam<Mix2Case>
{
};

TEST_P(Mix2Cases, ConstantInputsGiveTheLawsGains)
{
    Mix2Rig rig(2);
    mix2Prepare(rig);
    rig.setSource(3, 1.f); // read only by cases that select source 3
    // The rig has already written each parameter's default, so a case lists only what differs.
    // With no entries both volumes stay at gain 0.5: 0.15 + 0.1 = 0.25 on the left and 0.35 - 0.2
    // = 0.15 on the right.
    for (const auto& [index, value] : GetParam().params)
        rig.set(index, value);
    rig.run();
    // First, middle and last sample agree only because the first run snaps; a glide would make
    // sample 0 differ.
    for (int s : {0, 31, 63})
    {
        EXPECT_NEAR(rig.at(8, s), GetParam().left, 1e-5f) << s;
        EXPECT_NEAR(rig.at(9, s), GetParam().right, 1e-5f) << s;
    }
}

// Pan mode 0 folds the fading side into the other, so 0.3 + 0.7 arrives on one side. Pan mode 1
// only fades the left out, which leaves 0.7 on the right. In the modulated case 50 + 100 gives
// gain 1.5, hence 0.45 and 1.05.
INSTANTIATE_TEST_SUITE_P(
    Mixer2in1, Mix2Cases,
    ::testing::Values(
        Mix2Case{"Defaults", {}, 0.5f * 0.3f + 0.5f * 0.2f, 0.5f * 0.7f + 0.5f * -0.4f},
        // pan +100: both channels of input 1 to the right only
        Mix2Case{"PanRight", {{kPan1, 100.f}, {kVolume1, 100.f}, {kVolume2, 0.f}}, 0.f, 0.3f + 0.7f},
        Mix2Case{"PanLeft", {{kPan1, -100.f}, {kVolume1, 100.f}, {kVolume2, 0.f}}, 0.3f + 0.7f, 0.f},
        Mix2Case{"Swap", {{kFlip1, 1.f}, {kVolume1, 100.f}, {kVolume2, 0.f}}, 0.7f, 0.3f},
        Mix2Case{"BalanceRight",
                 {{kPanMode1, 1.f}, {kPan1, 100.f}, {kVolume1, 100.f}, {kVolume2, 0.f}},
                 0.f,
                 0.7f},
        Mix2Case{"Inverted", {{kPhase2, 1.f}, {kVolume1, 0.f}, {kVolume2, 100.f}}, -0.2f, 0.4f},
        // depth 100 with a source at 1.0 raises volume 50 to 150: not clamped
        Mix2Case{"ModulatedVolume",
                 {{kVolume1Source, 3.f}, {kVolume1Depth, 100.f}, {kVolume2, 0.f}},
                 0.45f,
                 1.05f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mixer2in1, PanLawsAtTheirEnds)
{
    const auto g = HB_ChannelMixer::panLawStereo(1.f);
    EXPECT_FLOAT_EQ(g.ll, 0.f);
    EXPECT_FLOAT_EQ(g.lr, 1.f);
    EXPECT_FLOAT_EQ(g.rl, 0.f);
    EXPECT_FLOAT_EQ(g.rr, 1.f);
    const auto s = HB_ChannelMixer::panLawStereoSwapped(0.f);
    EXPECT_FLOAT_EQ(s.ll, 0.f);
    EXPECT_FLOAT_EQ(s.lr, 1.f);
    EXPECT_FLOAT_EQ(s.rl, 1.f);
    EXPECT_FLOAT_EQ(s.rr, 0.f);
}

TEST(Mixer2in1, GainsGlideAcrossTheSpanAfterTheFirst)
{
    Mix2Rig rig(2);
    mix2Prepare(rig);
    rig.set(kVolume2, 0.f);
    rig.run(); // snaps (setup set the flag)
    rig.set(kVolume1, 100.f);
    rig.run();
    const float half = 0.5f * 0.3f, full = 0.3f;
    // Volume 50 to 100 moves the left output from 0.15 to 0.3 in 64 equal steps. Sample 0 already
    // holds the first step, about 0.1523, and sample 63 lands on the target.
    EXPECT_NEAR(rig.at(8, 0), half + (full - half) / 64.f, 1e-5f);
    EXPECT_NEAR(rig.at(8, 63), full, 1e-5f);
}

TEST(Mixer2in1, VoiceRestartAndGateOnSnap)
{
    Mix2Rig rig(2);
    mix2Prepare(rig);
    rig.set(kVolume2, 0.f);
    rig.run();
    rig.set(kVolume1, 100.f);
    HB_MidiEvent restart = HB_MidiEvent::fromFields(kMidiEventVoiceReset, 0, 0, 0.f, 0.f);
    EXPECT_TRUE(rig.module->handleEvent(&restart, nullptr));
    rig.run();
    // Sample 0 is at the new level at once; without the restart it would be about 0.1523, one step
    // into the glide.
    EXPECT_NEAR(rig.at(8, 0), 0.3f, 1e-6f);
    rig.set(kVolume1, 0.f);
    int32_t voice = 0, state = 1;
    rig.module->handleGateFields(&voice, &state, nullptr, nullptr, nullptr);
    rig.run();
    EXPECT_NEAR(rig.at(8, 0), 0.f, 1e-6f);
    // Differs from the accepted event only in its second field, -1 instead of 0, and is reported
    // as not handled.
    HB_MidiEvent other = HB_MidiEvent::fromFields(kMidiEventVoiceReset, -1, 0, 0.f, 0.f);
    EXPECT_FALSE(rig.module->handleEvent(&other, nullptr));
}

TEST(Mixer2in1, OutputMayBeAnInputPair)
{
    Mix2Rig rig(2);
    mix2Prepare(rig);
    rig.record.outputOffset = 0;
    rig.run();
    // Writing over input 1 has to give the same 0.25 and 0.15 as a separate output pair.
    EXPECT_NEAR(rig.at(0, 10), 0.25f, 1e-6f);
    EXPECT_NEAR(rig.at(1, 10), 0.15f, 1e-6f);
}

TEST(Mixer2in1, BadLayoutsWriteNothingAndAlertOnce)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        // Created before the rig, so that it also catches lines logged while the module is built
        // and configured.
        LogCapture log;
        Mix2Rig rig(variant == 0 ? 1 : 2);
        mix2Prepare(rig);
        if (variant == 1) rig.module->setSideChainBuffer(200); // beyond the lanes
        // The marker value shows whether a refused run touches the output pair.
        rig.fill(8, 9.f, 9.f);
        for (int i = 0; i < 5; ++i)
            rig.run();
        EXPECT_EQ(rig.at(8, 0), 9.f);
        int alerts = 0;
        for (const auto& line : log.lines())
            alerts += line.find("ALERT! HB_ChannelMixer2in1") != std::string::npos;
        EXPECT_EQ(alerts, 1) << variant;
    }
}

TEST(Mixer2in1, NanAudioLeavesTheGainsUsable)
{
    Mix2Rig rig(2);
    mix2Prepare(rig);
    rig.fill(4, NAN, NAN);
    rig.run();
    // Restores finite input; a NaN kept in the gains by the first run would still reach the output
    // here.
    mix2Prepare(rig);
    rig.run();
    EXPECT_NEAR(rig.at(8, 0), 0.25f, 1e-6f);
}

} // namespace
