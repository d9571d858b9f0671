// The block render: whole grid blocks and the carries, the constant latency, the path
// without the base latency buffer, the processor's control word, sanitised output, the gain ramp
// and mono output, the preset crossfade, bypass, degenerate blocks, and no allocation.

#include "AllocationCounter.h"
#include "Engine/Meters/HB_LevelMeter.h"
#include "Engine/Render/Render_TestRig.h"
#include "TestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using rendertest::RenderRig;

namespace
{

float bitsToFloat(uint32_t bits)
{
    float f = 0.f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

} // namespace

// At a steady output gain every host sample is the rendered one times the gain, bit for bit, at
// host block lengths that split grid blocks anywhere (the carried samples are scaled when rendered).
TEST(RenderBlock, ASteadyGainScalesEveryRenderedSampleBitForBit)
{
    constexpr int32_t kDelay = HB_AudioMan::kBaseLatencySamples - HB_AudioMan::kBaseEventDelay;
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kRamp;
    const float gain = rig.engine.getOutputGain();
    ASSERT_GT(gain, 0.f);
    int64_t t = 0; // host samples so far
    for (const int32_t n : {100, 7, 64, 37, 128, 1, 90})
    {
        rig.render(n);
        ASSERT_EQ(std::bit_cast<uint32_t>(rig.engine.getOutputGain()), std::bit_cast<uint32_t>(gain));
        for (int32_t i = 0; i < n; ++i, ++t)
        {
            const float rendered = t < kDelay ? 0.f : static_cast<float>(t - kDelay + 1);
            ASSERT_EQ(std::bit_cast<uint32_t>(rig.left[static_cast<size_t>(i)]),
                      std::bit_cast<uint32_t>(rendered * gain)) << t;
            ASSERT_EQ(std::bit_cast<uint32_t>(rig.right[static_cast<size_t>(i)]),
                      std::bit_cast<uint32_t>(t < kDelay ? 0.f : -rendered * gain)) << t;
        }
    }
}

// The engine renders the whole grid blocks its input covers; the output carry gives the host
// what was rendered ahead, so the output runs on without a seam at any block length.
TEST(RenderBlock, AHostBlockRendersTheGridBlocksItsInputCovers)
{
    constexpr int32_t kDelay = HB_AudioMan::kBaseLatencySamples - HB_AudioMan::kBaseEventDelay;
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kRamp;
    const float level = rig.level();
    ASSERT_GT(level, 0.f);
    rig.render(100); // 16 carried and 100 new input samples: one grid block
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64}));
    EXPECT_EQ(rig.engine.getCarriedOutput(), 12);
    EXPECT_EQ(rig.engine.getCarriedInput(), 52);
    EXPECT_EQ(rig.engine.getExtraLatency(), kDelay); // recorded before the block
    for (int32_t i = 0; i < 100; ++i)
        ASSERT_FLOAT_EQ(rig.left[static_cast<size_t>(i)],
                        i < kDelay ? 0.f : static_cast<float>(i - kDelay + 1) * level)
            << i;

    rig.render(100); // 12 carried, then two grid blocks
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64, 64, 64}));
    EXPECT_EQ(rig.engine.getExtraLatency(), 12);
    for (int32_t i = 0; i < 100; ++i)
    {
        ASSERT_FLOAT_EQ(rig.left[static_cast<size_t>(i)], static_cast<float>(100 + i - kDelay + 1) * level)
            << i;
        ASSERT_FLOAT_EQ(rig.right[static_cast<size_t>(i)], -static_cast<float>(100 + i - kDelay + 1) * level)
            << i;
    }
    EXPECT_EQ(rig.engine.getCarriedOutput(), 40);
    EXPECT_EQ(rig.engine.getCarriedInput(), 24);
    EXPECT_EQ(rig.engine.getSamplesRendered(), 200u);
}

TEST(RenderBlock, AMultipleOf64RendersWholeGridBlocksAndKeepsTheCarries)
{
    RenderRig rig;
    rig.render(256);
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64, 64, 64, 64}));
    EXPECT_EQ(rig.engine.getCarriedOutput(), HB_AudioMan::kBaseLatencySamples - HB_AudioMan::kBaseEventDelay);
    EXPECT_EQ(rig.engine.getCarriedInput(), HB_AudioMan::kBaseEventDelay);
}

TEST(RenderBlock, ABlockShorterThanTheCarryRendersNothingNew)
{
    constexpr int32_t kDelay = HB_AudioMan::kBaseLatencySamples - HB_AudioMan::kBaseEventDelay;
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kRamp;
    const float level = rig.level();
    rig.render(100); // 12 carried
    rig.probe->subBlocks.clear();
    rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, 1.f, 0.f);
    rig.render(8);
    EXPECT_TRUE(rig.probe->subBlocks.empty());
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(rig.left[static_cast<size_t>(i)], static_cast<float>(100 + i - kDelay + 1) * level);
    EXPECT_EQ(rig.engine.getCarriedOutput(), 4);
    EXPECT_EQ(rig.engine.getCarriedInput(), 60);
    EXPECT_TRUE(rig.probe->arrivals.empty()); // events wait for the next call
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 1);
    rig.render(8); // the last 4 carried, then a grid block
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64}));
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(rig.left[static_cast<size_t>(i)], static_cast<float>(108 + i - kDelay + 1) * level);
    EXPECT_EQ(rig.probe->arrivals.size(), 1u);
}

// Whatever the block lengths, the input reaches the output exactly the base latency later, the
// engine renders only whole grid blocks, and a host that processes in place (one buffer for
// input and output) loses none of its input.
TEST(RenderBlock, InputReachesTheOutputExactlyTheBaseLatencyLaterForAnyBlockLength)
{
    for (const bool inPlace : {false, true})
    {
        RenderRig rig;
        rig.probe->signal = rendertest::ProbeModule::kKeepInput;
        const float level = rig.level();
        const int32_t lengths[] = {1, 15, 16, 17, 100, 3, 64, 63, 65, 8, 4096, 31, 2, 47, 200};
        int64_t t = 0;
        for (int32_t n : lengths)
        {
            std::vector<float> inLeft(static_cast<size_t>(n));
            std::vector<float> inRight(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
            {
                inLeft[static_cast<size_t>(i)] = static_cast<float>(t + i + 1);
                inRight[static_cast<size_t>(i)] = -0.5f * static_cast<float>(t + i + 1);
            }
            if (inPlace)
            {
                globalData& g = rig.globals();
                g.numSamples = n;
                g.inputs[0] = g.outputs[0] = inLeft.data();
                g.inputs[1] = g.outputs[1] = inRight.data();
                rig.engine.render();
            }
            else
            {
                rig.render(n, inLeft.data(), inRight.data());
                std::copy_n(rig.left.begin(), n, inLeft.begin());
                std::copy_n(rig.right.begin(), n, inRight.begin());
            }
            for (int32_t i = 0; i < n; ++i)
            {
                const int64_t source = t + i - HB_AudioMan::kBaseLatencySamples;
                const float expected = source >= 0 ? static_cast<float>(source + 1) * level : 0.f;
                ASSERT_FLOAT_EQ(inLeft[static_cast<size_t>(i)], expected) << "block " << n << " sample " << i;
                ASSERT_FLOAT_EQ(inRight[static_cast<size_t>(i)], -0.5f * expected) << "block " << n;
            }
            EXPECT_EQ(rig.engine.getCarriedInput() + rig.engine.getCarriedOutput(),
                      HB_AudioMan::kBaseLatencySamples);
            for (int32_t s : rig.probe->subBlocks)
                EXPECT_EQ(s, 64);
            t += n;
        }
    }
}

TEST(RenderBlock, AMonoInputFeedsBothChannels)
{
    RenderRig rig;
    const float level = rig.level();
    std::vector<float> in(64, 0.25f);
    rig.render(64, in.data(), nullptr);
    rig.render(64, in.data(), nullptr);
    EXPECT_FLOAT_EQ(rig.left[20], 0.25f * level);
    EXPECT_FLOAT_EQ(rig.right[20], 0.25f * level);
}

TEST(RenderBlock, WithoutTheBaseLatencyBufferABlockOfSixteensRendersDirectly)
{
    RenderRig rig(false);
    rig.probe->signal = rendertest::ProbeModule::kRamp;
    const float level = rig.level();
    rig.render(128);
    EXPECT_FLOAT_EQ(rig.left[0], level); // nothing carried: no latency
    EXPECT_EQ(rig.engine.getExtraLatency(), 0);
    EXPECT_EQ(std::accumulate(rig.probe->subBlocks.begin(), rig.probe->subBlocks.end(), 0), 128);
    EXPECT_TRUE(rig.engine.interCom.empty());
    EXPECT_EQ(rig.engine.getOverride(HB_AudioMan::kOverrideBaseLatency), 0);
}

TEST(RenderBlock, WithoutTheBaseLatencyBufferAnOddBlockRaisesTheLatencyEmergency)
{
    RenderRig rig(false);
    LogCapture log;
    rig.render(100);
    EXPECT_TRUE(log.contains("resetting base latency pref because num samples = 100")) << log.text();
    // the render only raises the flag: the preference and the editor's message are the idle's
    EXPECT_TRUE(rig.engine.preferences.empty());
    EXPECT_TRUE(rig.engine.interCom.empty());
    rig.engine.idleTick(true);
    EXPECT_EQ(rig.engine.preferences, (std::vector<std::string>{"BaseLatencyBuffer16=YES"}));
    EXPECT_EQ(rig.engine.interCom, (std::vector<std::string>{"ViewMan|COM_LATENCY_EMERGENCY|reset"}));
    // rendered through the buffered path, with the base latency
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64}));
    EXPECT_EQ(rig.engine.getCarriedOutput(), 12);
    EXPECT_NE(rig.engine.getOverride(HB_AudioMan::kOverrideBaseLatency), 0);
    log.clear();
    rig.render(100);
    EXPECT_FALSE(log.contains("resetting base latency pref"));
    EXPECT_EQ(rig.engine.interCom.size(), 1u);
}

TEST(RenderBlock, TheRenderFlushesDenormalsAndRestoresTheControlWord)
{
    RenderRig rig;
    const uint32_t before = rendertest::readControlWord();
    const uint32_t plain = before & ~0x8040u;
    HB_AudioMan::restoreDenormalFlush(plain);
    rig.render(64);
    EXPECT_EQ(rig.probe->controlWord & 0x8040u, 0x8040u);
    EXPECT_EQ(rendertest::readControlWord(), plain);
    // the same on the direct path
    RenderRig direct(false);
    direct.probe->controlWord = 0;
    direct.render(64);
    EXPECT_EQ(direct.probe->controlWord & 0x8040u, 0x8040u);
    EXPECT_EQ(rendertest::readControlWord(), plain);
    EXPECT_EQ(HB_AudioMan::enableDenormalFlush(), plain);
    EXPECT_EQ(rendertest::readControlWord(), plain | 0x8040u);
    HB_AudioMan::restoreDenormalFlush(before);
}

TEST(RenderBlock, SamplesThatAreNotNormalNumbersLeaveAsZero)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kCustom;
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         bitsToFloat(0x00000001u),
                         bitsToFloat(0x807FFFFFu),
                         0.5f};
    rig.probe->custom = [&](int64_t n, float& l, float& r)
    {
        l = odd[n % 6];
        r = odd[(n + 3) % 6];
    };
    const float level = rig.level();
    rig.render(64);
    rig.render(64);
    for (int32_t i = 0; i < 64; ++i)
    {
        const int64_t n = 64 + i; // nothing carried on the way out: the input carries the latency
        const float l = n % 6 == 5 ? 0.5f * level : 0.f;
        const float r = (n + 3) % 6 == 5 ? 0.5f * level : 0.f;
        ASSERT_EQ(rig.left[static_cast<size_t>(i)], l) << i;
        ASSERT_EQ(rig.right[static_cast<size_t>(i)], r) << i;
    }
}

TEST(RenderBlock, AMonoOutputReceivesHalfTheSumAtTheOutputLevel)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kConstant;
    rig.probe->constantLeft = 0.3f;
    rig.probe->constantRight = 0.5f;
    globalData& g = rig.globals();
    std::vector<float> mono(256, 9.f);
    g.numSamples = 256;
    g.outputs[0] = mono.data();
    g.outputs[1] = mono.data();
    for (int i = 0; i < 8; ++i) // let the gain ramp settle on the halved target
        rig.engine.render();
    const float level = rig.engine.getMainLoopCircuit()->getOutputLevel();
    EXPECT_NEAR(mono[200], (0.3f + 0.5f) * 0.5f * level / 100.f, 1e-6f);
    EXPECT_NEAR(rig.engine.getOutputGain(), 0.5f * level / 100.f, 1e-6f);
    // one output pointer alone is a mono output too
    g.outputs[1] = nullptr;
    rig.engine.render();
    EXPECT_NEAR(mono[200], 0.4f * level / 100.f, 1e-6f);
}

TEST(RenderBlock, TheOutputGainRampsToTheLevel)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kConstant;
    rig.probe->constantLeft = 1.f;
    const HB_parameter* output = rig.engine.findParameter("main", "CcOp");
    ASSERT_NE(output, nullptr);
    const int32_t index = output->paramNumber;
    rig.render(256);
    const float before = rig.engine.getOutputGain();
    EXPECT_NEAR(rig.left[255], before, 1e-6f);
    rig.engine.setParameterValue(index, false, 0.5f * 100.f * before);
    float previous = rig.left[255];
    for (int call = 0; call < 64; ++call) // the level parameter itself is smoothed
    {
        rig.render(256);
        if (call == 1) // sample by sample within a call, past the samples carried in
            for (size_t i = 100; i < 250; ++i)
            {
                ASSERT_LT(rig.left[i + 1], rig.left[i]) << i;
                ASSERT_NEAR(rig.left[i + 1] - rig.left[i], rig.left[101] - rig.left[100], 1e-7f) << i;
            }
        // step by step towards the new level, never past it
        for (float v : rig.left)
        {
            ASSERT_LE(v, previous + 1e-6f);
            ASSERT_GE(v, 0.5f * before - 1e-5f);
            previous = v;
        }
    }
    EXPECT_NEAR(rig.engine.getOutputGain(), 0.5f * before, 1e-5f);
    EXPECT_NEAR(rig.left[255], 0.5f * before, 1e-5f);
}

TEST(RenderBlock, APresetLoadMutesThreeCallsThenFadesIn)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kConstant;
    rig.probe->constantLeft = 1.f;
    rig.probe->constantRight = 1.f;
    const float level = rig.level();
    rig.render(256);
    const float last = rig.left[255];
    ASSERT_FLOAT_EQ(last, level);

    rig.engine.muteForPresetLoad();
    rig.render(256); // while loading: the tail of the previous sound only
    EXPECT_EQ(rig.engine.getPresetFadeStage(), 0);
    EXPECT_NEAR(rig.left[0], last * 0.99f, 1e-6f);
    EXPECT_NEAR(rig.left[99], last * std::pow(0.99f, 100.f), 1e-5f);
    rig.engine.presetLoadFinished();

    LogCapture log;
    rig.engine.resetsWhileFading.clear();
    for (int32_t call = 0; call < 3; ++call)
    {
        rig.probe->subBlocks.clear();
        rig.render(256);
        EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>(4, 16))) << call; // one tick per sub-block
        EXPECT_LT(std::fabs(rig.left[255]), 0.01f) << call;                     // muted
        EXPECT_EQ(rig.engine.getPresetFadeGain(), 0.f);
    }
    EXPECT_EQ(rig.engine.resetsWhileFading, (std::vector<bool>{true})); // entering stage 2
    EXPECT_EQ(rig.engine.getPresetFadeStage(), HB_AudioMan::kPresetFadeIn);

    int32_t samples = 0;
    float previous = rig.left.back(); // the tail still decays under the rising signal
    while (rig.engine.getPresetFadeGain() < 1.f && samples < 100000)
    {
        rig.render(256);
        for (float v : rig.left)
        {
            ASSERT_LE(v - previous, 0.0005f * level + 1e-6f); // at most 0.0005 per sample
            previous = v;
        }
        samples += 256;
    }
    EXPECT_GE(samples, 2000);
    EXPECT_NEAR(rig.left[255], level, 1e-4f);
    EXPECT_FALSE(log.contains("PresetFadeStage != presetFade_FadeIn"));
}

TEST(RenderBlock, AFadeLeftAtFullGainIsPutBackToNormalPlay)
{
    RenderRig rig;
    rig.render(64);
    rig.engine.presetLoadFinished(); // stage 1 without a mute
    LogCapture log;
    rig.render(64);
    EXPECT_TRUE(log.contains("PresetFadeStage != presetFade_FadeIn: 1")) << log.text();
    EXPECT_EQ(rig.engine.getPresetFadeStage(), HB_AudioMan::kPresetFadeIn);
    EXPECT_EQ(rig.engine.getPresetFadeGain(), 1.f);
}

TEST(RenderBlock, BypassedTheRenderOutputsSilenceAndFinishes)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kConstant;
    rig.probe->constantLeft = 1.f;
    rig.engine.setHostBypass(true);
    ASSERT_TRUE(rig.engine.isBypassed());
    rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, 1.f, 0.f);
    rig.render(100);
    EXPECT_FALSE(rig.engine.isRendering());
    EXPECT_TRUE(rig.probe->subBlocks.empty());
    for (float v : rig.left)
        ASSERT_EQ(v, 0.f);
    for (float v : rig.right)
        ASSERT_EQ(v, 0.f);
    EXPECT_EQ(rig.engine.getQueuedEventCount(), 0); // the taken events are dropped
    EXPECT_EQ(rig.engine.getLevelMeter().outputVU(0), HB_LevelMeter::kAbsentVU);
    rig.engine.setHostBypass(false);
    rig.render(100);
    EXPECT_FALSE(rig.probe->subBlocks.empty());
    EXPECT_TRUE(rig.probe->arrivals.empty());
}

TEST(RenderBlock, ZeroAndNegativeLengthsRenderNothingAndKeepTheEvents)
{
    RenderRig rig;
    rig.engine.queueMidiEventFields(kMidiEventController, 0, 0, 1.f, 0.f);
    for (int32_t n : {0, -5})
    {
        rig.globals().numSamples = n;
        rig.engine.render();
        EXPECT_FALSE(rig.engine.isRendering());
        EXPECT_TRUE(rig.probe->subBlocks.empty());
        EXPECT_EQ(rig.engine.getQueuedEventCount(), 1);
    }
    RenderRig direct(false);
    direct.globals().numSamples = 0;
    direct.engine.render();
    EXPECT_TRUE(direct.probe->subBlocks.empty());
}

TEST(RenderBlock, MissingHostBuffersAreSkipped)
{
    RenderRig rig;
    globalData& g = rig.globals();
    for (int c = 0; c < 16; ++c)
    {
        g.outputs[c] = nullptr;
        g.inputs[c] = nullptr;
        g.sideChains[c] = nullptr;
    }
    g.numSamples = 100;
    rig.engine.render();
    EXPECT_EQ(rig.probe->subBlocks, (std::vector<int32_t>{64}));
    EXPECT_EQ(g.numOutputs, 0u);
    // only the right output present: it is the mono output
    std::vector<float> right(100, 9.f);
    g.outputs[1] = right.data();
    rig.engine.render();
    EXPECT_EQ(g.numOutputs, 1u);
    EXPECT_EQ(right[50], 0.f);
    // a side chain without a main input
    std::vector<float> side(100, 0.5f);
    g.sideChains[0] = side.data();
    rig.engine.render();
    EXPECT_EQ(g.numSideChains, 1u);
}

// The render counts the host buffers of each side that are set, wherever among the sixteen slots
// they sit (the first, the last, with gaps, all of them, none).
TEST(RenderBlock, TheRenderCountsTheHostBuffersSetWhereverTheySit)
{
    RenderRig rig;
    globalData& g = rig.globals();
    std::vector<std::vector<float>> buffers(48, std::vector<float>(100, 0.f));
    const uint32_t patterns[] = {0x0003, 0x0002, 0x8001, 0xFFFF, 0x0188, 0x4000, 0x0000, 0x7FFE};
    for (size_t at = 0; at < std::size(patterns); ++at)
    {
        // each side takes its own pattern: the sides are counted apart
        const uint32_t outputs = patterns[at];
        const uint32_t inputs = patterns[(at + 1) % std::size(patterns)];
        const uint32_t sideChains = patterns[(at + 2) % std::size(patterns)];
        for (int k = 0; k < 16; ++k)
        {
            g.outputs[k] = (outputs >> k) & 1u ? buffers[static_cast<size_t>(k)].data() : nullptr;
            g.inputs[k] = (inputs >> k) & 1u ? buffers[static_cast<size_t>(16 + k)].data() : nullptr;
            g.sideChains[k] = (sideChains >> k) & 1u ? buffers[static_cast<size_t>(32 + k)].data() : nullptr;
        }
        g.numSamples = 100;
        rig.engine.render();
        EXPECT_EQ(g.numOutputs, static_cast<uint64_t>(std::popcount(outputs))) << "pattern " << at;
        EXPECT_EQ(g.numInputs, static_cast<uint64_t>(std::popcount(inputs))) << "pattern " << at;
        EXPECT_EQ(g.numSideChains, static_cast<uint64_t>(std::popcount(sideChains))) << "pattern " << at;
    }
}

TEST(RenderBlock, AVoiceResetReachesTheModulesAtTheNextBlock)
{
    RenderRig rig;
    rig.engine.requestVoiceReset();
    EXPECT_EQ(rig.probe->playStateResets, 0);
    rig.render(64);
    EXPECT_EQ(rig.probe->playStateResets, 1);
    EXPECT_FALSE(rig.engine.isVoiceResetRequested());
    rig.render(64);
    EXPECT_EQ(rig.probe->playStateResets, 1);
}

TEST(RenderBlock, AGroupUpdateRunsAtTheNextBlock)
{
    RenderRig rig;
    rig.render(64);
    rig.engine.requestGroupUpdate();
    rig.render(64);
    // the update restarts the active-module countdown: the render collected again
    EXPECT_EQ(rig.engine.getActiveModulesCountdown(), 48000 >> 4);
    rig.render(64);
    EXPECT_EQ(rig.engine.getActiveModulesCountdown(), (48000 >> 4) - 64);
}

TEST(RenderBlock, TheMetersSeeInputAndOutput)
{
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kConstant;
    rig.probe->constantLeft = 1.f;
    std::vector<float> in(256, 0.5f);
    rig.render(256, in.data(), in.data());
    EXPECT_GT(rig.engine.getLevelMeter().outputPeak(0), 0.5f);
    EXPECT_GT(rig.engine.getLevelMeter().inputPeak(0), 0.1f);
    EXPECT_EQ(rig.engine.getLevelMeter().outputVU(5), HB_LevelMeter::kAbsentVU);
}

TEST(RenderBlock, SortingAndRenderingAllocateNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "not countable under the sanitizer";
    RenderRig rig;
    rig.probe->signal = rendertest::ProbeModule::kRamp;
    rig.engine.setOverride(HB_AudioMan::kOverrideNoEventOffset, 1);
    rig.render(1024); // the first call settles the fade and the active-module list
    std::mt19937 random(7);
    for (int32_t i = 0; i < 3000; ++i)
        rig.engine.queueMidiEventFields(kMidiEventController, i % 16, random() % 1024, static_cast<float>(i),
                                        0.f);
    rig.probe->arrivals.clear();
    globalData& g = rig.globals();
    g.numSamples = 1024;
    AllocationCounter::start();
    rig.engine.render();
    const int allocations = AllocationCounter::stop();
    EXPECT_EQ(allocations, 0);
    ASSERT_EQ(rig.probe->arrivals.size(), 3000u);
    int64_t previous = -1;
    for (const rendertest::Arrival& a : rig.probe->arrivals)
    {
        const int64_t at = a.subBlockStart + a.timeStamp;
        ASSERT_GE(at, previous);
        previous = at;
    }
}
