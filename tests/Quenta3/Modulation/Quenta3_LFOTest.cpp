// The LFO in the framework's voice circuit: its rate measured from the control values a voice
// writes (time bases, host tempo, the 0.1 increment limit), delay and fade, the spice
// treatments that must leave the wave alone, Free voices in step, Single voices sharing one
// state across worker threads, and the audio path's promise to allocate nothing.

#include "Modulation/Quenta3_LFO.h"

#include "AllocationCounter.h"
#include "Core/Log/HB_SystemInfo.h"
#include "ModulatorTestRig.h"
#include "Patch/HB_ModSourceName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace
{

using LFO = Quenta3_LFO;

struct LfoRig : modrig::ModRig
{
    explicit LfoRig(int32_t voices = 4) : ModRig(voices)
    {
        lfo = add(new LFO(&engine, "LFO1: LFO 1"));
        engage();
        applyDefaults(lfo);
    }
    void set(int32_t index, float value) { setStored(lfo, index, value); }
    double controlRate() const { return engine.globals.sampleRateD / 4.0; }

    LFO* lfo;
};

// A wave's shape: warped, shifted, one-sided, at a rate.
struct Shape
{
    float symmetry, shift;
    int32_t polarity;
    float rate; // octaves above 10 Hz
};

// A free-running LFO at 10 Hz times the shape's rate, 70 % up, with its note on.
void playShape(LfoRig& rig, int32_t wave, const Shape& shape)
{
    rig.set(LFO::kParamTrigger, LFO::kTriggerFree);
    rig.set(LFO::kParamTimeBase, -3.f);
    rig.set(LFO::kParamRate, shape.rate);
    rig.set(LFO::kParamWave, static_cast<float>(wave));
    rig.set(LFO::kParamSymmetry, shape.symmetry);
    rig.set(LFO::kParamSpiceValue, shape.shift);
    rig.set(LFO::kParamPolarity, static_cast<float>(shape.polarity));
    rig.set(LFO::kParamAmp, 70.f);
    rig.noteOn(60);
}

// Frequency from the upward zero crossings of a trace (Hz at the control rate).
double crossingRate(const std::vector<float>& v, double controlRate)
{
    int32_t firstCross = -1, lastCross = -1, crossings = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.f && v[i] >= 0.f)
        {
            if (firstCross < 0) firstCross = static_cast<int32_t>(i);
            lastCross = static_cast<int32_t>(i);
            ++crossings;
        }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * controlRate / (lastCross - firstCross);
}

TEST(LfoRate, TimeBasesAndTempoGiveTheMeasuredRate)
{
    struct Case
    {
        int32_t timeBase;
        double tempo;
        float rate;
        double hz;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {-3, 120.0, 0.f, 10.0}, // "0.1s"
        {-2, 120.0, 1.f, 2.0},  // "1s" at twice the rate
        {4, 120.0, 0.f, 2.0},   // "1/4" at 120 BPM
        {4, 90.0, 1.f, 3.0},    // "1/4" at 90 BPM, twice the rate
        {14, 120.0, 0.f, 3.0},  // "1/4 trip"
        {17, 120.0, 3.f, 2.0},  // "2/1" eight times faster
        {4, 0.0, 0.f, 2.0},     // a host tempo of 0, negative or NaN counts as 120
        {4, -60.0, 0.f, 2.0},   {4, nan, 0.f, 2.0},
    };
    for (const Case& c : cases)
    {
        LfoRig rig;
        rig.engine.globals.tempo = c.tempo;
        rig.set(LFO::kParamTimeBase, static_cast<float>(c.timeBase));
        rig.set(LFO::kParamRate, c.rate);
        rig.set(LFO::kParamWave, LFO::kWaveSine);
        rig.noteOn(60);
        const std::vector<float> v = rig.trace(0, rig.lfo, 1500); // 2 s
        EXPECT_NEAR(crossingRate(v, rig.controlRate()), c.hz, c.hz * 0.01) << c.timeBase << " " << c.tempo;
        EXPECT_NEAR(*std::max_element(v.begin(), v.end()), 1.f, 0.01f);
    }
}

TEST(LfoRate, IncrementNeverExceedsATenthOfACyclePerControlValue)
{
    LfoRig rig;
    rig.engine.globals.tempo = 1000.0;
    rig.set(LFO::kParamTimeBase, 0.f); // "1/64"
    rig.set(LFO::kParamRate, 5.f);
    rig.set(LFO::kParamWave, LFO::kWaveSawUp);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.lfo, 20);
    // a saw rises 2 per cycle: 0.1 cycles per value is a rise of 0.2
    for (size_t i = 2; i < v.size(); ++i)
    {
        const float rise = v[i] - v[i - 1];
        if (rise > 0.f)
        {
            ASSERT_NEAR(rise, 0.2f, 1e-4f) << i;
        }
    }
    EXPECT_NEAR(crossingRate(v, rig.controlRate()), 0.1 * rig.controlRate(), 12.0);
}

TEST(LfoTrigger, ModesPlaceThePhaseAtTheTrigger)
{
    struct Case
    {
        int32_t trigger;
        float first; // a saw's first value: 2 phase - 1
    };
    for (const Case c : {Case{LFO::kTriggerSync, -0.5f}, Case{LFO::kTriggerReset, -1.f}})
    {
        LfoRig rig;
        rig.engine.globals.songPosition = 3.25; // a quarter into the beat: "1/4" syncs to 0.25
        rig.set(LFO::kParamTrigger, static_cast<float>(c.trigger));
        rig.set(LFO::kParamWave, LFO::kWaveSawUp);
        rig.noteOn(60);
        rig.render();
        EXPECT_NEAR(rig.row(0, rig.lfo)[0], c.first, 1e-4f) << c.trigger;
    }
    LfoRig rig;
    rig.set(LFO::kParamTrigger, LFO::kTriggerRandom);
    rig.set(LFO::kParamWave, LFO::kWaveSawUp);
    std::vector<float> starts;
    for (int32_t note = 0; note < 4; ++note)
    {
        rig.noteOn(60 + note);
        rig.render();
        starts.push_back(rig.row(note, rig.lfo)[0]);
    }
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(std::unique(starts.begin(), starts.end()), starts.end()) << "every voice starts elsewhere";
}

TEST(LfoShape, DelayFadeIsSilentForHalfTheDelayThenFadesIn)
{
    LfoRig rig;
    rig.set(LFO::kParamTimeBase, -3.f); // 10 Hz
    rig.set(LFO::kParamWave, LFO::kWaveSquareHiLo);
    rig.set(LFO::kParamDelayType, LFO::kDelayFade);
    rig.set(LFO::kParamDelayTime, 20.f); // 1 s
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.lfo, 1000);
    const size_t cr = static_cast<size_t>(rig.controlRate());
    for (size_t i = 0; i < cr / 2 - 16; ++i)
        ASSERT_EQ(v[i], 0.f) << i;
    const float mid = std::fabs(v[cr * 3 / 4]);
    EXPECT_GT(mid, 0.2f);
    EXPECT_LT(mid, 0.9f);
    EXPECT_NEAR(std::fabs(v[cr + 200]), 1.f, 1e-5f);
}

TEST(LfoShape, WiggleWithoutSlewAndNoiseAtZeroLeaveTheWave)
{
    std::vector<float> reference;
    for (int32_t spice : {LFO::kSpicePhase, LFO::kSpiceWiggle, LFO::kSpiceNoise})
    {
        LfoRig rig;
        rig.set(LFO::kParamTimeBase, -3.f);
        rig.set(LFO::kParamWave, LFO::kWaveTriangle);
        rig.set(LFO::kParamSpiceType, static_cast<float>(spice));
        rig.set(LFO::kParamSpiceValue, spice == LFO::kSpiceWiggle ? 80.f : 0.f);
        rig.noteOn(60);
        const std::vector<float> v = rig.trace(0, rig.lfo, 40);
        if (reference.empty())
            reference = v;
        else
            for (size_t i = 0; i < v.size(); ++i)
                ASSERT_FLOAT_EQ(v[i], reference[i]) << spice << " " << i;
    }
}

TEST(LfoShape, SlewSmoothsASquare)
{
    LfoRig rig;
    rig.set(LFO::kParamTimeBase, -3.f);
    rig.set(LFO::kParamWave, LFO::kWaveSquareHiLo);
    rig.set(LFO::kParamSlew, 60.f);
    rig.noteOn(60);
    const std::vector<float> v = rig.trace(0, rig.lfo, 200);
    float largestStep = 0.f;
    for (size_t i = 1; i < v.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(v[i] - v[i - 1]));
    EXPECT_LT(largestStep, 0.2f); // the unfiltered square jumps by 2
}

// "Free" keeps the phase at a trigger, and with no delay and the amplitude at its target the trigger
// changes no value: the block a note starts inside (the values from the trigger on taken one by one)
// gives the bits of the same block without it (the values of a steady block, two at a time), for
// every wave drawn from the phase, warped, shifted and one-sided.
TEST(LfoTrigger, AFreeTriggerLeavesEveryWaveAsItStands)
{
    const Shape shapes[] = {
        {0.f, 0.f, 0, 0.f}, {60.f, 0.f, 1, 4.3f}, {-35.f, 30.f, 0, 2.f}, {85.f, 70.f, 1, 5.f}};
    for (int32_t wave = LFO::kWaveSine; wave <= LFO::kWaveSquareLoHi; ++wave)
        for (const Shape& shape : shapes)
            for (const uint32_t offset : {4u, 24u}) // the trigger at the second, the seventh value
            {
                std::vector<float> rows[2];
                for (int32_t triggered = 0; triggered < 2; ++triggered)
                {
                    LfoRig rig(1);
                    playShape(rig, wave, shape);     // 10 Hz: about a seventh of a cycle a block
                    for (int32_t b = 0; b < 13; ++b) // across the wrap and the warp's middle
                    {
                        if (triggered && b % 3 == 2) rig.noteOn(60, 127.f, 0, offset);
                        rig.render();
                        const float* r = rig.row(0, rig.lfo);
                        ASSERT_NE(r, nullptr);
                        rows[triggered].insert(rows[triggered].end(), r, r + 16);
                    }
                }
                for (size_t i = 0; i < rows[0].size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(rows[0][i]), std::bit_cast<uint32_t>(rows[1][i]))
                        << "wave " << wave << ", symmetry " << shape.symmetry << ", shift " << shape.shift
                        << ", polarity " << shape.polarity << ", rate " << shape.rate << ", offset " << offset
                        << ", value " << i;
            }
}

// The waves drawn without a sine take their steady values four at a time where the processor has
// the wide registers: every such wave, warped, shifted past the wrap, one-sided, slow and at the
// fastest rate, and cut by a trigger at any value, gives the bits of the values taken one by one.
TEST(LfoShape, FourValuesAtATimeGiveTheBitsOfOneByOne)
{
    const Shape shapes[] = {{0.f, 0.f, 0, 0.f},
                            {60.f, 0.f, 1, 4.3f},
                            {-35.f, 30.f, 0, 2.f},
                            {85.f, 70.f, 1, 5.f},
                            {-100.f, 99.f, 0, -3.f}};
    for (int32_t wave = LFO::kWaveTriangle; wave <= LFO::kWaveSquareLoHi; ++wave)
        for (const Shape& shape : shapes)
            for (const uint32_t offset : {0u, 4u, 52u})
            {
                std::vector<float> rows[2];
                for (int32_t wide = 0; wide < 2; ++wide)
                {
                    HB_SystemInfo::allowVexRoad(wide != 0);
                    LfoRig rig(1);
                    playShape(rig, wave, shape);
                    for (int32_t b = 0; b < 40; ++b)
                    {
                        if (b % 7 == 3) rig.noteOn(60, 127.f, 0, offset);
                        rig.render();
                        const float* r = rig.row(0, rig.lfo);
                        ASSERT_NE(r, nullptr);
                        rows[wide].insert(rows[wide].end(), r, r + 16);
                    }
                }
                HB_SystemInfo::allowVexRoad(true);
                for (size_t i = 0; i < rows[0].size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(rows[0][i]), std::bit_cast<uint32_t>(rows[1][i]))
                        << "wave " << wave << ", symmetry " << shape.symmetry << ", shift " << shape.shift
                        << ", rate " << shape.rate << ", offset " << offset << ", value " << i;
            }
}

TEST(LfoVoices, FreeVoicesRunInStepWithTheDisplayVoice)
{
    LfoRig rig;
    rig.set(LFO::kParamTrigger, LFO::kTriggerFree);
    rig.set(LFO::kParamTimeBase, -2.f);
    rig.noteOn(60);
    rig.trace(0, rig.lfo, 37);
    rig.noteOn(64);
    rig.render();
    const float* first = rig.row(0, rig.lfo);
    const float* second = rig.row(1, rig.lfo);
    ASSERT_TRUE(first && second);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(first[i], second[i]) << i;
}

// A voice keeps its rate and slew filter worked out from the parameters, the tempo and the rate
// they were worked out from: whichever of those moves between two blocks, the values after it are
// the bits of a voice that keeps nothing (its kept values dropped at the change).
TEST(LfoVoices, KeptRateAndSlewFollowEveryInputTheyStandFor)
{
    struct Case
    {
        const char* name;
        int32_t param; // -1: the engine's tempo, -2: its rate
        float value;
    };
    const Case cases[] = {
        {"rate", LFO::kParamRate, 1.5f},
        {"time base", LFO::kParamTimeBase, 6.f},
        {"rate source", LFO::kParamRateSource, -3.f}, // the voice's own row
        {"slew", LFO::kParamSlew, 75.f},
        {"spice type", LFO::kParamSpiceType, static_cast<float>(LFO::kSpicePhase)},
        {"spice value", LFO::kParamSpiceValue, 20.f},
        {"tempo", -1, 97.f},
        {"sample rate", -2, 44100.f},
    };
    for (const Case& c : cases)
    {
        std::vector<float> traces[2];
        for (int32_t dropped = 0; dropped < 2; ++dropped)
        {
            LfoRig rig(1);
            rig.set(LFO::kParamTimeBase, -3.f);
            rig.set(LFO::kParamWave, LFO::kWaveSawUp);
            rig.set(LFO::kParamRateDepth, 1.5f);
            rig.set(LFO::kParamSlew, 30.f);
            rig.set(LFO::kParamSpiceType, static_cast<float>(LFO::kSpiceWiggle));
            rig.set(LFO::kParamSpiceValue, 60.f);
            rig.noteOn(60);
            rig.trace(0, rig.lfo, 7);
            if (c.param == LFO::kParamRateSource)
                rig.set(c.param, static_cast<float>(rig.lfo->getFirstModulationOutput()));
            else if (c.param >= 0)
                rig.set(c.param, c.value);
            else if (c.param == -1)
                rig.engine.globals.tempo = c.value;
            else
                rig.engine.globals.sampleRateD = c.value;
            if (dropped)
            {
                LfoVoiceState& v = *rig.lfo->getVoiceState(0);
                v.rate.valid = 0;
                v.slew.valid = 0;
            }
            traces[dropped] = rig.trace(0, rig.lfo, 5);
        }
        ASSERT_EQ(traces[0].size(), traces[1].size()) << c.name;
        ASSERT_FALSE(traces[0].empty()) << c.name;
        for (size_t i = 0; i < traces[0].size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(traces[0][i]), std::bit_cast<uint32_t>(traces[1][i]))
                << c.name << ", value " << i;
    }
}

TEST(LfoVoices, SingleVoicesShareOneStateOnEveryWorker)
{
    LfoRig rig(8);
    rig.setMultiCore(true);
    rig.set(LFO::kParamTrigger, LFO::kTriggerSingle);
    rig.set(LFO::kParamTimeBase, -3.f);
    rig.set(LFO::kParamWave, LFO::kWaveRandomGlide);
    for (int32_t note = 60; note < 68; ++note)
        rig.noteOn(note);
    for (int32_t block = 0; block < 50; ++block)
    {
        rig.render();
        const float* first = rig.row(0, rig.lfo);
        for (int32_t voice = 1; voice < 8; ++voice)
        {
            const float* other = rig.row(voice, rig.lfo);
            ASSERT_TRUE(first && other);
            for (int32_t i = 0; i < 16; ++i)
                ASSERT_EQ(first[i], other[i]) << "block " << block << " voice " << voice;
        }
    }
}

TEST(LfoVoices, SingleWithEveryGateClosedRunsFree)
{
    LfoRig rig;
    rig.set(LFO::kParamTrigger, LFO::kTriggerSingle);
    rig.set(LFO::kParamWave, LFO::kWaveSawUp);
    rig.set(LFO::kParamTimeBase, -2.f);
    rig.noteOn(60);
    rig.trace(0, rig.lfo, 100);
    rig.noteOff(60);
    rig.render();
    const float before = rig.row(0, rig.lfo)[15];
    // a trigger while the gate is closed would reset a Single LFO; a Free one keeps its phase
    const int32_t trigger = rig.kindIndex(modrig::Circuit::kKindTrigger);
    globalData* g = rig.voiceData(0);
    circuitModule record{};
    record.module = rig.lfo;
    record.voiceData = rig.lfo->getVoiceState(0);
    record.dataBlock = rig.lfo->params();
    std::fill(g->modSignals[rig.kindIndex(modrig::Circuit::kKindGate)],
              g->modSignals[rig.kindIndex(modrig::Circuit::kKindGate)] + 16, 0.f);
    g->modSignals[trigger][0] = 1.f;
    g->totalTicks = rig.engine.globals.totalTicks;
    int32_t start = 0, count = 4;
    LFO::render(&start, &count, &record, g);
    EXPECT_GT(g->modSignals[rig.lfo->getFirstModulationOutput()][0], before);
}

TEST(LfoUsage, UnusedModuleWritesNothingAndReportsInactive)
{
    LfoRig rig;
    rig.setUsed(rig.lfo, false);
    rig.noteOn(60);
    rig.voiceData(0)->gateFlags[rig.lfo->getFirstModulationOutput()] = 1;
    rig.render();
    const float* r = rig.row(0, rig.lfo);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*std::max_element(r, r + 16), 0.f);
    EXPECT_EQ(rig.activity(0, rig.lfo), 0);
}

TEST(LfoAudioPath, RendersWithoutAllocating)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "no allocation counting in this build";
    LfoRig rig;
    rig.set(LFO::kParamWave, LFO::kWaveRandomGlide);
    rig.set(LFO::kParamSpiceType, LFO::kSpiceNoise);
    rig.set(LFO::kParamSpiceValue, 50.f);
    rig.noteOn(60);
    rig.render();
    auto* v = rig.lfo->getVoiceState(0);
    circuitModule record{};
    record.module = rig.lfo;
    record.voiceData = v;
    record.dataBlock = rig.lfo->params();
    int32_t start = 0, count = 4;
    AllocationCounter::start();
    for (int32_t i = 0; i < 100; ++i)
        LFO::render(&start, &count, &record, rig.voiceData(0));
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

TEST(LfoDescription, ListsTextsAndSourceKind)
{
    LfoRig rig;
    const HB_Name32* names = nullptr;
    ASSERT_EQ(rig.lfo->getOptionNames(LFO::kParamTimeBase, &names), 27);
    EXPECT_STREQ(names[0], "0.1s");
    EXPECT_STREQ(names[7], "1/4"); // value 4
    EXPECT_STREQ(names[26], "8/1");
    EXPECT_EQ(rig.lfo->getValueString(LFO::kParamRate, HB_ParamValue::fromFloat(1.f)).toString(), "x 2.00");
    EXPECT_EQ(rig.lfo->getParameterPointer(LFO::kParamTriggerSource), nullptr);
    HB_ModSourceName label{};
    rig.lfo->getModulationSourceLabel(0, &label);
    EXPECT_STREQ(label.label, "LFO 1");
    EXPECT_EQ(label.flags, 0xA0003u);
    rig.set(LFO::kParamTrigger, LFO::kTriggerReset);
    EXPECT_TRUE(rig.lfo->hasResetTrigger());
}

} // namespace

// A note's trigger inside a block restarts the wave at its own control value (a quarter of its
// time stamp): the values before it go on from the running phase, those from it rise from the
// wave's start at the new amplitude, whether the amplitude held still or was ramping.
TEST(LfoTrigger, ATriggerInsideABlockRestartsTheWaveAtItsControlValue)
{
    for (const float amp : {100.f, 40.f})
    {
        LfoRig rig(1);
        rig.set(LFO::kParamTrigger, LFO::kTriggerReset);
        rig.set(LFO::kParamWave, LFO::kWaveSawUp);
        rig.set(LFO::kParamTimeBase, -3.f); // 10 Hz
        rig.noteOn(60);
        rig.render();
        rig.render();
        rig.set(LFO::kParamAmp, amp); // a new target: the amplitude ramps over the next block
        rig.noteOn(60, 127.f, 0, 32);
        rig.render();
        const float* r = rig.row(0, rig.lfo);
        ASSERT_NE(r, nullptr);
        EXPECT_GT(r[7], -0.95f) << amp << ": the running phase, well past the start";
        EXPECT_EQ(r[8], -amp / 100.f) << amp;
        for (int32_t i = 9; i < 16; ++i)
            EXPECT_GT(r[i], r[i - 1]) << amp << " at " << i;
    }
}
