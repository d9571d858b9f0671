/*
 * Runs the whole texture reverb module through the effect rig: a test sets parameters, renders
 * audio through the voice, then reads the output, the meters or the voice's own state. The first
 * tests pin down the parameter table and the mappings from density and host rate. The next ones
 * follow mix, freeze and grain triggers through rendered audio, where control signals are fed in
 * by filling the engine rows that the source parameters select. The last ones check extreme
 * settings, allocation during processing and the log.
 */
#include "Effects/Reverb/Quenta3_TextureVerb.h"

#include "AllocationCounter.h"
#include "Effects/EffectTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effecttest;
using namespace Quenta3_TextureVerb;
using Texture = Quenta3_TextureVerbImpl;

namespace
{

std::string textureText(Texture* module, int index, float value)
{
    return module->getValueString(index, HB_ParamValue::fromFloat(value)).toString();
}

TEST(TextureVerbTable, DeclaresTwentyParametersWithTheirTextsAndMeters)
{
    EffectRig<Texture> rig;
    EXPECT_EQ(rig.module->countParameters(false), 20);
    EXPECT_EQ(rig.module->getParamInfo(kTriggerSource)->flags, 0xe0014u);
    EXPECT_EQ(rig.module->getParamInfo(kFreezeMeter)->type, uint32_t(k_meter));
    EXPECT_EQ(rig.module->getParameterPointer(kFreezeMeter), &rig.module->freezeMeter);
    EXPECT_EQ(rig.module->getParameterPointer(kGrainTriggerMeter), &rig.module->grainTriggerMeter);
    // Offsets are taken from the start of the data block, so moving a parameter inside it fails
    // here. Freeze and the mix lie 20 bytes apart, the room of five floats.
    auto* base = static_cast<char*>(rig.module->getDataBlock());
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kFreeze)) - base, 48);
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kDryWet)) - base, 68);
    // The stored values are not milliseconds; the text applies each parameter's own scaling, so 25
    // for the position and 100 for the scatter both read 500 ms.
    EXPECT_EQ(textureText(rig.module, kGrainSize, 15.f), "300 ms");
    EXPECT_EQ(textureText(rig.module, kScatter, 100.f), "500 ms");
    EXPECT_EQ(textureText(rig.module, kPosition, 25.f), "500 ms");
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(kDensity, &names), 0);
}

TEST(TextureVerbDensity, CountAndModeFollowDensity)
{
    struct Case
    {
        float density;
        int32_t count;
        int32_t mode;
    };
    // The sign picks the mode, with zero counted as random, and the count falls as the magnitude
    // grows. The two sides peak differently next to zero: 8 grains at 0, but 24 at -1.
    for (const Case c : {Case{100, 1, GrainEngine::kRandom}, Case{-100, 1, GrainEngine::kSpaced},
                         Case{0, 8, GrainEngine::kRandom}, Case{-1, 24, GrainEngine::kSpaced},
                         Case{9, 7, GrainEngine::kRandom}, Case{50, 5, GrainEngine::kRandom}})
    {
        EXPECT_EQ(grainCount(c.density), c.count) << c.density;
        EXPECT_EQ(grainMode(c.density), c.mode) << c.density;
    }
}

TEST(TextureVerbRates, GrainRateAndReverbLengthsFollowTheHostRate)
{
    struct Case
    {
        float host, grain;
    };
    // Host rates of 48000 and 80000 are doubled for the grains while 96000 is used as it is. The
    // pre-delay is a tenth of a second at the grain rate, so 9600 samples at 96000 and 16000 at
    // 160000.
    for (const Case c : {Case{48000, 96000}, Case{80000, 160000}, Case{96000, 96000}})
    {
        EffectRig<Texture> rig(c.host);
        rig.render(silence(64));
        EXPECT_EQ(rig.voice()->grainRate(), c.grain) << c.host;
        EXPECT_FLOAT_EQ(rig.voice()->preDelaySamples(), 0.1f * c.grain) << c.host;
        EXPECT_FLOAT_EQ(rig.voice()->stageCutoffG(), std::tan(28274.334f / c.grain)) << c.host;
    }
}

TEST(TextureVerbModule, MixZeroPassesTheInputAndHundredOnlyTheWetSignal)
{
    EffectRig<Texture> dry;
    dry.set(kDryWet, 0.f);
    const Stereo in = burst(9600, 300.f, 48000.f);
    const Stereo out = dry.render(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out.left[i], in.left[i]) << i;

    EffectRig<Texture> wet;
    wet.set(kDryWet, 100.f);
    wet.render(silence(64));
    Stereo tone = silence(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone.left[i] = tone.right[i] = 0.5f * std::sin(0.04f * float(i));
    const Stereo grains = wet.render(tone);
    // The tone already reaches about 0.08 by its fifth sample, so any dry leak would stand far
    // above this limit, while grains have had no time to sound.
    EXPECT_LT(peak(grains.left, 0, 5), 1e-3f); // no dry part
    EXPECT_GT(energy(grains.left, 0, 48000), 1e-3);
    EXPECT_TRUE(allFinite(grains));
}

TEST(TextureVerbModule, FreezeStopsTheRecordingAndATriggerSourceToggles)
{
    EffectRig<Texture> rig;
    rig.render(burst(4800, 300.f, 48000.f));
    const int32_t moving = rig.voice()->recording().writeIndex;
    EXPECT_NE(moving, 0);
    rig.set(kFreeze, 1.f);
    rig.render(silence(4800));
    // The index is the proof of the freeze: had it moved, silence would have overwritten part of
    // the held recording.
    EXPECT_EQ(rig.voice()->recording().writeIndex, moving);
    EXPECT_EQ(rig.module->freezeMeter, 1.f);

    // a selected trigger source above 0.5 unfreezes while it stays high
    rig.set(kTriggerSource, 3.f);
    // The source number is also the row number. Freeze itself is still set to 1, so the high
    // signal inverts it, and the meter shows the resulting state, not the parameter.
    std::fill(rig.engine.signalRow(3), rig.engine.signalRow(3) + 16, 1.f);
    rig.render(silence(640));
    EXPECT_NE(rig.voice()->recording().writeIndex, moving);
    EXPECT_EQ(rig.module->freezeMeter, 0.f);
}

TEST(TextureVerbModule, AGrainTriggerEdgeStartsOneGrainAndLightsTheMeter)
{
    EffectRig<Texture> rig;
    rig.set(kGrainTrigger, 2.f);
    rig.render(burst(48000, 300.f, 48000.f)); // a recording to play from
    // With a trigger source selected and no edge yet, a whole second of input starts no grain.
    EXPECT_EQ(rig.voice()->engine().activeCount(), 0);
    float* row = rig.engine.signalRow(2);
    std::fill(row, row + 16, 1.f); // one rising edge, held high
    rig.render(silence(64));
    EXPECT_EQ(rig.voice()->engine().activeCount(), 1);
    EXPECT_EQ(rig.module->grainTriggerMeter, 1.f);
    rig.render(silence(size_t(0.1f * 48000)));
    EXPECT_EQ(rig.module->grainTriggerMeter, 1.f);
    // The row is still high, but a level is not an edge, so no second grain has joined the first.
    EXPECT_EQ(rig.voice()->engine().activeCount(), 1);
    // This brings the time since the edge to about 6300 host samples, or 131 ms, just past the 125
    // ms for which the meter stays lit; the check before it came at about 101 ms.
    rig.render(silence(size_t(0.03f * 48000))); // 125 ms of grain samples have passed
    EXPECT_EQ(rig.module->grainTriggerMeter, 0.f);
}

TEST(TextureVerbBounds, FullFeedbackAndDecayStayFiniteForAMinute)
{
    EffectRig<Texture> rig;
    rig.set(kFeedback, 100.f);
    rig.set(kDecay, 100.f);
    rig.set(kAmount, 100.f);
    rig.set(kDryWet, 100.f);
    // Just below zero gives the largest count, 24 grains in spaced mode, and so the densest feed
    // into the feedback and the reverb.
    rig.set(kDensity, -1.f);
    bool finite = allFinite(rig.render(burst(48000, 300.f, 48000.f, 1e3f)));
    float loudest = 0.f;
    const Stereo quiet = silence(48000);
    // One second of burst and 59 of silence. Only the silent seconds count towards the loudest
    // level, so the limit applies to what the feedback keeps alive. The loop stops at the first
    // block that is not finite.
    for (int second = 1; second < 60 && finite; ++second)
    {
        const Stereo out = rig.render(quiet);
        finite = allFinite(out);
        loudest = std::max(loudest, peak(out.left, 0, 48000));
    }
    EXPECT_TRUE(finite);
    EXPECT_LT(loudest, 100.f);
}

TEST(TextureVerbBounds, OddRatesAndValuesStayFinite)
{
    for (float rate : {8000.f, 44100.f, 192000.f})
    {
        EffectRig<Texture> rig(rate);
        for (int i = kGrainSize; i < Texture::kNumParams; ++i)
            if (i != kFreezeMeter) rig.set(i, rig.module->getParamInfo(i)->maxValue);
        EXPECT_TRUE(allFinite(rig.render(burst(8192, 300.f, rate)))) << rate;
        // The same rig goes on, so the NaN values reach a voice whose buffers are still full from
        // the run at maximum settings.
        for (int i = kGrainSize; i < Texture::kNumParams; ++i)
            rig.set(i, std::nanf(""));
        EXPECT_TRUE(allFinite(rig.render(burst(8192, 300.f, rate)))) << rate;
    }
}

TEST(TextureVerbRealTime, ProcessingAllocatesNothing)
{
    // Checked at compile time. The operand of noexcept is not evaluated, so no voice is created
    // here.
    static_assert(noexcept(std::declval<Texture::VoiceType&>().processBlock(0, 4)));
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    EffectRig<Texture> rig;
    rig.set(kDensity, 0.f);
    std::fill(rig.engine.channel(0), rig.engine.channel(0) + 64, 0.5f);
    // Counting starts only once the rig is built and the input filled, as both may allocate.
    // Blocks are run directly because a render returns its output in vectors, which would be
    // counted too.
    AllocationCounter::start();
    rig.runBlocks(64);
    EXPECT_EQ(AllocationCounter::stop(), 0);
}

TEST(TextureVerbModule, LogsItsInitialisationAndDestruction)
{
    // The log is created before the rig so that it catches the initialisation, and the inner scope
    // destroys the rig before the text is searched.
    LogCapture log;
    {
        EffectRig<Texture> rig;
    }
    EXPECT_TRUE(log.contains("Quenta3_TextureVerb::Quenta3_TextureVerbVoice::initialize () 48000"));
    EXPECT_TRUE(log.contains("Quenta3_TextureVerbImpl destructor called."));
}

} // namespace
