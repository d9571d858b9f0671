/*
 * Checks how modulation entries chain up on the module they target, and how a circuit walks that
 * chain to change a block and later put it back. The list tests call attachTo on bare entries and
 * read the links. The ModulationPass tests work on a module in an engaged engine: processors
 * target it and attach their entries, applyModulation changes the block and returns a processor,
 * and notifyParameterProcessors starts from that processor to restore the block.
 */
#include "Model/HB_ModulationEntry.h"

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

using moduletest::TestEngine;
using moduletest::TestModule;
using moduletest::TestProcessor;

namespace
{

TEST(ModulationEntry, StartsWithoutTarget)
{
    ModulationEntry entry(nullptr, 2);
    EXPECT_EQ(entry.slot, 2);
    EXPECT_EQ(entry.targetModule, nullptr);
    EXPECT_EQ(entry.targetParameter, -1);
    EXPECT_EQ(entry.next, nullptr);
    EXPECT_EQ(entry.previous, nullptr);
    EXPECT_EQ(entry.source, 0);
    EXPECT_EQ(entry.via, 0);
}

TEST(ModulationEntry, AttachingBuildsOneListPerCollection)
{
    TestModule module(nullptr, "Osc1: Oscillator 1");
    ModulationEntry a(nullptr, 0), b(nullptr, 1), c(nullptr, 2);
    EXPECT_EQ(a.attachTo(&module, 10), nullptr);
    // attachTo returns the entry that was last until now, so the first entry of a collection gets
    // nullptr and b gets &a.
    EXPECT_EQ(b.attachTo(&module, 10), &a);
    EXPECT_EQ(c.attachTo(&module, 10), &b);
    EXPECT_EQ(module.getFirstAttachedObject(), &a);
    EXPECT_EQ(module.getLastAttachedObject(), &c);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.next, nullptr);
    EXPECT_EQ(c.previous, &b);
    // the next collection starts afresh
    EXPECT_EQ(b.attachTo(&module, 11), nullptr);
    EXPECT_EQ(module.getFirstAttachedObject(), &b);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.previous, nullptr);
    // attached again in the same collection: the list does not loop
    b.attachTo(&module, 11);
    // b is already the last entry here, so linking it behind the last one would make b.next point
    // to b, and a walk along next would not end.
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(a.attachTo(nullptr, 11), nullptr);
}

class ModulationPass : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        first = new TestProcessor(&engine, "PMod1: ParaMod 1", nullptr);
        second = new TestProcessor(&engine, "PMod2: ParaMod 2", first);
        module = new TestModule(&engine, "Osc1: Oscillator 1");
        engine.addModule(first);
        engine.addModule(second);
        engine.addModule(module);
        engine.engageTree();
        // Only a module in use is modulated, so its use is counted once here; the test of the
        // inactive module takes this back.
        module->changeUseCount(true);
        block[0] = 1.f;
    }

    TestEngine engine;
    TestProcessor* first = nullptr;
    TestProcessor* second = nullptr;
    TestModule* module = nullptr;
    float block[4] = {};
};

TEST_F(ModulationPass, AModuleWithoutEntriesKeepsItsBlock)
{
    HB_CircuitObject* circuit = engine.getMainLoop();
    EXPECT_EQ(circuit->applyModulation(0, 4, module, block, 0, &engine.globals), nullptr);
    EXPECT_EQ(block[0], 1.f);
}

TEST_F(ModulationPass, TheWalkStopsAtAnEntryWithoutTarget)
{
    first->target(module, 0);
    second->target(module, 0);
    first->entry.attachTo(module, 3);
    second->entry.attachTo(module, 3);
    second->entry.targetModule = nullptr; // its target went away since the collection
    HB_CircuitObject* circuit = engine.getMainLoop();
    // the processor to notify is the owner of the last attached entry
    EXPECT_EQ(circuit->applyModulation(0, 4, module, block, 5, &engine.globals), second);
    // The first processor raises the 1 from SetUp to 11; the second adds nothing, as the walk ends
    // at its entry.
    EXPECT_EQ(block[0], 11.f);
    EXPECT_EQ(first->lastVoice, 5);
    EXPECT_EQ(first->lastControlIndex, 15);
    EXPECT_EQ(second->applications, 0);
}

TEST_F(ModulationPass, RestoringWalksBackToTheFirstProcessor)
{
    first->target(module, 0);
    second->target(module, 0);
    first->entry.attachTo(module, 3);
    second->entry.attachTo(module, 3);
    HB_CircuitObject* circuit = engine.getMainLoop();
    HB_ParameterProcessor* notify = circuit->applyModulation(1, 2, module, block, 0, &engine.globals);
    EXPECT_EQ(notify, second);
    // Each of the two processors adds 10: 1 + 10 + 10 = 21.
    EXPECT_EQ(block[0], 21.f);
    // Only the last processor is handed over, yet both restore once, which takes the block from 21
    // back to 1.
    circuit->notifyParameterProcessors(module, notify, &engine.globals);
    EXPECT_EQ(block[0], 1.f);
    EXPECT_EQ(first->restores, 1);
    EXPECT_EQ(second->restores, 1);
}

TEST_F(ModulationPass, AnInactiveModuleIsNeitherModulatedNorRestored)
{
    first->target(module, 0);
    first->entry.attachTo(module, 3);
    module->changeUseCount(false);
    HB_CircuitObject* circuit = engine.getMainLoop();
    EXPECT_EQ(circuit->applyModulation(0, 4, module, block, 0, &engine.globals), nullptr);
    // applyModulation gave no processor to notify, so first is passed by hand to show that the
    // restoring side checks the module's activity itself.
    circuit->notifyParameterProcessors(module, first, &engine.globals);
    EXPECT_EQ(first->applications, 0);
    EXPECT_EQ(first->restores, 0);
    EXPECT_EQ(block[0], 1.f);
}

} // namespace
