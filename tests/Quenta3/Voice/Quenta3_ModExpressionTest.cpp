#include "Voice/Quenta3_ModExpressionHelper.h"

#include "Core/Log/HB_SystemInfo.h"
#include "Core/Params/HB_Types.h"
#include "Engine/Quenta3_EngineTestRig.h"
#include "ExpressionTestEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

namespace
{

using namespace expressiontest;

// Modulation rows, the core's control settings and preferences under the test's control.
class ProductEngine : public ExpressionEngine
{
  public:
    explicit ProductEngine(bool withCore = true)
    {
        if (!withCore) return;
        for (const char* name : {"bCA", "bCB", "bCC", "bCD"})
            addCore(name, 0.f);
        addCore("MPE_Tgt", 1.f);
    }
};

// The timbre target's plain arithmetic, one value at a time: the smoothing of the per-note part
// (doubled for a bipolar timbre), restarted by a rising gate, then the soft limit.
struct PlainTimbre
{
    float state = 0.f;
    bool previousGate = false;

    float next(float channelWide, float value, bool gateOn, float coefficient, float low, bool bipolar)
    {
        const float inverse = 1.f / (1.f + coefficient);
        float d = value - channelWide;
        if (bipolar) d *= 2.f;
        if (gateOn && !previousGate) state = d;
        previousGate = gateOn;
        const float y = (coefficient * d + state) * inverse;
        state = 2.f * y - state;
        return softLimit(channelWide + y, low);
    }
    static float softLimit(float x, float low)
    {
        if (x > 1.f) return 1.f + (x - 1.f) * 0.2f;
        if (x < low) return low + (x - low) * 0.2f;
        return x;
    }
};

class Quenta3ModExpression : public ::testing::Test
{
  protected:
    explicit Quenta3ModExpression(bool withCore = true) : engine(withCore)
    {
        engine.globals.sampleRate = 48000.f;
        helper = std::make_unique<Quenta3_ModExpressionHelper>(&engine, "ModX: ModX");
        helper->registerProductExpressions();
        helper->init();
    }

    bool send(int32_t type, int32_t key, int32_t channel, double value, float field1 = 0.f)
    {
        HB_MidiEvent e;
        e.type = type;
        e.key = key;
        e.channel = channel;
        e.field1 = field1;
        e.value = value;
        return helper->handleExpressionEvent(e);
    }
    // The value expression index holds for key 60 on channel 1.
    double stored(int32_t index)
    {
        return helper->getExpression(index).handler.findValue(60, 1, -1, engine.globals.totalTicks);
    }
    // One call of a voice, through the function the engine calls.
    void run(int32_t voice = 0, int32_t start = 0, int32_t count = 4)
    {
        circuitModule record{};
        record.module = helper.get();
        record.voice = static_cast<uint8_t>(voice);
        helper->getProcessFunction (&engine.globals)(&start, &count, &record, &engine.globals);
    }
    void startNote(int32_t voice = 0) { helper->handleGateChange({voice, 1, 60, 1, -1}, &engine.globals); }

    ProductEngine engine;
    std::unique_ptr<Quenta3_ModExpressionHelper> helper;
};

TEST_F(Quenta3ModExpression, RegistersSeventeenExpressionsInOrder)
{
    struct Case
    {
        const char* source;
        int32_t type;
        bool hold;
        double scale;
    };
    const Case cases[] = {
        {"KeyFollow", 28, true, static_cast<double>(1.f / 60.f)},
        {"CtrlA", 30, false, 1.0},
        {"CtrlB", 30, false, 1.0},
        {"CtrlC", 30, false, 1.0},
        {"CtrlD", 30, false, 1.0},
        {"CtrlA", 32, false, 1.0},
        {"CtrlB", 29, false, 1.0},
        {"CtrlC", 33, false, 1.0},
        {"CtrlD", 34, false, 1.0},
        {"ModWhl", 35, false, 1.0},
        {"PitchW", 36, false, 1.0},
        {"KeyFollow", 37, true, 1.0},
        {"CtrlA", 39, true, 1.0},
        {"CtrlB", 39, true, 1.0},
        {"CtrlC", 39, true, 1.0},
        {"CtrlD", 39, true, 1.0},
        {"Pressure", 38, true, 1.0},
    };
    ASSERT_EQ(helper->getNumExpressions(), 17);
    for (int32_t i = 0; i < 17; ++i)
    {
        SCOPED_TRACE(i);
        const auto& e = helper->getExpression(i);
        EXPECT_STREQ(e.sourceName, cases[i].source);
        EXPECT_EQ(e.type, cases[i].type);
        EXPECT_EQ(e.holdAfterRelease, cases[i].hold);
        EXPECT_EQ(e.scale, cases[i].scale);
        EXPECT_EQ(e.sourceIndex, engine.sources[cases[i].source]);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(helper->getExpression(0).scale), 0.016666668f);
    EXPECT_EQ(helper->getGateSource(), kGate);
}

TEST_F(Quenta3ModExpression, BrightnessGoesToTheTimbreTargetOnly)
{
    engine.setCore("MPE_Tgt", 2.f);
    EXPECT_TRUE(send(30, 60, 1, 0.4));
    EXPECT_DOUBLE_EQ(stored(2), 0.4); // CtrlB's brightness expression
    EXPECT_DOUBLE_EQ(stored(1), 0.0);
    engine.setCore("MPE_Tgt", 0.f);
    EXPECT_TRUE(send(30, 60, 1, 0.9)); // swallowed
    EXPECT_DOUBLE_EQ(stored(2), 0.4);
}

TEST_F(Quenta3ModExpression, PerNoteControlIndexPicksTheControl)
{
    struct Case
    {
        float index;
        bool taken;
        int32_t expression; // the type-39 expression that gets it
    };
    const Case cases[] = {{2.f, true, 14},   {1.7f, true, 13},
                          {0.f, true, 12},   {4.f, false, -1},
                          {-1.f, false, -1}, {std::numeric_limits<float>::quiet_NaN(), false, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        for (int32_t i = 12; i <= 15; ++i)
            helper->getExpression(i).handler.reset();
        EXPECT_EQ(send(39, 60, 1, 0.6, c.index), c.taken);
        for (int32_t i = 12; i <= 15; ++i)
            EXPECT_DOUBLE_EQ(stored(i), i == c.expression ? 0.6 : 0.0) << i;
    }
}

TEST_F(Quenta3ModExpression, TuningScalesWithTheBendRangePreference)
{
    struct Case
    {
        bool present;
        int32_t range;
        double expected; // key-follow units for 12 semitones
    };
    const Case cases[] = {
        {false, 0, 12.0}, {true, 24, 6.0}, {true, 96, 24.0}, {true, 0, 12.0}, {true, -3, 12.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        engine.preferences.erase("MPE Pitch Bend Range");
        if (c.present) engine.preferences["MPE Pitch Bend Range"] = c.range;
        send(28, 60, 1, 12.0);
        EXPECT_NEAR(stored(0), c.expected / 60.0, 1e-6);
    }
}

TEST_F(Quenta3ModExpression, BipolarControlBCentresExpressionAndSoftLimits)
{
    engine.setCore("bCB", 1.f);
    send(29, 60, 1, 1.5);
    EXPECT_DOUBLE_EQ(stored(6), 1.0);
    engine.setCore("bCB", 0.f);
    send(29, 60, 1, 1.5);
    EXPECT_DOUBLE_EQ(stored(6), 1.5);
    startNote();
    engine.fill(kCtrlB, 0.2f);
    run();
    EXPECT_FLOAT_EQ(engine.row(kCtrlB)[0], 1.f + 0.7f * 0.2f);
}

TEST_F(Quenta3ModExpression, SoftLimitsFollowEachControlsPolarity)
{
    engine.setCore("bCC", 1.f);
    engine.fill(kCtrlC, -1.5f);
    engine.fill(kCtrlD, -0.5f);
    run();
    EXPECT_FLOAT_EQ(engine.row(kCtrlC)[3], -1.1f);
    EXPECT_FLOAT_EQ(engine.row(kCtrlD)[3], -0.1f);
}

// Every value of a row that is not the timbre target takes the soft limit's exact arithmetic,
// whichever of the row's values lie beyond the range.
TEST_F(Quenta3ModExpression, SoftLimitKeepsItsArithmeticForEveryValueOfARow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float row[16] = {1.5f, 0.3f, -0.7f, -1.75f,  1.f,      -1.f,  0.f,    -0.f,
                           nan,  inf,  -inf,  1.0001f, -1.0001f, 3.25f, 0.999f, -2.5f};
    engine.setCore("bCC", 1.f);
    std::memcpy(engine.row(kCtrlC), row, sizeof(row));
    std::memcpy(engine.row(kCtrlD), row, sizeof(row));
    run();
    for (int32_t j = 0; j < 16; ++j)
    {
        const float x = row[j];
        for (const auto& [control, low] : {std::pair{kCtrlC, -1.f}, std::pair{kCtrlD, 0.f}})
        {
            float expected = x;
            if (x > 1.f)
                expected = 1.f + (x - 1.f) * 0.2f;
            else if (x < low)
                expected = low + (x - low) * 0.2f;
            uint32_t want = 0;
            uint32_t got = 0;
            std::memcpy(&want, &expected, 4);
            std::memcpy(&got, &engine.row(control)[j], 4);
            EXPECT_EQ(got, want) << "value " << j << " of row " << control;
        }
    }
}

// A row that the soft limit leaves as it is is not rewritten; one value beyond the range, wherever
// it lies in the row, still takes the soft limit, and only that value changes.
TEST_F(Quenta3ModExpression, OneValueBeyondTheRangeIsLimitedWhereverItLies)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inRange[16] = {0.f,  -0.f, 0.5f,  1.f, nan, 0.25f, 0.999f, 0.f,
                               0.1f, 0.f,  0.75f, 1.f, 0.f, 0.3f,  -0.f,   0.6f};
    struct Beyond
    {
        float value;
        float expected; // with the low limit 0
    };
    const Beyond beyond[] = {{1.5f, 1.1f}, {-0.5f, -0.1f}};
    for (const Beyond& b : beyond)
        for (int32_t at = -1; at < 16; ++at) // -1: the whole row in range
        {
            SCOPED_TRACE(testing::Message() << b.value << " at " << at);
            float row[16];
            std::memcpy(row, inRange, sizeof(row));
            if (at >= 0) row[at] = b.value;
            std::memcpy(engine.row(kCtrlD), row, sizeof(row));
            run();
            for (int32_t j = 0; j < 16; ++j)
                EXPECT_EQ(std::bit_cast<uint32_t>(engine.row(kCtrlD)[j]),
                          std::bit_cast<uint32_t>(j == at ? b.expected : row[j]))
                    << "value " << j;
        }
}

TEST_F(Quenta3ModExpression, SmoothingCutoffFollowsTheMode)
{
    struct Case
    {
        int32_t mode;
        float constant;
    };
    const Case cases[] = {{0, 2199.115f}, {1, 314.15927f}, {2, 94.24778f}, {-1, 2199.115f}, {7, 2199.115f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_FLOAT_EQ(Quenta3_ModExpressionHelper::cutoffConstant(c.mode), c.constant);
        engine.globals.midiSmoothing = c.mode;
        run(5);
        EXPECT_FLOAT_EQ(helper->getCoefficient(31), std::tan(c.constant / 48000.f));
    }
    engine.globals.sampleRate = 96000.f;
    run(5);
    EXPECT_FLOAT_EQ(helper->getCoefficient(0), std::tan(2199.115f / 96000.f));
}

TEST_F(Quenta3ModExpression, TimbreIsSmoothedUnlessTheGateRises)
{
    engine.globals.midiSmoothing = 2;
    startNote();
    engine.fill(kCtrlA, 0.1f); // channel-wide part
    send(30, 60, 1, 0.4);
    run();
    const float* a = engine.row(kCtrlA);
    EXPECT_GT(a[0], 0.1f);
    EXPECT_LT(a[0], 0.2f);
    for (int32_t j = 1; j < 16; ++j)
        EXPECT_GT(a[j], a[j - 1]) << j; // rising towards 0.5
    EXPECT_LT(a[15], 0.5f);

    // a rising gate starts the smoothing at the new note's offset
    engine.fill(kCtrlA, 0.1f);
    engine.fill(kGate, 1.f);
    startNote();
    run();
    for (int32_t j = 0; j < 16; ++j)
        EXPECT_NEAR(a[j], 0.5f, 1e-5f) << j;
}

// A call whose smoothing rests notes the gate where its span ends: a gate that fell within it
// and opens at the next call's start restarts the smoothing at the note's offset.
TEST_F(Quenta3ModExpression, ACallAtRestNotesTheGateWhereItsSpanEnds)
{
    startNote();
    engine.fill(kCtrlA, 0.1f);
    engine.fill(kGate, 1.f);
    std::fill_n(engine.row(kGate) + 8, 8, 0.f);
    run(); // nothing per-note: the smoothing rests
    engine.fill(kCtrlA, 0.1f);
    engine.fill(kGate, 1.f);
    send(30, 60, 1, 0.4);
    run();
    const float* a = engine.row(kCtrlA);
    for (int32_t j = 0; j < 16; ++j)
        EXPECT_NEAR(a[j], 0.5f, 1e-5f) << j;
}

// The timbre target's values against the smoothing's plain arithmetic, value by value and bit for
// bit, over a note's life: channel-wide values with -0 and values past both limits, no per-note
// part (the smoothing at rest), a per-note part with gate edges inside a call, and its decay back
// to rest.
TEST_F(Quenta3ModExpression, SmoothedTimbreIsThePlainArithmeticBitForBit)
{
    struct Phase
    {
        double perNote;
        int32_t calls;
        bool gateEdges; // the gate falls and rises inside each call
    };
    const Phase phases[] = {
        {0.0, 3, false}, {0.4, 5, true}, {0.0, 500, false}, {-0.25, 2, false}, {0.0, 500, true}};
    const float channelWide[16] = {-0.f,  0.f,   0.1f, 1.5f, -0.3f, 0.999f, 2.f,   -0.f,
                                   0.25f, -1.5f, 0.f,  0.7f, 1.f,   -0.f,   0.05f, 0.5f};
    engine.preferences["MPE Timbre Polarity"] = 1; // the per-note part doubled
    engine.setCore("bCA", 1.f);                    // low limit -1
    engine.fill(kGate, 1.f);
    startNote();
    float state = 0.f;
    bool previousGate = false;
    for (const Phase& phase : phases)
        for (int32_t call = 0; call < phase.calls; ++call)
        {
            SCOPED_TRACE(testing::Message() << "per-note " << phase.perNote << ", call " << call);
            send(30, 60, 1, phase.perNote);
            float gate[16];
            for (int32_t j = 0; j < 16; ++j)
                gate[j] = phase.gateEdges && (j == 3 || j == 4 || j == 11) ? 0.f : 1.f;
            std::memcpy(engine.row(kGate), gate, sizeof(gate));
            std::memcpy(engine.row(kCtrlA), channelWide, sizeof(channelWide));
            run();
            const float c = helper->getCoefficient(0);
            const float inverse = 1.f / (1.f + c);
            const float v = static_cast<float>(phase.perNote);
            for (int32_t j = 0; j < 16; ++j)
            {
                const float value = phase.perNote != 0.0 ? channelWide[j] + v : channelWide[j];
                const float d = (value - channelWide[j]) * 2.f;
                const bool on = gate[j] > 0.5f;
                if (on && !previousGate) state = d;
                previousGate = on;
                const float y = (c * d + state) * inverse;
                state = 2.f * y - state;
                float expected = channelWide[j] + y;
                if (expected > 1.f)
                    expected = 1.f + (expected - 1.f) * 0.2f;
                else if (expected < -1.f)
                    expected = -1.f + (expected + 1.f) * 0.2f;
                ASSERT_EQ(std::bit_cast<uint32_t>(engine.row(kCtrlA)[j]), std::bit_cast<uint32_t>(expected))
                    << "value " << j;
            }
            ASSERT_EQ(std::bit_cast<uint32_t>(helper->getSmoothingState(0)), std::bit_cast<uint32_t>(state));
            engine.globals.totalTicks += 4;
        }
    EXPECT_EQ(std::bit_cast<uint32_t>(state), 0u); // the decays came to rest
}

// A voice to which the expressions give nothing reads its timbre target's channel-wide values in
// place of a copy. Over calls with no event, a per-note value, a restarted note whose old value is
// purged (its smoothing decaying with the gate closed, then restarted as it opens), every control's
// values are the plain arithmetic bit for bit, for channel-wide rows with -0, values beyond both
// limits, values that are not finite (which leave the smoothing resting no more) and denormals,
// with denormals kept and flushed (which the resting smoothing's +0 then turns into +0).
TEST_F(Quenta3ModExpression, AVoiceWithoutExpressionsGetsThePlainArithmeticBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float channelWide[16];
        int32_t restingCalls = 0; // calls of +0 first: the values reach a smoothing at rest
    };
    const Case cases[] = {
        {"in range",
         {0.f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f}},
        {"with -0", {-0.f, 0.f, -0.f, 0.3f, 0.f, 0.f, 0.f, -0.f, 0.5f, 0.f, 0.f, 0.f, -0.f, 0.f, 0.f, -0.f}},
        {"beyond",
         {1.5f, -1.5f, 0.f, 2.f, -0.3f, 0.9f, 1.01f, -2.f, 0.f, 0.f, 0.f, 0.f, 3.f, 0.f, 0.f, -0.5f}},
        {"infinite", {0.f, 0.f, inf, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, -inf, 0.f, 0.f, 0.f, 0.f, 0.f}},
        {"not a number", {0.f, 0.f, 0.f, 0.f, 0.f, nan, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f}},
        {"infinite at rest",
         {0.f, 0.f, 0.f, inf, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f},
         2},
        {"denormal", {0.f, 1e-40f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, -1e-40f, 0.f, 0.f}},
    };
    enum Start
    {
        kGoOn,
        kSend,    // a per-note timbre value before each call
        kRestart, // the note starts again: its old value is purged
    };
    struct Phase
    {
        Start start;
        double perNote;
        int32_t calls;
        bool gate;
    };
    const Phase phases[] = {{kGoOn, 0.0, 3, true},
                            {kSend, 0.4, 2, true},
                            {kGoOn, 0.4, 20, true},
                            {kRestart, 0.0, 400, false},
                            {kGoOn, 0.0, 3, true}};
    struct KeptCsr
    {
        const unsigned int saved = _mm_getcsr();
        ~KeptCsr() { _mm_setcsr(saved); }
    } csr;
    for (const unsigned int flush : {0u, 0x8040u}) // FTZ and DAZ, as the render sets them
        for (const Case& c : cases)
        {
            _mm_setcsr(csr.saved | flush);
            SCOPED_TRACE(testing::Message() << c.name << ", flush " << flush);
            engine.globals.totalTicks = 0;
            helper = std::make_unique<Quenta3_ModExpressionHelper>(&engine, "ModX: ModX");
            helper->registerProductExpressions();
            helper->init();
            engine.setCore("bCB", 1.f); // CtrlB's low limit -1
            startNote();
            PlainTimbre timbre;
            int32_t made = 0;
            for (const Phase& phase : phases)
            {
                if (phase.start == kRestart)
                {
                    startNote();
                    timbre.previousGate = false;
                }
                for (int32_t call = 0; call < phase.calls; ++call)
                {
                    SCOPED_TRACE(testing::Message() << "per-note " << phase.perNote << ", call " << call);
                    if (phase.start == kSend) send(30, 60, 1, phase.perNote);
                    const float zeros[16] = {};
                    const float* channelWide = made++ < c.restingCalls ? zeros : c.channelWide;
                    for (int32_t row = kCtrlA; row <= kCtrlD; ++row)
                        std::memcpy(engine.row(row), channelWide, sizeof(zeros));
                    engine.fill(kGate, phase.gate ? 1.f : 0.f);
                    run();
                    const float v = static_cast<float>(phase.perNote);
                    for (int32_t j = 0; j < 16; ++j)
                    {
                        const float cw = channelWide[j];
                        const float expected = timbre.next(cw, phase.perNote != 0.0 ? cw + v : cw, phase.gate,
                                                           helper->getCoefficient(0), 0.f, false);
                        ASSERT_EQ(std::bit_cast<uint32_t>(engine.row(kCtrlA)[j]),
                                  std::bit_cast<uint32_t>(expected))
                            << "value " << j;
                        for (const auto& [row, low] : {std::pair{kCtrlB, -1.f}, std::pair{kCtrlC, 0.f}})
                            ASSERT_EQ(std::bit_cast<uint32_t>(engine.row(row)[j]),
                                      std::bit_cast<uint32_t>(PlainTimbre::softLimit(cw, low)))
                                << "value " << j << " of row " << row;
                    }
                    engine.globals.totalTicks += 4;
                }
            }
        }
}

TEST_F(Quenta3ModExpression, BipolarTimbreDoublesThePerNotePart)
{
    engine.preferences["MPE Timbre Polarity"] = 1;
    engine.fill(kGate, 1.f);
    startNote();
    send(30, 60, 1, 0.2);
    run();
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 0.4f);
}

// The polarity preference and the core settings are read once per sub-block: a change reaches the
// voices at the next sub-block, not within the one that has already begun; so it does where the
// engine counts its preferences' changes and the helper looks the preference up only when they move.
class Quenta3ModExpressionPolarity : public Quenta3ModExpression, public ::testing::WithParamInterface<bool>
{
};

TEST_P(Quenta3ModExpressionPolarity, TheTimbrePolarityIsReadOncePerBlock)
{
    if (GetParam()) engine.preferenceChanges = 1;
    engine.fill(kGate, 1.f);
    startNote();
    send(30, 60, 1, 0.2);
    run();
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 0.2f);
    engine.setPreference("MPE Timbre Polarity", 1);
    engine.fill(kCtrlA, 0.f); // the row the voice adds its per-note part to
    run(1);                   // another voice of the same block
    engine.fill(kCtrlA, 0.f);
    run();
    EXPECT_NEAR(engine.row(kCtrlA)[0], 0.2f, 1e-5f); // still unipolar within this block
    engine.globals.totalTicks += 4;
    engine.fill(kCtrlA, 0.f);
    run();
    EXPECT_GT(engine.row(kCtrlA)[0], 0.2f + 1e-3f); // the next block smooths towards 0.4
}

INSTANTIATE_TEST_SUITE_P(Counted, Quenta3ModExpressionPolarity, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("ChangesCounted") : std::string("NotCounted"); });

TEST_F(Quenta3ModExpression, CoreSettingsReachTheVoicesAtTheNextSubBlock)
{
    engine.fill(kCtrlD, -0.5f);
    run();
    EXPECT_FLOAT_EQ(engine.row(kCtrlD)[3], -0.1f);
    engine.setCore("bCD", 1.f);
    engine.fill(kCtrlD, -0.5f);
    run(1); // another voice of the same sub-block: still unipolar
    EXPECT_FLOAT_EQ(engine.row(kCtrlD)[3], -0.1f);
    engine.globals.totalTicks += 4;
    engine.fill(kCtrlD, -0.5f);
    run(1);
    EXPECT_FLOAT_EQ(engine.row(kCtrlD)[3], -0.5f);
    helper->activate(); // a new time base reads them again, whatever its first tick
    engine.setCore("bCD", 0.f);
    engine.fill(kCtrlD, -0.5f);
    run(1);
    EXPECT_FLOAT_EQ(engine.row(kCtrlD)[3], -0.1f);
}

TEST_F(Quenta3ModExpression, NoTargetSettingSmoothsTheFirstControl)
{
    engine.setCore("MPE_Tgt", 0.f);
    engine.fill(kGate, 1.f);
    startNote();
    helper->getExpression(5).handler.update(60, 1, -1, 0, 0.3); // CtrlA's type-32 value
    engine.fill(kGate, 0.f);                                    // no edge: smoothing from 0
    run();
    EXPECT_LT(engine.row(kCtrlA)[0], 0.3f);
}

TEST_F(Quenta3ModExpression, ResetClearsSmoothingAndRecomputesCoefficients)
{
    engine.globals.midiSmoothing = 1;
    startNote();
    send(30, 60, 1, 0.4);
    run();
    EXPECT_NE(helper->getSmoothingState(0), 0.f);
    helper->activate();
    EXPECT_EQ(helper->getSmoothingState(0), 0.f);
    EXPECT_EQ(helper->getExpression(1).handler.getCount(), 0);
    run();
    EXPECT_FLOAT_EQ(helper->getCoefficient(0), std::tan(314.15927f / 48000.f));
}

TEST_F(Quenta3ModExpression, VoicesBeyondTheTablesAreLeftAlone)
{
    engine.fill(kCtrlA, 3.f);
    send(30, -1, -1, 0.4);
    run(32);
    run(200);
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 3.f);
}

// One voice's helper on its own engine, its rows written afresh from channelWide before each call
// as the voice circuit writes them.
struct KeptCallRig
{
    KeptCallRig()
    {
        engine.globals.sampleRate = 48000.f;
        helper = std::make_unique<Quenta3_ModExpressionHelper>(&engine, "ModX: ModX");
        helper->registerProductExpressions();
        helper->init();
        engine.setCore("bCB", 1.f); // CtrlB's low limit -1
        engine.fill(kGate, 1.f);
        helper->handleGateChange({0, 1, 60, 1, -1}, &engine.globals);
        const float rows[4] = {0.3f, -0.5f, 0.7f, 0.f};
        for (int32_t k = 0; k < 4; ++k)
            std::fill_n(channelWide[k], 16, rows[k]);
        channelWide[3][3] = -0.f; // a non-target control keeps a -0
    }
    void run()
    {
        for (int32_t k = 0; k < 4; ++k)
            std::copy_n(channelWide[k], 16, row(kCtrlA + k));
        circuitModule record{};
        int32_t from = start, ticks = count;
        helper->process(&from, &ticks, &record, &engine.globals);
        engine.globals.totalTicks += 4;
    }

    ProductEngine engine;
    std::unique_ptr<Quenta3_ModExpressionHelper> helper;
    // the rows the calls are given
    float* row(int32_t r) { return engine.globals.modSignals[r]; }

    float channelWide[4][16] = {};
    int32_t start = 0, count = 4;
    std::vector<float> elsewhere; // rows the calls may be given in place of the engine's
};

// A call that left every control row as it found it is left out while what it read stands. Each
// input changed once the calls are left out: the call that meets it is made, and it and the calls
// after give the rows and the smoothing of a helper that makes every call (its CtrlD flips between
// +0 and -0, which the limits keep, so its rows never stand as they were). On the VEX road and on
// the plain one, whose tests of the kept rows differ; with CtrlD's -0 among its +0s, and with every
// row one level, which the VEX road compares without the kept copies.
class Quenta3ModExpressionKeptCalls : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override { HB_SystemInfo::allowVexRoad(GetParam()); }
    void TearDown() override { HB_SystemInfo::allowVexRoad(true); }
};

TEST_P(Quenta3ModExpressionKeptCalls, EveryInputOfAKeptCallMakesTheCallThatMeetsItsChange)
{
    using Change = std::function<void(KeptCallRig&)>;
    struct Case
    {
        const char* name;
        Change setup, change, next; // before the first call, before call 12, before call 13
        bool leftOut;               // call 12
    };
    const Change none = [](KeptCallRig&) {};
    const Case cases[] = {
        {"nothing", none, none, none, true},
        {"a value within its limits", none, [](KeptCallRig& r) { r.channelWide[1][15] = 0.25f; }, none,
         false},
        {"a zero's sign", none, [](KeptCallRig& r) { r.channelWide[3][9] = -0.f; }, none, false},
        // then the limit's own value, which it limits again
        {"a value beyond its limit", none, [](KeptCallRig& r) { r.channelWide[2][0] = 1.5f; },
         [](KeptCallRig& r) { r.channelWide[2][0] = PlainTimbre::softLimit(1.5f, 0.f); }, false},
        {"the target's row", none, [](KeptCallRig& r) { r.channelWide[0][7] = 0.5f; }, none, false},
        {"a control's polarity", none, [](KeptCallRig& r) { r.engine.setCore("bCB", 0.f); }, none, false},
        {"the timbre target, onto a -0", none, [](KeptCallRig& r) { r.engine.setCore("MPE_Tgt", 4.f); }, none,
         false},
        // the call over the second half keeps its rows under the new polarity; the next whole call
        // meets the first half's values, which that polarity limits
        {"the span", [](KeptCallRig& r) { std::fill_n(r.channelWide[1] + 8, 8, 0.2f); },
         [](KeptCallRig& r)
         {
             r.engine.setCore("bCB", 0.f);
             r.start = r.count = 2;
         },
         [](KeptCallRig& r) { r.start = 0, r.count = 4; }, false},
        // CtrlD gone, the timbre moves from it to CtrlA, whose -0 the resting smoothing makes +0
        {"the rows at hand",
         [](KeptCallRig& r)
         {
             r.engine.setCore("MPE_Tgt", 4.f);
             r.channelWide[3][3] = 0.f;
             r.channelWide[0][2] = -0.f;
         },
         [](KeptCallRig& r) { r.engine.globals.modSignalCount = kCtrlD; }, none, false},
        // the rows given from another buffer, where one value moved while the kept place stands
        {"the rows' place", none,
         [](KeptCallRig& r)
         {
             r.elsewhere = r.engine.rows;
             r.engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(r.elsewhere.data());
             r.channelWide[1][15] = 0.25f;
         },
         none, false},
        {"a per-note value", none,
         [](KeptCallRig& r) { r.helper->getExpression(1).handler.update(60, 1, -1, 0, 0.4); }, none, false},
        // the gate's fall is noted: the next rise restarts the smoothing at the per-note value
        {"the gate falling, then rising under a per-note value", none,
         [](KeptCallRig& r) { r.engine.fill(kGate, 0.f); },
         [](KeptCallRig& r)
         {
             r.engine.fill(kGate, 1.f);
             r.helper->getExpression(1).handler.update(60, 1, -1, 0, 0.4);
         },
         true},
        // a coefficient below -1 turns the resting step's +0 into -0: the smoothing no longer rests
        {"a sample rate the smoothing cannot rest at", none,
         [](KeptCallRig& r) { r.engine.globals.sampleRate = 1000.f; }, none, false},
    };
    for (const bool levels : {false, true})
        for (const Case& c : cases)
        {
            const std::string name = std::string(c.name) + (levels ? ", every row one level" : "");
            KeptCallRig kept, made;
            for (KeptCallRig* rig : {&kept, &made})
            {
                if (levels) rig->channelWide[3][3] = 0.f;
                c.setup(*rig);
            }
            for (int32_t call = 0; call < 16; ++call)
            {
                for (KeptCallRig* rig : {&kept, &made})
                {
                    if (call == 12) c.change(*rig);
                    if (call == 13) c.next(*rig);
                }
                made.channelWide[3][5] = call % 2 ? -0.f : 0.f;
                const uint64_t before = kept.helper->getKeptCallsLeftOut();
                kept.run();
                made.run();
                for (int32_t row = kCtrlA; row <= kCtrlD; ++row)
                    for (int32_t j = 0; j < 16; ++j)
                    {
                        if (row == kCtrlD && j == 5) // where the two differ by the sign of a zero
                            ASSERT_EQ(kept.row(row)[j], made.row(row)[j]) << name << ", call " << call;
                        else
                            ASSERT_EQ(std::bit_cast<uint32_t>(kept.row(row)[j]),
                                      std::bit_cast<uint32_t>(made.row(row)[j]))
                                << name << ", call " << call << ", row " << row << ", value " << j;
                    }
                ASSERT_EQ(std::bit_cast<uint32_t>(kept.helper->getSmoothingState(0)),
                          std::bit_cast<uint32_t>(made.helper->getSmoothingState(0)))
                    << name << ", call " << call;
                const bool leftOut = kept.helper->getKeptCallsLeftOut() != before;
                if (call == 11)
                {
                    ASSERT_TRUE(leftOut) << name << ": never left out";
                }
                if (call == 12)
                {
                    EXPECT_EQ(leftOut, c.leftOut) << name;
                }
            }
            EXPECT_EQ(made.helper->getKeptCallsLeftOut(), 0u) << name;
        }
}

INSTANTIATE_TEST_SUITE_P(Roads, Quenta3ModExpressionKeptCalls, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Vex" : "Plain"; });

class Quenta3ModExpressionWithoutCore : public Quenta3ModExpression
{
  protected:
    Quenta3ModExpressionWithoutCore() : Quenta3ModExpression(false) {}
};

TEST_F(Quenta3ModExpressionWithoutCore, RunsOnlyTheFrameworkPart)
{
    EXPECT_TRUE(send(30, 60, 1, 0.4)); // swallowed without a timbre target
    EXPECT_DOUBLE_EQ(stored(1), 0.0);
    send(32, 60, 1, 1.5);
    startNote();
    engine.fill(kCtrlA, 0.2f);
    run();
    EXPECT_FLOAT_EQ(engine.row(kCtrlA)[0], 1.7f); // no soft limit
}

} // namespace

// The product engine's core settings, each changed between sub-blocks, reach what the helper
// writes: "bCA".."bCD" the floor of each control's soft limit in its row, "MPE_Tgt" the control a
// brightness event is stored for. Every combination of the floors meets every target.
TEST(Quenta3ModExpressionOnTheEngine, FollowsEachCoreSettingIntoTheControls)
{
    q3enginetest::EngineRig rig;
    rig.readyToPlay(64);
    auto* helper = dynamic_cast<Quenta3_ModExpressionHelper*>(rig.engine.findModuleByName("ModX"));
    ASSERT_NE(helper, nullptr);
    globalData& g = *rig.engine.getGlobalData();
    const char* const controls[] = {"CtrlA", "CtrlB", "CtrlC", "CtrlD"};
    const char* const floors[] = {"bCA", "bCB", "bCC", "bCD"};
    int32_t rows[4];
    for (int32_t k = 0; k < 4; ++k)
    {
        rows[k] = rig.engine.findModulationSource(controls[k]);
        ASSERT_GT(rows[k], 0) << controls[k];
    }
    for (uint32_t bipolar = 0; bipolar < 16; ++bipolar)
        for (int32_t target = 1; target <= 4; ++target)
        {
            SCOPED_TRACE(testing::Message() << "bipolar bits " << bipolar << ", target " << target);
            for (int32_t k = 0; k < 4; ++k)
                rig.set("VAzad", floors[k], static_cast<float>((bipolar >> k) & 1u));
            rig.set("VAzad", "MPE_Tgt", static_cast<float>(target));
            ++g.totalTicks; // a sub-block of its own: the settings are read again
            for (int32_t k = 0; k < 4; ++k)
                std::fill_n(g.modSignals[rows[k]], 16, -0.5f);
            int32_t start = 0, count = 4;
            circuitModule record{};
            helper->process(&start, &count, &record, &g);
            for (int32_t k = 0; k < 4; ++k)
            {
                const float low = (bipolar >> k) & 1u ? -1.f : 0.f;
                EXPECT_EQ(g.modSignals[rows[k]][15], PlainTimbre::softLimit(-0.5f, low)) << controls[k];
            }
            for (int32_t i = 1; i <= 4; ++i)
                helper->getExpression(i).handler.reset();
            HB_MidiEvent e;
            e.type = kMidiEventNoteBrightness;
            e.key = 60;
            e.channel = 1;
            e.value = 0.4;
            helper->handleExpressionEvent(e);
            for (int32_t i = 1; i <= 4; ++i) // the brightness expressions of CtrlA..CtrlD
                EXPECT_EQ(helper->getExpression(i).handler.findValue(60, 1, -1, g.totalTicks),
                          i == target ? 0.4 : 0.0)
                    << controls[i - 1];
        }
}
