/*
 * Checks HB_AudioMan::engage, which turns a constructed engine into a running one: it creates the
 * modules, numbers them, lays out their memory in one shared block, describes them and starts the
 * idle timer. Tests that need their own modules put them in the engine's build function before
 * calling engage, and EngagedEngine gives the others an engine that is already running with one
 * module. Most checks then read the global data, the module table or the messages that the module
 * recorded. A plug-in definition must be in the global table and its ID set before engage, since
 * the channel parameters are made from it.
 */
#include "Engine/Preferences/Engine_PreferencesFake.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Instances/HB_PluginDefinition.h"
#include "Engine/Meters/HB_StopWatch.h"
#include "EngineManTestSupport.h"
#include "Model/HB_Circuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ModuleInfo.h"
#include "Patch/HB_ParaMan.h"
#include "Platform/mac/CFRunLoopTimer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace enginetest;

namespace
{

// A module that owns the module below it for module presets.
class PartModule : public ParamModule
{
  public:
    // The flag goes to the base constructor, and it is the only thing that sets this class apart
    // from a plain ParamModule.
    PartModule(HB_AudioMan* owner, const char* name) : ParamModule(owner, name, kAOFlagPartOfParent) {}
};

struct DefinitionRow
{
    // Only the maximum channel count varies between tests. The ID written here must equal the one
    // the tests pass to setPluginDefinition, otherwise the row is not found.
    explicit DefinitionRow(int32_t channels)
    {
        gPluginDefinitions[0] = HB_PluginDefinition{.category = 0,
                                                    .pluginID = 0x54455354,
                                                    .productName = "HB_Plugin",
                                                    .inputBusses = 1,
                                                    .channelsPerBusMax = channels,
                                                    .channelsPerBusMin = 1,
                                                    .outputBusses = 1,
                                                    .version = {}};
    }
    // The table is global, so the row is cleared again for the tests that follow. Declared before
    // the engine, it is destroyed after it.
    ~DefinitionRow() { gPluginDefinitions[0] = HB_PluginDefinition{}; }
};

// Returns the position of the first match, or the size of the list when the message never came.
// Callers have to compare the result with the size before trusting it as a position.
size_t positionOf(const std::vector<HB_AOMessage>& messages, HB_AOMessage message)
{
    return static_cast<size_t>(std::find(messages.begin(), messages.end(), message) - messages.begin());
}

} // namespace

TEST(EngineManEngage, StateGoesFromConstructedThroughEngagingToEngaged)
{
    TestAudioMan engine;
    EXPECT_EQ(engine.getState(), 0);
    engine.engage();
    // One entry means that module creation ran exactly once. It is an ASSERT because the next line
    // reads the first element.
    ASSERT_EQ(engine.statesSeen.size(), 1u);
    EXPECT_EQ(engine.statesSeen[0], 1); // createModules runs while engaging
    EXPECT_EQ(engine.getState(), 2);
}

// The order is read from what one module received. The list names only the steps that matter, so
// other messages may lie between them, and the negative entries are markers for steps of the
// module itself, not broadcast messages.
TEST(EngineManEngage, TheStepsRunInOrder)
{
    EngagedEngine e;
    const std::vector<HB_AOMessage>& m = e.module->messages;
    // numbering broadcasts, the memory layout, IDs and table, descriptions, groups, then the
    // modules' own initialisation and activation
    const HB_AOMessage order[] = {HB_Message_CountModSignals,
                                  HB_Message_CountModSources,
                                  HB_Message_NumberGroups,
                                  -1,
                                  HB_Message_NumberModules,
                                  HB_Message_StoreModuleTable,
                                  kAOMessageReplyRequest,
                                  HB_Message_DescribeModule,
                                  HB_Message_StoreGroupTable,
                                  -2,
                                  -3};
    // Since positionOf gives the first arrival, a message that is sent again later does not
    // disturb the comparison. Each entry only has to come after the one before it.
    size_t last = 0;
    for (HB_AOMessage message : order)
    {
        const size_t at = positionOf(m, message);
        ASSERT_LT(at, m.size()) << "message " << message << " never arrived";
        EXPECT_GE(at, last) << "message " << message << " out of order";
        last = at;
    }
}

// The sibling check fixes the order as well: the module added by the test comes directly after the
// parameter manager.
TEST(EngineManEngage, TheParameterManagerIsTheFirstModuleOfTheMainLoop)
{
    EngagedEngine e;
    HB_CircuitObject* main = e.engine.getMainLoop();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->getName(), "main: Main Output");
    EXPECT_EQ(main, e.engine.getMainLoopCircuit());
    ASSERT_NE(e.engine.getParaMan(), nullptr);
    EXPECT_EQ(main->getFirstChild(), e.engine.getParaMan());
    EXPECT_STREQ(e.engine.getParaMan()->getName(), "VAzad: Core");
    EXPECT_EQ(e.engine.getParaMan()->getNextSibling(), e.module);
}

TEST(EngineManEngage, OneBlockHoldsGlobalDataAndEveryModulesMemory)
{
    EngagedEngine e;
    globalData* g = e.engine.getGlobalData();
    ASSERT_NE(g, nullptr);
    // The block has to start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 16, 0u);
    const auto* start = reinterpret_cast<const uint8_t*>(g);
    const auto* end = start + e.engine.getSharedBlockSize();
    // The range is half open: an address equal to end already lies outside the block. The block
    // size counts bytes, which is why start is a byte pointer.
    auto inside = [&](const void* p)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        return b >= start && b < end;
    };
    // A sample from each kind of user is enough here: module data, voice data, the parameter
    // manager's voice data and the arrays that the global data points to.
    EXPECT_TRUE(inside(e.module->getDataBlock()));
    EXPECT_TRUE(inside(e.module->getVoiceData(0)));
    EXPECT_TRUE(inside(e.engine.getParaMan()->getVoiceData(0)));
    EXPECT_TRUE(inside(g->modSignals));
    EXPECT_TRUE(inside(g->busScratch));
    EXPECT_TRUE(inside(g->busBuffers));
    EXPECT_TRUE(inside(g->gateFlags));
    EXPECT_EQ(g->numChannels, 16);
    EXPECT_EQ(g->midiSmoothing, 2);
    EXPECT_GE(g->modSignalCount, 1);
    EXPECT_GE(g->modSourceCount, 1 + 4); // the module's four outputs
    EXPECT_EQ(g->modSourceCount, e.engine.getNumModulationSources());
}

TEST(EngineManEngage, DefaultsTempoBarAndEmptyChannels)
{
    EngagedEngine e;
    const globalData* g = e.engine.getGlobalData();
    EXPECT_EQ(g->tempo, 120.0);
    EXPECT_EQ(g->quartersPerBar, 4.f);
    EXPECT_EQ(g->songPosition, 0.0);
    EXPECT_EQ(g->barStart, 0.0);
    // All 16 channel slots must be null after engage, so that no channel points at a buffer before
    // one has been supplied.
    for (int c = 0; c < 16; ++c)
    {
        EXPECT_EQ(g->outputs[c], nullptr);
        EXPECT_EQ(g->inputs[c], nullptr);
        EXPECT_EQ(g->sideChains[c], nullptr);
    }
    // The values depend on the processor the test runs on, so a set of permitted results is
    // checked instead of a single one.
    EXPECT_TRUE(g->instructionSet == 5 || (g->instructionSet >= 6 && g->instructionSet <= 9));
    EXPECT_TRUE(g->cpuFlags == 3 || g->cpuFlags == 7);
}

TEST(EngineManEngage, ModulesAreNumberedAndDescribed)
{
    EngagedEngine e;
    const globalData* g = e.engine.getGlobalData();
    // main loop, parameter manager, its InterCom queue and CPU reporter, the module
    EXPECT_EQ(g->moduleCount, 5);
    EXPECT_EQ(e.engine.getNumModules(), 5);
    ASSERT_NE(g->moduleTable, nullptr);
    // The module's ID is its index in the table, so an ID can be turned back into a module by a
    // plain array access.
    EXPECT_EQ(g->moduleTable[e.module->getModuleID()], e.module);
    const HB_ModuleInfo* info = e.engine.getModuleInfo(e.module->getModuleID());
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->key, "Osc1");
    EXPECT_STREQ(info->longName, "Oscillator 1");
    // Five modules have the IDs 0 to 4, which makes 5 the first one that must find nothing.
    EXPECT_EQ(e.engine.getModuleInfo(5), nullptr);
    EXPECT_EQ(e.engine.getModuleInfo(-1), nullptr);
}

TEST(EngineManEngage, EventReceiversAreLinkedBehindTheEngine)
{
    TestAudioMan engine;
    ParamModule* receiver = nullptr;
    // This function runs inside engage, so receiver is still null until then. It is captured by
    // reference and may be used only after engage has returned.
    engine.build = [&](TestAudioMan& e)
    {
        e.addModule(new ParamModule(&e, "Plain: Plain"));
        receiver = new ParamModule(&e, "Midi: Midi", kAOFlagMidiEvents);
        e.addModule(receiver);
    };
    engine.engage();
    const globalData* g = engine.getGlobalData();
    EXPECT_EQ(g->midiSink, engine.getNextMidiChain());
    // the main loop takes controller events first; the flagged module is in the chain
    bool found = false;
    // The cast is needed because the chain links point to the HB_MidiEventChain part of the
    // module, whose address can differ from that of the module as a whole.
    for (HB_MidiEventChain* link = g->midiSink; link; link = link->getNextMidiChain())
        found |= link == static_cast<HB_MidiEventChain*>(receiver);
    EXPECT_TRUE(found);
}

TEST(EngineManEngage, OwnedModulesAreListed)
{
    TestAudioMan engine;
    ParamModule* parent = nullptr;
    ParamModule* part = nullptr;
    // The part is attached to its parent before the parent goes to the engine, so the whole tree
    // is in place when numbering starts.
    engine.build = [&](TestAudioMan& e)
    {
        parent = new ParamModule(&e, "Osc1: Oscillator 1");
        part = new PartModule(&e, "Flt1: Filter 1");
        parent->add(part);
        e.addModule(parent);
    };
    engine.engage();
    const HB_ModuleInfo* info = engine.getModuleInfo(parent->getModuleID());
    ASSERT_NE(info, nullptr);
    // The list holds module IDs and ends at the first -1, so a parent with one part reads as that
    // ID followed by -1.
    EXPECT_EQ(info->ownedModules[0], part->getModuleID());
    EXPECT_EQ(info->ownedModules[1], -1);
    // circuits never list owned modules
    const HB_ModuleInfo* main = engine.getModuleInfo(engine.getMainLoop()->getModuleID());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->ownedModules[0], -1);
}

TEST(EngineManEngage, StateChannelParametersFollowTheBusWidth)
{
    struct Case
    {
        int32_t channels;
        size_t entries;
    };
    // The three widths cover none, an ordinary stereo bus and the upper limit: 20 channels still
    // give only 8 parameters.
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{20, 8}})
    {
        SCOPED_TRACE(c.channels);
        DefinitionRow row(c.channels);
        TestAudioMan engine;
        engine.setPluginDefinition(0x54455354);
        engine.engage();
        const auto& entries = engine.getStateChannelParams();
        ASSERT_EQ(entries.size(), c.entries);
        for (size_t n = 0; n < entries.size(); ++n)
        {
            // The stored channel number counts from zero while the name counts from one, so entry
            // 0 belongs to "StCh1".
            EXPECT_EQ(entries[n].second, static_cast<int32_t>(n));
            const HB_parameter* p = engine.getParamInfo(entries[n].first, false);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(p->shortName), "StCh" + std::to_string(n + 1));
        }
    }
}

// The ID has to be set before engage, and both flags are read only after it.
TEST(EngineManEngage, TheDefinitionRowMarksAnInstrument)
{
    DefinitionRow row(2);
    TestAudioMan engine;
    engine.setPluginDefinition(0x54455354);
    engine.engage();
    EXPECT_TRUE(engine.getProcessDescription()->isSynth);
    EXPECT_TRUE(engine.getProcessDescription()->hasModSources);
}

// Two parameters of the same module are compared: one with option names, which gets unit 12, and
// one without, which must not. The second check shows that the unit is not given to every
// parameter.
TEST(EngineManEngage, OptionListParametersShowTheirNames)
{
    EngagedEngine e;
    const HB_parameter* mode = e.engine.getParamInfo(e.index(ParamModule::kMode), false);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->unit, 12);
    const HB_parameter* sel = e.engine.getParamInfo(e.index(ParamModule::kSel), false);
    ASSERT_NE(sel, nullptr);
    EXPECT_NE(sel->unit, 12); // no names
}

TEST(EngineManEngage, StopWatchAndIdleTimerStartAndShutdownStopsTheTimer)
{
    EngagedEngine e;
    ASSERT_NE(e.engine.getStopWatch(), nullptr);
    EXPECT_STREQ(e.engine.getStopWatch()->getName(), "watch: watch");
    EXPECT_TRUE(e.engine.isTimerRunning());
    // The time is passed in, one second ahead, so the idle timer fires at once and the test does
    // not have to wait.
    EXPECT_GE(RunLoopTimers::main().tickAt(RunLoopTimers::now() + 1.0), 1);
    EXPECT_FALSE(e.engine.idleCalls.empty());
    e.engine.shutdown();
    EXPECT_FALSE(e.engine.isTimerRunning());
    // The number of calls is remembered after shutdown. A later tick must leave it unchanged,
    // which shows that the timer is really gone and not merely reported as stopped.
    const size_t calls = e.engine.idleCalls.size();
    RunLoopTimers::main().tickAt(RunLoopTimers::now() + 2.0);
    EXPECT_EQ(e.engine.idleCalls.size(), calls);
}

// Engage without preferences (a product that has none): Engine_PreferenceTest.cpp.
TEST(EngineManEngage, EngageAttachesThePreferencesOfTheProduct)
{
    class PreferringEngine : public TestAudioMan
    {
      public:
        // Counts how often it is asked, so the test can tell a fresh set of preferences from a
        // shared one. The release function travels with the pointer, so the owner knows how to
        // give the object back.
        HB_RowOwned<HB_IAudioPreferences> obtainPreferences() override
        {
            ++obtained;
            return HB_RowOwned<HB_IAudioPreferences>(new FakeAudioPreferences(),
                                                     {FakeAudioPreferences::release});
        }
        int32_t obtained = 0;
    };
    DefinitionRow row(2);
    PreferringEngine engine;
    engine.setPluginDefinition(0x54455354);
    LogCapture log;
    engine.engage();
    EXPECT_FALSE(log.contains("AudioMan::engage: No preferences yet?!?"));
    EXPECT_NE(engine.getPreference("SmoothMidiCtrls"), nullptr);
    EXPECT_EQ(engine.getState(), 2);
    PreferringEngine second; // the record's first engine obtained them for both
    second.setPluginDefinition(0x54455354);
    second.engage();
    // The first engine is still alive here, so its preferences are in use. A count of 0 together
    // with equal addresses shows that the second engine shares them and did not obtain its own.
    EXPECT_EQ(second.obtained, 0);
    EXPECT_EQ(second.getPreference("SmoothMidiCtrls"), engine.getPreference("SmoothMidiCtrls"));
}

// The refusal must leave the running engine untouched. The global data stays at the same address,
// and the single entry in statesSeen shows that the modules were not created a second time.
TEST(EngineManEngage, ASecondEngageIsRefused)
{
    EngagedEngine e;
    const globalData* g = e.engine.getGlobalData();
    LogCapture log;
    e.engine.engage();
    EXPECT_TRUE(log.contains("ALERT! HB_AudioMan::engage called again (state 2)"));
    EXPECT_EQ(e.engine.getGlobalData(), g);
    EXPECT_EQ(e.engine.statesSeen.size(), 1u);
}
