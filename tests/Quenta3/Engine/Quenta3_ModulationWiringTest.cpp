// The modulation wiring at engage: the menu checks, the modulators' source selectors, and the
// published face and defaults of the parameters; a menu mismatch stops the wiring without
// stopping the engine.

#include "Core/Log/HB_STD_Log.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Model/HB_AudioObject.h"
#include "Model/HB_ModulationGraph.h"
#include "Patch/HB_ParaMan.h"
#include "Quenta3_EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using q3enginetest::EngineRig;

namespace
{

const HB_parameter& record(EngineRig& rig, const char* key, const char* name)
{
    static const HB_parameter none("", "", kUnitGeneric);
    const HB_parameter* p = rig.engine.findParameter(key, name);
    EXPECT_NE(p, nullptr) << key << " " << name;
    return p ? *p : none;
}

bool hidden(EngineRig& rig, const char* key, const char* name)
{
    return (record(rig, key, name).flags & kParamFlagHidden) != 0;
}

void expectFixed(EngineRig& rig, const char* key, const char* name, float value)
{
    const HB_parameter& p = record(rig, key, name);
    EXPECT_EQ(p.minValue, value) << key << " " << name;
    EXPECT_EQ(p.maxValue, value) << key << " " << name;
    EXPECT_EQ(p.defaultValue, value) << key << " " << name;
}

// The source selectors the parameter manager keeps no storage for: the graph reads them anew at
// every update.
std::vector<int32_t> selectorsWithoutStorage(EngineRig& rig)
{
    std::vector<int32_t> found;
    HB_ParaMan* parameters = rig.engine.getParaMan();
    for (int32_t i = 0; parameters && i < parameters->getParameterCount(); ++i)
    {
        const HB_parameter& p = *parameters->getParameterRecord(i);
        const bool selector = (p.type & 0xFF) == k_int && (p.flags & kParamFlagModSource) != 0;
        if (selector && (p.flags & kParamFlagSmoothed) == 0 && !parameters->getParameterStorage(i))
            found.push_back(i);
    }
    return found;
}

HB_ModulationGraph::Description describe(EngineRig& rig)
{
    return *static_cast<const HB_ModulationGraph::Description*>(
        rig.engine.getParameterValueComplex(rig.index("MGraph", "Graph")));
}

// The first sources of the graph's entries that the module's entry runs after.
std::vector<int32_t> feeding(const HB_ModulationGraph::Description& d, int32_t moduleID)
{
    std::vector<int32_t> sources;
    for (int32_t m = 0; m < d.count; ++m)
    {
        if (d.entries[m].moduleId != moduleID) continue;
        for (int32_t e = 0; e < d.count; ++e)
            if (d.entries[e].linkMask >> d.entries[m].nodeIndex & 1)
                sources.push_back(d.entries[e].modSourceIndex);
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

} // namespace

TEST(Quenta3ModulationWiring, MenuChecksPassAndEverySourceSelectorEndsAtTheLastSource)
{
    LogCapture log;
    EngineRig rig;
    EXPECT_FALSE(log.contains("Modulation Menu mismatch"));
    EXPECT_TRUE(rig.engine.isSoftBypassSupported()) << "the wiring ran past the menu checks";
    ASSERT_EQ(rig.engine.getNumModulationSources(), 42);
    int32_t selectors = 0;
    for (const char* prefix : {"LFO", "MSEG", "Env", "MMath", "MMap"})
        for (int32_t n = 1; n <= 4; ++n)
        {
            const std::string key = prefix + std::to_string(n);
            HB_AudioObject* module = rig.engine.findModuleByName(key.c_str());
            ASSERT_NE(module, nullptr) << key;
            const int32_t first = module->getFirstParameterIndex();
            for (int32_t i = 0; i < module->getNumParameters(); ++i)
            {
                const HB_parameter* p = rig.engine.getParamInfo(first + i, false);
                if (!p || (p->type & 0xFF) != k_int || !(p->flags & kParamFlagModSource)) continue;
                EXPECT_EQ(p->maxValue, 41.f) << key << " " << p->shortName;
                ++selectors;
            }
        }
    EXPECT_GE(selectors, 20) << "every modulator has a source selector";
}

TEST(Quenta3ModulationWiring, HiddenFixedAndDefaultValues)
{
    EngineRig rig;
    const float pitch1 = static_cast<float>(rig.engine.findModulationSource("Pitch 1"));
    const float gate = static_cast<float>(rig.engine.findModulationSource("Gate"));
    ASSERT_EQ(pitch1, 38.f);
    ASSERT_EQ(gate, 8.f);

    EXPECT_TRUE(hidden(rig, "Voice", "NVoices"));
    expectFixed(rig, "Voice", "NVoices", 16.f);
    expectFixed(rig, "PG1", "MainSrc", 0.f);
    for (const char* pg : {"PG2", "PG3", "PG4"})
        expectFixed(rig, pg, "MainSrc", pitch1);
    for (const char* osc : {"Osc1", "Osc2", "Osc3", "Osc4"})
    {
        EXPECT_EQ(record(rig, osc, "PSrc").defaultValue, pitch1) << osc;
        EXPECT_EQ(rig.get(osc, "PSrc"), pitch1) << osc << ": the built-in patches play from Pitch 1";
        for (const char* name : {"VolSrc", "VolDpt", "PanSrc", "PanDpt", "WidSrc", "WidDpt"})
        {
            EXPECT_TRUE(hidden(rig, osc, name)) << osc << " " << name;
            expectFixed(rig, osc, name, 0.f);
        }
    }
    for (const char* filter : {"Filter1", "Filter2", "Filter3", "Filter4"})
        EXPECT_EQ(record(rig, filter, "KeySrc").defaultValue, pitch1) << filter;
    for (const char* mixer : {"4in11", "4in12", "4in13", "4in41", "4in42", "4in43"})
        EXPECT_EQ(record(rig, mixer, "tgMode").defaultValue, gate) << mixer;
    for (const char* name : {"VibrAct", "TuAct", "PWAct", "DftAct", "ModAct", "GldAct", "QtzAct"})
    {
        EXPECT_TRUE(hidden(rig, "PG1", name)) << name;
        EXPECT_EQ(record(rig, "PG1", name).defaultValue, 1.f) << name;
    }
    EXPECT_TRUE(hidden(rig, "MSEG1", "LoopCF"));
    EXPECT_NE(record(rig, "MMath3", "bipol").flags & kParamFlagNoMidiLearn, 0u);
    EXPECT_EQ(record(rig, "MMath3", "bipol").flags & kParamFlagMidiLearnable, 0u);
}

TEST(Quenta3ModulationWiring, HostModulationMarksAndTheMidiModulesRemoteParameters)
{
    EngineRig rig;
    const HB_parameter& pan1 = record(rig, "GridAmp", "Pan1Mod");
    const HB_parameter& pan2 = record(rig, "GridAmp", "Pan2Mod");
    EXPECT_NE(pan1.flags & kParamFlagHidden, 0u);
    EXPECT_EQ(pan1.extraFlags & kParamExtraHostModulatable, 0u) << "hidden before the marking";
    EXPECT_NE(pan2.flags & kParamFlagHidden, 0u);
    EXPECT_NE(pan2.extraFlags & kParamExtraHostModulatable, 0u) << "hidden after the marking";
    EXPECT_NE(record(rig, "Filter1", "Cut").extraFlags & kParamExtraHostModulatable, 0u);

    for (const char* name : {"rCE", "rCF", "rCG", "rCH", "rMW", "rPW"})
        EXPECT_NE(record(rig, "MIDI", name).flags & kParamFlagAutomatable, 0u) << name;
    EXPECT_TRUE(hidden(rig, "MIDI", "rMW"));
    EXPECT_TRUE(hidden(rig, "MIDI", "rPW"));
    EXPECT_FALSE(hidden(rig, "MIDI", "rCE"));
}

// Without the ModNoise module every later source moves down by one: the "MSEG 4" check fails.
TEST(Quenta3ModulationWiring, AMenuMismatchStopsTheWiringButNeverTheEngine)
{
    ASSERT_FALSE(HB_STD::trapOnAssert());
    q3enginetest::WithoutRegistration noModNoise("ModNoise");
    LogCapture log;
    EngineRig rig;
    EXPECT_TRUE(log.contains("Assert failed at"));
    EXPECT_TRUE(log.contains("\"Modulation Menu mismatch for MSEG 4\""));
    EXPECT_FALSE(log.contains("Modulation Menu mismatch for Mod Noise"))
        << "the first mismatch ends the checks";
    // the later steps did not run
    EXPECT_FALSE(rig.engine.isSoftBypassSupported());
    EXPECT_FALSE(hidden(rig, "Voice", "NVoices"));
    // and the engine still renders
    rig.render(256);
    EXPECT_TRUE(std::isfinite(q3enginetest::blockRms(rig.left)));
}

// The modulation graph and the modules' enabled state look again only when the routing count moves:
// whole numbers (source selectors) and switches move it, a smoothed value does not.
TEST(Quenta3ModulationWiring, TheRoutingCountMovesWithWholeNumbersAndSwitchesOnly)
{
    EngineRig rig;
    const uint64_t start = rig.engine.getRoutingChanges();
    rig.set("Filter1", "Cut", rig.get("Filter1", "Cut") == 60.f ? 61.f : 60.f);
    EXPECT_EQ(rig.engine.getRoutingChanges(), start) << "a smoothed value";

    const float source = rig.get("GridAmp", "Amp1Src");
    rig.set("GridAmp", "Amp1Src", source == 9.f ? 8.f : 9.f);
    const uint64_t afterSelector = rig.engine.getRoutingChanges();
    EXPECT_GT(afterSelector, start) << "a source selector";

    HB_AudioObject* lfo = rig.engine.findModuleByName("LFO1");
    ASSERT_NE(lfo, nullptr);
    const bool always = (lfo->getClassFlags() & kAOFlagAlwaysEnabled) != 0;
    lfo->setAlwaysEnabled(!always);
    EXPECT_GT(rig.engine.getRoutingChanges(), afterSelector) << "a module's enabled state";
}

// The render collects the active modules several times a second: a collection that finds the
// lists as they were leaves the count alone, so the editor's and the graph's looks can rest in
// silence; a module switched on between blocks moves it.
TEST(Quenta3ModulationWiring, BlocksThatChangeNoRouteLeaveTheRoutingCountAlone)
{
    EngineRig rig;
    rig.readyToPlay();
    for (int32_t b = 0; b < 100; ++b) // the modules that wind down after the start
        rig.render(256);
    const uint64_t resting = rig.engine.getRoutingChanges();
    for (int32_t b = 0; b < 400; ++b) // about two seconds: some thirty collections
        rig.render(256);
    EXPECT_EQ(rig.engine.getRoutingChanges(), resting);

    rig.engine.getFXGrid()->setCellActive(0, 0, 1);
    const uint64_t switched = rig.engine.getRoutingChanges();
    EXPECT_GT(switched, resting) << "the switch itself";
    for (int32_t b = 0; b < 40; ++b)
        rig.render(256);
    EXPECT_GT(rig.engine.getRoutingChanges(), switched) << "the collection that runs the module";
}

// A state read updates the modulation usage once, after its values: the words it leaves are those
// the selectors it read make, as when each selector is set on its own.
TEST(Quenta3ModulationWiring, AStateReadLeavesTheUsageOfTheSelectorsItRead)
{
    EngineRig written;
    const float lfo2 = static_cast<float>(written.engine.findModulationSource("LFO 2"));
    ASSERT_GT(lfo2, 0.f);
    written.set("GridAmp", "Amp1Src", lfo2);
    int32_t length = 0;
    const char* block = written.engine.getStateInfo(&length, 0, nullptr);
    const std::string state(block, static_cast<size_t>(std::max(length, 0)));

    EngineRig read;
    ASSERT_TRUE(read.engine.setStateInfo(state.data(), static_cast<int32_t>(state.size())));
    const globalData& expected = *written.engine.getGlobalData();
    const globalData& found = *read.engine.getGlobalData();
    EXPECT_EQ(found.activeSignals[0], expected.activeSignals[0]);
    EXPECT_EQ(found.activeSignals[1], expected.activeSignals[1]);
    EngineRig untouched;
    const globalData& fresh = *untouched.engine.getGlobalData();
    EXPECT_TRUE(fresh.activeSignals[0] != expected.activeSignals[0] ||
                fresh.activeSignals[1] != expected.activeSignals[1])
        << "the selector counts: " << fresh.activeSignals[0] << " " << fresh.activeSignals[1];
}

// A selector the parameter manager keeps no storage for is read from the manager's current value:
// each value it takes, set between renders, gives the graph the edge from that source and no other.
TEST(Quenta3ModulationWiring, TheGraphFollowsEachValueOfASelectorWithoutStorage)
{
    EngineRig rig;
    rig.readyToPlay(64);
    const std::vector<int32_t> selectors = selectorsWithoutStorage(rig);
    ASSERT_FALSE(selectors.empty());
    const HB_ModulationGraph::Description producers = describe(rig);
    for (const int32_t selector : selectors)
    {
        const HB_parameter& p = *rig.engine.getParamInfo(selector, false);
        const float start = rig.engine.getParameterValue(selector, false);
        rig.engine.setParameterValue(selector, false, 0.f);
        rig.render(64);
        const std::vector<int32_t> alone = feeding(describe(rig), p.moduleNumber);
        int32_t tried = 0;
        for (int32_t e = 0; e < producers.count; ++e)
        {
            const int32_t source = producers.entries[e].modSourceIndex;
            if (source <= 0 || producers.entries[e].moduleId == p.moduleNumber) continue;
            rig.engine.setParameterValue(selector, false, static_cast<float>(source));
            if (rig.engine.getParameterValue(selector, false) != static_cast<float>(source)) continue;
            std::vector<int32_t> expected = alone;
            expected.push_back(source);
            std::sort(expected.begin(), expected.end());
            expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
            EXPECT_EQ(feeding(describe(rig), p.moduleNumber), expected)
                << p.longName << " of module " << p.moduleNumber << " from " << producers.entries[e].name;
            rig.render(64);
            ++tried;
        }
        EXPECT_GE(tried, 3) << p.longName << " of module " << p.moduleNumber;
        rig.engine.setParameterValue(selector, false, start);
    }
}
