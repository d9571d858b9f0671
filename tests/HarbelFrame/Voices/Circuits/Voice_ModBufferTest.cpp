#include "Voices/Circuits/HB_SimpleBufferedVoiceCircuit.h"

#include "TestSupport.h"
#include "Voice_SimpleCircuitTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using simplevoicetest::Circuit;
using simplevoicetest::SimpleVoiceRig;

namespace
{

// A rig with the tone module whose idle voices have already finished.
struct ModRig : SimpleVoiceRig
{
    explicit ModRig(bool allKinds = false, int32_t voices = 16) : SimpleVoiceRig(voices, allKinds)
    {
        addTone();
        engage();
        for (int i = 0; i < 9; ++i)
            render();
        engine.delivered.clear();
    }
    // voice 0 sounding key 60 after one block
    HB_VoiceHandleEntry* soundingEntry()
    {
        noteOn(0, 60);
        render();
        return circuit->getHandleEntry(0);
    }
    float* kindRow(int32_t voice, int32_t kind) { return voiceRow(voice, circuit->getKindIndex(kind)); }
    int32_t gateFlag(int32_t voice)
    {
        return voiceData(voice)->gateFlags[circuit->getKindIndex(Circuit::kKindGate)];
    }
};

// A globalData of its own with `rows` modulation rows, all marked active.
struct WideData
{
    explicit WideData(const globalData& engine, int32_t rows)
        : signals(static_cast<size_t>(rows) * 16, 0.f), gates(rows, 0)
    {
        g = engine;
        g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(signals.data());
        g.modSignalCount = rows;
        g.gateFlags = gates.data();
        g.activeSignals[0] = 0x7FFFFF;
        g.activeSignals[1] = 0x7FFFFF;
    }
    float* row(int32_t i) { return signals.data() + i * 16; }

    globalData g;
    std::vector<float> signals;
    std::vector<int32_t> gates;
};

} // namespace

TEST(VoiceModBuffer, VoiceIndexSpreadsTheAssignedVoicesOverMinusOneToOne)
{
    ModRig rig(true);
    for (int32_t v = 0; v < 16; ++v)
        rig.noteOn(0, 40 + v);
    rig.render();
    const struct
    {
        int32_t voice;
        float value;
    } cases[] = {{0, -1.f}, {5, -1.f / 3.f}, {15, 1.f}, {8, 1.f / 15.f}};
    for (const auto& k : cases)
    {
        const float* row = rig.kindRow(k.voice, Circuit::kKindVoiceIndex);
        ASSERT_NE(row, nullptr);
        for (int q = 0; q < 16; ++q)
            EXPECT_FLOAT_EQ(row[q], k.value) << "voice " << k.voice << " quarter " << q;
    }
}

TEST(VoiceModBuffer, VoiceIndexOfASingleVoiceIsOne)
{
    ModRig rig(true, 1);
    rig.noteOn(0, 60);
    rig.render();
    EXPECT_EQ(rig.kindRow(0, Circuit::kKindVoiceIndex)[0], 1.f);
}

TEST(VoiceModBuffer, VoiceSourcesComeFromTheHandlesLanes)
{
    ModRig rig(true);
    rig.noteOn(0, 72, 127.f);
    rig.render();
    const BufferedVoiceHandle& h = *rig.circuit->getHandle(0);
    const struct
    {
        int32_t kind;
        const float* lane;
    } lanes[] = {{Circuit::kKindKeyFollow, h.keyFollowLane}, {Circuit::kKindGate, h.gateLane},
                 {Circuit::kKindVelocity, h.velocityLane},   {Circuit::kKindRelease, h.releaseLane},
                 {Circuit::kKindPressure, h.pressureLane},   {Circuit::kKindRandom, h.randomLane},
                 {Circuit::kKindAlternate, h.alternateLane}};
    for (const auto& k : lanes)
        for (int q = 0; q < 16; ++q)
            EXPECT_EQ(rig.kindRow(0, k.kind)[q], k.lane[q]) << "kind " << k.kind << " quarter " << q;
    EXPECT_NEAR(rig.kindRow(0, Circuit::kKindKeyFollow)[0], 0.2f, 1e-6f);
    EXPECT_EQ(rig.kindRow(0, Circuit::kKindVelocity)[0], 1.f);
    EXPECT_EQ(rig.kindRow(0, Circuit::kKindConstant)[15], 1.f);
    EXPECT_EQ(rig.gateFlag(0), 1);
    // the outputs' current values are the sub-block's last quarter
    const globalData* g = rig.voiceData(0);
    EXPECT_EQ(g->modValues[rig.circuit->getKindIndex(Circuit::kKindVelocity)], 1.f);
}

TEST(VoiceModBuffer, TriggerDecaysFromItsQuarterAndHalvesEveryFourMilliseconds)
{
    ModRig rig;
    rig.noteOn(0, 60, 100.f, 20); // quarter 5
    std::vector<float> trigger;
    for (int block = 0; block < 8; ++block)
    {
        rig.render();
        const float* row = rig.kindRow(0, Circuit::kKindTrigger);
        trigger.insert(trigger.end(), row, row + 16);
    }
    for (int q = 0; q < 5; ++q)
        EXPECT_EQ(trigger[q], 0.f) << q;
    EXPECT_EQ(trigger[5], 1.f);
    // 2 * 2^(-k / 44.1) after k quarters at 44.1 kHz, capped at 0.95
    for (int k = 1; k < 120; ++k)
    {
        const float expected = std::min(0.95f, 2.f * std::exp2(-k / 44.1f));
        EXPECT_NEAR(trigger[5 + k], expected, 2e-3f * expected) << "quarter " << 5 + k;
    }
    EXPECT_EQ(trigger[5 + 47], 0.95f);
    EXPECT_LT(trigger[5 + 48], 0.95f);
}

// A settled decay writes +0 over every quarter it covers, also over a -0 it finds there (a decay
// found settled over quarters of +0 is left out).
TEST(VoiceModBuffer, ASettledTriggerDecayWritesPositiveZero)
{
    ModRig rig;
    HB_VoiceHandleEntry* entry = rig.soundingEntry();
    ASSERT_TRUE(entry && entry->handle);
    BufferedVoiceHandle* h = entry->handle;
    entry->triggerState = 0.f;
    std::fill(std::begin(h->triggerLane), std::end(h->triggerLane), -0.f);
    h->triggerLane[3] = 0.f;
    entry->quiet.lanesFinished = true; // the lanes stand as written here
    globalData* g = rig.voiceData(0);
    int32_t s = 0, c = 4;
    rig.circuit->beginVoice(h, g, &s, &c);
    const float* row = rig.kindRow(0, Circuit::kKindTrigger);
    ASSERT_TRUE(row);
    for (int q = 0; q < 16; ++q)
        EXPECT_EQ(std::bit_cast<uint32_t>(row[q]), 0u) << "quarter " << q;
    EXPECT_EQ(std::bit_cast<uint32_t>(entry->triggerState), 0u);
    rig.circuit->endVoice(h, g, &s, &c);
}

// A decay that has run down to a denormal no step moves any more is filled in at once, and one over
// quarters of +0 takes its steps without looking at them; every quarter and the state left must be
// what the quarter-by-quarter recurrence gives, for states at that fixed point, next to it and
// above the cap, over whole and partial sub-blocks.
TEST(VoiceModBuffer, ATriggerDecayStuckOnADenormalWritesWhatTheRecurrenceWrites)
{
    const struct
    {
        uint32_t stateBits;
        int32_t start, count;
    } cases[] = {{1u, 0, 4},          {1u, 1, 2},          {20u, 0, 4},         {60u, 3, 1},
                 {400u, 0, 4},        {0x3F000000u, 0, 4}, {0x80000001u, 0, 4}, {0x00800000u, 2, 2},
                 {0x40000000u, 0, 4}, {0x3F733333u, 1, 3}};
    ModRig rig;
    HB_VoiceHandleEntry* entry = rig.soundingEntry();
    ASSERT_TRUE(entry && entry->handle && entry->triggerCoefficientSet);
    BufferedVoiceHandle* h = entry->handle;
    const float k = entry->triggerCoefficient;
    globalData* g = rig.voiceData(0);
    for (const auto& test : cases)
    {
        std::fill(std::begin(h->triggerLane), std::end(h->triggerLane), 0.f);
        entry->quiet.lanesFinished = true; // the lanes stand as written here
        entry->triggerState = std::bit_cast<float>(test.stateBits);
        float state = entry->triggerState;
        float expected[16] = {};
        for (int q = 4 * test.start; q < 4 * (test.start + test.count); ++q)
        {
            state = (0.f - state) * k + state;
            expected[q] = state > 0.95f ? 0.95f : state;
        }
        int32_t s = test.start, c = test.count;
        rig.circuit->beginVoice(h, g, &s, &c);
        const float* row = rig.kindRow(0, Circuit::kKindTrigger);
        ASSERT_TRUE(row);
        for (int q = 0; q < 16; ++q)
            EXPECT_EQ(std::bit_cast<uint32_t>(row[q]), std::bit_cast<uint32_t>(expected[q]))
                << "state bits " << test.stateBits << ", quarter " << q;
        EXPECT_EQ(std::bit_cast<uint32_t>(entry->triggerState), std::bit_cast<uint32_t>(state))
            << "state bits " << test.stateBits;
        // the value the voice's modules see is the decayed one at the sub-block's last quarter
        const int32_t last = 4 * (test.start + test.count) - 1;
        EXPECT_EQ(std::bit_cast<uint32_t>(g->modValues[rig.circuit->getKindIndex(Circuit::kKindTrigger)]),
                  std::bit_cast<uint32_t>(expected[last]))
            << "state bits " << test.stateBits;
        rig.circuit->endVoice(h, g, &s, &c);
    }
}

// An opening whose source rows stand leaves a trigger row it found settled as it stands: it must
// hold what an opening that writes every row again gives, block after block, also after what
// may move the decay comes between (a state moved from outside, a new rate, a new mark).
TEST(VoiceModBuffer, AStandingSettledTriggerRowIsWhatAFreshOpeningWrites)
{
    using Event = void (*)(ModRig&, HB_VoiceHandleEntry&);
    const struct
    {
        const char* name;
        Event event;
    } cases[] = {
        {"nothing", [](ModRig&, HB_VoiceHandleEntry&) {}},
        {"the state set to +0", [](ModRig&, HB_VoiceHandleEntry& entry) { entry.triggerState = 0.f; }},
        {"another stuck state",
         [](ModRig&, HB_VoiceHandleEntry& entry) { entry.triggerState = std::bit_cast<float>(0x00800001u); }},
        {"a rate without decay time",
         [](ModRig& rig, HB_VoiceHandleEntry&) { rig.engine.globals.sampleRate = 0.f; }},
        {"a new mark", [](ModRig&, HB_VoiceHandleEntry& entry)
         { entry.handle->noteOn(0, 20, uint64_t{60} << 32, 100, 1); }},
    };
    for (const auto& test : cases)
    {
        ModRig standing;
        ModRig fresh;
        HB_VoiceHandleEntry* entries[] = {standing.soundingEntry(), fresh.soundingEntry()};
        ASSERT_TRUE(entries[0] && entries[1]) << test.name;
        ModRig* rigs[] = {&standing, &fresh};
        const auto renderBoth = [&](int block)
        {
            entries[1]->held.plan = 0; // every row written again, the trigger decayed again
            entries[1]->triggerRowSettled = false;
            standing.render();
            fresh.render();
            const float* rows[] = {standing.kindRow(0, Circuit::kKindTrigger),
                                   fresh.kindRow(0, Circuit::kKindTrigger)};
            ASSERT_TRUE(rows[0] && rows[1]);
            for (int q = 0; q < 16; ++q)
                EXPECT_EQ(std::bit_cast<uint32_t>(rows[0][q]), std::bit_cast<uint32_t>(rows[1][q]))
                    << test.name << ", block " << block << ", quarter " << q;
            EXPECT_EQ(std::bit_cast<uint32_t>(entries[0]->triggerState),
                      std::bit_cast<uint32_t>(entries[1]->triggerState))
                << test.name << ", block " << block;
        };
        for (HB_VoiceHandleEntry* entry : entries)
            entry->triggerState = std::bit_cast<float>(0x00800000u); // flushed to zero, no step moves it
        for (int block = 0; block < 3; ++block)
            renderBoth(block);
        for (int k = 0; k < 2; ++k)
            test.event(*rigs[k], *entries[k]);
        for (int block = 3; block < 6; ++block)
            renderBoth(block);
    }
}

TEST(VoiceModBuffer, RestartPlacesTheTriggerAtTheCut)
{
    ModRig rig;
    rig.noteOn(0, 60);
    rig.render();
    BufferedVoiceHandle* h = rig.circuit->getHandle(0);
    h->restartOffset = 20;
    globalData* g = rig.voiceData(0);
    int32_t s = 0, c = 4;
    rig.circuit->restartVoice(h, g, &s, &c);
    const float* trigger = rig.kindRow(0, Circuit::kKindTrigger);
    for (int q = 0; q < 5; ++q)
        EXPECT_EQ(trigger[q], 0.f) << q;
    EXPECT_EQ(trigger[5], 1.f);
    for (int q = 6; q < 16; ++q)
        EXPECT_EQ(trigger[q], 0.95f) << q;
    EXPECT_EQ(g->restarting, 1);
    EXPECT_EQ(rig.gateFlag(0), 1);
    EXPECT_EQ(rig.kindRow(0, Circuit::kKindGate)[0], 1.f);
    EXPECT_EQ(rig.kindRow(0, Circuit::kKindKeyFollow)[7], h->current.keyFollow);
    EXPECT_EQ(rig.kindRow(0, Circuit::kKindPressure)[3], 0.f);
}

// Also after openings whose rows stood: the fade's rows and the values saved from them are its own.
TEST(VoiceModBuffer, AFadingVoiceKeepsTheValuesOfItsOldNote)
{
    ModRig rig(true);
    rig.noteOn(0, 60);
    for (int block = 0; block < 3; ++block)
        rig.render();
    BufferedVoiceHandle* h = rig.circuit->getHandle(0);
    h->latched = BufferedVoiceHandle::Values{0.3f, 0.f, 0.6f, 1.f, -0.5f, -1.f};
    h->fadePending = 1;
    int32_t s = 0, c = 4;
    rig.circuit->beginVoice(h, rig.voiceData(0), &s, &c);
    rig.circuit->endVoice(h, rig.voiceData(0), &s, &c);
    h->fadePending = 0;
    const struct
    {
        int32_t kind;
        float value;
    } cases[] = {
        {Circuit::kKindKeyFollow, 0.3f}, {Circuit::kKindGate, 0.f},     {Circuit::kKindVelocity, 0.6f},
        {Circuit::kKindRelease, 1.f},    {Circuit::kKindRandom, -0.5f}, {Circuit::kKindAlternate, -1.f},
        {Circuit::kKindTrigger, 0.f},    {Circuit::kKindPressure, 0.f}, {Circuit::kKindConstant, 1.f}};
    for (const auto& k : cases)
    {
        for (int q = 0; q < 16; ++q)
            EXPECT_EQ(rig.kindRow(0, k.kind)[q], k.value) << "kind " << k.kind << " quarter " << q;
        EXPECT_EQ(h->savedValues[rig.circuit->getKindIndex(k.kind)], k.value) << "kind " << k.kind;
    }
    EXPECT_EQ(rig.gateFlag(0), 0);
}

TEST(VoiceModBuffer, GateFlagFollowsTheGateQuarters)
{
    ModRig rig;
    rig.noteOn(0, 60);
    rig.render();
    EXPECT_EQ(rig.gateFlag(0), 1);
    rig.noteOff(0, 60, 8); // quarters 0 and 1 still open
    rig.render();
    EXPECT_EQ(rig.gateFlag(0), 1);
    rig.render(); // closed in every quarter
    EXPECT_EQ(rig.gateFlag(0), 0);
}

// The flag is open when some quarter of the sub-block's span is not zero: a NaN counts, a -0 does
// not, and quarters outside the span are not read.
TEST(VoiceModBuffer, GateFlagReadsEveryQuarterOfTheSpanAndNoOther)
{
    const float nan = std::nanf("");
    const float denormal = std::bit_cast<float>(1u);
    const struct
    {
        const char* name;
        int32_t quarter; // the one quarter that differs from the rest, -1: none
        float value;
        float rest;
        int32_t start, count;
        int32_t open;
    } kCases[] = {
        {"all +0", -1, 0.f, 0.f, 0, 4, 0},
        {"all -0", -1, 0.f, -0.f, 0, 4, 0},
        {"a NaN", 5, nan, 0.f, 0, 4, 1},
        {"a denormal", 8, denormal, 0.f, 0, 4, 1},
        {"the last quarter", 15, 1.f, 0.f, 0, 4, 1},
        {"the first quarter of a later span", 4, 1.f, -0.f, 1, 3, 1},
        {"before the span", 3, 1.f, 0.f, 1, 3, 0},
        {"after the span", 8, 1.f, 0.f, 0, 2, 0},
        {"open but for one quarter", 12, 0.f, 0.5f, 3, 1, 1},
    };
    for (const auto& k : kCases)
    {
        SCOPED_TRACE(k.name);
        ModRig rig;
        HB_VoiceHandleEntry* entry = rig.soundingEntry();
        ASSERT_TRUE(entry && entry->handle);
        BufferedVoiceHandle* h = entry->handle;
        std::fill(std::begin(h->gateLane), std::end(h->gateLane), k.rest);
        if (k.quarter >= 0) h->gateLane[k.quarter] = k.value;
        entry->quiet.lanesFinished = true; // the lanes stand as written here
        globalData* g = rig.voiceData(0);
        int32_t s = k.start, c = k.count;
        rig.circuit->beginVoice(h, g, &s, &c);
        EXPECT_EQ(rig.gateFlag(0), k.open);
        rig.circuit->endVoice(h, g, &s, &c);
    }
}

TEST(VoiceModBuffer, EachVoiceSeesTheControllersOfItsOwnChannel)
{
    ModRig rig;
    const int32_t bendIndex = rig.controllerIndex(Circuit::kCtrlPitchWheel);
    rig.noteOn(2, 60);
    rig.noteOn(3, 60);
    rig.event(kMidiEventPitchBend, 2, 0, 0.f, 1.f); // 14 quarters at OFF
    for (int q = 0; q < 16; ++q)
        rig.engineRow(bendIndex)[q] = 0.3f; // the global pitch wheel
    rig.render();
    const float* two = rig.voiceRow(0, bendIndex);
    const float* three = rig.voiceRow(1, bendIndex);
    for (int q = 0; q < 14; ++q)
        EXPECT_NEAR(two[q], (q + 1) / 14.f, 1e-6f) << q;
    EXPECT_EQ(two[15], 1.f);
    EXPECT_EQ(three[15], 0.f);
    for (int q = 0; q < 16; ++q)
        EXPECT_EQ(rig.engineRow(bendIndex)[q], 0.3f) << "the engine keeps its own buffer, quarter " << q;
}

TEST(VoiceModBuffer, TheLastVoiceOfAChannelClearsItsPressureWhenItFinishes)
{
    ModRig rig;
    HB_MidiEventChain next; // the voice reset goes out only when modules follow the circuit
    rig.circuit->setNextMidiChain(&next);
    rig.noteOn(4, 60);
    rig.noteOn(4, 61);
    rig.event(kMidiEventPressure, 4, 0, 70.f, 0.5f);
    rig.render();
    rig.noteOff(4, 60);
    for (int i = 0; i < 10; ++i)
        rig.render();
    EXPECT_EQ(rig.circuit->isVoiceSilent(rig.circuit->getHandle(0)), 1);
    EXPECT_FLOAT_EQ(rig.circuit->getNotePressure(4, 70), 0.5f) << "voice 1 still sounds on channel 4";
    rig.noteOff(4, 61);
    for (int i = 0; i < 10; ++i)
        rig.render();
    EXPECT_EQ(rig.circuit->getNotePressure(4, 70), 0.f);

    ASSERT_EQ(rig.engine.delivered.size(), 2u);
    for (int32_t v = 0; v < 2; ++v)
    {
        EXPECT_EQ(rig.engine.delivered[v].type, kMidiEventVoiceReset);
        EXPECT_EQ(rig.engine.delivered[v].id, v);
        EXPECT_EQ(rig.engine.deliveredTimes[v], 0u);
    }
    EXPECT_NE(rig.circuit->getHandle(0)->state, HB_VoiceManager::kVoiceHolding);
}

TEST(VoiceModBuffer, AFinishedVoiceDropsItsPressureAtOnce)
{
    ModRig rig;
    rig.noteOn(0, 60);
    rig.event(kMidiEventPressure, 0, 0, -1.f, 0.6f);
    for (int i = 0; i < 4; ++i)
        rig.render();
    rig.circuit->voiceFinished(rig.circuit->getHandle(0));
    EXPECT_TRUE(rig.engine.delivered.empty()) << "no module follows the circuit";
    for (float p : rig.circuit->getHandle(0)->pressureLane)
        EXPECT_EQ(p, 0.f);
    EXPECT_EQ(rig.circuit->getHandleEntry(0)->triggerState, 0.f);
}

TEST(VoiceModBuffer, SourcesBeyondTheActivityBitsAreAnnouncedAndNotFilled)
{
    ModRig rig;
    WideData data(rig.engine.globals, 50);
    BufferedVoiceHandle* h = rig.circuit->getHandle(0);
    const int32_t first = rig.circuit->getFirstModulationOutput() + rig.circuit->getNumModulationOutputs();
    for (int32_t i = first; i < 50; ++i)
        h->savedValues[i] = 0.5f * static_cast<float>(i);
    LogCapture log;
    int32_t s = 0, c = 4;
    rig.circuit->beginVoice(h, &data.g, &s, &c);
    for (int32_t i : {47, 48, 49})
        EXPECT_TRUE(log.contains("Oi, no activity status for ModBuffer " + std::to_string(i))) << i;
    EXPECT_FALSE(log.contains("ModBuffer 46"));
    for (int32_t i = first; i < 50; ++i)
    {
        EXPECT_EQ(data.g.modValues[i], 0.5f * static_cast<float>(i)) << i;
        EXPECT_EQ(data.row(i)[9], i < 47 ? 0.5f * static_cast<float>(i) : 0.f) << i;
    }
}

TEST(VoiceModBuffer, GlobalModulesSeeTheValuesOfTheLastVoice)
{
    SimpleVoiceRig rig(16);
    rig.addTone();
    auto* source = new voicetest::TestVoiceModule(&rig.engine, "VMod: Voice Source", 2, 0, 2);
    rig.circuit->add(source);
    source->setHost(rig.engine.getHost());
    rig.engine.globals.midiSmoothing = 5; // one-quarter ramps
    rig.engage();
    rig.engine.globals.activeSignals[0] = 0x7FFFFF;
    const int32_t ctrlA = rig.controllerIndex(Circuit::kCtrlA);
    const int32_t own = source->getFirstModulationOutput();
    rig.noteOn(0, 60);
    rig.noteOn(5, 62); // the last assigned voice: 1
    rig.event(kMidiEventCtrlA, 5, 0, 74.f, 0.5f);
    rig.event(kMidiEventCtrlA, 0, 0, 74.f, 0.25f);
    rig.render();
    ASSERT_EQ(rig.circuit->getLastVoice(), 1);
    EXPECT_EQ(rig.engine.globals.modValues[ctrlA], 0.5f);
    EXPECT_EQ(rig.engineRow(ctrlA)[15], 0.5f);
    EXPECT_EQ(rig.engine.globals.modValues[own + 1], 1.25f);
    EXPECT_EQ(rig.engineRow(own + 1)[15], 1.25f);
    EXPECT_EQ(rig.engineRow(own)[0], 1.f);
}

TEST(VoiceModBuffer, ModulationOfTheCircuitsOwnParametersIsPutBackAfterEachVoice)
{
    ModRig rig;
    rig.noteOn(0, 60);
    rig.render();
    Circuit& c = *rig.circuit;
    // a float cell of the circuit's own parameters: the activity meter of voice 5
    auto* meter = static_cast<float*>(c.getParameterPointer(c.getBaseParameterCount() + 2 + 5));
    auto* block = static_cast<float*>(c.getDataBlock());
    ASSERT_TRUE(meter && block);
    *meter = 0.5f;
    moduletest::TestProcessor processor(&rig.engine, "Mod1: Modulator", nullptr);
    processor.target(&c, static_cast<int32_t>(meter - block));
    processor.amount = 10.f;
    c.changeUseCount(true);
    processor.updateTargets(&rig.engine.globals);

    BufferedVoiceHandle* h = c.getHandle(0);
    globalData* g = rig.voiceData(0);
    int32_t s = 0, n = 4;
    c.beginVoice(h, g, &s, &n);
    EXPECT_EQ(*meter, 10.5f);
    c.restartVoice(h, g, &s, &n); // applies again for the new note: once, not on top
    EXPECT_EQ(*meter, 10.5f);
    c.endVoice(h, g, &s, &n);
    EXPECT_EQ(*meter, 0.5f);
    EXPECT_EQ(processor.lastVoice, g->lastVoice);
    EXPECT_EQ(processor.lastControlIndex, 15);
    c.changeUseCount(false);
}

// After the voices the engine's record takes the last assigned voice's values from the circuit's
// outputs on, and over the sub-block the rows of those whose activity bit is set.
TEST(VoiceModBuffer, TheEngineTakesTheLastVoicesActiveRowsOverTheSubBlock)
{
    SimpleVoiceRig rig(4);
    rig.addTone();
    // voice-level rows under both activity words
    auto* modulator = new moduletest::TestModule(&rig.engine, "Mod: Modulator", 16, 16, 0, 0, 30, 0);
    rig.circuit->add(modulator);
    modulator->setHost(rig.engine.getHost());
    rig.engage();
    rig.noteOn(0, 60);
    rig.render();
    globalData& g = rig.engine.globals;
    globalData* voice = rig.voiceData(rig.circuit->getLastVoice());
    ASSERT_TRUE(voice && voice->modSignals);
    const int32_t begin = rig.circuit->getFirstModulationOutput() + rig.circuit->getNumModulationOutputs();
    const int32_t end = std::min({g.modSignalCount, voice->modSignalCount, Circuit::kLastActivityIndex + 1});
    ASSERT_GT(end, 30) << "the rig has no rows under the second activity word";
    const auto isController = [&](int32_t i)
    {
        for (int32_t k = 0; k < Circuit::kNumControllers; ++k)
            if (rig.controllerIndex(k) == i) return true; // its row gets the engine's own buffer back
        return false;
    };
    const struct
    {
        uint32_t words[2];
        int32_t start, count;
    } cases[] = {{{0x7FFFFFu, 0x7FFFFFu}, 0, 4},
                 {{0x555555u, 0x2AAAAAu}, 1, 2},
                 {{0u, 0x400001u}, 3, 1},
                 {{0x7FFFFFu, 0u}, 2, 0}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE("span " + std::to_string(k.start) + " + " + std::to_string(k.count));
        for (int32_t i = 1; i < end; ++i)
        {
            g.modValues[i] = -1.f;
            voice->modValues[i] = static_cast<float>(i);
            for (int32_t q = 0; q < 16; ++q)
            {
                g.modSignals[i][q] = -1.f;
                voice->modSignals[i][q] = static_cast<float>(i) + static_cast<float>(q) / 16.f;
            }
        }
        g.activeSignals[0] = k.words[0];
        g.activeSignals[1] = k.words[1];
        int32_t s = k.start;
        int32_t c = k.count;
        rig.circuit->endBlock(&g, &s, &c);
        for (int32_t i = std::max(begin, 1); i < end; ++i)
        {
            EXPECT_EQ(g.modValues[i], static_cast<float>(i)) << "value " << i;
            const uint32_t word = i <= 23 ? k.words[0] >> (i - 1) : k.words[1] >> (i - 24);
            const bool active = (word & 1u) != 0;
            for (int32_t q = 0; q < 16; ++q)
            {
                const bool spanned = q >= 4 * k.start && q < 4 * (k.start + k.count);
                const float expected = active && spanned ? voice->modSignals[i][q] : -1.f;
                if ((active && spanned) || !isController(i))
                {
                    EXPECT_EQ(g.modSignals[i][q], expected) << "row " << i << " quarter " << q;
                }
            }
        }
    }
}

namespace
{

// Four voices with the five kinds, or with every kind but the random and alternating ones (the
// process shares their generator and sign, so two rigs would draw different notes' values).
struct RefreshRig : SimpleVoiceRig
{
    explicit RefreshRig(bool moreKinds) : SimpleVoiceRig(4, false)
    {
        if (moreKinds)
            circuit->buildModulationKinds({Circuit::kKindKeyFollow, Circuit::kKindGate, Circuit::kKindTrigger,
                                           Circuit::kKindVelocity, Circuit::kKindRelease,
                                           Circuit::kKindPressure, Circuit::kKindVoiceIndex,
                                           Circuit::kKindHoldPedal, Circuit::kKindConstant});
        addTone();
        engage();
    }
};

// Each of the four voices' rows, gate flags, values and trigger are the same in both rigs.
void expectSameVoices(SimpleVoiceRig& one, SimpleVoiceRig& other, int block)
{
    for (int32_t v = 0; v < 4; ++v)
    {
        auto* a = static_cast<ManagedGlobalData*>(one.voiceData(v));
        auto* b = static_cast<ManagedGlobalData*>(other.voiceData(v));
        const int32_t rows = a->getSignalCapacity();
        ASSERT_EQ(rows, b->getSignalCapacity());
        EXPECT_EQ(std::memcmp(a->modSignals, b->modSignals, sizeof(HB_ModSignalRecord) * rows), 0)
            << "rows of voice " << v << ", block " << block;
        EXPECT_EQ(std::memcmp(a->gateFlags, b->gateFlags, sizeof(int32_t) * rows), 0)
            << "gate flags of voice " << v << ", block " << block;
        EXPECT_EQ(std::memcmp(a->modValues, b->modValues, sizeof(a->modValues)), 0)
            << "values of voice " << v << ", block " << block;
        EXPECT_EQ(std::bit_cast<uint32_t>(one.circuit->getHandleEntry(v)->triggerState),
                  std::bit_cast<uint32_t>(other.circuit->getHandleEntry(v)->triggerState))
            << "voice " << v << ", block " << block;
    }
}

} // namespace

// A voice's refresh leaves the values beginVoice writes uncopied: each voice's values and saved
// values after every sub-block are those of the road that copies them all (and takes every row),
// through notes, releases, steals with their fades and restarts, and sub-blocks that start inside
// the buffer, with the engine's values moving all the while.
TEST(VoiceModBuffer, ValuesLeftUncopiedByTheRefreshAreThoseACopyingRefreshLeaves)
{
    struct Step
    {
        int block;
        bool on;
        int32_t channel, note;
    };
    const Step steps[] = {{0, true, 0, 60},  {0, true, 1, 62},   {2, true, 0, 64},  {3, true, 2, 65},
                          {5, false, 0, 60}, {6, true, 0, 67},   {6, true, 1, 69},  {9, false, 1, 62},
                          {11, true, 3, 71}, {14, false, 0, 64}, {17, false, 2, 65}};
    for (const bool moreKinds : {false, true})
    {
        SCOPED_TRACE(moreKinds ? "nine kinds" : "five kinds");
        RefreshRig copying(moreKinds);
        RefreshRig uncopied(moreKinds);
        copying.circuit->beginVoiceWritesValues = false;
        ASSERT_TRUE(uncopied.circuit->beginVoiceWritesValues);
        for (int block = 0; block < 24; ++block)
        {
            for (RefreshRig* rig : {&copying, &uncopied})
            {
                for (const Step& step : steps)
                    if (step.block == block)
                        step.on ? rig->noteOn(step.channel, step.note)
                                : rig->noteOff(step.channel, step.note);
                for (int32_t i = 0; i < 128; ++i)
                    rig->engine.globals.modValues[i] = static_cast<float>(1000 * block + i);
                if (block % 5 == 4)
                {
                    rig->render(0, 1);
                    rig->render(1, 3);
                }
                else
                    rig->render();
            }
            for (int32_t v = 0; v < 4; ++v)
                for (int32_t i = 0; i < 128; ++i)
                {
                    ASSERT_EQ(std::bit_cast<uint32_t>(copying.voiceData(v)->modValues[i]),
                              std::bit_cast<uint32_t>(uncopied.voiceData(v)->modValues[i]))
                        << "voice " << v << ", value " << i << ", block " << block;
                    ASSERT_EQ(std::bit_cast<uint32_t>(copying.circuit->getHandle(v)->savedValues[i]),
                              std::bit_cast<uint32_t>(uncopied.circuit->getHandle(v)->savedValues[i]))
                        << "voice " << v << ", saved value " << i << ", block " << block;
                }
        }
    }
}

// A voice's opening writes its sources into the rows looked up once a sub-block: each voice's
// rows, gate flags, values and trigger are those of the opening that looks them up itself, under
// layouts with and without the kinds past the five, without controller sources, and with records
// whose rows end inside the controllers' or the circuit's outputs, through notes on several
// channels, controllers, pressure, releases, steals and sub-blocks that start inside the buffer.
TEST(VoiceModBuffer, PlannedSourcesAreThoseOfTheOpeningThatLooksThemUp)
{
    using K = Circuit::ModulationKind;
    using simplevoicetest::RigEngine;
    const struct
    {
        const char* name;
        bool moreKinds;
        RigEngine::Names names;
        int32_t rows; // the engine's rows from the third sub-block on; 0: all
    } layouts[] = {
        {"five kinds", false, RigEngine::Names::kShort, 0},
        {"nine kinds", true, RigEngine::Names::kShort, 0},
        {"no controller sources", true, RigEngine::Names::kNone, 0},
        {"rows ending inside the controllers", true, RigEngine::Names::kShort, 4},
        {"rows ending inside the circuit's outputs", true, RigEngine::Names::kShort, 12},
    };
    struct Step
    {
        int block;
        int32_t type, channel;
        float field1, field2;
        uint32_t time;
    };
    const Step steps[] = {
        {0, kMidiEventNoteOn, 0, 60.f, 90.f, 8},     {0, kMidiEventNoteOn, 1, 64.f, 40.f, 24},
        {0, kMidiEventPitchBend, 0, 0.f, 0.3f, 16},  {1, kMidiEventModWheel, 1, 0.f, 0.7f, 0},
        {1, kMidiEventCtrlA, 0, 0.f, 0.25f, 40},     {2, kMidiEventPressure, 0, -1.f, 0.6f, 4},
        {3, kMidiEventNoteOn, 2, 67.f, 110.f, 0},    {4, kMidiEventNoteOn, 0, 60.f, 0.f, 12},
        {5, kMidiEventNoteOn, 0, 71.f, 70.f, 32},    {6, kMidiEventNoteOn, 1, 72.f, 60.f, 0},
        {7, kMidiEventPitchBend, 1, 0.f, -0.5f, 20}, {9, kMidiEventNoteOn, 2, 67.f, 0.f, 4},
        {11, kMidiEventCtrlA + 1, 2, 0.f, 0.9f, 0},  {12, kMidiEventNoteOn, 3, 48.f, 100.f, 44},
    };
    struct Rig : SimpleVoiceRig
    {
        Rig(bool moreKinds, RigEngine::Names names, bool planned) : SimpleVoiceRig(4, false)
        {
            engine.names = names;
            if (moreKinds)
                circuit->buildModulationKinds({K::kKindKeyFollow, K::kKindGate, K::kKindTrigger, K::kKindVelocity,
                                               K::kKindRelease, K::kKindPressure, K::kKindVoiceIndex,
                                               K::kKindHoldPedal, K::kKindConstant});
            circuit->plansVoiceSources = planned;
            addTone();
            engage();
        }
    };
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        Rig looking(layout.moreKinds, layout.names, false);
        Rig planned(layout.moreKinds, layout.names, true);
        for (int block = 0; block < 16; ++block)
        {
            for (Rig* rig : {&looking, &planned})
            {
                // while the first notes' triggers decay, their rows left behind the records' end
                if (block == 2 && layout.rows > 0) rig->engine.useSignalRows(layout.rows);
                for (const Step& step : steps)
                    if (step.block == block) rig->event(step.type, step.channel, step.time, step.field1, step.field2);
                for (int32_t i = 1; i < rig->engine.globals.modSignalCount; ++i)
                    std::fill_n(rig->engine.globals.modSignals[i], 16, static_cast<float>(100 * block + i));
                if (block % 3 == 1)
                {
                    rig->render(0, 2);
                    rig->render(2, 2);
                }
                else
                    rig->render();
            }
            expectSameVoices(looking, planned, block);
        }
    }
}

// A voice opening that finds its source rows as its last opening wrote them, with the handle's
// lanes and the channel's controller ramps unchanged since, leaves them as they stand: every
// voice's rows, gate flags, values and trigger are those of openings that write every row afresh,
// through steady stretches, controllers and pressure that move while the notes hold, voices that
// finish and are kept, steals and chokes, a voice taken over on another channel, a sub-block that
// starts inside the buffer and a reset of the controllers, on one lane and on several.
TEST(VoiceModBuffer, SourceRowsLeftStandingAreThoseAnOpeningWritesAfresh)
{
    struct Step
    {
        int block;
        int32_t type, channel;
        float field1, field2;
        uint32_t time;
    };
    const Step steps[] = {
        {0, kMidiEventNoteOn, 0, 60.f, 90.f, 0},   {0, kMidiEventNoteOn, 1, 64.f, 40.f, 24},
        {4, kMidiEventModWheel, 0, 1.f, 0.7f, 0},  {5, kMidiEventPitchBend, 1, 0.f, -0.4f, 12},
        {9, kMidiEventPressure, 0, -1.f, 0.6f, 4}, {12, kMidiEventNoteOn, 2, 67.f, 110.f, 0},
        {13, kMidiEventNoteOn, 3, 71.f, 70.f, 8},  {15, kMidiEventNoteOn, 0, 60.f, 0.f, 20},
        {18, kMidiEventCtrlA, 1, 0.f, 0.25f, 40},  {30, kMidiEventNoteOn, 1, 64.f, 0.f, 0},
        {33, kMidiEventNoteOn, 0, 62.f, 80.f, 0},  {34, kMidiEventNoteOn, 2, 48.f, 100.f, 44},
        {36, kMidiEventNoteOn, 3, 50.f, 100.f, 0}, {40, kMidiEventModWheel, 3, 1.f, 0.2f, 0},
        {52, kMidiEventNoteOn, 3, 71.f, 0.f, 0},   {53, kMidiEventPitchBend, 3, 0.f, 0.5f, 0},
    };
    for (const bool multiCore : {false, true})
    {
        SCOPED_TRACE(multiCore ? "several lanes" : "one lane");
        SimpleVoiceRig afresh(4, false);
        SimpleVoiceRig standing(4, false);
        afresh.circuit->plansVoiceSources = false;
        for (SimpleVoiceRig* rig : {&afresh, &standing})
        {
            // the random and alternating kinds draw from sources every rig shares
            using K = Circuit::ModulationKind;
            rig->circuit->buildModulationKinds({K::kKindKeyFollow, K::kKindGate, K::kKindTrigger,
                                                K::kKindVelocity, K::kKindRelease, K::kKindPressure,
                                                K::kKindVoiceIndex, K::kKindHoldPedal, K::kKindConstant});
            rig->addTone();
            rig->circuit->setSilentVoiceMode(HB_AbstractBufferedVoiceCircuit::kSilentRenderLastVoice);
            rig->engage();
            rig->setMultiCore(multiCore);
        }
        for (int block = 0; block < 64; ++block)
        {
            for (SimpleVoiceRig* rig : {&afresh, &standing})
            {
                for (const Step& step : steps)
                    if (step.block == block)
                        rig->event(step.type, step.channel, step.time, step.field1, step.field2);
                if (block == 45) rig->circuit->activate();
                // the engine's rows move every few sub-blocks, so that finished voices are kept
                // between, and hold other values than the voices' own rows
                for (int32_t i = 1; i < rig->engine.globals.modSignalCount; ++i)
                    std::fill_n(rig->engine.globals.modSignals[i], 16,
                                static_cast<float>(100 * (block / 6) + i));
                if (block % 11 == 7)
                {
                    rig->render(0, 1);
                    rig->render(1, 3);
                }
                else
                    rig->render();
            }
            expectSameVoices(afresh, standing, block);
        }
        // finished voices are kept on one lane only
        if (!multiCore)
        {
            EXPECT_GT(standing.circuit->quietVoicesKept.load() + standing.circuit->steadyVoicesKept.load(),
                      0);
        }
    }
}

namespace
{

// A voice-level modulator whose rows lie under both activity words: the rows of the held sources.
// It writes every other row over the sub-blocks it renders, with values of each voice's own that
// move from one to the next, and leaves the others as it finds them.
class HeldRowsModulator : public moduletest::TestModule
{
  public:
    explicit HeldRowsModulator(HB_AudioMan* owner) : TestModule(owner, "Mod: Modulator", 16, 16, 0, 0, 30, 0)
    {
    }
    void process(int32_t* start, int32_t* count, circuitModule* record, globalData* g) noexcept override
    {
        const int32_t end =
            std::min(getFirstModulationOutput() + getNumModulationOutputs(), g->modSignalCount);
        const float base = static_cast<float>(g->totalTicks + 100000 * static_cast<uint64_t>(record->voice));
        for (int32_t i = getFirstModulationOutput(); i < end; i += 2)
            for (int32_t q = 4 * *start; q < 4 * (*start + *count); ++q)
                g->modSignals[i][q] = base + 0.25f * static_cast<float>(q + i);
    }
};

// Four voices with the modulator.
struct HeldRowsRig : SimpleVoiceRig
{
    HeldRowsRig() : SimpleVoiceRig(4, false)
    {
        addTone();
        modulator = new HeldRowsModulator(&engine);
        circuit->add(modulator);
        modulator->setHost(engine.getHost());
        engage();
    }
    int32_t heldBegin() const
    {
        return circuit->getFirstModulationOutput() + circuit->getNumModulationOutputs();
    }
    bool modulatorWrites(int32_t row) const
    {
        const int32_t k = row - modulator->getFirstModulationOutput();
        return k >= 0 && k < modulator->getNumModulationOutputs() && k % 2 == 0;
    }
    HeldRowsModulator* modulator; // owned by the circuit
};

} // namespace

// A voice opening over a whole sub-block fills the rows of the held sources in use from their
// saved values, so its refresh leaves those rows uncopied: each voice's rows, gate flags, values
// and trigger are those of openings that take every row from the engine, under activity words
// that move between sub-blocks, through notes, releases and steals, sub-blocks that start inside
// the buffer and finished voices kept, on one lane and on several.
TEST(VoiceModBuffer, HeldRowsLeftUncopiedAreThoseACopyingRefreshLeaves)
{
    const uint32_t words[][2] = {
        {0x7FFFFFu, 0x7FFFFFu}, {0x555555u, 0x2AAAAAu}, {0u, 0x400001u}, {0x7FFF00u, 0u}, {0u, 0u}};
    struct Step
    {
        int block;
        bool on;
        int32_t channel, note;
    };
    const Step steps[] = {{0, true, 0, 60},   {0, true, 1, 62},  {3, true, 2, 65},  {5, false, 0, 60},
                          {8, true, 0, 67},   {9, true, 3, 69},  {11, true, 1, 71}, {14, false, 1, 62},
                          {18, false, 2, 65}, {22, true, 2, 48}, {27, false, 3, 69}};
    for (const bool multiCore : {false, true})
    {
        SCOPED_TRACE(multiCore ? "several lanes" : "one lane");
        HeldRowsRig copying;
        HeldRowsRig uncopied;
        copying.circuit->plansVoiceSources = false; // no row left uncopied
        ASSERT_GT(copying.engine.globals.modSignalCount, 30)
            << "the rig has no held rows under the second word";
        ASSERT_LT(copying.heldBegin(), 24) << "the rig has no held rows under the first word";
        for (HeldRowsRig* rig : {&copying, &uncopied})
            rig->setMultiCore(multiCore);
        for (int block = 0; block < 36; ++block)
        {
            for (HeldRowsRig* rig : {&copying, &uncopied})
            {
                for (const Step& step : steps)
                    if (step.block == block)
                        step.on ? rig->noteOn(step.channel, step.note)
                                : rig->noteOff(step.channel, step.note);
                globalData& g = rig->engine.globals;
                g.activeSignals[0] = words[(block / 3) % std::size(words)][0];
                g.activeSignals[1] = words[(block / 3) % std::size(words)][1];
                for (int32_t i = 1; i < g.modSignalCount; ++i)
                    for (int32_t q = 0; q < 16; ++q)
                        g.modSignals[i][q] = static_cast<float>(1000 * block + 16 * i + q);
                if (block % 7 == 5)
                {
                    rig->render(0, 1);
                    rig->render(1, 3);
                }
                else
                    rig->render();
            }
            expectSameVoices(copying, uncopied, block);
        }
    }
}

// The main thread may store the engine's activity words between a voice's plan of its refresh and
// the refresh: the voice's record then keeps the words the plan read, and holds, of the held
// sources the modulator leaves unwritten, the engine's row of each these leave unused and its
// saved value over the sub-block in each they use.
TEST(VoiceModBuffer, HeldRowsFollowTheWordsTheRefreshWasPlannedUnder)
{
    HeldRowsRig rig;
    const uint32_t words[][2] = {{0x7FFFFFu, 0x7FFFFFu}, {0x555555u, 0x2AAAAAu}};
    int32_t plans = 0;
    // every plan stores the other words after reading them
    rig.circuit->afterRowsPlanned = [&](globalData& g)
    {
        ++plans;
        g.activeSignals[0] = words[plans % 2][0];
        g.activeSignals[1] = words[plans % 2][1];
    };
    rig.noteOn(0, 60);
    rig.noteOn(1, 64);
    for (int block = 0; block < 12; ++block)
    {
        globalData& g = rig.engine.globals;
        for (int32_t i = 1; i < g.modSignalCount; ++i)
            for (int32_t q = 0; q < 16; ++q)
                g.modSignals[i][q] = static_cast<float>(1000 * block + 16 * i + q);
        const std::vector<float> engineRows(rig.engine.modSignals);
        rig.render();
        for (int32_t v = 0; v < 2; ++v)
        {
            const globalData* voice = rig.voiceData(v);
            const uint32_t used[2] = {voice->activeSignal(0), voice->activeSignal(1)};
            for (int32_t i = std::max(rig.heldBegin(), 1); i < voice->modSignalCount; ++i)
            {
                if (rig.modulatorWrites(i)) continue;
                const bool inUse = i <= Circuit::kLastActivityIndex &&
                                   ((i <= 23 ? used[0] >> (i - 1) : used[1] >> (i - 24)) & 1u) != 0;
                for (int32_t q = 0; q < 16; ++q)
                {
                    const float expected = inUse ? voice->modValues[i] : engineRows[16 * i + q];
                    ASSERT_EQ(voice->modSignals[i][q], expected)
                        << "voice " << v << ", row " << i << ", quarter " << q << ", block " << block;
                }
            }
        }
    }
    EXPECT_GT(plans, 0);
}
