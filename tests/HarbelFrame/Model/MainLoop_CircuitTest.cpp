// The main loop circuit as the root of the module tree: its parameters and memory, the labels of
// its modulation sources, its messages, the randomizer and how it runs the collected modules.

#include "Model/HB_MainLoopCircuit.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_ModulationMatrix.h"
#include "Model/MainLoopTestRig.h"
#include "Patch/HB_ModSourceName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using mainlooptest::MainLoopRig;
using moduletest::TestModule;

namespace
{

// Passed as a TestModule flag, this gives the child an Active switch, which the circuit then lists
// as a parameter of its own: the first such child appears at index 3, behind the loop's three own
// parameters.
constexpr uint32_t kActiveSwitchFlag = 0x1000000;

// An object of class bit 1 that records what reaches it.
class Listener : public HB_Object
{
  public:
    explicit Listener(HB_ObjectHost* host)
    {
        // The class bit is set before the host learns of the object, because the relay test
        // expects a broadcast addressed to class bit 1 to arrive here.
        mClassFlags = 0x1;
        setHost(host);
    }
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        // Other messages pass through unrecorded, so the size of the list counts relays and
        // nothing else.
        if (message == HB_MainLoopCircuit::kMessageRelay) received.push_back({message, value, data});
        HB_Object::receiveMessage(sender, message, value, data);
    }
    struct Received
    {
        HB_AOMessage message;
        int32_t value;
        void* data;
    };
    std::vector<Received> received;
};

// GoogleTest builds a new fixture for each test, so each one has its own engine and tree. The
// fixture does not engage the rig: tests add their children first, and some check the state before
// there is any memory.
class MainLoopCircuit : public ::testing::Test
{
  protected:
    // A child module; it owns nothing the rig has to free: the tree deletes it.
    TestModule* addModule(const char* name, uint32_t flags = 0, int32_t outputs = 0)
    {
        auto* module = new TestModule(&rig.engine, name, 64, 16, flags, 2, outputs);
        // This has to happen before engage(), which sizes the memory block, numbers the modules
        // and builds the module table from the tree as it stands then.
        rig.add(module);
        return module;
    }

    MainLoopRig rig;
};

// ---------------------------------------------------------------------------------------------
// Properties, parameters and memory

TEST_F(MainLoopCircuit, DeclaresItselfAsACircuitWithSixControllerSources)
{
    HB_MainLoopCircuit& loop = *rig.loop;
    EXPECT_STREQ(loop.getName(), "main: Main Output");
    // Both bits of 0x20004 must be set; other class bits may be set as well without failing the
    // test.
    EXPECT_EQ(loop.getClassFlags() & 0x20004u, 0x20004u);
    EXPECT_EQ(loop.getNumParameters(), 3);
    EXPECT_EQ(loop.getNumOwnParameters(), 3);
    EXPECT_EQ(loop.getNumChannels(), MainLoopRig::kChannels);
    EXPECT_EQ(loop.getNumModulationOutputs(), 6);
    EXPECT_EQ(loop.getNumModulationSections(), 6);
    EXPECT_EQ(loop.getChannelBase(), 0);
    ASSERT_NE(loop.getParaModList(), nullptr);
    EXPECT_EQ(loop.getParaModList()->lastPurgeTime, 0u);
    EXPECT_TRUE(loop.getParaModList()->modulators.empty());
    EXPECT_EQ(loop.getParaModList()->voiceManager, nullptr);
    EXPECT_EQ(loop.getOutputLevel(), 0.f); // until the defaults are applied
}

TEST_F(MainLoopCircuit, OwnParametersComeBeforeTheCircuits)
{
    struct Row
    {
        const char* shortName;
        const char* longName;
        uint32_t type;
        float minimum, maximum, defaultValue;
        uint32_t flags;
    };
    // The rows are in index order, 0 to 2, as getParamInfo() is asked for them below.
    const Row rows[] = {{"CcOp", "Output", k_float, 0.f, 200.f, 100.f, 0x7},
                        {"RnDm", "Random", k_float, 0.f, 100.f, 10.f, 0x403},
                        {"RnDmB", "Randomize", k_int, 0.f, 1.f, 0.f, 0x2480}};
    addModule("Osc1: Oscillator 1", kActiveSwitchFlag);
    // Three own parameters plus one Active switch make 4, and the count already holds before
    // engage().
    ASSERT_EQ(rig.loop->getNumParameters(), 4);
    for (int32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const HB_parameter* info = rig.loop->getParamInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, rows[i].shortName);
        EXPECT_STREQ(info->longName, rows[i].longName);
        EXPECT_EQ(info->type, rows[i].type);
        EXPECT_EQ(info->unit, kUnitGeneric);
        EXPECT_EQ(info->minValue, rows[i].minimum);
        EXPECT_EQ(info->maxValue, rows[i].maximum);
        EXPECT_EQ(info->defaultValue, rows[i].defaultValue);
        EXPECT_EQ(info->flags, rows[i].flags);
        // Randomize has no option names either, although it is an integer from 0 to 1 like a
        // switch.
        EXPECT_EQ(rig.loop->getOptionNames(i, nullptr), 0);
    }
    rig.engage();
    // index 3 is the circuit's first: the Active switch of the child
    const HB_parameter* active = rig.loop->getParamInfo(3);
    ASSERT_NE(active, nullptr);
    EXPECT_STREQ(active->longName, "Active #Osc1");
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.loop->getOptionNames(3, &names), 2);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[1], "On");
    // Index 3 less the three own parameters is switch 0, and its storage is the state field in the
    // data header, which exists only once engage() has assigned the memory.
    EXPECT_EQ(rig.loop->getParameterPointer(3), &rig.loop->getDataHeader()->activeSwitches[0].state);
    // Index 4 is the first one past the end here. The names pointer still holds the table from
    // index 3 at this point, so the check for null shows that a refused call also clears it.
    for (int32_t bad : {-1, 4, 1000})
    {
        EXPECT_EQ(rig.loop->getParamInfo(bad), nullptr) << bad;
        EXPECT_EQ(rig.loop->getParameterPointer(bad), nullptr) << bad;
        EXPECT_EQ(rig.loop->getOptionNames(bad, &names), 0) << bad;
        EXPECT_EQ(names, nullptr);
    }
}

TEST_F(MainLoopCircuit, ParameterStorageIsTheOutputFieldAndTheOwnData)
{
    // The random amount lives in the data block, and a tree that has not been engaged has none.
    EXPECT_EQ(rig.loop->getParameterPointer(HB_MainLoopCircuit::kParamRandom), nullptr); // no memory yet
    rig.engage();
    *static_cast<float*>(rig.loop->getParameterPointer(HB_MainLoopCircuit::kParamOutput)) = 150.f;
    EXPECT_EQ(rig.loop->getOutputLevel(), 150.f);

    auto* circuitPart = static_cast<uint8_t*>(rig.loop->getDataBlock());
    // The circuit part without children takes 360 bytes, and the own data starts at the next
    // multiple of 16: (360 + 15) / 16 * 16 = 368.
    auto* own = reinterpret_cast<HB_MainLoopCircuit::OwnData*>(circuitPart + (360 + 15) / 16 * 16);
    EXPECT_EQ(rig.loop->getParameterPointer(HB_MainLoopCircuit::kParamRandom), &own->randomValue);
    EXPECT_EQ(rig.loop->getParameterPointer(HB_MainLoopCircuit::kParamRandomize), &own->randomize);
    // The first source is kept in the own data too and must agree with the numbers given out
    // during engage().
    EXPECT_EQ(own->firstSource, rig.loop->getFirstModulationSection());
    EXPECT_EQ(rig.loop->getFirstModulationSection(), rig.loop->getFirstModulationOutput());
    EXPECT_EQ(rig.loop->getParameterValue(HB_MainLoopCircuit::kParamOutput), 150.f);
}

TEST_F(MainLoopCircuit, MemorySizesAddTheControllerStateAndTheOwnData)
{
    addModule("Osc1: Oscillator 1");
    EXPECT_EQ(rig.loop->getVoiceDataSize(), 32 + 72);
    // One child raises the circuit part from 360 to 460 bytes. Rounded up to 16 that is 464, and
    // the 12 bytes of own data make 476.
    EXPECT_EQ(rig.loop->getDataSize(), (360 + 100 + 15) / 16 * 16 + 12);
    rig.engage();
    // the children's voice data begins after the controller state
    auto* voice = static_cast<uint8_t*>(rig.loop->getVoiceData(0));
    auto* child = static_cast<uint8_t*>(rig.loop->getRecord(0)->voiceData);
    // This is a lower bound, since alignment may put padding between the 104 bytes of the loop and
    // the first child.
    EXPECT_GE(child - voice, 32 + 72);
}

// ---------------------------------------------------------------------------------------------
// Modulation source labels

TEST_F(MainLoopCircuit, LabelsNameTheSixControllersAndMarkBipolarControls)
{
    // the core module holds the polarity switches; the engine answers their values
    auto* core = addModule("VAzad: Core");
    const char* switches[] = {"bCA", "bCB", "bCC", "bCD"};
    // These four parameters replace the child's first ones; their short names are what ties each
    // switch to one of the controls A to D.
    for (int32_t i = 0; i < 4; ++i)
        core->mInfos[static_cast<size_t>(i)] =
            HB_parameter(switches[i], "Control Bipolar", kUnitGeneric).withIntRange(0, 1, 0);
    rig.engage();
    // This has to follow engage(), because the module ID is given out by the numbering there.
    // params and values are parallel lists: entry i of one belongs to entry i of the other.
    for (int32_t i = 0; i < 4; ++i)
    {
        HB_parameter info = core->mInfos[static_cast<size_t>(i)];
        info.moduleNumber = core->getModuleID();
        info.moduleParamNumber = i;
        rig.engine.params.push_back(info);
        rig.engine.values.push_back(i == 2 ? 1.f : 0.f); // Control C Bipolar on
    }

    // engage() starts the source count at 1, and labels are indexed by the global source number,
    // not by the loop's own 0 to 5.
    std::vector<HB_ModSourceName> labels(static_cast<size_t>(rig.engine.globals.modSourceCount) + 1);
    rig.engine.broadcastMessage(0, HB_Message_ModSourceLabels, 0, labels.data());
    struct Expected
    {
        const char* label;
        uint32_t kind;
    };
    // The low half tells the polarity, 0xA for unipolar and 0xB for bipolar. Control C therefore
    // differs from A, B and D by its last digit, while the pitch wheel is bipolar without any
    // switch.
    const Expected expected[] = {{"ModWhl", 0x0006000A}, {"PitchW", 0x0005000B}, {"CtrlA", 0x0007000A},
                                 {"CtrlB", 0x0007000A},  {"CtrlC", 0x0007000B},  {"CtrlD", 0x0007000A}};
    const int32_t first = rig.loop->getFirstModulationOutput();
    for (int32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const HB_ModSourceName& label = labels[static_cast<size_t>(first + i)];
        EXPECT_STREQ(label.label, expected[i].label);
        EXPECT_EQ(label.flags, expected[i].kind);
        EXPECT_EQ(label.valueCount, 1);
    }
}

TEST_F(MainLoopCircuit, AnyOtherLabelNamesTheModuleAndIndex)
{
    // Six is the first index past the controllers and -1 lies before them; both take the general
    // form, name and index.
    for (int32_t output : {6, -1})
    {
        HB_ModSourceName label{};
        std::memset(label.label, 'x', sizeof(label.label));
        rig.loop->getModulationSourceLabel(output, &label);
        // The buffer was filled with 'x' beforehand, so this comparison also fails if the text is
        // written without its terminator.
        EXPECT_EQ(std::string(label.label), "main: Main Output " + std::to_string(output));
        EXPECT_EQ(label.flags, 0x000A0000u);
        EXPECT_EQ(label.valueCount, 1);
    }
    // without a core module every control is unipolar
    HB_ModSourceName label{};
    // No child was added to this rig, so there is no switch to ask for the polarity.
    rig.loop->getModulationSourceLabel(HB_MainLoopCircuit::kControlB, &label);
    EXPECT_EQ(label.flags, 0x0007000Au);
    // A null label has to be ignored; reaching the end of the test is the check.
    rig.loop->getModulationSourceLabel(0, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST_F(MainLoopCircuit, ResetClearsTheControllersTheirRowsAndValues)
{
    rig.engage();
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    // All six controllers get a target, so that clearing just some of them would show.
    for (int32_t type : {5, 4, 18, 19, 20, 21})
        rig.event(type, 0.5f);
    rig.render(0, 2); // half way
    rig.message(HB_Message_ResetPlayState, 0);
    // Reset has to clear both places a controller shows up in: the published value and all 16
    // entries of its row, not just the eight that the two-tick span wrote.
    for (int32_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.sourceValue(i), 0.f);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(rig.values(i)[k], 0.f);
    }
    rig.render(); // the targets are gone too
    // With smoothing off, a target of 0.5 that survived the reset would be reached in full at
    // index 15 of this sub-block.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(rig.values(i)[15], 0.f) << i;
}

TEST_F(MainLoopCircuit, PolarityMessageConvertsOneControlBothWays)
{
    rig.engage();
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    rig.event(20, 0.75f); // control C
    rig.event(21, 0.75f); // control D
    rig.render();
    // The lowest bit of the value is the new polarity and the rest picks the control: 5 is 2 * 2 +
    // 1, so control 2, which is C, becomes bipolar.
    rig.message(HB_Message_ControllerPolarity, 5); // C to bipolar
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kControlC), 0.5f);
    EXPECT_EQ(rig.values(HB_MainLoopCircuit::kControlC)[15], 0.5f);
    // The control values already in the row are converted too, by (v - 0.5) * 2. The first step of
    // the ramp, 0.75 / 16 = 0.046875, becomes -0.90625.
    EXPECT_EQ(rig.values(HB_MainLoopCircuit::kControlC)[0], (0.75f / 16.f - 0.5f) * 2.f);
    // Control D holds the same 0.75 but was not addressed, so it keeps its value.
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kControlD), 0.75f);
    rig.render(); // the target moved with it
    // Had the target stayed at 0.75, the controller would ramp away from 0.5 again and the first
    // value would be 0.5 + 0.25 / 16 = 0.515625.
    EXPECT_EQ(rig.values(HB_MainLoopCircuit::kControlC)[0], 0.5f);

    rig.message(HB_Message_ControllerPolarity, 4); // back to unipolar
    // The way back is v * 0.5 + 0.5, so 0.5 gives 0.75 again.
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kControlC), 0.75f);
    rig.render();
    EXPECT_EQ(rig.values(HB_MainLoopCircuit::kControlC)[15], 0.75f);
}

TEST_F(MainLoopCircuit, PolarityConversionClampsAndAnyValueSelectsAControl)
{
    rig.engage();
    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    rig.event(18, 0.1f);
    rig.render();
    rig.message(HB_Message_ControllerPolarity, 1); // A to bipolar
    // (0.1 - 0.5) * 2 = -0.8; the comparison allows for rounding because 0.1 has no exact float.
    EXPECT_FLOAT_EQ(rig.sourceValue(HB_MainLoopCircuit::kControlA), -0.8f);
    rig.event(18, -1.f);
    rig.render();
    rig.message(HB_Message_ControllerPolarity, 0);
    // The lower end of the bipolar range maps to the lower end of the unipolar one: -1 * 0.5 + 0.5
    // = 0.
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kControlA), 0.f);
    rig.event(18, 3.f);
    rig.render();
    rig.message(HB_Message_ControllerPolarity, 1);
    // The formula alone would give (3 - 0.5) * 2 = 5; the result is held at 1.
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kControlA), 1.f);
    // out of range values still address one of the four controls
    for (int32_t value : {-1, 1000, 0x7FFFFFFF})
        rig.message(HB_Message_ControllerPolarity, value);
    // A stray conversion of either wheel would show, since 0 turns into -1 in one direction and
    // into 0.5 in the other.
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 0.f);
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kPitchWheel), 0.f);
}

TEST_F(MainLoopCircuit, MessagesAndEventsBeforeEngageChangeNothing)
{
    // The controller state lives in voice memory that engage() has yet to assign, so the event has
    // no place to be kept, and it must not turn up later.
    rig.event(5, 1.f);
    rig.message(HB_Message_ResetPlayState, 0);
    rig.message(HB_Message_ControllerPolarity, 5);
    rig.engage();
    rig.render();
    EXPECT_EQ(rig.sourceValue(HB_MainLoopCircuit::kModWheel), 0.f);
}

TEST_F(MainLoopCircuit, RelayMessageIsRebroadcastWithValue69ToClassBitOne)
{
    // The listener is a local while the rig is a member of the fixture, so the listener is gone
    // before the engine and host it was registered with.
    Listener listener(rig.engine.getHost());
    int payload = 0;
    // Only the value 1 asks for a relay; 0 and 2 stand for the values on either side of it.
    rig.message(HB_MainLoopCircuit::kMessageRelay, 0, &payload);
    rig.message(HB_MainLoopCircuit::kMessageRelay, 2, &payload);
    EXPECT_TRUE(listener.received.empty());
    rig.message(HB_MainLoopCircuit::kMessageRelay, 1, &payload);
    ASSERT_EQ(listener.received.size(), 1u);
    // The value is replaced by 69 on the way, while the data pointer is handed on as it came.
    EXPECT_EQ(listener.received[0].value, 69);
    EXPECT_EQ(listener.received[0].data, &payload);
}

// ---------------------------------------------------------------------------------------------
// Parameter changes

class MainLoopRandomizer : public MainLoopCircuit
{
  protected:
    void SetUp() override
    {
        osc = addModule("Osc1: Oscillator 1");
        rig.engage();
        // The engine gets a copy of the child's first parameter, stamped with the module ID that
        // engage() has just given out. It is the only entry, so a randomizer run can set index 0
        // and nothing else.
        HB_parameter info = osc->mInfos[0];
        info.moduleNumber = osc->getModuleID();
        info.moduleParamNumber = 0;
        rig.engine.params.push_back(info);
        rig.engine.values.push_back(50.f);
    }
    // The place is written in the type it is stored in: Randomize is an integer, the other two are
    // floats. Storing 1.f through a float pointer would leave 0x3F800000 in the integer.
    void setOwn(int32_t index, float value)
    {
        void* place = rig.loop->getParameterPointer(index);
        if (index == HB_MainLoopCircuit::kParamRandomize)
            *static_cast<int32_t*>(place) = static_cast<int32_t>(value);
        else
            *static_cast<float*>(place) = value;
    }
    // Reports a change the way the host does and returns what was logged meanwhile. The values
    // passed are 0 throughout, so the reaction depends on what setOwn() stored before.
    std::string change(int32_t index)
    {
        LogCapture log;
        float value = 0.f;
        rig.loop->parameterChanged(&index, &value, &value);
        return log.text();
    }

    TestModule* osc = nullptr;
};

TEST_F(MainLoopRandomizer, SettingRandomizeRandomizesTheTreeByTheRandomAmount)
{
    setOwn(HB_MainLoopCircuit::kParamRandom, 0.f);
    setOwn(HB_MainLoopCircuit::kParamRandomize, 1.f);
    EXPECT_EQ(change(HB_MainLoopCircuit::kParamRandomize), "randomizing...\n");
    // One entry in sets is one parameter written through the engine, as a pair of index and value.
    // A run with amount 0 still writes, but writes the 50 it found.
    ASSERT_EQ(rig.engine.sets.size(), 1u);
    EXPECT_EQ(rig.engine.sets[0].first, 0);
    EXPECT_EQ(rig.engine.sets[0].second, 50.f); // an amount of 0 keeps the value

    setOwn(HB_MainLoopCircuit::kParamRandom, 100.f);
    // Randomize is not stored again: it still holds 1 from the first run, so reporting the change
    // is enough for a second one.
    change(HB_MainLoopCircuit::kParamRandomize);
    ASSERT_EQ(rig.engine.sets.size(), 2u);
    EXPECT_NE(rig.engine.sets[1].second, 50.f);
    // The upper end is exclusive: even the full amount must stay below 100.
    EXPECT_GE(rig.engine.sets[1].second, 0.f);
    EXPECT_LT(rig.engine.sets[1].second, 100.f);
}

TEST_F(MainLoopRandomizer, OtherOwnChangesAndRandomizeOffDoNothing)
{
    setOwn(HB_MainLoopCircuit::kParamRandom, 100.f);
    setOwn(HB_MainLoopCircuit::kParamRandomize, 0.f);
    // The index -7 belongs to no parameter and has to be passed over like the harmless ones.
    for (int32_t index :
         {int32_t{HB_MainLoopCircuit::kParamRandomize}, int32_t{HB_MainLoopCircuit::kParamOutput},
          int32_t{HB_MainLoopCircuit::kParamRandom}, int32_t{-7}})
        EXPECT_EQ(change(index), "") << index;
    EXPECT_TRUE(rig.engine.sets.empty());
    // A null index must be noticed before it is read.
    rig.loop->parameterChanged(nullptr, nullptr, nullptr);
}

TEST_F(MainLoopCircuit, ChangesFromIndexThreeOnAreTheCircuitsSwitches)
{
    addModule("Osc1: Oscillator 1", kActiveSwitchFlag);
    rig.engage();
    circuitModule* record = rig.loop->getRecord(0);
    ASSERT_NE(record, nullptr);
    // The bit has to be set beforehand, or the check that switching off clears it would prove
    // nothing.
    ASSERT_NE(record->switches & circuitModule::kProcessBit, 0u);
    *static_cast<int32_t*>(rig.loop->getParameterPointer(3)) = 0;
    int32_t index = 3;
    rig.loop->parameterChanged(&index, nullptr, nullptr);
    // Switching off takes the module out of regular processing and marks it as fading in the same
    // step, so that it can still run while it fades out.
    EXPECT_EQ(record->switches & circuitModule::kProcessBit, 0u);
    EXPECT_EQ(record->fading, 1);
}

// ---------------------------------------------------------------------------------------------
// Running the collected modules

TEST_F(MainLoopCircuit, RunsOnlyCollectedModulesWithTheRootsChannelsAndTable)
{
    TestModule* first = addModule("Osc1: Oscillator 1");
    TestModule* second = addModule("Osc2: Oscillator 2");
    rig.engage();
    rig.render();
    // Being engaged is not enough: the loop runs the list that collect() builds.
    EXPECT_EQ(first->calls, 0); // nothing collected yet

    static const uint8_t table[4] = {1, 2, 3, 4};
    rig.record.engineTable = table;
    // Six differs from the 16 channels the loop was built with, so the children can have this
    // number only from the root's record.
    rig.record.numChannels = 6;
    rig.collect();
    rig.render(1, 2);
    for (TestModule* module : {first, second})
    {
        EXPECT_EQ(module->calls, 1);
        // The children receive the span unchanged, in ticks.
        EXPECT_EQ(module->lastStart, 1);
        EXPECT_EQ(module->lastCount, 2);
    }
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(rig.loop->getRecord(i)->engineTable, table);
        EXPECT_EQ(rig.loop->getRecord(i)->numChannels, 6);
    }
    // The loop keeps the current span at the start of its voice data, count before start, which is
    // the reverse of the argument order of the process function.
    const auto* voice = static_cast<const int32_t*>(rig.loop->getVoiceData(0));
    EXPECT_EQ(voice[0], 2); // count
    EXPECT_EQ(voice[1], 1); // start
}

TEST_F(MainLoopCircuit, ActiveModulesRunThroughTheModulationPass)
{
    TestModule* module = addModule("Osc1: Oscillator 1");
    rig.engage();
    module->setStored(0, 5.f);
    // A module with a use count takes the modulation pass even if no processor writes to it in
    // this test.
    module->changeUseCount(true); // a processor targets it
    rig.collect();
    rig.render();
    EXPECT_EQ(module->calls, 1);
    EXPECT_NE(module->seenBlock, module->getDataBlock()); // a modulated copy
    // The copy is in place only during the call: afterwards the record points to the module's
    // stored block again.
    EXPECT_EQ(rig.loop->getRecord(0)->dataBlock, module->getDataBlock());
}

// An engine that finds the modules a parameter names, as a processor's target needs.
class TargetEngine : public moduletest::TestEngine
{
  public:
    // The table is empty until engage() fills it, so any index before that, like one out of range
    // later, gives null.
    HB_AudioObject* getModule(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(moduleTable.size())
                   ? moduleTable[static_cast<size_t>(index)]
                   : nullptr;
    }
};

// A switched-off matrix slot rests: its target runs on its stored block. A whole number stored into
// the slot counts a routing change, and the next sub-block runs the target with the slot's pass,
// before any collection.
TEST(MainLoopResting, ASlotSwitchedOnWakesItsTargetAtTheNextSubBlock)
{
    mainlooptest::BasicMainLoopRig<TargetEngine> rig;
    auto* module = new TestModule(&rig.engine, "Osc1: Oscillator 1", 64, 16, 0, 2, 0);
    rig.add(module);
    auto* matrix = new HB_ModMatrix(&rig.engine, "MM1: ModMatrix 1", nullptr, 1, false);
    rig.add(matrix);
    rig.engage();
    HB_parameter target("P", "Level", k_float, kUnitGeneric, 0.f, 100.f, 0.f);
    target.flags |= kParamFlagMidiLearnable;
    // The target can be described only after engage(), when the module has its ID.
    target.moduleNumber = module->getModuleID();
    target.moduleParamNumber = 0;
    // Entry 0 is a placeholder, so the destination 1 stored below selects the target.
    rig.engine.params = {HB_parameter("none", "none", k_int, kUnitGeneric, 0.f, 0.f, 0.f), target};
    auto* words = static_cast<int32_t*>(matrix->getParameterPointer(0));
    words[HB_ModMatrix::kWordDest] = 1;
    rig.collect();
    // The slot has a destination but is not active, and that is enough for it to rest.
    ASSERT_TRUE(matrix->isResting(0));
    rig.render();
    EXPECT_EQ(module->seenBlock, module->getDataBlock()); // no copy, no pass

    // Writing the word directly skips the count that announces a routing change, so the next
    // render still runs the target on its stored block.
    words[HB_ModMatrix::kWordActive] = 1;
    rig.render(); // the routing count stands: nothing looked at the words
    EXPECT_EQ(module->seenBlock, module->getDataBlock());
    // The count makes the loop look at the slot again. collect() is not called in between, so the
    // wake-up has to happen within render().
    rig.engine.countRoutingChange();
    rig.render();
    EXPECT_FALSE(matrix->isResting(0));
    EXPECT_NE(module->seenBlock, module->getDataBlock()); // the modulated copy
}

TEST_F(MainLoopCircuit, DirectRunsPublishTheLastControlValueOfEachOutput)
{
    TestModule* module = addModule("Osc1: Oscillator 1", 0, 2);
    rig.engage();
    rig.collect();
    const int32_t row = module->getFirstModulationOutput();
    // A tick has four control values, so the span of two ticks from 0 ends at index 4 * 2 - 1 = 7,
    // and that is the value published.
    rig.engine.signalRow(row)[7] = 0.25f;
    // A -5 left at the last position is taken as a sign that nothing was written: 0 is published
    // and the mismatch is logged.
    rig.engine.signalRow(row + 1)[7] = -5.0f; // the module never wrote this one
    LogCapture log;
    rig.render(0, 2);
    EXPECT_EQ(module->calls, 1);
    EXPECT_EQ(module->seenBlock, module->getDataBlock());
    EXPECT_EQ(rig.engine.globals.modValues[row], 0.25f);
    EXPECT_EQ(rig.engine.globals.modValues[row + 1], 0.f);
    EXPECT_TRUE(log.contains("ALERT! ModSource value <-> buffer section mismatch Osc1: Oscillator 1 " +
                             std::to_string(row + 1)));
}

// Outputs past the rows the buffers hold publish 0, whatever lies beyond them.
TEST_F(MainLoopCircuit, DirectRunsPublishZeroForOutputsTheBuffersDoNotHold)
{
    TestModule* module = addModule("Osc1: Oscillator 1", 0, 3);
    rig.engage();
    rig.collect();
    const int32_t row = module->getFirstModulationOutput();
    for (int32_t k = 0; k < 3; ++k)
    {
        rig.engine.signalRow(row + k)[7] = 0.25f * static_cast<float>(k + 1);
        // The 9 makes a skipped output visible: it must be overwritten with 0, not left as it was.
        rig.engine.globals.modValues[row + k] = 9.f;
    }
    // From here on the buffers count as ending right after the first output's row, although the
    // memory behind them still holds 0.5 and 0.75.
    rig.engine.globals.modSignalCount = row + 1;
    rig.render(0, 2);
    EXPECT_EQ(rig.engine.globals.modValues[row], 0.25f);
    EXPECT_EQ(rig.engine.globals.modValues[row + 1], 0.f);
    EXPECT_EQ(rig.engine.globals.modValues[row + 2], 0.f);
}

TEST_F(MainLoopCircuit, SwitchedOffModulesFadeThenStop)
{
    TestModule* module = addModule("Osc1: Oscillator 1", kActiveSwitchFlag);
    rig.engage();
    rig.collect();
    *static_cast<int32_t*>(rig.loop->getParameterPointer(3)) = 0;
    int32_t index = 3;
    rig.loop->parameterChanged(&index, nullptr, nullptr);
    rig.render(); // the fade still runs the module
    EXPECT_EQ(module->calls, 1);
    // Clearing the mark by hand stands for the end of the fade.
    rig.loop->getRecord(0)->fading = 0;
    rig.render(); // neither fading nor processed
    EXPECT_EQ(module->calls, 1);
}

TEST_F(MainLoopCircuit, EngineWideEntriesModulateAroundTheModules)
{
    TestModule* module = addModule("Osc1: Oscillator 1");
    rig.engage();
    rig.collect();
    module->setStored(0, 5.f);
    const int32_t source = rig.rowOf(HB_MainLoopCircuit::kModWheel);
    HB_CircuitModEntry entry{};
    entry.source = source;
    entry.depth = 100.f;
    entry.scale = 0.01f;
    // The target is the first float of the data block, which is parameter 0.
    entry.target = static_cast<float*>(module->getDataBlock());
    entry.minimum = 0.f;
    entry.maximum = 100.f;
    const int32_t circuit = rig.loop->getCircuitIndex();
    ASSERT_GE(circuit, 0);
    // The counts are indexed by circuit; just this loop's circuit gets one entry, and the ones
    // before it stay at 0.
    std::vector<int32_t> counts(static_cast<size_t>(circuit) + 1, 0);
    counts[static_cast<size_t>(circuit)] = 1;
    std::vector<int32_t> indexes(static_cast<size_t>(circuit) + 1, 0);
    HB_CircuitModTable& table = *rig.engine.getCircuitModTable();
    // The new table points to locals of this test, so the old one has to be back before they go
    // out of scope; the rig outlives them.
    const HB_CircuitModTable saved = table;
    table = HB_CircuitModTable{
        1, circuit + 1, 1, &entry, counts.data(), counts.data(), indexes.data(), indexes.data()};

    rig.setMode(HB_MainLoopCircuit::kSmoothingOff);
    rig.event(5, 0.5f);
    rig.render(); // the mod wheel reaches 0.5 before the entries read it
    // The stored 5 plus 0.5 * 100 * 0.01 = 0.5 makes 5.5.
    EXPECT_FLOAT_EQ(module->seenValue, 5.5f);
    // After the sub-block the stored value is back at 5; otherwise the modulation would add up
    // from one sub-block to the next.
    EXPECT_EQ(module->parameter(0), 5.f);
    table = saved;
}

TEST_F(MainLoopCircuit, TheProcessFunctionRefusesMissingArguments)
{
    rig.engage();
    int32_t start = 0;
    int32_t count = 4;
    // Each call leaves out one argument, and each must return before reading through it.
    HB_MainLoopCircuit::mainLoopProcess(nullptr, &count, &rig.record, &rig.engine.globals);
    HB_MainLoopCircuit::mainLoopProcess(&start, nullptr, &rig.record, &rig.engine.globals);
    HB_MainLoopCircuit::mainLoopProcess(&start, &count, nullptr, &rig.engine.globals);
    HB_MainLoopCircuit::mainLoopProcess(&start, &count, &rig.record, nullptr);
    EXPECT_EQ(rig.loop->getProcessFunction(nullptr), &HB_MainLoopCircuit::mainLoopProcess);
}

} // namespace
