/*
 * Exercises the module base class, its circuits and the engine around them: names, numbering by
 * messages, tree walks, activity, event chains, memory layout and parameters. The tests build a
 * small tree of modules, either loose with a null engine or inside an engine, and compare the
 * results with values worked out by hand from tree order and sizes. Tests that depend on
 * engine-wide numbers or laid-out memory call engageTree once the tree is complete, while loose
 * modules get the same steps one by one, as messages or as sizing calls followed by assignMemory.
 */
#include "ReadableParamName.h"
#include "Model/HB_AudioObject.h"

#include "Model/HB_ModuleInfo.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;
using moduletest::VoiceCircuit;

namespace
{

// One constructor text and what each name getter has to return for it. The key is the part before
// the colon, cut to seven characters and without a trailing space; the long name is the part after
// it. Without a usable colon the whole text serves as both, as in "ab:", whose long name keeps the
// colon.
struct ObjectNameCase
{
    // May be null, which gives a module called "untitled".
    const char* name;
    const char* fullName;
    const char* key;
    const char* longName;
    // Not simply the key without its digits: "Longkeyname: X1" has the key "Longkey" and the stem
    // "Longke", although that key ends in a letter.
    const char* stem;
    // Only one digit goes, the first from the left: "MM12" gives "MM2" and "123" gives "23".
    const char* withoutFirstDigit;
};

// Besides ordinary names the rows cover a null name, an empty key, a space before the colon, a key
// that has to be cut, a key made of digits alone and a colon with nothing after it.
const ObjectNameCase kNameCases[] = {
    {"VAzad: Core", "VAzad: Core", "VAzad", "Core", "VAzad", "VAzad"},
    {"CPU Rep: CPU Reporter", "CPU Rep: CPU Reporter", "CPU Rep", "CPU Reporter", "CPU Rep", "CPU Rep"},
    {"iCom", "iCom", "iCom", "iCom", "iCom", "iCom"},
    {"Osc1: Oscillator 1", "Osc1: Oscillator 1", "Osc1", "Oscillator 1", "Osc", "Osc"},
    {"MM12: ModMatrix 12", "MM12: ModMatrix 12", "MM12", "ModMatrix 12", "MM", "MM2"},
    {nullptr, "untitled", "untitle", "untitled", "untitle", "untitle"},
    {": Lonely", ": Lonely", "", "Lonely", "", ""},
    {"Key :rest", "Key :rest", "Key", "rest", "Key", "Key"},
    {"Longkeyname: X1", "Longkeyname: X1", "Longkey", "X1", "Longke", "Longkey"},
    {"A: Foo 123", "A: Foo 123", "A", "Foo 123", "A", "A"},
    {"123", "123", "123", "123", "", "23"},
    {"ab", "ab", "ab", "ab", "ab", "ab"},
    {"ab:", "ab:", "ab", "ab:", "ab", "ab"},
};

class ModuleNames : public ::testing::TestWithParam<ObjectNameCase>
{
};

TEST_P(ModuleNames, KeyLongNameAndStem)
{
    const ObjectNameCase& c = GetParam();
    TestModule module(nullptr, c.name);
    EXPECT_STREQ(module.getName(), c.fullName);
    EXPECT_STREQ(module.getStoredKey(), c.key);
    EXPECT_EQ(module.getLongName(), c.longName);
    EXPECT_EQ(module.getKeyStem(), c.stem);
    EXPECT_EQ(module.getKeyWithoutFirstDigit(), c.withoutFirstDigit);
    // A key counts as numbered exactly when its stem differs from it, so the expectation is
    // derived from two columns and needs none of its own.
    EXPECT_EQ(module.hasNumberedKey(), std::string(c.stem) != c.key);
    // the key field is zero after the key
    const size_t length = std::strlen(c.key);
    for (size_t i = length; i < HB_AudioObject::kNameSize; ++i)
        ASSERT_EQ(module.getStoredKey()[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleNames, ::testing::ValuesIn(kNameCases), ReadableParamName());

TEST(ModuleNames, FindAliasComparesAllButTheLastCharacterOfAKeyLengthText)
{
    TestModule module(nullptr, "Osc1: Oscillator 1");
    // "Osc2" matches because it is as long as the key, so only "Osc" is compared. "Oxc1" differs
    // before the last character and fails. Shorter texts match as prefixes, the empty one
    // included, while "Osc12" is longer than the key and fails.
    const std::pair<const char*, bool> cases[] = {{"", true},       {"O", true},    {"Osc", true},
                                                  {"Osc1", true},   {"Osc2", true}, {"Oxc1", false},
                                                  {"Osc12", false}, {"Flt", false}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(module.findAlias(text), expected) << text;
    EXPECT_FALSE(module.findAlias(nullptr));
}

TEST(ModuleNames, ModulationSourceLabelsNumberOutputsOnlyWhenThereAreSeveral)
{
    HB_ModSourceName label{};
    // The numbers after the name are the bytes of the data block, the bytes of voice data, the
    // type flags, the channels, the count of modulation outputs and, where given, the count of
    // parameters.
    TestModule single(nullptr, "LFO1: LFO 1", 64, 16, 0, 2, 1);
    single.getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "LFO 1");
    EXPECT_EQ(label.flags, 0x000A0000u);
    EXPECT_EQ(label.valueCount, 1);

    // With three outputs the index is appended to the long name. The first 2 in the expected label
    // belongs to "Envelope 2", the second is the output's index, counted from 0.
    TestModule triple(nullptr, "Env2: Envelope 2", 64, 16, 0, 2, 3);
    triple.getModulationSourceLabel(2, &label);
    EXPECT_STREQ(label.label, "Envelope 2 2");

    // Without a colon the long name is the whole name, so the label is too.
    TestModule plain(nullptr, "Velocity", 64, 16, 0, 2, 1);
    plain.getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "Velocity");
}

// ---------------------------------------------------------------------------------------------
// Messages

TEST(ModuleMessages, OutputsAreNumberedFromTheCounterAndSetUsageBits)
{
    TestModule module(nullptr, "LFO1: LFO 1", 64, 16, 0, 2, 2);
    // The counter is passed in and out: the module takes the numbers from its value onwards and
    // leaves the next free one. Two outputs from 23 are 23 and 24, which leaves 25.
    int32_t counter = 23;
    module.receiveMessage(nullptr, HB_Message_CountModSources, 0, &counter);
    EXPECT_EQ(counter, 25);
    EXPECT_EQ(module.getFirstModulationOutput(), 23);
    // Each 32-bit word holds 23 outputs, the first one 1 to 23 and the second 24 to 46. Output 23
    // is thus bit 22 of the first word, and output 24 is bit 0 of the second, which is bit 32 of
    // the combined value.
    EXPECT_EQ(module.getModulationUsageBits(), (1ull << 22) | (1ull << 32));

    // A module without outputs must leave the counter alone, or the modules numbered after it
    // would shift.
    TestModule silent(nullptr, "Flt1: Filter 1");
    silent.receiveMessage(nullptr, HB_Message_CountModSources, 0, &counter);
    EXPECT_EQ(counter, 25);
    EXPECT_EQ(silent.getModulationUsageBits(), 0u);
}

TEST(ModuleMessages, TheFortySeventhOutputFails)
{
    TestModule module(nullptr, "LFO9: LFO 9", 64, 16, 0, 2, 2);
    int32_t counter = 46; // outputs 46 and 47
    LogCapture log;
    // The limit is met while the outputs are being numbered one after another, so output 46
    // already has its bit when 47 throws. The error is thrown as a plain C string, hence the type
    // caught here.
    EXPECT_THROW(module.receiveMessage(nullptr, HB_Message_CountModSources, 0, &counter), const char*);
    EXPECT_TRUE(log.contains("\"Modulators exceed 46, need to increse ModUsageBits\""));
    EXPECT_EQ(module.getModulationUsageBits(), 1ull << 54); // 46 is bit 22 of the second word
}

TEST(ModuleMessages, SectionsModuleIDsTablesAndCircuitsAreNumbered)
{
    TestEngine engine;
    auto* a = new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, 0, 2, 2);
    auto* inner = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    auto* b = new TestModule(&engine, "Flt1: Filter 1");
    engine.addModule(a);
    engine.addModule(inner);
    // The nested module has to be in place before engageTree, which numbers the whole tree.
    inner->add(b);
    engine.engageTree();

    EXPECT_EQ(a->getFirstModulationSection(), 1);
    // Numbering starts at 1, so the two outputs of a take 1 and 2 and the count ends at 3, the
    // next free number.
    EXPECT_EQ(engine.globals.modSignalCount, 3);
    EXPECT_EQ(engine.globals.moduleCount, 4); // main loop, a, inner, b
    // A module's ID is also its place in the engine's table; a lookup by ID relies on the two
    // agreeing.
    for (int32_t id = 0; id < engine.globals.moduleCount; ++id)
        EXPECT_EQ(engine.moduleTable[static_cast<size_t>(id)]->getModuleID(), id);
    EXPECT_EQ(HB_AudioObject::findByID(engine.getMainLoop(), b->getModuleID()), b);

    // circuits only: main loop and inner
    EXPECT_EQ(a->getCircuitIndex(), -1);
    // The table runs from circuit index to module ID. Starting it at -1 makes an entry that the
    // broadcast did not write differ from a real ID.
    std::vector<int32_t> circuitTable(2, -1);
    engine.broadcastMessage(0, HB_Message_StoreGroupTable, 0, circuitTable.data());
    EXPECT_EQ(circuitTable[static_cast<size_t>(inner->getCircuitIndex())], inner->getModuleID());
    EXPECT_EQ(inner->getDataHeader()->circuitIndex, inner->getCircuitIndex());
}

TEST(ModuleMessages, DescriptionRecordIsFilledForTheModuleID)
{
    TestModule module(nullptr, "X:abcdefghijklmnopqrstuvwxyz");
    module.setCategoryIndex(5);
    module.setGroup(3, false, false);
    // Starting at 1 gives the module ID 1, so its description must land in the second record. The
    // first one, zeroed beforehand, shows whether anything was written outside the module's own
    // place.
    int32_t counter = 1;
    module.receiveMessage(nullptr, HB_Message_NumberModules, 0, &counter);
    std::vector<HB_ModuleInfo> infos(2);
    std::memset(infos.data(), 0, sizeof(HB_ModuleInfo) * 2);
    module.receiveMessage(nullptr, HB_Message_DescribeModule, 0, infos.data());
    const HB_ModuleInfo& info = infos[1];
    EXPECT_STREQ(info.key, "X");
    EXPECT_STREQ(info.longName, "abcdefghijklmnopqrstuvw"); // 23 characters
    EXPECT_EQ(info.moduleID, 1);
    EXPECT_EQ(info.group, 3);
    EXPECT_EQ(info.attribute, 5);
    EXPECT_EQ(info.hasParameters, 1);
    EXPECT_EQ(info.hasAliases, 0);
    EXPECT_EQ(infos[0].moduleID, 0); // nothing else written
}

TEST(ModuleMessages, LabelsGoToTheRecordsOfTheModulesSources)
{
    TestModule module(nullptr, "Env1: Envelope 1", 64, 16, 0, 2, 2);
    // The outputs become 3 and 4. Records are picked by that engine-wide number, while the digit
    // in the label counts from 0 within the module, so record 3 reads "Envelope 1 0". Records 2
    // and 5 are the neighbours that have to stay empty.
    int32_t counter = 3;
    module.receiveMessage(nullptr, HB_Message_CountModSources, 0, &counter);
    std::vector<HB_ModSourceName> labels(6);
    std::memset(labels.data(), 0, sizeof(HB_ModSourceName) * labels.size());
    module.receiveMessage(nullptr, HB_Message_ModSourceLabels, 0, labels.data());
    EXPECT_STREQ(labels[3].label, "Envelope 1 0");
    EXPECT_STREQ(labels[4].label, "Envelope 1 1");
    EXPECT_STREQ(labels[2].label, "");
    EXPECT_STREQ(labels[5].label, "");
}

// ---------------------------------------------------------------------------------------------
// Tree, enabling, activity, latency, events

TEST(ModuleTree, DuplicateKeyIsLoggedAndAddedAnyway)
{
    TestEngine engine;
    auto* first = new TestModule(&engine, "Osc1: Oscillator 1");
    // The long name differs while the key is the same, which shows that the conflict is judged by
    // the key.
    auto* second = new TestModule(&engine, "Osc1: Other");
    engine.addModule(first);
    LogCapture log;
    engine.addModule(second);
    EXPECT_TRUE(log.contains("HB_AudioObject::add: new item \"Osc1: Other\" is conflicting with module "
                             "\"Osc1: Oscillator 1"));
    EXPECT_EQ(engine.getMainLoop()->getNumChildren(), 2);
    // A search by key stops at the first match in tree order, so the second module can be reached
    // only by its full name.
    EXPECT_EQ(HB_AudioObject::findByKey(engine.getMainLoop(), "Osc1"), first);
    EXPECT_EQ(HB_AudioObject::findByFullName(engine.getMainLoop(), "Osc1: Other"), second);
    EXPECT_EQ(HB_AudioObject::findByKey(engine.getMainLoop(), "Nope"), nullptr);
}

TEST(ModuleTree, AddHandsTheGroupDownToTheChildsSubtree)
{
    TestModule parent(nullptr, "Par: Parent");
    parent.setGroup(7, false, false);
    auto* child = new TestModule(nullptr, "Ch: Child");
    auto* grandChild = new TestModule(nullptr, "GC: Grandchild");
    // The grandchild joins before the child has a group, so it can get group 7 only if the later
    // add walks down the child's whole subtree.
    child->add(grandChild);
    parent.add(child);
    EXPECT_EQ(child->getGroup(), 7);
    EXPECT_EQ(grandChild->getGroup(), 7);
}

TEST(ModuleEnabling, SourceNeededOnlyWhenUsedFollowsTheUsageWord)
{
    TestEngine engine;
    auto* lfo = new TestModule(&engine, "LFO1: LFO 1", 64, 16, kAOFlagNeededWhenUsed, 2, 2);
    engine.addModule(lfo);
    engine.engageTree(); // outputs 1 and 2
    // No bit is set yet in the usage word, and a module flagged as needed only when used then
    // counts as disabled.
    EXPECT_FALSE(lfo->isIDEnabled());
    // Source n is bit n - 1 of this word, so source 2, the second output of the LFO, is bit 1. One
    // used output is enough to enable the module.
    engine.globals.activeSignals[0] = 1u << 1; // source 2 in use
    EXPECT_TRUE(lfo->isIDEnabled());
    // Bit 5 belongs to source 6, which is not one of this module's outputs.
    engine.globals.activeSignals[0] = 1u << 5;
    EXPECT_FALSE(lfo->isIDEnabled());
    // The override wins over the usage word, which still names only a foreign source, and it makes
    // the outputs count as used as well.
    lfo->setAlwaysEnabled(true);
    EXPECT_TRUE(lfo->isIDEnabled());
    EXPECT_TRUE(lfo->isModulationOutputUsed(nullptr));
}

TEST(ModuleEnabling, AModuleSwitchedOffInItsCircuitIsDisabled)
{
    TestEngine engine;
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(module);
    engine.engageTree();
    EXPECT_TRUE(module->isIDEnabled());
    // The circuit keeps a record for each child, and record 0 is that of the only module here.
    // Just the process bit is cleared; the other switches keep their state.
    engine.getMainLoop()->getRecord(0)->switches &= ~circuitModule::kProcessBit;
    EXPECT_FALSE(module->isIDEnabled());
}

TEST(ModuleActivity, UseCountAndActiveChildrenMakeAModuleActive)
{
    TestModule parent(nullptr, "Par: Parent");
    auto* child = new TestModule(nullptr, "Ch: Child");
    parent.add(child);
    EXPECT_FALSE(parent.isActive());
    // The use is counted on the child alone. The parent has none of its own, so its answer has to
    // come from asking its children at the time of the call.
    child->changeUseCount(true);
    EXPECT_TRUE(parent.isActive());
    child->changeUseCount(false);
    EXPECT_FALSE(parent.isActive());

    HB_CircuitObject circuit(nullptr, "Cir: Circuit", 2, 0);
    auto* inside = new TestModule(nullptr, "In: Inside");
    circuit.add(inside);
    inside->changeUseCount(true);
    EXPECT_FALSE(circuit.isActive()); // a circuit counts only its own use
}

// A module is active while a use of its own or of any module below it adds something, and has
// resting uses while one of its own or of a module below it rests; a circuit answers for itself
// alone. The marked module is the first child, the second, or the second's child (the first has
// none), so a walk that skips a child, stops at the first or stays one level down shows.
TEST(ModuleActivity, ActivityAndRestingUsesAskEveryModuleBelow)
{
    enum class Where
    {
        kFirst,
        kSecond,
        kGrandchild, // the second child's
    };
    enum class Mark
    {
        kNone,
        kUse,     // a use that adds something
        kResting, // a use that rests
    };
    struct Case
    {
        const char* name;
        bool circuit;
        Where where;
        Mark mark;
        bool active, resting;
    };
    // Activity and resting uses are expected separately because a resting use must show in the
    // second answer and not in the first. The two circuit rows expect false for both, since marks
    // on modules inside do not count for the circuit.
    const Case cases[] = {
        {"nothing marked", false, Where::kGrandchild, Mark::kNone, false, false},
        {"first child used", false, Where::kFirst, Mark::kUse, true, false},
        {"first child resting", false, Where::kFirst, Mark::kResting, false, true},
        {"second child used", false, Where::kSecond, Mark::kUse, true, false},
        {"second child resting", false, Where::kSecond, Mark::kResting, false, true},
        {"grandchild used", false, Where::kGrandchild, Mark::kUse, true, false},
        {"grandchild resting", false, Where::kGrandchild, Mark::kResting, false, true},
        {"inside a circuit, used", true, Where::kSecond, Mark::kUse, false, false},
        {"inside a circuit, resting", true, Where::kGrandchild, Mark::kResting, false, false},
    };
    for (const Case& c : cases)
    {
        TestModule module(nullptr, "Par: Parent");
        HB_CircuitObject circuit(nullptr, "Cir: Circuit", 2, 0);
        // Casting one arm to the base class gives the conditional a common type, so top refers to
        // the chosen object itself and not to a copy.
        HB_AudioObject& top = c.circuit ? static_cast<HB_AudioObject&>(circuit) : module;
        auto* first = new TestModule(nullptr, "Ch1: Child 1");
        auto* second = new TestModule(nullptr, "Ch2: Child 2");
        top.add(first);
        top.add(second);
        auto* grandchild = new TestModule(nullptr, "Gc: Grandchild");
        second->add(grandchild);
        TestModule* marked = c.where == Where::kFirst    ? first
                             : c.where == Where::kSecond ? second
                                                         : grandchild;
        if (c.mark != Mark::kNone) marked->changeUseCount(true);
        // A resting use is still a use: it is counted first and then marked as resting. With one
        // use and one resting, nothing is left that adds something, so the module is not active.
        if (c.mark == Mark::kResting) marked->changeRestingUses(true);
        EXPECT_EQ(top.isActive(), c.active) << c.name;
        EXPECT_EQ(top.hasRestingUses(), c.resting) << c.name;
        const bool firstMarked = c.where == Where::kFirst && c.mark != Mark::kNone;
        // The first child must report its own mark only. A mark on its sibling or on the sibling's
        // child must not show here.
        EXPECT_EQ(first->isActive(), firstMarked && c.mark == Mark::kUse) << c.name; // it has no children
        EXPECT_EQ(first->hasRestingUses(), firstMarked && c.mark == Mark::kResting) << c.name;
    }
}

TEST(ModuleAttachment, SameTickExtendsTheListNewTickStartsOne)
{
    TestModule module(nullptr, "Osc1: Oscillator 1");
    ModulationEntry a(nullptr, 0), b(nullptr, 1), c(nullptr, 2);
    // The call returns the entry attached before this one in the same tick, or null when the entry
    // starts a list. That is why a gets null and b gets a.
    EXPECT_EQ(module.setAttachedObject(&a, 5), nullptr);
    EXPECT_EQ(module.setAttachedObject(&b, 5), &a);
    EXPECT_EQ(module.getFirstAttachedObject(), &a);
    EXPECT_EQ(module.getLastAttachedObject(), &b);
    // A later tick drops the old list without an explicit clear: c becomes both first and last,
    // and a and b are no longer reachable from the module.
    EXPECT_EQ(module.setAttachedObject(&c, 6), nullptr);
    EXPECT_EQ(module.getFirstAttachedObject(), &c);
    EXPECT_EQ(module.getLastAttachedObject(), &c);
}

TEST(ModuleAttachment, APartOfItsParentAttachesToTheParent)
{
    TestModule parent(nullptr, "Osc1: Oscillator 1");
    // The flag makes this module count as a part of its parent, so entries attached to it are kept
    // by the parent and its own list stays empty.
    auto* part = new TestModule(nullptr, "Osc1FX1: Effect", 64, 16, kAOFlagPartOfParent);
    parent.add(part);
    ModulationEntry entry(nullptr, 0);
    part->setAttachedObject(&entry, 1);
    EXPECT_EQ(parent.getFirstAttachedObject(), &entry);
    EXPECT_EQ(part->getFirstAttachedObject(), nullptr);
    EXPECT_TRUE(part->isOwnedBy(&parent));
    TestModule other(nullptr, "Oth: Other");
    EXPECT_FALSE(part->isOwnedBy(&other));
}

TEST(ModuleLatency, ACircuitReportsItsOwnItsChildrenAndFollowingSiblings)
{
    TestEngine engine;
    auto* circuit = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    auto* a = new TestModule(&engine, "A: A");
    auto* b = new TestModule(&engine, "B: B");
    auto* after = new TestModule(&engine, "C: C");
    // The three values differ and so do their sums, so a wrong total tells which module was left
    // out or counted twice.
    a->setLatencySamples(4);
    b->setLatencySamples(6);
    after->setLatencySamples(16);
    circuit->add(a);
    circuit->add(b);
    engine.addModule(circuit);
    engine.addModule(after);
    engine.engageTree();
    // A plain module adds the siblings that follow it in its own circuit, here b. The module after
    // the circuit is not included.
    EXPECT_EQ(a->getReportedLatency(), 4 + 6);
    // In order: the circuit's own latency, the sibling after it, and the sum of its children, 4 +
    // 6. The total is 26.
    EXPECT_EQ(circuit->getReportedLatency(), 0 + 16 + 10);
}

TEST(ModuleEvents, ReceiversAreLinkedInTreeOrder)
{
    TestModule root(nullptr, "R: Root");
    auto* a = new TestModule(nullptr, "A: A", 64, 16, kAOFlagMidiEvents);
    // Has no event flag, so the chain must pass over it and still reach c below it.
    auto* b = new TestModule(nullptr, "B: B");
    auto* c = new TestModule(nullptr, "C: C", 64, 16, kAOFlagMidiEvents | kAOFlagGateEvents);
    root.add(a);
    a->add(b);
    b->add(c);
    HB_MidiEventChain head;
    // The walk links each receiver behind the one before it and returns the last, which is where a
    // caller can go on linking. The head passed in is a plain chain node that only marks the
    // start.
    EXPECT_EQ(root.collectMidiEventChains(&head), static_cast<HB_MidiEventChain*>(c));
    EXPECT_EQ(head.getNextMidiChain(), static_cast<HB_MidiEventChain*>(a));
    EXPECT_EQ(a->getNextMidiChain(), static_cast<HB_MidiEventChain*>(c));
    HB_GateEventChain gates;
    // Only c asks for gate events, so it is the first and the last of this chain. The two chains
    // are linked independently, although c is in both.
    EXPECT_EQ(root.collectGateEventChains(&gates), static_cast<HB_GateEventChain*>(c));
    EXPECT_EQ(gates.getNextGateChain(), static_cast<HB_GateEventChain*>(c));
}

TEST(ModuleEvents, SideChainOnAnAgnosticModuleIsLogged)
{
    TestModule module(nullptr, "Osc1: Oscillator 1");
    LogCapture log;
    module.setSideChainBuffer(2);
    EXPECT_TRUE(log.contains("ALERT! HB_AudioObject::setSideChainBuffer called on side chain agnostic module "
                             "Osc1: Oscillator 1 SideChain: 2"));
}

// ---------------------------------------------------------------------------------------------
// Event chains and the engine's services

class CountingChain : public HB_MidiEventChain, public HB_GateEventChain
{
  public:
    // The flag is the answer given for each event or gate record. With it a test can see what
    // happens behind a link that consumes.
    explicit CountingChain(bool consume) : mConsume(consume) {}
    bool handleEvent(HB_MidiEvent*, uint32_t*) override
    {
        ++events;
        return mConsume;
    }
    // Keeps the type only; -1 in the member means that no such call has come.
    void handleEventFields(int32_t type, int32_t, uint32_t, float, float) override { lastFieldType = type; }
    bool handleGate(HB_GateEvent*, void*) override { return mConsume; }
    // The values arrive as pointers and are copied out, so the test does not depend on how long
    // they stay valid.
    void handleGateFields(int32_t* voice, int32_t*, float*, float* value2, void*) override
    {
        lastVoice = *voice;
        lastValue2 = *value2;
    }
    int events = 0;
    int32_t lastFieldType = -1;
    int32_t lastVoice = -1;
    float lastValue2 = 0.f;

  private:
    bool mConsume;
};

TEST(ModuleEvents, ChainsForwardEvenConsumedEvents)
{
    CountingChain first(true), second(false);
    first.setNextMidiChain(&second);
    first.setNextGateChain(&second);
    HB_MidiEvent event;
    // The result is true because the first link consumed the event, although the second, which
    // also received it, did not.
    EXPECT_TRUE(first.receiveEvent(&event, nullptr));
    EXPECT_EQ(second.events, 1);
    EXPECT_FALSE(second.receiveEvent(&event, nullptr)); // the end of the chain consumes nothing
    first.receiveEventFields(4, 0, 0, 0.f, 1.f);
    EXPECT_EQ(second.lastFieldType, 4);
    // The second link declines the gate as a record and is then offered its fields, so voice 3 and
    // the last value 0.75 arrive there. The first link took the record and sees no fields.
    HB_GateEvent gate{3, 1, 0.5f, 0.75f};
    first.receiveGate(&gate, nullptr);
    EXPECT_EQ(first.lastVoice, -1); // consumed as a record: no fields
    EXPECT_EQ(second.lastVoice, 3);
    EXPECT_EQ(second.lastValue2, 0.75f);
}

TEST(ModuleEngine, TheFirstModuleCreatesTheMainLoopAndEveryModuleJoinsTheHost)
{
    // Uses the real engine class directly. The 16 given here reappears below as the channel count
    // of the main loop.
    HB_AudioMan engine(nullptr, 16, 0);
    ASSERT_NE(engine.getHost(), nullptr);
    EXPECT_EQ(engine.getMainLoop(), nullptr);
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    // There is no main loop until this call, which creates it and puts the module in as its first
    // child.
    engine.addModule(module);
    HB_CircuitObject* main = engine.getMainLoop();
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->getName(), "main: Main Output");
    EXPECT_EQ(main->getChannels(), 16);
    EXPECT_EQ(main->getChannelBase(), 0);
    EXPECT_EQ(main->getFirstChild(), module);
    EXPECT_EQ(module->getHost(), engine.getHost());
    EXPECT_EQ(main->getHost(), engine.getHost());
    EXPECT_EQ(engine.getGlobalData(), nullptr); // laid out by engage
}

TEST(ModuleEngine, WithoutParameterManagerEveryIndexIsUnknown)
{
    HB_AudioMan engine(nullptr, 2, 0);
    LogCapture log;
    EXPECT_EQ(engine.getParamInfo(0, false), nullptr);
    EXPECT_TRUE(log.contains("ALERT! Something is requesting unknown ParamInfo 0 (773)"));
    engine.setParameterValue(3, false, 1.f);
    EXPECT_TRUE(
        log.contains("ALERT! HB_AudioMan::setParameterValue - Something is requesting unknown ParamInfo 3"));
    // An unknown index reads as 0 and an unknown parameter is found at -1, so callers get a
    // defined answer even without a parameter manager.
    EXPECT_EQ(engine.getParameterValue(3, false), 0.f);
    EXPECT_EQ(engine.findParameterIndex(0, 0), -1);

    int calls = 0;
    // The lambda captures nothing and reaches the counter through the data pointer that is
    // registered with it.
    engine.setHostCallback([](int32_t, int32_t, void* data) { ++*static_cast<int*>(data); }, &calls);
    engine.callHostCallback(1, 0);
    EXPECT_EQ(calls, 0); // only an engaged engine tells the host
}

// ---------------------------------------------------------------------------------------------
// Memory

TEST(ModuleMemory, DataBlocksAreRoundedUpTo16Bytes)
{
    TestEngine engine;
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1", 100);
    auto* next = new TestModule(&engine, "Osc2: Oscillator 2", 20);
    engine.addModule(module);
    engine.addModule(next);
    engine.engageTree();
    // 100 bytes round up to 112, which is 28 words of 4 bytes. The next module's block starts
    // right behind them.
    EXPECT_EQ(module->getDataWords(), 28);
    EXPECT_EQ(static_cast<uint8_t*>(next->getDataBlock()) - static_cast<uint8_t*>(module->getDataBlock()),
              112);
    // voice data follows all data blocks
    EXPECT_EQ(static_cast<uint8_t*>(engine.getMainLoop()->getVoiceData(0)) -
                  static_cast<uint8_t*>(engine.getMainLoop()->getDataBlock()),
              engine.dataSize);
}

// Fills its voice data with a known pattern during setup and counts how often it is told that the
// voices were replicated. Only copy 0 is written, so the pattern can reach the other voices'
// copies only through the engine.
class PatternModule : public TestModule
{
  public:
    using TestModule::TestModule;
    void setup(globalData*) override
    {
        auto* bytes = static_cast<uint8_t*>(getVoiceData(0));
        // The bytes run 1, 8, 15 and so on, wrapping at 256. As 7 is odd, all 256 byte values
        // occur before the pattern repeats, so data that was never filled would stand out.
        for (int32_t i = 0; i < getVoiceDataWords() * 4; ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    void voicesReplicated() override { ++replicated; }
    int32_t replicated = 0;
};

TEST(ModuleMemory, VoiceDataIsReplicatedPerVoiceAfterSetup)
{
    TestEngine engine;
    auto* voices = new VoiceCircuit(&engine, 16);
    auto* a = new PatternModule(&engine, "A: A", 16, 4000); // 4000 rounds to 4000
    auto* b = new PatternModule(&engine, "B: B", 16, 90);   // 96 bytes
    voices->add(a);
    voices->add(b);
    engine.addModule(voices);
    engine.engageTree();
    // 4000 and 96 bytes add up to 4096, already a multiple of 64, so the distance between two
    // voices' copies needs no padding.
    EXPECT_EQ(HB_AudioObject::computeVoiceMemorySize(a), 4096);
    auto* base = static_cast<uint8_t*>(a->getVoiceData(0));
    EXPECT_EQ(static_cast<uint8_t*>(b->getVoiceData(0)) - base, 4000);
    for (int32_t copy = 1; copy < 16; ++copy)
    {
        ASSERT_EQ(std::memcmp(base + copy * 4096, base, 4096), 0) << copy;
    }
    EXPECT_EQ(a->getReplicationCount(), 16);
    EXPECT_EQ(a->getReplicationStride(), 4096);
    // The notice comes once for the whole module, not once for each copy.
    EXPECT_EQ(a->replicated, 1);
    // the whole block holds the main loop's 32 bytes, the circuit's 0, up to a line's alignment of
    // the first copy and 16 copies of 4096
    EXPECT_EQ(engine.voiceSize, 32 + 60 + 16 * 4096);
}

// Lanes render neighbouring voices on different cores: no cache line may hold two voices' data.
TEST(ModuleMemory, EachVoicesCopyOfTheVoiceDataStartsOnALineOfItsOwn)
{
    // Each size is first rounded up to 16 bytes, then the sum to 64. For 100 and 40 that is 112 +
    // 48 = 160, giving 192; for 8 and 200 it is 16 + 208 = 224, giving 256. 4000 and 90 as well as
    // 64 and 64 land on a multiple of 64 and get no padding.
    const struct
    {
        int32_t first, second; // the two modules' voice data, bytes
        int32_t stride;        // between two voices' copies
    } cases[] = {{100, 40, 192}, {16, 16, 64}, {4000, 90, 4096}, {8, 200, 256}, {64, 64, 128}};
    for (const auto& c : cases)
    {
        TestEngine engine;
        auto* voices = new VoiceCircuit(&engine, 5);
        auto* a = new PatternModule(&engine, "A: A", 16, c.first);
        auto* b = new PatternModule(&engine, "B: B", 16, c.second);
        voices->add(a);
        voices->add(b);
        engine.addModule(voices);
        engine.engageTree();
        EXPECT_EQ(a->getReplicationStride(), c.stride) << c.first << " + " << c.second;
        // The first copy must start on a 64-byte boundary too. A stride that is a multiple of 64
        // keeps voices on separate lines only if the base is aligned.
        const auto base = reinterpret_cast<uintptr_t>(a->getVoiceData(0));
        EXPECT_EQ(base % 64, 0u) << c.first << " + " << c.second;
        // the last copy ends inside the block the engine sized
        const auto blockEnd = reinterpret_cast<uintptr_t>(engine.getMainLoop()->getVoiceData(0)) +
                              static_cast<uintptr_t>(engine.voiceSize);
        EXPECT_LE(base + 5u * static_cast<uintptr_t>(c.stride), blockEnd) << c.first << " + " << c.second;
    }
}

TEST(ModuleMemory, VoiceDataOfACopyIsItsShareOfTheModulesVoiceData)
{
    TestModule module(nullptr, "Flt1: Filter 1", 16, 400);
    // The voice count has to be set before the size is computed, because the module's voice data
    // is multiplied by it: 4 x 400 bytes are 1600, or 400 words.
    module.setVoiceCount(4);
    HB_AudioObject::computeVoiceMemorySize(&module);
    EXPECT_EQ(module.getVoiceDataWords(), 400); // 4 x 400 bytes
    std::vector<uint8_t> block(1600 + 16);
    uint8_t* voice = block.data();
    uint8_t* data = block.data() + 1600;
    HB_AudioObject::computeDataMemorySize(&module);
    // Both sizes have been computed by now, as the layout depends on them. The block matches them:
    // 1600 bytes of voice data, then 16 of data.
    module.assignMemory(&voice, &data, nullptr);
    // Voice 3 starts after three shares of 400 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(module.getVoiceData(3)) - block.data(), 1200);
}

TEST(ModuleMemory, SharedMemoryGrowsButNeverShrinks)
{
    auto* module = new TestModule(nullptr, "Rev1: Reverb 1");
    void* first = module->allocateSharedMemory(1000);
    ASSERT_NE(first, nullptr);
    // A smaller request is met by the block already there, so pointers handed out earlier stay
    // valid.
    EXPECT_EQ(module->allocateSharedMemory(500), first);
    // The pattern makes old content visible: the larger block must come back all zero, so nothing
    // is carried over when the memory grows.
    std::memset(first, 0x5A, 1000);
    auto* bigger = static_cast<uint8_t*>(module->allocateSharedMemory(2000));
    EXPECT_TRUE(std::all_of(bigger, bigger + 2000, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(module->getSharedMemoryRecord()->size, 2000);
    // a reverb's pool: rounded up to whole huge pages inside, the asked size recorded
    auto* pool = static_cast<uint8_t*>(module->allocateSharedMemory(3276800));
    EXPECT_TRUE(std::all_of(pool, pool + 3276800, [](uint8_t b) { return b == 0; }));
    std::memset(pool, 0x5A, 3276800);
    EXPECT_EQ(module->getSharedMemoryRecord()->size, 3276800);

    TestModule empty(nullptr, "Rev2: Reverb 2");
    // A request for nothing on a module that has no shared memory yet gives null and not an empty
    // block.
    EXPECT_EQ(empty.allocateSharedMemory(0), nullptr);

    LogCapture log;
    delete module;
    EXPECT_TRUE(log.contains("Rev1: Reverb 1 deletes sharedMemoryRec of size 3276800"));
}

TEST(ModuleMemory, ASharedRecordLivesUntilItsLastHolderGoes)
{
    auto* owner = new TestModule(nullptr, "Voice: Voices");
    auto* child = new TestModule(nullptr, "Rev1: Reverb 1");
    owner->allocateSharedMemory(64);
    HB_AudioObject::SharedMemoryRecord* record = owner->getSharedMemoryRecord();
    // Here the call makes the child a second holder of the owner's record, which raises the count
    // from 1 to 2.
    child->releaseSharedMemory(record);
    EXPECT_EQ(record->referenceCount, 2);

    TestModule other(nullptr, "Oth: Other");
    // This module now has a record of its own. Offered another one, it logs an error, and the
    // count of the foreign record stays at 2.
    other.allocateSharedMemory(16);
    LogCapture log;
    other.releaseSharedMemory(record);
    EXPECT_TRUE(log.contains("Duplicate Shared Memory Pointer ERROR in Oth: Other"));
    EXPECT_EQ(record->referenceCount, 2);

    log.clear();
    // The owner goes first on purpose: its deletion only lowers the count, and the record must
    // stay usable through the child.
    delete owner;
    EXPECT_FALSE(log.contains("deletes sharedMemoryRec"));
    EXPECT_EQ(child->getSharedMemoryRecord()->referenceCount, 1);
    delete child;
    // The memory is freed by whichever holder goes last, so the log names the child and not the
    // module that allocated it.
    EXPECT_TRUE(log.contains("Rev1: Reverb 1 deletes sharedMemoryRec of size 64"));
}

// ---------------------------------------------------------------------------------------------
// Parameters

class IntModule : public TestModule
{
  public:
    IntModule() : TestModule(nullptr, "Int: Integers", 64, 16, 0, 2, 0, 2)
    {
        // Turns parameter 1 into an integer and leaves parameter 0 as the base class describes it,
        // so one module has both kinds of value.
        mInfos[1] = HB_parameter("I", "Int", kUnitGeneric).withIntRange(0, 8, 2);
    }
};

TEST(ModuleParameters, ValuesAreReadAsTheirTypeSays)
{
    IntModule module;
    std::vector<uint8_t> block(64 + 16);
    // The data block takes the first 64 bytes and the voice data the 16 behind it, the sizes the
    // module was built with.
    uint8_t* voice = block.data() + 64;
    uint8_t* data = block.data();
    HB_AudioObject::computeDataMemorySize(&module);
    module.assignMemory(&voice, &data, nullptr);
    module.setStored(0, 2.5f);
    const int32_t three = 3;
    // Stores the integer's own bits at byte 4, the second value place. Read as a float they would
    // give a number close to zero, so the 3 expected below needs a conversion by type.
    std::memcpy(static_cast<uint8_t*>(module.getDataBlock()) + 4, &three, 4);
    EXPECT_FLOAT_EQ(module.getParameterValue(0), 2.5f);
    EXPECT_FLOAT_EQ(module.getParameterValue(1), 3.f);
    EXPECT_FLOAT_EQ(module.getParameterValue(7), 0.f); // no value place
}

TEST(ModuleParameters, TreeWalksNumberOwnThenChildrenThenSiblings)
{
    TestModule root(nullptr, "R: Root", 64, 16, 0, 2, 0, 2);
    auto* child = new TestModule(nullptr, "C: Child", 64, 16, 0, 2, 0, 3);
    auto* sibling = new TestModule(nullptr, "S: Sibling", 64, 16, 0, 2, 0, 1);
    root.add(child);
    root.addSibling(sibling);
    int32_t id = 0;
    // Without an engine the modules are numbered by hand. The shared counter gives them 0, 1 and
    // 2, so the IDs returned further down tell the modules apart.
    for (HB_AudioObject* m : {static_cast<HB_AudioObject*>(&root), static_cast<HB_AudioObject*>(child),
                              static_cast<HB_AudioObject*>(sibling)})
        m->receiveMessage(nullptr, HB_Message_NumberModules, 0, &id);
    EXPECT_EQ(root.countParameters(false), 2);
    // The full walk counts 2 of the root, 3 of the child and 1 of the sibling. In that order the
    // root has indices 0 and 1, the child 2 to 4 and the sibling 5.
    EXPECT_EQ(root.countParameters(true), 6);

    HB_parameter out("x", "x", kUnitGeneric);
    // Index 3 is one past the child's first index, 2, so it is the child's parameter 1. The call
    // returns the owner's ID and puts the local number into the record.
    EXPECT_EQ(root.copyParamInfo(3, &out), child->getModuleID());
    EXPECT_EQ(out.moduleParamNumber, 1);
    EXPECT_EQ(root.copyParamInfo(5, &out), sibling->getModuleID());
    EXPECT_EQ(out.moduleParamNumber, 0);
    EXPECT_EQ(root.getParameterInfo(4), child->getParamInfo(2));
    EXPECT_EQ(root.getParameterInfo(6), nullptr);
    // Both ends are checked: -1 and 6, the first index past the last parameter, give null.
    EXPECT_EQ(root.findParameterPointer(-1), nullptr);
    EXPECT_EQ(root.findParameterPointer(6), nullptr);
}

TEST(ModuleParameters, AMissingDeclaredDescriptionIsLoggedAndFails)
{
    TestModule module(nullptr, "Bad: Broken", 64, 16, 0, 2, 0, 3);
    // The module still declares three parameters but keeps only the first description, so asking
    // for parameter 2 finds a declared one without a record.
    module.mInfos.erase(module.mInfos.begin() + 1, module.mInfos.end());
    LogCapture log;
    EXPECT_THROW(module.getParameterInfo(2), const char*);
    EXPECT_TRUE(log.contains("getParameterInfo ( 2 ) is NULL in Bad: Broken"));
    EXPECT_TRUE(log.contains("\"Object does not return ParameterInfo for declared numer of parameters\""));
    // copyParamInfo still numbers it and leaves the record alone
    HB_parameter out("keep", "Keep", kUnitGeneric);
    EXPECT_EQ(module.copyParamInfo(2, &out), module.getModuleID());
    EXPECT_STREQ(out.shortName, "keep");
    EXPECT_EQ(out.moduleParamNumber, 2);
}

TEST(ModuleParameters, SetAndGetGoThroughTheEngineByEngineWideIndex)
{
    TestEngine engine;
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(module);
    // The module's parameters start at 10 in the engine's numbering, so its local parameter 1 is
    // index 11. The value list has 12 entries to make both reachable.
    module->setFirstParameterIndex(10);
    engine.values.assign(12, 0.f);
    engine.values[11] = 4.f;
    EXPECT_FLOAT_EQ(module->getParameterFromOwner(1), 4.f);
    module->setParameter(1, false, 7.f);
    // The second argument decides whether the host is told. Of the two sets only this one passes
    // true, so there is a single callback, for index 10.
    module->setParameter(0, true, 1.f);
    ASSERT_EQ(engine.sets.size(), 2u);
    EXPECT_EQ(engine.sets[0], std::make_pair(11, 7.f));
    ASSERT_EQ(engine.callbacks.size(), 1u);
    EXPECT_EQ(engine.callbacks[0], std::make_pair(1, 10));
}

// Gives the engine four parameters that all belong to one module: a float, an integer, a hidden
// one and one of a complex type. Added in this order to empty lists, they have engine-wide indices
// equal to their local numbers.
class ModuleRandomize : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        module = new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, 0, 2, 0, 4);
        engine.addModule(module);
        // Appends description and value together, because the two lists are read by the same
        // index. The module's ID and the local number tie each description to its module.
        auto add = [&](HB_parameter p, int32_t local, float value)
        {
            p.moduleNumber = module->getModuleID();
            p.moduleParamNumber = local;
            engine.params.push_back(p);
            engine.values.push_back(value);
        };
        add(HB_parameter("F", "Float", kUnitGeneric).withFloatRange(0.f, 10.f, 0.f), 0, 3.f);
        // The default of 7 differs from the current 50, so a reset to the default can be told from
        // a value left alone.
        add(HB_parameter("I", "Int", kUnitGeneric).withIntRange(0, 100, 7), 1, 50.f);
        add(HB_parameter("H", "Hidden", kUnitGeneric)
                .withFloatRange(0.f, 10.f, 0.f)
                .withFlags(kParamFlagHidden),
            2, 5.f);
        add(HB_parameter("C", "Complex", 0x604, kUnitGeneric, 0.f, 32.f, 0.f), 3, 0.f);
    }
    TestEngine engine;
    TestModule* module = nullptr;
};

TEST_F(ModuleRandomize, AmountZeroKeepsFloatsAndResetsIntegersSometimes)
{
    int32_t defaults = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round)
    {
        // Put back in each round, so that a reset is counted for the round it happened in and not
        // carried into the next.
        engine.values[1] = 50.f;
        module->randomizeParameters(0.f);
        EXPECT_FLOAT_EQ(engine.values[0], 3.f);
        if (engine.values[1] == 7.f)
            ++defaults;
        else
            ASSERT_EQ(engine.values[1], 50.f);
    }
    // r > 100 out of [0, 150): a third of the time
    EXPECT_NEAR(defaults / double(kRounds), 1.0 / 3.0, 0.05);
    EXPECT_FLOAT_EQ(engine.values[2], 5.f); // hidden: untouched
    // the host hears of every parameter not skipped, the complex one too; never of the hidden one
    const auto told = [&](int32_t index)
    { return std::count(engine.callbacks.begin(), engine.callbacks.end(), std::make_pair(1, index)); };
    EXPECT_EQ(told(0), kRounds);
    EXPECT_EQ(told(3), kRounds);
    EXPECT_EQ(told(2), 0);
    EXPECT_TRUE(std::none_of(engine.sets.begin(), engine.sets.end(), [](auto& s) { return s.first >= 2; }));
}

TEST_F(ModuleRandomize, FullAmountMovesWithinTheRange)
{
    for (int round = 0; round < 200; ++round)
    {
        // The values are not put back between rounds, so each round starts from where the last one
        // ended and must still stay in range.
        module->randomizeParameters(100.f);
        EXPECT_GE(engine.values[0], 0.f);
        // The float stays below its upper bound, while the integer may reach its own. The last
        // check makes sure the integer is still a whole number.
        EXPECT_LT(engine.values[0], 10.f);
        EXPECT_GE(engine.values[1], 0.f);
        EXPECT_LE(engine.values[1], 100.f);
        EXPECT_EQ(engine.values[1], std::round(engine.values[1]));
    }
}

TEST(ModuleRandom, TheEnginesGeneratorStaysInItsRange)
{
    TestEngine engine;
    // The two start at the opposite ends of the range, so the first draw already moves both.
    float lowest = 1.f, highest = 0.f;
    for (int i = 0; i < 10000; ++i)
    {
        const float r = engine.getRandom(0.f, 1.f);
        ASSERT_GE(r, 0.f);
        ASSERT_LT(r, 1.f);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    // With 10000 even draws it is practically impossible to miss the lowest or the highest
    // hundredth, so these two checks show that the whole range is used.
    EXPECT_LT(lowest, 0.01f);
    EXPECT_GT(highest, 0.99f);
    // An empty range gives its bound back.
    EXPECT_FLOAT_EQ(engine.getRandom(5.f, 5.f), 5.f);
}

} // namespace
