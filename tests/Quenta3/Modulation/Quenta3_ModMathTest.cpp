// The modulation maths in the framework's voice circuit: every mode's value from two voice
// sources, the one-second delay, the four instances' LFO restart positions, the trigger modes,
// the published polarity, and a first render that allocates nothing.

#include "Modulation/Quenta3_ModMath.h"

#include "AllocationCounter.h"
#include "ModulatorTestRig.h"
#include "Patch/HB_ModSourceName.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

using MM = Quenta3_ModMathImpl;
namespace QM = Quenta3_ModMath;
using K = modrig::Circuit;

// Builds a voice circuit around one or more ModMath modules and compares the control values they
// write with values worked out in the tests. MathRig adds the modules, engages the circuit and
// only then applies the defaults; a test then stores its inputs, mode and X, starts a note,
// renders and reads the module's row of 16 values for voice 0. The two-source test reads its
// expected inputs back from the same voice's source rows, so it does not depend on how loud a gate
// or velocity is. The idle test at the end goes round the renderer and calls the module's
// unread-output function directly.
struct MathRig : modrig::ModRig
{
    // A marker for this rig only: inputs() turns it into selector value 0, so -1 itself is neither
    // stored nor passed to kindIndex.
    static constexpr int32_t kNone = -1;

    explicit MathRig(int32_t instances = 1, int32_t voices = 4) : ModRig(voices)
    {
        for (int32_t i = 0; i < instances; ++i)
        {
            char name[48];
            std::snprintf(name, sizeof(name), "MMath%d: ModMath %d", i + 1, i + 1);
            maths.push_back(add(new MM(&engine, name)));
        }
        engage();
        // The defaults go in before any test calls set(); applied later, they would overwrite the
        // mode, inputs and X that the test chose.
        for (MM* m : maths)
            applyDefaults(m);
    }
    // Takes the value on the parameter's own scale, so X is given in percent: 30 here acts as 0.3
    // in the formulas.
    void set(int32_t index, float value, int32_t instance = 0) { setStored(maths[instance], index, value); }
    // voice source kinds, kNone for an unselected input
    void inputs(int32_t a, int32_t b, int32_t instance = 0)
    {
        set(MM::kParamInputA, static_cast<float>(a != kNone ? kindIndex(a) : 0), instance);
        set(MM::kParamInputB, static_cast<float>(b != kNone ? kindIndex(b) : 0), instance);
    }
    // Reads voice 0's row as left by the last render; the default q of 15 is the last value of the
    // row.
    float source(int32_t kind, int32_t q = 15) { return voiceData(0)->modSignals[kindIndex(kind)][q]; }

    std::vector<MM*> maths;
};

TEST(ModMathModes, ValuesFromTwoVoiceSources)
{
    struct Case
    {
        int32_t mode;
        float (*expected)(float a, float b, float x);
    };
    // With a = 1, b = 0.5 and x = 0.3, for example, the eight lines give 1.8, 0.15, 0.45, 0.85,
    // 0.3, 0.15, 1.5 and 1.
    const Case cases[] = {
        {QM::kSum, [](float a, float b, float x) { return a + b + x; }},
        {QM::kMultiply, [](float a, float b, float x) { return a * b * x; }},
        {QM::kScaleWithX, [](float a, float b, float x) { return (a + b) * x; }},
        {QM::kCrossfade, [](float a, float b, float x) { return a * (1 - x) + b * x; }},
        {QM::kMaximumIsX, [](float a, float b, float x) { return std::min(a + b, x); }},
        {QM::kMaximumIsB, [](float a, float b, float x) { return std::min(a, b * x); }},
        {QM::kMinimumIsX, [](float a, float b, float x) { return std::max(a + b, x); }},
        {QM::kMinimumIsB, [](float a, float b, float x) { return std::max(a, b * x); }},
    };
    for (const Case& c : cases)
    {
        // A new rig for each mode keeps held state and earlier settings out of the next case.
        MathRig rig;
        rig.inputs(K::kKindGate, K::kKindVelocity);
        rig.set(MM::kParamMode, static_cast<float>(c.mode));
        rig.set(MM::kParamX, 30.f);
        rig.noteOn(60, 64.f);
        rig.render();
        rig.render();
        const float a = rig.source(K::kKindGate), b = rig.source(K::kKindVelocity);
        // With b at 0 the products would be 0 whatever x is, and B's share in the sums would go
        // unchecked.
        ASSERT_GT(b, 0.f);
        EXPECT_NEAR(rig.row(0, rig.maths[0])[15], c.expected(a, b, 0.3f), 1e-5f) << c.mode;
    }
}

TEST(ModMathModes, MultiplyAndLfoCountAnUnselectedInputAsOne)
{
    MathRig rig;
    // No inputs are chosen in this test, so the selectors keep their defaults. The result must be
    // 1 * 1 * 0.4; an input counted as 0 would give 0.
    rig.set(MM::kParamMode, QM::kMultiply);
    rig.set(MM::kParamX, 40.f);
    rig.noteOn(60);
    rig.render();
    EXPECT_NEAR(rig.row(0, rig.maths[0])[7], 0.4f, 1e-6f);
    rig.set(MM::kParamMode, QM::kLFO);
    rig.set(MM::kParamX, 100.f); // 12.46 Hz
    // The trace must span a whole cycle to meet the peak: 100 blocks of 16 values are 1600 values,
    // while at 48 kHz a cycle at 12.46 Hz takes about 963.
    const std::vector<float> v = rig.trace(0, rig.maths[0], 100);
    EXPECT_NEAR(*std::max_element(v.begin(), v.end()), 1.f, 0.01f) << "the bare sine";
}

TEST(ModMathDelay, HundredDelaysByOneSecondAndZeroPassesTheInput)
{
    for (float x : {0.f, 100.f})
    {
        MathRig rig;
        // The gate is a step, so the delay can be read as the index where the output first reaches
        // half height.
        rig.inputs(K::kKindGate, MathRig::kNone);
        rig.set(MM::kParamMode, QM::kDelay);
        rig.set(MM::kParamX, x);
        rig.noteOn(60);
        // 800 blocks give 12800 control values, enough to see a one-second delay while the control
        // rate stays below that, as with 12000 at 48 kHz.
        const std::vector<float> out = rig.trace(0, rig.maths[0], 800);
        rig.noteOff(60);
        int32_t rise = -1;
        for (size_t i = 0; i < out.size() && rise < 0; ++i)
            if (out[i] >= 0.5f) rise = static_cast<int32_t>(i);
        // There is one control value for every four samples, so at 48 kHz a second is 12000 values
        // and the step is expected at index 12000, give or take one.
        const double controlRate = rig.engine.globals.sampleRateD / 4.0;
        EXPECT_NEAR(rise, x == 0.f ? 0.0 : controlRate, 1.0) << x;
    }
}

TEST(ModMathLfo, InstancesRestartAQuarterCycleApart)
{
    MathRig rig(4);
    for (int32_t k = 0; k < 4; ++k)
    {
        // B carries the restart; A stays unselected and counts as one, so the bare table value
        // reaches the row.
        rig.inputs(MathRig::kNone, K::kKindTrigger, k);
        rig.set(MM::kParamMode, QM::kLFO, k);
    }
    rig.noteOn(60);
    rig.render();
    const float expected[4] = {0.f, 1.f, 0.f, -1.f}; // table steps 0, 512, 1024, 1536
    // Index 0 is the value at the restart itself, before the phase has moved on; the four expected
    // values are the sine at 0, 90, 180 and 270 degrees.
    for (int32_t k = 0; k < 4; ++k)
        EXPECT_NEAR(rig.row(0, rig.maths[k])[0], expected[k], 1e-6f) << k;
    EXPECT_FLOAT_EQ(rig.maths[1]->restartPosition(), 512.f);
}

TEST(ModMathTriggers, ChanceOfOneFiresOnEveryEdgeAndHoldsAtNinetyFivePercent)
{
    MathRig rig(1, 1); // every note plays the one voice
    rig.inputs(MathRig::kNone, K::kKindGate);
    rig.set(MM::kParamMode, QM::kTriggerChance);
    rig.set(MM::kParamX, 100.f);
    for (int32_t note = 0; note < 3; ++note)
    {
        rig.noteOn(60);
        rig.render();
        // The first value shows the edge as exactly 1 and the next one the hold level, so both are
        // compared without a tolerance.
        const float* r = rig.row(0, rig.maths[0]);
        EXPECT_EQ(r[0], 1.f) << note;
        EXPECT_EQ(r[1], 0.95f) << "the decaying state is still above 0.95";
        rig.trace(0, rig.maths[0], 40);
        // The gate has to fall and be rendered low for a few blocks, or the next note on the same
        // voice would bring no new edge.
        rig.noteOff(60);
        rig.trace(0, rig.maths[0], 4);
    }
}

TEST(ModMathTriggers, SampleHoldKeepsItsValueUntilTheNextEdge)
{
    MathRig rig;
    // A supplies the value to be sampled and B the edge that samples it.
    rig.inputs(K::kKindKeyFollow, K::kKindGate);
    rig.set(MM::kParamMode, QM::kSampleHold);
    rig.set(MM::kParamX, 100.f); // X > any draw: every edge samples
    rig.noteOn(72);
    rig.render();
    const float held = rig.source(K::kKindKeyFollow);
    EXPECT_FLOAT_EQ(rig.row(0, rig.maths[0])[15], held);
    // Without this, a row and a source that both stayed at zero would pass the comparison above.
    EXPECT_NE(held, 0.f);
}

TEST(ModMathPolarity, FollowsTheInputsExceptTheFixedModes)
{
    struct Case
    {
        int32_t mode;
        bool bipolarA;
        int32_t expected;
    };
    const Case cases[] = {{QM::kSum, false, 0},        {QM::kSum, true, 1},
                          {QM::kLFO, false, 1},        {QM::kTriggerChance, true, 0},
                          {QM::kSampleHold, false, 0}, {QM::kMaximumIsX, true, 1}};
    for (const Case& c : cases)
    {
        MathRig rig;
        rig.inputs(K::kKindKeyFollow, MathRig::kNone);
        // Marks the key follow source as bipolar in the engine's bit mask, one bit per source
        // index. It is set before the render, after which the module's published polarity is read.
        if (c.bipolarA) rig.engine.globals.voiceSources[0] |= 1u << rig.kindIndex(K::kKindKeyFollow);
        rig.set(MM::kParamMode, static_cast<float>(c.mode));
        rig.noteOn(60);
        rig.render();
        EXPECT_EQ(rig.maths[0]->params()->bipolar, c.expected) << c.mode;
    }
}

TEST(ModMathPolarity, BipolarInputLimitsAtTwoXMinusOne)
{
    MathRig rig;
    rig.inputs(K::kKindKeyFollow, MathRig::kNone);
    rig.engine.globals.voiceSources[0] |= 1u << rig.kindIndex(K::kKindKeyFollow);
    // X keeps its default of 50: for a bipolar input the limit is 2 * 0.5 - 1 = 0, where the
    // unipolar limit would be 0.5.
    rig.set(MM::kParamMode, QM::kMaximumIsX);
    // The input must lie above the limit, since a negative one would pass through unchanged and
    // show nothing about it.
    rig.noteOn(96); // key follow above 0
    rig.render();
    EXPECT_NEAR(rig.row(0, rig.maths[0])[15], 0.f, 1e-6f) << "X = 50 limits at 0";
}

// The graph makes the mark in place of the unread call only while the mark is all the call does:
// once the voices are built, every voice's call leaves its row, its shown value and the voice
// memory and clears its activity entry; before, the call is asked for.
TEST(ModMathIdle, TheMarkStandsForTheUnreadCallOnceTheVoicesAreBuilt)
{
    {
        // This rig is never engaged, so the module is asked before its voices are built.
        modrig::ModRig unbuilt;
        MM* math = unbuilt.add(new MM(&unbuilt.engine, "MMath1: ModMath 1"));
        EXPECT_EQ(math->getUnusedRun().effect, HB_UnusedRun::Effect::kCalled);
    }
    MathRig rig(1, 2);
    MM* math = rig.maths[0];
    rig.inputs(K::kKindKeyFollow, K::kKindVelocity);
    rig.noteOn(60);
    rig.noteOn(64, 60.f);
    for (int32_t b = 0; b < 8; ++b)
        rig.render();
    const HB_UnusedRun unused = math->getUnusedRun();
    ASSERT_EQ(unused.effect, HB_UnusedRun::Effect::kMarksFirstRow);
    // The idle function takes the circuit's record of the module, which is found by comparing
    // module pointers.
    const circuitModule* record = nullptr;
    for (int32_t r = 0; r < rig.circuit->getRecordCount(); ++r)
        if (rig.circuit->getRecord(r)->module == math) record = rig.circuit->getRecord(r);
    ASSERT_NE(record, nullptr);
    const int32_t n = math->getFirstModulationOutput();
    // Copies the bytes of both voices' memory, so a call for one voice that touches the other
    // one's state is noticed too.
    const auto memory = [&]
    {
        std::vector<uint8_t> bytes;
        for (int32_t v = 0; v < 2; ++v)
        {
            const auto* p = static_cast<const uint8_t*>(math->getSlotVoiceData(v));
            bytes.insert(bytes.end(), p, p + math->getVoiceDataSize());
        }
        return bytes;
    };
    for (int32_t voice = 0; voice < 2; ++voice)
    {
        SCOPED_TRACE(voice);
        globalData* g = rig.voiceData(voice);
        // Set to 1 first, because an entry that was already 0 could not show that the call clears
        // it.
        g->gateFlags[n] = 1;
        const std::vector<float> row(g->modSignals[n], g->modSignals[n] + 16);
        const float shown = g->modValues[n];
        const std::vector<uint8_t> before = memory();
        // Nothing is rendered between the copies and the checks, so whatever differs was changed
        // by this call.
        unused.idle(*record, *g);
        EXPECT_EQ(g->gateFlags[n], 0);
        EXPECT_EQ(0, std::memcmp(row.data(), g->modSignals[n], sizeof(float) * 16));
        // Comparing bits also tells 0 from -0 and lets a NaN equal itself, which a float
        // comparison would not.
        EXPECT_EQ(std::bit_cast<uint32_t>(shown), std::bit_cast<uint32_t>(g->modValues[n]));
        EXPECT_EQ(before, memory());
    }
}

TEST(ModMathAudioPath, TheFirstRenderAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "no allocation counting in this build";
    MathRig rig;
    rig.inputs(K::kKindGate, MathRig::kNone);
    rig.set(MM::kParamMode, QM::kDelay);
    rig.set(MM::kParamX, 100.f);
    rig.noteOn(60);
    // Counting starts after the setup and the note, so only the render is measured.
    AllocationCounter::start();
    rig.render();
    EXPECT_EQ(AllocationCounter::stop(), 0) << "the delay line exists before rendering";
}

TEST(ModMathDescription, ListAndSourceKind)
{
    MathRig rig;
    const HB_Name32* names = nullptr;
    // Asserted rather than expected, because the next line reads entry 14, the last of the 15.
    ASSERT_EQ(rig.maths[0]->getOptionNames(MM::kParamMode, &names), 15);
    EXPECT_STREQ(names[14], "Trigger Chance");
    HB_ModSourceName label{};
    rig.maths[0]->getModulationSourceLabel(0, &label);
    // The label is the part of the module's name after the colon: "MMath1: ModMath 1" gives
    // "ModMath 1".
    EXPECT_STREQ(label.label, "ModMath 1");
    EXPECT_EQ(label.flags, 0xA0003u);
}

} // namespace
