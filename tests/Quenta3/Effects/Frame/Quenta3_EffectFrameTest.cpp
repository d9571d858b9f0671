/*
 * Tests the helpers the effects share: trigger search, channel lookup, creation, reset on
 * activation, and fast maths. A small counting module stands in for a real effect, because its
 * output shows to the sample when its state was cleared. It finds its source in init, searches for
 * a trigger in each block and restarts its count there. Other tests use the delay effect in the
 * shared rig or call the helpers directly.
 */
#include "Effects/Frame/Quenta3_EffectFrame.h"

#include "Effects/EffectTestRig.h"
#include "Effects/Delay/Quenta3_DelayWrap.h"
#include "Effects/Reverb/Quenta3_Reverb2.h"
#include "Model/HB_AudioObjectTmpl.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace effecttest;
using namespace Quenta3_EffectFrame;

namespace
{

// A voice-grid probe: counts up from its state and restarts at the trigger sample.
namespace Probe
{
enum Parameter : int32_t
{
    kLevel,
    kNumParams
};
struct Data
{
    float level;
};
} // namespace Probe

// A module with one parameter and one float of state per voice. Its two flags choose the voice
// grid, which makes it look for a trigger source, and a constructor that throws.
class FrameProbeImpl
    : public HB_AudioObjectTmpl<HB_SimpleAudioObject, FrameProbeImpl, Probe::Parameter, Probe::Data>
{
  public:
    static constexpr const char* kClassName = "FrameProbeImpl";

    class ProbeVoice : public HB_SimpleAudioObject::Voice
    {
      public:
        explicit ProbeVoice(FrameProbeImpl* module) : mModule(module) {}
        void attach(globalData*) override {}
        void reset() noexcept override { mState = 0.f; }
        void event(int32_t, float, float) noexcept override {}
        void processBlock(int32_t start, int32_t count) noexcept override
        {
            StereoBlock io;
            // Without valid channels the voice leaves the block untouched and its count unchanged.
            if (!findStereoBlock(record, globals, start, count, io)) return;
            // The result counts samples from the start of this call's range, like i below. It is
            // -1 when there is no trigger, which i never equals.
            const int32_t at = findTriggerSample(globals, mModule->triggerSource, start, count, false);
            for (int32_t i = 0; i < io.n; ++i)
            {
                // Clearing before the increment makes the trigger sample itself read 1, not 0.
                if (i == at) mState = 0.f;
                mState += 1.f;
                io.outL[i] = io.outR[i] = mState;
            }
        }

      private:
        FrameProbeImpl* mModule;
        float mState{0.f};
    };
    using VoiceType = ProbeVoice;

    FrameProbeImpl(HB_AudioMan* owner, const char* name, bool voiceGrid = false, bool failing = false)
        : HB_AudioObjectTmpl(owner, name)
    {
        // Throws after the base class is built, so its destructor still runs while the exception
        // unwinds.
        if (failing) throw std::runtime_error("no room");
        setModuleProperties(kAOFlagActiveSwitch | kAOFlagGateEvents | kAOFlagSplittable, Probe::kNumParams, 2, 0, 0);
        mVoiceGrid = voiceGrid;
    }
    void init() override
    {
        HB_SimpleAudioObject::init();
        // Off the voice grid, or with no owner, the index stays 0 and the search finds nothing.
        triggerSource = mVoiceGrid && getOwner() ? getOwner()->findModulationSource("Trigger") : 0;
    }
    static const HB_parameter* parameterTable()
    {
        static const HB_parameter table[1] = {HB_parameter("level", "Level", k_float, kUnitGeneric, 0, 1, 1)};
        return table;
    }
    // The offset is 0 because level is the only member of Data.
    static int32_t storageOffset(int32_t) noexcept { return 0; }
    static int32_t optionNames(int32_t, const HB_Name32**) noexcept { return 0; }

    int32_t triggerSource = 0;

  private:
    bool mVoiceGrid = false;
};

TEST(EffectFrameTrigger, FindsTheFirstOrLastExactOneWithinTheBlock)
{
    moduletest::TestEngine engine;
    // Four sources of 16 values each. A value spans 4 samples of the 64-sample block, so value 10
    // stands for sample 40 and value 13 for sample 52.
    engine.modSignals.assign(4 * 16, 0.f);
    engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
    engine.globals.modSignalCount = 4;
    float* row = engine.signalRow(2);
    row[10] = 1.f;
    row[13] = 1.f;
    // Would be sample 20, the earliest of the three, but only an exact 1 counts as a trigger.
    row[5] = 0.999f;
    const globalData* g = &engine.globals;
    EXPECT_EQ(findTriggerSample(g, 2, 0, 4, false), 40);
    EXPECT_EQ(findTriggerSample(g, 2, 0, 4, true), 52);
    // Starting at tick 2 skips 8 values, so value 10 is the third of the range and the answer is 2
    // * 4 = 8.
    EXPECT_EQ(findTriggerSample(g, 2, 2, 2, false), 8); // values 8.. belong to tick 2
    // Ticks 0 and 1 cover values 0 to 7, where only the 0.999 lies.
    EXPECT_EQ(findTriggerSample(g, 2, 0, 2, false), -1);
    EXPECT_EQ(findTriggerSample(g, 0, 0, 4, false), -1); // no source: never looks
    EXPECT_EQ(findTriggerSample(g, 9, 0, 4, false), -1); // beyond the sources
    EXPECT_EQ(findTriggerSample(g, 2, 0, 0, false), -1); // no samples
}

TEST(EffectFrameTrigger, AVoiceGridModuleRestartsExactlyAtTheTriggerSample)
{
    SourceEngine engine;
    // Has to be in place before the module is set up, because init looks the name up.
    engine.sources = {{"Trigger", 2}};
    auto* module = FrameProbeImpl::create(&engine, "Probe1: Probe 1", true);
    ASSERT_NE(module, nullptr);
    engine.addModule(module);
    engine.engageTree();
    engine.modSignals.assign(4 * 16, 0.f);
    engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
    engine.globals.modSignalCount = 4;
    circuitModule record{};
    record.module = module;
    record.voiceData = module->getVoiceHeader(0);
    record.dataBlock = module->getDataBlock();
    record.outputOffset = 2;
    record.numChannels = 2;
    int32_t start = 0, count = 4;
    // The first block runs without a trigger and leaves the count at 64.
    module->process(&start, &count, &record, &engine.globals);
    engine.signalRow(2)[10] = 1.f; // sample 40
    module->process(&start, &count, &record, &engine.globals);
    const float* out = engine.channel(2);
    // 64 from the first block plus 40 samples of this one.
    EXPECT_EQ(out[39], 104.f); // samples 0..39 with the old state
    EXPECT_EQ(out[40], 1.f);   // cleared at sample 40, not before
    EXPECT_EQ(out[63], 24.f);

    // the same module on the FX grid never looks at the source
    SourceEngine fxEngine;
    fxEngine.sources = {{"Trigger", 2}};
    auto* fx = FrameProbeImpl::create(&fxEngine, "Probe2: Probe 2", false);
    fxEngine.addModule(fx);
    fxEngine.engageTree();
    // The engine does offer the name, so a 0 here shows that the module did not ask for it.
    EXPECT_EQ(fx->triggerSource, 0);
}

TEST(EffectFrameFactory, AThrowingConstructorIsRefusedWithALogLine)
{
    LogCapture log;
    moduletest::TestEngine engine;
    // The exception must not leave create: the caller gets a null pointer, and the log gets the
    // class, the module's name and the exception's text.
    EXPECT_EQ(FrameProbeImpl::create(&engine, "Probe3: Probe 3", false, true), nullptr);
    EXPECT_TRUE(log.contains("FrameProbeImpl: could not create Probe3: Probe 3 (no room)"));
    EXPECT_TRUE(log.contains("FrameProbeImpl destructor called.")); // the base parts were unwound
}

TEST(EffectFrameChannels, ChannelsOutsideTheBufferAreRefused)
{
    EffectRig<Quenta3_DelayWrapImpl> rig;
    StereoBlock io;
    // Channels count from 0, so a pair starting at 15 would need channel 16.
    rig.record.outputOffset = 15; // its right channel lies beyond the 16 channels
    EXPECT_FALSE(findStereoBlock(&rig.record, &rig.engine.globals, 0, 4, io));
    rig.record.outputOffset = 2;
    // Starting at tick 1 for 3 ticks gives 3 * 16 = 48 samples, with the pointers moved on by 16.
    EXPECT_TRUE(findStereoBlock(&rig.record, &rig.engine.globals, 1, 3, io));
    EXPECT_EQ(io.n, 48);
    EXPECT_EQ(io.inL, rig.engine.channel(0) + 16);
    // Ticks 2 to 4 would need a fifth tick, but a block has four.
    EXPECT_FALSE(findStereoBlock(&rig.record, &rig.engine.globals, 2, 3, io)); // past the block
    EXPECT_FALSE(findStereoBlock(&rig.record, &rig.engine.globals, 0, 0, io)); // no samples
}

// A same-rate activate clears the voices' state at their next block without a new rate.
TEST(EffectFrameReset, SameRateActivateClearsTheDelayAtItsNextBlock)
{
    EffectRig<Quenta3_DelayWrapImpl> rig;
    rig.set(Quenta3_DelayWrap::kTempo, -2.f);
    rig.set(Quenta3_DelayWrap::kDryWet, 100.f);
    rig.set(Quenta3_DelayWrap::kColour, Quenta3_DelayWrap::kDigital);
    // 1024 samples end well before the echo is due at sample 4800, so it is still inside the delay
    // when activate is called.
    rig.render(burst(1024, 500.f, 48000.f));
    rig.module->activate();
    // Left uncleared, the echo would begin about 3776 samples into this render, well within its
    // 9600.
    const Stereo out = rig.render(silence(9600));
    EXPECT_LT(peak(out.left, 0, 9600), 1e-6f); // the 100 ms echo was cleared
}

TEST(EffectFrameMaths, FastPowerOfTwoAndDecibels)
{
    for (float x : {-3.5f, -1.f, 0.f, 0.5f, 1.f, 7.25f})
    {
        // The error limit scales with the result, since a fixed one would be too loose at 2^-3.5
        // and too strict at 2^7.25. The nearest variant is allowed ten times the error.
        EXPECT_NEAR(fastExp2(x), std::exp2(x), std::exp2(x) * 2e-4f) << x;
        EXPECT_NEAR(fastExp2Nearest(x), std::exp2(x), std::exp2(x) * 2e-3f) << x;
    }
    // Far below audibility the gain is exactly 0, not merely tiny, and a NaN also gives 0 so that
    // it cannot spread into the audio.
    EXPECT_EQ(decibelGain(-121.f), 0.f);
    EXPECT_NEAR(decibelGain(-6.f), 0.5f, 0.01f);
    EXPECT_EQ(decibelGain(std::nanf("")), 0.f);
}

TEST(EffectFrameMaths, RampReachesItsTargetOrJumps)
{
    Ramp r;
    // The second argument is the number of advance calls until the target is reached, so the loop
    // below makes exactly four.
    r.setTarget(1.f, 4);
    for (int i = 0; i < 4; ++i)
        r.advance();
    EXPECT_FLOAT_EQ(r.value, 1.f);
    // With no steps to spread the change over, the value takes the target at once.
    r.setTarget(2.f, 0);
    EXPECT_EQ(r.value, 2.f);
    r.setTarget(2.f + 1e-7f, 64); // too small a step to move the value: jumps
    EXPECT_EQ(r.step, 0.f);
    r.setTarget(std::nanf(""), 8);
    EXPECT_EQ(r.step, 0.f);
}

} // namespace
