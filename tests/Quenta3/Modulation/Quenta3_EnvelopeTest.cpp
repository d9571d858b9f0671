// The envelope in the framework's voice circuit: its shape measured from the control values each
// voice writes (attack, decay, sustain, release, their times), the trigger modes, the Vary
// settings, the activity entry that ends voices, and the revision conversion of "Var2Typ".

#include "Modulation/Quenta3_Envelope.h"

#include "ModulatorTestRig.h"
#include "Patch/HB_ModSourceName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>

namespace
{

using Env = Quenta3_Envelope;

struct EnvelopeRig : modrig::ModRig
{
    explicit EnvelopeRig(float rate = 48000.f)
    {
        engine.setSampleRate(rate);
        env = add(new Env(&engine, "Env1: Envelope 1"));
        engage();
        applyDefaults(env);
    }
    void set(int32_t index, float value) { setStored(env, index, value); }
    // control values until the level first reaches `level` from below (or -1)
    static int32_t firstAtOrAbove(const std::vector<float>& v, float level, int32_t from = 0)
    {
        for (size_t i = static_cast<size_t>(from); i < v.size(); ++i)
            if (v[i] >= level) return static_cast<int32_t>(i);
        return -1;
    }
    static int32_t firstBelow(const std::vector<float>& v, float level, int32_t from)
    {
        for (size_t i = static_cast<size_t>(from); i < v.size(); ++i)
            if (v[i] < level) return static_cast<int32_t>(i);
        return -1;
    }
    double controlRate() const { return engine.globals.sampleRateD / 4.0; }

    Env* env;
};

TEST(EnvelopeTimeLaw, CubicFromATenthOfAMillisecondToTwelveSeconds)
{
    EXPECT_DOUBLE_EQ(EnvelopeTiming::time(0.f), 0.0001);
    EXPECT_NEAR(EnvelopeTiming::time(100.f), 12.0, 1e-9);
    EXPECT_NEAR(EnvelopeTiming::time(50.f), 11.9999 * 0.125 + 0.0001, 1e-9);
    EXPECT_DOUBLE_EQ(EnvelopeTiming::time(-20.f), 0.0001);
    EXPECT_DOUBLE_EQ(EnvelopeTiming::time(std::nanf("")), 0.0001);
    EXPECT_TRUE(std::isfinite(EnvelopeTiming::time(INFINITY)));
}

TEST(EnvelopeShape, AttackZeroReachesNinetyFivePercentInTheFirstFrame)
{
    EnvelopeRig rig(44100.f);
    rig.set(Env::kParamAttack, 0.f);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.env, 1);
    ASSERT_EQ(v.size(), 16u);
    EXPECT_NEAR(v[0], 0.95f, 0.006f);
    EXPECT_FLOAT_EQ(v[1], 1.f); // the peak in the second frame
}

TEST(EnvelopeShape, AttackDecaySustainReleaseTimesMeasured)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 30.f);  // 0.324 s
    rig.set(Env::kParamDecay, 40.f);   // 0.768 s
    rig.set(Env::kParamSustain, 50.f); // 0.5
    rig.set(Env::kParamRelease, 30.f); // 0.324 s
    rig.noteOn(60);
    std::vector<float> v = rig.trace(0, rig.env, 1200);
    const double cr = rig.controlRate();
    // attack aims at 1.5 and stops at the peak: 1.5 (1 - (1/3)^(t/T)) = 1 at t = T
    const int32_t peak = EnvelopeRig::firstAtOrAbove(v, 1.f);
    ASSERT_GE(peak, 0);
    EXPECT_NEAR(peak / cr, EnvelopeTiming::time(30.f), 0.002);
    // decay: 0.001 of the distance to the sustain level left after the decay time
    const double t = EnvelopeTiming::time(40.f);
    const size_t atDecay = static_cast<size_t>(peak + t * cr);
    EXPECT_NEAR(v[atDecay], 0.5 + 0.5 * 0.001, 0.002);
    EXPECT_NEAR(v.back(), 0.5f, 1e-4f);
    EXPECT_EQ(rig.activity(0, rig.env), 1);

    rig.noteOff(60);
    v = rig.trace(0, rig.env, 500);
    const double release = EnvelopeTiming::time(30.f);
    const int32_t third = EnvelopeRig::firstBelow(v, 0.5f * 0.1f, 0); // one third of the decades
    EXPECT_NEAR(third / cr, release / 3.0, 0.003);
    EXPECT_LT(v.back(), Env::kReleaseFloor);
    EXPECT_EQ(rig.activity(0, rig.env), 0) << "a finished release ends the voice";
}

// A decay time changed while the stage runs sets the fall of the next call: the level's ratio
// from frame to frame, measured after each change, is 0.001 per decay time.
TEST(EnvelopeShape, DecayTimeChangedMidStageTakesEffect)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamSustain, 0.f);
    rig.set(Env::kParamDecay, 40.f);
    rig.noteOn(60);
    rig.trace(0, rig.env, 32); // past the attack
    for (float decay : {40.f, 20.f, 40.f, 30.f})
    {
        rig.set(Env::kParamDecay, decay);
        const std::vector<float> v = rig.trace(0, rig.env, 64);
        const double expected = std::pow(0.001, 1.0 / (EnvelopeTiming::time(decay) * rig.controlRate()));
        EXPECT_NEAR(double(v[40]) / double(v[39]), expected, 1e-5) << decay;
    }
}

// A held decay steps by its recursion, level = (level - sustain) c + sustain per frame in double,
// each control value that level as float, the stage's counter 4 a frame; a gate event's restart
// takes the voice back to its attack.
TEST(EnvelopeShape, HeldDecayStepsByItsRecursionAndARestartAttacksAgain)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamDecay, 40.f);
    rig.set(Env::kParamSustain, 50.f);
    rig.noteOn(60);
    rig.trace(0, rig.env, 8); // past the attack
    const Env::VoiceState start = *rig.env->getVoiceState(0);
    ASSERT_EQ(start.stage, Env::kStageDecay);
    const std::vector<float> v = rig.trace(0, rig.env, 12);
    double level = start.level;
    for (size_t k = 0; k < v.size(); ++k)
    {
        level = (level - 0.5) * start.coefficient + 0.5;
        ASSERT_EQ(v[k], static_cast<float>(level)) << k;
    }
    const Env::VoiceState& now = *rig.env->getVoiceState(0);
    EXPECT_EQ(now.level, level);
    EXPECT_EQ(now.decayCounter, start.decayCounter + 4 * static_cast<int32_t>(v.size()));
    EXPECT_EQ(now.output, v.back());

    int32_t voice = 0, state = 1;
    float value = 1.f, key = 60.f;
    rig.env->handleGateFields(&voice, &state, &value, &key, nullptr); // a gate event restarts it
    const std::vector<float> after = rig.trace(0, rig.env, 1);
    EXPECT_EQ(*std::max_element(after.begin(), after.end()), 1.f) << "the attack ran again";
}

// A module run before the envelope that writes NaN over a row of the voice's record: what the
// envelope leaves unwritten shows.
class RowPoison : public moduletest::TestModule
{
  public:
    using moduletest::TestModule::TestModule;
    void process(int32_t*, int32_t*, circuitModule*, globalData* g) noexcept override
    {
        if (g && g->modSignals && row > 0 && row < g->modSignalCount)
            std::fill_n(g->modSignals[row], 16, std::nanf(""));
    }
    int32_t row = 0;
};

struct PoisonedEnvelopeRig : modrig::ModRig
{
    PoisonedEnvelopeRig()
    {
        poison = add(new RowPoison(&engine, "Poison: Row Poison"));
        env = add(new Env(&engine, "Env1: Envelope 1"));
        engage();
        applyDefaults(env);
        poison->row = env->getFirstModulationOutput();
    }
    RowPoison* poison;
    Env* env;
};

// A voice held at its sustain level writes that level into every frame of its row up to the frame
// its gate closes in, wherever in the call that is.
TEST(EnvelopeShape, AHeldSustainWritesEveryFrameUpToItsGatesClose)
{
    for (int32_t closing = 0; closing <= 16; ++closing) // 16: the gate stays open
    {
        PoisonedEnvelopeRig rig;
        rig.setStored(rig.env, Env::kParamAttack, 0.f);
        rig.setStored(rig.env, Env::kParamDecay, 0.f);
        rig.setStored(rig.env, Env::kParamSustain, 50.f);
        rig.noteOn(60);
        rig.trace(0, rig.env, 8);
        ASSERT_EQ(rig.env->getVoiceState(0)->level, 0.5) << "the sustain level reached";
        if (closing < 16) rig.noteOff(60, 0, static_cast<uint32_t>(4 * closing));
        const std::vector<float> v = rig.trace(0, rig.env, 1);
        ASSERT_EQ(v.size(), 16u);
        for (int32_t k = 0; k < closing; ++k)
            EXPECT_EQ(v[static_cast<size_t>(k)], 0.5f)
                << "frame " << k << ", the gate closing at " << closing;
        // the release's first frame starts from the level, the frames after it fall
        for (int32_t k = closing; k < 16; ++k)
            EXPECT_TRUE(k == closing ? v[static_cast<size_t>(k)] == 0.5f : v[static_cast<size_t>(k)] < 0.5f)
                << "frame " << k << " holds " << v[static_cast<size_t>(k)] << ", the gate closing at "
                << closing;
    }
}

// The held sustain's stretch ends where the frame-by-frame tests end it: at the first frame whose
// gate is closed (at or below 0.5, or NaN) or whose trigger rises above the level (a NaN trigger
// does not), or at the stretch's end; each such frame placed at every position, from every start,
// in both halves of a step of four and in the remainder after them. A whole call's stretch from
// frame 0 holds exactly where it reaches the call's end.
struct HoldBreak
{
    const char* name;
    float gate, trig; // the frame's values
    float on;         // the trigger level
};

void PrintTo(const HoldBreak& c, std::ostream* out)
{
    *out << c.name;
}

class EnvelopeHoldStretch : public ::testing::TestWithParam<HoldBreak>
{
};

TEST_P(EnvelopeHoldStretch, EndsAtTheFrameTheFramesTestsEndAt)
{
    const HoldBreak& c = GetParam();
    const auto frameByFrame = [&](const float* gate, const float* trig, int32_t from, int32_t to)
    {
        int32_t k = from;
        while (k < to && gate[k] > 0.5f && !(trig[k] > c.on))
            ++k;
        return k;
    };
    for (int32_t at = -1; at < 16; ++at) // -1: every frame holds
        for (int32_t from = 0; from <= 16; ++from)
            for (int32_t to = 0; to <= 16; ++to)
            {
                float gate[16], trig[16];
                std::fill(std::begin(gate), std::end(gate), 1.f);
                std::fill(std::begin(trig), std::end(trig), 0.f);
                if (at >= 0)
                {
                    gate[at] = c.gate;
                    trig[at] = c.trig;
                }
                ASSERT_EQ(EnvelopeHold::stretchEnd(gate, trig, c.on, from, to),
                          frameByFrame(gate, trig, from, to))
                    << "at " << at << " from " << from << " to " << to;
                if (from == 0 && to % 4 == 0)
                {
                    ASSERT_EQ(EnvelopeHold::holdsThrough(gate, trig, c.on, to),
                              frameByFrame(gate, trig, 0, to) == to)
                        << "at " << at << " through " << to;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Frames, EnvelopeHoldStretch,
                         ::testing::Values(HoldBreak{"GateAtHalf", 0.5f, 0.f, 0.5f},
                                           HoldBreak{"GateJustAbove", 0.50000006f, 0.f, 0.5f},
                                           HoldBreak{"GateClosed", 0.f, 0.f, 0.5f},
                                           HoldBreak{"GateNaN", std::nanf(""), 0.f, 0.5f},
                                           HoldBreak{"TriggerAbove", 1.f, 0.75f, 0.5f},
                                           HoldBreak{"TriggerAtTheLevel", 1.f, 0.5f, 0.5f},
                                           HoldBreak{"TriggerNaN", 1.f, std::nanf(""), 0.5f},
                                           HoldBreak{"TriggerLevelNaN", 1.f, 0.75f, std::nanf("")},
                                           HoldBreak{"TriggerNegativeLevel", 1.f, -0.25f, -0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The rest's stamp stands for the render call of a released voice whose level fell below 0: it
// must leave the level and the output as that call leaves them, both while the level still falls
// and once it has settled where a further step no longer moves it.
TEST(EnvelopeRest, StampLeavesTheLevelAsTheReleasedRenderLeavesIt)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamRelease, 5.f);
    rig.noteOn(60);
    rig.trace(0, rig.env, 20);
    rig.noteOff(60);
    const HB_RestRun rest = rig.env->getRestRun();
    ASSERT_NE(rest.stamp, nullptr);
    int32_t falling = 0, settled = 0;
    for (int32_t b = 0; b < 400; ++b)
    {
        Env::VoiceState stamped = *rig.env->getVoiceState(0);
        const bool resting = stamped.stage == Env::kStageRelease && stamped.level < 0.0;
        circuitModule record{};
        record.module = rig.env;
        record.voiceData = &stamped;
        rest.stamp(record, rig.engine.globals);
        const double before = rig.env->getVoiceState(0)->level;
        rig.render();
        const Env::VoiceState& rendered = *rig.env->getVoiceState(0);
        if (!resting) continue;
        ASSERT_EQ(std::bit_cast<uint64_t>(stamped.level), std::bit_cast<uint64_t>(rendered.level)) << b;
        ASSERT_EQ(std::bit_cast<uint32_t>(stamped.output), std::bit_cast<uint32_t>(rendered.output)) << b;
        (rendered.level == before ? settled : falling) += 1;
    }
    EXPECT_GT(falling, 0) << "the level never fell below 0 while it moved";
    EXPECT_GT(settled, 0) << "the level never settled";
}

// A call in the held sustain takes a short road; it must write the bits and leave the voice state
// that the full call writes and leaves. Two rigs play the same notes and edits, one with the road
// and one without, from the note on through its sustain, each case moving one thing the road must
// see at block 12, to the release.
TEST(EnvelopeShape, TheHeldSustainsShortRoadWritesWhatTheFullCallWrites)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, float>> params;
        void (*at12)(EnvelopeRig&); // null: nothing moves
    };
    const Case cases[] = {
        {"sustain at the peak", {{Env::kParamSustain, 100.f}}, nullptr},
        {"sustain and velocity", {{Env::kParamSustain, 50.f}, {Env::kParamVelocity, 100.f}}, nullptr},
        // the attack's time that of the decay: its coefficient's memo holds the decay's time
        {"held at the peak by Vary 1",
         {{Env::kParamAttack, 5.f},
          {Env::kParamSustain, 100.f},
          {Env::kParamVary1Type, 2.f},
          {Env::kParamVary1Depth, 30.f}},
         nullptr},
        {"gate closing mid-call", {}, [](EnvelopeRig& rig) { rig.noteOff(60, 0, 20); }},
        {"restart by a gate event",
         {},
         [](EnvelopeRig& rig)
         {
             int32_t voice = 0, state = 1;
             float value = 1.f, key = 60.f;
             rig.env->handleGateFields(&voice, &state, &value, &key, nullptr);
         }},
        {"decay time edited", {}, [](EnvelopeRig& rig) { rig.set(Env::kParamDecay, 30.f); }},
        {"sustain edited", {}, [](EnvelopeRig& rig) { rig.set(Env::kParamSustain, 30.f); }},
        {"velocity amount edited", {}, [](EnvelopeRig& rig) { rig.set(Env::kParamVelocity, 60.f); }},
        {"one shot", {}, [](EnvelopeRig& rig) { rig.set(Env::kParamTriggerMode, 2.f); }},
        {"gain",
         {},
         [](EnvelopeRig& rig)
         {
             rig.set(Env::kParamVary2Type, 1.f);
             rig.set(Env::kParamVary2Depth, 50.f);
         }},
        {"stretch",
         {},
         [](EnvelopeRig& rig)
         {
             rig.set(Env::kParamVary2Type, 4.f);
             rig.set(Env::kParamVary2Depth, 50.f);
         }},
        {"triggered by the release",
         {},
         [](EnvelopeRig& rig) {
             rig.set(Env::kParamTriggerSource,
                     static_cast<float>(rig.engine.findModulationSource("Release")));
         }},
        {"sample rate", {}, [](EnvelopeRig& rig) { rig.engine.setSampleRate(44100.f); }},
        {"a gap in the voice's calls", {}, [](EnvelopeRig& rig) { rig.engine.globals.totalTicks += 8; }},
    };
    for (const Case& c : cases)
    {
        EnvelopeRig road, full;
        for (EnvelopeRig* rig : {&road, &full})
        {
            rig->set(Env::kParamAttack, 0.f);
            rig->set(Env::kParamDecay, 5.f);
            rig->set(Env::kParamSustain, 50.f);
            for (const auto& [index, value] : c.params)
                rig->set(index, value);
            rig->noteOn(60, 90.f);
        }
        for (int32_t block = 0; block < 40; ++block)
        {
            for (EnvelopeRig* rig : {&road, &full})
            {
                if (block == 12 && c.at12) c.at12(*rig);
                if (block == 16) rig->set(Env::kParamVary2Type, 0.f); // a gain ramps back to 1
                if (block == 30) rig->noteOff(60, 0, 36);
                Env::allowHeldSustainRoad(rig == &road);
                rig->render();
            }
            Env::allowHeldSustainRoad(true);
            const float* a = road.row(0, road.env);
            const float* b = full.row(0, full.env);
            ASSERT_TRUE(a && b);
            for (int32_t q = 0; q < 16; ++q)
                ASSERT_EQ(std::bit_cast<uint32_t>(a[q]), std::bit_cast<uint32_t>(b[q]))
                    << c.name << ", block " << block << " frame " << q;
            ASSERT_EQ(road.activity(0, road.env), full.activity(0, full.env))
                << c.name << ", block " << block;
            ASSERT_EQ(
                std::memcmp(road.env->getVoiceState(0), full.env->getVoiceState(0), sizeof(Env::VoiceState)),
                0)
                << c.name << ", block " << block;
        }
    }
}

// A call over the later ticks of a sub-block writes those ticks' frames alone, with the values that
// follow from the voice's state: in the attack (the stage machine) and in the held sustain (its
// short road), as a row the circuit filled before holds them.
TEST(EnvelopeShape, ACallOverLaterTicksWritesTheirFramesAlone)
{
    constexpr float kBefore = -7.f;      // what the row held before the call
    for (const int32_t blocks : {1, 40}) // in the attack, in the held sustain
        for (const int32_t start : {1, 2, 3})
        {
            EnvelopeRig rig;
            rig.set(Env::kParamAttack, blocks > 1 ? 0.f : 30.f);
            rig.set(Env::kParamDecay, 5.f);
            rig.set(Env::kParamSustain, 50.f);
            rig.noteOn(60);
            for (int32_t b = 0; b < blocks; ++b)
                rig.render();
            const Env::VoiceState before = *rig.env->getVoiceState(0);
            globalData& g = *rig.voiceData(0);
            float* row = g.modSignals[rig.env->getFirstModulationOutput()];
            const std::vector<float> last(row, row + 16);
            std::fill_n(row, 16, kBefore);
            circuitModule record{};
            record.module = rig.env;
            record.voiceData = rig.env->getVoiceState(0);
            record.dataBlock = rig.env->params();
            int32_t from = start, count = 4 - start;
            g.totalTicks += 4;
            Env::renderVoice(&from, &count, &record, &g);
            const std::string at = std::to_string(blocks) + " blocks, start " + std::to_string(start);
            const float level = static_cast<float>(before.level);
            for (int32_t q = 0; q < 16; ++q)
                if (q < 4 * start)
                    ASSERT_EQ(row[q], kBefore) << at << ", frame " << q;
                else if (blocks > 1) // held: the sustain's level
                    ASSERT_EQ(row[q], level) << at << ", frame " << q;
                else // rising from where the latest call left it
                    ASSERT_GT(row[q], q == 4 * start ? last[15] : row[q - 1]) << at << ", frame " << q;
        }
}

TEST(EnvelopeShape, SustainHundredHoldsThePeak)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamDecay, 10.f);
    rig.set(Env::kParamSustain, 100.f);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.env, 50);
    for (size_t i = 2; i < v.size(); ++i)
        ASSERT_FLOAT_EQ(v[i], 1.f) << i;
}

TEST(EnvelopeShape, VelocityScalesPeakAndSustain)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamDecay, 1.f);
    rig.set(Env::kParamSustain, 50.f);
    rig.set(Env::kParamVelocity, 100.f);
    rig.noteOn(60, 63.5f);
    const std::vector<float> v = rig.trace(0, rig.env, 40);
    const float velocity = rig.voiceData(0)->modSignals[rig.kindIndex(modrig::Circuit::kKindVelocity)][0];
    EXPECT_NEAR(*std::max_element(v.begin(), v.end()), velocity, 1e-5f);
    EXPECT_NEAR(v.back(), 0.5f * velocity, 1e-4f);
}

TEST(EnvelopeTrigger, OneShotReleasesByItselfWithTheKeyHeld)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamDecay, 5.f);
    rig.set(Env::kParamSustain, 50.f);
    rig.set(Env::kParamRelease, 5.f);
    rig.set(Env::kParamTriggerMode, Env::kTriggerOneShot);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.env, 200);
    EXPECT_LT(v.back(), Env::kReleaseFloor);
    EXPECT_EQ(rig.activity(0, rig.env), 1) << "the voice ends only once the gate is closed";
    rig.noteOff(60);
    rig.render();
    EXPECT_EQ(rig.activity(0, rig.env), 0);
}

TEST(EnvelopeTrigger, ReleaseSourceStartsTheAttackAtTheKeyRelease)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamDecay, 5.f);
    rig.set(Env::kParamSustain, 50.f);
    rig.set(Env::kParamRelease, 5.f);
    rig.set(Env::kParamTriggerSource, static_cast<float>(rig.kindIndex(modrig::Circuit::kKindRelease)));
    rig.noteOn(60);
    std::vector<float> v = rig.trace(0, rig.env, 20);
    EXPECT_LT(*std::max_element(v.begin(), v.end()), 1e-3f) << "silent while the key is held";
    rig.noteOff(60);
    v = rig.trace(0, rig.env, 200);
    EXPECT_GT(*std::max_element(v.begin(), v.end()), 0.99f) << "fires on the release";
    EXPECT_LT(v.back(), Env::kReleaseFloor) << "then runs as a one-shot";
}

TEST(EnvelopeVary, DelayHundredStartsTheAttackAfterFiveSeconds)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamVary1Type, Env::kVary1Delay);
    rig.set(Env::kParamVary1Depth, 100.f);
    rig.noteOn(60);
    const int32_t blocks = static_cast<int32_t>(5.2 * 48000 / 64);
    const std::vector<float> v = rig.trace(0, rig.env, blocks);
    const int32_t start = EnvelopeRig::firstAtOrAbove(v, 0.5f);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(start / rig.controlRate(), 5.0, 0.01);
}

TEST(EnvelopeVary, HoldInitAndOvershootShapeTheAttack)
{
    struct Case
    {
        int32_t type;
        float depth;
        float firstValue; // the first control value (attack 0: 0.95 of the way from the start)
        float peak;
        double peakSeconds; // how long the peak lasts before the decay
    };
    const Case cases[] = {
        {Env::kVary1None, 0.f, 0.899f, 1.f, 0.0},
        {Env::kVary1Hold, 10.f, 0.899f, 1.f, 0.5}, // 10 % of 5 s
        {Env::kVary1Init, 50.f, 1.f, 1.f, 0.0},    // from 0.5 the first step passes the peak
        {Env::kVary1Overshoot, 50.f, 1.349f, 1.5f, 0.0},
    };
    for (const Case& c : cases)
    {
        EnvelopeRig rig;
        rig.set(Env::kParamAttack, 0.f);
        rig.set(Env::kParamDecay, 20.f);
        rig.set(Env::kParamSustain, 0.f);
        rig.set(Env::kParamVary1Type, static_cast<float>(c.type));
        rig.set(Env::kParamVary1Depth, c.depth);
        rig.noteOn(60);
        const std::vector<float> v = rig.trace(0, rig.env, 600);
        EXPECT_NEAR(v[0], c.firstValue, 0.002f) << c.type;
        EXPECT_NEAR(*std::max_element(v.begin(), v.end()), c.peak, 1e-5f) << c.type;
        int32_t atPeak = 0;
        for (float x : v)
            atPeak += std::fabs(x - c.peak) < 1e-6f ? 1 : 0;
        EXPECT_NEAR(atPeak / rig.controlRate(), c.peakSeconds, 0.002) << c.type;
    }
}

TEST(EnvelopeVary, StretchMinusHundredMakesTimesEightTimesShorter)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 50.f);
    rig.set(Env::kParamVary2Type, Env::kVary2Stretch);
    rig.set(Env::kParamVary2Depth, -100.f);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.env, 200);
    const int32_t peak = EnvelopeRig::firstAtOrAbove(v, 1.f);
    EXPECT_NEAR(peak / rig.controlRate(), EnvelopeTiming::time(50.f) / 8.0, 0.001);
}

TEST(EnvelopeVary, GainScalesTheOutput)
{
    EnvelopeRig rig;
    rig.set(Env::kParamAttack, 0.f);
    rig.set(Env::kParamVary2Type, Env::kVary2Gain);
    rig.set(Env::kParamVary2Depth, -50.f);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.env, 4);
    EXPECT_NEAR(v.back(), -0.5f, 1e-5f);
}

TEST(EnvelopeTrigger, GateEventsMarkTheirVoiceForARestart)
{
    EnvelopeRig rig;
    for (int32_t voice : {0, 3, -1, 4, 1000})
    {
        int32_t state = 1;
        float value = 1.f, value2 = 60.f;
        rig.env->handleGateFields(&voice, &state, &value, &value2, nullptr);
    }
    for (int32_t voice = 0; voice < 4; ++voice)
        EXPECT_EQ(rig.env->getVoiceState(voice)->restart, voice == 0 || voice == 3 ? 1 : 0) << voice;
}

TEST(EnvelopeUsage, UnusedModuleWritesNothingAndReportsInactive)
{
    EnvelopeRig rig;
    rig.setUsed(rig.env, false);
    rig.noteOn(60);
    rig.render();
    const float* r = rig.row(0, rig.env);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*std::max_element(r, r + 16), 0.f);
    EXPECT_EQ(rig.activity(0, rig.env), 0);
}

TEST(EnvelopeState, OldPresetsReadVary2OneAsStretch)
{
    struct Case
    {
        int32_t revision;
        int32_t stored;
        bool converted;
    };
    const Case cases[] = {{15000, Env::kVary2Gain, true},
                          {20000, Env::kVary2Gain, true},
                          {20001, Env::kVary2Gain, false},
                          {0, Env::kVary2Gain, false},
                          {15000, Env::kVary2KeyScale, false}};
    for (const Case& c : cases)
    {
        EnvelopeRig rig;
        rig.set(Env::kParamVary2Type, static_cast<float>(c.stored));
        rig.engine.sets.clear();
        rig.env->receiveMessage(nullptr, HB_Message_StateSet, c.revision, nullptr);
        const bool converted =
            !rig.engine.sets.empty() &&
            rig.engine.sets.back().second == static_cast<float>(Env::kVary2Stretch) &&
            rig.engine.sets.back().first == rig.env->getFirstParameterIndex() + Env::kParamVary2Type;
        EXPECT_EQ(converted, c.converted) << c.revision << " " << c.stored;
    }
}

TEST(EnvelopeDescription, ValueTextsAndSourceKind)
{
    EnvelopeRig rig;
    EXPECT_EQ(rig.env->getValueString(Env::kParamAttack, HB_ParamValue::fromFloat(100.f)).toString(),
              HB_ValueToString::MillisecondsConverter().convertFloat(12000.f, 0).toString());
    rig.set(Env::kParamVary1Type, Env::kVary1Hold);
    EXPECT_EQ(rig.env->getValueString(Env::kParamVary1Depth, HB_ParamValue::fromFloat(50.f)).toString(),
              HB_ValueToString::MillisecondsConverter().convertFloat(2500.f, 0).toString());
    rig.set(Env::kParamVary1Type, Env::kVary1Init);
    EXPECT_EQ(rig.env->getValueString(Env::kParamVary1Depth, HB_ParamValue::fromFloat(12.345f)).toString(),
              "12.35");
    HB_ModSourceName label{};
    rig.env->getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "Envelope 1");
    EXPECT_EQ(label.flags, 0x590000u);
    EXPECT_EQ(label.flags & 0x8u, 0u) << "read by the matrix as the latest value";
    EXPECT_FALSE(rig.env->clampsModulatedValues());
}

} // namespace
