/*
 * Exercises the eight-tap delay at three levels: the declared parameters, the plain functions
 * loopGain and routeFrame with hand-worked numbers, and the module rendered through EffectRig.
 * Rendering cases set parameters first, feed an impulse, a burst or silence, and look for echoes
 * at sample positions worked out for 48 kHz. A rig keeps its delay lines between renders, so
 * consecutive render calls form one continuous stream, and the panic case depends on this.
 */
#include "Effects/Delay/Quenta3_Delay8Tap.h"

#include "AllocationCounter.h"
#include "Effects/EffectTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace effecttest;
using namespace Quenta3_Delay8Tap;
using Tap8 = Quenta3_Delay8TapImpl;

namespace
{

// A tap of -1 matches no index and so switches the whole set off. The mix goes fully wet, so what
// is measured afterwards is echo and not input.
void onlyTap(EffectRig<Tap8>& rig, int tap)
{
    for (int k = 0; k < kTaps; ++k)
        rig.set(kOn1 + k, k == tap ? 1.f : 0.f);
    rig.set(kDryWet, 100.f);
}

TEST(Delay8TapTable, DeclaresFortySevenParametersWithTheDefaultTaps)
{
    EffectRig<Tap8> rig;
    EXPECT_EQ(rig.module->countParameters(false), 47);
    const HB_Name32* names = nullptr;
    ASSERT_EQ(rig.module->getOptionNames(kTempo1, &names), 25);
    const char* expected[4] = {"1/1", "1/2", "1/4", "1/8"};
    for (int k = 0; k < kTaps; ++k)
    {
        const HB_parameter* tempo = rig.module->getParamInfo(kTempo1 + k);
        EXPECT_EQ(tempo->shortName, "tpSync" + std::to_string(k + 1));
        EXPECT_EQ(rig.module->getParamInfo(kOn1 + k)->defaultValue, k < 4 ? 1.f : 0.f);
        EXPECT_EQ(rig.module->getParamInfo(kGain1 + k)->defaultValue, 50.f);
        EXPECT_EQ(rig.module->getParamInfo(kPan1 + k)->defaultValue, 0.f);
        if (k < 4)
        {
            // Tempo values start at -2, so the name index is the value plus 2.
            EXPECT_STREQ(names[int(tempo->defaultValue) + 2], expected[k]);
        }
    }
    EXPECT_EQ(rig.module->getParamInfo(kTempo1)->flags, 0xe0004u);
    EXPECT_EQ(rig.module->getParamInfo(kTempo1 + 1)->flags, 0x4u);
    EXPECT_STREQ(rig.module->getParamInfo(kOn1 + 4)->longName, "Tap 5 On/Off");
    ASSERT_EQ(rig.module->getOptionNames(kRoutingMode, &names), 3);
    EXPECT_STREQ(names[2], "FourFour");
    // The text is 2^(value / 100), so 50 gives 1.414. The delay time is divided by this factor.
    EXPECT_EQ(rig.module->getValueString(kRatio1 + 3, HB_ParamValue::fromFloat(50.f)).toString(), "x 1.41");
    auto* base = static_cast<char*>(rig.module->getDataBlock());
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kOn1)) - base, 128);
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kRoutingMode)) - base, 180);
    // An offset can't be taken as index times 4: 47 four-byte values would end at 188, before this
    // one.
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kPanic)) - base, 192);
}

TEST(Delay8TapFeedback, EchoesFallSixtyDecibelsInTwentyTimesFeedbackSeconds)
{
    // The gain of one pass is 10^(-0.15 * seconds / feedback), which loses 60 dB after 20 *
    // feedback seconds. One second at feedback 1 gives 10^-0.15 = 0.708, and the sign of the
    // feedback carries over to the gain.
    EXPECT_NEAR(loopGain(1.f, 1.f), 0.708f, 1e-3f);
    EXPECT_NEAR(loopGain(1.f, -1.f), -0.708f, 1e-3f);
    // Zero feedback has to give exactly 0, since the formula would divide by it.
    EXPECT_EQ(loopGain(1.f, 0.f), 0.f);
    EXPECT_NEAR(loopGain(0.5f, 0.5f), std::pow(10.f, -0.15f), 1e-4f);

    EffectRig<Tap8> rig;
    rig.set(kTempo1, -1.f); // 1 s
    rig.set(kFeedback, 100.f);
    rig.render(impulse(128));
    EXPECT_NEAR(rig.voice()->tapLoopGain(0), 0.708f, 1e-3f);
}

struct RouteCase
{
    const char* name;
    int32_t routing;
    bool on[kTaps];
    float out[kTaps];    // with memories 0 and every tap passing its input, m = 1
    float memory[kTaps]; // afterwards
};

TEST(Delay8TapRouting, TheThreeModesConnectTapsAndFeedback)
{
    // Each tap doubles its input, so a chain shows how far a signal travelled.
    const RouteCase cases[] = {
        {"parallel", kParallel, {1, 1, 0, 1, 0, 0, 0, 0}, {2, 2, 0, 2, 0, 0, 0, 0}, {2, 2, 0, 2, 0, 0, 0, 0}},
        {"series", kSeries, {1, 1, 0, 1, 0, 0, 0, 0}, {2, 4, 0, 8, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"series tap 1 only",
         kSeries,
         {1, 0, 0, 0, 0, 0, 0, 0},
         {2, 0, 0, 0, 0, 0, 0, 0},
         {2, 0, 0, 0, 0, 0, 0, 0}},
        {"fourfour", kFourFour, {1, 1, 1, 0, 0, 1, 0, 0}, {2, 4, 2, 0, 0, 2, 0, 0}, {0, 4, 0, 0, 0, 2, 0, 0}},
        {"all off", kSeries, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const float gains[kTaps] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (const RouteCase& c : cases)
    {
        TapFrame frame;
        // The lambda answers at once in place of a delay line, so one frame is enough to show the
        // connections.
        routeFrame(c.routing, 1.f, c.on, gains, frame, [](int32_t, float x) { return 2.f * x; });
        for (int k = 0; k < kTaps; ++k)
        {
            EXPECT_EQ(frame.out[k], c.out[k]) << c.name << " tap " << k + 1;
            EXPECT_EQ(frame.memory[k], c.memory[k]) << c.name << " tap " << k + 1;
        }
    }
    // the memories enter the next frame through each tap's loop gain
    TapFrame frame;
    const bool on[kTaps] = {1, 0, 0, 0, 0, 0, 0, 0};
    frame.memory[0] = 4.f;
    routeFrame(kParallel, 1.f, on, gains, frame, [](int32_t, float x) { return x; });
    // The input 1 plus the memory 4 times the gain 0.5 makes 3.
    EXPECT_EQ(frame.out[0], 3.f);
}

TEST(Delay8TapModule, DefaultTapsEchoAtTheirNoteValues)
{
    EffectRig<Tap8> rig;
    rig.set(kDryWet, 100.f);
    // The slowest default tap, 1/1, returns after 2 s, so the render has to run past that.
    const Stereo out = rig.render(impulse(size_t(2.2f * 48000)));
    for (float seconds : {0.25f, 0.5f, 1.f, 2.f})
    {
        const size_t at = size_t(seconds * 48000.f);
        const size_t found = peakIndex(out.left, at - 200, at + 200);
        EXPECT_NEAR(double(found), double(at), 3.0) << seconds;
        // m = 2, level 0.5, centre pan sqrt(1/2): 0.707 before the tap filters spread the impulse
        // (the 35 Hz high-pass and the 20 kHz low-pass take some of its height)
        EXPECT_NEAR(out.left[found], 0.506f, 0.01f) << seconds;
        EXPECT_EQ(out.left[found], out.right[found]) << seconds;
    }
    // The earliest echo is due at 12000, so the stretch before it must be silent.
    EXPECT_LT(peak(out.left, 64, 11900), 1e-3f);
}

TEST(Delay8TapModule, RatioAndPanPlaceATap)
{
    EffectRig<Tap8> rig;
    onlyTap(rig, 0);
    rig.set(kTempo1, -1.f);
    // The tap should now sound at 0.5 s, which is sample 24000.
    rig.set(kRatio1, 100.f); // halves 1 s
    rig.set(kPan1, -100.f);
    const Stereo out = rig.render(impulse(30000));
    EXPECT_NEAR(double(peakIndex(out.left, 64, 30000)), 24000.0, 3.0);
    EXPECT_GT(peak(out.left, 23900, 24100), 0.5f);
    EXPECT_LT(peak(out.right, 64, 30000), 1e-6f);

    EffectRig<Tap8> mono;
    onlyTap(mono, 0);
    mono.set(kTempo1, -2.f);
    mono.set(kPan1, -100.f);
    // Width 0 folds the two sides together, so even a tap panned hard left must come out equal on
    // both.
    mono.set(kWidth, 0.f);
    const Stereo centred = mono.render(impulse(6000));
    EXPECT_NEAR(peak(centred.left, 4700, 4900), peak(centred.right, 4700, 4900), 1e-6f);
}

TEST(Delay8TapModule, AllTapsOffLeaveNoWetSignal)
{
    EffectRig<Tap8> rig;
    onlyTap(rig, -1);
    // Full feedback shows that disabled taps don't keep a loop running either.
    rig.set(kFeedback, 100.f);
    const Stereo out = rig.render(burst(48000, 440.f, 48000.f));
    EXPECT_LT(peak(out.left, 64, 48000), 1e-9f);
}

TEST(Delay8TapModule, PanicClearsTheLines)
{
    EffectRig<Tap8> rig;
    onlyTap(rig, 0);
    rig.set(kTempo1, -1.f);
    rig.render(burst(9600, 440.f, 48000.f));
    rig.set(kPanic, 1.f);
    rig.render(silence(1024));
    rig.set(kPanic, 0.f);
    // The burst began 10624 samples before this render, so its 1 s echo would appear around index
    // 37376 if the lines had kept it.
    const Stereo out = rig.render(silence(48000));
    EXPECT_LT(peak(out.left, 0, 48000), 1e-6f);
}

TEST(Delay8TapBounds, BadTempoAndValuesStayFinite)
{
    EffectRig<Tap8> rig;
    // The same rig runs through the three tempos, so a NaN left in its state by one would show in
    // the next.
    for (double bpm : {0.0, -5.0, double(std::nanf(""))})
    {
        rig.engine.globals.tempo = bpm;
        rig.set(kFeedback, 100.f);
        rig.set(kTempo1 + 3, 22.f);
        EXPECT_TRUE(allFinite(rig.render(burst(4096, 440.f, 48000.f, 1e4f)))) << bpm;
    }
    for (int i = 0; i < Tap8::kNumParams; ++i)
        rig.set(i, std::nanf(""));
    // The tempo is still NaN here from the last pass of the loop, on top of the NaN parameters.
    EXPECT_TRUE(allFinite(rig.render(burst(4096, 440.f, 48000.f))));
}

TEST(Delay8TapRealTime, ProcessingAllocatesNothing)
{
    static_assert(noexcept(std::declval<Tap8::VoiceType&>().processBlock(0, 4)));
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    EffectRig<Tap8> rig;
    rig.set(kRoutingMode, kFourFour);
    // Panic is on so that the clearing of the lines falls within the counted blocks.
    rig.set(kPanic, 1.f);
    // The input is written straight into the engine's channel, because rig.render returns buffers
    // and would add allocations of its own.
    std::fill(rig.engine.channel(0), rig.engine.channel(0) + 64, 0.5f);
    AllocationCounter::start();
    rig.runBlocks(32);
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

TEST(Delay8TapModule, DestructorLogsItsClass)
{
    LogCapture log;
    {
        // The inner scope destroys the rig while the log capture is still alive.
        EffectRig<Tap8> rig;
    }
    EXPECT_TRUE(log.contains("Quenta3_Delay8TapImpl destructor called."));
}

} // namespace
