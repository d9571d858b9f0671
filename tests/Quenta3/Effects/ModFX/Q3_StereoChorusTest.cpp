/*
 * Runs the chorus engine by itself on a hand-wired state, without the module around it.
 * ChorusBench owns the delay elements and lines and puts pointers to them into the state that the
 * engine works on. Tests write raw parameter values into that state, call reset or process, and
 * then read clocks, filter corners and oscillator frequencies back from it. Raw values are option
 * indices or percentages, and processing turns them into working units.
 */
#include "Effects/ModFX/Q3_StereoChorus.h"

#include "Engine/Render/HB_GlobalData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{

using namespace Quenta3_StereoEffect;

// The engine on a working block of its own, as the voice wires it.
struct ChorusBench
{
    explicit ChorusBench(float rate)
    {
        globals.sampleRate = rate;
        state.globals = &globals;
        // The state holds only pointers into this object's own members, so a bench must stay where
        // it was built.
        for (int j = 0; j < kElements; ++j)
        {
            lines[size_t(j)] = std::make_unique<HB_SampleDelay>(kLineSize);
            state.elements[j] = &elements[size_t(j)];
            state.lines[j] = lines[size_t(j)].get();
        }
    }
    globalData globals;
    Q3_StereoEffectState state;
    std::array<Q3_BBDLine, kElements> elements;
    std::array<std::unique_ptr<HB_SampleDelay>, kElements> lines;
    Q3_StereoChorus chorus{&state};
};

// At 44.1 kHz the chorus runs at 176.4 kHz; a 5 ms centre on 2048 stages clocks 2.32 stages a
// tick, and the anti-alias corner is 0.7 of the mean clock per base sample, capped at sr / 2.1.
TEST(StereoChorusEngine, ResetClocksTheElementsAndSetsTheAntiAliasCorner)
{
    for (const float centreMs : {5.f, 46.f})
    {
        ChorusBench b(44100.f);
        b.state.values[kCenterDelay] = centreMs; // a reset sees the value before conversion
        b.state.values[kVoices] = 2.f;
        b.chorus.reset();
        ASSERT_EQ(b.chorus.factor(), 4);
        const Q3_BBDLine& e = *b.state.elements[0];
        EXPECT_EQ(e.stages(), 2048);
        EXPECT_FLOAT_EQ(e.rate, 176400.f);
        EXPECT_NEAR(e.clockStep(), 2048.0 / (centreMs * 0.001) / 176400.0, 1e-6);
        // Four times oversampling makes this the clock per base sample. At 5 ms, 102400 * 0.7 =
        // 71680 Hz is above the limit of 21000 Hz, so the limit applies. At 46 ms, 11130 * 0.7 =
        // 7791 Hz is below it, so the two delays cover both branches.
        const double clockHz = 2048.0 / (centreMs * 0.001) / 4.0;
        const float corner = std::min(44100.f * 0.47619048f, float(clockHz * 0.7));
        EXPECT_NEAR(b.state.antiAlias[0].g, std::tan(3.14159265f * corner / 44100.f), 1e-4f) << centreMs;
        EXPECT_FLOAT_EQ(b.state.antiAlias[3].g, b.state.antiAlias[0].g);
        EXPECT_FLOAT_EQ(b.state.antiAlias[0].k, 1.3f);
    }
}

TEST(StereoChorusEngine, FourVoicesPairSlowAndFastOscillators)
{
    ChorusBench b(48000.f);
    b.chorus.reset();
    // Set after the reset, so process has to notice the new voice count itself; lastVoices then
    // holds the converted 4 instead of the index 2.
    b.state.values[kVoices] = 2.f; // "4"
    b.state.values[kTimeBase] = -1.f;
    float in[64] = {}, outL[64], outR[64];
    b.chorus.process(in, in, outL, outR, 64);
    EXPECT_FLOAT_EQ(b.state.lfos.lfo[0].frequency, 1.f);
    EXPECT_FLOAT_EQ(b.state.lfos.lfo[1].frequency, 0.22686078f);
    EXPECT_EQ(b.state.lastVoices, 4);
}

TEST(StereoChorusEngine, SixteenVoicesSwingHalfTheCentreAtFullDepth)
{
    ChorusBench b(48000.f);
    b.chorus.reset();
    float in[64] = {}, outL[64], outR[64];
    double low = 1.0, high = 0.0;
    // 800 blocks of 64 samples last 1.07 s, a little more than one cycle at 1 Hz, so both ends of
    // the sweep are passed.
    for (int block = 0; block < 800; ++block)
    {
        // Written again for each block, because processing replaces the raw values in the state
        // with converted ones.
        b.state.values[kVoices] = 5.f; // "16"
        b.state.values[kDepth] = 100.f;
        b.state.values[kCenterDelay] = 0.f; // 5 ms "Analog"
        b.state.values[kShape] = 0.f;
        b.state.values[kTimeBase] = -1.f;
        b.chorus.process(in, in, outL, outR, 64);
        low = std::min(low, b.state.elements[0]->delay);
        high = std::max(high, b.state.elements[0]->delay);
    }
    // Half of the 5 ms centre each way: 2.5 ms and 7.5 ms.
    EXPECT_NEAR(low, 0.0025, 0.0001);
    EXPECT_NEAR(high, 0.0075, 0.0001);
}

} // namespace
