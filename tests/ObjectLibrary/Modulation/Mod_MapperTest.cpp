// The modulation mapper: step counts and their revision rule, the four modes, the shared step
// counter across threads, manual reset, old presets, and damaged or short input.

#include "Modulation/HB_ModMapper.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{

// Most tests here write values into signal rows, process one block and read the mapper's output
// row. Row 1 is that output, rows 2 to 5 are inputs, and 0 is what the source lookup answers for a
// name it does not know, so no source may sit on row 0. A new source needs a free row below kRows.
constexpr int32_t kRows = 8;
constexpr int32_t kModulatorRow = 2;
constexpr int32_t kTriggerRow = 3;
constexpr int32_t kKeyFollowRow = 4;
constexpr int32_t kGateRow = 5;
// With this revision set, the step count parameter holds the count itself; with revision 0 it is
// an index into a table of counts.
constexpr int32_t kRevision = 20852;

// Answers the mapper's source lookups with fixed rows. Clearing withTrigger makes "Trigger"
// unknown, which switches key mode from the key source row to the voice's own key.
class MapperEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        if (std::strcmp(name, "Trigger") == 0) return withTrigger ? kTriggerRow : 0;
        if (std::strcmp(name, "KeyFollow") == 0) return kKeyFollowRow;
        if (std::strcmp(name, "Gate") == 0) return kGateRow;
        return 0;
    }
    bool withTrigger = true;
};

// Tests that touch params(), voice() or run() must call build() first, because mapper is null
// until then. The static step count functions work without it.
class ModMapper : public ::testing::Test
{
  protected:
    void build(bool triggerBySignal = true, bool withTrigger = true)
    {
        engine.withTrigger = withTrigger;
        mapper = new HB_ModMapper(&engine, "MMap1: Mapper 1", triggerBySignal);
        // Smoothing is off so that the output can be compared with exact step values.
        mapper->smoothOutput = false;
        engine.addModule(mapper);
        engine.engageTree();
        engine.modSignals.assign(static_cast<size_t>(kRows) * 16, 0.f);
        // The pointer is taken after assign() has sized the vector. Resizing modSignals later
        // could move the storage and leave the globals pointing at freed memory.
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = kRows;
        engine.globals.activeSignals[0] = 1u; // the output (signal 1) is used
        engine.globals.samplePeriodD = 1.0 / 48000.0;
        // run() and the active bit above both hard-code row 1 for the output, so this must hold. A
        // failing ASSERT leaves only build(), not the calling test.
        ASSERT_EQ(mapper->getFirstModulationSection(), 1);
        params().modulator = kModulatorRow;
    }
    // The revision is static and outlives the fixture, so a test that sets it would otherwise
    // change the step counts of the tests after it.
    void TearDown() override { HB_ModMapper::setStepCountRevision(0); }

    HB_ModMapper::Params& params() { return *mapper->params(); }
    HB_ModMapper::VoiceState& voice() { return *mapper->getVoiceState(0); }
    // Overwrites only the leading steps; the rest keep the random values from setup. Tests using
    // this therefore also set a step count no larger than the list.
    void setSteps(std::initializer_list<float> values)
    {
        std::copy(values.begin(), values.end(), params().steps);
    }
    void fill(int32_t row, float value) { std::fill_n(engine.signalRow(row), 16, value); }
    // One sub-block of 64 samples for voice 0; the clock advances.
    const float* run()
    {
        circuitModule record{};
        record.voiceData = mapper->getVoiceData(0);
        record.dataBlock = mapper->getDataBlock();
        record.module = mapper;
        int32_t start = 0;
        int32_t count = 4;
        HB_ModMapper::processVoice(&start, &count, &record, &engine.globals);
        engine.globals.totalTicks += 4;
        return engine.signalRow(1);
    }

    MapperEngine engine;
    HB_ModMapper* mapper = nullptr;
};

TEST_F(ModMapper, StepCountFollowsTheRevisionAndStaysInTheRow)
{
    struct Case
    {
        int32_t revision;
        int32_t num;
        int32_t steps;
    };
    // Without a revision the number is a table index: 5 gives 7 steps, and indices outside the
    // table, such as 18 or -1, give 128. With the revision the number is the count, held to
    // 2..128, so 1 becomes 2 and 129 becomes 128.
    const Case cases[] = {
        {0, 5, 7},           {0, 16, 96},       {0, 0, 2},         {0, 18, 128},          {0, -1, 128},
        {kRevision, 24, 24}, {kRevision, 0, 2}, {kRevision, 1, 2}, {kRevision, 129, 128}, {kRevision, -5, 2},
    };
    for (const Case& c : cases)
    {
        HB_ModMapper::setStepCountRevision(c.revision);
        EXPECT_EQ(HB_ModMapper::stepCountFor(c.num), c.steps) << c.revision << " " << c.num;
    }
}

TEST_F(ModMapper, RevisedNumRecordAllowsOnlyTheTableCounts)
{
    build();
    HB_ModMapper::setStepCountRevision(kRevision);
    const HB_parameter* num = mapper->getParamInfo(HB_ModMapper::kParamStepCount);
    ASSERT_NE(num, nullptr);
    EXPECT_EQ(num->minValue, 2.f);
    EXPECT_EQ(num->maxValue, 128.f);
    EXPECT_NE(num->extraFlags & kParamExtraNoClamping, 0u);
    for (int32_t count = 2; count <= 128; ++count)
    {
        const bool listed =
            std::find(std::begin(HB_ModMapper::kStepCounts), std::end(HB_ModMapper::kStepCounts), count) !=
            std::end(HB_ModMapper::kStepCounts);
        // Mapped values are addressed as offsets from the minimum of 2, so a count of 7 is asked
        // for as 5.
        EXPECT_EQ(num->hasMappedValue(count - 2), listed) << count;
    }
    // The list of names belongs to the table form only: the revised parameter offers none, the old
    // one 18.
    const HB_Name32* names = nullptr;
    EXPECT_EQ(mapper->getOptionNames(HB_ModMapper::kParamStepCount, &names), 0);
    HB_ModMapper::setStepCountRevision(0);
    EXPECT_EQ(mapper->getOptionNames(HB_ModMapper::kParamStepCount, &names), 18);
}

TEST_F(ModMapper, KeyModePicksTheStepByKey)
{
    build(true, false);
    HB_ModMapper::setStepCountRevision(kRevision);
    for (int32_t i = 0; i < 128; ++i)
        params().steps[i] = static_cast<float>(i) / 128.f;
    params().mode = HB_ModMapper::kModeKey;
    params().stepCountValue = 12;
    // Key 61 with 12 steps lands on step 61 % 12 = 1.
    voice().key = 61;
    const float* out = run();
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], params().steps[1]);

    // a damaged count: 0 would divide by zero, 500 read beyond the row
    for (int32_t damaged : {0, -3, 500})
    {
        params().stepCountValue = damaged;
        voice().key = 127;
        // Under the revision 0 and -3 become 2 steps, so key 127 reads step 1; 500 becomes 128
        // steps and reads step 127.
        const float expected = params().steps[127 % HB_ModMapper::stepCountFor(damaged)];
        EXPECT_EQ(run()[0], expected) << damaged;
    }
}

TEST_F(ModMapper, KeyModeFollowsTheKeySourceWhenThereIsATrigger)
{
    build();
    for (int32_t i = 0; i < 128; ++i)
        params().steps[i] = static_cast<float>(i) / 128.f;
    params().mode = HB_ModMapper::kModeKey;
    params().stepCountValue = 17;    // 128 steps
    // The key source is centred on key 60 and moves 1/60 per key, so 2/60 is key 62.
    fill(kKeyFollowRow, 2.f / 60.f); // key 62
    EXPECT_EQ(run()[5], params().steps[62]);
}

TEST_F(ModMapper, MapModesPlaceTheModulatorOnTheRow)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool bipolar;
        int32_t steps; // revision on: the count itself
        float x;
        float expected;
    };
    // The position is x times the step count, after a bipolar x is moved to 0..1 by (x + 1) / 2.
    // So 0.375 * 4 = 1.5 lies halfway between 1 and 0, giving 0.5, and bipolar 0 with 3 steps
    // gives 1.5 as well. Positions past the end hold the last step. NaN must give the first step,
    // and 1e30 the last, though neither position fits an integer.
    const Case cases[] = {
        {"smooth top", HB_ModMapper::kModeMapSmooth, false, 4, 1.f, -1.f},
        {"smooth on a step", HB_ModMapper::kModeMapSmooth, false, 4, 0.5f, 0.f},
        {"smooth between", HB_ModMapper::kModeMapSmooth, false, 4, 0.375f, 0.5f},
        {"smooth below zero extrapolates", HB_ModMapper::kModeMapSmooth, false, 4, -0.1f, 0.2f - 0.4f * 0.8f},
        {"smooth far below", HB_ModMapper::kModeMapSmooth, false, 4, -1.f, 0.2f},
        {"smooth bipolar bottom", HB_ModMapper::kModeMapSmooth, true, 4, -1.f, 0.2f},
        {"smooth bipolar middle of 3", HB_ModMapper::kModeMapSmooth, true, 3, 0.f, 0.5f},
        {"smooth not a number", HB_ModMapper::kModeMapSmooth, false, 4, NAN, 0.2f},
        {"quantise", HB_ModMapper::kModeMapQuantise, false, 4, 2.999f / 4.f, 0.f},
        {"quantise above", HB_ModMapper::kModeMapQuantise, false, 4, 7.f, -1.f},
        {"quantise huge", HB_ModMapper::kModeMapQuantise, false, 4, 1e30f, -1.f},
    };
    build();
    HB_ModMapper::setStepCountRevision(kRevision);
    setSteps({0.2f, 1.f, 0.f, -1.f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        params().mode = c.mode;
        params().stepCountValue = c.steps;
        // The bit numbered like the modulator's row marks that source as bipolar; it is rewritten
        // for each case so that none inherits it.
        engine.globals.voiceSources[0] = c.bipolar ? 1u << kModulatorRow : 0u;
        fill(kModulatorRow, c.x);
        EXPECT_NEAR(run()[7], c.expected, 1e-6f);
    }
}

TEST_F(ModMapper, IncrementCountsExactTriggers)
{
    build();
    HB_ModMapper::setStepCountRevision(kRevision);
    setSteps({0.1f, 0.2f, 0.3f, 0.4f});
    params().mode = HB_ModMapper::kModeIncrement;
    params().stepCountValue = 4;
    params().modulator = kTriggerRow; // trigger counting
    mapper->nextStep(false, 0);       // after activate the next step would be 0 again
    const float first = run()[15];
    // Only a full 1 counts as a trigger. At position 3 it must change the output from that value
    // on, leaving positions 0 to 2 on the old step.
    engine.signalRow(kTriggerRow)[3] = 0.999f;
    EXPECT_EQ(run()[15], first);
    engine.signalRow(kTriggerRow)[3] = 1.f;
    const float* out = run();
    EXPECT_EQ(out[2], first);
    EXPECT_NE(out[3], first);
    EXPECT_EQ(out[15], out[3]);
}

TEST_F(ModMapper, SignalCountingIgnoresTheFirstElevenBlocks)
{
    build();
    HB_ModMapper::setStepCountRevision(kRevision);
    setSteps({0.1f, 0.2f, 0.3f, 0.4f});
    params().mode = HB_ModMapper::kModeIncrement;
    params().stepCountValue = 4;
    // One pulse is two blocks, high then low. The value is read in the low block, so it shows the
    // step held after the rising edge.
    auto pulse = [this]
    {
        fill(kModulatorRow, 0.6f);
        run();
        fill(kModulatorRow, 0.f);
        return run()[0];
    };
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(pulse(), 0.1f) << i; // ten blocks
    // This is the eleventh block, the last one ignored; the next pulse rises in the twelfth and
    // moves to the second step.
    run();
    EXPECT_EQ(pulse(), 0.2f);
    fill(kModulatorRow, 0.45f); // between the thresholds: no new edge
    run();
    EXPECT_EQ(pulse(), 0.3f);
}

TEST_F(ModMapper, SharedCounterAdvancesOncePerCallFromAnyThread)
{
    build();
    constexpr int32_t kThreads = 4;
    constexpr int32_t kCalls = 2000;
    // Sized before the threads start, and each thread appends only to its own list, so the test
    // itself needs no lock.
    std::vector<std::vector<int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [this, &seen, t]
            {
                for (int32_t i = 0; i < kCalls; ++i)
                    seen[static_cast<size_t>(t)].push_back(mapper->nextStep(false, 7));
            });
    for (std::thread& t : threads)
        t.join();
    std::set<int32_t> all;
    for (const auto& list : seen)
        all.insert(list.begin(), list.end());
    // A lost update would hand one number to two calls and shrink the set below 8000. The tick is
    // the same in every call, so no restart repeats a number either.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kCalls));
}

TEST_F(ModMapper, TransportStartAndManualResetRestartTheCounter)
{
    build();
    EXPECT_EQ(mapper->nextStep(false, 1), 0); // activate restarts the count
    EXPECT_EQ(mapper->nextStep(false, 1), 1);
    engine.globals.playing = 1;
    // The counter restarts when a call first sees the transport playing. The flag in the first
    // argument also restarts it, but only at a tick later than the last restart.
    EXPECT_EQ(mapper->nextStep(false, 2), 0);
    EXPECT_EQ(mapper->nextStep(true, 2), 1); // same tick: no restart
    EXPECT_EQ(mapper->nextStep(true, 3), 0);

    // Both values must reset: the change itself is the command, not the value it carries.
    for (float value : {1.f, 0.f})
    {
        mapper->nextStep(false, 4);
        int32_t index = HB_ModMapper::kParamManualReset;
        mapper->parameterChanged(&index, &value, nullptr);
        EXPECT_EQ(mapper->nextStep(false, 5), 0) << value;
    }
}

TEST_F(ModMapper, ManualResetReachesEachVoiceAtItsNextBlock)
{
    build();
    HB_ModMapper::setStepCountRevision(kRevision);
    setSteps({0.1f, 0.2f, 0.3f, 0.4f});
    params().mode = HB_ModMapper::kModeIncrement;
    params().stepCountValue = 4;
    // Starting on step 2 makes the reset visible: without it the next block would give 0.3 instead
    // of 0.1.
    voice().voiceStep = 2;
    int32_t index = HB_ModMapper::kParamManualReset;
    float one = 1.f;
    mapper->parameterChanged(&index, &one, nullptr);
    EXPECT_EQ(voice().voiceStep, 2); // the parameter's thread leaves the voice alone
    EXPECT_EQ(run()[0], 0.1f);
    EXPECT_EQ(mapper->getDisplayStep(), 0.f);
}

TEST_F(ModMapper, OlderPresetsGetTheirCountConverted)
{
    build();
    HB_ModMapper::setStepCountRevision(kRevision);
    engine.values.assign(64, 0.f);
    // The engine numbers parameters across modules, so the mapper's own index is offset by its
    // first one.
    const int32_t numIndex = mapper->getFirstParameterIndex() + HB_ModMapper::kParamStepCount;
    struct Case
    {
        int32_t stateRevision;
        int32_t stored;
        bool converted;
    };
    // Only a state with a known revision older than kRevision is converted, and only if its number
    // is a table index: 5 becomes 7. Revision 0 is left alone, and 24 lies beyond the 18 entries.
    for (const Case& c :
         {Case{20000, 5, true}, Case{kRevision, 5, false}, Case{0, 5, false}, Case{20000, 24, false}})
    {
        engine.sets.clear();
        params().stepCountValue = c.stored;
        mapper->receiveMessage(&engine, HB_Message_StateSet, c.stateRevision, nullptr);
        if (c.converted)
        {
            ASSERT_EQ(engine.sets.size(), 1u);
            EXPECT_EQ(engine.sets[0], std::make_pair(numIndex, 7.f));
        }
        else
            EXPECT_TRUE(engine.sets.empty()) << c.stateRevision << " " << c.stored;
    }
}

TEST_F(ModMapper, StepTablesAreTakenWholeAndClamped)
{
    build();
    std::vector<float> table(HB_ModMapper::kMaxSteps, 0.25f);
    table[0] = 3.f;
    // NaN fails every ordered comparison, so a plain range check could let it through; it has to
    // come out as 0.
    table[1] = NAN;
    mapper->setParameterComplex(HB_ModMapper::kParamSteps, table.data(), HB_ModMapper::kStepBytes);
    int32_t index = HB_ModMapper::kParamSteps;
    mapper->parameterChanged(&index, nullptr, nullptr);
    EXPECT_EQ(params().steps[0], 1.f);
    EXPECT_EQ(params().steps[1], 0.f);
    EXPECT_EQ(params().steps[127], 0.25f);

    LogCapture log;
    std::vector<float> shortTable(10, -0.5f);
    // 40 bytes are only 10 floats. A table of the wrong size is refused as a whole, so step 2
    // keeps 0.25 rather than becoming -0.5.
    mapper->setParameterComplex(HB_ModMapper::kParamSteps, shortTable.data(), 40);
    EXPECT_EQ(params().steps[2], 0.25f);
    EXPECT_TRUE(log.contains("ignored"));
    EXPECT_EQ(mapper->getParameterData(HB_ModMapper::kParamSteps), params().steps);
}

TEST_F(ModMapper, UnusedOutputIsNotWritten)
{
    build();
    engine.globals.activeSignals[0] = 0;
    // 9 lies outside the step range of -1..1, so any write by the mapper would show.
    fill(1, 9.f);
    EXPECT_EQ(run()[0], 9.f);
}

TEST_F(ModMapper, SetupRandomisesAndTheLabelIsBipolar)
{
    build();
    bool allInRange = true;
    for (float step : params().steps)
        allInRange = allInRange && step >= -1.f && step <= 1.f;
    EXPECT_TRUE(allInRange);
    EXPECT_NE(params().steps[0], params().steps[1]);
    HB_ModSourceName label{};
    mapper->getModulationSourceLabel(0, &label);
    // The label is the part of the module's name after "MMap1: ".
    EXPECT_STREQ(label.label, "Mapper 1");
    EXPECT_EQ(label.flags & 0x3u, 0x3u);
}

} // namespace
