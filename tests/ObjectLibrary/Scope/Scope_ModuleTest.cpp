/*
 * Tests the scope module from its parameter tables through live capture to plots read from a
 * second thread. In most capture tests a first rig.main() wakes the scope, the rig then pushes
 * blocks of 64 samples, and the test looks at the history, the ring or the voice data. The reading
 * side only leaves requests, such as clearing the history, and the next captured block carries
 * them out, so the order of reads and blocks matters. MatrixScopeRig adds modulation matrices for
 * the traces that follow a matrix destination.
 */
#include "AllocationCounter.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_ModulationMatrix.h"
#include "Scope/ScopeTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <random>
#include <string>
#include <thread>
#include <vector>

using scopetest::ScopeRig;

namespace
{

// Checked at compile time without creating a scope: dropping noexcept from either method stops the
// build.
static_assert(noexcept(std::declval<HB_Scope&>().capture(0, 4, nullptr, nullptr)));
static_assert(noexcept(std::declval<HB_Scope&>().gateReceived(0, 1)));

TEST(ScopeModule, DeclaresItsSizesAndParameters)
{
    ScopeRig rig;
    EXPECT_EQ(rig.scope->getVoiceDataSize(), 2960);
    EXPECT_EQ(rig.scope->getDataSize(), 232);
    EXPECT_EQ(rig.scope->getNumParameters(), 65);
    EXPECT_EQ(rig.scope->getNumChannels(), 2);
    EXPECT_EQ(rig.scope->getNumModulationOutputs(), 0);
    // At a quarter of 48000 samples per second, 120000 values would be exactly ten seconds, so
    // this capacity covers slightly more.
    EXPECT_EQ(rig.scope->getCapacity(), 120064);
}

// One expected row of the parameter table. The numbers are compared with ==, so a limit that is
// merely close fails the test.
struct ParamCase
{
    int32_t index;
    const char* shortName;
    const char* longName;
    uint32_t type;
    float minimum;
    float maximum;
    float defaultValue;
    uint32_t flags;
};

TEST(ScopeModule, ParameterTableRows)
{
    const ParamCase cases[] = {
        {0, "Plot1", "Plot1", 260, 0, 33160, 1, 0x400},
        {1, "upd1", "Update1", 3, 0, 1, 0, 0},
        {2, "State1", "State1", 0, 0, 1, 1, 0x1000000},
        {7, "Mode2", "Mode2", 0, 0, 12, 2, 0x1000000},
        {10, "Freeze", "Freeze", 0, 0, 1, 0, 0x21008100},
        {12, "Zoom", "Zoom", 1, 0, 20000, 0, 0x1008001},
        {17, "Scale4", "Vertical Scale4", 1, -48, 48, 0, 0x1000001},
        {18, "Shift1", "Vertical Shift1", 1, -100, 100, 0, 0x1000001},
        {25, "Mod4", "ModSource4", 0, 0, 2, 0, 0x1000080},
        {41, "Save", "Save", 0, 0, 1, 0, 0x1008180},
        {42, "File", "File Name Export", 1540, 0, 512, 0, 0x8000000},
        {46, "PlotOV", "Overview Plot", 260, 0, 16776, 1, 0x400},
        {55, "FixdMax", "Fixed Max Value", 3, -1, 100, -1, 0x1000000},
        {58, "SpecX2", "Spectrum X2", 1, 10, 100, 100, 0x1000000},
        {62, "WavPath", "Wav Import File Path", 1540, 0, 512, 0, 0x8000080},
        {63, "FFTSize", "FFT Size", 0, 0, 2, 2, 0x1000000},
        {64, "SpecTlt", "Spectrum Tilt", 1, -6, 6, 0, 0x1000000},
    };
    ScopeRig rig;
    for (const ParamCase& c : cases)
    {
        SCOPED_TRACE(c.index);
        const HB_parameter* p = rig.scope->getParamInfo(c.index);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->shortName, c.shortName);
        EXPECT_STREQ(p->longName, c.longName);
        EXPECT_EQ(p->type, c.type);
        EXPECT_EQ(p->minValue, c.minimum);
        EXPECT_EQ(p->maxValue, c.maximum);
        EXPECT_EQ(p->defaultValue, c.defaultValue);
        EXPECT_EQ(p->flags, c.flags);
    }
    // One past the last index and a negative index give null, not the nearest valid record.
    EXPECT_EQ(rig.scope->getParamInfo(65), nullptr);
    EXPECT_EQ(rig.scope->getParamInfo(-1), nullptr);
}

TEST(ScopeModule, ParameterRecordsBelongToTheInstance)
{
    // Both scopes start with three sources; only the second engine gets a fourth. Selector values
    // count from 0, so the maximum is one less than the number of sources.
    ScopeRig three;
    ScopeRig four;
    four.engine.addSource("More", false);
    const HB_parameter* a = three.scope->getParamInfo(HB_Scope::kMod1);
    const HB_parameter* b = four.scope->getParamInfo(HB_Scope::kMod1);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->maxValue, 3.f); // four sources
    EXPECT_EQ(three.scope->getParamInfo(HB_Scope::kMod1)->maxValue, 2.f);
    // The first pointer is read again after the other scope's query: a record shared between
    // instances would show 3 here.
    EXPECT_EQ(a->maxValue, 2.f);
}

TEST(ScopeModule, OptionLists)
{
    ScopeRig rig;
    const HB_Name32* names = nullptr;
    // The returned count is one more than the parameter's maximum, as entry 0 counts too: Mode
    // reaches 12 and has 13 names. A parameter without a list, such as Zoom below, returns 0.
    EXPECT_EQ(rig.scope->getOptionNames(HB_Scope::kMode1 + 2, &names), 13);
    EXPECT_STREQ(names[12], "Host Sync");
    EXPECT_EQ(rig.scope->getOptionNames(HB_Scope::kFFTSize, &names), 3);
    EXPECT_STREQ(names[2], "8192");
    EXPECT_EQ(rig.scope->getOptionNames(HB_Scope::kWindow, &names), 8);
    EXPECT_STREQ(names[7], "Flattop");
    ASSERT_EQ(rig.scope->getOptionNames(HB_Scope::kMod1 + 3, &names), 3);
    EXPECT_STREQ(names[1], "LFO");
    EXPECT_STREQ(names[2], "Env");
    EXPECT_EQ(rig.scope->getOptionNames(HB_Scope::kZoom, &names), 0);
}

TEST(ScopeModule, ParameterStorageWords)
{
    // Pairs of parameter index and 4-byte word in the data block: Freeze, index 10, sits in word 8
    // and so 32 bytes in. Words do not follow the index order throughout, since 25, 26 and 27 map
    // to 23, 42 and 25, so an address cannot be worked out from the index.
    const std::pair<int32_t, int32_t> cases[] = {{2, 0},   {10, 8},  {11, 9},  {25, 23}, {26, 42}, {27, 25},
                                                 {40, 38}, {43, 39}, {45, 41}, {47, 24}, {48, 45}, {54, 51},
                                                 {57, 52}, {61, 56}, {63, 43}, {64, 57}};
    ScopeRig rig;
    auto* block = static_cast<uint8_t*>(rig.scope->getDataBlock());
    for (auto [index, word] : cases)
        EXPECT_EQ(static_cast<uint8_t*>(rig.scope->getParameterPointer(index)), block + 4 * word) << index;
    LogCapture log;
    // The two plots and Save are known parameters without storage. They return null silently,
    // unlike the unknown indices in the next test.
    for (int32_t index : {0, 41, 46})
        EXPECT_EQ(rig.scope->getParameterPointer(index), nullptr);
    EXPECT_FALSE(log.contains("ALERT"));
    // These have storage too, but only its existence is checked, not its place.
    for (int32_t index : {42, 62, 1, 55, 56})
        EXPECT_NE(rig.scope->getParameterPointer(index), nullptr);
    EXPECT_STREQ(static_cast<const char*>(rig.scope->getParameterPointer(42)), "filename");
}

TEST(ScopeModule, UnknownParameterPointerAlerts)
{
    ScopeRig rig;
    for (int32_t index : {65, 1000, -1})
    {
        // A fresh capture for each index makes every call log its own alert; a message left from
        // the previous index cannot satisfy the check.
        LogCapture log;
        EXPECT_EQ(rig.scope->getParameterPointer(index), nullptr);
        EXPECT_TRUE(log.contains("ALERT! Requesting inexistant parameter " + std::to_string(index) +
                                 " in HB_Scope::getParameterPointer"));
    }
}

// modes and mods are the Mode and ModSource settings of the four channels, the rest is the
// expected assignment. count need not equal the number of active traces: the second row has three
// active and a count of 2.
struct ChannelCase
{
    int32_t modes[4];
    int32_t mods[4];
    int32_t expectedModes[4];
    bool expectedActive[4];
    int32_t count;
};

TEST(ScopeModule, ChannelAssignment)
{
    // With 3 sources, selector values 1 and 2 are sources and 3 or more are matrix destinations.
    // The resulting mode depends on the trace k, not on which source it is: 4 + k for a source and
    // 11 + k for a destination. In the last row selectors 1, 2, 3, 1 therefore give 4, 5, 13 and
    // 7, although the first and last pick the same source.
    const ChannelCase cases[] = {
        // no selector: audio left and right, traces 2 and 3 keep their Mode flag
        {{1, 2, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 0}, {true, true, false, false}, 2},
        {{0, 0, 5, 0}, {0, 0, 0, 0}, {1, 2, 0, 0}, {true, true, true, false}, 2},
        // one source on any channel: audio sum and the source on trace 1
        {{1, 2, 0, 0}, {0, 0, 2, 0}, {3, 5, 0, 0}, {true, true, false, false}, 2},
        // one matrix destination (at or above the source count)
        {{1, 2, 0, 0}, {4, 0, 0, 0}, {3, 12, 0, 0}, {true, true, false, false}, 2},
        // two entries move to traces 0 and 1
        {{1, 2, 7, 7}, {0, 1, 0, 2}, {4, 5, 0, 0}, {true, true, false, false}, 2},
        {{0, 0, 0, 0}, {1, 2, 3, 1}, {4, 5, 13, 7}, {true, true, true, true}, 4},
    };
    for (const ChannelCase& c : cases)
    {
        const HB_ScopeChannels r = resolveScopeChannels(c.modes, c.mods, 3);
        for (int32_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(r.mode[k], c.expectedModes[k]) << k;
            EXPECT_EQ(r.active[k], c.expectedActive[k]) << k;
        }
        EXPECT_EQ(r.count, c.count);
    }
    const int32_t modes[4] = {};
    const int32_t mods[4] = {0, 0, 4, 0};
    // Target numbers start after the sources: selector 4 minus 3 sources is target 1. As the only
    // selection it moves from channel 2 to trace 1.
    EXPECT_EQ(resolveScopeChannels(modes, mods, 3).target[1], 1);
}

TEST(ScopeModule, DecimationFactorFollowsTheRate)
{
    // The factor grows with the rate so that the stored rate stays in a narrow band: 48000 / 4,
    // 96000 / 8 and 192000 / 16 are all 12000, while 64000 / 4 and 128000 / 8 are 16000.
    const std::pair<float, int32_t> cases[] = {{44100.f, 4}, {48000.f, 4},  {64000.f, 4},
                                               {96000.f, 8}, {128000.f, 8}, {192000.f, 16}};
    for (auto [rate, factor] : cases)
        EXPECT_EQ(HB_Scope::decimationFactor(rate), factor) << rate;
}

TEST(ScopeModule, CapturesAudioAtAQuarterRate)
{
    // A block of 64 samples gives 64 / 4 = 16 stored values at 48000 and 64 / 8 = 8 at 96000, so
    // ten blocks leave 160 and 80.
    for (auto [rate, perBlock] : {std::pair{48000.f, 16}, std::pair{96000.f, 8}})
    {
        ScopeRig rig(rate);
        rig.main(); // wakes the capture
        rig.runConstant(10, 0.5f, -0.25f);
        EXPECT_EQ(rig.scope->getHistory(0).writeIndex.load(), 10 * perBlock);
        EXPECT_FLOAT_EQ(rig.scope->getHistory(0).raw[5], 0.5f);
        EXPECT_FLOAT_EQ(rig.scope->getHistory(1).raw[5], -0.25f);
        EXPECT_FLOAT_EQ(rig.scope->getRing(1)[5], -0.25f);
        EXPECT_EQ(static_cast<HB_Scope::VoiceBlock*>(rig.scope->getVoiceData(0))->capturedCount,
                  static_cast<uint64_t>(10 * perBlock));
    }
}

TEST(ScopeModule, AveragesGroupsOfInputSamples)
{
    ScopeRig rig;
    rig.main();
    // Each group of four holds 0, 1, 2 and 3, whose mean is 1.5. Picking a single sample from the
    // group would store a whole number instead.
    rig.run(1, [](int64_t i, int32_t) { return static_cast<float>(i % 4); }); // 0 1 2 3 -> 1.5
    // The first captured value lands at index 1, not 0: the write index names the newest value,
    // not the next free place.
    EXPECT_FLOAT_EQ(rig.scope->getHistory(0).raw[1], 1.5f);
}

TEST(ScopeModule, NewInstanceSleepsUntilTheFirstRead)
{
    ScopeRig rig;
    // These blocks arrive before any read and leave no trace. The same four blocks after the read
    // store 4 * 16 = 64 values.
    rig.runConstant(4, 0.5f, 0.5f);
    EXPECT_EQ(rig.scope->getHistory(0).writeIndex.load(), 0);
    rig.main();
    EXPECT_FALSE(rig.scope->isAsleep());
    rig.runConstant(4, 0.5f, 0.5f);
    EXPECT_EQ(rig.scope->getHistory(0).writeIndex.load(), 64);
}

TEST(ScopeModule, StopsWithoutReadsForTenSecondsAndClearsOnWakeUp)
{
    ScopeRig rig;
    rig.main();
    // 480000 samples in blocks of 64 are 7500 blocks. The two extra ones below carry the capture
    // past the limit.
    const int32_t tenSeconds = 48000 * 10 / 64;
    rig.runConstant(tenSeconds + 2, 0.5f, 0.5f);
    EXPECT_TRUE(rig.scope->isAsleep());
    const int32_t stopped = rig.scope->getHistory(0).writeIndex.load();
    rig.runConstant(4, 0.5f, 0.5f);
    EXPECT_EQ(rig.scope->getHistory(0).writeIndex.load(), stopped);
    rig.main();
    // the reader only asks: the capture clears the history before its next values
    rig.runConstant(1, 0.f, 0.f);
    // The one new block writes 16 values, so a low write index and a zero at index 100 show that
    // the old 0.5 values were cleared and not just written over.
    EXPECT_LT(rig.scope->getHistory(0).writeIndex.load(), 100);
    EXPECT_EQ(rig.scope->getHistory(0).raw[100], 0.f);
}

// "upd1" lets a display rest: it moves while values above silence are inside the history, rests
// once the whole history is silent, and moves again for sound or for a changed display setting.
TEST(ScopeModule, UpdateCounterMovesWithSoundAndRestsInSilence)
{
    ScopeRig rig;
    rig.main();
    const auto counter = [&] { return *static_cast<const float*>(rig.scope->getParameterPointer(HB_Scope::kUpdate)); };
    // Compares the counter across one block. Each call also feeds that block into the history, so
    // the order of the checks below matters.
    const auto moves = [&](float left)
    {
        const float before = counter();
        rig.runConstant(1, left, 0.f);
        return counter() != before;
    };
    EXPECT_FALSE(moves(0.f)) << "a silent history from the start";
    EXPECT_FALSE(moves(0.000001f)) << "below a pixel is silence";
    EXPECT_TRUE(moves(0.5f));
    EXPECT_TRUE(moves(0.f)) << "the sound is still in the history";
    // 120064 values * 4 samples / 64 makes 7504 blocks. Each half lasts about five seconds, so the
    // read between them comes before the ten second sleep limit. Without it the capture could
    // stop, and a resting counter would prove nothing about silence.
    const int32_t historyBlocks = rig.scope->getCapacity() * 4 / 64;
    rig.main(); // a reader keeps the capture awake
    rig.runConstant(historyBlocks / 2, 0.f, 0.f);
    rig.main();
    rig.runConstant(historyBlocks / 2, 0.f, 0.f);
    EXPECT_FALSE(moves(0.f)) << "the sound has left the history";
    const float before = counter();
    int32_t index = HB_Scope::kZoom;
    float zoom = 500.f;
    rig.scope->parameterChanged(&index, &zoom, nullptr);
    EXPECT_NE(counter(), before);
    // The counter has to stay within the 0 to 1 range that its parameter record declares, however
    // often it moves.
    EXPECT_GE(counter(), 0.f);
    EXPECT_LE(counter(), 1.f);
}

TEST(ScopeModule, FreezeStopsTheCapture)
{
    ScopeRig rig;
    // The read comes first, so the empty history below is due to Freeze and not to a scope that is
    // still asleep.
    rig.main();
    rig.setInt(HB_Scope::kFreeze, 1);
    rig.runConstant(4, 0.5f, 0.5f);
    EXPECT_EQ(rig.scope->getHistory(0).writeIndex.load(), 0);
}

TEST(ScopeModule, CapturesAModulationSourceAndNotesNegativeValues)
{
    ScopeRig rig;
    // The third selector is used on purpose of the mapping: a single selection lands on trace 1
    // whichever channel holds it, and trace 0 then carries the audio sum.
    rig.setInt(HB_Scope::kMod1 + 2, 2);
    rig.main();
    for (int32_t i = 0; i < 16; ++i)
        rig.engine.signalRow(2)[i] = -0.5f;
    rig.runConstant(1, 0.2f, 0.4f);
    // The sum is halved: (0.2 + 0.4) / 2 = 0.3.
    EXPECT_FLOAT_EQ(rig.scope->getHistory(0).raw[1], 0.3f); // audio sum
    EXPECT_FLOAT_EQ(rig.scope->getHistory(1).raw[1], -0.5f);
}

TEST(ScopeModule, CaptureLeavesAGapAheadOfTheNewestRingValue)
{
    ScopeRig rig;
    rig.main();
    // Stores 64000 values. The newest index below is that total modulo the ring size, which also
    // works after the ring has wrapped.
    rig.runConstant(4000, 0.5f, 0.5f); // wraps the ring once
    const float* ring = rig.scope->getRing(0);
    const int32_t newest = 4000 * 16 % HB_Scope::kRingSize;
    EXPECT_EQ(ring[newest], 0.5f);
    // The 20 places from 51 to 70 ahead of the newest value are zeroed, and place 71 still holds
    // the previous pass. Places 1 to 50 are not checked.
    for (int32_t j = 51; j < 71; ++j)
        EXPECT_EQ(ring[(newest + j) % HB_Scope::kRingSize], 0.f) << j;
    EXPECT_EQ(ring[(newest + 71) % HB_Scope::kRingSize], 0.5f);
}

TEST(ScopeModule, CaptureAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "no allocation counting here";
    ScopeRig rig;
    rig.setInt(HB_Scope::kMod1, 1);
    rig.main();
    rig.runConstant(2, 0.1f, 0.1f);
    // The reference is taken before counting starts, and capture is called directly, so the count
    // covers the capture calls and not the rig's own block handling.
    circuitModule& record = rig.record;
    AllocationCounter::start();
    for (int32_t b = 0; b < 100; ++b)
        rig.scope->capture(0, 4, &record, &rig.engine.globals);
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

TEST(ScopeModule, HistoryQueriesMatchTheRawValues)
{
    HB_ScopeHistory store;
    store.allocate(1024);
    // A fixed seed repeats the same values on every run, so a failing span can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.f, 1.f);
    // 1500 writes into 1024 places wrap once and leave the newest value at index 1500 % 1024 =
    // 476.
    for (int32_t i = 0; i < 1500; ++i)
        store.write(value(random));
    // Covers a single value, spans inside one block, spans across block borders and spans past the
    // end: 900 with 400 values runs on to index 275, and 1000 with 1024 values covers the whole
    // store.
    const std::pair<int32_t, int32_t> spans[] = {{0, 1},     {3, 13},    {16, 16},     {250, 300},
                                                 {256, 512}, {900, 400}, {1000, 1024}, {511, 2}};
    for (auto [start, count] : spans)
    {
        // Both start values lie outside the -1 to 1 range of the random data, so the first value
        // compared replaces them.
        float hi = -2.f;
        float lo = 2.f;
        for (int32_t i = 0; i < count; ++i)
        {
            hi = std::max(hi, store.raw[(start + i) % 1024]);
            lo = std::min(lo, store.raw[(start + i) % 1024]);
        }
        float qHi = 0.f;
        float qLo = 0.f;
        // The skip below applies to spans that start at or before 476 and end after 476 - 256 =
        // 220. Of the list, that leaves out 250 with 300 values and 256 with 512.
        store.queryMinMax(start, count, qHi, qLo);
        // the cell of the newest value may still hold values of the previous pass
        if (start <= 1500 % 1024 && start + count > 1500 % 1024 - 256) continue;
        EXPECT_EQ(qHi, hi) << start << " " << count;
        EXPECT_EQ(qLo, lo) << start << " " << count;
    }
}

TEST(ScopeModule, ActivateClearsAndUnfreezesWithoutMovingTheHistory)
{
    ScopeRig rig;
    rig.main();
    rig.runConstant(8, 0.5f, 0.5f);
    const float* before = rig.scope->getHistory(0).raw;
    // Forgets the parameter sets recorded so far, so the Freeze entry searched for below can only
    // come from what follows.
    rig.engine.sets.clear();
    rig.setRate(96000.f);
    rig.scope->activate();
    EXPECT_EQ(rig.scope->getHistory(0).raw, before); // a reader may still hold it
    EXPECT_EQ(rig.scope->getHistory(0).writeIndex.load(), 0);
    EXPECT_EQ(rig.scope->getHistory(0).raw[5], 0.f);
    EXPECT_TRUE(rig.scope->isAsleep());
    EXPECT_EQ(rig.scope->getIdleSeconds(), 60.0);
    // The engine records sets by its own engine-wide index, so the scope's first index is added to
    // the local one.
    const int32_t freeze = rig.scope->getFirstParameterIndex() + HB_Scope::kFreeze;
    EXPECT_NE(
        std::find(rig.engine.sets.begin(), rig.engine.sets.end(), std::pair<int32_t, float>{freeze, 0.f}),
        rig.engine.sets.end());
    // activate leaves a request in the voice block as well, which is where the capture side keeps
    // its own state.
    EXPECT_EQ(static_cast<HB_Scope::VoiceBlock*>(rig.scope->getVoiceData(0))->resetRequest, 1);
}

TEST(ScopeModule, AutoClearsTheHistoryOnGateOn)
{
    struct Case
    {
        int32_t autoValue;
        int32_t gate;
        bool cleared;
    };
    // Only gate value 1 together with Auto clears; gate 0 and gate 2 leave the history alone.
    for (const Case c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 2, false}})
    {
        ScopeRig rig;
        rig.main();
        rig.setInt(HB_Scope::kAuto, c.autoValue);
        // Eight blocks store 128 values, enough to put 0.5 at index 100. The single block after
        // the gate reaches only 16 values, so a zero there means the history was cleared.
        rig.runConstant(8, 0.5f, 0.5f);
        int32_t voice = 0;
        int32_t gate = c.gate;
        rig.scope->handleGateFields(&voice, &gate, nullptr, nullptr, nullptr);
        // The gate does not clear anything by itself. This read turns it into a request, which the
        // next block carries out, so leaving out either step would keep the old values.
        rig.main();
        rig.runConstant(1, 0.f, 0.f); // the capture clears what the reader asked cleared
        EXPECT_EQ(rig.scope->getHistory(0).raw[100] == 0.f, c.cleared) << c.autoValue << c.gate;
    }
}

TEST(ScopeModule, SaveOnlyRequestsTheExport)
{
    ScopeRig rig;
    LogCapture log;
    int32_t index = HB_Scope::kSave;
    float zero = 0.f;
    float one = 1.f;
    // A change to 0, as when a button is released, must not ask for an export; only the value 1
    // does.
    rig.scope->parameterChanged(&index, &zero, nullptr);
    EXPECT_FALSE(rig.scope->isExportPending());
    rig.scope->parameterChanged(&index, &one, nullptr);
    EXPECT_TRUE(log.contains("gonna save!!!"));
    EXPECT_TRUE(rig.scope->isExportPending());
    rig.scope->receiveMessage(nullptr, HB_Message_StateSet, 0, nullptr);
    EXPECT_FALSE(rig.scope->isExportPending());
}

// Matrix slots target the parameters of one module: the engine names that module.
class MatrixEngine : public scopetest::ScopeEngine
{
  public:
    HB_AudioObject* getModule(int32_t index) override
    {
        // An index outside the table gives null, so a negative index is never cast to a huge
        // unsigned one.
        return index >= 0 && index < static_cast<int32_t>(moduleTable.size())
                   ? moduleTable[static_cast<size_t>(index)]
                   : nullptr;
    }
    // A modulatable parameter of module from 0 to 100; returns its engine-wide index.
    int32_t describe(HB_AudioObject* module, int32_t local)
    {
        // Fills index 0 with a placeholder, so the first described parameter gets index 1 and 0 is
        // never handed out as a destination.
        if (params.empty())
            params.push_back(HB_parameter("none", "none", k_int, kUnitGeneric, 0.f, 0.f, 0.f));
        HB_parameter p = HB_parameter("P", "Level", k_float, kUnitGeneric, 0.f, 100.f, 0.f)
                             .withFlags(kParamFlagMidiLearnable);
        // These two fields tie the engine-wide record back to the module and its local parameter.
        // Each call adds a new record, even for a local index described before.
        p.moduleNumber = module->getModuleID();
        p.moduleParamNumber = local;
        params.push_back(p);
        return static_cast<int32_t>(params.size()) - 1;
    }
};

// Three engine sources, matrix slots in tree order (a nested slot sits in its own child
// circuit at that place), the module the slots target, and the scope last.
struct MatrixScopeRig
{
    struct Slot
    {
        const char* name;
        int32_t destinations;
        bool nested = false;
    };

    // The order of the addModule calls is the tree order that the modulation list follows, so
    // slots have to be given in the order the test expects. The tree is engaged only after the
    // scope, the last module, has been added.
    explicit MatrixScopeRig(const std::vector<Slot>& slots)
    {
        engine.addSource("none", false);
        engine.addSource("LFO", false);
        engine.addSource("Env", true);
        target = new moduletest::TestModule(&engine, "Osc1: Oscillator 1");
        engine.addModule(target);
        HB_ModMatrix* previous = nullptr;
        for (const Slot& slot : slots)
        {
            // Each matrix receives the one before it, also across a child circuit; the first
            // receives null.
            previous = new HB_ModMatrix(&engine, slot.name, previous, slot.destinations, false);
            matrices.push_back(previous);
            if (!slot.nested)
            {
                engine.addModule(previous);
                continue;
            }
            auto* circuit = new moduletest::VoiceCircuit(&engine, 2);
            circuit->add(previous);
            engine.addModule(circuit);
        }
        scope = new HB_Scope(&engine, "Scope: Scope", 10.f);
        engine.addModule(scope);
        engine.globals.sampleRateD = 48000.0;
        engine.globals.samplePeriodD = 1.0 / 48000.0;
        engine.engageTree();
        record.voiceData = scope->getVoiceData(0);
        record.dataBlock = scope->getDataBlock();
        record.module = scope;
        record.numChannels = 2;
    }

    // Destination d of slot m follows source 1 at depth percent.
    void route(int32_t m, int32_t d, float depth)
    {
        int32_t* words = slotWords(m);
        words[HB_ModMatrix::kWordActive] = 1;
        words[HB_ModMatrix::kWordSource] = 1;
        words[HB_ModMatrix::kWordCurve + d] = HB_ModMatrix::kCurveLinear;
        // The word array is typed as integers but this word holds a float, so the bits are copied.
        // A plain assignment of 100.f would store the integer 100, which reads back as a tiny
        // float.
        words[HB_ModMatrix::kWordDepth + d] = std::bit_cast<int32_t>(depth);
        // The matrix stores the engine-wide index that describe returns, not the local number d.
        words[HB_ModMatrix::kWordDest + d] = engine.describe(target, d);
    }
    // Every destination of every slot computes its amount once per source value.
    void modulate(std::initializer_list<float> values)
    {
        engine.collect();
        for (float value : values)
        {
            // Index 1 is the source that route assigns, so each value drives all routed
            // destinations.
            engine.globals.modValues[1] = value;
            for (size_t m = 0; m < matrices.size(); ++m)
                for (int32_t d = 0; d < matrices[m]->getNumDestinations(); ++d)
                {
                    // Starts from 0 for every call, so no amount carries over from another
                    // destination or an earlier value.
                    float prior = 0.f;
                    matrices[m]->computeModulation(target, 0, d, 0, &engine.globals, &prior,
                                                   slotWords(static_cast<int32_t>(m)));
                }
        }
    }
    // Parameter 0's address serves as the start of the slot's word array, which the kWord offsets
    // then index.
    int32_t* slotWords(int32_t m)
    {
        return static_cast<int32_t*>(matrices[static_cast<size_t>(m)]->getParameterPointer(0));
    }
    void setInt(int32_t parameter, int32_t value)
    {
        *static_cast<int32_t*>(scope->getParameterPointer(parameter)) = value;
    }
    // Besides returning the names, this call makes the scope build its destination list. Some
    // tests call it just for that and ignore the result.
    std::vector<std::string> modulationList()
    {
        const HB_Name32* names = nullptr;
        const int32_t count = scope->getOptionNames(HB_Scope::kMod1, &names);
        return std::vector<std::string>(names, names + count);
    }
    const HB_ScopeMainPlot& main()
    {
        return *static_cast<const HB_ScopeMainPlot*>(scope->getParameterData(HB_Scope::kPlot));
    }

    MatrixEngine engine;
    moduletest::TestModule* target = nullptr;
    std::vector<HB_ModMatrix*> matrices;
    HB_Scope* scope = nullptr;
    circuitModule record{};
};

TEST(ScopeModule, ModulationListOffersMatrixDestinationsAfterTheSources)
{
    MatrixScopeRig rig({{"MM1: ModMatrix 1", 1},
                        {"MM2: ModMatrix 2", 2, true}, // in a child circuit: before the next sibling
                        {"XYMM1: XY ModMatrix 1", 4},
                        {"YMM1: Y ModMatrix 1", 1},
                        {"MM3: ModMatrix 3", 1}});
    // Only the three plain ModMatrix slots count, with 1 + 2 + 1 destinations; the XY and Y
    // matrices are left out. With three sources that makes seven entries, 0 to 6. The maximum is
    // right before the list has been read.
    EXPECT_EQ(rig.scope->getParamInfo(HB_Scope::kMod1)->maxValue, 6.f); // 3 sources + 4 destinations
    // The label takes the part of the module name before the colon, while the curve names in the
    // next test take the part after it.
    const std::vector<std::string> expected = {"none",      "LFO",       "Env",      "MM1:Dest1",
                                               "MM2:Dest1", "MM2:Dest2", "MM3:Dest1"};
    EXPECT_EQ(rig.modulationList(), expected);
    EXPECT_EQ(rig.scope->getTargetCount(), 7);
}

TEST(ScopeModule, DestinationTraceCapturesTheMatrixMean)
{
    struct Case
    {
        const char* what;
        bool listBuilt;
        int32_t entry; // Mod1
        float value;   // captured on trace 1
        const char* name;
    };
    // MM1 Dest1 at depth 100, MM2 Dest1 at 50 and Dest2 at -20; source values 0.5 and 0.1
    const Case cases[] = {
        {"list not built yet", false, 3, 0.f, "gathering data..."},
        {"first destination", true, 3, 30.f, "ModMatrix 1#1"},
        {"second slot's second destination", true, 5, -6.f, "ModMatrix 2#2"},
        {"beyond the list", true, 9, 0.f, "gathering data..."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MatrixScopeRig rig({{"MM1: ModMatrix 1", 1}, {"MM2: ModMatrix 2", 2}});
        rig.route(0, 0, 100.f);
        rig.route(1, 0, 50.f);
        rig.route(1, 1, -20.f);
        if (c.listBuilt) rig.modulationList();
        rig.setInt(HB_Scope::kMod1, c.entry);
        rig.main(); // wakes the capture
        // Two source values are computed before the single captured block, so the trace has to
        // show their mean and not the latest one.
        rig.modulate({0.5f, 0.1f});
        rig.scope->capture(0, 4, &rig.record, &rig.engine.globals);
        const HB_ScopeHistory& trace = rig.scope->getHistory(1);
        ASSERT_EQ(trace.writeIndex.load(), 16);
        // The mean fills all 16 values of the block, from index 1 up to the write index.
        for (int32_t i = 1; i <= 16; ++i)
            EXPECT_FLOAT_EQ(trace.raw[i], c.value) << i;
        EXPECT_STREQ(rig.main().head.curveName[1], c.name);
    }
}

TEST(ScopeModule, DestinationCaptureAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "no allocation counting here";
    MatrixScopeRig rig({{"MM1: ModMatrix 1", 2}});
    rig.route(0, 1, 100.f);
    rig.modulationList();
    // Two selections take traces 0 and 1. Entry 4 is the routed second destination on trace 0,
    // while entry 3 is the first one, which has no route.
    rig.setInt(HB_Scope::kMod1, 4);
    rig.setInt(HB_Scope::kMod1 + 1, 3);
    rig.main();
    rig.modulate({0.25f});
    AllocationCounter::start();
    for (int32_t b = 0; b < 100; ++b)
        rig.scope->capture(0, 4, &rig.record, &rig.engine.globals);
    EXPECT_EQ(AllocationCounter::stop(), 0);
    // 0.25 at depth 100 gives 25. The 1600 values captured do not wrap the history, so index 1
    // still holds the first one.
    EXPECT_FLOAT_EQ(rig.scope->getHistory(0).raw[1], 25.f);
}

} // namespace

namespace
{

// Readers build plots while the audio side captures and the engine re-activates the module.
TEST(ScopeModule, ReadersSurviveReactivationAndCapture)
{
    ScopeRig rig;
    rig.main();
    std::atomic<bool> done{false};
    std::thread reader(
        [&]
        {
            // The reader builds both plots without pause while the main thread activates and
            // captures. Plot contents are not compared: the test demands a pointer that is never
            // null and a run without a crash. A failed ASSERT returns from this lambda only and so
            // ends the reader early.
            while (!done.load())
            {
                ASSERT_NE(rig.scope->getParameterData(HB_Scope::kPlot), nullptr);
                ASSERT_NE(rig.scope->getParameterData(HB_Scope::kPlotOV), nullptr);
            }
        });
    for (int32_t round = 0; round < 50; ++round)
    {
        // Alternates between decimation factors 4 and 8, so each activation changes how many
        // values a block stores while the reader is at work.
        rig.setRate(round % 2 ? 96000.f : 44100.f);
        rig.scope->activate();
        rig.runConstant(40, 0.5f, -0.5f);
    }
    // Has to be set before the join, or the reader's loop would never end.
    done.store(true);
    reader.join();
}

} // namespace
