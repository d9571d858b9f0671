/*
 * Checks HB_ModulationBake, which turns the current amount of a modulation source into lasting
 * parameter changes. BakeEngine supplies parameters, source names and their look-ups; the ModBake
 * fixture chains matrix slots, fills their raw data words and issues the command. A bake sums a
 * delta per target from the slots and from selector and depth pairs, sets the changed values and
 * broadcasts a play-state reset; a control is also put back to rest. Call build() before route()
 * or command(), as both use the slots it creates.
 */
#include "Model/HB_ModulationBake.h"

#include "Engine/Manager/HB_EngineMessages.h"
#include "Model/HB_ModulationMatrix.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;

namespace
{

// These numbers index globals.modValues and are also what a slot's source word holds. None is 0,
// because a source word of 0 means that the slot has no source.
constexpr int32_t kControlA = 5; // source numbers
constexpr int32_t kLfo = 6;
constexpr int32_t kUnused = 7;

// Parameters by module key and short name, and the source names, under the test's control.
class BakeEngine : public TestEngine
{
  public:
    // Appends to params, values and keys together, so that one index addresses a parameter in all
    // three and equals its paramNumber.
    int32_t addParameter(const char* moduleKey, HB_parameter description, float value, int32_t module = -1)
    {
        description.paramNumber = static_cast<int32_t>(params.size());
        description.moduleNumber = module;
        params.push_back(description);
        values.push_back(value);
        keys.emplace_back(moduleKey);
        return description.paramNumber;
    }
    int32_t findModulationSource(const char* name) override
    {
        const auto it = sources.find(name ? name : "");
        return it == sources.end() ? -1 : it->second;
    }
    HB_parameter* findParameter(const char* moduleKey, const char* name) override
    {
        for (size_t i = 0; i < params.size(); ++i)
            if (keys[i] == moduleKey && std::strcmp(params[i].shortName, name) == 0) return &params[i];
        return nullptr;
    }
    HB_parameter* findParameterByModuleID(int32_t moduleID, const char* name) override
    {
        for (HB_parameter& p : params)
            if (p.moduleNumber == moduleID && std::strcmp(p.shortName, name) == 0) return &p;
        return nullptr;
    }
    int32_t getNumParameters(bool) override { return static_cast<int32_t>(params.size()); }
    float value(int32_t index) { return values[static_cast<size_t>(index)]; }
    int32_t setsOf(int32_t index)
    {
        int32_t n = 0;
        for (const auto& [i, v] : sets)
            n += i == index ? 1 : 0;
        return n;
    }

    std::vector<std::string> keys;
    std::map<std::string, int32_t> sources{{"Control A", kControlA}, {"LFO 1", kLfo}, {"Unused", kUnused}};
};

// Counts the play-state resets the bake broadcasts.
class ResetListener : public TestModule
{
  public:
    using TestModule::TestModule;
    void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
    {
        if (message == HB_Message_ResetPlayState) ++resets;
        TestModule::receiveMessage(sender, message, value, data);
    }
    int32_t resets = 0;
};

class EventSink : public HB_MidiEventChain
{
  public:
    // The event that resets a control must carry id 0 and two zero values. Only the type is
    // recorded, since it tells the controls apart.
    void handleEventFields(int32_t type, int32_t id, uint32_t, float a, float b) override
    {
        events.push_back(type);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(a, 0.f);
        EXPECT_EQ(b, 0.f);
    }
    std::vector<int32_t> events;
};

HB_parameter bakeFloatParam(const char* key, float minimum, float maximum)
{
    return HB_parameter(key, key, k_float, kUnitGeneric, minimum, maximum, minimum);
}

// Matrix slots (and a per-parameter modulator) in the main loop, the controls' parameters and a
// filter cutoff of 0..100.
class ModBake : public ::testing::Test
{
  protected:
    // Each processor is constructed with its predecessor, which forms the chain a bake walks. The
    // tree is engaged once all modules are added. Leaving out the reset parameter moves the cutoff
    // from index 4 to 3, so tests use the stored members instead of fixed numbers.
    void build(int32_t slotCount = 2, int32_t targets = 1, bool withResetParameter = true)
    {
        HB_ParameterProcessor* previous = nullptr;
        for (int32_t i = 0; i < slotCount; ++i)
        {
            const std::string name = "MM" + std::to_string(i + 1) + ": ModMatrix " + std::to_string(i + 1);
            auto* slot = new HB_ModMatrix(&engine, name.c_str(), previous, targets, false);
            engine.addModule(slot);
            slots.push_back(slot);
            previous = slot;
        }
        paraMod = new HB_ParaMod(&engine, "PMod1: ParaMod 1", previous);
        engine.addModule(paraMod);
        listener = new ResetListener(&engine, "Lst: Listener");
        engine.addModule(listener);
        engine.engageTree();

        engine.addParameter("none", bakeFloatParam("none", 0.f, 1.f), 0.f); // index 0: no target
        controlReading = engine.addParameter("MIDI", bakeFloatParam("mCA", 0.f, 100.f), 75.f);
        polarity =
            engine.addParameter("VAzad", HB_parameter("bCA", "bCA", kUnitGeneric).withIntRange(0, 1, 0), 1.f);
        // The range starts at 10, so a reset to the lower end shows up as 10 and not as 0.
        if (withResetParameter)
            controlReset = engine.addParameter("MIDI", bakeFloatParam("rCA", 10.f, 100.f), 75.f);
        cutoff = engine.addParameter("Flt1", bakeFloatParam("Cutoff", 0.f, 100.f), 20.f, 3);
        bipolarTarget = engine.addParameter("Flt1", bakeFloatParam("Pan", -50.f, 50.f), 0.f, 3);
    }
    int32_t* words(int32_t s) { return static_cast<int32_t*>(slots[static_cast<size_t>(s)]->getDataBlock()); }
    void setFloat(int32_t s, int32_t word, float value)
    {
        // Copies the bits of the float into the integer word; a plain assignment would convert 0.5
        // to 0.
        std::memcpy(&words(s)[word], &value, sizeof(value));
    }
    // Slot s on, from source to target k's parameter with depth percent, linear curve.
    void route(int32_t s, int32_t source, int32_t target, float depth, int32_t k = 0)
    {
        words(s)[HB_ModMatrix::kWordActive] = 1;
        words(s)[HB_ModMatrix::kWordSource] = source;
        // Dest, depth and curve have one word per target, selected by k. Rectify, quantize and via
        // are not touched here, so a test that changes them must set them again for its next case.
        words(s)[HB_ModMatrix::kWordDest + k] = target;
        setFloat(s, HB_ModMatrix::kWordDepth + k, depth);
        words(s)[HB_ModMatrix::kWordCurve + k] = HB_ModMatrix::kCurveLinear;
    }
    bool command(int32_t s, const char* text, const char* argument)
    {
        return HB_ModulationBake(slots[static_cast<size_t>(s)]).receiveCommand(text, argument);
    }
    HB_ModulationBake bakeOf(int32_t s) { return HB_ModulationBake(slots[static_cast<size_t>(s)]); }

    BakeEngine engine;
    std::vector<HB_ModMatrix*> slots;
    HB_ParaMod* paraMod = nullptr;
    ResetListener* listener = nullptr;
    int32_t controlReading = -1;
    int32_t polarity = -1;
    int32_t controlReset = -1;
    int32_t cutoff = -1;
    int32_t bipolarTarget = -1;
};

// --- the control cases -------------------------------------------------------------------------

struct ControlCase
{
    const char* name;
    float reading; // percent
    bool bipolar;
    float expectedTarget;
    float expectedReset;
};

// Found by GoogleTest through the argument's type; without it a failing case would be printed as
// raw bytes.
void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << c.name;
}

class ModBakeControl : public ModBake, public ::testing::WithParamInterface<ControlCase>
{
};

// Full depth over a span of 100 moves the cutoff by 100 times the source value. Bipolar reads 75 %
// as 2 * 0.75 - 1 = 0.5, so 20 + 50 = 70; unipolar takes 0.75, so 20 + 75 = 95.
TEST_P(ModBakeControl, MovesTheTargetByTheControlsAmountAndResetsTheControl)
{
    const ControlCase& c = GetParam();
    build();
    engine.values[static_cast<size_t>(controlReading)] = c.reading;
    engine.values[static_cast<size_t>(polarity)] = c.bipolar ? 1.f : 0.f;
    route(0, kControlA, cutoff, 100.f);
    ASSERT_TRUE(command(0, "BakeModulation", "Control A"));
    EXPECT_FLOAT_EQ(engine.value(cutoff), c.expectedTarget);
    // A bipolar control rests at 50, not at 55, the middle of 10..100. A unipolar one goes to the
    // lower end, 10.
    EXPECT_FLOAT_EQ(engine.value(controlReset), c.expectedReset);
    EXPECT_NE(std::find(engine.callbacks.begin(), engine.callbacks.end(), std::make_pair(1, cutoff)),
              engine.callbacks.end());
    EXPECT_NE(std::find(engine.callbacks.begin(), engine.callbacks.end(), std::make_pair(1, controlReset)),
              engine.callbacks.end());
    EXPECT_EQ(listener->resets, 1);
}

INSTANTIATE_TEST_SUITE_P(ModBake, ModBakeControl,
                         ::testing::Values(ControlCase{"Bipolar", 75.f, true, 70.f, 50.f},
                                           ControlCase{"Positive", 75.f, false, 95.f, 10.f}),
                         [](const ::testing::TestParamInfo<ControlCase>& info)
                         { return std::string(info.param.name); });

// --- deltas --------------------------------------------------------------------------------------

TEST_F(ModBake, TwoSlotsOnOneTargetAddUpBeforeOneSet)
{
    build();
    engine.globals.modValues[kLfo] = 0.5f;
    route(0, kLfo, cutoff, 20.f);
    route(1, kLfo, cutoff, 30.f);
    // Asked at the second slot, the bake still counts both: 0.5 * 20 + 0.5 * 30 = 25. The command
    // then makes one set to 45, without passing through 30.
    EXPECT_EQ(bakeOf(1).getBakeDeltas("LFO 1"), (HB_ModulationBake::Deltas{{cutoff, 25.f}}));
    ASSERT_TRUE(command(0, "BakeModulation", "LFO 1"));
    EXPECT_FLOAT_EQ(engine.value(cutoff), 45.f);
    EXPECT_EQ(engine.setsOf(cutoff), 1);
    EXPECT_EQ(engine.setsOf(controlReset), 0); // not a control: nothing is reset
}

// The source is at 1 throughout, so a slot that was wrongly counted would leave an entry in the
// map.
TEST_F(ModBake, SlotsThatAreOffOrWithoutDestContributeNothing)
{
    build(3, 2);
    engine.globals.modValues[kLfo] = 1.f;
    route(0, kLfo, cutoff, 50.f);
    words(0)[HB_ModMatrix::kWordActive] = 0;
    route(1, kLfo, 0, 50.f);               // Dest 0
    route(2, kLfo, -4, 50.f);              // Dest below 0
    route(2, kLfo, bipolarTarget, 0.f, 1); // depth 0: a zero delta is no entry
    EXPECT_TRUE(bakeOf(0).getBakeDeltas("LFO 1").empty());
}

TEST_F(ModBake, CurvesRectifyViaAndQuantiseShapeTheDelta)
{
    struct Case
    {
        const char* what;
        int32_t curve, rectify, quantize;
        float source, depth, prior, viaDepth, expected, tolerance;
    };
    // The expanded case matches a square that keeps its sign: -0.5 gives -0.25, or -25.
    // Unipolarizing maps -1..1 to 0..1, so -1 gives 0. In the clamped case 98 + 3.6 would pass the
    // maximum of 100, which leaves a delta of 2. With the via source at 0.25, a depth of 50
    // becomes 50 * 0.25 = 12.5, or 50 * (1 - 0.25) = 37.5 when the via depth is negative.
    const Case cases[] = {
        {"very compressed", HB_ModMatrix::kCurveVeryCompressed, 0, 0, 1.f, 100.f, 0.f, 0.f, 99.98f, 0.03f},
        {"expanded", HB_ModMatrix::kCurveExpanded, 0, 0, -0.5f, 100.f, 50.f, 0.f, -25.f, 1e-4f},
        {"unipolarize", HB_ModMatrix::kCurveLinear, HB_ModMatrix::kRectifyUnipolarize, 0, -1.f, 100.f, 0.f,
         0.f, 0.f, 1e-4f},
        {"integer, clamped", HB_ModMatrix::kCurveLinear, 0, 1, 0.036f, 100.f, 98.f, 0.f, 2.f, 1e-4f},
        {"via at 100 scales", HB_ModMatrix::kCurveLinear, 0, 0, 1.f, 50.f, 0.f, 100.f, 12.5f, 1e-4f},
        {"via at -100 scales by the complement", HB_ModMatrix::kCurveLinear, 0, 0, 1.f, 50.f, 0.f, -100.f,
         37.5f, 1e-4f},
    };
    build(1);
    engine.globals.modValues[kUnused] = 0.25f; // the via source
    for (const Case& c : cases)
    {
        engine.globals.modValues[kLfo] = c.source;
        engine.values[static_cast<size_t>(cutoff)] = c.prior;
        route(0, kLfo, cutoff, c.depth);
        words(0)[HB_ModMatrix::kWordCurve] = c.curve;
        words(0)[HB_ModMatrix::kWordRectify] = c.rectify;
        words(0)[HB_ModMatrix::kWordQuantize] = c.quantize;
        words(0)[HB_ModMatrix::kWordVia] = c.viaDepth != 0.f ? kUnused : 0;
        setFloat(0, HB_ModMatrix::kWordViaDepth, c.viaDepth);
        const HB_ModulationBake::Deltas deltas = bakeOf(0).getBakeDeltas("LFO 1");
        // A zero delta has no entry in the map, so a missing key counts as 0; at() would throw for
        // it.
        const float delta = deltas.count(cutoff) ? deltas.at(cutoff) : 0.f;
        EXPECT_NEAR(delta, c.expected, c.tolerance) << c.what;
    }
}

// Pan runs from -50 to 50. A source value of 1 at full depth moves it by half the span of 100,
// which is the way from the centre to one end.
TEST_F(ModBake, ABipolarRangeIsScaledByHalf)
{
    build(1);
    engine.globals.modValues[kLfo] = 1.f;
    route(0, kLfo, bipolarTarget, 100.f);
    EXPECT_EQ(bakeOf(0).getBakeDeltas("LFO 1"), (HB_ModulationBake::Deltas{{bipolarTarget, 50.f}}));
}

// The pair is joined by linked names: CSrc holds the source number and links to CDpt, whose value
// of 30 applies to the linked Cutoff. No slot is routed, so the delta of 0.5 * 30 = 15 comes from
// the pair alone.
TEST_F(ModBake, ASelectorAndDepthPairIsBakedByDepthTimesSourceValue)
{
    build(1);
    const int32_t module = 3;
    const int32_t selector = engine.addParameter("Flt1",
                                                 HB_parameter("CSrc", "Cutoff Source", kUnitGeneric)
                                                     .withIntRange(0, 0, 0)
                                                     .withFlags(0x10)
                                                     .withLinkedName("CDpt"),
                                                 static_cast<float>(kLfo), module);
    engine.addParameter("Flt1", bakeFloatParam("CDpt", -100.f, 100.f).withLinkedName("Cutoff"), 30.f, module);
    // a pair pointing at a complex parameter is left alone
    engine.addParameter("Flt1",
                        HB_parameter("WSrc", "Wave Source", kUnitGeneric)
                            .withIntRange(0, 0, 0)
                            .withFlags(0x10)
                            .withLinkedName("WDpt"),
                        static_cast<float>(kLfo), module);
    engine.addParameter("Flt1", bakeFloatParam("WDpt", -100.f, 100.f).withLinkedName("Wave"), 30.f, module);
    engine.addParameter("Flt1", HB_parameter("Wave", "Wave", k_complex, kUnitGeneric, 0.f, 64.f, 0.f), 0.f,
                        module);
    engine.globals.modValues[kLfo] = 0.5f;
    EXPECT_EQ(bakeOf(0).getBakeDeltas("LFO 1"), (HB_ModulationBake::Deltas{{cutoff, 15.f}}));
    engine.values[static_cast<size_t>(selector)] = static_cast<float>(kUnused);
    EXPECT_TRUE(bakeOf(0).getBakeDeltas("LFO 1").empty());
}

// --- source values ---------------------------------------------------------------------------

TEST_F(ModBake, SourceValuesComeFromTheControlOrTheLatestValue)
{
    build(1);
    engine.globals.modValues[kLfo] = 0.3f;
    // Differs from the 0.5 that the reading parameter yields, so each check shows which of the two
    // was used.
    engine.globals.modValues[kControlA] = 0.9f;
    HB_ModulationBake bake = bakeOf(0);
    EXPECT_FLOAT_EQ(bake.getBakeSourceValue(kControlA), 0.5f); // 75 %, bipolar
    EXPECT_FLOAT_EQ(bake.getBakeSourceValue(kLfo), 0.3f);
    EXPECT_EQ(bake.getBakeSourceValue(128), 0.f);
    EXPECT_EQ(bake.getBakeSourceValue(-1), 0.f);
    engine.sources.erase("Control A");
    engine.sources["CtrlA"] = kControlA; // another name of the same control
    EXPECT_FLOAT_EQ(bakeOf(0).getBakeSourceValue(kControlA), 0.5f);
    // With its short name changed, the reading parameter is no longer found, and the bake falls
    // back to the latest source value.
    std::strcpy(engine.params[static_cast<size_t>(controlReading)].shortName, "gone");
    EXPECT_FLOAT_EQ(bakeOf(0).getBakeSourceValue(kControlA), 0.9f); // no reading parameter
}

// --- applying and the command ---------------------------------------------------------------------

TEST_F(ModBake, WithoutResetParameterTheEventSinkResetsTheControl)
{
    build(1, 1, false);
    EventSink sink;
    engine.globals.midiSink = &sink;
    ASSERT_TRUE(command(0, "BakeModulation", "Control A"));
    // This name is not in the engine's sources and its event still goes out, so resetting a
    // control does not depend on finding a source number.
    ASSERT_TRUE(command(0, "BakeModulation", "Internal Control D"));
    EXPECT_EQ(sink.events, (std::vector<int32_t>{18, 21}));
    // The sink is local and the engine outlives it, so the pointer must be cleared before the sink
    // is destroyed.
    engine.globals.midiSink = nullptr;
    EXPECT_TRUE(command(0, "BakeModulation", "ControlB")); // nowhere to send it: nothing happens
    EXPECT_EQ(listener->resets, 3);
}

TEST_F(ModBake, OnlyTheFirstSlotBakesAndOnlyOnItsExactCommand)
{
    build();
    engine.globals.modValues[kLfo] = 1.f;
    route(1, kLfo, cutoff, 10.f);
    // Slot 1 holds the route but is not first in the chain, so it refuses. The first slot later
    // bakes on behalf of the whole chain: 20 + 10 = 30.
    EXPECT_FALSE(command(1, "BakeModulation", "LFO 1"));
    EXPECT_FALSE(command(0, "bakemodulation", "LFO 1"));
    EXPECT_FALSE(command(0, "BakeModulation", ""));
    EXPECT_FALSE(command(0, "BakeModulation", nullptr));
    EXPECT_FALSE(command(0, nullptr, "LFO 1"));
    EXPECT_FALSE(HB_ModulationBake(nullptr).receiveCommand("BakeModulation", "LFO 1"));
    EXPECT_TRUE(engine.sets.empty());
    EXPECT_EQ(listener->resets, 0);
    EXPECT_TRUE(command(0, "BakeModulation", "LFO 1"));
    EXPECT_FLOAT_EQ(engine.value(cutoff), 30.f);
}

TEST_F(ModBake, UnknownOrUnusedSourcesChangeNothingButStillResetThePlayState)
{
    build();
    engine.globals.modValues[kUnused] = 1.f;
    route(0, kLfo, cutoff, 10.f);
    // a slot without source must not be taken for the "none" source
    words(1)[HB_ModMatrix::kWordActive] = 1;
    words(1)[HB_ModMatrix::kWordDest] = cutoff;
    // Unipolarizing turns a source value of 0 into 0.5, so a slot taken by mistake would show as a
    // delta of 25 instead of vanishing as zero.
    words(1)[HB_ModMatrix::kWordRectify] = HB_ModMatrix::kRectifyUnipolarize;
    setFloat(1, HB_ModMatrix::kWordDepth, 50.f);
    engine.sources["None"] = 0;
    // An unrouted source, an unknown one and source number 0 all count as handled: the command
    // returns true and resets the play state each time.
    for (const char* name : {"Unused", "No Such Source", "None"})
        EXPECT_TRUE(command(0, "BakeModulation", name)) << name;
    EXPECT_TRUE(engine.sets.empty());
    EXPECT_TRUE(engine.callbacks.empty());
    EXPECT_EQ(listener->resets, 3);
}

TEST_F(ModBake, ATargetWithoutDescriptionIsSkipped)
{
    build();
    engine.globals.modValues[kLfo] = 1.f;
    // Index 999 lies beyond the six parameters of build(). Only this target is dropped; slot 1
    // still raises the cutoff from 20 to 30.
    route(0, kLfo, 999, 10.f);
    route(1, kLfo, cutoff, 10.f);
    EXPECT_TRUE(command(0, "BakeModulation", "LFO 1"));
    EXPECT_EQ(engine.sets, (std::vector<std::pair<int32_t, float>>{{cutoff, 30.f}}));
}

TEST_F(ModBake, TheWalkCoversTheWholeChainAndSkipsOtherProcessors)
{
    build(3, 4);
    // Uses the last of four targets and leaves the others unset, so the walk must not stop at the
    // first empty one.
    route(0, kLfo, cutoff, 10.f, 3);
    route(2, kControlA, bipolarTarget, 20.f, 0);
    route(2, kControlA, cutoff, 30.f, 2);
    route(1, kLfo, cutoff, 10.f);
    words(1)[HB_ModMatrix::kWordActive] = 0;
    // The ParaMod has a target as well but is no matrix slot, so the walk must pass over it.
    static_cast<int32_t*>(paraMod->getDataBlock())[HB_ParameterProcessor::kTargetWord] = cutoff;
    std::vector<std::pair<int32_t, float>> seen;
    // Started at the switched-off middle slot, the walk still begins with the first. Entries
    // follow the chain and then the target order: 10 from slot 0, then 20 and 30 from slot 2.
    bakeOf(1).forEachActiveSlot([&](const HB_ModulationBake::HB_ModMatrixSlotInfo& info)
                                { seen.emplace_back(info.source, info.depth); });
    EXPECT_EQ(seen,
              (std::vector<std::pair<int32_t, float>>{{kLfo, 10.f}, {kControlA, 20.f}, {kControlA, 30.f}}));
}

} // namespace
