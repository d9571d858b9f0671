// The engine's side of the host state: the prepare/fetch cache, what a load does around the
// reader (playing-state reset, loading option, mute and fade-in, sustain replay) and the
// guards that keep every failure inside the engine.

#include "Engine/Manager/HB_EngineMessages.h"
#include "Engine/Midi/HB_MidiEvent.h"
#include "Files/HB_SpecialFolders.h"
#include "PatchReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using patchtest::floatParam;

// Records the events a load queues.
class RecordingEngine : public enginetest::TestAudioMan
{
  public:
    // Each event is recorded before the base class handles it, so the engine still behaves as
    // usual while the test looks on. The time stamp is passed on but not kept.
    bool queueMidiEventFields(int32_t type, int32_t id, uint32_t timeStamp, float field1,
                              float field2) override
    {
        queued.push_back({type, id, field1, field2});
        return enginetest::TestAudioMan::queueMidiEventFields(type, id, timeStamp, field1, field2);
    }
    struct Event
    {
        int32_t type, id;
        float field1, field2;
    };
    std::vector<Event> queued;
    using HB_AudioMan::loadState;
};

// An engaged engine with one module, Osc1, whose single parameter Cut runs from -12 to 12 and
// starts at 0. The build callback captures this, so a rig has to stay where it was constructed.
struct ExchangeRig
{
    ExchangeRig()
    {
        engine.build = [this](enginetest::TestAudioMan& e)
        {
            // The raw pointer is kept beside the engine so that a test can hang its own onMessage
            // handler on the module and act in the middle of a load.
            module = new patchtest::PatchModule(&e, "Osc1: Oscillator 1", {floatParam("Cut", -12, 12, 0)});
            e.addModule(module);
        };
        engine.engage();
    }
    float cut() { return engine.getParameterValue(engine.findParameter("Osc1", "Cut")->paramNumber, false); }
    void setCut(float v)
    {
        engine.setParameterValue(engine.findParameter("Osc1", "Cut")->paramNumber, false, v);
    }

    RecordingEngine engine;
    patchtest::PatchModule* module = nullptr;
};

} // namespace

TEST(EngineStateExchange, PrepareThenFetchHandsOutTheCopy)
{
    ExchangeRig rig;
    LogCapture log;
    rig.setCut(2.f);
    const int32_t first = rig.engine.prepareStateInfo("Program 1");
    rig.setCut(3.f);
    const int32_t second = rig.engine.prepareStateInfo("Program 1");
    // The first prepare finds the phase at 0 and is silent. The second finds a copy still waiting,
    // logs one line and replaces that copy.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("stateInfoCachePhase not 0 during prepare"));
    // Equal lengths hold because both values of Cut print equally wide, as in 3.00. A value with
    // more digits would break this check, not the engine.
    EXPECT_EQ(first, second);

    int32_t length = 0;
    const char* copy = rig.engine.fetchStateInfo(&length);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(length, second);
    // The length leaves out the terminator, which still has to stand right behind the text.
    EXPECT_EQ(copy[length], '\0');
    const std::string text(copy, static_cast<size_t>(length));
    EXPECT_EQ(text.rfind("Program 1\n#Check=", 0), 0u) << "the prefix line comes first, then the mark";
    // "Program 1" takes indexes 0 to 8 and its line break index 9. Searching from 10 therefore
    // finds the end of the #Check line, and #HB= must open the third line.
    EXPECT_EQ(text.compare(text.find('\n', 10) + 1, 4, "#HB="), 0);
    EXPECT_NE(text.find("Cut=3.00"), std::string::npos) << "the second copy replaced the first";

    log.clear();
    int32_t again = 0;
    // A second fetch complains about the phase but returns the same pointer and length, so
    // fetching does not use up the copy.
    EXPECT_EQ(rig.engine.fetchStateInfo(&again), copy);
    EXPECT_EQ(again, length);
    EXPECT_TRUE(log.contains("stateInfoCachePhase not 1 during fetch"));
}

TEST(EngineStateExchange, FetchWithoutPrepareGivesNothing)
{
    ExchangeRig rig;
    LogCapture log;
    // Starting at -1 shows that the engine itself wrote the 0, even though it returns null.
    int32_t length = -1;
    EXPECT_EQ(rig.engine.fetchStateInfo(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(log.contains("stateInfoCachePhase not 1 during fetch"));
    EXPECT_TRUE(log.contains("stateInfoCache was empty during fetchStateInfo"));
}

TEST(EngineStateExchange, WithoutParameterManagerTheStateIsEmptyAndNothingThrows)
{
    enginetest::TestAudioMan engine; // never engaged
    LogCapture log;
    int32_t length = -1;
    const char* text = nullptr;
    EXPECT_NO_THROW(text = engine.getStateInfo(&length, 0, nullptr));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(log.contains("ParameterInterface was NULL. Cannot get state info."));
    EXPECT_NO_THROW(engine.setStateInfo("#cm=Osc1\nCut=1\n", 15, 0));
    // Stage 1 is also what a normal load leaves behind. A load that cannot read anything must not
    // leave the engine at the muted stage 0.
    EXPECT_EQ(engine.getPresetFadeStage(), 1);
}

TEST(EngineStateExchange, OptionZeroAsksTheRenderToResetThePlayingStateAndIsSeenAsTheLoadingOption)
{
    for (int32_t option : {0, 1})
    {
        ExchangeRig rig;
        std::vector<int32_t> resets;
        int32_t loadingSeen = -1, stageSeen = -1;
        float gainSeen = -1.f;
        rig.module->onMessage = [&](HB_AOMessage message, int32_t value)
        {
            if (message == HB_Message_ResetPlayState) resets.push_back(value);
            // This message arrives while the load is still running, which makes it the place to
            // sample the loading option and the mute. Once setStateInfo returns, both have
            // changed.
            if (message == HB_Message_StateSet && value == 0)
            {
                loadingSeen = rig.engine.isLoadingState();
                stageSeen = rig.engine.getPresetFadeStage();
                gainSeen = rig.engine.getPresetFadeGain();
            }
        };
        const std::string text = "#cm=Osc1\nCut=4\n";
        rig.engine.setStateInfo(text.data(), static_cast<int32_t>(text.size()), option);
        // the play state is the render's, which may be running: its next block resets it
        EXPECT_TRUE(resets.empty()) << option;
        EXPECT_EQ(rig.engine.isVoiceResetRequested(), option == 0) << option;
        // With option 0 the loading state reads 0 during the load, just as it does afterwards. A 0
        // from isLoadingState therefore does not prove that no load is running.
        EXPECT_EQ(loadingSeen, option);
        EXPECT_EQ(stageSeen, 0) << "the render is muted while the reader runs";
        EXPECT_EQ(gainSeen, 0.f);
        EXPECT_EQ(rig.engine.isLoadingState(), 0);
        EXPECT_EQ(rig.engine.getPresetFadeStage(), 1) << "the fade-in starts after the load";
        EXPECT_FLOAT_EQ(rig.cut(), 4.f);
    }
}

TEST(EngineStateExchange, SustainPedalsAreReplayedAfterALoad)
{
    ExchangeRig rig;
    // Controller 64 is the MIDI sustain pedal. It goes down on channels 3 and 9, with two
    // different values.
    rig.engine.processMidiLearn(3, 64, 127, 0);
    rig.engine.processMidiLearn(9, 64, 100, 0);
    // The pedal presses may have queued events of their own, so the list is emptied to leave just
    // what the load adds.
    rig.engine.queued.clear();
    ASSERT_TRUE(rig.engine.setStateInfo("#cm=Osc1\nCut=4\n", 15, 1));
    std::vector<RecordingEngine::Event> pedals;
    for (const RecordingEngine::Event& e : rig.engine.queued)
        if (e.type == kMidiEventSustain) pedals.push_back(e);
    // Every channel gets an event, including the fourteen whose pedal was never touched. Those are
    // sent 0.
    ASSERT_EQ(pedals.size(), 16u);
    for (int32_t c = 0; c < 16; ++c)
    {
        EXPECT_EQ(pedals[static_cast<size_t>(c)].id, c);
        EXPECT_EQ(pedals[static_cast<size_t>(c)].field1, 64.f);
        // Channel 9 was pressed with 100 but comes back as 127: the replay carries pedal down or
        // up, not the value received.
        EXPECT_EQ(pedals[static_cast<size_t>(c)].field2, c == 3 || c == 9 ? 127.f : 0.f) << c;
    }
}

TEST(EngineStateExchange, EmptyOrMissingDataIsRefusedAndReadsNothing)
{
    ExchangeRig rig;
    rig.setCut(5.f);
    int32_t loads = 0;
    rig.module->onMessage = [&](HB_AOMessage message, int32_t value)
    {
        if (message == HB_Message_StateSet && value == 0) ++loads;
    };
    // A plain char array has no zero at its end, unlike a string literal, so the 15 bytes given by
    // sizeof are all there is to read.
    const char unterminated[] = {'#', 'c', 'm', '=', 'O', 's', 'c', '1', '\n', 'C', 'u', 't', '=', '1', '\n'};
    // The stage is compared with its value before the calls, so the check does not depend on where
    // a fresh engine stands in its fade.
    const int32_t stage = rig.engine.getPresetFadeStage();
    EXPECT_FALSE(rig.engine.setStateInfo(unterminated, 0, 0)); // length 0: nothing of the data is read
    EXPECT_FALSE(rig.engine.setStateInfo(nullptr, 20, 0));
    EXPECT_FALSE(rig.engine.setStateInfo(unterminated, -4, 0));
    EXPECT_EQ(loads, 0) << "nothing was read";
    EXPECT_EQ(rig.engine.getPresetFadeStage(), stage) << "nor muted";
    EXPECT_FLOAT_EQ(rig.cut(), 5.f);
    // no terminator: the engine adds it
    EXPECT_TRUE(rig.engine.setStateInfo(unterminated, sizeof(unterminated), 0));
    EXPECT_FLOAT_EQ(rig.cut(), 1.f);
}

TEST(EngineStateExchange, ALoadDuringALoadIsReportedAndBothFinish)
{
    ExchangeRig rig;
    LogCapture log;
    // The inner load sends the same message again. Without this flag the handler would start loads
    // without end.
    bool nested = false;
    rig.module->onMessage = [&](HB_AOMessage message, int32_t value)
    {
        if (message != HB_Message_StateSet || value != 0 || nested) return;
        nested = true;
        rig.engine.setStateInfo("#cm=Osc1\nCut=2\n", 15, 1);
    };
    // The outer text names Osc1 but gives no Cut, so the 2 written by the nested load must still
    // be there when the outer load finishes.
    rig.engine.setStateInfo("#defaults=no\n#cm=Osc1\n", 22, 1);
    EXPECT_TRUE(log.contains("ALERT: setStateInfo interrupts setStateInfo"));
    EXPECT_FLOAT_EQ(rig.cut(), 2.f);
    EXPECT_EQ(rig.engine.getPresetFadeStage(), 1);
}

TEST(EngineStateExchange, ResetStateReappliesTheCurrentState)
{
    ExchangeRig rig;
    // The value differs from the default 0, so reapplying the state can be told apart from falling
    // back to defaults.
    rig.setCut(-3.5f);
    rig.engine.resetState();
    EXPECT_FLOAT_EQ(rig.cut(), -3.5f);
    LogCapture log;
    rig.engine.importStateInfo();
    EXPECT_TRUE(log.contains("Call to deprecated method HB_AudioMan::importStateInfo()"));
}

TEST(EngineStateExchange, AFailedReadReturnsToTheGivenStateOrElseToTheStateBeforeTheLoad)
{
    const std::string returnTo = "#cm=Osc1\nCut=-2\n";
    const struct
    {
        const char* name;
        // An empty vector selects the fallback, the state the engine had before the load.
        std::vector<char> returnTo;
        float cut; // after the failed load, from 5
    } cases[] = {
        {"the given text", std::vector<char>(returnTo.begin(), returnTo.end() + 1), -2.f},
        {"none given: the state before the load", {}, 5.f},
    };
    for (const auto& c : cases)
    {
        ExchangeRig rig;
        // 5 differs from the default 0, from the 9 being loaded and from the -2 to return to, so
        // the final value tells which state won.
        rig.setCut(5.f);
        bool failed = false;
        rig.module->onMessage = [&](HB_AOMessage message, int32_t value)
        {
            if (message != HB_Message_StateSet || value != 0 || failed) return;
            failed = true; // the first read fails part way, the one returning succeeds
            // The exception leaves a module's handler in the middle of the read. loadState has to
            // catch it, restore the state and report the failure by returning false.
            throw std::runtime_error("read failed");
        };
        LogCapture log;
        EXPECT_FALSE(rig.engine.loadState("#cm=Osc1\nCut=9\n", 15, 0, c.returnTo)) << c.name;
        EXPECT_TRUE(log.contains("the read failed, the previous state returns")) << c.name;
        EXPECT_FLOAT_EQ(rig.cut(), c.cut) << c.name;
    }
}

TEST(EngineStateExchange, DirectivesCountOnlyInTheDefaultPresetAtStartUp)
{
    TempFolder temp;
    // The user folders point into the temporary folder while this object lives, so the default.vqp
    // written below does not touch the presets of whoever runs the test.
    ScopedXdgFolders xdg(temp.path());
    const HB_ProcessDescription description; // maker and main of the engine; the product is "Quenta3"
    const HB_OptionalPath presets = SFindDirectory(kFolderPresets, kDomainUser, description.manufacturer,
                                                   description.main, "Quenta3", kCreateMissing);
    ASSERT_TRUE(presets);
    // The stream is a temporary that closes at the end of this statement. The file is thus
    // complete before the engine below is built, which is when the directives are read.
    std::ofstream(*presets / "default.vqp") << "!EDITOR_WIDTH=1234\n!PRINT_PUBLIC_PARAMS=YES\n";

    patchtest::PatchEngine pe([](enginetest::TestAudioMan&) {});
    // Override 7 holds the editor width and override 2 the print flag, where YES reads as 1.
    EXPECT_EQ(pe.engine.getOverride(7), 1234);
    EXPECT_EQ(pe.engine.getOverride(2), 1);
    const std::string preset = "!EDITOR_WIDTH=99\n";
    pe.engine.setStateInfo(preset.data(), static_cast<int32_t>(preset.size()), 0);
    EXPECT_EQ(pe.engine.getOverride(7), 1234) << "a preset loaded later is not obeyed";
}

// The editor keeps its patch-wire layout in two texts of the core module: they go out with the
// state and come back with it, as written.
TEST(EngineStateExchange, TheWireTextsTravelWithTheState)
{
    // the editor finds them by their long names
    const std::pair<const char*, std::string> texts[] = {{"WireSequence", "a0B>x9z:c1C>a0B:"},
                                                        {"WireColorMap", "a0B>1:c1C>4:x9z>0"}};
    // Walks the parameters by index and skips those without info. The result is null if no long
    // name matches.
    const auto byLongName = [](RecordingEngine& engine, const char* name) -> const HB_parameter*
    {
        for (int32_t i = 0; i < engine.getNumParameters(); ++i)
            if (const HB_parameter* p = engine.getParamInfo(i, false); p && std::strcmp(p->longName, name) == 0)
                return p;
        return nullptr;
    };
    const auto wireText = [&byLongName](RecordingEngine& engine, const char* name) -> std::string
    {
        const HB_parameter* p = byLongName(engine, name);
        // A missing parameter yields a text that matches neither the empty start value nor a wire
        // text, so the comparison fails with a readable reason instead of following a null
        // pointer.
        if (!p) return "(no parameter)";
        // The kind sits in the low 16 bits. The mask drops whatever flags are set above them.
        EXPECT_EQ(p->type & 0xFFFF, 0x604u) << name << " is a complex text";
        return static_cast<const char*>(engine.getParameterValueComplex(p->paramNumber));
    };
    ExchangeRig saved;
    for (const auto& [name, text] : texts)
    {
        const HB_parameter* p = byLongName(saved.engine, name);
        ASSERT_NE(p, nullptr) << name;
        // The size passed counts the terminator: the 16 characters of the WireSequence text are
        // sent as 17 bytes.
        saved.engine.setParameterValueComplex(p->paramNumber, text.c_str(), static_cast<int32_t>(text.size() + 1));
    }
    const int32_t length = saved.engine.prepareStateInfo("Program 1");
    int32_t fetched = 0;
    // The text belongs to the saved engine, so that rig has to outlive the load into the second
    // one.
    const char* state = saved.engine.fetchStateInfo(&fetched);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(fetched, length);

    // A second engine that never saw the texts proves that they came through the state and were
    // not simply left in place.
    ExchangeRig loaded;
    for (const auto& [name, text] : texts)
        EXPECT_EQ(wireText(loaded.engine, name), "") << name << " starts empty";
    ASSERT_TRUE(loaded.engine.setStateInfo(state, fetched, 0));
    for (const auto& [name, text] : texts)
        EXPECT_EQ(wireText(loaded.engine, name), text) << name;
}
