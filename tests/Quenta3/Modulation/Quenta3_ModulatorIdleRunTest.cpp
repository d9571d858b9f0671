// The idle run that a modulator offers the modulation graph for the time nobody reads its output
// must leave exactly what its render leaves then: its activity entry, its row, the values the
// voice shows and every byte of its voice memory. A module whose render starts doing more while
// unused (advancing a phase, writing its row) breaks the graph's shortcut, and this catches it; so
// does an idle run that does more than the effect its module says the graph may do in its place.

#include "Modulation/HB_ModMapper.h"
#include "Modulation/Quenta3_Envelope.h"
#include "Modulation/Quenta3_LFO.h"
#include "Modulation/Quenta3_MSEG.h"

#include "ModulatorTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{

constexpr int32_t kVoices = 2;

struct IdleCase
{
    const char* name;
    std::function<HB_AudioObject*(HB_AudioMan*)> make;
    int32_t stateSet = -1; // a StateSet message's value sent once the output is unused; -1: none
};

struct IdleRig : modrig::ModRig
{
    explicit IdleRig(const IdleCase& c) : ModRig(kVoices)
    {
        module = add(c.make(&engine));
        engage();
        applyDefaults(module);
        mseg = dynamic_cast<Quenta3_MSEG*>(module);
    }
    void beforeBlock() override
    {
        if (mseg) mseg->prepareBlock();
    }
    const circuitModule* sharedRecord()
    {
        for (int32_t r = 0; r < circuit->getRecordCount(); ++r)
            if (const circuitModule* record = circuit->getRecord(r); record && record->module == module)
                return record;
        return nullptr;
    }
    std::vector<uint8_t> voiceMemory()
    {
        std::vector<uint8_t> bytes;
        const auto size = static_cast<size_t>(module->getVoiceDataSize());
        for (int32_t v = 0; v < kVoices; ++v)
            if (const auto* p = static_cast<const uint8_t*>(module->getSlotVoiceData(v)))
                bytes.insert(bytes.end(), p, p + size);
        return bytes;
    }

    HB_AudioObject* module;
    Quenta3_MSEG* mseg = nullptr;
};

struct Snapshot
{
    int32_t activity;
    std::vector<float> row;
    float shown;
    std::vector<uint8_t> memory;
};

Snapshot take(IdleRig& rig, int32_t voice)
{
    const globalData* g = rig.voiceData(voice);
    const int32_t n = rig.module->getFirstModulationOutput();
    const float* row = rig.row(voice, rig.module);
    return {rig.activity(voice, rig.module), std::vector<float>(row, row + 16), g->modValues[n],
            rig.voiceMemory()};
}

void expectSame(const Snapshot& a, const Snapshot& b)
{
    EXPECT_EQ(a.activity, b.activity);
    EXPECT_EQ(0, std::memcmp(a.row.data(), b.row.data(), sizeof(float) * 16));
    EXPECT_EQ(0, std::memcmp(&a.shown, &b.shown, sizeof(float)));
    EXPECT_EQ(a.memory, b.memory) << "the voice memory moved";
}

class ModulatorIdleRun : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(ModulatorIdleRun, LeavesWhatTheRenderLeavesWhileUnused)
{
    IdleRig rig(GetParam());
    const HB_UnusedRun unused = rig.module->getUnusedRun();
    ASSERT_NE(unused.idle, nullptr);
    const circuitModule* record = rig.sharedRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(unused.process, record->process) << "the idle run stands for another function";

    // used for a while, so the voices hold a state worth keeping
    rig.noteOn(60);
    rig.noteOn(64, 60.f);
    for (int32_t b = 0; b < 40; ++b)
        rig.render();
    rig.setUsed(rig.module, false);
    EXPECT_EQ(rig.engine.globals.activeSignals[unused.word & 1] & unused.mask, 0u)
        << "the idle run's in-use bit is not the module's";
    if (GetParam().stateSet >= 0)
        rig.module->receiveMessage(nullptr, HB_Message_StateSet, GetParam().stateSet, nullptr);
    rig.render();

    for (int32_t voice = 0; voice < kVoices; ++voice)
    {
        SCOPED_TRACE(voice);
        globalData* g = rig.voiceData(voice);
        const int32_t n = rig.module->getFirstModulationOutput();
        // the idle run against the render, each from an activity entry of 1 (the render takes
        // the engine's entry first)
        g->gateFlags[n] = 1;
        rig.engine.globals.gateFlags[n] = 1;
        const Snapshot before = take(rig, voice);
        unused.idle(*record, *g);
        const Snapshot idle = take(rig, voice);
        if (unused.effect != HB_UnusedRun::Effect::kCalled)
        {
            // what the graph does in its place, as the module says
            Snapshot said = before;
            if (unused.effect == HB_UnusedRun::Effect::kMarksFirstRow) said.activity = 0;
            SCOPED_TRACE("the idle run's effect as the module says it");
            expectSame(said, idle);
        }
        g->gateFlags[n] = 1;
        rig.render();
        const Snapshot rendered = take(rig, voice);
        expectSame(idle, rendered);
        EXPECT_EQ(before.memory, rendered.memory) << "an unused render moved the voice memory";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modulators, ModulatorIdleRun,
    ::testing::Values(
        IdleCase{"Envelope", [](HB_AudioMan* e) { return new Quenta3_Envelope(e, "Env1: Envelope 1"); }},
        IdleCase{"LFO", [](HB_AudioMan* e) { return new Quenta3_LFO(e, "LFO1: LFO 1"); }},
        IdleCase{"MSEG", [](HB_AudioMan* e) { return new Quenta3_MSEG(e, "MSEG1: MSEG 1", 0); }},
        // a state being set stops the render, but not the mark the graph makes in its place
        IdleCase{"MSEGWhileItsStateIsSet",
                 [](HB_AudioMan* e) { return new Quenta3_MSEG(e, "MSEG1: MSEG 1", 0); }, 0},
        IdleCase{"Mapper", [](HB_AudioMan* e) { return new HB_ModMapper(e, "MMap1: Mapper 1", false); }}),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

} // namespace
