/*
 * Checks HB_ModMatrix, which turns a modulation source into an amount for a target parameter,
 * passing it through via scaling, curve, rectifier, quantiser, sample and hold and slew. The
 * static stages are tested alone with tables of cases. The rest goes through MatrixRig, which
 * writes parameter words and source values and then asks for one voice's amount. Sample and hold,
 * slew and pending restarts are kept per voice, so the order of voice starts, source changes and
 * calls decides the results. A collection resolves the target, renews the slew coefficients and
 * folds the display sums. Several tests run twin rigs side by side to show that calls left out
 * while a slot rests make no difference.
 */
#include "Model/HB_ModulationMatrix.h"

#include "AllocationCounter.h"
#include "ModuleTestSupport.h"
#include "Patch/HB_ModSourceName.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using moduletest::TestEngine;
using moduletest::TestModule;
using moduletest::VoiceCircuit;

namespace
{

// Parameters of a one-target slot.
enum
{
    // The order is the parameter index itself. The first four are shared by the whole slot and the
    // seven from kDest on belong to target 1, so a matrix with more targets repeats only those
    // seven.
    kActive,
    kSource,
    kVia,
    kViaDepth,
    kDest,
    kDepth,
    kCurve,
    kQuantize,
    kRectify,
    kTrigger,
    kSlew,
};

constexpr int32_t kMatrixLfo = 3; // a bipolar trigger source
constexpr int32_t kGate = 4;      // a unipolar one
constexpr int32_t kVelocity = 5;  // named "Velocity"
constexpr int32_t kRandom = 6;    // named "Random"
constexpr int32_t kWheel = 7;
constexpr int32_t kLinear = HB_ModMatrix::kCurveLinear;

// Stands in for the real engine: it resolves module numbers and source names, and holds the
// parameter descriptions that a Dest word points into.
class Engine : public TestEngine
{
  public:
    HB_AudioObject* getModule(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(moduleTable.size())
                   ? moduleTable[static_cast<size_t>(index)]
                   : nullptr;
    }
    const char* getModulationSourceName(int32_t index) override
    {
        // The positions must agree with the source constants above: "Velocity" stands at 5,
        // "Random" at 6 and "Wheel" at 7. Moving a name would change which source gets the special
        // treatment tested below.
        static const char* const names[] = {"none", "Mod Wheel", "Pitch Wheel", "LFO 1",
                                            "Gate", "Velocity",  "Random",      "Wheel"};
        return index >= 0 && index < 8 ? names[index] : nullptr;
    }
    int32_t findModulationSource(const char* name) override
    {
        // A null name skips the loop and ends in -1, the same answer as an unknown name.
        for (int32_t i = 0; name && i < 8; ++i)
            if (std::strcmp(getModulationSourceName(i), name) == 0) return i;
        return -1;
    }
    // Adds a target description and returns its index, which is the value to write into a Dest
    // word.
    int32_t describe(HB_AudioObject* module, int32_t local, float minimum, float maximum)
    {
        // Index 0 is filled with a description tied to no module, so the first real target gets
        // index 1 and a Dest of 0 can serve as "no target".
        if (params.empty())
            params.push_back(HB_parameter("none", "none", k_int, kUnitGeneric, 0.f, 0.f, 0.f));
        HB_parameter p = HB_parameter("P", "Level", k_float, kUnitGeneric, minimum, maximum, minimum)
                             .withFlags(kParamFlagMidiLearnable);
        // These two numbers lead from the description back to the module and to the parameter
        // inside it.
        p.moduleNumber = module->getModuleID();
        p.moduleParamNumber = local;
        params.push_back(p);
        return static_cast<int32_t>(params.size()) - 1;
    }
};

// One slot targeting parameter 0 of a module in a 32-voice circuit.
class MatrixRig
{
  public:
    // With the default range 0..100 and full depth, a linear source of 0.5 gives an amount of 50,
    // so expected amounts can be read as percentages.
    explicit MatrixRig(const char* name = "MM1: ModMatrix 1", bool triggerMode = false, float minimum = 0.f,
                       float maximum = 100.f)
    {
        matrix = new HB_ModMatrix(&engine, name, nullptr, 1, triggerMode);
        voices = new VoiceCircuit(&engine, 32);
        module = new TestModule(&engine, "Osc1: Oscillator 1");
        voices->add(module);
        engine.addModule(matrix);
        engine.addModule(voices);
        engine.engageTree();
        // Sets the bit of kMatrixLfo only. kGate stays unmarked, and the two are expected to
        // trigger at different thresholds.
        engine.globals.voiceSources[0] = 1u << kMatrixLfo;
        set(kActive, 1);
        set(kCurve, kLinear);
        // Via itself is left at 0, which means no scaling at all, so this depth has no effect
        // until a test chooses a via source.
        setFloat(kViaDepth, 100.f);
        setFloat(kDepth, 100.f);
        set(kDest, engine.describe(module, 0, minimum, maximum));
        // Must come after Dest is written, because the collection is what attaches the slot to its
        // target.
        engine.collect();
    }

    // Writes an integer parameter straight into the slot's words. Most settings are read from
    // there on the next call, so they need no notification.
    void set(int32_t parameter, int32_t value)
    {
        *static_cast<int32_t*>(matrix->getParameterPointer(parameter)) = value;
        // Source and Via are also mirrored into the slot's entries, and parameterChanged is what
        // updates the mirror. Without this call the entries would keep the old source.
        if (parameter == kSource || parameter == kVia)
        {
            float v = static_cast<float>(value);
            matrix->parameterChanged(&parameter, &v, nullptr);
        }
    }
    // Float parameters share the same 32-bit words, so the writer must match the parameter's type:
    // an integer 100 stored through set would be read back as a tiny float.
    void setFloat(int32_t parameter, float value)
    {
        *static_cast<float*>(matrix->getParameterPointer(parameter)) = value;
    }
    const int32_t* words() { return static_cast<const int32_t*>(matrix->getParameterPointer(0)); }
    void source(int32_t s, float value) { engine.globals.modValues[s] = value; }
    // The slot's amount for a voice; prior is the target's stored value.
    float amount(int32_t voice = 0, float prior = 0.f, int32_t controlIndex = 0)
    {
        // Always asks for slot 0 and passes the live words, so a test can change a setting between
        // two calls without a collection. The call is not a pure query: it advances the voice's
        // hold and slew state and adds to the display sum.
        return matrix->computeModulation(module, voice, 0, controlIndex, &engine.globals, &prior, words());
    }

    Engine engine;
    HB_ModMatrix* matrix = nullptr;
    VoiceCircuit* voices = nullptr;
    TestModule* module = nullptr;
};

// A null description becomes an empty string, so a missing parameter shows up as a failed
// comparison instead of a crash.
std::string shortName(const HB_parameter* p)
{
    return p ? std::string(p->shortName) : "";
}

std::string longName(const HB_parameter* p)
{
    return p ? std::string(p->longName) : "";
}

TEST(ModMatrix, ThirtyTwoSlotsNameTheirTargetParameters)
{
    Engine engine;
    std::vector<HB_ModMatrix*> slots;
    for (int32_t i = 1; i <= 32; ++i)
    {
        const std::string name = "MM" + std::to_string(i) + ": ModMatrix " + std::to_string(i);
        // Handing over the previous matrix links the two in both directions, which the next and
        // previous checks below rely on.
        slots.push_back(
            new HB_ModMatrix(&engine, name.c_str(), slots.empty() ? nullptr : slots.back(), 1, false));
        engine.addModule(slots.back());
    }
    EXPECT_EQ(slots[0]->getNextProcessor(), slots[1]);
    EXPECT_EQ(slots[31]->getPreviousProcessor(), slots[30]);
    EXPECT_EQ(slots[0]->getNumParameters(), 11);
    // The mask requires all three bits and lets any others be set.
    EXPECT_EQ(slots[0]->getClassFlags() & 0x60002u, 0x60002u);
    EXPECT_EQ(shortName(slots[0]->getParamInfo(kDest)), "Dest1");
    EXPECT_EQ(longName(slots[0]->getParamInfo(kDest)), "Target #1");
    EXPECT_EQ(longName(slots[0]->getParamInfo(kDepth)), "Depth #1");
    EXPECT_EQ(longName(slots[0]->getParamInfo(kCurve)), "MM1 #1 Curve");
    // The prefix is the part of the module name before the colon: "MM32: ModMatrix 32" yields
    // "MM32 #1 Curve". Target and Depth names carry no such prefix.
    EXPECT_EQ(longName(slots[31]->getParamInfo(kCurve)), "MM32 #1 Curve");
    EXPECT_EQ(longName(slots[31]->getParamInfo(kTrigger)), "MM32 #1 S+H Trigger");
    const HB_parameter* rect = slots[0]->getParamInfo(kRectify);
    ASSERT_NE(rect, nullptr);
    // The short name field holds two strings one after the other. Stepping over the first
    // terminator reaches the second, so code that copies only up to the first zero would lose it.
    EXPECT_STREQ(rect->shortName + std::strlen(rect->shortName) + 1, "Polar1");
    EXPECT_EQ(rect->revision, 16279);
    EXPECT_EQ(slots[0]->getParamInfo(kTrigger)->flags, 0xE0014u);
    EXPECT_EQ(longName(slots[0]->getParamInfo(kViaDepth)), "Via Depth");
    EXPECT_EQ(slots[0]->getParamInfo(kDest)->type, static_cast<uint32_t>(k_target));
}

TEST(ModMatrix, FourTargetsMapTheirParametersOntoTheWords)
{
    Engine engine;
    // Asking for 9 targets is cut to 4, which gives 4 shared parameters plus 4 x 7, or 32 in all.
    auto* matrix = new HB_ModMatrix(&engine, "XYMM1: XY ModMatrix 1", nullptr, 9, false); // at most 4
    engine.addModule(matrix);
    engine.engageTree();
    EXPECT_EQ(matrix->getNumParameters(), 32);
    auto* word0 = static_cast<int32_t*>(matrix->getParameterPointer(0));
    // Parameters are grouped by target, but words are grouped by kind, four of each side by side.
    // For target 3 (k = 3) and its Curve (j = 2), parameter 4 + 14 + 2 = 20 lands on word 4 x 3 +
    // 2 = 14.
    for (int32_t k = 1; k <= 4; ++k)
        for (int32_t j = 0; j < 7; ++j)
            EXPECT_EQ(static_cast<int32_t*>(matrix->getParameterPointer(4 + 7 * (k - 1) + j)) - word0,
                      4 * (j + 1) + (k - 1))
                << k << " " << j;
    *static_cast<int32_t*>(matrix->getParameterPointer(4 + 7 * 2)) = 17; // Dest3
    // Target indexes count from 0, so Dest3 is read back as index 2. Index 4 lies past the last
    // target and answers -1.
    EXPECT_EQ(matrix->getTargetParameter(2), 17);
    EXPECT_EQ(matrix->getTargetParameter(4), -1);
    EXPECT_EQ(matrix->getNumTargets(), 4);
    EXPECT_EQ(longName(matrix->getParamInfo(4 + 7 * 3 + 6)), "XYMM1 #4 Slew Limiter");
    EXPECT_EQ(shortName(matrix->getParamInfo(4 + 7 * 3)), "Dest4");
    EXPECT_EQ(matrix->getParamInfo(32), nullptr);
    EXPECT_EQ(matrix->getParamInfo(-1), nullptr);
    EXPECT_EQ(matrix->getParameterPointer(32), nullptr);
}

TEST(ModMatrix, OptionNames)
{
    HB_ModMatrix matrix(nullptr, "MM1: ModMatrix 1", nullptr, 1, false);
    struct Case
    {
        int32_t parameter, count;
        const char* last;
    };
    // Source, Depth and the unknown parameter 99 have no fixed option list and must report 0
    // names.
    for (const Case& c :
         {Case{kActive, 2, "On"}, Case{kCurve, 5, "Very Expanded"}, Case{kQuantize, 21, "Fifths And Octaves"},
          Case{kRectify, 6, "Unipolarize"}, Case{kSlew, 4, "Slow"}, Case{kSource, 0, nullptr},
          Case{kDepth, 0, nullptr}, Case{99, 0, nullptr}})
    {
        const HB_Name32* names = nullptr;
        ASSERT_EQ(matrix.getOptionNames(c.parameter, &names), c.count) << c.parameter;
        // With a count of 0 the pointer may still be null and the index would be -1, so the names
        // are read only when there are some.
        if (c.count)
        {
            EXPECT_STREQ(names[c.count - 1], c.last);
        }
    }
}

TEST(ModMatrix, CurveShapes)
{
    struct Case
    {
        int32_t curve;
        float x, expected, tolerance;
    };
    // The expanded curves are powers that keep the sign: -0.5 becomes -0.25 and, for the stronger
    // one, 0.5 becomes 0.125. A curve number outside the list leaves the value as it is. A
    // tolerance of 0 demands an exact result.
    const Case cases[] = {
        {HB_ModMatrix::kCurveVeryCompressed, 1.f, 0.9998f, 5e-4f},
        {HB_ModMatrix::kCurveVeryCompressed, -1.f, -0.9998f, 5e-4f},
        {HB_ModMatrix::kCurveCompressed, 0.5f, 0.5533f, 5e-4f},
        {kLinear, 0.3f, 0.3f, 0.f},
        {HB_ModMatrix::kCurveExpanded, -0.5f, -0.25f, 0.f},
        {HB_ModMatrix::kCurveVeryExpanded, 0.5f, 0.125f, 0.f},
        {99, 0.7f, 0.7f, 0.f},
        {-3, 0.7f, 0.7f, 0.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HB_ModMatrix::applyCurve(c.curve, c.x), c.expected, c.tolerance) << c.curve << " " << c.x;
}

TEST(ModMatrix, Rectifiers)
{
    struct Case
    {
        int32_t mode;
        float x, expected;
    };
    // Mode 1 cuts off the negative half, 2 the positive half, and 3 folds negative values up. Mode
    // 5 shifts -1..1 into 0..1, so -1 gives 0 and 1 stays 1. Mode 0 and unknown modes change
    // nothing.
    const Case cases[] = {{1, -0.5f, 0.f},   {1, 0.5f, 0.5f},   {2, 0.5f, 0.f}, {2, -0.5f, -0.5f},
                          {3, -0.5f, 0.5f},  {4, 0.5f, -0.5f},  {5, -1.f, 0.f}, {5, 1.f, 1.f},
                          {0, -0.5f, -0.5f}, {42, -0.5f, -0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(HB_ModMatrix::applyRectify(c.mode, c.x), c.expected) << c.mode << " " << c.x;
}

TEST(ModMatrix, Quantisers)
{
    struct Case
    {
        int32_t mode;
        float amount, percent, prior;
        bool clamp;
        float expected;
    };
    // Overtone n lies 12 x log2(n) semitones above its fundamental, so overtone 12 is at about
    // 43.02.
    const float overtone12 = static_cast<float>(12.0 * std::log2(12.0));
    // The result is an amount to add to prior, not the final value. From 98, an amount of 3.6
    // rounds to 4 but only 2 fits under 100. From 2, a step of -3 would reach -1, so the amount
    // returns to 0. The scale modes take the note at or below the input: in the minor scale 1.2
    // gives 0, although 2 is nearer, and -1 gives -2. Octave steps round instead, so 7 goes up to
    // 12.
    const Case cases[] = {
        {1, 3.6f, 3.6f, 98.f, true, 2.f}, // Integer, kept inside 0..100
        {1, 3.6f, 3.6f, 98.f, false, 4.f},
        {12, 7.f, 7.f, 0.f, false, 12.f}, // octaves
        {3, -4.f, -4.f, 2.f, true, 0.f},  // steps of 3, back above the minimum
        {13, 50.f, 50.f, 0.f, true, overtone12},
        {13, 0.5f, 0.5f, 0.f, true, 0.f},
        {13, 1.e6f, 1.e6f, -1.e6f, false, HB_ModMatrix::getOvertone(999)},
        {14, 4.f, 4.f, 0.f, true, 3.f}, // minor scale
        {14, 1.2f, 1.2f, 0.f, true, 0.f},
        {14, -1.f, -1.f, 50.f, true, -2.f}, // below 0 the scale repeats
        {16, 8.f, 8.f, 0.f, true, 7.f},     // minor series: every 7 semitones
        {17, 6.f, 6.f, 0.f, true, 5.f},     // major scale
        {20, 4.f, 4.f, 0.f, true, 0.f},     // fifths and octaves
        {14, 5.f, 5.f, 98.f, true, 2.f},    // the maximum wins over the scale
        {18, -5.f, -5.f, 2.f, true, -2.f},  // and the minimum
        {0, 3.3f, 3.3f, 0.f, true, 3.3f},
        {99, 3.3f, 3.3f, 0.f, true, 3.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HB_ModMatrix::applyQuantize(c.mode, c.amount, c.percent, c.prior, 0.f, 100.f, c.clamp),
                    c.expected, 1e-3f)
            << "mode " << c.mode << " amount " << c.amount;
    EXPECT_NEAR(HB_ModMatrix::getOvertone(12), 43.02f, 0.01f);
    // enormous amounts end at once and stay inside the range
    for (int32_t mode : {1, 5, 12})
    {
        // At 1e30 subtracting one step no longer changes a float, so a loop stepping back into the
        // range would never finish. The fit must be worked out directly.
        const float q = HB_ModMatrix::applyQuantize(mode, 1.e30f, 1.e30f, 10.f, 0.f, 100.f, true);
        EXPECT_LE(q + 10.f, 100.f) << mode;
    }
    // A NaN input has to come back as NaN and must not hang the search through the scale.
    EXPECT_TRUE(std::isnan(HB_ModMatrix::applyQuantize(15, std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f,
                                                       0.f, 100.f, true)));
}

TEST(ModMatrix, ViaScalesTheSource)
{
    struct Case
    {
        float depth, y, expected;
    };
    // A positive depth d scales by 1 - d x (1 - y): at 50 percent with y = 0 half the source
    // remains. A negative depth reverses the control and scales by 1 - |d| x y, so -100 percent
    // with y = 0.25 leaves 0.75.
    for (const Case& c : {Case{100.f, 0.25f, 0.25f}, Case{-100.f, 0.25f, 0.75f}, Case{0.f, 0.25f, 1.f},
                          Case{50.f, 0.f, 0.5f}})
        EXPECT_FLOAT_EQ(HB_ModMatrix::applyVia(1.f, c.depth, c.y), c.expected) << c.depth;
}

TEST(ModMatrix, SourceThroughViaAndCurveReachesTheTarget)
{
    struct Case
    {
        float minimum, maximum;
        int32_t active, via, curve;
        float depth, expectedAmount;
    };
    // Full depth covers the whole of 0..100 but only half of a range symmetric about 0, hence 50
    // for -50..50. With the wheel at 0.4 as via, 100 shrinks to 40.
    const Case cases[] = {
        {0.f, 100.f, 1, 0, kLinear, 100.f, 100.f},
        {-50.f, 50.f, 1, 0, kLinear, 100.f, 50.f},
        {0.f, 100.f, 0, 0, kLinear, 100.f, 0.f}, // Active off
        {0.f, 100.f, 1, kWheel, kLinear, 100.f, 40.f},
        {0.f, 100.f, 1, 0, HB_ModMatrix::kCurveExpanded, -50.f, -50.f},
    };
    for (const Case& c : cases)
    {
        MatrixRig rig("MM1: ModMatrix 1", false, c.minimum, c.maximum);
        // Fixes the stored value that the amount is added to, so the block value expected below is
        // the clamped amount alone.
        rig.module->setStored(0, 0.f);
        rig.set(kActive, c.active);
        rig.set(kSource, 1);
        rig.set(kVia, c.via);
        rig.set(kCurve, c.curve);
        rig.setFloat(kDepth, c.depth);
        rig.source(1, 1.f);
        rig.source(kWheel, 0.4f);
        rig.engine.collect();
        // the module runs inside the voice circuit here: take the pass as a circuit would
        float block[16] = {};
        ASSERT_TRUE(rig.matrix->applySlot(rig.matrix->getEntry(0), 0, 15, &rig.engine.globals, block, 0));
        EXPECT_FLOAT_EQ(rig.matrix->getLastAmount(0), c.expectedAmount) << c.minimum << " " << c.active;
        // The last amount is reported before clamping and the block holds the clamped sum. In the
        // final case the amount is -50 while the block reads 0.
        EXPECT_FLOAT_EQ(block[0], std::clamp(c.expectedAmount, c.minimum, c.maximum));
        // The modulated value goes into the block only. The stored parameter must stay untouched,
        // or the modulation would pile up with every pass.
        EXPECT_FLOAT_EQ(rig.module->parameter(0), 0.f);
    }
}

TEST(ModMatrix, SourcesWithPerControlValuesAreReadAtTheControlIndex)
{
    globalData g;
    // One record of 16 floats per source, one float per control index, so source 2 at index 7 is
    // element 2 x 16 + 7. The vectors only lend their memory to g and must outlive the reads.
    std::vector<float> signals(8 * 16, 0.f);
    std::vector<HB_ModSourceName> table(8);
    g.modSignals = reinterpret_cast<HB_ModSignalRecord*>(signals.data());
    g.modSignalCount = 8;
    g.modSourceTable = table.data();
    g.modSourceCount = 8;
    // This flag is what lets a source be read from its record. Source 3 has 0.9 in its record but
    // no flag, so its plain value 0.3 is expected.
    table[2].flags = 0x8;
    signals[2 * 16 + 7] = 0.7f;
    g.modValues[2] = 0.2f;
    g.modValues[3] = 0.3f;
    signals[3 * 16 + 7] = 0.9f;
    struct Case
    {
        int32_t source, controlIndex;
        float expected;
    };
    // Index 0 and the out-of-range index 99 both fall back to the plain value 0.2, even for the
    // flagged source. Source 0, negative sources and sources past the table read 0.
    for (const Case& c : {Case{2, 7, 0.7f}, Case{2, 0, 0.2f}, Case{3, 7, 0.3f}, Case{2, 99, 0.2f},
                          Case{0, 7, 0.f}, Case{-3, 7, 0.f}, Case{500, 7, 0.f}})
        EXPECT_FLOAT_EQ(HB_ModMatrix::readSource(&g, c.source, c.controlIndex), c.expected)
            << c.source << " " << c.controlIndex;
    EXPECT_EQ(HB_ModMatrix::readSource(nullptr, 2, 7), 0.f);
}

TEST(ModMatrix, SampleAndHoldFollowsTheRisingZeroCrossingsOfABipolarSource)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.set(kTrigger, kMatrixLfo);
    // The crossing to 0.2 takes the amount of step 1, which is 10. The dip to -0.05 is too shallow
    // to arm the trigger again, so 0.3 changes nothing. Only -0.2 arms it, and the rise to 0.1
    // takes 60 at step 6.
    const float lfo[] = {-0.5f, 0.2f, 0.5f, -0.05f, 0.3f, -0.2f, 0.1f, 0.4f};
    const float held[] = {0.f, 10.f, 10.f, 10.f, 10.f, 10.f, 60.f, 60.f};
    for (int32_t step = 0; step < 8; ++step)
    {
        rig.source(1, 0.1f * static_cast<float>(step)); // the amount is 10 x step
        rig.source(kMatrixLfo, lfo[step]);
        EXPECT_NEAR(rig.amount(), held[step], 1e-4f) << "step " << step;
    }
}

TEST(ModMatrix, UnipolarTriggerUsesItsOwnThresholds)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.set(kTrigger, kGate);
    // The gate fires between 0.45 and 0.6 and arms again only below some level between 0.3 and
    // 0.45. Falling back to 0.45 therefore keeps 10, while falling to 0.3 lets the next 0.6 take
    // 50.
    const float gate[] = {0.45f, 0.6f, 0.45f, 0.6f, 0.3f, 0.6f};
    const float held[] = {0.f, 10.f, 10.f, 10.f, 10.f, 50.f};
    for (int32_t step = 0; step < 6; ++step)
    {
        rig.source(1, 0.1f * static_cast<float>(step));
        rig.source(kGate, gate[step]);
        EXPECT_NEAR(rig.amount(), held[step], 1e-4f) << "step " << step;
    }
}

TEST(ModMatrix, RisingTriggerModeFiresOnVoiceStarts)
{
    MatrixRig rig("MM1: ModMatrix 1", true);
    rig.set(kSource, 1);
    rig.set(kTrigger, kGate);
    struct Step
    {
        float source, gate, expected;
        bool voiceStart; // before the call
    };
    // A voice start takes a new value even while the gate stays at 0.5, as the last row shows.
    // Otherwise the gate must first rise above 0.2 and then fall below 0.1 before a rise counts:
    // 0.05 after 0 is already enough to take 50.
    const Step steps[] = {
        {0.3f, 0.f, 30.f, false},  // the first call of a voice restarts it, and arms
        {0.5f, 0.f, 30.f, false},  // armed: only a restart triggers
        {0.5f, 0.5f, 30.f, false}, // above 0.2 disarms
        {0.5f, 0.f, 30.f, false},  {0.5f, 0.05f, 50.f, false}, // rising from below 0.1
        {0.7f, 0.5f, 50.f, false}, {0.7f, 0.5f, 70.f, true},
    };
    HB_MidiEvent start;
    start.type = HB_ModMatrix::kVoiceStartEvent;
    start.id = 0;
    for (const Step& s : steps)
    {
        if (s.voiceStart)
        {
            // The event goes before the amount call, because it only marks the voice for a
            // restart, which the next call carries out.
            EXPECT_TRUE(rig.matrix->handleEvent(&start, nullptr));
        }
        rig.source(1, s.source);
        rig.source(kGate, s.gate);
        EXPECT_NEAR(rig.amount(), s.expected, 1e-4f) << s.source << " " << s.gate;
    }
}

TEST(ModMatrix, FastSlewGlidesFromZeroAfterAVoiceStartOnVelocity)
{
    for (const bool velocity : {true, false})
    {
        MatrixRig rig;
        rig.set(kSource, velocity ? kVelocity : 1);
        rig.set(kSlew, 1);
        rig.source(velocity ? kVelocity : 1, 1.f);
        // The limiter is a one-pole filter with its cutoff at a sixteenth of the sample rate,
        // which gives c = 1 - exp(-0.3927), about 0.325.
        const float c = 1.f - std::exp(-2.f * 3.14159265f * 3000.f / 48000.f); // 48 kHz / 16
        EXPECT_NEAR(rig.matrix->getSlewCoefficient(1), c, 1e-5f);
        // On velocity the limiter starts at 0, so the amounts run 32.5, then 54.4. On other
        // sources a voice start sets it to the amount itself, so 100 appears at once and stays.
        const float first = velocity ? 100.f * c : 100.f;
        EXPECT_NEAR(rig.amount(3), first, 1e-3f) << velocity;
        EXPECT_NEAR(rig.amount(3), first + (100.f - first) * c, 1e-3f) << velocity;
        int32_t voice = 3, on = 1;
        // A gate switched on restarts voice 3 just as a fresh voice would start, so the first
        // amount comes round again.
        rig.matrix->handleGateFields(&voice, &on, nullptr, nullptr, nullptr);
        EXPECT_NEAR(rig.amount(3), first, 1e-3f) << velocity;
    }
}

TEST(ModMatrix, PerVoiceStateCoversEveryVoiceOfTheCircuit)
{
    MatrixRig rig;
    EXPECT_EQ(rig.matrix->getVoiceCapacity(), 32);
    rig.set(kSource, kVelocity);
    rig.set(kSlew, 1);
    rig.source(kVelocity, 1.f);
    // Velocity is used because its restart glides up from 0. A voice that shared another's state
    // would continue that glide instead of repeating the first amount.
    const float glide = rig.amount(20);
    EXPECT_GT(rig.amount(20), glide);
    EXPECT_FLOAT_EQ(rig.amount(31), glide); // a voice of its own, restarting
    EXPECT_FLOAT_EQ(rig.amount(4), glide);
    // beyond every voice circuit: the plain amount, no state touched
    EXPECT_FLOAT_EQ(rig.amount(1000), 100.f);
    EXPECT_FLOAT_EQ(rig.amount(-1), 100.f);
}

// A slot whose calls are left out while getRestingAmount answers true, beside one that always
// computes: every amount and every display sum must be the same bits, and the settled stretches
// must rest.
struct RestingCase
{
    const char* name;
    bool triggerMode;
    int32_t source, trigger, slew, quantize, voice;
    bool rests; // some call may be left out
};

struct RestingStep
{
    float source, trigger;
    bool voiceStart; // before the call
};

std::vector<RestingStep> restingSteps()
{
    // Source changes fall on the start of a stretch and trigger changes on its 400th call, where
    // the trigger takes the value the next stretch begins with. The two therefore never change on
    // the same step. Voice starts come at stretches 2 and 5.
    std::vector<RestingStep> steps;
    // settled stretches between changes of the source, crossings of the trigger and voice starts
    const float sources[] = {0.5f, 0.5f, -0.25f, 0.8f, 0.8f, 0.1f};
    const float triggers[] = {-0.5f, 0.6f, 0.6f, -0.2f, 0.7f, 0.05f};
    // The length matters for the slow limiter, which keeps exp(-2 pi / 256) of its distance per
    // call. After 900 calls about 3e-10 of a jump is left, less than a float of that size can
    // resolve.
    for (int32_t stretch = 0; stretch < 6; ++stretch)
        for (int32_t k = 0; k < 900; ++k)
            steps.push_back({sources[stretch], k < 400 ? triggers[stretch] : triggers[(stretch + 1) % 6],
                             k == 0 && stretch % 3 == 2});
    return steps;
}

TEST(ModMatrix, LeftOutCallsChangeNothingTheCallsWouldChange)
{
    // A quantised amount depends on the target's stored value, which getRestingAmount is not
    // given, so that slot may never rest. Once a trigger holds the amount, the quantised slot may.
    const RestingCase cases[] = {
        {"plain", false, 1, 0, 0, 0, 0, true},
        {"fast slew", false, 1, 0, 1, 0, 0, true},
        {"slow slew from velocity", false, kVelocity, 0, 3, 0, 2, true},
        {"hold on a bipolar trigger", false, 1, kMatrixLfo, 0, 0, 0, true},
        {"hold on a unipolar trigger, slewed", false, 1, kGate, 2, 0, 0, true},
        {"rising trigger mode", true, 1, kGate, 0, 0, 0, true},
        {"held random", false, kRandom, kMatrixLfo, 1, 0, 0, true},
        {"quantised", false, 1, 0, 0, 2, 0, false},
        {"quantised but held", false, 1, kMatrixLfo, 0, 12, 0, true},
        {"beyond the voices", false, 1, 0, 2, 0, 1000, true},
    };
    for (const RestingCase& c : cases)
    {
        // Both rigs must carry the same name, since the random sequence follows it and the held
        // random case would otherwise differ from the first draw.
        MatrixRig full("MM1: ModMatrix 1", c.triggerMode, -100.f, 100.f);
        MatrixRig resting("MM1: ModMatrix 1", c.triggerMode, -100.f, 100.f);
        for (MatrixRig* rig : {&full, &resting})
        {
            rig->set(kSource, c.source);
            rig->set(kTrigger, c.trigger);
            rig->set(kSlew, c.slew);
            rig->set(kQuantize, c.quantize);
            rig->source(kRandom, 0.3f);
        }
        int32_t rested = 0, step = 0;
        for (const RestingStep& s : restingSteps())
        {
            int32_t voice = c.voice, on = 1;
            for (MatrixRig* rig : {&full, &resting})
            {
                rig->source(c.source, s.source);
                if (c.trigger != 0) rig->source(c.trigger, s.trigger);
                if (s.voiceStart) rig->matrix->handleGateFields(&voice, &on, nullptr, nullptr, nullptr);
            }
            // This rig computes on every step and serves as the reference for the other.
            const float expected = full.amount(c.voice);
            float amount = 0.f;
            if (resting.matrix->getRestingAmount(0, c.voice, 0, &resting.engine.globals, &amount))
            {
                // A left-out call must still count in the display sum, so the resting amount is
                // added by hand. Without it the sums compared below would drift apart.
                resting.matrix->addRestingAmount(0, amount);
                ++rested;
            }
            else
                amount = resting.amount(c.voice);
            // Comparing bits also catches a 0 that turned into -0 and differences in the last
            // digit, which a float comparison with tolerance would pass.
            ASSERT_EQ(std::bit_cast<uint32_t>(amount), std::bit_cast<uint32_t>(expected))
                << c.name << ", step " << step;
            ASSERT_EQ(std::bit_cast<uint32_t>(resting.matrix->getModulationSum(0)),
                      std::bit_cast<uint32_t>(full.matrix->getModulationSum(0)))
                << c.name << ", step " << step;
            ++step;
        }
        EXPECT_EQ(rested > 0, c.rests) << c.name << ": " << rested << " calls rested";
    }
}

// A slot rests only where its call would add a zero and keep nothing: its target then runs
// unmodulated, but keeps its modulation pass in the collected list.
TEST(ModMatrix, ASwitchedOffSlotWithoutStateRestsAndItsTargetRunsUnmodulated)
{
    struct Case
    {
        const char* what;
        int32_t active, trigger, slew, quantize;
        bool rests;
    };
    // A trigger keeps even a switched-off slot awake, as does a quantiser, which can move the
    // target although the amount going in is 0. A limiter is no obstacle here because no voice has
    // run yet and each will restart.
    const Case cases[] = {
        {"switched off", 0, 0, 0, 0, true},
        {"switched on", 1, 0, 0, 0, false},
        {"off, with a trigger", 0, kGate, 0, 0, false},
        {"off, slewed, every voice restarting", 0, 0, 1, 0, true},
        {"off, quantised", 0, 0, 0, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MatrixRig rig;
        rig.set(kSource, 1);
        rig.set(kActive, c.active);
        rig.set(kTrigger, c.trigger);
        rig.set(kSlew, c.slew);
        rig.set(kQuantize, c.quantize);
        rig.engine.collect();
        EXPECT_EQ(rig.matrix->isResting(0), c.rests);
        EXPECT_EQ(rig.module->isActive(), !c.rests);
        EXPECT_EQ(rig.module->getUseCount(), 1); // the entry stays attached
        auto* root = dynamic_cast<HB_CircuitObject*>(rig.engine.getMainLoop());
        ASSERT_NE(root, nullptr);
        const HB_CircuitObject::DataHeader* header = root->getDataHeader();
        int32_t p = 0;
        // The collected list holds record indexes and ends with a value that is not below
        // recordCount. The loop stops either there or at the voice circuit, and the assertion
        // after it tells the two apart before the activity is read.
        while (header->collected[p] < header->recordCount &&
               header->records[header->collected[p]].module != rig.voices)
            ++p;
        ASSERT_LT(header->collected[p], header->recordCount);
        // The activity array runs parallel to the collected list. The voice circuit has to stay
        // active even when the modulation of its module rests.
        EXPECT_EQ(header->collectedActivity[p], 1);
    }
    // switched on and off again between collections: the refresh follows the words at once
    MatrixRig rig;
    rig.set(kActive, 0);
    rig.engine.collect();
    rig.set(kActive, 1);
    // Takes in the changed Active word without a collection, so the target wakes or falls asleep
    // at once.
    rig.matrix->refreshResting();
    EXPECT_TRUE(rig.module->isActive());
    rig.set(kActive, 0);
    rig.matrix->refreshResting();
    EXPECT_FALSE(rig.module->isActive());
    // a new target takes its resting use along
    rig.set(kDest, 0);
    rig.engine.collect();
    EXPECT_EQ(rig.module->getUseCount(), 0);
    EXPECT_FALSE(rig.module->hasRestingUses());
}

// A slew limiter still moving in a voice keeps a switched-off slot awake until the voice restarts;
// the voices that never ran restart anyway.
TEST(ModMatrix, ASlewLimiterStillMovingKeepsTheSlotAwake)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.set(kSlew, 1);
    rig.source(1, 0.5f);
    rig.engine.collect();
    // Only voice 2 runs, which leaves its limiter at 50. After switching off it still has to glide
    // down to 0, so leaving out its calls would cut the glide short.
    rig.amount(2);
    rig.set(kActive, 0);
    rig.matrix->refreshResting();
    EXPECT_FALSE(rig.matrix->isResting(0));
    int32_t voice = 2, on = 1;
    // The pending restart makes the old limiter value irrelevant: the next call would set it to
    // the switched-off amount of 0.
    rig.matrix->handleGateFields(&voice, &on, nullptr, nullptr, nullptr);
    rig.matrix->refreshResting();
    EXPECT_TRUE(rig.matrix->isResting(0));
}

// While a slot rests its calls are left out; switched on later (with a slew limiter from then on,
// or all along), each voice must glide on as if every left-out call had run: no restart left
// pending from before, a restarted limiter set where the call would have set it.
TEST(ModMatrix, ASlotWakingFromRestGoesOnAsIfItsCallsHadRun)
{
    // The first pass has no limiter until the slot wakes, the second has one all along. Waking
    // must give the same glide in both.
    for (const int32_t slewWhileOff : {0, 2})
    {
        SCOPED_TRACE(slewWhileOff);
        MatrixRig full;
        MatrixRig resting;
        for (MatrixRig* rig : {&full, &resting})
        {
            rig->set(kSource, 1);
            rig->set(kActive, 0);
            rig->set(kSlew, slewWhileOff);
            rig->source(1, 0.5f);
            rig->engine.collect();
        }
        ASSERT_TRUE(resting.matrix->isResting(0));
        resting.matrix->activate(); // a reset while resting: the restarts go again
        full.matrix->activate();
        int32_t started = 3, on = 1;
        for (int32_t step = 0; step < 6; ++step)
        {
            // Voice 3 starts again halfway through, so its restart must count as used up by the
            // calls that follow, even in the rig where those calls are left out.
            if (step == 2)
                for (MatrixRig* rig : {&full, &resting})
                    rig->matrix->handleGateFields(&started, &on, nullptr, nullptr, nullptr);
            for (int32_t voice : {0, 3})
                full.amount(voice); // the calls the resting slot leaves out
        }
        for (MatrixRig* rig : {&full, &resting})
        {
            rig->set(kActive, 1);
            rig->set(kSlew, 1);
            // The amount is now 1e-6. A limiter standing at 0 moves to about 3.2e-7 on the first
            // call, while a restart wrongly left pending would jump to the full 1e-6.
            rig->source(1, 1e-8f); // amounts small enough to show where each limiter stood
            rig->matrix->refreshResting();
        }
        EXPECT_FALSE(resting.matrix->isResting(0));
        for (int32_t step = 0; step < 4; ++step)
            for (int32_t voice : {0, 3, 7})
                EXPECT_EQ(std::bit_cast<uint32_t>(resting.amount(voice)),
                          std::bit_cast<uint32_t>(full.amount(voice)))
                    << "voice " << voice << ", step " << step;
    }
}

// Collects the four values that the slot takes on the rising edges of eight calls.
std::vector<float> randomDraws(const char* name)
{
    MatrixRig rig(name, false, -1.f, 1.f);
    rig.set(kSource, kRandom);
    rig.set(kTrigger, kGate);
    std::vector<float> draws;
    for (int32_t step = 0; step < 8; ++step)
    {
        // The low calls in between arm the trigger again. With the gate held high only one draw
        // would be taken.
        rig.source(kGate, step % 2 ? 1.f : 0.f); // a rising edge every second call
        const float x = rig.amount();
        if (step % 2) draws.push_back(x);
    }
    return draws;
}

TEST(ModMatrix, RandomSequenceFollowsTheSlotsName)
{
    // Two rigs with the same name give the same draws, so the sequence is repeatable, and a
    // different name gives a different one.
    const std::vector<float> a = randomDraws("MM1: ModMatrix 1");
    const std::vector<float> again = randomDraws("MM1: ModMatrix 1");
    const std::vector<float> b = randomDraws("MM2: ModMatrix 2");
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    for (float x : a)
    {
        EXPECT_GE(x, -1.f); // 100 percent spans half of the symmetric range -1..1
        EXPECT_LT(x, 1.f);
    }
    EXPECT_NE(a[0], a[1]);
}

TEST(ModMatrix, SourceAndViaAreMirroredIntoTheEntries)
{
    MatrixRig rig;
    rig.set(kSource, kWheel);
    rig.set(kVia, 2);
    EXPECT_EQ(rig.matrix->getEntry(0)->source, kWheel);
    // The mirror reaches all the way to entry 3, although this slot has only one target.
    EXPECT_EQ(rig.matrix->getEntry(3)->source, kWheel);
    EXPECT_EQ(rig.matrix->getEntry(0)->via, 2);
}

TEST(ModMatrix, SlewCoefficientsFollowTheSampleRate)
{
    MatrixRig rig;
    rig.engine.globals.sampleRate = 44100.f;
    rig.engine.collect();
    const float twoPi = 2.f * 3.14159265f;
    // The cutoff is a fraction of the sample rate, a 64th here and a 256th for mode 3, so the rate
    // cancels out: about 0.094 and 0.024 at any usable rate.
    EXPECT_NEAR(rig.matrix->getSlewCoefficient(2), 1.f - std::exp(-twoPi * (44100.f / 64.f) / 44100.f),
                1e-5f);
    EXPECT_NEAR(rig.matrix->getSlewCoefficient(3), 1.f - std::exp(-twoPi / 256.f), 1e-5f);
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), -5.f, 0.f, 1.e9f})
    {
        rig.engine.globals.sampleRate = rate;
        // The coefficients are worked out at collection, so a changed rate has no effect before
        // it.
        rig.engine.collect();
        for (int32_t mode = 1; mode <= 3; ++mode)
        {
            const float coefficient = rig.matrix->getSlewCoefficient(mode);
            // A coefficient of 0 would freeze the limiter and one above 1 would overshoot. NaN
            // fails both comparisons, so it is caught as well.
            EXPECT_TRUE(coefficient > 0.f && coefficient <= 1.f) << rate << " " << coefficient;
        }
    }
    HB_ModMatrix fresh(nullptr, "MM9: ModMatrix 9", nullptr, 1, false);
    // With no engine and no collection, mode 1 already has a usable starting coefficient. Mode 0
    // means no limiter and reads 0.
    EXPECT_FLOAT_EQ(fresh.getSlewCoefficient(1), 0.13279152f);
    EXPECT_EQ(fresh.getSlewCoefficient(0), 0.f);
}

TEST(ModMatrix, TheFirstSlotBakesTheNamedSource)
{
    MatrixRig rig;
    rig.set(kSource, kWheel);
    rig.source(kWheel, 0.25f);
    const int32_t target = rig.words()[HB_ModMatrix::kWordDest];
    // The baked value starts from the target's current value, so the table must reach as far as
    // the target's index.
    rig.engine.values.assign(static_cast<size_t>(target) + 1, 0.f);
    rig.engine.values[static_cast<size_t>(target)] = 10.f;
    rig.matrix->receiveCommand("BakeModulation", "");
    rig.matrix->receiveCommand("Other", "Wheel");
    EXPECT_TRUE(rig.engine.sets.empty());
    rig.matrix->receiveCommand("BakeModulation", "Wheel");
    ASSERT_EQ(rig.engine.sets.size(), 1u);
    EXPECT_EQ(rig.engine.sets[0].first, target);
    // The stored 10 plus 0.25 x 100 gives 35, which is written to the target as its new value.
    EXPECT_FLOAT_EQ(rig.engine.sets[0].second, 35.f);
}

TEST(ModMatrix, OutOfRangeIndexesAreHarmless)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.source(1, 0.5f);
    float prior = 0.f;
    // Slot 1 is the first one past this matrix's single target and must be refused like the
    // far-off ones.
    for (int32_t slot : {1, 4, -1, 100})
        EXPECT_EQ(
            rig.matrix->computeModulation(rig.module, 0, slot, 0, &rig.engine.globals, &prior, rig.words()),
            0.f)
            << slot;
    rig.set(kTrigger, 9999); // no such source: never triggers, holds 0
    EXPECT_EQ(rig.amount(), 0.f);
    rig.set(kTrigger, 0);
    rig.set(kCurve, 77);
    rig.set(kQuantize, -4);
    rig.set(kRectify, 42);
    rig.set(kSlew, 9);
    // Unknown curve, quantiser, rectifier and slew numbers each act as "off", leaving the plain
    // 0.5 x 100.
    EXPECT_FLOAT_EQ(rig.amount(), 50.f);
    HB_MidiEvent start;
    start.type = HB_ModMatrix::kVoiceStartEvent;
    for (int32_t voice : {-1, 32, 1 << 30})
    {
        start.id = voice;
        // A voice start counts as handled even when its voice lies outside the capacity. Other
        // event types and a null event are refused.
        EXPECT_TRUE(rig.matrix->handleEvent(&start, nullptr));
        int32_t on = 1;
        rig.matrix->handleGateFields(&voice, &on, nullptr, nullptr, nullptr);
    }
    start.type = 1;
    EXPECT_FALSE(rig.matrix->handleEvent(&start, nullptr));
    EXPECT_FALSE(rig.matrix->handleEvent(nullptr, nullptr));
    int32_t none = 99;
    float value = 1.f;
    rig.matrix->parameterChanged(&none, &value, nullptr); // not Source or Via: nothing
    EXPECT_EQ(rig.matrix->getEntry(0)->source, 1);
}

TEST(ModMatrix, ADestinationAccumulatesTheAmountsOfEveryVoiceAndCountsThem)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, float>> calls; // (voice, source value)
        float sum;
        int32_t count;
        float mean;
    };
    const Case cases[] = {
        {"nothing yet", {}, 0.f, 0, 0.f},
        {"one amount", {{0, 0.5f}}, 50.f, 1, 50.f},
        {"several voices", {{0, 0.5f}, {3, -0.25f}, {31, 0.1f}}, 35.f, 3, 35.f / 3.f},
        {"a NaN amount left out", {{0, 0.5f}, {1, std::numeric_limits<float>::quiet_NaN()}}, 50.f, 1, 50.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MatrixRig rig;
        rig.set(kSource, 1);
        for (auto [voice, value] : c.calls)
        {
            // The source value is shared by all voices, so it is set just before each voice's
            // call.
            rig.source(1, value);
            rig.amount(voice);
        }
        EXPECT_FLOAT_EQ(rig.matrix->getModulationSum(0), c.sum);
        EXPECT_EQ(rig.matrix->getModulationCount(0), c.count);
        EXPECT_FLOAT_EQ(rig.matrix->getMeanModulation(0), c.mean);
    }
}

TEST(ModMatrix, DestinationsAreKeptApartAndOnlyTargetsCount)
{
    Engine engine;
    auto* matrix = new HB_ModMatrix(&engine, "MM1: ModMatrix 1", nullptr, 3, false);
    auto* module = new TestModule(&engine, "Osc1: Oscillator 1");
    engine.addModule(matrix);
    engine.addModule(module);
    engine.engageTree();
    auto* words = static_cast<int32_t*>(matrix->getParameterPointer(0));
    words[HB_ModMatrix::kWordActive] = 1;
    words[HB_ModMatrix::kWordSource] = 1;
    const float depths[3] = {100.f, -50.f, 100.f};
    for (int32_t d = 0; d < 3; ++d)
    {
        words[HB_ModMatrix::kWordCurve + d] = kLinear;
        // Depth is a float kept in an integer word, so its bits are copied. A plain conversion
        // would store a different number.
        words[HB_ModMatrix::kWordDepth + d] = std::bit_cast<int32_t>(depths[d]);
    }
    words[HB_ModMatrix::kWordDest] = engine.describe(module, 0, 0.f, 100.f);
    words[HB_ModMatrix::kWordDest + 1] = engine.describe(module, 1, 0.f, 100.f);
    words[HB_ModMatrix::kWordDest + 2] = -1; // no target
    engine.collect();
    engine.globals.modValues[1] = 0.5f;
    for (int32_t d = 0; d < 3; ++d)
    {
        float prior = 0.f;
        matrix->computeModulation(module, 0, d, 0, &engine.globals, &prior, words);
    }
    // The third destination counts here although it has no target. It simply collects nothing, so
    // its sum and count stay 0.
    EXPECT_EQ(matrix->getNumDestinations(), 3);
    const float sums[3] = {50.f, -25.f, 0.f};
    const int32_t counts[3] = {1, 1, 0};
    for (int32_t d = 0; d < 3; ++d)
    {
        EXPECT_FLOAT_EQ(matrix->getModulationSum(d), sums[d]) << d;
        EXPECT_EQ(matrix->getModulationCount(d), counts[d]) << d;
        EXPECT_FLOAT_EQ(matrix->getMeanModulation(d), sums[d]) << d;
    }
}

TEST(ModMatrix, EachCollectionRestartsTheSumFromTheLastMean)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    // An empty sum must not become one amount of 0, which would pull down the next mean.
    rig.engine.collect(); // nothing accumulated: stays empty
    EXPECT_EQ(rig.matrix->getModulationCount(0), 0);
    for (float value : {0.5f, 0.1f})
    {
        rig.source(1, value);
        rig.amount();
    }
    rig.engine.collect();
    // The amounts 50 and 10 have the mean 30, which the collection keeps as if it were one amount.
    // The next 90 makes 120 over 2, a mean of 60, so old amounts fade out but the display does not
    // drop to 0.
    EXPECT_FLOAT_EQ(rig.matrix->getModulationSum(0), 30.f);
    EXPECT_EQ(rig.matrix->getModulationCount(0), 1);
    rig.source(1, 0.9f);
    rig.amount();
    EXPECT_FLOAT_EQ(rig.matrix->getMeanModulation(0), 60.f);
    EXPECT_EQ(rig.matrix->getModulationCount(0), 2);
}

// Each thread adds into a record of its own; the reader adds up every thread's, more threads than
// there are records among them, and a collection restarts them all from the mean.
TEST(ModMatrix, TheSumsOfEveryThreadAddUp)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.engine.collect();
    rig.source(1, 0.5f); // 50 a call
    constexpr int32_t kThreads = 11;
    for (int32_t t = 0; t < kThreads; ++t)
        std::thread(
            [&rig, t]
            {
                for (int32_t v = 0; v <= t; ++v)
                    rig.amount(v);
            })
            .join();
    // Thread t makes t + 1 calls, so the total is 1 + 2 + ... + 11 = 66 calls and a sum of 3300.
    constexpr int32_t kCalls = kThreads * (kThreads + 1) / 2;
    EXPECT_EQ(rig.matrix->getModulationCount(0), kCalls);
    EXPECT_FLOAT_EQ(rig.matrix->getModulationSum(0), 50.f * kCalls);
    EXPECT_FLOAT_EQ(rig.matrix->getMeanModulation(0), 50.f);
    rig.engine.collect();
    EXPECT_EQ(rig.matrix->getModulationCount(0), 1);
    EXPECT_FLOAT_EQ(rig.matrix->getModulationSum(0), 50.f);
}

TEST(ModMatrix, DestinationsOutsideTheSlotReadZero)
{
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.source(1, 0.5f);
    rig.amount();
    ASSERT_EQ(rig.matrix->getNumDestinations(), 1);
    EXPECT_FLOAT_EQ(rig.matrix->getMeanModulation(0), 50.f);
    // Destination 1 and 3 are included because four entries exist for every slot: the limit has to
    // be the number of destinations in use, not the storage.
    for (int32_t destination : {-1, 1, 3, 4, 1 << 30, std::numeric_limits<int32_t>::min()})
    {
        EXPECT_EQ(rig.matrix->getModulationSum(destination), 0.f) << destination;
        EXPECT_EQ(rig.matrix->getModulationCount(destination), 0) << destination;
        EXPECT_EQ(rig.matrix->getMeanModulation(destination), 0.f) << destination;
    }
}

TEST(ModMatrix, AccumulatingAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "no allocation counting here";
    MatrixRig rig;
    rig.set(kSource, 1);
    rig.set(kSlew, 2);
    rig.source(1, 0.5f);
    float mean = 0.f;
    // Counting starts only after the rig is built and set, since the setup allocates.
    AllocationCounter::start();
    for (int32_t i = 0; i < 1000; ++i)
    {
        // Goes through all 32 voices and all 16 control indexes, so the first use of a voice falls
        // inside the counted stretch too.
        rig.amount(i % 32, 0.f, i % 16);
        if (i % 100 == 0) rig.matrix->updateTargets(&rig.engine.globals);
        mean += rig.matrix->getMeanModulation(0);
    }
    EXPECT_EQ(AllocationCounter::stop(), 0);
    EXPECT_GT(mean, 0.f);
}

} // namespace
