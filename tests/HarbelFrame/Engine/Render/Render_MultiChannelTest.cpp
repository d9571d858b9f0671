#include "Engine/Manager/HB_AudioManager.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Render/HB_MultiChannelRenderer.h"
#include "Engine/Render/Render_TestRig.h"
#include "Model/HB_MainLoopCircuit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRoom = 1024; // samples per host buffer

// The block render rig driven through the multi-channel entry; the probe leaves the IO slots as
// the renderer filled them, so each output is its input delayed and scaled.
struct MultiRig
{
    MultiRig()
    {
        // the multi-channel entry runs the modules the ordinary render collected
        rig.render(64);
        rig.probe->subBlocks.clear();
        for (int32_t c = 0; c < 16; ++c)
        {
            in[c].assign(kRoom, 0.f);
            out[c].assign(kRoom, 0.f);
        }
    }

    HB_MultiChannelRenderer& renderer() { return rig.engine.getMultiChannelRenderer(); }

    // Renders n samples of the given channels; the inputs hold what the caller put there.
    void render(int32_t n, int32_t channels = 2)
    {
        globalData& g = rig.globals();
        g.numSamples = n;
        for (int32_t c = 0; c < 16; ++c)
        {
            std::fill(out[c].begin(), out[c].end(), 99.f);
            g.inputs[c] = c < channels ? in[c].data() : nullptr;
            g.outputs[c] = c < channels ? out[c].data() : nullptr;
        }
        rig.engine.renderMultiChannel();
    }
    void setOutputLevel(float percent)
    {
        HB_MainLoopCircuit* loop = rig.engine.getMainLoopCircuit();
        rig.engine.setParameterValue(
            rig.engine.findParameterIndex(loop->getModuleID(), HB_MainLoopCircuit::kParamOutput), false,
            percent);
    }

    rendertest::RenderRig rig;
    std::vector<float> in[16];
    std::vector<float> out[16];
};

struct BlockCase
{
    const char* name;
    std::vector<int32_t> blocks;
    std::vector<int32_t> chunks; // rendered, over all blocks
    int32_t inLatency;
    int32_t outLatency;
};

class RenderMultiChannelBlocks : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(RenderMultiChannelBlocks, ChunksAndHeldSamples)
{
    const BlockCase& c = GetParam();
    MultiRig m;
    for (int32_t n : c.blocks)
        m.render(n);
    EXPECT_EQ(m.rig.probe->subBlocks, c.chunks);
    EXPECT_EQ(m.renderer().getInLatencyCounter(), c.inLatency);
    EXPECT_EQ(m.renderer().getOutLatencyCounter(), c.outLatency);
}

INSTANTIATE_TEST_SUITE_P(RenderMultiChannel, RenderMultiChannelBlocks,
                         ::testing::Values(BlockCase{"OneBlockOf64", {64}, {64}, 0, 16},
                                           BlockCase{"HundredSamples", {100}, {64, 32}, 4, 12},
                                           BlockCase{"EightAfterFourHeld", {100, 8}, {64, 32}, 12, 4},
                                           BlockCase{"LongBlock", {300}, {64, 64, 64, 64, 32}, 12, 4},
                                           BlockCase{"EmptyBlock", {0}, {}, 0, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// Host blocks of any length give one continuous stream delayed by exactly 16 samples: the input
// held back at the end of a block reaches the main loop at the start of the next one.
TEST(RenderMultiChannel, TheStreamIsDelayedBySixteenSamples)
{
    MultiRig m;
    const float level = m.rig.level();
    std::vector<float> source, heard;
    float next = 1.f;
    for (int32_t n : {100, 8, 37, 64, 1, 250, 15, 16, 77})
    {
        for (int32_t i = 0; i < n; ++i)
        {
            m.in[0][i] = next;
            m.in[1][i] = -next;
            source.push_back(next);
            next += 1.f;
        }
        m.render(n);
        for (int32_t i = 0; i < n; ++i)
        {
            heard.push_back(m.out[0][i]);
            ASSERT_EQ(m.out[1][i], -m.out[0][i]) << i;
        }
        EXPECT_EQ(m.renderer().getInLatencyCounter() + m.renderer().getOutLatencyCounter(), 16);
    }
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(heard[i], 0.f) << i;
    for (size_t i = 16; i < heard.size(); ++i)
        ASSERT_FLOAT_EQ(heard[i], source[i - 16] * level) << i;
}

TEST(RenderMultiChannel, ResetSilencesTheHeldSamples)
{
    MultiRig m;
    std::fill(m.in[0].begin(), m.in[0].end(), 1.f);
    m.render(100);
    m.render(100);
    m.rig.engine.resetMultiChannelRenderer();
    EXPECT_EQ(m.renderer().getInLatencyCounter(), 0);
    EXPECT_EQ(m.renderer().getOutLatencyCounter(), 16);
    m.render(64);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(m.out[0][i], 0.f) << i;
    EXPECT_NE(m.out[0][16], 0.f);
}

TEST(RenderMultiChannel, SixteenMonoBusesKeepTheirChannels)
{
    MultiRig m;
    m.renderer().setLayout(4);
    for (int32_t b = 0; b < 16; ++b)
        EXPECT_EQ(m.renderer().getBusChannels(b), 1) << b;
    for (int32_t c = 0; c < 16; ++c)
        std::fill(m.in[c].begin(), m.in[c].end(), static_cast<float>(c + 1));
    m.render(64, 16);
    EXPECT_EQ(m.out[5][15], 0.f);
    EXPECT_EQ(m.out[5][16], 6.f); // not on bus 0: never scaled
    EXPECT_EQ(m.out[15][63], 16.f);
    EXPECT_FLOAT_EQ(m.out[0][20], m.rig.level());
}

TEST(RenderMultiChannel, ResetChoosesTheLayoutByTheOutputCount)
{
    MultiRig m;
    m.rig.globals().numOutputs = 1;
    m.rig.engine.resetMultiChannelRenderer();
    EXPECT_EQ(m.renderer().getBusChannels(15), 1);
    m.rig.globals().numOutputs = 2;
    m.rig.engine.resetMultiChannelRenderer();
    EXPECT_EQ(m.renderer().getBusChannels(0), 2);
    EXPECT_EQ(m.renderer().getBusChannels(1), 0);
}

TEST(RenderMultiChannel, UnknownLayoutsKeepTheLayout)
{
    MultiRig m;
    m.renderer().setLayout(2);
    for (int32_t layout : {-1, 5, 99})
    {
        m.renderer().setLayout(layout);
        EXPECT_EQ(m.renderer().getBusChannels(0), 8) << layout;
    }
}

// Bus 0 plays at the main loop's volume, ramped across the block from the volume of the last
// block to the new one; other buses are never scaled. (The volume parameter itself glides, so
// each block's target is read back after it.)
TEST(RenderMultiChannel, BusZeroFollowsTheOutputVolume)
{
    MultiRig m;
    m.renderer().setLayout(1);
    for (int32_t c = 0; c < 4; ++c)
        std::fill(m.in[c].begin(), m.in[c].end(), 1.f);
    m.render(64, 4);
    float previous = m.rig.level();
    EXPECT_FLOAT_EQ(m.out[0][16], previous); // the first block starts at the volume, no ramp
    EXPECT_FLOAT_EQ(m.out[0][63], previous);
    m.setOutputLevel(50.f);
    for (int32_t block = 0; block < 3; ++block)
    {
        m.render(64, 4);
        const float target = m.rig.level();
        ASSERT_LT(target, previous);
        for (int32_t i : {0, 31, 63})
            EXPECT_NEAR(m.out[0][i], previous + (target - previous) * static_cast<float>(i + 1) / 64.f, 1e-6f)
                << block << " " << i;
        EXPECT_FLOAT_EQ(m.out[1][63], m.out[0][63]);
        EXPECT_EQ(m.out[2][63], 1.f);
        EXPECT_EQ(m.out[3][0], 1.f);
        previous = target;
    }
}

// A buffer the host passes for two channels is scaled once.
TEST(RenderMultiChannel, ASharedBufferIsScaledOnce)
{
    MultiRig m;
    m.setOutputLevel(50.f);
    std::fill(m.in[0].begin(), m.in[0].end(), 1.f);
    globalData& g = m.rig.globals();
    g.numSamples = 64;
    g.inputs[0] = g.inputs[1] = m.in[0].data();
    g.outputs[0] = g.outputs[1] = m.out[0].data();
    m.rig.engine.renderMultiChannel();
    ASSERT_LT(m.rig.level(), 1.f);
    EXPECT_FLOAT_EQ(m.out[0][40], m.rig.level());
}

TEST(RenderMultiChannel, OnlyTheFirstTwentyCallsLog)
{
    MultiRig m;
    LogCapture log;
    m.render(64);
    EXPECT_TRUE(log.contains("HB_MultiChannelRenderer::render 64"));
    EXPECT_TRUE(log.contains("start inLatencyCounter 0 outLatencyCounter 16"));
    EXPECT_TRUE(log.contains("chunkSize 64"));
    EXPECT_TRUE(log.contains("copyBuffers outLatency + 0 to output + 0, numsamples 16"));
    EXPECT_TRUE(log.contains("post everything inLatencyCounter 0 outLatencyCounter 16"));
    for (int32_t call = 1; call < 20; ++call)
        m.render(64);
    log.clear();
    m.render(64);
    EXPECT_FALSE(log.contains("HB_MultiChannelRenderer"));
}

// Host values that do not fit never make the renderer read or write outside the buffers.
TEST(RenderMultiChannel, BadHostBlocksStayInsideTheBuffers)
{
    MultiRig m;
    globalData& g = m.rig.globals();
    m.renderer().setLayout(2); // 8 channels served, 2 given
    m.render(100);
    for (int32_t c = 2; c < 16; ++c)
        EXPECT_EQ(m.out[c][0], 99.f) << c;
    EXPECT_EQ(m.out[0][100], 99.f);
    for (int32_t n : {0, -40})
    {
        g.numSamples = n;
        EXPECT_EQ(m.renderer().render(m.rig.engine, g), 0);
    }
    for (int32_t c = 0; c < 16; ++c)
        g.inputs[c] = g.outputs[c] = nullptr;
    g.numSamples = 200;
    EXPECT_EQ(m.renderer().render(m.rig.engine, g), 192);
    EXPECT_EQ(m.renderer().getInLatencyCounter() + m.renderer().getOutLatencyCounter(), 16);
}

} // namespace
