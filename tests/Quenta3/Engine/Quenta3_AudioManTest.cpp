#include "Engine/Quenta3_AudioMan.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Render/HB_GlobalData.h"
#include "Engine/Quenta3_GridAmp.h"
#include "Engine/Quenta3_ModuleSet.h"
#include "Model/HB_GridCircuit.h"
#include "Model/HB_MainLoopCircuit.h"
#include "Model/HB_ModuleInfo.h"
#include "Model/HB_ParameterProcessor.h"
#include "Modulation/HB_ModMapper.h"
#include "Modulation/Quenta3_MSEG.h"
#include "Patch/HB_PresetAdapter.h"
#include "Platform/mac/CFRunLoopTimer.h"
#include "Quenta3_EngineTestRig.h"
#include "Voices/Midi/HB_MPE_GlobalChannelProcessor.h"
#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using q3enginetest::childKeys;
using q3enginetest::EngineRig;
using q3enginetest::StandInRegistration;
using q3enginetest::WithoutRegistration;

namespace
{

using Keys = std::vector<std::string>;

// Describes to StandInRegistration a class to register under kKey: how many modulation outputs it
// has and the short names of its parameters. These names are the ones the state conversion test
// sets, so a name dropped here leaves that test nothing to convert.
struct PitchesStandIn
{
    static constexpr const char* kKey = "Quenta3_Pitches";
    static constexpr int32_t kOutputs = 0;
    static constexpr const char* kParameters[] = {"PWRng+", "PWRng-", "TuType", "VibrAct", "DftAct"};
};
// One output per module gives each LFO one modulation source, which the source order test counts
// on. Polar is the parameter the bipolar tests switch.
struct LfoStandIn
{
    static constexpr const char* kKey = "Quenta3_LFO";
    static constexpr int32_t kOutputs = 1;
    static constexpr const char* kParameters[] = {"Polar"};
};
// One output again, so four envelopes take four consecutive sources. Var2Typ is here because it
// decides the bipolar bit of an envelope's source.
struct EnvelopeStandIn
{
    static constexpr const char* kKey = "Quenta3_Envelope";
    static constexpr int32_t kOutputs = 1;
    static constexpr const char* kParameters[] = {"Var2Typ"};
};
struct OscillatorStandIn
{
    static constexpr const char* kKey = "Quenta3_Oscillator";
    static constexpr int32_t kOutputs = 0;
    static constexpr const char* kParameters[] = {"Vol"};
};
// Registered so that the 4in1 mixers exist for the alias test, which looks up their keys and reads
// no parameter of theirs.
struct Mixer4in1StandIn
{
    static constexpr const char* kKey = "HB_ChannelMixer4in1Impl";
    static constexpr int32_t kOutputs = 0;
    static constexpr const char* kParameters[] = {"tgMode"};
};
struct StereoEffectStandIn
{
    static constexpr const char* kKey = "Quenta3_StereoEffectImpl";
    static constexpr int32_t kOutputs = 0;
    static constexpr const char* kParameters[] = {"Mix"};
};

// Both ends are included: numbered("LFO", 1, 4) gives LFO1, LFO2, LFO3 and LFO4. A first above
// last gives an empty list.
Keys numbered(const char* stem, int32_t first, int32_t last)
{
    Keys keys;
    for (int32_t i = first; i <= last; ++i)
        keys.push_back(stem + std::to_string(i));
    return keys;
}

// Keeps the order of the parts and any duplicates, since the results are compared with child lists
// where position counts.
Keys joined(std::initializer_list<Keys> parts)
{
    Keys all;
    for (const Keys& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

HB_AudioObject* module(EngineRig& rig, const char* key)
{
    return rig.engine.findModuleByName(key);
}

} // namespace

// The version stands here in three forms that have to change together: inside the name, as the
// number 0x30002 (3 << 16 | 2), and as the text 3.0.2.
TEST(Quenta3AudioMan, ReportsTheProductsIdentity)
{
    EngineRig rig(static_cast<int32_t>(kQuenta3PluginID), false);
    const HB_ProcessDescription& d = *rig.engine.getProcessDescription();
    EXPECT_STREQ(d.name, "Quenta 3.0.2");
    EXPECT_STREQ(d.main, "Quenta3");
    EXPECT_STREQ(d.sub, "Quenta3");
    EXPECT_STREQ(d.manufacturer, "ostrel");
    EXPECT_EQ(d.Version, 0x30002u);
    EXPECT_FALSE(d.editorEnabled);
    EXPECT_EQ(d.inputBusses, 0u);
    EXPECT_EQ(d.outputBusses, 1u);
    EXPECT_EQ(d.channelsPerBusMax, 2u);
    EXPECT_STREQ(Quenta3_AudioMan::getVersionText(), "3.0.2");
}

// The keys of the table's members in one container whose class the registry builds today, in
// table order: the expectations follow the module set as its classes arrive.
Keys builtMembers(Quenta3_Container container)
{
    Keys keys;
    for (const Quenta3_ModuleRow& row : Quenta3_moduleTable())
        if (row.container == container && Quenta3_ModuleFactory::find(row.factoryKey))
            for (int32_t k = 0; k < row.count; ++k)
            {
                char name[32];
                row.memberName(k, name);
                // A member name reads like "Osc1: Oscillator 1". strcspn gives the length up to
                // the colon, here 4, so the key is "Osc1"; a name without a colon is kept whole.
                keys.emplace_back(name, std::strcspn(name, ":"));
            }
    return keys;
}

// The complement of what builtMembers accepts, over all containers and in table order. The answer
// depends on the factory at the time of the call, so call it while the same registrations hold as
// when the rig was built. The pointers lead into the table itself, which has to outlive the
// result.
std::vector<const Quenta3_ModuleRow*> rowsNotBuilt()
{
    std::vector<const Quenta3_ModuleRow*> rows;
    for (const Quenta3_ModuleRow& row : Quenta3_moduleTable())
        if (!Quenta3_ModuleFactory::find(row.factoryKey)) rows.push_back(&row);
    return rows;
}

TEST(Quenta3AudioMan, AnUnknownPluginIDIsReportedAndBuildsNothing)
{
    // Capture starts before the rig because the alert is logged while the engine is being built.
    LogCapture log;
    EngineRig rig(0x41424344);
    EXPECT_TRUE(log.contains("ALERT! No plug-in definition for Plug-In ID 41424344"));
    EXPECT_EQ(childKeys(rig.engine.getMainLoop()), Keys{"VAzad"});
    const HB_ProcessDescription& d = *rig.engine.getProcessDescription();
    EXPECT_STREQ(d.main, "Quenta3"); // the maker and main name are written whatever the ID
    EXPECT_STREQ(d.manufacturer, "ostrel");
    EXPECT_STREQ(d.sub, "HB_Plugin"); // the rest keeps the framework's defaults
    EXPECT_EQ(d.Version, 0u);
}

// The main loop's 2 + 32 + 16 + 11 = 61 keys and the voice circuit's six are written out by hand,
// so moving or adding a fixed row has to be repeated here. The graph and the two grids come from
// builtMembers and adjust to the registered classes. The lists are compared whole, so order
// matters as much as presence.
TEST(Quenta3AudioMan, MainLoopHoldsTheRowsInTableOrder)
{
    EngineRig rig;
    const Keys expected = joined({{"VAzad", "MIDI"},
                                  numbered("MM", 1, 32),
                                  numbered("PMod", 1, 16),
                                  {"RPNs", "MPE", "Hold", "Tune", "Voice", "GridMix", "FXGrid", "MainMix",
                                   "Scope", "LayMem", "MPreset"}});
    EXPECT_EQ(childKeys(rig.engine.getMainLoop()), expected);
    EXPECT_EQ(childKeys(rig.engine.getVoiceCircuit()),
              (Keys{"Logic1", "ModX", "MNoise", "MGraph", "Grid", "GridAmp"}));
    EXPECT_EQ(childKeys(module(rig, "MGraph")), builtMembers(Quenta3_Container::kModGraph));
    EXPECT_EQ(childKeys(rig.engine.getVoiceGrid()), builtMembers(Quenta3_Container::kVoiceGrid));
    EXPECT_EQ(childKeys(rig.engine.getFXGrid()), builtMembers(Quenta3_Container::kFXGrid));
}

TEST(Quenta3AudioMan, RowsOfModulesNotBuiltYetAreSkippedWithOneLineEach)
{
    // Withholding one class makes sure at least one row is skipped; otherwise two empty lists
    // could match and the test would show nothing.
    WithoutRegistration noOscillators("Quenta3_Oscillator");
    LogCapture log;
    EngineRig rig;
    std::vector<int32_t> skipped;
    for (const Quenta3_ModuleRow* row : rowsNotBuilt())
        skipped.push_back(row->row);
    EXPECT_EQ(rig.engine.getSkippedRows(), skipped);
    int32_t lines = 0;
    // Each comparison adds 0 or 1, so this counts matching log lines. The total must equal the
    // number of rows, not of modules: the oscillator row stands for 4 modules and still gives one
    // line.
    for (const std::string& line : log.lines())
        lines += line.find("not built yet, skipped") != std::string::npos;
    EXPECT_EQ(lines, static_cast<int32_t>(skipped.size()));
    EXPECT_TRUE(
        log.contains("Quenta3: module row 18 (Quenta3_Oscillator, 4 of them from \"Osc1: Oscillator 1\") "
                     "not built yet, skipped"));
}

// With three classes withheld and two stood in for, the graph's children are known exactly: LFOs,
// envelopes and mappers, in table order whatever the order of registration.
TEST(Quenta3AudioMan, AModuleThatArrivesTakesItsPlaceInTreeAndSourceOrder)
{
    WithoutRegistration noMsegs("Quenta3_MSEG");
    WithoutRegistration noMaths("Quenta3_ModMathImpl");
    WithoutRegistration noPitches("Quenta3_Pitches");
    StandInRegistration<LfoStandIn> lfos;
    StandInRegistration<EnvelopeStandIn> envelopes;
    EngineRig rig;
    EXPECT_EQ(childKeys(module(rig, "MGraph")),
              joined({numbered("LFO", 1, 4), numbered("Env", 1, 4), numbered("MMap", 1, 4)}));
    const int32_t lfo1 = rig.engine.findModulationSource("LFO 1");
    const int32_t env4 = rig.engine.findModulationSource("Envelope 4");
    const int32_t mapper1 = rig.engine.findModulationSource("Mapper 1");
    ASSERT_GT(lfo1, 0);
    EXPECT_EQ(env4, lfo1 + 7);
    EXPECT_EQ(mapper1, env4 + 1);
}

TEST(Quenta3AudioMan, GroupsAndEditorCategories)
{
    EngineRig rig;
    struct Case
    {
        const char* key;
        int32_t group;
        int32_t category;
    };
    // In these rows -1 stands for no group or no category. Dist1 and Dist4 share category 4 but
    // have groups 1 and 2, so the category does not settle the group.
    const Case cases[] = {
        {"MIDI", -1, -1},   {"MM1", -1, -1},    {"PMod16", -1, -1}, {"RPNs", 3, -1},   {"MPE", 3, -1},
        {"Hold", 1, -1},    {"Tune", 1, -1},    {"Voice", 3, -1},   {"Logic1", 1, -1}, {"ModX", 1, -1},
        {"MNoise", 0, -1},  {"MGraph", 3, -1},  {"MMap2", 0, -1},   {"Grid", 1, -1},   {"Dist1", 1, 4},
        {"GridAmp", 1, -1}, {"GridMix", 1, -1}, {"FXGrid", 2, -1},  {"Dist4", 2, 4},   {"MainMix", 2, -1},
        {"Scope", 3, -1},   {"LayMem", 3, -1},  {"MPreset", 3, -1},
    };
    for (const Case& c : cases)
    {
        HB_AudioObject* m = module(rig, c.key);
        ASSERT_NE(m, nullptr) << c.key;
        EXPECT_EQ(m->getGroup(), c.group) << c.key;
        EXPECT_EQ(m->getCategoryIndex(), c.category) << c.key;
    }
    const HB_parameter* groups = rig.engine.findParameter("VAzad", "ModGrps");
    ASSERT_NE(groups, nullptr);
    // The names are one comma-separated string, so their order is part of the contract. Counted
    // from zero, entry 4 is "Manglers", which fits the category expected of the Dist modules
    // above.
    EXPECT_STREQ(static_cast<const char*>(rig.engine.getParameterValueComplex(groups->paramNumber)),
                 "Oscillators,Physical Modelling,Reverb & Delay,Filters,Manglers,Mixers & Utilities");
}

// Nothing is set or rendered between building the rig and reading the flags, so the values have to
// come from construction.
TEST(Quenta3AudioMan, BuiltModulesStartWithTheirTimingAndSmoothingSwitches)
{
    EngineRig rig;
    struct Case
    {
        const char* key;
        bool measured; // timed by the circuit from creation on
    };
    const Case cases[] = {
        {"Ring1", true},    {"Ring4", true},    {"ModFX1", true}, {"ModFX2", true}, {"EQ1", true},
        {"EQ3", true},      {"Delay1", false},  {"Dist1", false}, {"Comp1", false}, {"Osc1", false},
        {"Filter1", false}, {"Folder1", false}, {"Util1", false},
    };
    for (const Case& c : cases)
    {
        HB_AudioObject* m = module(rig, c.key);
        ASSERT_NE(m, nullptr) << c.key;
        EXPECT_EQ(m->isMeasured(), c.measured) << c.key;
    }
    for (const char* key : {"MMap1", "MMap2", "MMap3", "MMap4"})
    {
        auto* mapper = dynamic_cast<HB_ModMapper*>(module(rig, key));
        ASSERT_NE(mapper, nullptr) << key;
        EXPECT_FALSE(mapper->smoothOutput) << key << ": the product's mappers step without smoothing";
    }
}

// Every message is broadcast from a module that is neither receiver, and both possible effects are
// checked after it. A message that reaches the wrong receiver therefore fails just as one that
// reaches nobody does.
TEST(Quenta3AudioMan, EachEngineMessageReachesOnlyItsReceiver)
{
    EngineRig rig;
    auto* mseg = dynamic_cast<Quenta3_MSEG*>(module(rig, "MSEG1"));
    HB_AudioObject* sender = module(rig, "LFO1");
    ASSERT_TRUE(mseg && sender);
    rig.set("MSEG1", "Trigger", 1.f); // "Single": gates wait for the voice circuit's messages
    globalData& g = *rig.engine.getGlobalData();
    g.swingAnchored = 1;
    struct Case
    {
        HB_AOMessage message;
        bool reanchorsSwing;
        bool letsASingleGateOn;
    };
    // The swing message goes first, before either notes message has been sent, so no earlier
    // permission for a gate can be left over when it is checked.
    const Case cases[] = {{HB_Message_ReanchorSwing, true, false},
                          {HB_Message_NotesStarted, false, true},
                          {HB_Message_NotesReleased, false, true}};
    for (const Case& c : cases)
    {
        // The three values differ on purpose: an anchor of 12.5 can only have come from the song
        // position, not from the beat counter or from the value it had before.
        g.songPosition = 12.5;
        g.beatCounter = 3.0;
        g.swingAnchor = 0.0;
        // Cleared for each case, or a start granted in an earlier round would still read as 1.
        mseg->getVoiceState(0)->needsStart = 0;
        sender->broadcastMessage(0, c.message, 0, nullptr);
        int32_t voice = 1, on = 1;
        float velocity = 0.5f, key = 60.f;
        // The message alone is not what is measured. A gate-on follows it, and needsStart then
        // tells whether the message had allowed that gate to start the envelope in its "Single"
        // trigger mode.
        mseg->handleGateFields(&voice, &on, &velocity, &key, &g);
        EXPECT_EQ(g.swingAnchor == 12.5, c.reanchorsSwing) << c.message;
        EXPECT_EQ(mseg->getVoiceState(0)->needsStart == 1, c.letsASingleGateOn) << c.message;
    }
}

TEST(Quenta3AudioMan, AliasKeysLeadToTheirModules)
{
    StandInRegistration<Mixer4in1StandIn> mixers;
    StandInRegistration<StereoEffectStandIn> effects;
    StandInRegistration<OscillatorStandIn> oscillators;
    EngineRig rig;
    struct Case
    {
        const char* alias;
        const char* key;
    };
    for (const Case c : {Case{"Circuit", "Voice"}, Case{"M4>1 2", "4in12"}, Case{"M4>11", "4in11"},
                         Case{"M4>13", "4in13"}, Case{"Stro", "ModFX1"}, Case{"OSC3", "Osc3"}})
    {
        // Presence is checked first because two missing names would both give a negative index and
        // the comparison below could pass on nothing.
        EXPECT_GE(rig.engine.findModuleIndex(c.key), 0) << c.key;
        EXPECT_EQ(rig.engine.findModuleIndex(c.alias), rig.engine.findModuleIndex(c.key)) << c.alias;
    }
    EXPECT_LT(rig.engine.findModuleIndex("Stro2"), 0);
    EXPECT_NE(rig.engine.findModuleIndex("Stro"), rig.engine.findModuleIndex("ModFX2")); // only the first
}

// Two lists are compared: every table member flagged for presets, built or not, and the modules
// the engine has actually linked. The first has a fixed size of 94; the second shrinks and grows
// with the registered classes.
TEST(Quenta3AudioMan, TheModulePresetListHas94EntriesOfWhichTheBuiltOnesAreLinked)
{
    Keys table;
    for (const Quenta3_ModuleRow& row : Quenta3_moduleTable())
        if (row.flags & kQuenta3RowPresets)
            for (int32_t k = 0; k < row.count; ++k)
            {
                char name[32];
                row.memberName(k, name);
                table.emplace_back(name, std::strcspn(name, ":"));
            }
    // Stops the test on a wrong size, since the lines below index into the list.
    ASSERT_EQ(table.size(), 94u);
    EXPECT_EQ(table[0], "LFO1");
    EXPECT_EQ(table[1], "LFO2");
    for (const char* in : {"GridMix", "FXGrid", "Osc4", "Util8", "4in43"})
        EXPECT_NE(std::find(table.begin(), table.end(), in), table.end()) << in;
    for (const char* out : {"PG1", "Grid", "GridAmp", "MainMix", "MIDI", "Voice", "Scope"})
        EXPECT_EQ(std::find(table.begin(), table.end(), out), table.end()) << out;

    EngineRig rig;
    Keys linked;
    for (HB_AudioObject* m : rig.engine.getPresetModules())
        linked.emplace_back(m->getStoredKey());
    Keys built;
    // Filtering the table keeps its order, so the comparison below also checks that the engine
    // links its preset modules in table order.
    for (const std::string& key : table)
        if (rig.engine.findModuleIndex(key.c_str()) >= 0) built.push_back(key);
    EXPECT_EQ(linked, built);
    // The preset module has one parameter for each linked module, so its count follows the built
    // list and not the 94.
    EXPECT_EQ(module(rig, "MPreset")->getNumParameters(), static_cast<int32_t>(built.size()));
}

TEST(Quenta3AudioMan, RoutersFormOneChainAndThePerNoteModulatorsKnowTheVoices)
{
    EngineRig rig;
    auto* first = dynamic_cast<HB_ParameterProcessor*>(module(rig, "MM1"));
    ASSERT_NE(first, nullptr);
    int32_t routers = 0;
    // Follows the links from MM1 until they end in null. The 48 expected equals the 32 MM and 16
    // PMod modules in the main loop, so a router left out of the chain shows as a lower count.
    for (HB_ParameterProcessor* p = first; p; p = p->getNextProcessor())
        ++routers;
    EXPECT_EQ(routers, 48);
    EXPECT_EQ(rig.engine.findModuleIndex("XYMM1"), -1);
    const ParaModList* list = rig.engine.getMainLoopCircuit()->getParaModList();
    ASSERT_EQ(list->modulators.size(), 16u);
    // The list has to point at this engine's own voice circuit, which is compared by address.
    EXPECT_EQ(list->voiceManager, rig.engine.getVoiceCircuit());
}

// Outputs are numbered from 0, so with ten of them the last is 9, where the alternate kind sits. A
// kind that has no output answers -1, as the voice index does here.
TEST(Quenta3AudioMan, TheVoiceCircuitOffersTenVoiceSourcesWithoutVoiceIndex)
{
    EngineRig rig;
    HB_SimpleBufferedVoiceCircuit* voice = rig.engine.getVoiceCircuit();
    EXPECT_EQ(voice->getNumModulationOutputs(), 10);
    EXPECT_EQ(voice->getKindOutput(HB_SimpleBufferedVoiceCircuit::kKindVoiceIndex), -1);
    EXPECT_EQ(voice->getKindOutput(HB_SimpleBufferedVoiceCircuit::kKindHoldPedal), 5);
    EXPECT_EQ(voice->getKindOutput(HB_SimpleBufferedVoiceCircuit::kKindAlternate), 9);
    EXPECT_EQ(voice->getSharedVoiceQueue(), 1);
    EXPECT_EQ(voice->getSettleTime(), 0.f);
}

// Three conversions, each with its own limit: ranges below 19746, vibrato below 19969, pan modes
// below 20270. Revision 19968, for instance, gets the last two but keeps its ranges. Zero converts
// nothing although it lies below every limit, while negative revisions are converted like the
// oldest and also reported.
TEST(Quenta3AudioMan, StatesOfOlderRevisionsAreConverted)
{
    StandInRegistration<PitchesStandIn> pitches;
    struct Case
    {
        int32_t revision;
        bool ranges, vibrato, panModes;
    };
    const Case cases[] = {
        {19745, true, true, true},   {19746, false, true, true},   {19968, false, true, true},
        {19969, false, false, true}, {20269, false, false, true},  {20270, false, false, false},
        {0, false, false, false},    {21595, false, false, false}, {1, true, true, true},
        {-7, true, true, true},
    };
    for (const Case& c : cases)
    {
        // A new rig for each case, because a conversion rewrites parameters in place and the pan
        // modes are compared with the 0 a fresh engine starts from.
        EngineRig rig;
        for (const char* pg : {"PG1", "PG4"})
        {
            // Starting values are chosen so that a conversion shows: the ranges step turns 2 and
            // 24 into 28 and 2 and type 4 into 6, and the vibrato step turns 0 into 1.
            rig.set(pg, "PWRng+", 2.f);
            rig.set(pg, "PWRng-", 24.f);
            rig.set(pg, "TuType", 4.f);
            rig.set(pg, "DftAct", 1.f);
            rig.set(pg, "VibrAct", 0.f);
        }
        LogCapture log;
        rig.engine.receiveMessage(nullptr, HB_Message_StateSet, c.revision, nullptr);
        for (const char* pg : {"PG1", "PG4"})
        {
            EXPECT_EQ(rig.get(pg, "PWRng+"), c.ranges ? 28.f : 2.f) << c.revision;
            EXPECT_EQ(rig.get(pg, "PWRng-"), c.ranges ? 2.f : 24.f) << c.revision;
            EXPECT_EQ(rig.get(pg, "TuType"), c.ranges ? 6.f : 4.f) << c.revision;
            EXPECT_EQ(rig.get(pg, "VibrAct"), c.vibrato ? 1.f : 0.f) << c.revision;
        }
        for (const char* mode : {"Pan1Md", "Pan4Md"})
            EXPECT_EQ(rig.get("GridAmp", mode), c.panModes ? 1.f : 0.f) << c.revision;
        EXPECT_EQ(log.contains("ALERT: HB_Message_StateSet with value"), c.revision < 0) << c.revision;
    }
}

TEST(Quenta3AudioMan, ANegativeRevisionIsReportedWithACallStack)
{
    EngineRig rig;
    LogCapture log;
    rig.engine.receiveMessage(nullptr, HB_Message_StateSet, -3, nullptr);
    const std::vector<std::string> lines = log.lines();
    const auto alert =
        std::find_if(lines.begin(), lines.end(),
                     [](const std::string& l)
                     { return l.find("ALERT: HB_Message_StateSet with value -3") != std::string::npos; });
    ASSERT_NE(alert, lines.end());
    // The distance counts the alert line itself, so more than 2 means at least two further lines
    // came after it.
    EXPECT_GT(lines.end() - alert, 2); // the stack follows
}

// A bit changes in three steps that have to come in this order: the parameter is set, idle reads
// it and decides, and the next render applies the decision. Reading the bit before the render
// would show the old state.
TEST(Quenta3AudioMan, IdleKeepsTheBipolarSourceBitsCurrent)
{
    StandInRegistration<LfoStandIn> lfos;
    StandInRegistration<EnvelopeStandIn> envelopes;
    EngineRig rig;
    ASSERT_TRUE(rig.engine.isBipolarTableResolved());
    globalData& g = *rig.engine.getGlobalData();
    const int32_t lfo2 = rig.engine.findModulationSource("LFO 2");
    const int32_t env3 = rig.engine.findModulationSource("Envelope 3");
    struct Case
    {
        const char* key;
        const char* parameter;
        int32_t source;
        float value;
        bool bipolar;
    };
    // The two kinds follow different rules. An LFO is bipolar below 0.5, so 0.49 counts and 0.5
    // does not. An envelope is bipolar at 1, while 0.999 and 2 are not. The values alternate so
    // that the bit has to go both ways.
    const Case cases[] = {
        {"LFO2", "Polar", lfo2, 0.f, true},    {"LFO2", "Polar", lfo2, 1.f, false},
        {"LFO2", "Polar", lfo2, 0.49f, true},  {"LFO2", "Polar", lfo2, 0.5f, false},
        {"Env3", "Var2Typ", env3, 1.f, true},  {"Env3", "Var2Typ", env3, 0.999f, false},
        {"Env3", "Var2Typ", env3, 2.f, false},
    };
    for (const Case& c : cases)
    {
        rig.set(c.key, c.parameter, c.value);
        rig.engine.idle(50.f);
        rig.render(16); // the render applies what the idle found
        EXPECT_EQ(g.isBipolarSource(c.source), c.bipolar) << c.key << " " << c.value;
    }
    const int32_t ctrlA = rig.engine.findModulationSource("CtrlA");
    // This part runs only if the engine offers both the source and its switch; without them it is
    // passed over and the test still passes.
    if (ctrlA > 0 && rig.index("VAzad", "bCA") >= 0)
    {
        rig.set("VAzad", "bCA", 1.f);
        rig.engine.idle(50.f);
        rig.render(16); // the render applies what the idle found
        EXPECT_TRUE(g.isBipolarSource(ctrlA));
        rig.set("VAzad", "bCA", 0.f);
        rig.engine.idle(50.f);
        rig.render(16); // the render applies what the idle found
        EXPECT_FALSE(g.isBipolarSource(ctrlA));
    }
}

TEST(Quenta3AudioMan, MpePitchBendRangePreferenceReachesTheMpeModule)
{
    EngineRig rig;
    auto* mpe = dynamic_cast<HB_MPE_GlobalChannelProcessor*>(module(rig, "MPE"));
    ASSERT_NE(mpe, nullptr);
    rig.engine.setPreference("MPE Pitch Bend Range", "+/-24");
    EXPECT_EQ(mpe->bendRange.load(), 24.f);
    // 5 differs from the stored +/-24, so if either call below were taken for the real preference
    // and read it again, the value would change and show it.
    mpe->bendRange.store(5.f);
    rig.engine.preferenceChanged("MPE Pitch Bend Range Extra"); // only the exact name counts
    rig.engine.preferenceChanged(nullptr);
    EXPECT_EQ(mpe->bendRange.load(), 5.f);
    // the preferences live for the process: later tests expect the default
    rig.engine.setPreference("MPE Pitch Bend Range", "+/-48");
}

// Two routes bring foreign keys home: the adapter renames OSC1 to Osc1, which is logged, while
// OSC2 stays as it is and reaches Osc2 through the module set's alias.
TEST(Quenta3AudioMan, SiblingPresetsLoadTheirOscillatorSectionIntoOsc1)
{
    StandInRegistration<OscillatorStandIn> oscillators;
    EngineRig rig;
    HB_PresetAdapter* adapter = rig.engine.findPresetAdapter("Quentalina3");
    ASSERT_NE(adapter, nullptr);
    EXPECT_FALSE(adapter->hasDefaults());
    EXPECT_EQ(adapter->getProductCode(), 0x51334C4E);
    // Renaming works in place, so it needs a writable buffer and its size, not a string literal.
    char key[8] = "OSC2";
    adapter->renameModule(key, sizeof key);
    EXPECT_STREQ(key, "OSC2"); // left to the module set's alias

    LogCapture log;
    // The #HB line carries the name the adapter is found by, each #cm line opens a module's
    // section, and the name=value lines after it belong to that module.
    const std::string text = "#HB=Quentalina3\n#cm=OSC1\nVol=12.5\n#cm=OSC2\nVol=3\n";
    rig.engine.setStateInfo(text.c_str(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(rig.get("Osc1", "Vol"), 12.5f);
    EXPECT_EQ(rig.get("Osc2", "Vol"), 3.f);
    EXPECT_TRUE(log.contains("renamed OSC1 into Osc1"));

    // keys the engine does not know are passed over; what it knows still loads
    const std::string foreign = "#HB=Quentalina3\n#cm=NOPE7\nVol=1\n#cm=OSC1\nVolume=2\nVol=4\n#cm=\nx\n";
    // Osc1 still holds 12.5 from the first load, so 4 can only come from the line after the
    // unknown Volume. The text ends with an empty module key and a line without an equals sign,
    // which must not disturb what was loaded.
    rig.engine.setStateInfo(foreign.c_str(), static_cast<int32_t>(foreign.size()));
    EXPECT_EQ(rig.get("Osc1", "Vol"), 4.f);
}

TEST(Quenta3AudioMan, LayerMemoryEntriesCarryTheProductsNamesRangesAndValueLists)
{
    EngineRig rig;
    struct Case
    {
        const char* key;
        const char* longName;
        float maximum;
        int32_t names;
        const char* lastName;
    };
    // Where an entry has a list of names, its maximum is the count less one: 28 names give a range
    // of 0 to 27. LayMem3 has the same range without names, so a count of 0 is not an empty range.
    const Case cases[] = {
        {"LayMem1", "Main Selector", 2, 0, nullptr},     {"LayMem2", "Main Plus Editors", 27, 28, "Close"},
        {"LayMem3", "Bottom Selectors", 27, 0, nullptr}, {"LayMem4", "Plot 1", 1, 2, "Disabled"},
        {"LyMe11", "Plot 8", 1, 2, "Disabled"},          {"LyMe12", "ModMatrixSortMode", 2, 3, "Target"},
        {"LyMe14", "Modal 2 Readout", 1, 0, nullptr},    {"LyMe15", "Main Grid", 6, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const HB_parameter* p = rig.engine.findParameter("LayMem", c.key);
        ASSERT_NE(p, nullptr) << c.key;
        EXPECT_STREQ(p->longName, c.longName);
        EXPECT_EQ(p->minValue, 0.f) << c.key;
        EXPECT_EQ(p->maxValue, c.maximum) << c.key;
        EXPECT_EQ(rig.engine.getParameterValue(p->paramNumber, false), 0.f) << c.key; // clamped into range
        const char(*names)[32] = nullptr;
        EXPECT_EQ(rig.engine.getOptionNames(p->paramNumber, &names, false), c.names) << c.key;
        // Entries without a list are not indexed, as c.names - 1 would be -1.
        if (c.lastName)
        {
            EXPECT_STREQ(names[c.names - 1], c.lastName) << c.key;
        }
    }
}

TEST(Quenta3AudioMan, TheTimerServiceDrivesTheIdleWork)
{
    StandInRegistration<LfoStandIn> lfos;
    EngineRig rig;
    ASSERT_TRUE(rig.engine.isTimerRunning());
    const int32_t lfo1 = rig.engine.findModulationSource("LFO 1");
    rig.set("LFO1", "Polar", 0.f);
    EXPECT_FALSE(rig.engine.getGlobalData()->isBipolarSource(lfo1)); // not before the timer fires
    // Ticks the timers at a time 0.1 s ahead instead of waiting. The test makes no idle call
    // itself, so a changed bit proves that the timer did; the render is still needed to apply it.
    RunLoopTimers::main().tickAt(RunLoopTimers::now() + 0.1);
    rig.render(16);
    EXPECT_TRUE(rig.engine.getGlobalData()->isBipolarSource(lfo1));
}

// Voices on the worker lanes copy globalData whole while a block renders, and the idle runs on
// the main thread at any moment: the idle only decides the bipolar bits, and the words change
// at the start of the next block, never in between (a word written by the idle during a block
// was a data race with those copies).
TEST(Quenta3AudioMan, TheIdleDecidesTheBipolarBitsAndTheNextBlockWritesThem)
{
    StandInRegistration<LfoStandIn> lfos;
    EngineRig rig;
    const int32_t lfo1 = rig.engine.findModulationSource("LFO 1");
    const globalData* g = rig.engine.getGlobalData();
    rig.set("LFO1", "Polar", 0.f);
    // Copied by value, since g points at the live words and would show any change on both sides of
    // the comparison. Both words are kept so that a stray write to the other one is noticed too.
    const uint32_t before[2] = {g->voiceSources[0], g->voiceSources[1]};
    rig.engine.idle(50.f);
    EXPECT_EQ(g->voiceSources[0], before[0]);
    EXPECT_EQ(g->voiceSources[1], before[1]);
    rig.render(16);
    EXPECT_TRUE(g->isBipolarSource(lfo1));
    rig.set("LFO1", "Polar", 1.f);
    rig.engine.idle(50.f);
    // The same delay holds for clearing a bit: after idle has seen the new setting, the old bit
    // stays until the next render.
    EXPECT_TRUE(g->isBipolarSource(lfo1));
    rig.render(16);
    EXPECT_FALSE(g->isBipolarSource(lfo1));
}

// The control is held by reference and read straight after each set, with no idle or render call
// between, so the change has to reach it as part of setting the parameter. Of the states tried,
// only 0 allows the release fade; the default and 2 do not.
TEST(Quenta3AudioMan, TheGridAmpTellsTheVoiceCircuitWhetherItsDischargeIsInstant)
{
    EngineRig rig;
    HB_VoiceManager::Control& voices = rig.engine.getVoiceCircuit()->getVoiceManager();
    EXPECT_FALSE(voices.isReleaseFadeAllowed()); // default "Fast"
    rig.set("GridAmp", "Dischrg", 0.f);
    EXPECT_TRUE(voices.isReleaseFadeAllowed());
    rig.set("GridAmp", "Dischrg", 2.f);
    EXPECT_FALSE(voices.isReleaseFadeAllowed());
}

// The look-ups by module and name answer from indexes built once: every key and every parameter
// name of the product leads where a scan of the tables in order leads.
TEST(Quenta3AudioMan, LookUpsByKeyAndNameFindWhatAScanFinds)
{
    EngineRig rig;
    HB_AudioMan& engine = rig.engine;
    for (int32_t m = 0; m < engine.getNumModules(); ++m)
    {
        // A key may fill all 32 characters and then has no terminator, so its length is bounded
        // before it is copied.
        const std::string key(engine.getModuleInfo(m)->key, strnlen(engine.getModuleInfo(m)->key, 32));
        int32_t first = -1;
        // The reference is a plain scan that stops at its first hit. If two modules shared a key,
        // the index would have to answer with the lower number.
        for (int32_t k = 0; k < engine.getNumModules() && first < 0; ++k)
            if (std::strncmp(engine.getModuleInfo(k)->key, key.c_str(), 32) == 0) first = k;
        EXPECT_EQ(engine.findModuleIndex(key.c_str()), first) << key;
    }
    std::vector<const HB_parameter*> records;
    for (int32_t i = 0; i < engine.getNumInternalParameters(); ++i)
        records.push_back(engine.getParamInfo(i, false));
    // Without a floor on the count, an empty or short table would let the loop below pass having
    // checked little or nothing.
    ASSERT_GT(records.size(), 1000u);
    for (const HB_parameter* p : records)
    {
        // Records without a module are left out because the look-up being tested is asked by
        // module number.
        if (!p || p->moduleNumber < 0) continue;
        // The scan finds at least p itself, so first can be dereferenced below without a check
        // against the end. When names repeat within a module, it gives the earliest record.
        const auto first = std::find_if(records.begin(), records.end(),
                                        [p](const HB_parameter* q) {
                                            return q && q->moduleNumber == p->moduleNumber &&
                                                   std::strncmp(q->shortName, p->shortName, 32) == 0;
                                        });
        const HB_parameter* found = engine.findParameterByModuleID(p->moduleNumber, p->shortName);
        ASSERT_NE(found, nullptr) << p->longName;
        // Compares addresses: the look-up has to return that very record, not another with the
        // same name.
        EXPECT_EQ(found, *first) << p->longName;
    }
}
