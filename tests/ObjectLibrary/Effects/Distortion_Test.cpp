/*
 * Checks the distortion effect from its per-sample maths up to the module as an engine runs it.
 * The maths cases compare control targets, filter coefficients and the hold of Corrode with worked
 * values. The module cases go through a rig that owns a test engine, writes parameters straight
 * into the data block, and calls process block by block while moving the clock itself. Skipping
 * clock ticks creates the gap after which a trigger may restart a voice. The last groups feed
 * out-of-range values and check finite output, untouched buffers and the absence of allocations.
 */
#include "Effects/HB_Distortion.h"

#include "AllocationCounter.h"
#include "Core/Params/HB_Types.h"
#include "DSP/HB_Polyphase.h"
#include "ModuleTestSupport.h"
#include "StereoRenderRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace DistortionDSP;
using Dist = HB_DistortionPellor;

namespace
{

// One block is 4 ticks of 16 samples, the units in which process counts its start and length.
constexpr int kBlock = 64;
// In parameter order: Type, Oversample, TestOptimised, Amount, Tone, Mix, Rate, Crush. With these
// the drive and makeup are 1 and the tone is flat.
constexpr float kTypeDefaults[Dist::kNumParams] = {0, 1, 0, 0, 50, 100, 0, 0};

// Answers just the name "Trigger", with whichever row the test chose. A source of 0 stands for an
// engine that has none.
class TriggerEngine : public moduletest::TestEngine
{
  public:
    int32_t findModulationSource(const char* name) override
    {
        return name && std::strcmp(name, "Trigger") == 0 ? triggerSource : 0;
    }
    int32_t triggerSource = 0;
};

Stereo constant(float value, int samples)
{
    return Stereo{std::vector<float>(samples, value), std::vector<float>(samples, value)};
}

Stereo noise(int samples, float amplitude, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    Stereo s{std::vector<float>(samples), std::vector<float>(samples)};
    for (int i = 0; i < samples; ++i)
    {
        // Left and right take turns drawing from one generator, so the channels differ and a swap
        // or a copy between them would show.
        s.left[i] = u(random);
        s.right[i] = u(random);
    }
    return s;
}

// One distortion module in a test engine, run block by block through its process function: input
// on channels 0 and 1, output on channels 2 and 3 unless told otherwise.
class DistortionRig
{
  public:
    explicit DistortionRig(bool voiceGrid = false, int32_t triggerSource = 0, float rate = 48000.f)
    {
        // Set before the module joins the engine, because the module looks up its trigger source
        // while it is being initialised.
        engine.triggerSource = triggerSource;
        setRate(rate);
        module = new Dist(&engine, voiceGrid ? "Dist1: Distortion 1" : "Dist3: Distortion 3", voiceGrid);
        engine.addModule(module);
        engine.engageTree();
        // Four rows of 16 values, all silent. The globals keep a pointer into this vector, so it
        // must have its final size before the address is taken.
        engine.modSignals.assign(4 * 16, 0.f);
        engine.globals.modSignals = reinterpret_cast<HB_ModSignalRecord*>(engine.modSignals.data());
        engine.globals.modSignalCount = 4;
        for (int i = 0; i < Dist::kNumParams; ++i)
            set(i, kTypeDefaults[i]);
        record.module = module;
        record.voiceData = module->getVoiceHeader(0);
        record.dataBlock = module->getDataBlock();
        // Offsets count channels: input starts at channel 0 and output at channel 2, each covering
        // two neighbouring channels.
        record.inputOffset = 0;
        record.outputOffset = 2;
        record.numChannels = 2;
    }

    void setRate(float rate)
    {
        engine.globals.sampleRate = rate;
        engine.globals.samplePeriod = 1.f / rate;
    }
    void set(int index, float value)
    {
        void* place = module->getParameterPointer(index);
        // The parameters before Amount are stored as integers and the rest as floats, so the value
        // has to be written in the matching type. Nothing is clamped here, which lets the bounds
        // tests store values beyond the declared ranges.
        if (index < Dist::kParamAmount)
            *static_cast<int32_t*>(place) = static_cast<int32_t>(value);
        else
            *static_cast<float*>(place) = value;
    }
    // One call over ticks start .. start + count of the current block; the clock does not move.
    void call(int32_t start, int32_t count) { module->process(&start, &count, &record, &engine.globals); }
    // Four ticks match the 64 samples of a full block. Calling this once more between two blocks
    // makes the clock run ahead of the processed audio, which the voice takes as a gap.
    void nextBlock(uint64_t ticks = 4) { engine.globals.totalTicks += ticks; }

    // The whole signal, one block per 64 samples (the last may be shorter: a multiple of 16).
    Stereo render(const Stereo& in)
    {
        // Reads the output channels from the record at the time of the call, so a test can change
        // the offset first and still get the right buffers back.
        return stereorender::processBlocks(in, engine.channel(0), engine.channel(1),
                                           engine.channel(record.outputOffset),
                                           engine.channel(record.outputOffset + 1),
                                           [&](int n)
                                           {
                                               // A shorter last block of 32 samples is processed as
                                               // 2 ticks. The clock still moves by a full block
                                               // afterwards.
                                               call(0, n / 16);
                                               nextBlock();
                                           });
    }
    float* triggerRow(int32_t source) { return engine.signalRow(source); }
    Dist::DistortionPellorVoice* voice()
    {
        return static_cast<Dist::DistortionPellorVoice*>(module->getVoice(0));
    }

    TriggerEngine engine;
    Dist* module = nullptr;
    circuitModule record{};
};

// Up and back down through a fresh oversampler, as the module does with Mix 0.
Stereo roundTrip(const Stereo& in, int factor)
{
    // A fresh instance per call starts without filter history, like the oversampler of a new
    // voice.
    HB_Polyphase polyphase;
    polyphase.reset();
    Stereo out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    // Holds two interleaved channels of 64 samples at the highest factor, 4, which makes 512
    // floats.
    alignas(16) float frames[2 * kBlock * 4];
    // Each pass reads a full 64 samples, so the length of the input must be a multiple of the
    // block.
    for (size_t at = 0; at < in.left.size(); at += kBlock)
    {
        polyphase.upsample_Interleave(frames, &in.left[at], &in.right[at], kBlock, factor);
        polyphase.downsample_DeInterleave(&out.left[at], &out.right[at], frames, kBlock, factor);
    }
    return out;
}

Stereo sine(int samples, float amplitude, float cyclesPerSample)
{
    Stereo s{std::vector<float>(samples), std::vector<float>(samples)};
    for (int i = 0; i < samples; ++i)
    {
        s.left[i] = amplitude * std::sin(6.2831853f * cyclesPerSample * i);
        // The right channel has another phase and 1.3 times the frequency, so mixed-up channels
        // cannot pass for each other.
        s.right[i] = amplitude * std::cos(6.2831853f * cyclesPerSample * 1.3f * i);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// The per-sample maths

TEST(DistortionDSP, OversamplingFactorFallsAsTheHostRateRises)
{
    struct Case
    {
        bool on;
        float rate;
        int32_t factor;
    };
    // The factor steps down at 64 kHz and again at 128 kHz, with the limit itself belonging to the
    // lower factor. Switched off, it is 1 even at 44.1 kHz.
    const Case cases[] = {{true, 32000.f, 4},  {true, 44100.f, 4},  {true, 63999.f, 4},
                          {true, 64000.f, 2},  {true, 96000.f, 2},  {true, 127999.f, 2},
                          {true, 128000.f, 1}, {true, 192000.f, 1}, {false, 44100.f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(oversamplingFactor(c.on, c.rate), c.factor) << c.rate << " " << c.on;
}

TEST(DistortionDSP, AmountSetsDriveAndMakeupByType)
{
    struct Case
    {
        int32_t type;
        float amount;
        float drive;
        float makeup;
    };
    // Drive is the amount in decibels as a gain: 60 gives 1000 and 20 gives 10. The clip makeups
    // fit 0.25 + 0.75 / drive, so drive 10 gives 0.325; Foldback and Wedge fit 0.5 + 0.5 / drive,
    // so 1000 gives 0.5005. Corrode ignores the amount.
    const Case cases[] = {
        {kSoftClip, 0.f, 1.f, 1.f},          {kHardClip, 0.f, 1.f, 1.f},
        {kSoftClip, 60.f, 1000.f, 0.25075f}, {kHardClip, 60.f, 1000.f, 0.25075f},
        {kFoldback, 60.f, 1000.f, 0.5005f},  {kWedge, 60.f, 1000.f, 0.5005f},
        {kCorrode, 60.f, 1.f, 1.f},          {kHardClip, 20.f, 10.f, 0.325f},
    };
    for (const Case& c : cases)
    {
        const Controls t = controlTargets(c.type, c.amount, 50.f, 100.f);
        // The tolerance grows with the drive, since an absolute one tight enough for 1 would be
        // too strict at 1000.
        EXPECT_NEAR(t.drive, c.drive, c.drive * 1e-5f) << c.type << " " << c.amount;
        EXPECT_NEAR(t.makeup, c.makeup, 1e-6f) << c.type << " " << c.amount;
    }
}

TEST(DistortionDSP, ToneSplitsIntoBoostsAndCuts)
{
    struct Case
    {
        float tone, highBoost, lowBoost, highCut, lowCut;
    };
    // Measured from the middle, cuts grow linearly and boosts with the square. Tone 75 is half way
    // up: the low cut is 0.5 and the high boost 20 * 0.25 = 5. Tone 25 mirrors it with a high cut
    // of 0.5 and a low boost of 4 * 0.25 = 1.
    const Case cases[] = {{50.f, 0.f, 0.f, 0.f, 0.f},
                          {100.f, 20.f, 0.f, 0.f, 1.f},
                          {0.f, 0.f, 4.f, 1.f, 0.f},
                          {75.f, 5.f, 0.f, 0.f, 0.5f},
                          {25.f, 0.f, 1.f, 0.5f, 0.f}};
    for (const Case& c : cases)
    {
        const Controls t = controlTargets(kHardClip, 0.f, c.tone, 40.f);
        EXPECT_FLOAT_EQ(t.highBoost, c.highBoost) << c.tone;
        EXPECT_FLOAT_EQ(t.lowBoost, c.lowBoost) << c.tone;
        EXPECT_FLOAT_EQ(t.highCut, c.highCut) << c.tone;
        EXPECT_FLOAT_EQ(t.lowCut, c.lowCut) << c.tone;
        EXPECT_FLOAT_EQ(t.mix, 0.4f);
    }
}

TEST(DistortionDSP, ParameterValuesOutsideTheirRangeAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Controls high = controlTargets(kHardClip, 1e9f, 1e9f, 1e9f);
    // NaN ends up at the lower limit, so the drive is 1 and the mix 0. A tone of -5 counts as 0
    // and gives the full low boost of 4.
    const Controls low = controlTargets(kHardClip, nan, -5.f, nan);
    EXPECT_NEAR(high.drive, 1000.f, 0.01f);
    EXPECT_FLOAT_EQ(high.highBoost, 20.f);
    EXPECT_FLOAT_EQ(high.mix, 1.f);
    EXPECT_FLOAT_EQ(low.drive, 1.f);
    EXPECT_FLOAT_EQ(low.lowBoost, 4.f);
    EXPECT_FLOAT_EQ(low.mix, 0.f);
}

TEST(DistortionDSP, SplitCutoffsStopAtTheNyquistFrequency)
{
    // The one-pole coefficient for a cutoff, computed in double and rounded once, so the
    // comparison does not add error of its own.
    const auto a = [](double hz, double rate)
    { return float(1.0 - std::exp(-6.283185307179586 * hz / rate)); };
    const SplitCoefficients at192k = SplitCoefficients::atRate(192000.f);
    EXPECT_FLOAT_EQ(at192k.preHigh, a(10000, 192000));
    EXPECT_FLOAT_EQ(at192k.preLow, a(200, 192000));
    EXPECT_FLOAT_EQ(at192k.postHigh, a(1500, 192000));
    EXPECT_FLOAT_EQ(at192k.postLow, a(500, 192000));
    const SplitCoefficients at8k = SplitCoefficients::atRate(8000.f);
    EXPECT_FLOAT_EQ(at8k.preHigh, a(4000, 8000)); // limited to 4 kHz
    EXPECT_FLOAT_EQ(at8k.postHigh, a(1500, 8000));
    // The rate itself is limited to 384 kHz; beyond that the coefficient would shrink towards 0.
    EXPECT_FLOAT_EQ(SplitCoefficients::atRate(1e9f).preHigh, a(10000, 384000));
}

TEST(DistortionCorrode, CrushSetsTheQuantisationStep)
{
    struct Case
    {
        float crush;
        float step;
    };
    // The step is 2 to the power of minus n, where n falls from 16 to 2 with the square of the
    // remaining range. Crush 50 leaves half, so n = 2 + 14 * 0.25 = 5.5.
    const Case cases[] = {{0.f, 1.f / 65536.f}, {100.f, 0.25f}, {50.f, std::exp2(-5.5f)}};
    for (const Case& c : cases)
    {
        CorrodeHold hold;
        hold.setConstants(c.crush, 0.f, 48000.f);
        EXPECT_FLOAT_EQ(hold.step, c.step) << c.crush;
        EXPECT_FLOAT_EQ(hold.reciprocal * hold.step, 1.f);
    }
    CorrodeHold hold;
    hold.setConstants(100.f, 0.f, 48000.f);
    // The step is 0.25 here, and values go to the nearest multiple: 0.3 is 1.2 steps and becomes
    // 0.25, while 0.38 is 1.52 steps and becomes 0.5.
    EXPECT_FLOAT_EQ(hold.quantise(0.3f), 0.25f);
    EXPECT_FLOAT_EQ(hold.quantise(0.38f), 0.5f);
    // Negative values mirror the positive ones; rounding down would give -0.5 instead.
    EXPECT_FLOAT_EQ(hold.quantise(-0.3f), -0.25f);
}

// Sample indexes at which new values are taken over the first `samples` samples.
std::vector<int> takeIndexes(float rate, float hostRate, int samples)
{
    CorrodeHold hold;
    hold.setConstants(0.f, rate, hostRate);
    std::vector<int> taken;
    for (int i = 0; i < samples; ++i)
        if (hold.advance(0.f, 0.f)) taken.push_back(i);
    return taken;
}

TEST(DistortionCorrode, RateSetsHowOftenNewValuesAreTaken)
{
    struct Case
    {
        float rate;
        float hostRate;
        int interval; // samples between new values
    };
    // Rate 0 asks for 48 kHz, which is every second sample at 96 kHz. Rate 100 asks for 240 Hz,
    // and 48000 / 240 = 200. At 44.1 kHz the wanted rate is above the host's, so one value per
    // sample is the most there can be.
    const Case cases[] = {{0.f, 48000.f, 1}, {0.f, 96000.f, 2}, {100.f, 48000.f, 200}, {0.f, 44100.f, 1}};
    for (const Case& c : cases)
    {
        const std::vector<int> taken = takeIndexes(c.rate, c.hostRate, 4000);
        ASSERT_EQ(static_cast<int>(taken.size()), 4000 / c.interval) << c.rate << " " << c.hostRate;
        // The first value is taken when the first interval is complete, so with an interval of 200
        // it is sample 199 and not sample 0.
        EXPECT_EQ(taken.front(), c.interval - 1);
        for (size_t k = 1; k < taken.size(); ++k)
            ASSERT_EQ(taken[k] - taken[k - 1], c.interval) << c.rate << " " << c.hostRate << " at " << k;
    }
}

TEST(DistortionCorrode, BelowFortyEightKilohertzThePhaseStaysBelowOne)
{
    // at 44.1 kHz and Rate 0 every sample takes a value; raising Rate must hold at once, not
    // after the surplus phase of the fast setting has drained away
    CorrodeHold hold;
    hold.setConstants(0.f, 0.f, 44100.f);
    for (int i = 0; i < 100000; ++i)
        hold.advance(0.f, 0.f);
    // Each sample would add 48000 / 44100, about 1.088, so a phase that kept its surplus would
    // have piled up to several thousand by now.
    EXPECT_LT(hold.phase, 1.f);
    hold.setConstants(0.f, 100.f, 44100.f);
    int taken = 0;
    for (int i = 0; i < 100; ++i)
        taken += hold.advance(0.f, 0.f) ? 1 : 0;
    // At 240 Hz, 100 samples add about 0.54 to a phase that starts below 1, so it can reach 1 once
    // at most.
    EXPECT_LE(taken, 1);
}

TEST(DistortionDSP, RateShowsAsTheHoldRate)
{
    EXPECT_FLOAT_EQ(holdRateHz(0.f), 48000.f);
    EXPECT_FLOAT_EQ(holdRateHz(100.f), 240.f);
    // The rate falls with the cube of the parameter: at 50 the interval is 199 * 0.125 + 1 =
    // 25.875 samples of 48 kHz, which is about 1855 Hz.
    EXPECT_FLOAT_EQ(holdRateHz(50.f), 48000.f / (199.f * 0.125f + 1.f));
}

// ---------------------------------------------------------------------------------------------
// The module

TEST(DistortionModule, DeclaresEightParametersAndTheTypeList)
{
    DistortionRig rig;
    Dist* m = rig.module;
    EXPECT_EQ(m->getNumParameters(), 8);
    EXPECT_EQ(m->countParameters(false), 8);
    // Eight parameters of four bytes each.
    EXPECT_EQ(m->getDataSize(), 32);
    EXPECT_EQ(m->getNumChannels(), 2);
    EXPECT_EQ(m->getNumModulationOutputs(), 0);
    EXPECT_FALSE(m->isMeasured());
    struct Row
    {
        const char* shortName;
        const char* longName;
        uint32_t type;
        float minimum, maximum, defaultValue;
        int32_t unit;
        uint32_t flags;
    };
    // One row per parameter in index order. These values are compared exactly, so a change to a
    // name, range, default or flag in the module has to be repeated here.
    const Row rows[Dist::kNumParams] = {
        {"Type", "Type", k_int, 0, 4, 0, kUnitGeneric, 0x4},
        {"Ovrsamp", "Oversample", k_int, 0, 1, 1, kUnitGeneric, 0x10000100},
        {"TestOpt", "TestOptimised", k_int, 0, 1, 0, kUnitGeneric, 0x10000100},
        {"Amount", "Amount", k_float, 0, 60, 0, kUnitDecibel, 0xF},
        {"Tone", "Tone", k_float, 0, 100, 50, kUnitGeneric, 0xF},
        {"Mix", "Mix", k_float, 0, 100, 100, kUnitMix, 0xF},
        {"Rate", "Rate", k_float, 0, 100, 0, kUnitCustom, 0xF},
        {"Crush", "Crush", k_float, 0, 100, 0, kUnitGeneric, 0xF},
    };
    for (int i = 0; i < Dist::kNumParams; ++i)
    {
        const HB_parameter* p = m->getParamInfo(i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_STREQ(p->shortName, rows[i].shortName);
        EXPECT_STREQ(p->longName, rows[i].longName);
        // Compares the low byte of the type alone; the upper bits are left out of the check.
        EXPECT_EQ(p->type & 0xFF, rows[i].type) << i;
        EXPECT_EQ(p->minValue, rows[i].minimum) << i;
        EXPECT_EQ(p->maxValue, rows[i].maximum) << i;
        EXPECT_EQ(p->defaultValue, rows[i].defaultValue) << i;
        EXPECT_EQ(p->unit, rows[i].unit) << i;
        EXPECT_EQ(p->flags, rows[i].flags) << i;
    }
    // Indexes outside the table give null pointers and a count of 0, and the null names argument
    // is accepted for them.
    for (int32_t bad : {-1, 8, 1000})
    {
        EXPECT_EQ(m->getParamInfo(bad), nullptr) << bad;
        EXPECT_EQ(m->getParameterPointer(bad), nullptr) << bad;
        EXPECT_EQ(m->getOptionNames(bad, nullptr), 0) << bad;
    }

    const HB_Name32* names = nullptr;
    ASSERT_EQ(m->getOptionNames(Dist::kParamType, &names), 5);
    const char* expected[] = {"Soft Clip", "Hard Clip", "Foldback", "Corrode", "Wedge"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(names[i], expected[i]);
    // Type is the one parameter with a name list, even though two others are integers as well.
    for (int i = 1; i < Dist::kNumParams; ++i)
        EXPECT_EQ(m->getOptionNames(i, &names), 0) << i;
}

TEST(DistortionModule, ParametersLieFloatsFirstThenIntegers)
{
    DistortionRig rig;
    auto* block = static_cast<uint8_t*>(rig.module->getDataBlock());
    // The five floats from Amount to Crush fill bytes 0 to 16 and the three integers follow at 20,
    // 24 and 28. The index order is therefore not the memory order, and code must go through
    // getParameterPointer.
    const int offsets[Dist::kNumParams] = {20, 24, 28, 0, 4, 8, 12, 16};
    for (int i = 0; i < Dist::kNumParams; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(rig.module->getParameterPointer(i)), block + offsets[i]) << i;
}

TEST(DistortionModule, VoiceGridFlagLinksTheGateChain)
{
    DistortionRig voiceGrid(true);
    DistortionRig effects(false);
    // The gate flag follows the constructor argument, so the same class serves both grids and only
    // the voice-grid instance asks for gate events.
    EXPECT_NE(voiceGrid.module->getClassFlags() & kAOFlagGateEvents, 0u);
    EXPECT_EQ(effects.module->getClassFlags() & kAOFlagGateEvents, 0u);
    for (Dist* m : {voiceGrid.module, effects.module})
        EXPECT_EQ(m->getClassFlags() & 0x1000010u, 0x1000010u);
}

TEST(DistortionModule, RateValueTextIsTheHoldRate)
{
    DistortionRig rig;
    Dist* m = rig.module;
    EXPECT_EQ(m->getValueString(Dist::kParamRate, HB_ParamValue::fromFloat(100.f)).toString(), "240 Hz");
    // An integer value is converted before the text is made and gives the same result as the
    // float.
    EXPECT_EQ(m->getValueString(Dist::kParamRate, HB_ParamValue::fromInt(100)).toString(), "240 Hz");
    EXPECT_EQ(m->getValueString(Dist::kParamRate, HB_ParamValue::fromFloat(0.f)).toString(), "48.0 kHz");
    // Parameters without a text of their own return an empty string.
    EXPECT_EQ(m->getValueString(Dist::kParamAmount, HB_ParamValue::fromFloat(6.f)).toString(), "");
}

TEST(DistortionModule, InitFindsTheTriggerSource)
{
    DistortionRig with(true, 3);
    EXPECT_EQ(with.module->getTriggerSource(), 3);
    DistortionRig without(true, 0);
    EXPECT_EQ(without.module->getTriggerSource(), 0);
}

TEST(DistortionModule, DefaultSoftClipFollowsTheParabolaOfHalfTheInput)
{
    // Soft Clip, Amount 0, Tone 50, Mix 100: drive 1, makeup 1, no tone
    for (float c : {-0.9f, -0.3f, 0.2f, 0.6f, 1.f})
    {
        DistortionRig rig;
        // Forty blocks of a steady input let the start-up of the voice and the oversampling
        // filters die away, so the last sample shows the bare shape.
        const Stereo out = rig.render(constant(c, 64 * 40));
        // For an input of 0.6 this is 0.6 - 0.36 / 4 = 0.51, and for 1 it is 0.75. The absolute
        // value keeps the curve odd, so -0.3 mirrors 0.3.
        EXPECT_NEAR(out.left.back(), c - c * std::fabs(c) / 4.f, 1e-4f) << c;
        EXPECT_NEAR(out.right.back(), c - c * std::fabs(c) / 4.f, 1e-4f) << c;
    }
}

TEST(DistortionModule, AmountSixtyDrivesIntoTheClipAndMakesUp)
{
    struct Case
    {
        int32_t type;
        float expected; // makeup times the shape at 1000 x 0.5
    };
    // The Wedge formula written out at 500, which is the input 0.5 times the drive of 1000: 500
    // cubed is 1.25e8 and its fourth power is 6.25e10.
    const float wedge500 = float((-0.085 * 1.25e8 + 0.85 * 500) / (0.0529 * 6.25e10 + 0.46 * 250000 + 1));
    // Both clips are fully saturated at 500, so their output is the makeup alone. Foldback gives x
    // / (1 + x * x), which is close to 0 for so large an x.
    const Case cases[] = {{kSoftClip, 0.25075f},
                          {kHardClip, 0.25075f},
                          {kFoldback, 0.5005f * 500.f / 250001.f},
                          {kWedge, 0.5005f * wedge500}};
    for (const Case& c : cases)
    {
        DistortionRig rig;
        rig.set(Dist::kParamType, float(c.type));
        rig.set(Dist::kParamAmount, 60.f);
        const Stereo out = rig.render(constant(0.5f, 64 * 40));
        EXPECT_NEAR(out.left.back(), c.expected, 2e-4f) << c.type;
    }
}

TEST(DistortionModule, MixZeroPassesTheInputThroughTheOversampler)
{
    struct Case
    {
        float rate;
        int oversample;
        int factor;
    };
    const Case cases[] = {{48000.f, 1, 4}, {96000.f, 1, 2}, {192000.f, 1, 1}, {48000.f, 0, 1}};
    // An amplitude of 0.5 stays below the limit of 1 that a new voice puts on its first frames, so
    // that limit cannot disturb the comparison.
    const Stereo in = sine(64 * 8, 0.5f, 0.01f);
    for (const Case& c : cases)
        for (int32_t type : {kSoftClip, kHardClip, kFoldback, kWedge})
        {
            DistortionRig rig(false, 0, c.rate);
            rig.set(Dist::kParamType, float(type));
            rig.set(Dist::kParamOversample, float(c.oversample));
            rig.set(Dist::kParamAmount, 40.f);
            rig.set(Dist::kParamMix, 0.f);
            const Stereo out = rig.render(in);
            // The unshaped signal goes up and down through the same filters as the shaped one. The
            // expected output is therefore the filtered input and not the input itself, despite
            // the 40 dB drive.
            const Stereo expected = roundTrip(in, c.factor);
            for (size_t i = 0; i < in.left.size(); ++i)
            {
                ASSERT_NEAR(out.left[i], expected.left[i], 1e-6f)
                    << c.rate << " type " << type << " at " << i;
                ASSERT_NEAR(out.right[i], expected.right[i], 1e-6f)
                    << c.rate << " type " << type << " at " << i;
            }
        }
    DistortionRig corrode;
    corrode.set(Dist::kParamType, float(kCorrode));
    corrode.set(Dist::kParamMix, 0.f);
    corrode.set(Dist::kParamRate, 100.f);
    const Stereo out = corrode.render(in);
    // Corrode does not use the oversampler, so the input comes back bit for bit, even with the
    // slowest hold rate set.
    EXPECT_EQ(out.left, in.left);
    EXPECT_EQ(out.right, in.right);
}

TEST(DistortionModule, ASnapLimitsTheFirstEightFramesOfItsBlock)
{
    DistortionRig rig;
    rig.set(Dist::kParamType, float(kHardClip));
    // The limit counts oversampled frames. With a factor of 4 its eight frames would cover just
    // two samples.
    rig.set(Dist::kParamOversample, 0.f); // frames are samples
    rig.set(Dist::kParamMix, 0.f);
    const auto firstBlock = [&]
    {
        // A steady 2 lies above the limit, so limited frames show as 1 and the rest as the
        // unchanged input.
        const Stereo out = rig.render(constant(2.f, 64));
        return out.left;
    };
    std::vector<float> expected(64, 2.f);
    std::fill(expected.begin(), expected.begin() + 8, 1.f);
    EXPECT_EQ(firstBlock(), expected); // the voice starts with a snap
    EXPECT_EQ(firstBlock(), std::vector<float>(64, 2.f));
    // Event code 1 makes the next block snap in the same way as a new voice, and so does reset()
    // below.
    rig.voice()->event(1, 0.f, 0.f);
    EXPECT_EQ(firstBlock(), expected);
    rig.voice()->event(2, 0.f, 0.f); // other codes are ignored
    EXPECT_EQ(firstBlock(), std::vector<float>(64, 2.f));
    rig.voice()->reset();
    EXPECT_EQ(firstBlock(), expected);
}

TEST(DistortionModule, ATriggerLimitsTheEightFramesFromItsPosition)
{
    // the restart at the trigger is where the output may jump, not the start of the block
    DistortionRig rig(true, 2);
    rig.set(Dist::kParamType, float(kHardClip));
    rig.set(Dist::kParamOversample, 0.f);
    rig.set(Dist::kParamMix, 0.f);
    // Gets the snap at the start of the voice out of the way, so the one seen afterwards comes
    // from the trigger.
    rig.render(constant(2.f, 64 * 2));
    // A row has 16 values for 64 samples, so index 5 stands for sample 5 * 4 = 20.
    rig.triggerRow(2)[5] = 1.f; // sample 20
    // The trigger needs a gap to act, and this extra step of the clock provides it.
    rig.nextBlock(4);
    std::vector<float> expected(64, 2.f);
    std::fill(expected.begin() + 20, expected.begin() + 28, 1.f);
    EXPECT_EQ(rig.render(constant(2.f, 64)).left, expected);
}

TEST(DistortionModule, ChangingTypeContinuesTheNewTypesHistory)
{
    DistortionRig rig;
    rig.set(Dist::kParamOversample, 0.f);
    const Stereo in = sine(64 * 4, 1.5f, 0.013f);
    const auto block = [&](int b)
    {
        return Stereo{std::vector<float>(in.left.begin() + 64 * b, in.left.begin() + 64 * (b + 1)),
                      std::vector<float>(in.right.begin() + 64 * b, in.right.begin() + 64 * (b + 1))};
    };
    // Reference shapers that run just on the blocks of their own type, as the voice's instances
    // do.
    FoldbackClip<ADAA2> foldback;
    HardClip<ADAA2> hard;
    // Two calls, because a second-order shaper looks back on two earlier inputs.
    for (int i = 0; i < 2; ++i)
    {
        foldback.process(0.f); // primed like the voice's instances
        hard.process(0.f);
    }
    // Foldback pauses during blocks 1 and 2. Block 3 must go on from the history left at the end
    // of block 0, not from a fresh or a shared one.
    const int types[4] = {kFoldback, kHardClip, kHardClip, kFoldback};
    for (int b = 0; b < 4; ++b)
    {
        rig.set(Dist::kParamType, float(types[b]));
        const Stereo out = rig.render(block(b));
        for (int i = 0; i < 64; ++i)
        {
            const float x = in.left[64 * b + i];
            const float expected = types[b] == kFoldback ? foldback.process(x) : hard.process(x);
            // The reference has already processed this sample, so its history stays in step even
            // where the comparison is skipped.
            if (b == 0 && i < 8) continue; // limited after the snap
            ASSERT_NEAR(out.left[i], expected, 1e-6f) << "block " << b << " at " << i;
        }
    }
}

TEST(DistortionModule, AChangedControlGlidesOverOneBlock)
{
    // Hard Clip with drive 10: a steady 0.5 clips to 1, made up to 0.325; Mix then goes 100 -> 0
    DistortionRig rig;
    rig.set(Dist::kParamType, float(kHardClip));
    rig.set(Dist::kParamOversample, 0.f);
    rig.set(Dist::kParamAmount, 20.f);
    EXPECT_NEAR(rig.render(constant(0.5f, 64 * 2)).left.back(), 0.325f, 1e-6f);
    rig.set(Dist::kParamMix, 0.f);
    const Stereo glide = rig.render(constant(0.5f, 64));
    // The glide starts from the old mix at the first sample and has 1/64 left to go at the last.
    // Half way, at k = 32, the output is 0.5 + 0.5 * (0.325 - 0.5) = 0.4125.
    for (int k = 0; k < 64; ++k)
        EXPECT_NEAR(glide.left[k], 0.5f + (1.f - k / 64.f) * (0.325f - 0.5f), 1e-5f) << k;
    // One block later the mix is exactly 0, and the input passes unchanged.
    EXPECT_EQ(rig.render(constant(0.5f, 64)).left, std::vector<float>(64, 0.5f));
}

TEST(DistortionModule, TwoCallsGiveWhatOneCallGives)
{
    const Stereo in = sine(64 * 6, 0.9f, 0.021f);
    for (int32_t type : {kSoftClip, kHardClip, kFoldback, kCorrode, kWedge})
    {
        DistortionRig whole, split;
        for (DistortionRig* rig : {&whole, &split})
        {
            rig->set(Dist::kParamType, float(type));
            rig->set(Dist::kParamAmount, 20.f);
            rig->set(Dist::kParamTone, 30.f);
            rig->set(Dist::kParamMix, 80.f);
            rig->set(Dist::kParamRate, 40.f);
            rig->set(Dist::kParamCrush, 30.f);
        }
        for (size_t at = 0; at < in.left.size(); at += kBlock)
        {
            for (DistortionRig* rig : {&whole, &split})
            {
                // The input is copied by hand because render() makes a single call per block,
                // while one of the rigs has to split it.
                std::memcpy(rig->engine.channel(0), &in.left[at], sizeof(float) * kBlock);
                std::memcpy(rig->engine.channel(1), &in.right[at], sizeof(float) * kBlock);
            }
            whole.call(0, 4);
            split.call(0, 1);
            // Continues at tick 1 of the same block. The clock moves only after both parts, so
            // neither the control glide nor the gap check may treat this as a new block. The
            // outputs are compared bit for bit.
            split.call(1, 3);
            for (int i = 0; i < kBlock; ++i)
            {
                ASSERT_EQ(whole.engine.channel(2)[i], split.engine.channel(2)[i]) << type << " at " << at + i;
                ASSERT_EQ(whole.engine.channel(3)[i], split.engine.channel(3)[i]) << type << " at " << at + i;
            }
            whole.nextBlock();
            split.nextBlock();
        }
    }
}

TEST(DistortionModule, ProcessesInPlace)
{
    const Stereo in = sine(64 * 4, 0.7f, 0.02f);
    DistortionRig apart, inPlace;
    // Output lands on the channels the input is read from, so input must not be overwritten before
    // it has been used.
    inPlace.record.outputOffset = 0;
    for (DistortionRig* rig : {&apart, &inPlace})
        rig->set(Dist::kParamAmount, 24.f);
    const Stereo a = apart.render(in);
    const Stereo b = inPlace.render(in);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// ---------------------------------------------------------------------------------------------
// Corrode through the module

TEST(DistortionCorrode, HoldsAndQuantisesAtTheHostRate)
{
    struct Case
    {
        float rate; // host
        float rateParam;
        int interval;
    };
    const Case cases[] = {{48000.f, 0.f, 1}, {96000.f, 0.f, 2}, {48000.f, 100.f, 200}};
    Stereo ramp{std::vector<float>(64 * 10), std::vector<float>(64 * 10)};
    // Each sample has its own value and the channels have different slopes, so an output value
    // tells which sample was held.
    for (size_t i = 0; i < ramp.left.size(); ++i)
    {
        ramp.left[i] = 0.001f * float(i);
        ramp.right[i] = -0.0007f * float(i);
    }
    for (const Case& c : cases)
    {
        DistortionRig rig(false, 0, c.rate);
        rig.set(Dist::kParamType, float(kCorrode));
        rig.set(Dist::kParamRate, c.rateParam);
        const Stereo out = rig.render(ramp);
        CorrodeHold q;
        // Used for its quantiser alone, with the same Crush of 0 as the rig and hence a step of
        // 1/65536.
        q.setConstants(0.f, 0.f, 48000.f);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            // Integer division finds the last complete interval. With an interval of 200, sample
            // 250 gives 251 / 200 * 200 - 1 = 199, and sample 150 gives -1: nothing has been taken
            // yet and the output is 0.
            const int taken = (int(i) + 1) / c.interval * c.interval - 1; // last sample taken
            const float left = taken < 0 ? 0.f : q.quantise(ramp.left[taken]);
            const float right = taken < 0 ? 0.f : q.quantise(ramp.right[taken]);
            ASSERT_EQ(out.left[i], left) << c.rate << " " << c.rateParam << " at " << i;
            ASSERT_EQ(out.right[i], right) << c.rate << " " << c.rateParam << " at " << i;
        }
    }
}

TEST(DistortionCorrode, AmountAndToneHaveNoEffect)
{
    const Stereo in = noise(64 * 6, 0.8f, 7);
    DistortionRig plain, driven;
    for (DistortionRig* rig : {&plain, &driven})
    {
        rig->set(Dist::kParamType, float(kCorrode));
        rig->set(Dist::kParamRate, 30.f);
        rig->set(Dist::kParamCrush, 60.f);
        rig->set(Dist::kParamMix, 70.f);
    }
    // Amount and Tone go to the far end of their ranges in one rig, and the outputs must still
    // match bit for bit.
    driven.set(Dist::kParamAmount, 60.f);
    driven.set(Dist::kParamTone, 0.f);
    EXPECT_EQ(plain.render(in).left, driven.render(in).left);
}

// ---------------------------------------------------------------------------------------------
// Triggers: a voice-grid voice that had a gap restarts at a "Trigger" value of exactly 1

struct TriggerCase
{
    const char* name;
    bool voiceGrid;
    int32_t source; // 0: the engine has no "Trigger"
    bool gap;
    std::vector<std::pair<int, float>> values; // index in the block's 16 values, value
    int restartAt;                             // sample, -1 for none
};

// GoogleTest finds this overload by its name and uses it to show the case in its messages instead
// of the raw bytes of the struct.
void PrintTo(const TriggerCase& c, std::ostream* out)
{
    *out << c.name;
}

class DistortionTrigger : public ::testing::TestWithParam<TriggerCase>
{
};

TEST_P(DistortionTrigger, RestartsOnlyAfterAGapAtTheLastExactOne)
{
    const TriggerCase& c = GetParam();
    constexpr int32_t kSource = 2;
    DistortionRig rig(c.voiceGrid, c.source);
    rig.set(Dist::kParamType, float(kCorrode));
    // The slow rate makes a restart visible: a restarted hold gives 0 until its first value 200
    // samples later, which is beyond the block under test.
    rig.set(Dist::kParamRate, 100.f); // a new value every 200 samples
    rig.set(Dist::kParamCrush, 100.f);
    const Stereo settled = rig.render(constant(0.5f, 64 * 5));
    // After 320 samples the value taken at sample 199 is being held, and 0.5 is a whole number of
    // Crush steps, so it comes through exactly.
    ASSERT_EQ(settled.left.back(), 0.5f);
    // The values are written to row 2 even where the engine reports no trigger source, so that
    // case shows the row being ignored.
    for (const auto& [index, value] : c.values)
        rig.triggerRow(kSource)[index] = value;
    // render() has already moved the clock past its last block, so this extra step is what makes
    // the gap.
    if (c.gap) rig.nextBlock(4);
    const Stereo out = rig.render(constant(0.5f, 64));
    int restart = -1;
    for (int i = 0; i < 64 && restart < 0; ++i)
        if (out.left[i] == 0.f) restart = i;
    EXPECT_EQ(restart, c.restartAt);
    if (restart >= 0)
    {
        EXPECT_EQ(out.right[restart], 0.f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DistortionTrigger,
    ::testing::Values(TriggerCase{"AfterAGap", true, 2, true, {{5, 1.f}}, 20},
                      TriggerCase{"LaterOneWins", true, 2, true, {{3, 1.f}, {9, 1.f}}, 36},
                      TriggerCase{"AtTheFirstSample", true, 2, true, {{0, 1.f}}, 0},
                      TriggerCase{"AlmostOneDoesNotCount", true, 2, true, {{5, 0.999f}}, -1},
                      TriggerCase{"WithoutAGap", true, 2, false, {{5, 1.f}}, -1},
                      TriggerCase{"EffectsGrid", false, 2, true, {{5, 1.f}}, -1},
                      TriggerCase{"NoTriggerSource", true, 0, true, {{5, 1.f}}, -1}),
    [](const ::testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

TEST(DistortionTriggerShaping, RestartsTheShaperAndTheOversamplerAtTheTrigger)
{
    // a gap and a trigger at sample 32: from there on the output is that of a fresh voice fed
    // silence until 32 and the block's input after it
    const Stereo in = sine(64, 0.8f, 0.03f);
    DistortionRig rig(true, 2);
    rig.set(Dist::kParamAmount, 12.f);
    rig.set(Dist::kParamTone, 70.f);
    // Fills the filters and shapers with loud history that the restart has to remove. Three blocks
    // also let the controls finish gliding, so they match those of the fresh voice.
    rig.render(noise(64 * 3, 1.f, 3));
    // Index 8 is sample 32, the middle of the block.
    rig.triggerRow(2)[8] = 1.f;
    rig.nextBlock(4);
    const Stereo out = rig.render(in);

    DistortionRig fresh;
    fresh.set(Dist::kParamAmount, 12.f);
    fresh.set(Dist::kParamTone, 70.f);
    Stereo late = in;
    std::fill(late.left.begin(), late.left.begin() + 32, 0.f);
    std::fill(late.right.begin(), late.right.begin() + 32, 0.f);
    // the fresh voice snaps at its start: shift its input so the snap frame is frame 0
    Stereo shifted{std::vector<float>(late.left.begin() + 32, late.left.end()),
                   std::vector<float>(late.right.begin() + 32, late.right.end())};
    // Renders 32 samples, a block of 2 ticks, whose first sample matches the trigger sample of the
    // other rig.
    const Stereo expected = fresh.render(shifted);
    for (int i = 0; i < 32; ++i)
    {
        ASSERT_NEAR(out.left[32 + i], expected.left[i], 1e-6f) << i;
        ASSERT_NEAR(out.right[32 + i], expected.right[i], 1e-6f) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST(DistortionBounds, ExtremeInputGivesFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Input
    {
        const char* name;
        Stereo signal;
    };
    Stereo alternating = constant(1e5f, 64 * 4);
    // Flips the sign on each sample, the fastest change a signal can have and the largest step
    // between neighbours at this level.
    for (size_t i = 0; i < alternating.left.size(); i += 2)
        alternating.left[i] = alternating.right[i] = -1e5f;
    Stereo spikes = noise(64 * 4, 1.f, 11);
    // The bad samples sit in four different blocks and on both channels, so each is followed by
    // normal input that must recover.
    spikes.left[5] = nan;
    spikes.right[70] = inf;
    spikes.left[130] = -inf;
    // Finite, but so close to the largest float that even a small gain overflows to infinity.
    spikes.right[200] = 3e38f;
    const Input inputs[] = {{"zeros", constant(0.f, 64 * 4)},   {"plus", constant(1e5f, 64 * 4)},
                            {"minus", constant(-1e5f, 64 * 4)}, {"alternating", alternating},
                            {"noise", noise(64 * 4, 1.f, 5)},   {"loud noise", noise(64 * 4, 1e5f, 9)},
                            {"nan", constant(nan, 64 * 4)},     {"spikes", spikes}};
    for (const Input& input : inputs)
        for (int32_t type = 0; type < kNumTypes; ++type)
            for (float rate : {44100.f, 96000.f, 192000.f})
            {
                DistortionRig rig(false, 0, rate);
                rig.set(Dist::kParamType, float(type));
                rig.set(Dist::kParamAmount, 60.f);
                // Puts Tone at one end or the other depending on the type, so the boosts are at
                // their largest along with the full drive.
                rig.set(Dist::kParamTone, type % 2 ? 0.f : 100.f);
                const Stereo out = rig.render(input.signal);
                EXPECT_TRUE(allFinite(out)) << input.name << " type " << type << " rate " << rate;
                // nothing bad stays behind in the voice
                const Stereo after = rig.render(noise(64 * 2, 0.5f, 1));
                // A NaN or infinity kept in a filter, a shaper or the hold would reappear here,
                // where the input is normal again.
                EXPECT_TRUE(allFinite(after)) << input.name << " type " << type << " rate " << rate;
                for (size_t i = 64; i < after.left.size(); ++i) // Corrode may still hold a loud value before
                    ASSERT_LT(std::fabs(after.left[i]), 10.f) << input.name << " type " << type;
            }
}

TEST(DistortionBounds, OutOfRangeParametersGiveFiniteOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int index;
        float value;
    };
    const Case cases[] = {
        {Dist::kParamType, 99.f},   {Dist::kParamType, -3.f},   {Dist::kParamOversample, 7.f},
        {Dist::kParamAmount, 1e9f}, {Dist::kParamAmount, nan},  {Dist::kParamAmount, -500.f},
        {Dist::kParamTone, nan},    {Dist::kParamTone, 1e6f},   {Dist::kParamMix, -1e6f},
        {Dist::kParamMix, nan},     {Dist::kParamRate, -100.f}, {Dist::kParamRate, nan},
        {Dist::kParamCrush, 1e9f},  {Dist::kParamCrush, nan}};
    for (const Case& c : cases)
        for (int32_t type : {kHardClip, kCorrode})
        {
            DistortionRig rig;
            rig.set(Dist::kParamType, float(type));
            // Written after the type from the loop, so the Type rows replace it and run with 99
            // and -3.
            rig.set(c.index, c.value);
            const Stereo out = rig.render(noise(64 * 4, 1.f, 2));
            EXPECT_TRUE(allFinite(out)) << c.index << " = " << c.value;
        }
}

TEST(DistortionBounds, AnUnknownTypeActsAsSoftClip)
{
    const Stereo in = noise(64 * 3, 1.f, 4);
    DistortionRig soft, unknown;
    unknown.set(Dist::kParamType, 99.f);
    soft.set(Dist::kParamAmount, 30.f);
    unknown.set(Dist::kParamAmount, 30.f);
    // The outputs must agree bit for bit, which means the unknown type takes the same path and the
    // same drive and makeup.
    EXPECT_EQ(soft.render(in).left, unknown.render(in).left);
}

TEST(DistortionBounds, BadHostRatesProcessNothing)
{
    for (float rate : {0.f, -48000.f, std::numeric_limits<float>::quiet_NaN()})
    {
        DistortionRig rig(false, 0, rate);
        // A marker no processing would leave in place: it is still there afterwards only if the
        // call returned before writing.
        std::fill(rig.engine.channel(2), rig.engine.channel(2) + 64, 7.f);
        rig.render(constant(0.5f, 64));
        EXPECT_EQ(rig.engine.channel(2)[10], 7.f) << rate;
    }
    DistortionRig fast(false, 0, 1e7f); // far beyond any host: still finite
    // The rate lies above the 384 kHz limit of the filter coefficients, so it is processed and not
    // refused like the ones above.
    EXPECT_TRUE(allFinite(fast.render(noise(64 * 2, 1.f, 6))));
}

TEST(DistortionBounds, ChannelLookupsLogAndCarryOn)
{
    struct Case
    {
        uint8_t channels;
        const char* message;
    };
    // With one channel, the lookup of channel 1, the right one, is what runs out of range. Both
    // cases log their message and still produce finite output.
    const Case cases[] = {{0, "Zero Channels means we don't have any per bus... that is can't work"},
                          {1, "GetBufferChannelOffset: channel is out of range (1 vs 1)"}};
    for (const Case& c : cases)
    {
        DistortionRig rig;
        rig.record.numChannels = c.channels;
        LogCapture log;
        const Stereo out = rig.render(noise(64, 0.5f, 8));
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        EXPECT_TRUE(allFinite(out));
    }
}

TEST(DistortionBounds, CallsOutsideTheBlockOrBuffersChangeNothing)
{
    DistortionRig rig;
    rig.render(noise(64, 0.5f, 8));
    std::fill(rig.engine.channel(2), rig.engine.channel(2) + 64, 7.f);
    // A block has ticks 0 to 3. The pairs are a negative start, two empty or negative counts, and
    // three ranges that pass the end: 2 + 3 = 5, 4 + 1 = 5 and 0 + 5.
    const std::pair<int32_t, int32_t> calls[] = {{-1, 2}, {0, 0}, {0, -4}, {2, 3}, {4, 1}, {0, 5}};
    for (const auto& [start, count] : calls)
    {
        rig.call(start, count);
        // Checks the first and the last sample, so a call that ran for the valid part of its range
        // would be noticed too.
        EXPECT_EQ(rig.engine.channel(2)[0], 7.f) << start << " " << count;
        EXPECT_EQ(rig.engine.channel(2)[63], 7.f) << start << " " << count;
    }
    rig.record.outputOffset = 250; // beyond the block buffer
    rig.call(0, 4);
    rig.record.outputOffset = 2;
    // The left channel still fits, but a stereo pair is refused as a whole when one of its
    // channels does not.
    rig.record.inputOffset = 15; // its right channel lies beyond
    rig.call(0, 4);
    EXPECT_EQ(rig.engine.channel(2)[0], 7.f);
}

TEST(DistortionRealTime, ProcessingIsNoexceptAndAllocatesNothing)
{
    // The operand of noexcept is not evaluated, so this and the check below are settled at compile
    // time and the null pointers are not used.
    static_assert(noexcept(std::declval<Dist::DistortionPellorVoice&>().processBlock(0, 4)));
    int32_t s = 0, c = 4;
    static_assert(noexcept(std::declval<Dist&>().process(&s, &c, nullptr, nullptr)));
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    for (int32_t type = 0; type < kNumTypes; ++type)
        for (float rate : {48000.f, 96000.f, 192000.f})
        {
            DistortionRig rig(true, 2, rate);
            rig.set(Dist::kParamType, float(type));
            rig.triggerRow(2)[4] = 1.f;
            // Started after the rig is built and set up, because those steps allocate. From here
            // to stop() nothing but processing and clock steps runs.
            AllocationCounter::start();
            for (int b = 0; b < 4; ++b)
            {
                rig.call(0, 4);
                // The step of 8 after block 1 skips 4 ticks, so block 2 sees a gap together with
                // the trigger value set above.
                rig.nextBlock(b == 1 ? 8 : 4); // one gap: the trigger path runs too
            }
            EXPECT_EQ(AllocationCounter::stop(), 0) << type << " " << rate;
        }
}

} // namespace
