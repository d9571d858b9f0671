/*
 * Tests the mixer that sends four stereo pairs through a 4 by 4 gain matrix and writes the results
 * back onto the same pairs. mix44Out refills the inputs, runs one span and reads one output, and
 * since each pair carries its own power of ten, the digits of the result show which inputs got
 * through. The first span after setup snaps to the matrix; later ones glide, which the tests
 * follow in the block of voice 0.
 */
#include "Effects/Mixers/HB_ChannelMixer4in4.h"

#include "Effects/MixerTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace HB_ChannelMixer4in4;

namespace
{

using Mix44Rig = mixertest::MixerRig<HB_ChannelMixer4in4Impl>;

int mix44Index(int set, ScanField field)
{
    // Each scan set is a run of kNumScanFields neighbouring parameters, so set 1 starts
    // kNumScanFields after kScan1.
    return kScan1 + kNumScanFields * set + field;
}

// Pair p carries 10^p on the left and -10^p on the right; one span; output pair o's left sample.
float mix44Out(Mix44Rig& rig, int output, int sample = 63)
{
    // The previous run left its outputs in these channels, so they need refilling before each
    // span.
    for (int p = 0; p < 4; ++p)
        rig.fill(2 * p, std::pow(10.f, float(p)), -std::pow(10.f, float(p)));
    rig.run();
    return rig.at(2 * output, sample);
}

TEST(Mixer4in4, DefaultsAreTheIdentity)
{
    Mix44Rig rig(2, 0, 2, 4, 6);
    for (int o = 0; o < 4; ++o)
    {
        // Sample 0 is already at full level, which shows that the first span does not fade in.
        EXPECT_NEAR(mix44Out(rig, o, 0), std::pow(10.f, float(o)), 1e-3f) << o;
        EXPECT_NEAR(rig.at(2 * o + 1, 17), -std::pow(10.f, float(o)), 1e-3f) << o;
    }
}

struct Mix44Case
{
    const char* name;
    int blend, target;
    float scan1;
    int output;
    float expected; // output's left sample: digits are the input gains
};

class Mix44Cases : public ::testing::TestWithParam<Mix44Case>
{
};

TEST_P(Mix44Cases, Routings)
{
    const auto& c = GetParam();
    Mix44Rig rig(2, 0, 2, 4, 6);
    rig.set(kBlend, float(c.blend));
    rig.set(kTarget, float(c.target));
    rig.set(mix44Index(0, kFieldScan), c.scan1);
    EXPECT_NEAR(mix44Out(rig, c.output), c.expected, 1e-2f);
}

// Scan 1.5 sits midway between inputs 2 and 3: 5 + 50 = 55 linear, 0.70711 * 110 = 77.78 with
// equal power. In push mode the scan moves input 1 to output 4, where it joins that output's own
// input as 1001 and leaves output 1 empty.
INSTANTIATE_TEST_SUITE_P(
    Mixer4in4, Mix44Cases,
    ::testing::Values(Mix44Case{"PullLinear", 1, kPull, 1.5f, 0, 0.5f * 10.f + 0.5f * 100.f},
                      Mix44Case{"PullPower", 0, kPull, 1.5f, 0, 0.70711f * 110.f},
                      // push: input 1 goes to output 4 only; output 1 gets nothing from it
                      Mix44Case{"PushTo4", 1, kPush, 3.f, 3, 1000.f + 1.f},
                      Mix44Case{"PushNotTo1", 1, kPush, 3.f, 0, 0.f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mixer4in4, WidthsSumAndPassFourThroughModulation)
{
    // Width 4 spans the ring of four, so output 1 takes each input at full gain. Width 8 spans it
    // twice and gives output 4 its own input at 2.0.
    float position[4] = {0, 1, 2, 3}, width[4] = {4, 1, 1, 8}, out[4][4];
    matrixTargets(1, kPull, position, width, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[0][i], 1.f, 1e-6f) << i;
    EXPECT_NEAR(out[3][3], 2.f, 1e-6f); // width 8: not clamped
}

TEST(Mixer4in4, GlidesFivePercentPerSpanAndATriggerSnapsOnce)
{
    Mix44Rig rig(2, 0, 2, 4, 6);
    mix44Out(rig, 0); // snaps at setup
    rig.set(mix44Index(0, kFieldScan), 1.f);
    mix44Out(rig, 0);
    EXPECT_NEAR(rig.module->voiceBlock(0)->matrix[0][1], 0.05f, 1e-5f);
    EXPECT_NEAR(rig.module->voiceBlock(0)->matrix[0][0], 0.95f, 1e-5f);
    int spans = 1;
    // The remaining distance shrinks by 0.95 a span, so reaching 0.95 takes ln 0.05 / ln 0.95 =
    // 58.4 spans. The limit of 200 ends the loop if the gain never gets there.
    while (rig.module->voiceBlock(0)->matrix[0][1] < 0.95f && spans < 200)
        mix44Out(rig, 0), ++spans;
    EXPECT_NEAR(spans, 58, 1);
    // a trigger held high snaps once
    rig.set(kTriggerSource, 3);
    rig.set(mix44Index(0, kFieldScan), 2.f);
    rig.setSource(3, 1.f);
    mix44Out(rig, 0);
    EXPECT_NEAR(rig.module->voiceBlock(0)->matrix[0][2], 1.f, 1e-6f);
    // The source is still high, so there is no new edge and the next target is approached by 5 %
    // again.
    rig.set(mix44Index(0, kFieldScan), 3.f);
    mix44Out(rig, 0);
    EXPECT_NEAR(rig.module->voiceBlock(0)->matrix[0][3], 0.05f, 1e-5f);
}

TEST(Mixer4in4, MetersAndTheirDecay)
{
    Mix44Rig rig(2, 0, 2, 4, 6);
    mix44Out(rig, 0);
    // Meter indices count from 0. Input 3 carries 100 and one span adds a tenth of it, 10; one
    // fall later 9 is left.
    EXPECT_NEAR(rig.module->meter(2, 2), 0.1f * 100.f, 1e-3f);
    EXPECT_EQ(rig.module->meter(2, 1), 0.f);
    // The second meter reads "2>1", so the input number advances first.
    const HB_parameter* info = rig.module->getParamInfo(kMeter11 + 1);
    EXPECT_STREQ(info->shortName, "lvl2_1");
    EXPECT_STREQ(info->longName, "Output Meter 2>1");
    rig.engine.globals.totalTicks += 1001;
    rig.module->decayMeters(static_cast<int32_t>(0.05f * rig.engine.globals.sampleRate)); // 50 ms
    EXPECT_NEAR(rig.module->meter(2, 2), 0.9f * 10.f, 1e-3f);
}

TEST(Mixer4in4, BadLayoutsAlertOnceAndLeavePairsAlone)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        LogCapture log;
        // Both branches build the rig in place. A copied rig would keep pointers into the engine
        // of the rig it was copied from.
        Mix44Rig rig = variant == 0 ? Mix44Rig(1, 0, 2, 4, 6) : Mix44Rig(2, 0, 2, 4, 250);
        rig.fill(0, 3.f, 3.f);
        for (int i = 0; i < 4; ++i)
            rig.run();
        EXPECT_EQ(rig.at(0, 0), 3.f);
        int alerts = 0;
        for (const auto& line : log.lines())
            alerts += line.find("ALERT! HB_ChannelMixer4in4") != std::string::npos;
        EXPECT_EQ(alerts, 1) << variant;
    }
}

} // namespace
