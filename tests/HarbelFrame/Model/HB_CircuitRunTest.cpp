/*
 * Renders spans through a main-loop circuit and checks what a module sees while it runs, what is
 * put back afterwards and which values reach the global modulation array. Parameter processors
 * attach their entries to modules when the engine collects, while a separate engine-wide table
 * applies entries before a module's run and undoes them after it. Further tests follow the bypass
 * fade from block to block, the list of records picked for running and the time accounting. The
 * usual order is to add modules, engage the tree, set targets and stored values, collect, and only
 * then render.
 */
#include "Model/HB_Circuit.h"

#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;
using moduletest::TestProcessor;

namespace
{

// A processor in front of the modules it modulates, as the product creates them.
class CircuitRun : public ::testing::Test
{
  protected:
    // The processor becomes record 0 and the module record 1, which the tests rely on when they
    // use getRecord(1). Targets are set before collect(), because that is where the entries get
    // attached to the module.
    void build(int32_t dataBytes = 64)
    {
        processor = new TestProcessor(&engine, "PMod1: ParaMod 1", nullptr);
        module = new TestModule(&engine, "Osc1: Oscillator 1", dataBytes, 16, 0, 2, 1);
        engine.addModule(processor);
        engine.addModule(module);
        engine.engageTree();
        processor->target(module, 0);
        module->setStored(0, 5.f);
        engine.collect(); // the entries stay attached until the next collection
    }
    // One step of the span stands for four values of a signal row, so the default 0 and 4 cover
    // all 16 values and end at index 15.
    void render(int32_t start = 0, int32_t count = 4) { engine.renderSpan(start, count); }

    TestEngine engine;
    TestProcessor* processor = nullptr;
    TestModule* module = nullptr;
};

TEST_F(CircuitRun, AnActiveModuleSeesAModulatedCopy)
{
    build();
    // The use count is raised after collect(), so whether the attached entry is applied is decided
    // at the run and not at the collection.
    module->changeUseCount(true);
    render();
    EXPECT_EQ(module->calls, 1);
    EXPECT_FLOAT_EQ(module->seenValue, 15.f);
    EXPECT_NE(module->seenBlock, module->getDataBlock());
    EXPECT_FLOAT_EQ(module->parameter(0), 5.f);
    EXPECT_EQ(processor->restores, 0); // nothing to put back
    // The temporary block serves one run only. If the record kept pointing at it, a later run
    // would start from the old copy and miss changes to the module's own block.
    EXPECT_EQ(engine.getMainLoop()->getRecord(1)->dataBlock, module->getDataBlock());
    EXPECT_EQ(processor->lastDepth, 0);
}

// Without a use count the entry stays attached but is not applied. The module is called all the
// same, and it reads its stored 5 directly.
TEST_F(CircuitRun, AnInactiveModuleRunsOnItsOwnBlockUnmodulated)
{
    build();
    render();
    EXPECT_EQ(module->calls, 1);
    EXPECT_EQ(module->seenBlock, module->getDataBlock());
    EXPECT_FLOAT_EQ(module->seenValue, 5.f);
    EXPECT_EQ(processor->applications, 0);
}

TEST_F(CircuitRun, WithoutCopyTheModulationIsPutBackAfterTheRun)
{
    build();
    module->changeUseCount(true);
    // Now the 15 is written into the module's own block, so the 5 has to be written back after the
    // call. That is the one restore counted below.
    module->mWantsCopy = false;
    render();
    EXPECT_EQ(module->seenBlock, module->getDataBlock());
    EXPECT_FLOAT_EQ(module->seenValue, 15.f);
    EXPECT_FLOAT_EQ(module->parameter(0), 5.f);
    EXPECT_EQ(processor->restores, 1);
}

TEST_F(CircuitRun, ABlockLargerThanTheTemporaryIsModulatedInPlace)
{
    // The total of 8992 bytes is the size named in the message, which puts the limit at 8192. The
    // module does not decline a copy here; its block just does not fit, so the run falls back to
    // modulating in place and restoring.
    build(HB_CircuitObject::kTemporaryBlockSize + 800);
    module->changeUseCount(true);
    LogCapture log;
    render();
    EXPECT_TRUE(
        log.contains("ALERT! HB_CircuitObject::runModule param size of Osc1: Oscillator 1 larger than "
                     "sizeof tmpParams: 8992"));
    EXPECT_EQ(module->seenBlock, module->getDataBlock());
    EXPECT_FLOAT_EQ(module->seenValue, 15.f);
    EXPECT_FLOAT_EQ(module->parameter(0), 5.f); // put back
    EXPECT_EQ(processor->restores, 1);
}

TEST_F(CircuitRun, ASwitchedOffModuleIsNotCalledButPublishesItsOutput)
{
    build();
    module->changeUseCount(true);
    const int32_t row = module->getFirstModulationOutput();
    // Index 15 is the end of a full span and the place the published value is read from. It is
    // filled by hand because the module will not run.
    engine.signalRow(row)[15] = 0.25f;
    // Clearing this bit stops both the module and its modulation. The output row is still read, so
    // the value has to arrive in modValues without a call.
    engine.getMainLoop()->getRecord(1)->switches &= ~circuitModule::kProcessBit;
    render();
    EXPECT_EQ(module->calls, 0);
    EXPECT_EQ(processor->applications, 0);
    EXPECT_FLOAT_EQ(engine.globals.modValues[row], 0.25f);
}

TEST_F(CircuitRun, TheControlIndexIsTheSpansLastValueAndZeroForAnEmptySpan)
{
    build();
    module->changeUseCount(true);
    const int32_t row = module->getFirstModulationOutput();
    // Each value equals its own index, so the published number tells which index was read.
    for (int32_t x = 0; x < 16; ++x)
        engine.signalRow(row)[x] = static_cast<float>(x);
    // processors get 0 for an empty span; the output is read at the span's end, never before row start
    const struct
    {
        // Both indexes are the span's end, (start + count) x 4 - 1: for 2 and 1 that is 3 x 4 - 1
        // = 11. With a count of 0 the processor gets 0, while the output still uses the formula:
        // start 3 gives 11, and start 0 gives -1, which is raised to 0.
        int32_t start, count, processorIndex, outputIndex;
    } cases[] = {{0, 4, 15, 15}, {2, 1, 11, 11}, {0, 1, 3, 3}, {0, 0, 0, 0}, {3, 0, 0, 11}};
    for (const auto& c : cases)
    {
        render(c.start, c.count);
        EXPECT_EQ(processor->lastControlIndex, c.processorIndex) << c.start << "+" << c.count;
        EXPECT_FLOAT_EQ(engine.globals.modValues[row], static_cast<float>(c.outputIndex))
            << c.start << "+" << c.count;
        EXPECT_EQ(module->lastStart, c.start);
        EXPECT_EQ(module->lastCount, c.count);
    }
    // (3 + 4) x 4 - 1 would be 27, which is limited to the last index of the row.
    EXPECT_EQ(HB_CircuitObject::controlIndex(3, 4), 15); // never past the section
}

TEST_F(CircuitRun, AMismatchMarkIsReportedAndReadAsZero)
{
    build();
    const int32_t row = module->getFirstModulationOutput();
    // The value -5 in a row is the mark. The global value is set to 3 beforehand, so the zero
    // expected below can only have been written by the run.
    engine.signalRow(row)[15] = -5.0f;
    engine.globals.modValues[row] = 3.f;
    LogCapture log;
    render();
    EXPECT_TRUE(log.contains("ALERT! ModSource value <-> buffer section mismatch Osc1: Oscillator 1 " +
                             std::to_string(row)));
    EXPECT_EQ(engine.globals.modValues[row], 0.f);
}

TEST_F(CircuitRun, TheCircuitWritesSpanIntoItsVoiceData)
{
    build();
    render(1, 2);
    // The count comes first and the start second, the reverse of the argument order. Using 1 and 2
    // makes a swap visible.
    const auto* words = static_cast<const int32_t*>(engine.getMainLoop()->getVoiceData(0));
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 1);
}

// The writes go 1 + 10 = 11 and then 11 + 5 = 16. Undoing has to run backwards: second puts back
// 11, then first puts back 1. In forward order the parameter would be left at 11.
TEST(CircuitModulation, TwoWritersOfOneParameterRestoreTheOriginal)
{
    TestEngine engine;
    auto* first = new TestProcessor(&engine, "PMod1: ParaMod 1", nullptr);
    auto* second = new TestProcessor(&engine, "PMod2: ParaMod 2", first);
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(first);
    engine.addModule(second);
    engine.addModule(module);
    engine.engageTree();
    module->changeUseCount(true);
    // With a copy nothing would be restored, and the order of undoing would go unchecked.
    module->mWantsCopy = false;
    first->target(module, 0);
    second->target(module, 0);
    second->amount = 5.f;
    module->setStored(0, 1.f);
    engine.collect();
    engine.renderSpan(0, 4);
    EXPECT_FLOAT_EQ(second->prior, 11.f); // the second writer reads the first's value
    EXPECT_FLOAT_EQ(module->seenValue, 16.f);
    EXPECT_FLOAT_EQ(module->parameter(0), 1.f);
    EXPECT_EQ(first->restores, 1);
    EXPECT_EQ(second->restores, 1);
}

TEST(CircuitModulation, AtMost31EntriesAreAppliedPerRun)
{
    TestEngine engine;
    std::vector<TestProcessor*> processors;
    TestProcessor* previous = nullptr;
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "PM" + std::to_string(i) + ": P";
        // Each processor is given the one created before it, and the first gets null.
        previous = new TestProcessor(&engine, name.c_str(), previous);
        processors.push_back(previous);
        engine.addModule(previous);
    }
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(module);
    engine.engageTree();
    module->changeUseCount(true);
    for (TestProcessor* p : processors)
        p->target(module, 0);
    // All 40 entries are attached to the same parameter, nine more than one run applies. The sum
    // is taken over all processors, so the test does not depend on which ones are left out.
    engine.collect();
    engine.renderSpan(0, 4);
    int32_t applied = 0;
    for (TestProcessor* p : processors)
        applied += p->applications;
    EXPECT_EQ(applied, ModulationEntry::kMaxApplied);
}

// A module that reads its circuit's first routing value while it runs.
class RoutingObserver : public TestModule
{
  public:
    using TestModule::TestModule;
    // The value is read through the parent while the circuit runs. It is copied as raw bytes
    // because the routing words hold integers, while the modulation writes a float into them. The
    // base is not called, so its call counter and seen value stay as they were.
    void process(int32_t*, int32_t*, circuitModule*, globalData*) noexcept override
    {
        auto* circuit = static_cast<HB_CircuitObject*>(getParent());
        std::memcpy(&seen, &circuit->getDataHeader()->routingValues[0], sizeof(seen));
    }
    float seen = -1.f;
};

// The children reach the circuit's block through getParent(), so they would not notice a modulated
// temporary copy. The value is therefore changed in place, 0 + 10 = 10 during the run, and set
// back to 0 afterwards.
TEST(CircuitModulation, ACircuitIsModulatedInItsOwnBlockAndRestored)
{
    TestEngine engine;
    auto* processor = new TestProcessor(&engine, "PMod1: ParaMod 1", nullptr);
    auto* circuit = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    circuit->addRoutingParameter(2, "", 0);
    auto* observer = new RoutingObserver(&engine, "Obs: Observer");
    circuit->add(observer);
    engine.addModule(processor);
    engine.addModule(circuit);
    engine.engageTree();
    // target() takes a position in 4-byte words, so the byte offset is divided by 4.
    const int32_t routingWord = offsetof(HB_CircuitObject::DataHeader, routingValues) / 4;
    processor->target(circuit, routingWord);
    circuit->changeUseCount(true);
    const float zero = 0.f;
    std::memcpy(&circuit->getDataHeader()->routingValues[0], &zero, sizeof(zero));
    engine.collect();
    engine.renderSpan(0, 4);
    EXPECT_FLOAT_EQ(observer->seen, 10.f);
    float after = -1.f;
    std::memcpy(&after, &circuit->getDataHeader()->routingValues[0], sizeof(after));
    EXPECT_FLOAT_EQ(after, 0.f);
    EXPECT_EQ(processor->restores, 1);
}

// ---------------------------------------------------------------------------------------------
// Engine-wide entries around a circuit's modules

class ValueWriter : public TestModule
{
  public:
    using TestModule::TestModule;
    // The base goes first and records the values it was handed. The overwrite follows while the
    // modulation is still in place, as a change by someone else would.
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        TestModule::process(start, count, record, g);
        if (overwrite) setStored(1, 42.f);
    }
    bool overwrite = false;
};

// One module is surrounded by two table entries. The table points straight at this fixture's
// arrays, so they have to stay alive and in place for each render.
class CircuitEntries : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        module = new ValueWriter(&engine, "Osc1: Oscillator 1", 64, 16, 0, 2, 2);
        engine.addModule(module);
        engine.engageTree();
        source = module->getFirstModulationOutput();
        via = source + 1;
        // Entry 0 has amount 10, scale 0.5 and limits -10 to 4; its via amount of 0 leaves it at
        // full strength. Entry 1 has amount 100 and scale 0.01, and hands 50 percent of its
        // strength to the via row.
        entries[0] = HB_CircuitModEntry{source, 0, 10.f, 0, 0.f, nullptr, 0, 0, 0, 0.5f, -10.f, 4.f};
        entries[1] = HB_CircuitModEntry{source, 0, 100.f, via, 50.f, nullptr, 0, 0, 0, 0.01f, -10.f, 10.f};
        // The targets are the first two words of the module's own block, the same ones that are
        // filled through setStored() further down.
        entries[0].target = static_cast<float*>(module->getDataBlock());
        entries[1].target = static_cast<float*>(module->getDataBlock()) + 1;
        HB_CircuitModTable* table = engine.getCircuitModTable();
        table->rowLength = 2;
        table->numCircuits = 1;
        table->numEntries = 2;
        table->entries = entries;
        // The same counts and indexes serve before and after the run, so exactly the entries that
        // were applied get undone.
        table->preCounts = counts;
        table->postCounts = counts;
        table->preIndexes = indexes;
        table->postIndexes = indexes;
        module->setStored(0, 2.f);
        module->setStored(1, 1.f);
        // The entries are applied before the module runs, so their source rows must be filled
        // beforehand, at the index where a full span ends.
        engine.signalRow(source)[15] = 0.5f;
        engine.signalRow(via)[15] = 0.f;
    }
    // The engine is declared first and therefore destroyed last, after the arrays. Emptying the
    // table here keeps it from holding pointers to members that are already gone.
    void TearDown() override { *engine.getCircuitModTable() = HB_CircuitModTable{}; }

    TestEngine engine;
    ValueWriter* module = nullptr;
    int32_t source = 0;
    int32_t via = 0;
    HB_CircuitModEntry entries[2];
    const int32_t counts[1] = {2};
    const int32_t indexes[2] = {0, 1};
};

TEST_F(CircuitEntries, PreEntriesModulateAndClampPostEntriesRestore)
{
    engine.renderSpan(0, 4);
    // 2 + 0.5 x 10 x 0.5 = 4.5, clamped to 4
    EXPECT_FLOAT_EQ(module->seenValue, 4.f);
    // via at 0 with 50 %: 1 + 0.01 x 100 x 0.5 x 0.5 = 1.25
    EXPECT_FLOAT_EQ(entries[1].writtenValue, 1.25f);
    // The old value has to be remembered, not computed back: after clamping, 4 - 2.5 would give
    // 1.5 instead of 2.
    EXPECT_FLOAT_EQ(module->parameter(0), 2.f);
    EXPECT_FLOAT_EQ(module->parameter(1), 1.f);
    EXPECT_EQ(entries[0].writtenMark, 0);
}

// An entry is put back only while its parameter still holds what the entry wrote, here 1.25. The
// 42 differs and stays, but the mark is cleared all the same. Entry 0 is judged on its own and is
// restored.
TEST_F(CircuitEntries, AValueChangedByOthersIsNotRestored)
{
    module->overwrite = true;
    engine.renderSpan(0, 4);
    EXPECT_FLOAT_EQ(module->parameter(1), 42.f);
    EXPECT_EQ(entries[1].writtenMark, 0);
    EXPECT_FLOAT_EQ(module->parameter(0), 2.f);
}

TEST_F(CircuitEntries, BadTableIndexesAreSkipped)
{
    // With two entries only 0 and 1 are valid, so this tries one index above the range and one
    // below it.
    const int32_t wild[2] = {7, -3};
    engine.getCircuitModTable()->preIndexes = wild;
    engine.getCircuitModTable()->postIndexes = wild;
    engine.renderSpan(0, 4);
    EXPECT_FLOAT_EQ(module->seenValue, 2.f);
    // The pre indexes are valid again, so this time only the row check keeps the parameter at 2.
    engine.getCircuitModTable()->preIndexes = indexes;
    engine.getCircuitModTable()->numCircuits = 0; // the main loop's row is not there
    engine.renderSpan(0, 4);
    EXPECT_FLOAT_EQ(module->seenValue, 2.f);
}

// ---------------------------------------------------------------------------------------------
// Switch fade

class CircuitFade : public ::testing::Test
{
  protected:
    static constexpr int32_t kFadeSamples = 8899; // 48000 x 0.1854, truncated

    void SetUp() override
    {
        module = new TestModule(&engine, "Osc1: Oscillator 1", 64, 16, kAOFlagActiveSwitch, 2);
        engine.addModule(module);
        engine.engageTree();
        // With a processed signal of 0 and a dry signal of 1, each output sample equals the fade
        // position and can be compared with it directly.
        module->scaleOutput(&engine, 0.f); // processed output 0, dry input 1
        main = engine.getMainLoop();
        record = main->getRecord(0);
        *state() = 1;
        engine.globals.totalTicks = 100;
    }
    int32_t* state() { return static_cast<int32_t*>(main->getParameterPointer(0)); }
    // The new state has to be in the circuit's block before the call, because parameterChanged()
    // is given only the index.
    void setSwitch(int32_t on)
    {
        *state() = on;
        int32_t index = 0;
        main->parameterChanged(&index, nullptr, nullptr);
    }
    void render()
    {
        // The run writes its result into these same channels, so the dry input has to be filled in
        // again before each block.
        for (int32_t c = 0; c < 2; ++c)
            std::fill(engine.channel(c), engine.channel(c) + 64, 1.f);
        engine.renderSpan(0, 4);
    }

    TestEngine engine;
    TestModule* module = nullptr;
    HB_CircuitObject* main = nullptr;
    circuitModule* record = nullptr;
};

TEST_F(CircuitFade, SwitchingOffCrossfadesToTheInputOverTheFadeTime)
{
    // The first sample is mixed at the position where the fade stands, so sample k lies at k
    // steps. After the block the position is 64 steps, one beyond the last sample.
    setSwitch(0);
    render();
    const float step = 1.f / kFadeSamples;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t k = 0; k < 64; ++k)
            ASSERT_NEAR(engine.channel(c)[k], k * step, 1e-6f) << c << ":" << k;
    EXPECT_NEAR(record->fadePosition, 64 * step, 1e-6f);
    int32_t blocks = 1;
    // The limit ends the test if a fade should never finish.
    while (record->fading && blocks < 1000)
    {
        render();
        ++blocks;
    }
    // 8899 / 64 is a little over 139, so the fade needs 140 blocks.
    EXPECT_EQ(blocks, (kFadeSamples + 63) / 64);
    EXPECT_EQ(record->fadePosition, 1.f);
    // the last block reaches the input part way and copies it after that
    const int32_t faded = kFadeSamples - (blocks - 1) * 64;
    // The first 139 blocks cover 8896 samples, which leaves faded = 3. Sample 2 is still one step
    // short of 1 and needs a tolerance, whereas sample 63 is a plain copy of the input and must
    // match exactly.
    EXPECT_NEAR(engine.channel(0)[faded - 1], 1.f, 1e-3f);
    EXPECT_EQ(engine.channel(0)[63], 1.f);
    const int32_t calls = module->calls;
    render();
    EXPECT_EQ(module->calls, calls); // off: not called any more
}

TEST_F(CircuitFade, SwitchingOffHalfwayThroughASwitchOnFadeTurnsItAround)
{
    setSwitch(0);
    while (record->fading)
        render();
    const int32_t activations = module->activations;
    setSwitch(1);
    EXPECT_EQ(module->activations, activations + 1);
    // Position 1 means fully bypassed. Switching on does not move it; only rendering does.
    EXPECT_EQ(record->fadePosition, 1.f);
    render();
    EXPECT_EQ(module->activations, activations + 2); // the fade starts from fully off
    // Together with the render above this makes 70 blocks, or 4480 of 8899 samples, which brings
    // the position down to about 0.497.
    for (int i = 0; i < 69; ++i)
        render();
    const float halfway = record->fadePosition;
    EXPECT_NEAR(halfway, 1.f - 70 * 64.f / kFadeSamples, 1e-4f);
    setSwitch(0);
    EXPECT_EQ(record->fading, 1);
    // Direction 1 leads towards bypass. The fade turns at its present position; starting again
    // from 0 would make the level jump.
    EXPECT_EQ(record->fadeDirection, 1);
    render();
    EXPECT_NEAR(record->fadePosition, halfway + 64.f / kFadeSamples, 1e-4f);
    EXPECT_NEAR(engine.channel(0)[0], halfway, 1e-4f);
}

TEST_F(CircuitFade, ASwitchFromAnEarlierTickJumpsToItsTarget)
{
    setSwitch(0);
    // The switch was stamped with tick 100 and the render comes at 104. Such a late fade is not
    // played: the output is the dry input from the first sample on.
    engine.globals.totalTicks += 4; // a block passed without this module
    render();
    EXPECT_EQ(record->fading, 0);
    EXPECT_EQ(record->fadePosition, 1.f);
    EXPECT_EQ(engine.channel(0)[0], 1.f);
    EXPECT_EQ(engine.channel(1)[63], 1.f);
}

TEST_F(CircuitFade, AFadeNeverTouchesChannelsThatDoNotExist)
{
    module->scaleOutput(&engine, 1.f); // the module itself writes nothing
    // A two-channel module at offset 15 would use channels 15 and 16, and only the first of them
    // exists.
    record->inputOffset = 15;          // channel 16 of a 16-channel engine does not exist
    record->outputOffset = 15;
    // The 7 serves as a guard value that a mix or copy into channel 16 would overwrite.
    engine.channelBuffers[16 * 64] = 7.f; // first float past the engine's channels
    setSwitch(0);
    render();
    EXPECT_EQ(engine.channelBuffers[16 * 64], 7.f);
}

// ---------------------------------------------------------------------------------------------
// Collecting and timing

TEST(CircuitCollect, TheListHoldsRunnableRecordsAndEndsWith255)
{
    TestEngine engine;
    auto* processor = new TestProcessor(&engine, "PMod1: ParaMod 1", nullptr);
    auto* active = new TestModule(&engine, "A: Active");
    auto* off = new TestModule(&engine, "B: Off");
    auto* grid = new HB_CircuitObject(&engine, "Grid: Grid", 2, 0);
    auto* inner = new TestModule(&engine, "C: Inner");
    auto* measured = new TestModule(&engine, "D: Measured");
    grid->add(inner);
    // The casts give the list one common element type, which the loop needs to deduce it.
    for (HB_AudioObject* m : {static_cast<HB_AudioObject*>(processor), static_cast<HB_AudioObject*>(active),
                              static_cast<HB_AudioObject*>(off), static_cast<HB_AudioObject*>(grid),
                              static_cast<HB_AudioObject*>(measured)})
        engine.addModule(m);
    engine.engageTree();
    active->changeUseCount(true);
    measured->measure();
    // This clears the process bit of module B and leaves the bit above it set.
    engine.getMainLoop()->getRecord(2)->switches = 2;
    engine.collect();
    const auto* header = engine.getMainLoop()->getDataHeader();
    // The processor, record 0, is updated during collection but not listed, and record 2 is
    // switched off.
    const uint8_t expected[] = {1, 3, 4, 255};
    // These run parallel to the list. A raised use count and a running measurement both count as
    // activity; the grid has neither and is listed with 0.
    const uint8_t activity[] = {1, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(header->collected[i], expected[i]) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(header->collectedActivity[i], activity[i]) << i;
    EXPECT_EQ(processor->updates, 1);
    // Collecting the main loop also fills the list of the nested circuit, where the inner module
    // is record 0.
    EXPECT_EQ(grid->getDataHeader()->collected[0], 0);
    EXPECT_EQ(grid->getDataHeader()->collected[1], 255);
    // a fading record is collected too
    engine.getMainLoop()->getRecord(2)->fading = 1;
    // Records 1 to 4 now qualify. Record 2 still has its process bit cleared, so the fade alone
    // brings it in.
    EXPECT_EQ(engine.getMainLoop()->collectActiveModules(&engine.mainRecord, &engine.globals), 4);
}

TEST(CircuitTiming, MeasuredModulesAccountTheirTimeAndReportIt)
{
    TestEngine engine;
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(module);
    engine.engageTree();
    module->measure();
    engine.globals.totalTicks = 12;
    engine.renderSpan(0, 4);
    EXPECT_EQ(module->getLastMeasuredTick(), 12u);
    // two seconds of audio close a period and give a load
    for (int i = 0; i < 48000 * 2 / 64; ++i)
        engine.renderSpan(0, 4);
    EXPECT_GE(module->getLoad(), 0.f);
    engine.renderSpan(0, 4);
    // The capture starts right before the tree is deleted, so the report must come from the
    // deletion and not from a render.
    LogCapture log;
    engine.deleteTree();
    EXPECT_TRUE(log.contains("Osc1: Oscillator 1 took "));
    EXPECT_TRUE(log.contains(" microseconds for 1000 samples"));
}

} // namespace
