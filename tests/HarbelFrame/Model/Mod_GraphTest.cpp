#include "Model/HB_ModulationGraph.h"
#include "Model/HB_SwitchedModulator.h"

#include "Core/Params/HB_ConstantTables.h"
#include "ModuleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;
using moduletest::TestProcessor;

namespace
{

constexpr int32_t kParamsPerModule = 4;

// Names the first source of each module "Src<number>" so that descriptions can be read.
class GraphEngine : public TestEngine
{
  public:
    const char* getModulationSourceName(int32_t source) override
    {
        names[source & 127] = "Src" + std::to_string(source);
        return names[source & 127].c_str();
    }
    std::string names[128];
};

// A modulator that notes when it ran and what its record carried.
class OrderModule : public TestModule, public HB_SwitchedModulator
{
  public:
    OrderModule(HB_AudioMan* owner, const char* name, std::vector<std::string>* log, int32_t outputs = 1)
        : TestModule(owner, name, 64, 16, 0, 2, outputs), mLog(log)
    {
    }
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        TestModule::process(start, count, record, g);
        mLog->push_back(getStoredKey());
        seenSwitches = record->switches;
        seenVoiceData = record->voiceData;
        seenVoice = record->voice;
        if (setsVoiceEnded) record->switches |= circuitModule::kVoiceEndedBit;
        if (g) g->songPosition += 100.0;
    }
    // while offersIdle: an idle run in use under idleMask of word 0 that writes kIdleValue over its
    // row, or one that only marks its row (marksRow), which it says
    HB_UnusedRun getUnusedRun() noexcept override
    {
        if (!offersIdle) return {};
        if (marksRow)
            return {getProcessFunction(nullptr), &OrderModule::markRow, 0, idleMask,
                    HB_UnusedRun::Effect::kMarksFirstRow};
        return {getProcessFunction(nullptr), &OrderModule::idle, 0, idleMask};
    }
    // what the test says its call does while switched off
    HB_ProcessFunction getEmptyCall() const noexcept override { return emptyCall; }
    HB_ProcessFunction emptyCall = nullptr;
    static constexpr float kIdleValue = 0.75f;
    static void idle(const circuitModule& record, globalData& g) noexcept
    {
        float* row = g.modSignals[record.module->getFirstModulationOutput()];
        std::fill(row, row + 16, kIdleValue);
    }
    static void markRow(const circuitModule& record, globalData& g) noexcept
    {
        g.gateFlags[record.module->getFirstModulationOutput()] = 0;
    }
    std::vector<std::string>* mLog;
    bool offersIdle = false;
    bool marksRow = false;
    uint32_t idleMask = 0;
    uint32_t seenSwitches = 0;
    void* seenVoiceData = nullptr;
    int32_t seenVoice = -1;
    bool setsVoiceEnded = false;
};

// Processors in front of a graph of n modulators, as the product's engine root builds them.
class ModGraph : public ::testing::Test
{
  protected:
    void build(int32_t n, int32_t processors = 0)
    {
        TestProcessor* previous = nullptr;
        for (int32_t i = 0; i < processors; ++i)
        {
            const std::string name = "MM" + std::to_string(i + 1) + ": ModMatrix " + std::to_string(i + 1);
            previous = new TestProcessor(&engine, name.c_str(), previous);
            engine.addModule(previous);
            slots.push_back(previous);
        }
        graph = new HB_ModulationGraph(&engine, "MGraph: ModGraph", 8, 0);
        engine.addModule(graph);
        for (int32_t i = 0; i < n; ++i)
        {
            const std::string name = "LFO" + std::to_string(i + 1) + ": LFO " + std::to_string(i + 1);
            // the engine numbers at most 46 outputs: the modules beyond 40 have none
            auto* module = new OrderModule(&engine, name.c_str(), &ran, i < 40 ? 1 : 0);
            graph->add(module);
            module->setHost(engine.getHost());
            modules.push_back(module);
        }
        engine.engageTree();
        // each module's parameters: plain floats, made selectors by select()
        engine.params.assign(static_cast<size_t>(n * kParamsPerModule),
                             HB_parameter("P", "Param", kUnitGeneric).withFloatRange(0.f, 100.f, 0.f));
        engine.values.assign(engine.params.size(), 0.f);
        for (int32_t i = 0; i < n; ++i)
            modules[static_cast<size_t>(i)]->setFirstParameterIndex(i * kParamsPerModule);
    }
    int32_t source(int32_t node) { return modules[static_cast<size_t>(node)]->getFirstModulationOutput(); }
    // Parameter j of reader becomes a source selector set to value.
    void select(int32_t reader, int32_t j, float value)
    {
        const auto index = static_cast<size_t>(reader * kParamsPerModule + j);
        engine.params[index] =
            HB_parameter("Src", "Rate Source", kUnitGeneric).withIntRange(0, 0, 0).withFlags(0x10);
        engine.values[index] = value;
    }
    // Matrix slot s modulates reader from producer (as source, or as via source).
    void attach(int32_t s, int32_t reader, int32_t producer, bool asVia = false)
    {
        TestProcessor* slot = slots[static_cast<size_t>(s)];
        slot->target(modules[static_cast<size_t>(reader)], 1);
        (asVia ? slot->entry.via : slot->entry.source) = source(producer);
    }
    void activate(int32_t node) { modules[static_cast<size_t>(node)]->changeUseCount(true); }
    void collectAndUpdate()
    {
        engine.collect();
        graph->update(false);
    }
    std::vector<int32_t> runOrder()
    {
        std::vector<int32_t> order;
        const HB_ModulationGraph::RunOrder* run = graph->getRunOrder();
        for (int32_t i = 0; i < run->count; ++i)
            order.push_back(run->records[i]);
        return order;
    }
    std::vector<std::string> renderedOrder()
    {
        ran.clear();
        engine.renderSpan(0, 4);
        return ran;
    }
    std::vector<std::string> keys(std::initializer_list<int32_t> nodes)
    {
        std::vector<std::string> out;
        for (int32_t k : nodes)
            out.push_back(modules[static_cast<size_t>(k)]->getStoredKey());
        return out;
    }

    GraphEngine engine;
    HB_ModulationGraph* graph = nullptr;
    std::vector<OrderModule*> modules;
    std::vector<TestProcessor*> slots;
    std::vector<std::string> ran;
};

// --- ordering --------------------------------------------------------------------------------

struct Dependency
{
    int32_t reader;
    int32_t producer;
    enum Kind
    {
        kSelector,
        kMatrixSource,
        kMatrixVia,
        kMatrixInactive
    } kind;
};

struct OrderCase
{
    const char* name;
    int32_t nodes;
    std::vector<Dependency> dependencies;
    std::vector<int32_t> expected;
};

void PrintTo(const OrderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModGraphOrder : public ModGraph, public ::testing::WithParamInterface<OrderCase>
{
};

TEST_P(ModGraphOrder, RunsProducersFirstAndCyclesInListOrder)
{
    const OrderCase& c = GetParam();
    build(c.nodes, static_cast<int32_t>(c.dependencies.size()));
    int32_t slot = 0;
    int32_t selector = 0;
    for (const Dependency& d : c.dependencies)
    {
        if (d.kind == Dependency::kSelector)
            select(d.reader, selector++ % kParamsPerModule, static_cast<float>(source(d.producer)));
        else
        {
            attach(slot, d.reader, d.producer, d.kind == Dependency::kMatrixVia);
            if (d.kind != Dependency::kMatrixInactive) activate(d.reader);
        }
        ++slot;
    }
    collectAndUpdate();
    EXPECT_EQ(runOrder(), c.expected);
    std::vector<std::string> expectedKeys;
    for (int32_t k : c.expected)
        expectedKeys.push_back(modules[static_cast<size_t>(k)]->getStoredKey());
    EXPECT_EQ(renderedOrder(), expectedKeys);
}

INSTANTIATE_TEST_SUITE_P(
    ModGraph, ModGraphOrder,
    ::testing::Values(
        OrderCase{"LaterProducerThroughMatrixRunsFirst", 2, {{0, 1, Dependency::kMatrixSource}}, {1, 0}},
        OrderCase{"ViaSourceIsADependency", 2, {{0, 1, Dependency::kMatrixVia}}, {1, 0}},
        OrderCase{"MutualModulationKeepsListOrder",
                  2,
                  {{0, 1, Dependency::kMatrixSource}, {1, 0, Dependency::kMatrixSource}},
                  {0, 1}},
        OrderCase{"SelfSelectionKeepsItsPlace", 3, {{1, 1, Dependency::kSelector}}, {0, 1, 2}},
        OrderCase{"NodeZeroOnNodeTwo", 3, {{0, 2, Dependency::kSelector}}, {1, 2, 0}},
        OrderCase{"AlreadyInOrderStays", 2, {{1, 0, Dependency::kSelector}}, {0, 1}},
        OrderCase{"InactiveMatrixTargetAddsNothing", 2, {{0, 1, Dependency::kMatrixInactive}}, {0, 1}},
        OrderCase{"NoDependencies", 3, {}, {0, 1, 2}},
        OrderCase{"ThreeCycleThenTail",
                  4,
                  {{0, 3, Dependency::kSelector},
                   {3, 2, Dependency::kSelector},
                   {2, 0, Dependency::kSelector},
                   {1, 2, Dependency::kSelector}},
                  {0, 2, 3, 1}},
        OrderCase{"ChainAgainstListOrder",
                  3,
                  {{0, 1, Dependency::kSelector}, {1, 2, Dependency::kSelector}},
                  {2, 1, 0}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST_F(ModGraph, OneRunningModuleRunsTheCircuitsOwnList)
{
    build(1);
    collectAndUpdate();
    EXPECT_EQ(graph->getRunOrder()->count, 0);
    EXPECT_EQ(renderedOrder(), keys({0}));
}

TEST_F(ModGraph, AnEmptyGraphRunsNothing)
{
    build(0);
    collectAndUpdate();
    EXPECT_EQ(graph->getRunOrder()->count, 0);
    EXPECT_TRUE(renderedOrder().empty());
    const auto* description = static_cast<const HB_ModulationGraph::Description*>(graph->getParameterData(1));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->count, 0);
}

TEST_F(ModGraph, ChangedSelectorsTakeEffectAtTheNextUpdate)
{
    build(2);
    select(0, 0, static_cast<float>(source(1)));
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{1, 0}));
    engine.values[0] = 0.f; // selects nothing now
    graph->update(false);
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1}));
}

// An update that finds the graph as it was keeps the order; each kind of change shows at the next one.
TEST_F(ModGraph, EveryChangeOfTheGraphTakesEffectAtTheNextBlock)
{
    build(3, 1);
    select(0, 0, static_cast<float>(source(1)));
    attach(0, 1, 2); // LFO2 modulated from LFO3 once LFO2 is active
    collectAndUpdate();
    ASSERT_EQ(runOrder(), (std::vector<int32_t>{1, 2, 0}));
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{1, 2, 0})) << "unchanged";
    EXPECT_EQ(renderedOrder(), keys({1, 2, 0}));

    activate(1); // the matrix entry now counts
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 1, 0})) << "activated";

    // a slot's source and via are whole numbers, whose change the parameter manager counts
    slots[0]->entry.source = source(0); // LFO2 from LFO1 and LFO1 from LFO2: a cycle in list order
    engine.countRoutingChange();
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1, 2})) << "entry source";

    slots[0]->entry.source = -1; // no source
    slots[0]->entry.via = source(2);
    engine.countRoutingChange();
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 1, 0})) << "entry via";

    engine.values[0] = static_cast<float>(source(2)); // LFO1 now reads LFO3
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 0, 1})) << "selector";

    // LFO3 switched off: no longer collected, so nothing waits for it
    circuitModule* third = graph->getRecord(2);
    ASSERT_NE(third, nullptr);
    third->switches &= ~circuitModule::kProcessBit;
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1})) << "switched off";
    third->switches |= circuitModule::kProcessBit;
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 0, 1})) << "switched on";

    graph->getRunOrder()->count = 0; // the order overwritten from outside is written again
    graph->update(false);
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 0, 1})) << "rewritten";
    EXPECT_EQ(renderedOrder(), keys({2, 0, 1}));
}

// Between counted changes an update looks at nothing but the routing count, the selectors the
// parameter manager does not store and the written order.
TEST_F(ModGraph, AnUpdateWithTheRoutingCountStandingLooksNoFurther)
{
    build(3, 1);
    select(0, 0, static_cast<float>(source(1))); // the engine answers for this selector's value
    attach(0, 1, 2);
    activate(1);
    collectAndUpdate();
    ASSERT_EQ(runOrder(), (std::vector<int32_t>{2, 1, 0}));

    slots[0]->entry.source = source(0); // written past every counted road
    graph->update(false);
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 1, 0})) << "uncounted";
    engine.countRoutingChange();
    graph->update(false);
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1, 2})) << "counted";

    engine.values[0] = static_cast<float>(source(2)); // LFO1 now reads LFO3, uncounted
    graph->update(false);
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{2, 0, 1})) << "a selector without storage is read every time";
}

TEST_F(ModGraph, MoreModulesThanTheRunOrderHoldsRunInListOrder)
{
    build(HB_ModulationGraph::kMaxNodes + 1);
    select(0, 0, static_cast<float>(source(1)));
    collectAndUpdate();
    EXPECT_EQ(graph->getRunOrder()->count, 0);
    const std::vector<std::string> order = renderedOrder();
    ASSERT_EQ(order.size(), modules.size());
    EXPECT_EQ(order.front(), modules.front()->getStoredKey());
    EXPECT_EQ(order.back(), modules.back()->getStoredKey());
}

// --- bad input -------------------------------------------------------------------------------

TEST_F(ModGraph, ANegativeSelectorIsLoggedAndAddsNoEdge)
{
    build(2);
    select(0, 0, -3.f);
    LogCapture log;
    collectAndUpdate();
    EXPECT_TRUE(log.contains("ModSource smaller than 1 Rate Source"));
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1}));
}

TEST_F(ModGraph, SelectorsBeyondTheSourceMapOrNotANumberAddNoEdge)
{
    build(2);
    select(0, 0, 128.f);
    select(0, 1, 5000.f);
    select(0, 2, std::numeric_limits<float>::quiet_NaN());
    select(0, 3, std::numeric_limits<float>::infinity());
    collectAndUpdate();
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1}));
}

TEST_F(ModGraph, AnEntryNamingAnotherModuleStopsThatModulesWalk)
{
    build(3, 2);
    activate(0);
    // slot 1 targets LFO3 but is attached to LFO1: the walk stops before slot 2's entry
    attach(0, 2, 1);
    attach(1, 0, 2);
    engine.collect();
    slots[0]->entry.attachTo(modules[0], static_cast<int64_t>(engine.globals.totalTicks) + 1);
    slots[1]->entry.attachTo(modules[0], static_cast<int64_t>(engine.globals.totalTicks) + 1);
    LogCapture log;
    graph->update(false);
    EXPECT_TRUE(log.contains("somehow wrong Matrix Slot"));
    EXPECT_EQ(runOrder(), (std::vector<int32_t>{0, 1, 2}));
}

// --- running ---------------------------------------------------------------------------------

TEST_F(ModGraph, AModuleOutsideTheModulationPassPublishesItsOutputs)
{
    build(2, 1);
    attach(0, 0, 1); // LFO1 is modulated but not active: runs directly
    select(0, 0, static_cast<float>(source(1)));
    collectAndUpdate();
    for (int32_t k = 0; k < 2; ++k)
        engine.signalRow(source(k))[7] = 0.25f + static_cast<float>(k);
    engine.renderSpan(0, 2); // control index 7
    EXPECT_FLOAT_EQ(engine.globals.modValues[source(0)], 0.25f);
    EXPECT_FLOAT_EQ(engine.globals.modValues[source(1)], 1.25f);
    EXPECT_EQ(slots[0]->applications, 0);
}

TEST_F(ModGraph, AnUnreadModuleGetsItsIdleRunAndShowsTheRowItLeft)
{
    build(2);
    modules[1]->offersIdle = true;
    collectAndUpdate();
    engine.globals.modValues[source(1)] = 9.f;
    ran.clear();
    engine.renderSpan(0, 2); // control index 7
    EXPECT_EQ(ran, keys({0}));
    EXPECT_FLOAT_EQ(engine.signalRow(source(1))[7], OrderModule::kIdleValue);
    EXPECT_FLOAT_EQ(engine.globals.modValues[source(1)], OrderModule::kIdleValue); // as a run shows it
}

void otherFunction(int32_t*, int32_t*, circuitModule*, globalData*) noexcept
{
}

// The idle runs an update plans for the block stand only while what they stand for stands: a
// change made after the update (the voice's in-use words read the module, its record runs another
// function or starts a fade, the run order is written over) is seen by the next sub-block's run,
// and a module that only marks its row has the mark and its shown value without its call.
struct PlannedIdleCase
{
    const char* name;
    std::function<void(globalData&, circuitModule&, uint32_t mask, HB_ModulationGraph::RunOrder&)> change;
    bool idles;               // its idle run wrote the row
    std::vector<int32_t> ran; // the modules whose calls ran, in order
};

void PrintTo(const PlannedIdleCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModGraphPlannedIdle : public ModGraph, public ::testing::WithParamInterface<PlannedIdleCase>
{
  protected:
    // LFO2 offers an idle run under a bit of its own (one that only marks its row with marksRow),
    // which the engine's words leave unread; every signal's gate flag is 1
    void prepare(bool marksRow)
    {
        build(2);
        unread = modules[1];
        unread->offersIdle = true;
        unread->marksRow = marksRow;
        unread->idleMask = 1u << (source(1) - 1);
        flags.assign(static_cast<size_t>(engine.globals.modSignalCount), 1);
        engine.globals.gateFlags = flags.data();
        collectAndUpdate();
        for (int32_t r = 0; r < graph->getRecordCount(); ++r)
            if (graph->getRecord(r)->module == unread) record = graph->getRecord(r);
        ASSERT_NE(record, nullptr);
    }
    // one sub-block from a row of 0.5 (control index 7): whether the idle run wrote it
    bool idledInSubBlock()
    {
        std::fill_n(engine.signalRow(source(1)), 16, 0.5f);
        ran.clear();
        engine.renderSpan(0, 2);
        return engine.signalRow(source(1))[7] == OrderModule::kIdleValue;
    }

    OrderModule* unread = nullptr;
    circuitModule* record = nullptr;
    std::vector<int32_t> flags;
};

TEST_P(ModGraphPlannedIdle, AChangeAfterTheUpdateIsNeverMissed)
{
    const PlannedIdleCase& c = GetParam();
    prepare(false);
    EXPECT_TRUE(idledInSubBlock());
    EXPECT_EQ(ran, keys({0}));
    c.change(engine.globals, *record, unread->idleMask, *graph->getRunOrder());
    EXPECT_EQ(idledInSubBlock(), c.idles);
    std::vector<std::string> expected;
    for (int32_t k : c.ran)
        expected.push_back(modules[static_cast<size_t>(k)]->getStoredKey());
    EXPECT_EQ(ran, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModGraphPlannedIdle,
    ::testing::Values(
        PlannedIdleCase{"nothing",
                        [](globalData&, circuitModule&, uint32_t, HB_ModulationGraph::RunOrder&) {},
                        true,
                        {0}},
        PlannedIdleCase{"read",
                        [](globalData& g, circuitModule&, uint32_t mask, HB_ModulationGraph::RunOrder&)
                        { g.activeSignals[0] |= mask; },
                        false,
                        {0, 1}},
        PlannedIdleCase{"another function",
                        [](globalData&, circuitModule& record, uint32_t, HB_ModulationGraph::RunOrder&)
                        { record.process = &otherFunction; },
                        false,
                        {0}},
        PlannedIdleCase{"fading",
                        [](globalData&, circuitModule& record, uint32_t, HB_ModulationGraph::RunOrder&)
                        {
                            record.fading = 1;
                            record.fadePosition = 0.5f;
                        },
                        false,
                        {0, 1}},
        // LFO2 runs in full where LFO1 stood, and LFO1 takes the idle run of LFO2's position, whose
        // test it passes (the same function, unread)
        PlannedIdleCase{"moved in the run order",
                        [](globalData&, circuitModule&, uint32_t, HB_ModulationGraph::RunOrder& run)
                        { std::swap(run.records[0], run.records[1]); },
                        false,
                        {1}},
        PlannedIdleCase{"after the end of the run order",
                        [](globalData&, circuitModule&, uint32_t, HB_ModulationGraph::RunOrder& run)
                        { run.records[1] = HB_ModulationGraph::kRecordEnd; },
                        false,
                        {0}},
        PlannedIdleCase{"past a shorter run order",
                        [](globalData&, circuitModule&, uint32_t, HB_ModulationGraph::RunOrder& run)
                        { run.count = 1; },
                        false,
                        {0}}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(ModGraphPlannedIdle, AModuleThatOnlyMarksItsRowHasTheMarkAndItsShownValue)
{
    prepare(true);
    engine.signalRow(source(1))[7] = 0.25f;
    ran.clear();
    engine.renderSpan(0, 2);
    EXPECT_EQ(ran, keys({0}));
    EXPECT_EQ(flags[static_cast<size_t>(source(1))], 0);
    EXPECT_EQ(flags[static_cast<size_t>(source(0))], 1);
    EXPECT_FLOAT_EQ(engine.globals.modValues[source(1)], 0.25f);
}

// The planned steps show every unread module's row, whether the rows follow one another, leave
// gaps for read modules between them or stand alone: each shown value is its own row's, in the
// plan's first sub-block and after it. Each unread row is marked inactive, in runs of one to
// thirteen rows, and no other row's mark moves.
class ModGraphShownRows : public ModGraph, public ::testing::WithParamInterface<std::vector<int32_t>>
{
  protected:
    static constexpr int32_t kModules = 20;
    std::vector<int32_t> flags;
};

TEST_P(ModGraphShownRows, EveryUnreadRowShowsItsOwnValue)
{
    const std::vector<int32_t>& unreadSet = GetParam();
    build(kModules);
    for (int32_t k : unreadSet)
    {
        OrderModule& module = *modules[static_cast<size_t>(k)];
        module.offersIdle = true;
        module.marksRow = true; // its row stands: each shows its own values
        module.idleMask = 1u << (source(k) - 1);
    }
    flags.assign(static_cast<size_t>(engine.globals.modSignalCount), 1);
    engine.globals.gateFlags = flags.data();
    collectAndUpdate();
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (int32_t k = 0; k < kModules; ++k)
        {
            float* row = engine.signalRow(source(k));
            for (int32_t q = 0; q < 16; ++q)
                row[q] = static_cast<float>(100 * pass + 10 * k + q);
            engine.globals.modValues[source(k)] = -1.f;
        }
        std::vector<int32_t> marked(flags.size(), 1);
        for (int32_t k : unreadSet)
            marked[static_cast<size_t>(source(k))] = 0;
        ran.clear();
        engine.renderSpan(0, 2); // control index 7
        for (int32_t k : unreadSet)
            EXPECT_EQ(engine.globals.modValues[source(k)], static_cast<float>(100 * pass + 10 * k + 7))
                << "module " << k << ", pass " << pass;
        EXPECT_EQ(flags, marked) << "pass " << pass;
        EXPECT_EQ(ran.size(), kModules - unreadSet.size()) << "pass " << pass;
    }
}

// The planned steps note the unread rows, which their modules leave unwritten, in the voice
// record's idleRows (narrowing what the render noted before, in place of the mark that none was
// noted), and leave the shown values of rows standing alone while every shown row stands; a row
// that does not stand shows them all.
TEST_P(ModGraphShownRows, NotesTheRowsItLeavesAndLeavesTheValuesThatStand)
{
    const std::vector<int32_t>& unreadSet = GetParam();
    build(kModules);
    uint64_t unread = 0;
    for (int32_t k : unreadSet)
    {
        OrderModule& module = *modules[static_cast<size_t>(k)];
        module.offersIdle = true;
        module.marksRow = true;
        module.idleMask = 1u << (source(k) - 1);
        unread |= uint64_t{1} << source(k);
    }
    flags.assign(static_cast<size_t>(engine.globals.modSignalCount), 1);
    engine.globals.gateFlags = flags.data();
    collectAndUpdate();
    const int32_t last = unreadSet.back();
    struct Pass
    {
        const char* what;
        uint64_t idleBefore, standing;
        uint64_t idleAfter;
        bool shown; // the unread rows' values are written
    };
    const Pass passes[] = {
        {"none noted yet", globalData::kNoGraphRows, 0, unread, true},
        {"every shown row stands", globalData::kNoGraphRows, unread | 1u, unread, false},
        {"one does not", globalData::kNoGraphRows, unread & ~(uint64_t{1} << source(last)), unread, true},
        {"noted before", unread & ~(uint64_t{1} << source(last)), 0, unread & ~(uint64_t{1} << source(last)),
         true},
    };
    for (const Pass& p : passes)
    {
        SCOPED_TRACE(p.what);
        for (int32_t k = 0; k < kModules; ++k)
        {
            float* row = engine.signalRow(source(k));
            for (int32_t q = 0; q < 16; ++q)
                row[q] = static_cast<float>(10 * k + q);
            engine.globals.modValues[source(k)] = -1.f;
        }
        engine.globals.idleRows = p.idleBefore;
        engine.globals.standingRows = p.standing;
        engine.renderSpan(0, 4);
        EXPECT_EQ(engine.globals.idleRows, p.idleAfter);
        for (int32_t k : unreadSet)
            EXPECT_EQ(engine.globals.modValues[source(k)], p.shown ? static_cast<float>(10 * k + 15) : -1.f)
                << "module " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModGraphShownRows,
                         ::testing::Values(std::vector<int32_t>{1}, std::vector<int32_t>{1, 2, 3},
                                           std::vector<int32_t>{0, 2, 4, 6},
                                           std::vector<int32_t>{1, 2, 4, 5, 7},
                                           std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7},
                                           std::vector<int32_t>{7}, std::vector<int32_t>{0, 7},
                                           std::vector<int32_t>{3, 4}, std::vector<int32_t>{2, 3, 4, 5},
                                           std::vector<int32_t>{1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15},
                                           std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 19},
                                           std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                                           std::vector<int32_t>{0, 1, 2, 3, 15, 16, 17, 18, 19}),
                         [](const auto& info) { return std::to_string(info.index); });

// A switched-off module whose call does nothing leaves the runs, but still shows its row; one
// whose modulation pass keeps slot state, or whose record runs another function, runs.
struct SwitchedOffCase
{
    const char* name;
    bool active;
    bool otherFunction;
    bool leftOut;
};

void PrintTo(const SwitchedOffCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModGraphSwitchedOff : public ModGraph, public ::testing::WithParamInterface<SwitchedOffCase>
{
};

TEST_P(ModGraphSwitchedOff, LeavesTheRunsOnlyWhileItsCallDoesNothing)
{
    const SwitchedOffCase& c = GetParam();
    build(2, 1);
    attach(0, 1, 0);
    if (c.active) activate(1);
    collectAndUpdate();
    OrderModule& off = *modules[1];
    const auto setSwitchedOff = [&](bool on)
    {
        off.emptyCall = !on ? nullptr : c.otherFunction ? &otherFunction : off.getProcessFunction(nullptr);
        engine.countRoutingChange(); // as the module counts its answer's change
        graph->update(false);
    };
    setSwitchedOff(true);
    engine.signalRow(source(1))[7] = 0.5f;
    engine.globals.modValues[source(1)] = 9.f;
    ran.clear();
    engine.renderSpan(0, 2); // control index 7
    EXPECT_EQ(ran, c.leftOut ? keys({0}) : keys({0, 1}));
    EXPECT_FLOAT_EQ(engine.globals.modValues[source(1)], 0.5f); // published as a run does
    setSwitchedOff(false);
    EXPECT_EQ(renderedOrder(), keys({0, 1})); // switched on: it runs from the next update
}

INSTANTIATE_TEST_SUITE_P(Cases, ModGraphSwitchedOff,
                         ::testing::Values(SwitchedOffCase{"inactive", false, false, true},
                                           SwitchedOffCase{"modulated", true, false, false},
                                           SwitchedOffCase{"another function", false, true, false}),
                         [](const auto& info) { return std::to_string(info.index); });

// An unread modulator that a matrix slot modulates through a use that rests takes its idle run
// without its modulation pass in a voice whose record lets such passes rest; a voice without that
// mark runs it in full, and so does the next sub-block once the use stops resting.
struct RestingPassCase
{
    const char* name;
    bool marked;       // the calling record lets unread passes rest
    bool wakesUp;      // the use stops resting after the first sub-block
    bool idlesSecond;  // the second sub-block leaves LFO1 at its idle run
    int32_t applied;   // the slot's applications over both
    bool marksRow = false; // LFO1's idle run only marks its row
};

void PrintTo(const RestingPassCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModGraphRestingPass : public ModGraph, public ::testing::WithParamInterface<RestingPassCase>
{
  protected:
    // LFO1 offers an idle run the engine's words leave unread; slot 1 modulates it from LFO2
    // through a use that rests
    void prepare(bool marksRow)
    {
        build(2, 1);
        attach(0, 0, 1);
        modules[0]->offersIdle = true;
        modules[0]->marksRow = marksRow;
        modules[0]->idleMask = 1u << (source(0) - 1);
        activate(0);
        modules[0]->changeRestingUses(true);
        flags.assign(static_cast<size_t>(engine.globals.modSignalCount), 1);
        engine.globals.gateFlags = flags.data();
        collectAndUpdate();
    }
    // one sub-block of voice 0: whether LFO1 was left at its idle run (its row written or marked, no call);
    // a run that only marks its row notes the row left unwritten, and no other run does
    bool idledInVoice(bool marked, bool marksRow)
    {
        circuitModule record{};
        record.module = graph;
        record.dataBlock = graph->getDataBlock();
        record.voiceData = graph->getVoiceData(0);
        record.process = graph->getProcessFunction(&engine.globals);
        record.switches = 3 | (marked ? circuitModule::kUnreadModulatorsIdleBit : 0u);
        std::fill_n(engine.signalRow(source(0)), 16, 0.5f);
        flags[static_cast<size_t>(source(0))] = 1;
        ran.clear();
        int32_t start = 0;
        int32_t count = 4;
        engine.globals.idleRows = globalData::kNoGraphRows;
        record.process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
        const bool ranLfo1 = std::find(ran.begin(), ran.end(), modules[0]->getStoredKey()) != ran.end();
        const bool idled = marksRow ? flags[static_cast<size_t>(source(0))] == 0
                                    : engine.signalRow(source(0))[15] == OrderModule::kIdleValue;
        const bool noted = ((engine.globals.idleRows >> source(0)) & 1u) != 0;
        EXPECT_EQ(noted, !ranLfo1 && idled && marksRow) << "LFO1's row noted unwritten";
        return !ranLfo1 && idled;
    }
    std::vector<int32_t> flags;
};

TEST_P(ModGraphRestingPass, IdlesOnlyWhileTheUsesRestAndTheVoiceLetsIt)
{
    const RestingPassCase& c = GetParam();
    prepare(c.marksRow);
    EXPECT_EQ(idledInVoice(c.marked, c.marksRow), c.marked);
    if (c.wakesUp) modules[0]->changeRestingUses(false);
    EXPECT_EQ(idledInVoice(c.marked, c.marksRow), c.idlesSecond);
    EXPECT_EQ(slots[0]->applications, c.applied);
    EXPECT_EQ(graph->getIdledPasses(), static_cast<uint64_t>((c.marked ? 1 : 0) + (c.idlesSecond ? 1 : 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModGraphRestingPass,
                         ::testing::Values(RestingPassCase{"marked", true, false, true, 0},
                                           RestingPassCase{"unmarked", false, false, false, 0},
                                           RestingPassCase{"marked, the use wakes up", true, true, false, 1},
                                           RestingPassCase{"marked, a run that marks its row", true, false, true, 0,
                                                           true}),
                         [](const auto& info) { return std::to_string(info.index); });

// Two unread modulators whose uses rest are both left at their idle runs, each marking its row and
// noting it unwritten; once one's use wakes up, it runs in full in its place while the other is
// still left at its idle run, its row marked and noted alone.
TEST_F(ModGraph, APassThatWakesRunsWhileTheOthersStayIdle)
{
    build(3, 2);
    std::vector<int32_t> flags;
    for (int32_t k : {0, 1})
    {
        attach(k, k, 2);
        modules[static_cast<size_t>(k)]->offersIdle = true;
        modules[static_cast<size_t>(k)]->marksRow = true;
        modules[static_cast<size_t>(k)]->idleMask = 1u << (source(k) - 1);
        activate(k);
        modules[static_cast<size_t>(k)]->changeRestingUses(true);
    }
    flags.assign(static_cast<size_t>(engine.globals.modSignalCount), 1);
    engine.globals.gateFlags = flags.data();
    collectAndUpdate();
    const auto row = [&](int32_t k) { return uint64_t{1} << source(k); };
    struct Step
    {
        const char* what;
        bool secondWakes;
        std::vector<int32_t> ranModules; // of LFO1 and LFO2
        uint64_t noted;
    };
    const Step steps[] = {{"both rest", false, {}, row(0) | row(1)}, {"LFO2 wakes", true, {1}, row(0)}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.secondWakes) modules[1]->changeRestingUses(false);
        circuitModule record{};
        record.module = graph;
        record.dataBlock = graph->getDataBlock();
        record.voiceData = graph->getVoiceData(0);
        record.process = graph->getProcessFunction(&engine.globals);
        record.switches = 3 | circuitModule::kUnreadModulatorsIdleBit;
        std::fill(flags.begin(), flags.end(), 1);
        engine.globals.idleRows = globalData::kNoGraphRows;
        ran.clear();
        int32_t start = 0;
        int32_t count = 4;
        record.process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
        std::vector<std::string> ranModules;
        for (const std::string& key : ran)
            if (key != modules[2]->getStoredKey()) ranModules.push_back(key);
        std::vector<std::string> expected;
        for (int32_t k : step.ranModules)
            expected.push_back(modules[static_cast<size_t>(k)]->getStoredKey());
        EXPECT_EQ(ranModules, expected);
        EXPECT_EQ(flags[static_cast<size_t>(source(0))], 0);
        EXPECT_EQ(engine.globals.idleRows & (row(0) | row(1)), step.noted);
    }
    EXPECT_EQ(slots[1]->applications, 1);
    EXPECT_EQ(slots[0]->applications, 0);
}

// What a sounding voice's run publishes of a module's row, on each road its position may take:
// the value at the span's last control value. Where a run of the module is published, a value
// that marks a row out of step reads as 0, and so does a row past the records' end; an
// unmodulated module's row is shown as it stands.
struct PublishCase
{
    const char* name;
    bool modulated;  // a matrix slot modulates LFO1, which is active
    bool usesRest;   // every use of it rests
    bool idles;      // it offers an idle run that only marks its row, and nobody reads it
    bool marked;     // the calling record lets unread passes rest
    bool checksMark; // the road publishes an out-of-step mark as 0
};

void PrintTo(const PublishCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModGraphPublished : public ModGraph, public ::testing::WithParamInterface<PublishCase>
{
};

TEST_P(ModGraphPublished, ARunShowsTheRowAtTheSpansLastValue)
{
    const PublishCase& c = GetParam();
    build(2, 1);
    if (c.modulated)
    {
        attach(0, 0, 1);
        activate(0);
    }
    if (c.usesRest) modules[0]->changeRestingUses(true);
    modules[0]->offersIdle = c.idles;
    modules[0]->marksRow = true;
    modules[0]->idleMask = 1u << (source(0) - 1);
    std::vector<int32_t> flags(static_cast<size_t>(engine.globals.modSignalCount), 1);
    engine.globals.gateFlags = flags.data();
    collectAndUpdate();
    circuitModule record{};
    record.module = graph;
    record.dataBlock = graph->getDataBlock();
    record.voiceData = graph->getVoiceData(0);
    record.process = graph->getProcessFunction(&engine.globals);
    record.switches = 3 | (c.marked ? circuitModule::kUnreadModulatorsIdleBit : 0u);
    const int32_t spans[][2] = {{0, 4}, {1, 2}, {0, 1}, {2, 2}, {3, 1}};
    int32_t call = 0;
    for (const bool outOfStep : {false, true})
        for (const auto& span : spans)
        {
            const int32_t x = (span[0] + span[1]) * 4 - 1;
            SCOPED_TRACE(testing::Message()
                         << "span " << span[0] << ", " << span[1] << (outOfStep ? ", mark" : ""));
            float* row = engine.signalRow(source(0));
            for (int32_t q = 0; q < 16; ++q)
                row[q] = static_cast<float>(10 * call + q);
            if (outOfStep) row[x] = HB_CircuitObject::kOutOfStepMark;
            engine.globals.modValues[source(0)] = -1.f;
            int32_t start = span[0];
            int32_t count = span[1];
            record.process(&start, &count, &record, &engine.globals);
            engine.globals.totalTicks += 4;
            const float shown = !outOfStep     ? static_cast<float>(10 * call + x)
                                : c.checksMark ? 0.f
                                               : HB_CircuitObject::kOutOfStepMark;
            EXPECT_EQ(engine.globals.modValues[source(0)], shown);
            ++call;
        }
    EXPECT_EQ(graph->getIdledPasses() != 0, c.idles && c.marked);
    // with the module's row past the records' end, a road that publishes its run shows 0 there;
    // one that shows rows as they stand leaves the value alone: before the next update and after it,
    // which plans for the records' end
    engine.globals.modSignalCount = source(0);
    std::fill_n(engine.signalRow(source(0)), 16, 3.f); // no mark left in the row
    for (const bool updated : {false, true})
    {
        if (updated) graph->update(false);
        engine.globals.modValues[source(0)] = -1.f;
        int32_t start = 0;
        int32_t count = 4;
        record.process(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
        EXPECT_EQ(engine.globals.modValues[source(0)], c.checksMark ? 0.f : -1.f)
            << "the row past the records" << (updated ? ", updated" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ModGraphPublished,
    ::testing::Values(PublishCase{"unmodulated", false, false, false, false, false},
                      PublishCase{"modulated, in use", true, false, false, false, true},
                      PublishCase{"modulated, its uses resting", true, true, false, false, true},
                      PublishCase{"unread, its pass made", true, true, true, false, true},
                      PublishCase{"unread, its pass resting", true, true, true, true, true}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(ModGraph, AnActivePositionRunsWithTheModulationPass)
{
    build(2, 1);
    attach(0, 0, 1);
    activate(0);
    collectAndUpdate();
    modules[0]->setStored(1, 5.f);
    engine.renderSpan(0, 4);
    EXPECT_EQ(slots[0]->applications, 1);
    EXPECT_FLOAT_EQ(modules[0]->parameter(1), 5.f); // seen modulated, stored value unchanged
}

// A read modulator that a matrix slot modulates makes its modulation pass in every sub-block and
// voice in which a use of it is awake, and only then, on the road of the planned steps too.
TEST_F(ModGraph, AReadModulatorMakesItsPassWhileAUseIsAwake)
{
    build(2, 1);
    attach(0, 0, 1);
    activate(0);
    std::vector<int32_t> flags(static_cast<size_t>(engine.globals.modSignalCount), 1);
    engine.globals.gateFlags = flags.data();
    collectAndUpdate();
    struct Step
    {
        bool resting;    // LFO1's use rests in this sub-block
        int32_t voices;  // calls in it
        int32_t applied; // the slot's applications so far
    };
    const Step steps[] = {{false, 1, 1}, {true, 2, 1}, {true, 1, 1},
                          {false, 2, 3}, {true, 1, 3}, {false, 1, 4}};
    bool resting = false;
    int32_t sub = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "sub-block " << sub++);
        if (step.resting != resting) modules[0]->changeRestingUses(step.resting);
        resting = step.resting;
        for (int32_t v = 0; v < step.voices; ++v)
        {
            circuitModule record{};
            record.module = graph;
            record.dataBlock = graph->getDataBlock();
            record.voiceData = graph->getVoiceData(v);
            record.voice = v;
            record.process = graph->getProcessFunction(&engine.globals);
            record.switches = 3 | circuitModule::kUnreadModulatorsIdleBit;
            ran.clear();
            int32_t start = 0;
            int32_t count = 4;
            record.process(&start, &count, &record, &engine.globals);
            EXPECT_EQ(ran, keys({1, 0})) << "voice " << v;
        }
        engine.globals.totalTicks += 4;
        EXPECT_EQ(slots[0]->applications, step.applied);
    }
}

TEST_F(ModGraph, CopiesCarryTheCallingVoiceAndTheEndedBit)
{
    build(3);
    collectAndUpdate();
    modules[0]->setsVoiceEnded = true;
    circuitModule record{};
    record.module = graph;
    record.dataBlock = graph->getDataBlock();
    record.voiceData = graph->getVoiceData(0);
    record.process = graph->getProcessFunction(&engine.globals);
    record.voice = 3;
    record.voiceOffset = 8;
    record.switches = 3;
    engine.globals.songPosition = 2.5;
    engine.globals.blockOpen = 1;
    int32_t start = 1;
    int32_t count = 2;
    record.process(&start, &count, &record, &engine.globals);

    EXPECT_EQ(static_cast<int32_t*>(record.voiceData)[0], 2);
    EXPECT_EQ(static_cast<int32_t*>(record.voiceData)[1], 1);
    EXPECT_EQ(modules[1]->seenVoice, 3);
    EXPECT_EQ(modules[1]->seenVoiceData, static_cast<int32_t*>(modules[1]->getVoiceData(0)) + 8);
    EXPECT_EQ(modules[0]->seenSwitches & circuitModule::kVoiceEndedBit, 0u);
    EXPECT_NE(modules[2]->seenSwitches & circuitModule::kVoiceEndedBit, 0u);
    EXPECT_NE(record.switches & circuitModule::kVoiceEndedBit, 0u);
    EXPECT_EQ(engine.globals.songPosition, 2.5); // the modules' clock changes are undone
    EXPECT_EQ(engine.globals.blockOpen, 1);
}

// --- parameters and description ---------------------------------------------------------------

TEST_F(ModGraph, ChunkyIsAStoredOffOnSwitch)
{
    build(2);
    const HB_parameter* info = graph->getParamInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->shortName, "Chunky");
    EXPECT_STREQ(info->longName, "Render in Chunks");
    EXPECT_EQ(info->type & 0xFF, static_cast<uint32_t>(k_int));
    EXPECT_EQ(info->minValue, 0.f);
    EXPECT_EQ(info->maxValue, 1.f);
    EXPECT_EQ(info->defaultValue, 0.f);
    EXPECT_EQ(info->flags, 0x1000000u);
    const HB_Name32* names = nullptr;
    ASSERT_EQ(graph->getOptionNames(0, &names), kNumOffOnNames);
    EXPECT_EQ(names, kOffOnNames);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "On");
    EXPECT_EQ(graph->getOptionNames(1, &names), 0);

    auto* chunky = static_cast<int32_t*>(graph->getParameterPointer(0));
    ASSERT_EQ(chunky, &graph->getRunOrder()->chunky);
    *chunky = 1;
    select(0, 0, static_cast<float>(source(1)));
    collectAndUpdate();
    EXPECT_EQ(*chunky, 1); // updates leave it alone
    EXPECT_EQ(renderedOrder(), keys({1, 0}));
    EXPECT_EQ(graph->getParameterPointer(1), nullptr);
    EXPECT_EQ(graph->getParamInfo(2), nullptr);
}

TEST_F(ModGraph, GraphDataDescribesTheSortedOrder)
{
    build(3);
    const HB_parameter* info = graph->getParamInfo(1);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->shortName, "Graph");
    EXPECT_EQ(info->type & 0xFF, static_cast<uint32_t>(k_complex));
    EXPECT_EQ(info->maxValue, 3592.f);
    EXPECT_EQ(info->defaultValue, 1.f);
    EXPECT_EQ(info->flags, 0x400u);

    select(0, 0, static_cast<float>(source(2)));
    select(1, 0, static_cast<float>(source(2)));
    engine.collect();
    EXPECT_EQ(graph->getParameterData(0), nullptr);
    const auto* d = static_cast<const HB_ModulationGraph::Description*>(graph->getParameterData(1));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->count, 3);
    EXPECT_EQ(graph->getRunOrder()->count, 0); // describing leaves the run order alone
    const int32_t expectedNodes[] = {2, 0, 1};
    for (int32_t i = 0; i < 3; ++i)
    {
        const ModGraphRecord::Entry& e = d->entries[i];
        const int32_t k = expectedNodes[i];
        EXPECT_EQ(e.nodeIndex, k);
        EXPECT_EQ(std::string(e.name), "Src" + std::to_string(source(k)));
        EXPECT_EQ(e.moduleId, modules[static_cast<size_t>(k)]->getModuleID());
        EXPECT_EQ(e.modSourceIndex, source(k));
    }
    EXPECT_EQ(d->entries[0].linkMask, 0x3u);
    EXPECT_EQ(d->entries[1].linkMask, 0u);
}

TEST_F(ModGraph, DependentsBeyondThirtyTwoKeepTheirOwnBit)
{
    build(34);
    select(33, 0, static_cast<float>(source(0)));
    engine.collect();
    const auto* d = static_cast<const HB_ModulationGraph::Description*>(graph->getParameterData(1));
    ASSERT_EQ(d->count, 34);
    EXPECT_EQ(d->entries[0].nodeIndex, 0);
    EXPECT_EQ(d->entries[0].linkMask, uint64_t(1) << 33);
}

TEST_F(ModGraph, AModuleWithSeveralOutputsIsDescribedByItsName)
{
    graph = new HB_ModulationGraph(&engine, "MGraph: ModGraph", 8, 0);
    engine.addModule(graph);
    for (const char* name : {"MSEG1: MSEG 1", "Env1: Envelope 1"})
    {
        auto* module = new OrderModule(&engine, name, &ran, 3);
        graph->add(module);
        module->setHost(engine.getHost());
    }
    engine.engageTree();
    engine.collect();
    const auto* d = static_cast<const HB_ModulationGraph::Description*>(graph->getParameterData(1));
    ASSERT_EQ(d->count, 2);
    EXPECT_STREQ(d->entries[0].name, "MSEG1: MSEG 1");
    EXPECT_STREQ(d->entries[1].name, "Env1: Envelope 1");
}

// Entry orders of a description (its picture: which node sits where and what it feeds).
std::vector<std::pair<int32_t, uint64_t>> pictureOf(const HB_ModulationGraph::Description& d)
{
    std::vector<std::pair<int32_t, uint64_t>> picture;
    for (int32_t i = 0; i < d.count; ++i)
        picture.emplace_back(d.entries[i].nodeIndex, d.entries[i].linkMask);
    return picture;
}

// While the host may process, the render relinks the entries attached to the modules: the reader
// asks and the audio thread answers at a block's edge, here while it collects and updates on its
// own thread. Meanwhile the reader keeps the description it had and never waits for the answer.
TEST_F(ModGraph, WhileTheHostMayProcessTheAudioThreadAnswersTheReader)
{
    build(3, 1);
    select(0, 0, static_cast<float>(source(1)));
    attach(0, 1, 2); // counts once LFO2 is active
    collectAndUpdate();
    const auto describe = [&]
    { return *static_cast<const HB_ModulationGraph::Description*>(graph->getParameterData(1)); };
    const auto before = pictureOf(describe()); // no render: built by the reader
    ASSERT_EQ(before.size(), 3u);
    activate(1);
    collectAndUpdate();

    engine.setHostMayProcess(true);
    std::atomic<bool> playing{true};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            while (playing.load(std::memory_order_relaxed))
            {
                collectAndUpdate();
                blocks.fetch_add(1, std::memory_order_relaxed);
            }
        });
    EXPECT_EQ(pictureOf(describe()), before) << "the first read asks and shows the last one";
    // the answer comes within a few blocks; the bound only keeps a broken hand-over from hanging
    std::vector<std::pair<int32_t, uint64_t>> answered = before;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answered == before && std::chrono::steady_clock::now() < giveUp)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        answered = pictureOf(describe());
    }
    const int blocksAtAnswer = blocks.load();
    playing.store(false);
    audio.join();
    engine.setHostMayProcess(false);
    EXPECT_GT(blocksAtAnswer, 0);
    EXPECT_NE(answered, before) << "the audio thread answered";
    EXPECT_EQ(answered, pictureOf(describe())) << "the same picture as the reader builds without a render";
    EXPECT_EQ(graph->getDescription().entries[0].nodeIndex, 2) << "LFO3 feeds LFO2, which feeds LFO1";
}

// Without an answer (the host keeps the plug-in active but does not process) the reader keeps the
// last description; once the host deactivates it, no render can start and the reader builds it at
// once, and a later activation is answered again.
TEST_F(ModGraph, TheReaderKeepsTheLastDescriptionUntilAudioAnswersOrTheHostStops)
{
    build(3);
    select(0, 0, 0.f); // selects nothing yet
    engine.collect();
    const auto nodes = [&]
    {
        const auto* d = static_cast<const HB_ModulationGraph::Description*>(graph->getParameterData(1));
        std::vector<int32_t> order;
        for (int32_t i = 0; i < d->count; ++i)
            order.push_back(d->entries[i].nodeIndex);
        return order;
    };
    using Order = std::vector<int32_t>;
    engine.setHostMayProcess(true);
    EXPECT_EQ(nodes(), Order{}) << "nothing answered yet";
    EXPECT_EQ(nodes(), Order{}) << "still nothing answered";
    engine.setHostMayProcess(false);
    EXPECT_EQ(nodes(), (Order{0, 1, 2})) << "no render: built by the reader";

    engine.values[0] = static_cast<float>(source(2)); // LFO3 now feeds LFO1
    engine.setHostMayProcess(true);
    EXPECT_EQ(nodes(), (Order{0, 1, 2})) << "the last description stands";
    graph->update(false); // the audio thread's next block answers
    EXPECT_EQ(nodes(), (Order{1, 2, 0}));
    engine.setHostMayProcess(false);
}

TEST_F(ModGraph, SizesLeaveRoomForTheRunOrder)
{
    build(2);
    HB_CircuitObject plain(&engine, "Plain: Circuit", 8, 0);
    plain.add(new TestModule(&engine, "A: A"));
    plain.add(new TestModule(&engine, "B: B"));
    EXPECT_EQ(graph->getDataSize(), plain.getDataSize() + 144);
    EXPECT_EQ(graph->getVoiceDataSize(), plain.getVoiceDataSize() + 4);
    auto* run = reinterpret_cast<uint8_t*>(graph->getRunOrder());
    EXPECT_EQ(run - static_cast<uint8_t*>(graph->getDataBlock()), plain.getDataSize());
    while (HB_Tree* child = plain.getFirstChild())
    {
        child->unlink();
        delete child;
    }
}

TEST_F(ModGraph, NeededWhenUsedChildrenMakeItASourceUntilItsFunctionIsTaken)
{
    graph = new HB_ModulationGraph(&engine, "MGraph: ModGraph", 8, 0);
    engine.addModule(graph);
    graph->add(new TestModule(&engine, "LFO1: LFO 1", 64, 16, kAOFlagNeededWhenUsed, 2, 1));
    engine.engageTree(); // init after the records were set up
    EXPECT_TRUE(graph->isModulationSource());
    graph->getProcessFunction(&engine.globals);
    EXPECT_FALSE(graph->isModulationSource());
}

// --- the sorter on its own ---------------------------------------------------------------------

ModulationGraphSorter::Adjacency listOf(std::initializer_list<int32_t> nodes)
{
    ModulationGraphSorter::Adjacency list;
    for (int32_t n : nodes)
        list.append(n);
    return list;
}

TEST(ModGraphSorter, ComponentsCompleteInTarjanOrder)
{
    // 0 -> 1 -> 2 -> 0 and 3 -> 0
    const ModulationGraphSorter::Adjacency lists[] = {listOf({1}), listOf({2}), listOf({0}), listOf({0})};
    auto sorter = std::make_unique<ModulationGraphSorter>();
    ASSERT_EQ(sorter->findSCCs(lists, 4), 2);
    int32_t count = 0;
    const uint8_t* first = sorter->getComponent(0, &count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<int32_t>(first, first + count), (std::vector<int32_t>{2, 1, 0})); // pop order
    const uint8_t* second = sorter->getComponent(1, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(second[0], 3);
    EXPECT_EQ(sorter->getComponent(2, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(ModGraphSorter, BadInputGivesAnEmptyOrSaneAnswer)
{
    auto sorter = std::make_unique<ModulationGraphSorter>();
    int32_t order[ModulationGraphSorter::kMaxNodes] = {};
    EXPECT_EQ(sorter->sortNodes(nullptr, 3, order), 0);
    const ModulationGraphSorter::Adjacency lists[2] = {listOf({1, 1, 0, 63}), listOf({})};
    EXPECT_EQ(sorter->sortNodes(lists, -1, order), 0);
    EXPECT_EQ(sorter->sortNodes(lists, 2, nullptr), 0);
    // edge to a node beyond the count is ignored; self edges and repeats do not matter
    ASSERT_EQ(sorter->sortNodes(lists, 2, order), 2);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[1], 1);
}

TEST(ModGraphSorter, SixtyFourNodesInOneCycleRunInListOrder)
{
    std::vector<ModulationGraphSorter::Adjacency> lists(ModulationGraphSorter::kMaxNodes);
    for (int32_t i = 0; i < ModulationGraphSorter::kMaxNodes; ++i)
        lists[static_cast<size_t>(i)] = listOf({(i + 1) % ModulationGraphSorter::kMaxNodes});
    auto sorter = std::make_unique<ModulationGraphSorter>();
    int32_t order[ModulationGraphSorter::kMaxNodes] = {};
    ASSERT_EQ(sorter->sortNodes(lists.data(), 1000, order), ModulationGraphSorter::kMaxNodes);
    for (int32_t i = 0; i < ModulationGraphSorter::kMaxNodes; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(ModGraphSorter, EveryDistinctDependentFitsAfterRepeats)
{
    ModulationGraphSorter::Adjacency list;
    for (int32_t i = 0; i < 200; ++i)
        list.append(5);
    for (int32_t n = 0; n < ModulationGraphSorter::kMaxNodes; ++n)
        list.append(n);
    for (int32_t n = 0; n < ModulationGraphSorter::kMaxNodes; ++n)
        EXPECT_TRUE(list.contains(n)) << n;
    list.append(-1);
    list.append(64);
    EXPECT_FALSE(list.contains(64));
}

} // namespace
