// Parameter processors reached through the real engine: the chain's head announces itself to the
// circuit that holds it (message 28) and every render's collection resolves the chain's targets.
// Also the main loop's per-parameter modulator list and the block-buffer channel look-up.

#include "Engine/Render/HB_GlobalData.h"
#include "EngineManTestSupport.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ParameterProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using enginetest::ParamModule;
using enginetest::TestAudioMan;

namespace
{

// Remembers the "Cut" value its process call read from the (possibly modulated) block.
class CutProbe : public ParamModule
{
  public:
    using ParamModule::ParamModule;
    void process(int32_t*, int32_t*, circuitModule* record, globalData*) noexcept override
    {
        if (record && record->dataBlock) seenCut = static_cast<const float*>(record->dataBlock)[kCut];
    }
    float seenCut = -100.f;
};

// An engaged engine: two per-parameter modulators, then a nested circuit, then the probe.
struct ChainRig
{
    ChainRig()
    {
        engine.build = [this](TestAudioMan& e)
        {
            first = new HB_ParaMod(&e, "PMod1: ParaMod 1", nullptr);
            second = new HB_ParaMod(&e, "PMod2: ParaMod 2", first);
            e.addModule(first);
            e.addModule(second);
            nested = new HB_CircuitObject(&e, "Grid: Grid", 2, 0);
            e.addModule(nested);
            probe = new CutProbe(&e, "Osc1: Oscillator 1");
            e.addModule(probe);
        };
        engine.engage();
        globalData& g = *engine.getGlobalData();
        g.sampleRate = 48000.f;
        g.samplePeriod = 1.f / 48000.f;
        g.sampleRateD = 48000.0;
        g.samplePeriodD = 1.0 / 48000.0;
        engine.reset();
        HB_parameter* cut = engine.findParameter("Osc1", "Cut");
        cut->flags |= kParamFlagMidiLearnable; // a valid modulation target
        cutIndex = cut->paramNumber;
        engine.setParameterValue(cutIndex, false, 2.f);
    }

    void render(int32_t n = 64)
    {
        left.assign(static_cast<size_t>(n), 0.f);
        right.assign(static_cast<size_t>(n), 0.f);
        globalData& g = *engine.getGlobalData();
        g.numSamples = n;
        g.outputs[0] = left.data();
        g.outputs[1] = right.data();
        engine.render();
    }

    TestAudioMan engine;
    HB_ParaMod* first = nullptr;
    HB_ParaMod* second = nullptr;
    HB_CircuitObject* nested = nullptr;
    CutProbe* probe = nullptr;
    int32_t cutIndex = -1;
    std::vector<float> left, right;
};

TEST(ModProcessorChain, OnlyTheHoldingCircuitKeepsTheAnnouncedHead)
{
    ChainRig rig;
    EXPECT_TRUE(rig.first->isAnnounced());
    EXPECT_EQ(rig.engine.getMainLoop()->getProcessorHead(), rig.first);
    EXPECT_EQ(rig.nested->getProcessorHead(), nullptr);
}

TEST(ModProcessorChain, EveryProcessorOfTheChainReachesItsTargetThroughTheRender)
{
    ChainRig rig;
    // the second modulator is no head: the chain walk alone reaches it
    rig.second->assignParameter(rig.cutIndex);
    rig.second->setModValue(-1, -1, 3.f, 1);
    rig.render();
    ASSERT_NE(rig.probe->getFirstAttachedObject(), nullptr);
    EXPECT_EQ(rig.probe->getFirstAttachedObject()->owner, rig.second);
    EXPECT_FLOAT_EQ(rig.probe->seenCut, 5.f);
    EXPECT_FLOAT_EQ(rig.engine.getParameterValue(rig.cutIndex, false), 2.f); // stored value untouched
}

TEST(ModProcessorChain, AProcessorReachedTwiceInOneCollectionIsAttachedOnce)
{
    ChainRig rig;
    rig.first->assignParameter(rig.cutIndex);
    rig.first->setModValue(-1, -1, 1.f, 1);
    rig.second->assignParameter(rig.cutIndex);
    rig.second->setModValue(-1, -1, 1.f, 1);
    rig.render();
    ModulationEntry* a = rig.probe->getFirstAttachedObject();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->next, nullptr);
    EXPECT_EQ(a->next->next, nullptr); // two entries, no loop
    EXPECT_FLOAT_EQ(rig.probe->seenCut, 4.f);
}

// ---------------------------------------------------------------------------------------------
// The main loop's per-parameter modulator list

class ChainFixedVoices : public iProcessableParamVoiceManager
{
  public:
    bool getChannelAndNote(int32_t, int32_t* channel, int32_t* key, int32_t* flag) override
    {
        *channel = 0;
        *key = 60;
        *flag = 0;
        return true;
    }
};

TEST(ModProcessorChain, ModulatorListHandsOutTheVoiceManager)
{
    ParaModList list;
    HB_ParaMod early(nullptr, "PMod1: ParaMod 1", nullptr);
    HB_ParaMod late(nullptr, "PMod2: ParaMod 2", nullptr);
    list.add(&early);
    list.add(nullptr); // ignored
    ChainFixedVoices voices;
    list.setVoiceManager(&voices); // reaches the modulator listed before
    list.add(&late);               // and the one added after
    ASSERT_EQ(list.modulators.size(), 2u);
    for (HB_ParaMod* mod : list.modulators)
    {
        mod->setModValue(-1, 61, 0.2f, 1);
        mod->setModValue(-1, 60, 0.7f, 2);
        mod->setModValue(-1, 62, 0.9f, 3);
        // with the manager: the value for the voice's key 60, not the last one set
        EXPECT_FLOAT_EQ(mod->computeModulation(nullptr, 0, 0, 0, nullptr, nullptr, nullptr), 0.7f)
            << mod->getName();
    }
}

// ---------------------------------------------------------------------------------------------
// Block-buffer channel look-up

TEST(GetBufferChannelOffset, AddsTheChannelAndLogsRecordsWithoutRoomForIt)
{
    struct Case
    {
        uint8_t channels;
        int32_t first, channel, expected;
        const char* message; // none: nothing logged
    };
    const Case cases[] = {
        {2, 4, 1, 5, nullptr},
        {2, 4, 0, 4, nullptr},
        {2, 4, 2, 6, "GetBufferChannelOffset: channel is out of range (2 vs 2)"},
        {0, 6, 1, 6, "Zero Channels means we don't have any per bus... that is can't work"},
    };
    for (const Case& c : cases)
    {
        circuitModule record{};
        record.numChannels = c.channels;
        LogCapture log;
        EXPECT_EQ(GetBufferChannelOffset(record, c.first, c.channel), c.expected) << c.channel;
        if (c.message)
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

} // namespace
