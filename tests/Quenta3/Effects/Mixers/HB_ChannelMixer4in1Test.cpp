/*
 * Exercises the four-input mixer in its sum, scan and vector modes, partly through whole spans of
 * audio and partly by calling its text, time and path functions directly. Setup leaves gains and
 * scan position at 0 and gliding, so a test either reads the end of a span, runs twice, or sends a
 * voice restart to jump to the targets. State that audio doesn't show, such as the scan position
 * or the path time, is read from the block of voice 0.
 */
#include "Effects/Mixers/HB_ChannelMixer4in1.h"

#include "Engine/Midi/HB_MidiEvent.h"
#include "Effects/MixerTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace HB_ChannelMixer4in1;

namespace
{

using Mix4Rig = mixertest::MixerRig<HB_ChannelMixer4in1Impl>;

// inputs at 0, 2, 4, 6 carry 1, 10, 100, 1000 on both sides, so each output digit is one gain
struct Mix4in1Fixture : ::testing::Test
{
    // The arguments are the channel count and then the first channel of each input pair.
    Mix4in1Fixture() : rig(2, 0, 2, 4, 6)
    {
        rig.record.outputOffset = 8;
        fillInputs();
    }
    void fillInputs()
    {
        for (int i = 0; i < 4; ++i)
            rig.fill(2 * i, std::pow(10.f, float(i)), std::pow(10.f, float(i)));
    }
    Mix4Rig rig;
};

TEST_F(Mix4in1Fixture, SumDefaultsHalfEveryInput)
{
    rig.run(); // setup leaves the snap flag clear: the first span glides up from 0
    // Only the last sample has arrived at 0.5 * 1111 = 555.5. After that the gains rest, so sample
    // 0 of the second run is already there.
    EXPECT_NEAR(rig.at(8, 63), 0.5f * 1111.f, 1e-2f);
    rig.run();
    EXPECT_NEAR(rig.at(9, 0), 0.5f * 1111.f, 1e-2f);
}

// One input sounding alone: the gain the mixer gives it after a snapped span.
float mix4in1GainOf(std::initializer_list<std::pair<int, float>> params, int input)
{
    // A new rig for each call keeps the glides and positions of one measurement out of the next.
    Mix4Rig rig(2, 0, 2, 4, 6);
    rig.record.outputOffset = 8;
    for (const auto& [index, value] : params)
        rig.set(index, value);
    // The one filled pair carries 1.0, so the output sample is the gain itself.
    rig.fill(2 * input, 1.f, 1.f);
    HB_MidiEvent restart = HB_MidiEvent::fromFields(kMidiEventVoiceReset, 0, 0, 0.f, 0.f);
    // Has to come after the parameters and before the run; otherwise the scan position would cover
    // only part of its way from 0 in this single span.
    rig.module->handleEvent(&restart, nullptr); // snaps to the targets
    rig.run();
    return rig.at(8, 63);
}

struct Mix4ScanCase
{
    const char* name;
    int blend;
    float scan, width;
    float gains[4];
};

class Mix4ScanCases : public ::testing::TestWithParam<Mix4ScanCase>
{
};

TEST_P(Mix4ScanCases, ScanGains)
{
    const auto& c = GetParam();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(
            mix4in1GainOf({{kMode, kScanMode}, {kBlend, float(c.blend)}, {kScan, c.scan}, {kWidth, c.width}},
                          i),
            c.gains[i], 1e-4f)
            << i;
}

// Positions count from 0, so 0.5 lies midway between inputs 1 and 2. Linear blending gives each
// 0.5, power blending gives sqrt(0.5) = 0.70711, whose squares add up to 1. Position 3.5 lies
// between input 4 and input 1, because the inputs form a ring. Width 0 silences the power blend,
// while the switched blend still passes its selected input.
INSTANTIATE_TEST_SUITE_P(Mixer4in1, Mix4ScanCases,
                         ::testing::Values(Mix4ScanCase{"LinearAt0", kLinear, 0.f, 1.f, {1, 0, 0, 0}},
                                           Mix4ScanCase{"LinearHalf", kLinear, 0.5f, 1.f, {0.5f, 0.5f, 0, 0}},
                                           Mix4ScanCase{
                                               "PowerHalf", kPower, 0.5f, 1.f, {0.70711f, 0.70711f, 0, 0}},
                                           Mix4ScanCase{"Wraps", kLinear, 3.5f, 1.f, {0.5f, 0, 0, 0.5f}},
                                           Mix4ScanCase{"PowerWidth0", kPower, 0.f, 0.f, {0, 0, 0, 0}},
                                           Mix4ScanCase{"SwitchedWidth0", kSwitched, 1.f, 0.f, {0, 1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mixer4in1, ScanGlidesTheShortWayRound)
{
    Mix4Rig rig(2, 0, 2, 4, 6);
    rig.set(kMode, kScanMode);
    rig.run(); // setup leaves the snap flag clear: the position glides from 0
    rig.set(kScan, 3.f);
    rig.run();
    auto* v = rig.module->voiceBlock(0);
    // 10 % of the way round by -1 per span
    EXPECT_NEAR(v->scanPosition, 4.f - 0.1f, 1e-4f);
}

TEST(Mixer4in1, VectorDefaultsRestAtE)
{
    // 1 - 0.70711 = 0.29289, and its root is about 0.5412. At the resting point the four inputs
    // share this one gain.
    const float expected = std::sqrt(1.f - std::sqrt(0.5f));
    for (int i = 0; i < 4; ++i)
    {
        Mix4Rig rig(2, 0, 2, 4, 6);
        rig.set(kMode, kVector);
        rig.fill(2 * i, 1.f, 1.f);
        rig.record.outputOffset = 8;
        rig.run(); // gains start at 0 and reach the target at the end of the span
        EXPECT_NEAR(rig.at(8, 63), expected, 1e-4f) << i;
    }
}

TEST(Mixer4in1, VectorPathAndLoopsTimes)
{
    // With four segments of length 1 the path lasts 4. Time 4.5 in mode 1 wraps to 4.5 - 4 = 0.5.
    // Mode 2 repeats only the last three segments, so 1 + (3.5 mod 3) = 1.5. Mode 5 turns round at
    // 4 and comes back to 3.5, and mode 0 returns the time as it is.
    const double segment[4] = {1.0, 1.0, 1.0, 1.0};
    EXPECT_DOUBLE_EQ(loopedTime(1, segment, 4.5), 0.5);                 // ABCDE from A
    EXPECT_DOUBLE_EQ(loopedTime(2, segment, 4.5), 1.5);                 // BCDE from B
    EXPECT_DOUBLE_EQ(loopedTime(5, segment, 4.5), 3.5);                 // back and forth
    EXPECT_DOUBLE_EQ(loopedTime(0, segment, 4.5), 4.5);                 // none
    EXPECT_FLOAT_EQ(timeBaseMs(-3, 120.0), 100.f);                      // "0.1s"
    EXPECT_FLOAT_EQ(timeBaseMs(4, 120.0), 500.f);                       // "1/4" at 120
    // Percent and milliseconds are both divided out at once: 500 % of 100 ms is 500 * 100 / 100000
    // = 0.5 s.
    EXPECT_NEAR(500.f * timeBaseMs(-3, 120.0) / 100000.f, 0.5f, 1e-6f); // A-B 500 at "0.1s"
    // Points are x, y in percent, with a third value after each of the first four. Halfway from
    // (25, 75) to (75, 75) is (0.5, 0.75).
    const float path[14] = {25, 75, 100, 75, 75, 100, 75, 25, 100, 25, 25, 100, 50, 50};
    double x, y;
    vectorPosition(path, segment, 0.5, 0.f, 0.f, x, y);
    EXPECT_NEAR(x, 0.5, 1e-6);
    EXPECT_NEAR(y, 0.75, 1e-6);
    // At time 0 the position is already that of the second point, x = 0.75. Interpolating inside
    // the empty segment would divide 0 by 0.
    const double zero[4] = {0.0, 1.0, 1.0, 1.0}; // a zero-length segment is skipped
    vectorPosition(path, zero, 0.0, 0.f, 0.f, x, y);
    EXPECT_NEAR(x, 0.75, 1e-6);
}

TEST(Mixer4in1, TriggerRestartsThePathAndPublishesOnTheMainThread)
{
    Mix4Rig rig(2, 0, 2, 4, 6);
    rig.set(kMode, kVector);
    rig.set(kTriggerSource, 3);
    rig.set(kLoopMode, 1);
    // This run sees the source at 0, so the 1.0 written next is a rising edge.
    rig.run();
    EXPECT_EQ(rig.module->voiceBlock(0)->running, 0);
    rig.setSource(3, 1.f);
    rig.run();
    EXPECT_EQ(rig.module->voiceBlock(0)->running, 1);
    // The restart sets the time to 0 before the span is added: 64 / 48000 is about 1.33 ms.
    EXPECT_NEAR(rig.module->voiceBlock(0)->vectorTime, 64.0 / 48000.0, 1e-9);
    rig.run(); // held high: no second restart
    EXPECT_NEAR(rig.module->voiceBlock(0)->vectorTime, 128.0 / 48000.0, 1e-9);
    int32_t voice = 0, state = 0;
    // A gate with state 0 stops the path and rewinds its time.
    rig.module->handleGateFields(&voice, &state, nullptr, nullptr, nullptr);
    EXPECT_EQ(rig.module->voiceBlock(0)->running, 0);
    EXPECT_EQ(rig.module->voiceBlock(0)->vectorTime, 0.0);
}

TEST(Mixer4in1, TextsAndOptions)
{
    Mix4Rig rig(2, 0, 2, 4, 6);
    // The text counts inputs from 1 and wraps with the ring, so positions 0 and 4 both read
    // "1.00".
    EXPECT_STREQ(scanText(0.f).value, "1.00");
    EXPECT_STREQ(scanText(4.f).value, "1.00");
    EXPECT_STREQ(scanText(2.5f).value, "3.50");
    EXPECT_STREQ(rig.module->getValueString(kABTime, HB_ParamValue::fromFloat(100.f)).value, "x 1.00");
    const HB_Name32* names = nullptr;
    // Names are indexed from 0, while timeBaseMs takes -3 for the same "0.1s".
    EXPECT_EQ(rig.module->getOptionNames(kTimeBase, &names), 27);
    EXPECT_STREQ(names[0], "0.1s");
    EXPECT_STREQ(names[26], "8/1");
    EXPECT_EQ(rig.module->getOptionNames(kMode, &names), 3);
    EXPECT_STREQ(names[1], "Scan");
    EXPECT_FALSE(rig.module->clampsModulatedValues());
}

TEST(Mixer4in1, MetersFollowAndFallPer50msOnceNoVoiceFeedsThem)
{
    Mix4Rig rig(2, 0, 2, 4, 6);
    rig.fill(0, 1.f, -1.f);
    rig.run();
    // One run adds a tenth of the level: input 1.0 at gain 0.5 gives 0.05.
    EXPECT_NEAR(rig.module->meter(0), 0.1f * 0.5f, 1e-6f);
    const float before = rig.module->meter(0);
    const int32_t fall = static_cast<int32_t>(0.05f * rig.engine.globals.sampleRate); // 50 ms
    rig.module->decayMeters(fall * 4);
    EXPECT_EQ(rig.module->meter(0), before); // still metering
    // Pushes the last run more than 1000 ticks into the past, after which the meters may fall.
    rig.engine.globals.totalTicks += 1001;
    rig.module->decayMeters(fall / 2);
    EXPECT_EQ(rig.module->meter(0), before); // half a fall's time
    rig.module->decayMeters(fall / 2);
    // The two halves add up to one fall of 0.9, so elapsed time is carried over between calls. Two
    // more falls give 0.05 * 0.729 = 0.03645.
    EXPECT_NEAR(rig.module->meter(0), 0.9f * before, 1e-7f);
    rig.module->decayMeters(fall * 2);
    EXPECT_NEAR(rig.module->meter(0), 0.9f * 0.9f * 0.9f * before, 1e-7f);
}

TEST(Mixer4in1, BadChannelCountAlertsOnceAndWritesNothing)
{
    LogCapture log;
    Mix4Rig rig(1, 0, 2, 4, 6);
    rig.record.outputOffset = 8;
    rig.fill(0, 1.f, 1.f);
    rig.fill(8, 7.f, 7.f);
    // Four refused runs must log one alert between them, and the 7.0 marker must stay.
    for (int i = 0; i < 4; ++i)
        rig.run();
    EXPECT_EQ(rig.at(8, 0), 7.f);
    int alerts = 0;
    for (const auto& line : log.lines())
        alerts += line.find("ALERT! HB_ChannelMixer4in1Procedure called with numChannels != 2") !=
                  std::string::npos;
    EXPECT_EQ(alerts, 1);
}

} // namespace
