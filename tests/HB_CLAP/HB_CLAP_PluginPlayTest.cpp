// The plug-in played as a host plays it: lifecycle on the main thread, process on an audio thread,
// notes through the CLAP event list, measured in the rendered samples.

#include "ClapTestHost.h"
#include "HB_CLAP_Entry.h"
#include "RealTimeGuard.h"
#include "ToneMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct PlayTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(clap_entry.init("Quenta3.clap")); }
    void TearDown() override { clap_entry.deinit(); }
};

double playRms(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

bool allFinite(const std::vector<float>& x)
{
    for (float s : x)
        if (!std::isfinite(s)) return false;
    return true;
}

} // namespace

TEST_F(PlayTest, ANotePlaysAtItsPitch)
{
    claptest::PluginRig rig(clap_entry);
    ASSERT_TRUE(rig.create());
    ASSERT_TRUE(rig.activate(48000.0, 512));
    rig.readyToPlay();
    claptest::InputEvents on;
    on.noteOn(10, 57);
    const std::vector<float> note = rig.play(48000, 256, on);
    ASSERT_TRUE(allFinite(note));
    EXPECT_GT(playRms(note, 12000), 0.01);
    EXPECT_NEAR(tonemeasure::centsBetween(tonemeasure::fundamentalFromCrossings(note, 48000.0, 12000),
                                          tonemeasure::keyFrequency(57)),
                0.0, 15.0);
}

TEST_F(PlayTest, ANoteStartsAtItsTimeInTheBlock)
{
    for (uint32_t time : {0u, 100u, 230u})
    {
        claptest::PluginRig rig(clap_entry);
        ASSERT_TRUE(rig.create());
        ASSERT_TRUE(rig.activate(48000.0, 512));
        rig.readyToPlay();
        claptest::InputEvents on;
        on.noteOn(time, 69, 1.0);
        const std::vector<float> out = rig.play(512, 256, on);
        size_t onset = 0;
        while (onset < out.size() && std::fabs(out[onset]) < 1e-6f)
            ++onset;
        const uint32_t delay = static_cast<uint32_t>(rig.engine()->getEventDelay());
        EXPECT_GE(onset, time) << time;
        EXPECT_LE(onset, time + delay + 16) << time;
    }
}
