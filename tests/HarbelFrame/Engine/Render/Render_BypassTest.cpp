/*
 * Runs the engine's bypass path on small host buffers and checks which samples come out, how late,
 * and what the level meter shows afterwards. BypassRig points the engine's global data at its own
 * vectors and creates the delay lines; a test then sets the latency and calls processBypassed, in
 * one case after feedBypassDelays has filled the same rings. Outputs start at 7, so a sample that
 * was not written can be told from silence. Without the delay lines the outputs stay as they were.
 */
#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Meters/HB_LevelMeter.h"
#include "EngineManTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using enginetest::EngagedEngine;

// Host buffers for two channels of one bypassed block.
struct BypassRig
{
    // The engine gets raw pointers into the vectors, so they must not be resized while the rig is
    // in use.
    explicit BypassRig(int32_t samples = 64)
        : in0(static_cast<size_t>(samples), 0.f), in1(in0), out0(in0.size(), 7.f), out1(in0.size(), 7.f)
    {
        globalData& g = *e.engine.getGlobalData();
        g.numSamples = samples;
        g.inputs[0] = in0.data();
        g.inputs[1] = in1.data();
        g.outputs[0] = out0.data();
        g.outputs[1] = out1.data();
        e.engine.createBypassDelays();
    }
    globalData& globals() { return *e.engine.getGlobalData(); }
    void setLatency(uint32_t samples) { e.engine.getProcessDescription()->latencySamples = samples; }

    EngagedEngine e;
    // Members initialise in declaration order and the other three take their size from in0, so in0
    // has to stay first.
    std::vector<float> in0, in1, out0, out1;
};

// Returns -1 for silence. An output still at its fill of 7 gives 0, so -1 also proves that the
// block was written.
int bypassFirstNonZero(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.f) return static_cast<int>(i);
    return -1;
}

struct LatencyCase
{
    uint32_t latency;
    int32_t blockLength;
    int expectedPosition; // of the impulse fed at sample 0
};

class RenderBypassLatency : public ::testing::TestWithParam<LatencyCase>
{
};

// The bypassed signal keeps exactly the latency the plug-in reports (it used to be one longer).
TEST_P(RenderBypassLatency, TheImpulseKeepsTheReportedLatency)
{
    const LatencyCase c = GetParam();
    BypassRig rig(c.blockLength);
    rig.setLatency(c.latency);
    rig.in0[0] = 1.f;
    rig.e.engine.processBypassed();
    EXPECT_EQ(bypassFirstNonZero(rig.out0), c.expectedPosition);
    EXPECT_EQ(bypassFirstNonZero(rig.out1), -1);
}

// Blocks of 5000 leave room for an impulse at 4095, the longest delay the ring gives; 100000 is
// held to that value. Test names come from the latency, so each latency may appear only once.
INSTANTIATE_TEST_SUITE_P(RenderBypass, RenderBypassLatency,
                         ::testing::Values(LatencyCase{16, 64, 16}, LatencyCase{0, 64, 0},
                                           LatencyCase{1, 64, 1}, LatencyCase{4095, 5000, 4095},
                                           LatencyCase{100000, 5000, 4095}),
                         [](const auto& info) { return "Latency" + std::to_string(info.param.latency); });

TEST(RenderBypass, ALatencyBeyondTheRingAlertsOnEveryBlock)
{
    BypassRig rig;
    rig.setLatency(4096);
    LogCapture log;
    rig.e.engine.processBypassed();
    rig.e.engine.processBypassed();
    int alerts = 0;
    for (const std::string& line : log.lines())
        alerts += line.find("ALERT! sampleDelay::set(): inLen (4096) >= mask (4095)") != std::string::npos;
    EXPECT_EQ(alerts, 4); // two channels, two blocks
}

// Fed blocks and bypassed blocks share one ring per channel: bypass continues seamlessly.
TEST(RenderBypass, FeedingSkipsAbsentInputsAndBypassContinuesFromIt)
{
    BypassRig rig(16);
    rig.setLatency(16);
    rig.in1[3] = 0.5f;
    rig.globals().inputs[0] = nullptr;
    rig.e.engine.feedBypassDelays();
    rig.globals().inputs[0] = rig.in0.data();
    // With the input cleared, the ring is the only source of the 0.5. Fed at sample 3 and delayed
    // by 16, it is due at stream sample 19, which is index 3 of the second block.
    std::fill(rig.in1.begin(), rig.in1.end(), 0.f);
    rig.e.engine.processBypassed();
    EXPECT_EQ(bypassFirstNonZero(rig.out1), 3);
    EXPECT_EQ(rig.out1[3], 0.5f);
    EXPECT_EQ(bypassFirstNonZero(rig.out0), -1);
}

TEST(RenderBypass, AMissingOutputStopsTheChannelsAndResetsTheMeters)
{
    BypassRig rig;
    rig.setLatency(0);
    std::fill(rig.in0.begin(), rig.in0.end(), 0.25f);
    rig.globals().outputs[1] = nullptr;
    rig.e.engine.processBypassed();
    EXPECT_EQ(rig.out0[10], 0.25f);
    const HB_LevelMeter& meter = rig.e.engine.getLevelMeter();
    // The input carried 0.25, so zero here comes from a reset, not from a measurement.
    EXPECT_EQ(meter.inputVU(0), 0.f);
    EXPECT_EQ(meter.outputPeak(0), 0.f);
    for (int32_t c = 1; c < 16; ++c)
    {
        EXPECT_EQ(meter.outputVU(c), HB_LevelMeter::kAbsentVU) << c;
        EXPECT_EQ(meter.inputPeak(c), 0.f) << c;
    }
}

struct BadBlock
{
    const char* name;
    int32_t samples;
    uint32_t channels;
};

class RenderBypassBadInput : public ::testing::TestWithParam<BadBlock>
{
};

// Empty or negative blocks and bus widths beyond 16 channels move no sample outside the buffers.
TEST_P(RenderBypassBadInput, NothingMovesOutsideTheBlock)
{
    const BadBlock c = GetParam();
    BypassRig rig;
    // Only the reported length changes; the buffers keep their 64 samples.
    rig.globals().numSamples = c.samples;
    rig.e.engine.getProcessDescription()->channelsPerBusMax = c.channels;
    rig.in0[0] = 1.f;
    rig.e.engine.feedBypassDelays();
    rig.e.engine.processBypassed();
    // WideBus has 64 real samples and may write its outputs, so it is not compared.
    if (c.samples <= 0)
    {
        EXPECT_EQ(rig.out0, std::vector<float>(rig.out0.size(), 7.f));
    }
    EXPECT_EQ(rig.e.engine.getLevelMeter().outputVU(0), 0.f); // the meters still reset
}

INSTANTIATE_TEST_SUITE_P(RenderBypass, RenderBypassBadInput,
                         ::testing::Values(BadBlock{"Empty", 0, 2}, BadBlock{"Negative", -64, 2},
                                           BadBlock{"WideBus", 64, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderBypass, WithoutDelayLinesNothingIsProcessed)
{
    // Uses the engine without the rig, whose constructor would create the delay lines.
    EngagedEngine e;
    std::vector<float> in(64, 1.f), out(64, 7.f);
    globalData& g = *e.engine.getGlobalData();
    g.numSamples = 64;
    g.inputs[0] = in.data();
    g.outputs[0] = out.data();
    e.engine.feedBypassDelays();
    e.engine.processBypassed();
    EXPECT_EQ(out, std::vector<float>(64, 7.f));
    // A bypassed block would leave 0 here, so the absent value shows that the meters were not
    // reset either.
    EXPECT_EQ(e.engine.getLevelMeter().outputVU(0), HB_LevelMeter::kAbsentVU);
}

} // namespace
