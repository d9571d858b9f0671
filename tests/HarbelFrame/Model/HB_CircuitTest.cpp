/*
 * Checks how a circuit is assembled and how its parameters act, mostly without rendering. Adding
 * modules creates records and switch parameters, and engaging the tree then settles addresses,
 * channel offsets and switch names. From there on a parameter change is a value written into the
 * circuit's block followed by parameterChanged(), which leads to a fade, an activation or a call
 * to the engine. Circuits built without an engine cover what is already settled before setup, such
 * as sizes and routing names. Parameters are ordered with routing first, then the active switches,
 * then the sync trigger.
 */
#include "Model/HB_Circuit.h"

#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using moduletest::TestEngine;
using moduletest::TestModule;
using moduletest::TestProcessor;

namespace
{

constexpr uint32_t kSwitched = kAOFlagActiveSwitch;

// Copying the bytes gives the exact bit pattern without reading a float through an integer
// pointer, which the aliasing rules forbid.
uint32_t circuitBitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// ---------------------------------------------------------------------------------------------
// Structure and setup

TEST(CircuitSetup, RecordsStartAsSpecified)
{
    TestEngine engine;
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, 0, 2);
    engine.addModule(module);
    engine.engageTree();
    const circuitModule* record = engine.getMainLoop()->getRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->module, module);
    EXPECT_EQ(record->dataBlock, module->getDataBlock());
    EXPECT_EQ(record->voiceData, module->getVoiceData(0));
    EXPECT_NE(record->process, nullptr);
    EXPECT_EQ(record->switches, 3u);
    EXPECT_EQ(record->displayFlag, 1);
    EXPECT_EQ(record->numChannels, 2);
    // Comparing bits demands the same float down to its last place, which a comparison with a
    // tolerance would not.
    EXPECT_EQ(circuitBitsOf(record->fadeTime), 0x3E3DD97Fu);
    EXPECT_EQ(record->fading, 0);
    EXPECT_EQ(record->voiceOffset, 0);

    auto* header = engine.getMainLoop()->getDataHeader();
    EXPECT_EQ(header->recordCount, 1);
    EXPECT_EQ(header->runCount, 1);
    EXPECT_EQ(header->runList[0], 0);
    // The free area must start on a 16-byte boundary and may not begin beyond the circuit's own
    // block. Starting exactly at its end is allowed and means that nothing is left.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(header->freeArea) % 16, 0u);
    EXPECT_LE(header->freeArea, reinterpret_cast<uint8_t*>(header) + engine.getMainLoop()->getDataSize());
    // the circuit's voice data points its children at the aligned area after its 32 bytes
    uint8_t* voice = static_cast<uint8_t*>(engine.getMainLoop()->getVoiceData(0));
    uintptr_t children = 0;
    // The pointer is stored as plain bytes at offset 16 of the voice data, so it is copied out
    // instead of being read through a cast.
    std::memcpy(&children, voice + 16, sizeof(children));
    EXPECT_EQ(children, reinterpret_cast<uintptr_t>(voice) + 32);
}

TEST(CircuitSetup, DataSizeCountsRecordsAndSwitches)
{
    // The size can be asked for before setup and without an engine, since it follows from the
    // added modules alone.
    HB_CircuitObject circuit(nullptr, "Grid: Grid", 2, 0);
    EXPECT_EQ(circuit.getDataSize(), 368); // 360 rounded up
    circuit.add(new TestModule(nullptr, "A: A", 64, 16, kSwitched));
    circuit.add(new TestModule(nullptr, "B: B"));
    circuit.add(new TestModule(nullptr, "C: C"));
    // Each module costs 100 bytes for its record, and the 8 extra bytes belong to the single
    // switch of module A. The sum of 668 is rounded up to the next multiple of 16.
    EXPECT_EQ(circuit.getDataSize(), 672); // 360 + 3 x 100 + 8 = 668
    // The size stays at 32 with three children, so their own voice data is not part of it.
    EXPECT_EQ(circuit.getVoiceDataSize(), 32);
}

TEST(CircuitSetup, AModuleWithMoreChannelsIsRefused)
{
    HB_CircuitObject circuit(nullptr, "Grid: Grid", 2, 0);
    // A refused module is not taken over by the circuit, so this one can live on the stack.
    TestModule wide(nullptr, "Wide: Quad", 64, 16, 0, 4);
    LogCapture log;
    circuit.add(&wide);
    EXPECT_TRUE(
        log.contains("CIRCUIT ERROR: AudioObject Wide: Quad needs more Channels than available! 4 vs 2"));
    // Both lists have to stay empty; a record without a matching child would refer to a module the
    // circuit does not hold.
    EXPECT_EQ(circuit.getNumChildren(), 0);
    EXPECT_EQ(circuit.getRecordCount(), 0);
}

TEST(CircuitSetup, PlainRecordsTakeChannelRangePlusBase)
{
    TestEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "FX: Effects", 8, 4);
    auto* a = new TestModule(&engine, "A: A");
    // The circuit's base channel of 4 is added to both ends: 2 + 4 = 6 for the input and 6 + 4 =
    // 10 for the output.
    a->setChannelRange(2, 6);
    circuit->add(a);
    engine.addModule(circuit);
    engine.engageTree();
    const circuitModule* record = circuit->getRecord(0);
    EXPECT_EQ(record->inputOffset, 6);
    EXPECT_EQ(record->outputOffset, 10);

    // The arguments are input, third and output offset, in that order. They are taken as they are,
    // without adding the base.
    EXPECT_TRUE(circuit->setChannelOffsets("A: A", 1, 5, 3));
    EXPECT_EQ(record->inputOffset, 1);
    EXPECT_EQ(record->outputOffset, 3);
    EXPECT_EQ(record->thirdOffset, 5);
    LogCapture log;
    EXPECT_FALSE(circuit->setChannelOffsets("Z: Missing", 0, 0, 0));
    EXPECT_TRUE(log.contains("Error: HB_CircuitObject::setChannelOffsets() no module Z: Missing found"));
}

// A splittable module gets as many copies as fit into the circuit's channels, each with a record
// of its own, while other modules get a single record.
TEST(CircuitSetup, SplitModeRunsCopiesSideBySide)
{
    TestEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "Split: Split", 6, 0);
    circuit->setChannelSplit(true);
    auto* stereo = new TestModule(&engine, "St: Stereo", 64, 16, kAOFlagSplittable, 2);
    auto* whole = new TestModule(&engine, "Wh: Whole", 64, 16, 0, 6);
    auto* quad = new TestModule(&engine, "Qd: Quad", 64, 16, kAOFlagSplittable, 4);
    circuit->add(stereo);
    circuit->add(whole);
    circuit->add(quad);
    // The number of copies is settled by add(), before setup: 6 / 2 = 3 for stereo. With one
    // record each for the other two modules this makes five.
    EXPECT_EQ(stereo->getVoiceCount(), 3);
    EXPECT_EQ(quad->getVoiceCount(), 1); // 6 / 4
    ASSERT_EQ(circuit->getRecordCount(), 5);
    engine.addModule(circuit);
    engine.engageTree();
    const struct
    {
        // Copy n of the stereo module starts at channel 2n. The quad module fits only once, and
        // its single copy starts at channel 0.
        HB_AudioObject* module;
        int offset;
        int copy;
    } expected[] = {{stereo, 0, 0}, {stereo, 2, 1}, {stereo, 4, 2}, {whole, 0, 0}, {quad, 0, 0}};
    for (int i = 0; i < 5; ++i)
    {
        const circuitModule* record = circuit->getRecord(i);
        EXPECT_EQ(record->module, expected[i].module) << i;
        EXPECT_EQ(record->inputOffset, expected[i].offset) << i;
        EXPECT_EQ(record->outputOffset, expected[i].offset) << i;
        // The copies share one module but have separate voice data, so the state of one channel
        // pair does not mix with that of another.
        EXPECT_EQ(record->voiceData, expected[i].module->getVoiceData(expected[i].copy)) << i;
    }
}

TEST(CircuitSetup, RunOrderChangesOnlyWithinTheRunList)
{
    TestEngine engine;
    auto* a = new TestModule(&engine, "A: A");
    auto* b = new TestModule(&engine, "B: B");
    engine.addModule(a);
    engine.addModule(b);
    engine.engageTree();
    HB_CircuitObject* main = engine.getMainLoop();
    LogCapture log;
    main->setModule("B: B", 1, 1); // the run list is full
    EXPECT_TRUE(log.contains("HB_CircuitObject::setModule( 'B: B' ) failed"));
    // Emptying the run list makes room for a new order. The records themselves stay where they
    // are.
    main->setRunCount(0);
    main->setModule("B: B", 1, 1);
    // Module A is entered second and therefore runs after B, although its record comes first.
    main->setModule("A: A", 0, 0);
    main->setModule("Q: Unknown", 0, 0);
    EXPECT_TRUE(log.contains("HB_CircuitObject::setModule( 'Q: Unknown' ) failed"));
    // The count is limited to the two entries that exist.
    main->setRunCount(99);
    EXPECT_EQ(main->getDataHeader()->runCount, 2);
    engine.renderSpan(0, 4);
    // The run list holds record indexes, and B is still record 1.
    EXPECT_EQ(main->getDataHeader()->runList[0], 1);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);
    EXPECT_EQ(main->getRecord(1)->inputOffset, 1);
}

// ---------------------------------------------------------------------------------------------
// Parameters

TEST(CircuitParameters, ActiveSwitchesAreNamedAfterTheirModules)
{
    TestEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    circuit->add(new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, kSwitched));
    circuit->add(new TestModule(&engine, "Plain: Plain"));
    circuit->add(new TestModule(&engine, "Filter12: Filter 12", 64, 16, kSwitched));
    // Three modules give two parameters, because the plain one in the middle has no switch.
    EXPECT_EQ(circuit->getNumParameters(), 2);
    // before setup: the template
    EXPECT_STREQ(circuit->getParamInfo(0)->shortName, "#");
    engine.addModule(circuit);
    engine.engageTree();

    const HB_parameter* first = circuit->getParamInfo(0);
    EXPECT_STREQ(first->shortName, "#Osc1");
    EXPECT_STREQ(first->longName, "Active #Osc1");
    EXPECT_EQ(first->type, static_cast<uint32_t>(k_int));
    EXPECT_EQ(first->minValue, 0.f);
    EXPECT_EQ(first->maxValue, 1.f);
    EXPECT_EQ(first->defaultValue, 1.f);
    EXPECT_EQ(first->flags, 0x84u);
    EXPECT_EQ(first->moduleParamNumber, 0); // the record it switches
    const HB_parameter* second = circuit->getParamInfo(1);
    // The short name is cut to seven characters, so #Filter12 loses its digits while #Osc1 fits.
    // The long name is built from the shortened one.
    EXPECT_STREQ(second->shortName, "#Filter");
    EXPECT_STREQ(second->longName, "Active #Filter");
    // Parameter and record numbers drift apart after a module without a switch: parameter 1
    // switches record 2.
    EXPECT_EQ(second->moduleParamNumber, 2);
    EXPECT_EQ(circuit->getParamInfo(2), nullptr);

    const HB_Name32* names = nullptr;
    ASSERT_EQ(circuit->getOptionNames(1, &names), 2);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "On");
    EXPECT_EQ(circuit->getOptionNames(2, &names), 0);
    EXPECT_NE(circuit->getParameterPointer(1), nullptr);
    // Index 2 is one past the last parameter and gives null, so callers have to check the pointer
    // before using it.
    EXPECT_EQ(circuit->getParameterPointer(2), nullptr);
}

TEST(CircuitParameters, RoutingParametersAreNumberedAndNamed)
{
    HB_CircuitObject circuit(nullptr, "Grid: Grid", 2, 0);
    // The first argument is the number of values, so 3 gives a maximum of 2; the last one is the
    // default. The result is the index of the new parameter.
    EXPECT_EQ(circuit.addRoutingParameter(3, "", 1), 0);
    // A null name is treated like an empty one. Both get the standard name, with a number from the
    // second parameter on.
    EXPECT_EQ(circuit.addRoutingParameter(4, nullptr, 0), 1);
    EXPECT_EQ(circuit.addRoutingParameter(2, "Mode", 0), 2);
    const HB_parameter* first = circuit.getParamInfo(0);
    EXPECT_STREQ(first->shortName, "CrcR");
    EXPECT_STREQ(first->longName, "Circuit Routing");
    EXPECT_EQ(first->maxValue, 2.f);
    EXPECT_EQ(first->defaultValue, 1.f);
    EXPECT_EQ(first->flags, 0x84u);
    EXPECT_STREQ(circuit.getParamInfo(1)->shortName, "CrcR2");
    EXPECT_STREQ(circuit.getParamInfo(1)->longName, "Circuit Routing 2");
    // The short name follows the position even when the long name was given by the caller.
    EXPECT_STREQ(circuit.getParamInfo(2)->shortName, "CrcR3");
    EXPECT_STREQ(circuit.getParamInfo(2)->longName, "Mode");
    EXPECT_EQ(circuit.getNumParameters(), 3);

    static const HB_Name32 kModes[3] = {"Serial", "Parallel", "Split"};
    circuit.setRoutingOptionNames(0, kModes);
    const HB_Name32* names = nullptr;
    EXPECT_EQ(circuit.getOptionNames(0, &names), 3);
    EXPECT_STREQ(names[2], "Split");
    // a routing parameter without names reports Off and On
    EXPECT_EQ(circuit.getOptionNames(1, &names), 2);
    EXPECT_STREQ(names[0], "Off");
}

TEST(CircuitParameters, ANinthRoutingParameterIsRefused)
{
    HB_CircuitObject circuit(nullptr, "Grid: Grid", 2, 0);
    // The expected index is checked at each step, so a gap or repeated number stops the test right
    // there.
    for (int k = 0; k < HB_CircuitObject::kMaxRoutingParameters; ++k)
        ASSERT_EQ(circuit.addRoutingParameter(2, "", 0), k);
    LogCapture log;
    // The refusal returns -1 and leaves the parameter count as it was, so a caller must not use
    // the result as an index unchecked.
    EXPECT_EQ(circuit.addRoutingParameter(2, "", 0), -1);
    EXPECT_TRUE(log.contains("has no room for routing 9"));
    EXPECT_EQ(circuit.getNumParameters(), HB_CircuitObject::kMaxRoutingParameters);
}

TEST(CircuitParameters, SyncTriggerComesLast)
{
    TestEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    circuit->addRoutingParameter(2, "", 0);
    circuit->add(new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, kSwitched));
    circuit->setSyncTriggerEnabled(true);
    // Enabling twice must not add a second trigger: one routing parameter, one switch and one
    // trigger make three.
    circuit->setSyncTriggerEnabled(true);
    EXPECT_EQ(circuit->getNumParameters(), 3);
    EXPECT_STREQ(circuit->getParamInfo(2)->shortName, "CiTr");
    // Disabling takes only the trigger away; the two parameters before it keep their indexes.
    circuit->setSyncTriggerEnabled(false);
    EXPECT_EQ(circuit->getNumParameters(), 2);
    circuit->setSyncTriggerEnabled(true);
    engine.addModule(circuit);
    engine.engageTree();
    EXPECT_STREQ(circuit->getParamInfo(2)->shortName, "CiTr");
    EXPECT_STREQ(circuit->getParamInfo(2)->longName, "Sync Trigger");
    EXPECT_EQ(circuit->getParamInfo(2)->flags, 0x104u);
    // The trigger is described like a parameter but has no stored value, so null is the regular
    // answer here.
    EXPECT_EQ(circuit->getParameterPointer(2), nullptr);
    LogCapture log;
    int32_t index = 2;
    circuit->parameterChanged(&index, nullptr, nullptr);
    EXPECT_FALSE(log.contains("non-existing Module")); // the sync trigger exists
}

class RoutingEngine : public TestEngine
{
  public:
    // The last call is kept for comparison. The index and value start at -1, so a call that never
    // came cannot be mistaken for one with 0.
    void circuitRoutingChanged(HB_CircuitObject* circuit, int32_t routingIndex, int32_t value) override
    {
        changedCircuit = circuit;
        changedIndex = routingIndex;
        changedValue = value;
    }
    HB_CircuitObject* changedCircuit = nullptr;
    int32_t changedIndex = -1;
    int32_t changedValue = -1;
};

TEST(CircuitParameters, ARoutingChangeIsReportedToTheEngine)
{
    RoutingEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    circuit->addRoutingParameter(3, "", 0);
    circuit->addRoutingParameter(3, "", 0);
    engine.addModule(circuit);
    engine.engageTree();
    *static_cast<int32_t*>(circuit->getParameterPointer(1)) = 2;
    int32_t index = 1;
    // Only the index is passed on, the other two arguments being null. The reported 2 is therefore
    // the one written into the circuit's block just before.
    circuit->parameterChanged(&index, nullptr, nullptr);
    EXPECT_EQ(engine.changedCircuit, circuit);
    EXPECT_EQ(engine.changedIndex, 1);
    EXPECT_EQ(engine.changedValue, 2);
    EXPECT_EQ(circuit->getRoutingValue(1), 2);

    LogCapture log;
    // The circuit has just two parameters, so 7 matches neither a routing parameter nor a switch.
    index = 7;
    circuit->parameterChanged(&index, nullptr, nullptr);
    EXPECT_TRUE(log.contains("ALERT: HB_CircuitObject got bypass info for non-existing Module"));
}

// ---------------------------------------------------------------------------------------------
// Active switches

class LinkedModule : public TestModule
{
  public:
    using TestModule::TestModule;
    // The caller receives a pointer to the member array itself and reads as many entries as the
    // returned count says. With the default count of 0 nothing is linked.
    int32_t getLinkedModules(HB_AudioObject*** modules) override
    {
        *modules = linked;
        return linkedCount;
    }
    HB_AudioObject* linked[2] = {};
    int32_t linkedCount = 0;
};

// The follower is record 0 and has no switch; the oscillator is record 1 and is switched by
// parameter 0. A mix-up of the two numberings therefore reaches the wrong module and shows up.
class CircuitSwitches : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        follower = new TestModule(&engine, "Fol: Follower");
        osc = new LinkedModule(&engine, "Osc1: Oscillator 1", 64, 16, kSwitched);
        engine.addModule(follower);
        engine.addModule(osc);
        engine.engageTree();
        main = engine.getMainLoop();
        record = main->getRecord(1);
        *static_cast<int32_t*>(main->getParameterPointer(0)) = 1;
    }
    // The state must be stored first, because the call that follows tells the circuit which
    // parameter changed but not its value.
    void setSwitch(int32_t state)
    {
        *static_cast<int32_t*>(main->getParameterPointer(0)) = state;
        int32_t index = 0;
        main->parameterChanged(&index, nullptr, nullptr);
    }

    TestEngine engine;
    TestModule* follower = nullptr;
    LinkedModule* osc = nullptr;
    HB_CircuitObject* main = nullptr;
    circuitModule* record = nullptr;
};

TEST_F(CircuitSwitches, SwitchingOffStartsTheBypassFadeAndOnActivates)
{
    engine.globals.totalTicks = 40;
    setSwitch(0);
    EXPECT_EQ(record->switches & 1u, 0u);
    EXPECT_EQ(record->fading, 1);
    EXPECT_EQ(record->fadeDirection, 1);
    EXPECT_EQ(record->fadePosition, 0.f);
    // The fade remembers the tick at which it was requested, so a later render can tell whether it
    // follows directly.
    EXPECT_EQ(record->fadeStartTick, 40);
    EXPECT_FALSE(osc->isIDEnabled());

    // The count is taken after switching off, so only the activation caused by switching on is
    // measured.
    const int32_t activations = osc->activations;
    setSwitch(1);
    EXPECT_EQ(record->switches & 1u, 1u);
    EXPECT_EQ(osc->activations, activations + 1);
    // switched back before the fade moved: the fade simply stops
    EXPECT_EQ(record->fading, 0);
    EXPECT_EQ(record->fadeDirection, 0);
}

TEST_F(CircuitSwitches, TheRequestedStateChangesNothingTwice)
{
    // The whole record is compared, so even a restarted fade or a fresh tick stamp would be
    // noticed.
    const circuitModule before = *record;
    setSwitch(1);
    EXPECT_EQ(std::memcmp(&before, record, sizeof(circuitModule)), 0);
    EXPECT_EQ(osc->activations, 1); // from activateTree only
}

TEST_F(CircuitSwitches, LinkedModulesFollowTheSwitchFirstRecordIncluded)
{
    // The follower can only change through this link, as it has no switch of its own. Its record
    // index 0 is a valid one, and a lookup that took 0 for not found would pass it over.
    osc->linked[0] = follower; // run by record 0
    osc->linkedCount = 1;
    setSwitch(0);
    EXPECT_EQ(main->getRecord(0)->switches & 1u, 0u);
    EXPECT_EQ(main->getRecord(0)->fading, 1);
    setSwitch(1);
    EXPECT_EQ(main->getRecord(0)->switches & 1u, 1u);
}

class Switching : public TestModule
{
  public:
    using TestModule::TestModule;
    // The answer depends on a flag, so asking again later can give a different function.
    HB_ProcessFunction getProcessFunction(globalData* g) override
    {
        return useOther ? &other : TestModule::getProcessFunction(g);
    }
    // The record stores a plain function pointer, so this has to be static, and its counter too,
    // as no object comes with the call. The counter is not reset between tests; another test using
    // it would have to compare differences.
    static void other(int32_t*, int32_t*, circuitModule*, globalData*) noexcept { ++otherCalls; }
    bool useOther = false;
    static inline int otherCalls = 0;
};

TEST(CircuitMessages, ProcessChangedAsksTheModuleAgain)
{
    TestEngine engine;
    auto* module = new Switching(&engine, "Sw: Switching");
    auto* plain = new TestModule(&engine, "Pl: Plain");
    engine.addModule(module);
    engine.addModule(plain);
    engine.engageTree();
    // Kept to show that a message from one module does not alter its neighbour's record.
    HB_ProcessFunction plainBefore = engine.getMainLoop()->getRecord(1)->process;
    module->useOther = true;
    // The record holds the function it was given at setup, so after the flag has changed the
    // circuit must be told to ask again. Otherwise the run below would still go to the old
    // function and raise module->calls.
    module->broadcastMessage(0, HB_Message_ProcessChanged, 0, module->getDataBlock());
    engine.renderSpan(0, 4);
    EXPECT_EQ(Switching::otherCalls, 1);
    EXPECT_EQ(module->calls, 0);
    EXPECT_EQ(engine.getMainLoop()->getRecord(1)->process, plainBefore);
}

} // namespace
