/*
 * Checks the stereo delay from its plain functions up to a run inside the engine. Tempo, stage
 * count, boost, noise and saturation are compared with worked numbers; the module is then rendered
 * through EffectRig and its output measured in windows around the expected echo times. Renders on
 * one rig continue the same stream, which the sleep and panic cases use to carry delay lines and
 * fades from one call to the next. The last case does without the rig and fills the module's data
 * block by hand in a SourceEngine.
 */
#include "Effects/Delay/Quenta3_DelayWrap.h"

#include "AllocationCounter.h"
#include "Effects/EffectTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace effecttest;
using namespace Quenta3_DelayWrap;
using Delay = Quenta3_DelayWrapImpl;

namespace
{

std::string delayValueText(Delay* module, int index, float value)
{
    return module->getValueString(index, HB_ParamValue::fromFloat(value)).toString();
}

// A clean single echo: Digital, no diffusion or feedback, full wet.
void setCleanEcho(EffectRig<Delay>& rig, int tempo)
{
    // Call this before a case's own settings, since it overwrites the mix, feedback, diffusion and
    // colour as well as the tempo.
    rig.set(kTempo, float(tempo));
    rig.set(kColour, kDigital);
    rig.set(kDryWet, 100.f);
    rig.set(kFeedback, 0.f);
    rig.set(kDiffusion, 0.f);
}

TEST(DelayWrapTable, DeclaresSeventeenParametersWithTheirTexts)
{
    EffectRig<Delay> rig;
    EXPECT_EQ(rig.module->countParameters(false), 17);
    // Valid indices end at 16, and the first one past them yields null instead of a stray record.
    EXPECT_EQ(rig.module->getParamInfo(17), nullptr);
    EXPECT_STREQ(rig.module->getParamInfo(kTempo)->shortName, "tpSync");
    EXPECT_EQ(rig.module->getParamInfo(kTempo)->flags, 0xe0004u);
    EXPECT_EQ(rig.module->getParamInfo(kNoiseFloor)->flags, 0x100010bu);
    EXPECT_EQ(rig.module->getParamInfo(kColour)->defaultValue, 2.f);
    // The text is 2^(value / 100): 50 gives 1.41, 100 gives 2 and -100 gives 0.5.
    EXPECT_EQ(delayValueText(rig.module, kRatio, 50.f), "x 1.41");
    EXPECT_EQ(delayValueText(rig.module, kRatio, 100.f), "x 2.00");
    EXPECT_EQ(delayValueText(rig.module, kRatio, -100.f), "x 0.50");
    // Both filter sliders end at 100 but reach different frequencies there, and the text changes
    // from Hz to kHz for large values.
    EXPECT_EQ(delayValueText(rig.module, kLowPass, 0.f), "40.0 Hz");
    EXPECT_EQ(delayValueText(rig.module, kLowPass, 100.f), "22.0 kHz");
    EXPECT_EQ(delayValueText(rig.module, kHighPass, 100.f), "20.0 kHz");
    const HB_Name32* names = nullptr;
    EXPECT_EQ(rig.module->getOptionNames(kTempo, &names), 25);
    // Option names are counted from 0 while tempo values start at -2, so index 0 is value -2,
    // index 6 is value 4 and index 24 is value 22.
    EXPECT_STREQ(names[0], "0.1s");
    EXPECT_STREQ(names[6], "1/4");
    EXPECT_STREQ(names[24], "7/1");
    EXPECT_EQ(rig.module->getOptionNames(kColour, &names), 3);
    EXPECT_STREQ(names[2], "Haze");
    EXPECT_EQ(rig.module->getOptionNames(kRoutingMode, &names), 3);
    EXPECT_STREQ(names[1], "Cross");
    EXPECT_EQ(rig.module->getOptionNames(kPanic, &names), 2);
    // A continuous parameter has no option list and reports 0 names.
    EXPECT_EQ(rig.module->getOptionNames(kWidth, &names), 0);
}

TEST(DelayWrapTable, ParametersAreStoredInTheRecordsOrder)
{
    EffectRig<Delay> rig;
    auto* base = static_cast<char*>(rig.module->getDataBlock());
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kTempo)) - base, 0);
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kColour)) - base, 16);
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kPanic)) - base, 64);
    // Seventeen four-byte values fill 68 bytes with no gap, which puts the last one, kPanic, at
    // 64.
    EXPECT_EQ(rig.module->getDataSize(), 68);
}

TEST(DelayWrapTempo, NoteValuesFollowTheHostTempo)
{
    struct Case
    {
        int32_t value;
        double bpm;
        double ms;
    };
    // Values -2 and -1 are fixed times. The others are parts of a whole note of 240000 / bpm ms,
    // which is 2000 ms at 120 BPM: value 0 is a 64th, 31.25; value 7 is a 32nd times 1.5, 93.75;
    // value 12 is a 16th times 2/3, 83.33; value 22 is seven whole notes, 14000. At 90 BPM the
    // whole note is 2666.67 ms, and value 16 takes 2/3 of it.
    const Case cases[] = {{-2, 120, 100}, {-1, 60, 1000},    {0, 120, 31.25},    {4, 120, 500},
                          {6, 120, 2000}, {7, 120, 93.75},   {12, 120, 83.3333}, {22, 120, 14000},
                          {4, 60, 1000},  {16, 90, 1777.778}};
    for (const Case& c : cases)
        EXPECT_NEAR(tempoMilliseconds(c.value, c.bpm), c.ms, 1e-3) << c.value << " at " << c.bpm;
}

TEST(DelayWrapTempo, BadTempoKeepsTimesFiniteAndInRange)
{
    // Tempo values -5 and 40 lie outside the range -2 to 22, so both arguments are tried with bad
    // input together.
    for (double bpm : {0.0, -30.0, double(std::nan("")), double(INFINITY), 1e12})
        for (int32_t value : {-5, 0, 4, 22, 40})
        {
            const double ms = tempoMilliseconds(value, bpm);
            EXPECT_TRUE(std::isfinite(ms) && ms > 0.0) << bpm << " " << value;
            // The limit is the longest value, 28 quarter notes, at 1 BPM, where a quarter lasts
            // 60000 ms.
            EXPECT_LE(ms, 60000.0 * 28.0) << bpm << " " << value;
        }
}

TEST(DelayWrapModel, StageCountHalvesBelowFourHundredFiftyMilliseconds)
{
    EXPECT_EQ(stageCount(500.f), 65536);
    EXPECT_EQ(stageCount(450.f), 65536);
    EXPECT_EQ(stageCount(300.f), 65536);
    EXPECT_EQ(stageCount(225.f), 65536); // 450 / T = 2 halves to 1
    // 450 / 100 = 4.5 costs one halving of the count, and 450 / 50 = 9 costs two.
    EXPECT_EQ(stageCount(100.f), 32768);
    EXPECT_EQ(stageCount(50.f), 16384);
}

TEST(DelayWrapModel, FeedbackBoostRisesWithTheLoopLength)
{
    // The second argument is the loop length in seconds. Surge rises from 1.07 at 1 ms to 1.25 at
    // 1 s, while Digital adds no boost.
    EXPECT_FLOAT_EQ(feedbackBoost(colourModel(kSurge), 1.f), 1.25f);
    EXPECT_FLOAT_EQ(feedbackBoost(colourModel(kSurge), 0.001f), 1.07f);
    EXPECT_FLOAT_EQ(feedbackBoost(colourModel(kHaze), 0.01f), 1.05f);
    EXPECT_FLOAT_EQ(feedbackBoost(colourModel(kDigital), 1.f), 1.f);
    EXPECT_FLOAT_EQ(feedbackBoost(colourModel(kSurge), 0.f), 1.07f); // log of 0 counts as the shortest
}

TEST(DelayWrapModel, NoiseOffsetAndSaturation)
{
    // The middle of the slider leaves the noise level alone, and its ends move it 30 dB down or
    // up.
    EXPECT_FLOAT_EQ(noiseOffsetDb(50.f), 0.f);
    EXPECT_FLOAT_EQ(noiseOffsetDb(0.f), -30.f);
    EXPECT_FLOAT_EQ(noiseOffsetDb(100.f), 30.f);
    // Small signals pass almost unchanged, while large ones approach 1 without exceeding it.
    EXPECT_NEAR(saturate(0.01f), 0.01f, 1e-4f);
    EXPECT_LE(saturate(100.f), 1.f);
    EXPECT_GT(saturate(100.f), 0.99f);
}

// The echo of a note comes back at the set time: 1/4 at 120 BPM is 500 ms.
TEST(DelayWrapModule, RepeatsANoteAtTheSetTime)
{
    for (float rate : {44100.f, 48000.f})
    {
        EffectRig<Delay> rig(rate);
        setCleanEcho(rig, 4);
        // The echo position in samples depends on the rate: 22050 at 44.1 kHz and 24000 at 48 kHz.
        const size_t echo = size_t(0.5f * rate);
        const Stereo out = rig.render(burst(echo * 2, 1000.f, rate));
        // the first block glides from dry to the set mix
        EXPECT_LT(peak(out.left, 64, echo - 64), 0.01f) << rate;
        // The search starts 64 samples early so that an echo arriving too soon is seen as well.
        const size_t at = peakIndex(out.left, echo - 64, echo + size_t(0.02f * rate));
        const float level = peak(out.left, echo, echo + size_t(0.01f * rate));
        EXPECT_GT(level, 0.3f) << rate;
        EXPECT_NEAR(double(at), double(echo) + 0.0025 * rate, 0.003 * rate) << rate; // burst peak ~2.5 ms
        EXPECT_TRUE(allFinite(out));
    }
}

TEST(DelayWrapModule, MixZeroIsDryOnlyAndFiftyGivesBothAtUnity)
{
    EffectRig<Delay> rig;
    setCleanEcho(rig, -2);
    rig.set(kDryWet, 0.f);
    const Stereo in = burst(9600, 440.f, 48000.f);
    const Stereo out = rig.render(in);
    // The comparison is exact because at mix 0 the dry signal has to pass bit for bit. ASSERT
    // stops at the first difference instead of reporting thousands.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out.left[i], in.left[i]) << i;

    EffectRig<Delay> half;
    setCleanEcho(half, -2);
    half.set(kDryWet, 50.f);
    const Stereo both = half.render(in);
    // At mix 50 neither part is halved, so the burst's level of 0.5 shows up twice, first directly
    // and then 4800 samples later.
    EXPECT_NEAR(peak(both.left, 0, 480), 0.5f, 0.02f);    // dry at unity
    EXPECT_NEAR(peak(both.left, 4800, 5300), 0.5f, 0.1f); // 100 ms echo at unity
}

TEST(DelayWrapModule, LoopGainIsClampedAt099)
{
    for (int32_t colour : {kDigital, kSurge})
    {
        EffectRig<Delay> rig;
        rig.set(kTempo, -1.f); // 1 s
        rig.set(kColour, float(colour));
        rig.set(kFeedback, 100.f);
        rig.render(impulse(4096));
        // Feedback counts 1.01 times its percentage, so 100 gives 1.01 even without a boost. The
        // loop would grow without the limit of 0.99.
        EXPECT_FLOAT_EQ(rig.voice()->loopGain(), 0.99f) << colour;
    }
    EffectRig<Delay> inverted;
    inverted.set(kFeedback, 50.f);
    inverted.set(kColour, kDigital);
    inverted.set(kInvertFeedback, 1.f);
    inverted.render(impulse(1024));
    // Half feedback gives 0.5 * 1.01 = 0.505, and the inversion turns the sign.
    EXPECT_NEAR(inverted.voice()->loopGain(), -0.505f, 1e-5f);
}

TEST(DelayWrapModule, FeedbackRepeatsAndDecays)
{
    EffectRig<Delay> rig;
    setCleanEcho(rig, -2); // 100 ms
    rig.set(kFeedback, 50.f);
    const Stereo out = rig.render(burst(48000, 1000.f, 48000.f));
    // The repeats start at multiples of 4800 samples, and each window is long enough for the 10 ms
    // burst and its tail.
    const float first = peak(out.left, 4800, 5800);
    const float second = peak(out.left, 9600, 10600);
    const float third = peak(out.left, 14400, 15400);
    EXPECT_GT(first, 0.3f);
    EXPECT_NEAR(second / first, 0.505f, 0.05f);
    EXPECT_NEAR(third / second, 0.505f, 0.05f);
}

TEST(DelayWrapModule, CrossWithoutFeedbackSwapsTheSides)
{
    EffectRig<Delay> rig;
    setCleanEcho(rig, -2);
    rig.set(kRoutingMode, kCross);
    Stereo in = silence(9600);
    // The left side alone gets a tone of about 1 kHz for 10 ms, so a swap of sides can be told
    // from a plain echo.
    for (size_t i = 0; i < 480; ++i)
        in.left[i] = 0.5f * std::sin(0.13f * float(i));
    const Stereo out = rig.render(in);
    EXPECT_GT(peak(out.right, 4800, 5400), 0.3f);
    EXPECT_LT(peak(out.left, 4800, 5400), 0.01f);
}

TEST(DelayWrapModule, WidthZeroMakesTheWetSignalMono)
{
    EffectRig<Delay> rig;
    setCleanEcho(rig, -2);
    rig.set(kWidth, 0.f);
    Stereo in = silence(9600);
    for (size_t i = 0; i < 480; ++i)
        in.left[i] = 0.5f * std::sin(0.13f * float(i));
    const Stereo out = rig.render(in);
    // The input was on the left alone, so equal sides can only come from folding the wet signal to
    // mono.
    for (size_t i = 4800; i < 5400; ++i)
        ASSERT_NEAR(out.left[i], out.right[i], 1e-6f) << i;
    // Two silent sides would be equal too, so the echo must also be audible.
    EXPECT_GT(peak(out.left, 4800, 5400), 0.1f);
}

TEST(DelayWrapModule, SleepsAfterFiveSecondsOfSilenceAndWakesOnInput)
{
    EffectRig<Delay> rig;
    setCleanEcho(rig, -2);
    rig.set(kDryWet, 50.f);
    rig.render(silence(size_t(5.3f * 48000)));
    EXPECT_FALSE(rig.voice()->isAsleep()); // 5 s reached, fading over 0.5 s
    // The total is now 5.55 s, just beyond the 5 s wait plus the 0.5 s fade.
    rig.render(silence(size_t(0.25f * 48000)));
    EXPECT_TRUE(rig.voice()->isAsleep());
    const Stereo out = rig.render(burst(9600, 1000.f, 48000.f));
    EXPECT_FALSE(rig.voice()->isAsleep());
    EXPECT_GT(peak(out.left, 4800, 5800), 0.3f); // the echo plays again
}

TEST(DelayWrapModule, PanicCrossfadesToDryClearsTheLinesAndComesBack)
{
    EffectRig<Delay> rig;
    setCleanEcho(rig, -1); // 1 s
    rig.set(kDryWet, 100.f);
    rig.render(burst(24000, 1000.f, 48000.f));
    rig.set(kPanic, 1.f);
    Stereo in = silence(4800);
    for (size_t i = 0; i < in.size(); ++i)
        in.left[i] = in.right[i] = 0.25f;
    // Full wet with cleared lines is silent, so the constant input of 0.25 shows how much dry
    // signal is mixed in at any moment. Both fades last 480 samples; the way back starts at 512
    // and is over by 992, before the check at 1200.
    const Stereo fading = rig.render(in);
    // 10 ms fade to the dry signal: from then on the dry input only (here 0.25), then back to wet
    EXPECT_NEAR(fading.left[500], 0.25f, 1e-5f);        // faded out, held dry until the clear
    EXPECT_NEAR(fading.left[512 + 240], 0.125f, 0.01f); // half way back to the (empty) wet path
    EXPECT_LT(std::fabs(fading.left[1200]), 0.01f);
    rig.set(kPanic, 0.f);
    const Stereo after = rig.render(silence(48000));
    // The burst began 28800 samples before this render, so its echo would fall at index 19200. The
    // window stops at 40000 because the echo of the 0.25 input is itself due from 43200.
    EXPECT_LT(peak(after.left, 19200, 40000), 1e-3f); // the 1 s echo of the burst was cleared
}

TEST(DelayWrapBounds, OddRatesTemposAndValuesStayFinite)
{
    // The capture must start before the loop, because the message checked after it is logged while
    // the 130 kHz rig runs.
    LogCapture log;
    for (float rate : {22050.f, 130000.f, 192000.f})
    {
        EffectRig<Delay> rig(rate);
        rig.engine.globals.tempo = 0.0;
        rig.set(kFeedback, 100.f);
        rig.set(kColour, kSurge);
        rig.set(kDiffusion, 100.f);
        rig.set(kModulation, 100.f);
        EXPECT_TRUE(allFinite(rig.render(burst(8192, 500.f, rate, 1e5f)))) << rate;
        if (rate == 192000.f)
        {
            // At this high rate the loop runs at a factor of 2 instead of the 4 used at 130 kHz.
            EXPECT_EQ(rig.voice()->factor(), 2);
        }
    }
    // the third diffuser of a 4x loop at 130 kHz would exceed its line
    EXPECT_TRUE(log.contains("ALERT! sampleDelay::set(): inLen"));

    {
        EffectRig<Delay> tiny; // denormal input
        tiny.set(kFeedback, 100.f);
        Stereo in = silence(4096);
        std::fill(in.left.begin(), in.left.end(), 1e-40f);
        EXPECT_TRUE(allFinite(tiny.render(in)));
    }
    EffectRig<Delay> rig;
    rig.engine.globals.tempo = std::nan("");
    for (int i = 0; i < Delay::kNumParams; ++i)
        rig.set(i, std::nanf(""));
    EXPECT_TRUE(allFinite(rig.render(burst(4096, 500.f, 48000.f))));
}

TEST(DelayWrapBounds, AnUnusableRateProcessesNothing)
{
    EffectRig<Delay> rig;
    rig.setRate(std::nanf(""));
    // The value 7 marks the output channel, and finding it unchanged proves that the call wrote
    // nothing there.
    std::fill(rig.engine.channel(2), rig.engine.channel(2) + 64, 7.f);
    rig.call(0, 4);
    EXPECT_EQ(rig.engine.channel(2)[0], 7.f);
}

TEST(DelayWrapRealTime, ProcessingAllocatesNothing)
{
    static_assert(noexcept(std::declval<Delay::VoiceType&>().processBlock(0, 4)));
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    for (int32_t colour : {kDigital, kSurge, kHaze})
    {
        EffectRig<Delay> rig;
        rig.set(kColour, float(colour));
        rig.render(impulse(256));
        // The panic is raised after a first render, so its fade and clearing run inside the
        // counted blocks, once per colour.
        rig.set(kPanic, 1.f);
        std::fill(rig.engine.channel(0), rig.engine.channel(0) + 64, 0.5f);
        AllocationCounter::start();
        rig.runBlocks(32);
        EXPECT_EQ(AllocationCounter::stop(), 0) << colour;
    }
}

TEST(DelayWrapModule, DestructorLogsItsClass)
{
    LogCapture log;
    {
        EffectRig<Delay> rig;
    }
    EXPECT_TRUE(log.contains("Quenta3_DelayWrapImpl destructor called."));
}

} // namespace

namespace
{

// The module in the engine's main circuit, run by the framework's render of sub-blocks: a played
// note (a 10 ms tone) comes back after the set time.
TEST(DelayWrapCircuit, AnFxGridDelayRepeatsAPlayedNoteAtTheSetTime)
{
    SourceEngine engine;
    auto* module = Delay::create(&engine, "Delay1: Delay 1");
    ASSERT_NE(module, nullptr);
    engine.addModule(module);
    engine.engageTree();
    auto* data = static_cast<Data*>(module->getDataBlock());
    // The field type has to match the parameter type, because a float written into an int32_t
    // field would leave its bit pattern there. The case's own values follow after the loop, or the
    // defaults would overwrite them.
    for (int i = 0; i < Delay::kNumParams; ++i)
    {
        const HB_parameter* info = module->getParamInfo(i);
        if (info->type == k_int)
            *static_cast<int32_t*>(module->getParameterPointer(i)) = int32_t(info->defaultValue);
        else
            *static_cast<float*>(module->getParameterPointer(i)) = info->defaultValue;
    }
    data->tempo = 4; // 1/4 at 120 BPM
    data->colour = kDigital;
    data->dryWet = 100.f;
    const Stereo note = burst(48000, 880.f, 48000.f);
    std::vector<float> out(note.size());
    // Each pass copies a full kBlock, so the length of the note must be a multiple of it.
    for (size_t at = 0; at < note.size(); at += kBlock)
    {
        std::memcpy(engine.channel(0), &note.left[at], sizeof(float) * kBlock);
        std::memcpy(engine.channel(1), &note.right[at], sizeof(float) * kBlock);
        engine.renderSpan(0, 4);
        // The circuit puts its output into the channel that held the input, so it has to be copied
        // out before the next block is loaded.
        std::memcpy(&out[at], engine.channel(0), sizeof(float) * kBlock);
    }
    EXPECT_LT(peak(out, 64, 23000), 0.01f);
    EXPECT_GT(peak(out, 24000, 24000 + 480), 0.3f);
    // Feedback keeps its default here, so a second repeat may start at 48000; the window ends just
    // before it.
    EXPECT_LT(peak(out, 25000, 48000), 0.01f);
}

} // namespace
