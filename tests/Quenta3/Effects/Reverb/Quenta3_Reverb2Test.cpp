#include "Effects/Reverb/Quenta3_Reverb2.h"

#include "AllocationCounter.h"
#include "Core/Log/HB_SystemInfo.h"
#include "DSP/DSP_SVF.h"
#include "Effects/EffectTestRig.h"
#include "Model/HB_PageMapping.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <xmmintrin.h>

using namespace effecttest;
using namespace Quenta3_Reverb2;
using Reverb = Quenta3_Reverb2Impl;

namespace
{

// Index of the first sample whose magnitude passes threshold, or the size.
size_t reverbOnset(const std::vector<float>& x, float threshold)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

TEST(Reverb2Table, DeclaresNineParametersAndTheirTexts)
{
    EffectRig<Reverb> rig;
    EXPECT_EQ(rig.module->countParameters(false), 9);
    const HB_parameter* algo = rig.module->getParamInfo(kAlgorithm);
    EXPECT_STREQ(algo->shortName, "Algo");
    EXPECT_EQ(algo->defaultValue, 1.f);
    const HB_Name32* names = nullptr;
    ASSERT_EQ(rig.module->getOptionNames(kAlgorithm, &names), 2);
    EXPECT_STREQ(names[int(algo->defaultValue)], "Classic");
    EXPECT_STREQ(names[0], "Lush");
    EXPECT_EQ(rig.module->getOptionNames(kSize, &names), 0);
    EXPECT_EQ(rig.module->getValueString(kPreDelay, HB_ParamValue::fromFloat(100.f)).toString(), "250 ms");
    EXPECT_EQ(rig.module->getValueString(kPreDelay, HB_ParamValue::fromFloat(0.f)).toString(), "10.0 ms");
    auto* base = static_cast<char*>(rig.module->getDataBlock());
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kDamping)) - base, 20);
    EXPECT_EQ(static_cast<char*>(rig.module->getParameterPointer(kDryWet)) - base, 24);
}

TEST(Reverb2Rates, NetworksNeverRunAboveEightyKilohertz)
{
    struct Case
    {
        float host;
        float internal;
    };
    for (const Case c : {Case{44100, 44100}, Case{48000, 48000}, Case{80000, 80000}, Case{88200, 44100},
                         Case{96000, 48000}, Case{150000, 75000}, Case{192000, 48000}})
    {
        EffectRig<Reverb> rig(c.host);
        rig.render(impulse(256));
        EXPECT_FLOAT_EQ(rig.voice()->internalRate(), c.internal) << c.host;
    }
    EXPECT_EQ(internalRatio(std::nanf(""), 0.5f), 0.5f);
}

TEST(Reverb2Tone, CornerFrequenciesFollowTone)
{
    struct Case
    {
        float tone, high, low;
    };
    for (const Case c : {Case{0, 3.6f, 11840}, Case{100, 4990, 15800}, Case{-100, 3.6f, 27.5f}})
    {
        float high, low;
        toneCorners(c.tone, high, low);
        EXPECT_NEAR(high, c.high, c.high * 0.03f) << c.tone;
        EXPECT_NEAR(low, c.low, c.low * 0.03f) << c.tone;
    }
}

// The tone coefficients are kept while Tone stays; every change, also one back to an earlier
// value, must reach the sound: three rigs play the same noise, one keeps Tone 0, one moves to 60,
// one moves to 60 and back to 0 a block later; each pair must part from the block they differ on.
TEST(Reverb2Tone, EveryChangeOfToneReachesTheSound)
{
    EffectRig<Reverb> held, moved, movedBack;
    for (EffectRig<Reverb>* rig : {&held, &moved, &movedBack})
    {
        rig->set(kAlgorithm, float(kClassic));
        rig->set(kPreDelay, 0.f);
        rig->set(kDryWet, 100.f);
    }
    uint32_t seed = 7;
    Stereo in = silence(kBlock);
    const auto differ = [](const Stereo& a, const Stereo& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::bit_cast<uint32_t>(a.left[i]) != std::bit_cast<uint32_t>(b.left[i])) return true;
        return false;
    };
    bool heldParted = false, backParted = false;
    for (int32_t block = 0; block < 200; ++block)
    {
        for (size_t i = 0; i < in.size(); ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            in.left[i] = in.right[i] = float(int32_t(seed)) * 2e-10f;
        }
        if (block == 50)
            for (EffectRig<Reverb>* rig : {&moved, &movedBack})
                rig->set(kTone, 60.f);
        if (block == 51) movedBack.set(kTone, 0.f);
        const Stereo a = held.render(in), b = moved.render(in), c = movedBack.render(in);
        if (block < 50)
        {
            ASSERT_FALSE(differ(a, b) || differ(b, c)) << block;
        }
        heldParted = heldParted || differ(a, b);
        backParted = backParted || differ(b, c);
    }
    EXPECT_TRUE(heldParted);
    EXPECT_TRUE(backParted);
}

class Reverb2Algorithms : public ::testing::TestWithParam<int>
{
};

TEST_P(Reverb2Algorithms, MixZeroIsDryOnlyAndHundredWetOnly)
{
    EffectRig<Reverb> dry;
    dry.set(kAlgorithm, float(GetParam()));
    dry.set(kDryWet, 0.f);
    const Stereo in = burst(4800, 300.f, 48000.f);
    const Stereo out = dry.render(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out.left[i], in.left[i]) << i;

    EffectRig<Reverb> wet;
    wet.set(kAlgorithm, float(GetParam()));
    wet.set(kDryWet, 100.f);
    wet.set(kDryWet, 100.f);
    wet.render(silence(64)); // the mix glides from dry during the first block
    const Stereo tail = wet.render(impulse(9600));
    EXPECT_LT(peak(tail.left, 0, 400), 1e-4f); // the pre-delay holds the wet signal back
    EXPECT_GT(energy(tail.left, 0, 9600), 1e-4);
}

// The output is the mix of the dry input (samples that are not finite as +0) and the wet signal,
// sample by sample as the gains of the mix's ramp give: steady blocks and a block that moves the mix.
// The wet signal comes from a twin at 100 (wet only); the mix does not feed the network.
TEST_P(Reverb2Algorithms, OutputIsTheMixOfDryAndWetSampleBySample)
{
    EffectRig<Reverb> wet, mixed;
    for (EffectRig<Reverb>* rig : {&wet, &mixed})
    {
        rig->set(kAlgorithm, float(GetParam()));
        rig->set(kDryWet, rig == &wet ? 100.f : 30.f);
        rig->render(silence(64)); // the mix glides from dry during the first block
    }
    Stereo in = burst(2048, 440.f, 48000.f);
    in.left[70] = std::numeric_limits<float>::quiet_NaN();
    in.right[300] = std::numeric_limits<float>::infinity();
    Quenta3_EffectFrame::Ramp mix;
    mix.jump(0.3f);
    for (const float percent : {30.f, 80.f, 80.f, 45.f, 45.f})
    {
        mixed.set(kDryWet, percent);
        const Stereo wetOut = wet.render(in), out = mixed.render(in);
        for (size_t at = 0; at < in.size(); at += kBlock)
        {
            mix.setTarget(percent / 100.f, kBlock);
            for (size_t i = at; i < at + kBlock; ++i)
            {
                const float m = mix.advance();
                const float wetGain = m < 0.5f ? 2.f * m : 1.f, dryGain = m < 0.5f ? 1.f : 2.f - 2.f * m;
                const float dryL = std::isfinite(in.left[i]) ? in.left[i] : 0.f;
                const float dryR = std::isfinite(in.right[i]) ? in.right[i] : 0.f;
                ASSERT_EQ(out.left[i], wetOut.left[i] * wetGain + dryL * dryGain) << percent << " at " << i;
                ASSERT_EQ(out.right[i], wetOut.right[i] * wetGain + dryR * dryGain) << percent << " at " << i;
            }
            mix.finish();
        }
    }
}

// The VEX road takes the input and mixes a steady mix eight frames at a time: with it and without,
// the same bits out, for samples that are not finite in every lane of a step on either side, for
// steady mixes on both sides of the middle and a moving one, and blocks shorter than a step's
// multiple of the engine's.
TEST_P(Reverb2Algorithms, TheVexRoadGivesTheBitsOfTheFourFrameRoad)
{
    const float notFinite[] = {
        std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::quiet_NaN()};
    Stereo in = burst(1072, 440.f, 48000.f); // the last block 48 samples long
    uint32_t seed = 3;
    for (size_t i = 0; i < in.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        in.right[i] += float(int32_t(seed)) * 1e-10f;
    }
    for (int32_t lane = 0; lane < 8; ++lane)
    {
        in.left[64 * lane + 8 + lane] = notFinite[lane % 4];
        in.right[64 * lane + 40 + (7 - lane)] = notFinite[(lane + 1) % 4];
    }
    struct RoadBack
    {
        ~RoadBack() { HB_SystemInfo::allowVexRoad(true); }
    } roadBack;
    Stereo out[2];
    for (const bool vex : {false, true})
    {
        HB_SystemInfo::allowVexRoad(vex);
        EffectRig<Reverb> rig;
        rig.set(kAlgorithm, float(GetParam()));
        Stereo& all = out[vex];
        for (const float percent : {30.f, 30.f, 80.f, 80.f, 100.f, 0.f})
        {
            rig.set(kDryWet, percent);
            const Stereo part = rig.render(in);
            all.left.insert(all.left.end(), part.left.begin(), part.left.end());
            all.right.insert(all.right.end(), part.right.begin(), part.right.end());
        }
    }
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        ASSERT_EQ(std::bit_cast<uint32_t>(out[1].left[i]), std::bit_cast<uint32_t>(out[0].left[i]))
            << "left " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(out[1].right[i]), std::bit_cast<uint32_t>(out[0].right[i]))
            << "right " << i;
    }
}

TEST_P(Reverb2Algorithms, TailDecaysAndStaysFiniteForAMinute)
{
    EffectRig<Reverb> rig;
    rig.set(kAlgorithm, float(GetParam()));
    rig.set(kDryWet, 100.f);
    rig.set(kDecay, 90.f);
    rig.set(kDamping, 50.f);
    Stereo in = burst(48000, 200.f, 48000.f, 0.9f);
    Stereo first = rig.render(in);
    double last = 0.0;
    bool finite = allFinite(first);
    const Stereo quiet = silence(48000);
    for (int second = 1; second < 60; ++second)
    {
        const Stereo out = rig.render(quiet);
        finite = finite && allFinite(out);
        last = energy(out.left, 0, 48000) + energy(out.right, 0, 48000);
    }
    EXPECT_TRUE(finite);
    const double start = energy(first.left, 0, 48000) + energy(first.right, 0, 48000);
    EXPECT_GT(start, 1e-3);
    EXPECT_LT(last, start * 0.01);
}

// Decay 100 holds the tail (loop gain 1 at low frequencies) without letting it grow.
TEST_P(Reverb2Algorithms, FullDecayHoldsTheTailBounded)
{
    EffectRig<Reverb> rig;
    rig.set(kAlgorithm, float(GetParam()));
    rig.set(kDryWet, 100.f);
    rig.set(kDecay, 100.f);
    rig.render(burst(48000, 200.f, 48000.f, 0.9f));
    const Stereo quiet = silence(48000);
    float loudest = 0.f;
    for (int second = 1; second < 20; ++second)
    {
        const Stereo out = rig.render(quiet);
        ASSERT_TRUE(allFinite(out)) << second;
        loudest = std::max(loudest, std::max(peak(out.left, 0, 48000), peak(out.right, 0, 48000)));
    }
    EXPECT_LT(loudest, 4.f);
}

TEST_P(Reverb2Algorithms, MonoInputGivesDifferentSides)
{
    EffectRig<Reverb> rig;
    rig.set(kAlgorithm, float(GetParam()));
    rig.set(kDryWet, 100.f);
    const Stereo out = rig.render(burst(24000, 300.f, 48000.f));
    double difference = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
        difference += std::fabs(out.left[i] - out.right[i]);
    EXPECT_GT(difference, 1e-2);
}

TEST_P(Reverb2Algorithms, ExtremeValuesAndRatesStayFinite)
{
    for (float rate : {22050.f, 96000.f, 192000.f})
    {
        EffectRig<Reverb> rig(rate);
        rig.set(kAlgorithm, float(GetParam()));
        rig.set(kSize, 1.f);
        rig.set(kDecay, 100.f);
        rig.set(kDamping, 0.f);
        rig.set(kDepth, 100.f);
        rig.set(kTone, 100.f);
        EXPECT_TRUE(allFinite(rig.render(burst(8192, 300.f, rate, 1e4f)))) << rate;
        rig.set(kSize, 100.f);
        EXPECT_TRUE(allFinite(rig.render(burst(8192, 300.f, rate, 1.f)))) << rate;
    }
    EffectRig<Reverb> nan;
    for (int i = 1; i < Reverb::kNumParams; ++i)
        nan.set(i, std::nanf(""));
    EXPECT_TRUE(allFinite(nan.render(burst(4096, 300.f, 48000.f))));
}

INSTANTIATE_TEST_SUITE_P(Reverb2, Reverb2Algorithms, ::testing::Values(int(kLush), int(kClassic)),
                         [](const auto& info) { return info.param == kLush ? "Lush" : "Classic"; });

TEST(Reverb2PreDelay, HundredDelaysLushBy250AndClassicBy200Milliseconds)
{
    struct Case
    {
        int algorithm;
        float seconds;
    };
    for (const Case c : {Case{kLush, 0.25f}, Case{kClassic, 0.2f}})
    {
        EffectRig<Reverb> rig;
        rig.set(kAlgorithm, float(c.algorithm));
        rig.set(kDryWet, 100.f);
        rig.set(kPreDelay, 100.f);
        rig.set(kTone, 100.f);
        rig.render(silence(64));
        const Stereo out = rig.render(impulse(24000));
        const size_t onset = reverbOnset(out.left, 1e-6f);
        EXPECT_GE(onset, size_t(c.seconds * 48000.f)) << c.algorithm;
        EXPECT_LT(onset, size_t(c.seconds * 48000.f) + 2400) << c.algorithm;
    }
}

TEST(Reverb2Plate, SizeOneShortensTheInputAllpasses)
{
    EffectRig<Reverb> rig;
    rig.set(kAlgorithm, kClassic);
    rig.set(kSize, 1.f);
    rig.set(kDepth, 0.f);
    rig.render(impulse(128));
    EXPECT_EQ(rig.voice()->plate().lineLength(PlateNetwork::kIn2), 3);
    EXPECT_NEAR(rig.voice()->plate().modulatedDistance(0), std::trunc(672.f * 0.02f * 48000.f / 29761.f),
                1e-3f);
}

// Two plates fed the same: one always runs its tank, the other rests as the reverb lets it (from a
// block start at rest, while +0 comes in). A tail that has died out to +0, a long silence and a
// second burst must give the same bits from both.
TEST(Reverb2Plate, ATankAtRestGivesWhatRunningItOnSilenceGives)
{
    const uint32_t savedControl = _mm_getcsr();
    _mm_setcsr(savedControl | 0x8040); // flush-to-zero, as the engine renders
    constexpr int32_t kBlock = 64;
    std::vector<float> pools[2] = {std::vector<float>(PlateNetwork::kPoolSamples),
                                   std::vector<float>(PlateNetwork::kPoolSamples)};
    PlateNetwork running, resting;
    running.place(pools[0].data(), PlateNetwork::kPoolSamples);
    resting.place(pools[1].data(), PlateNetwork::kPoolSamples);
    uint32_t noise = 12345;
    const auto burst = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(noise >> 8) - (1 << 23)) / float(1 << 23);
    };
    int32_t restedBlocks = 0;
    int32_t secondBurst = -1;
    for (int32_t block = 0; block < 20000 && (secondBurst < 0 || block < secondBurst + 200); ++block)
    {
        const PlateNetwork::Settings settings{10.f, 100.f, 50.f, 0.f, 30.f, 48000.f, kBlock, block == 0};
        running.update(settings);
        resting.update(settings);
        if (secondBurst < 0 && restedBlocks > 100) secondBurst = block;
        const bool loud = block < 4 || (block >= secondBurst && secondBurst >= 0 && block < secondBurst + 4);
        bool atRest = resting.isAtRest();
        restedBlocks += atRest ? 1 : 0;
        float out[2][2 * kBlock]{};
        for (int32_t i = 0; i < kBlock; ++i)
        {
            const float x = loud ? burst() : 0.f;
            running.tank(x, 0.2f, out[0] + 2 * i);
            atRest = atRest && x == 0.f;
            if (atRest)
                resting.rest();
            else
                resting.tank(x, 0.2f, out[1] + 2 * i);
        }
        running.finishBlock(kBlock);
        resting.finishBlock(kBlock);
        for (int32_t i = 0; i < 2 * kBlock; ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[0][i]), std::bit_cast<uint32_t>(out[1][i]))
                << "block " << block << " sample " << i / 2 << " side " << i % 2;
    }
    _mm_setcsr(savedControl);
    EXPECT_GT(secondBurst, 0) << "the tail never came to rest";
    EXPECT_FALSE(resting.isAtRest()) << "the second burst woke the tank";
}

// The taps are read in one pass after a block's tank samples, in several where a tap reaches so
// near the end of its ring that a block's samples would be written over first (the rings hold
// 65536; at 268750 Hz the longest tap is 31 short of that at Size 100, 51 at 99.97). Blocks
// of each length run at once, across the rings' ends, must give the bits of reading the taps
// after every sample.
TEST(Reverb2Plate, TapsReadAfterTheBlockGiveWhatReadingEverySampleGives)
{
    constexpr int32_t kBlock = 64;
    LogCapture log; // the lines longer than their rings say so
    for (const float size : {100.f, 99.97f, 40.f})
        for (const int32_t samples : {kBlock, 37})
        {
            std::vector<float> pools[2] = {std::vector<float>(PlateNetwork::kPoolSamples),
                                           std::vector<float>(PlateNetwork::kPoolSamples)};
            PlateNetwork each, once;
            each.place(pools[0].data(), PlateNetwork::kPoolSamples);
            once.place(pools[1].data(), PlateNetwork::kPoolSamples);
            const PlateNetwork::Settings settings{size, 100.f, 30.f, 0.f, 30.f, 268750.f, samples, true};
            each.update(settings);
            once.update(settings);
            uint32_t noise = 777;
            for (int32_t block = 0; block < 65536 / samples + 4; ++block)
            {
                float out[2][2 * kBlock]{};
                float x[kBlock], decay[kBlock];
                for (int32_t i = 0; i < samples; ++i)
                {
                    noise = noise * 1664525u + 1013904223u;
                    x[i] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
                    decay[i] = 0.7f;
                    each.tank(x[i], decay[i], out[0] + 2 * i);
                    each.readTaps();
                }
                once.run(x, decay, samples, out[1]);
                each.finishBlock(samples);
                once.finishBlock(samples);
                for (int32_t i = 0; i < 2 * samples; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(out[0][i]), std::bit_cast<uint32_t>(out[1][i]))
                        << "size " << size << ", blocks of " << samples << ": block " << block << " sample "
                        << i / 2 << " side " << i % 2;
            }
        }
}

// The reverb's two tone filters, a high-pass and a low-pass in a chain.
struct ToneFilters
{
    alignas(16) DSP_SVF_ZeroDelay::CoefficientBlock blocks[2]{};
    DSP_SVF_ZeroDelay high{blocks[0]}, low{blocks[1]};
    ToneFilters()
    {
        set(blocks[0], DSP_SVF_ZeroDelay::kShapeHighPass, 0.004f);
        set(blocks[1], DSP_SVF_ZeroDelay::kShapeLowPass, 0.4f);
    }
    static void set(DSP_SVF_ZeroDelay::CoefficientBlock& block, int32_t shape, float cutoff)
    {
        block.shape = shape;
        block.cutoff = cutoff;
        block.resonance = 0.1f;
        DSP_SVF_ZeroDelay::setShape(block);
        DSP_SVF_ZeroDelay::computeStepCoefficients(block);
    }
};

// run keeps the lines' positions to itself over runs up to the nearest ring end; tank moves them
// sample by sample. Blocks of 37, 64 and 1 over every ring's end, with Size and Depth moving,
// silences long enough to rest and a reset must give the same bits out and in every ring.
// Both forms of the run's stages (eight samples to an AVX2 register where the processor has AVX2,
// four to an SSE register) give the tank calls' bits, and so does a run that takes the block's
// distances and damping from beside the tone filters, wherever Delay1 reaches back the block and
// the tank does not rest (the filters giving runChain's bits), with the VEX encoding and without;
// beside them too the block's outputs, where every tap reaches back further than the block (Size
// 10 at 48 kHz: the shortest tap, 39 samples, reaches back a block of 37, not one of 64).
class Reverb2PlateRun : public ::testing::TestWithParam<bool>
{
  protected:
    void SetUp() override
    {
        PlateNetwork::allowWideRegisters(GetParam());
        HB_SystemInfo::allowVexRoad(GetParam());
    }
    void TearDown() override
    {
        PlateNetwork::allowWideRegisters(true);
        HB_SystemInfo::allowVexRoad(true);
    }
};

TEST_P(Reverb2PlateRun, GivesWhatTankCallsGive)
{
    struct Phase
    {
        float size, depth, rate, decay;
        int32_t blocks;
        bool reset;
        bool silent;
    };
    // The last phase: at 268750 Hz, Size 100, the delays are as long as their rings and the
    // longest tap 31 samples short of its ring. Once the rings have gone round (65536 samples, the
    // first phase stops short of it), each delay's read meets the place its sample writes, and a
    // tap read ahead the place a later sample of the block writes.
    const Phase phases[] = {
        {100.f, 30.f, 268750.f, 0.5f, 1900, true, false},  {40.f, 100.f, 268750.f, 0.7f, 300, false, false},
        {1.f, 0.f, 268750.f, 0.5f, 200, false, false},     {60.f, 30.f, 48000.f, 0.5f, 400, true, false},
        {100.f, 100.f, 48000.f, 0.9f, 2000, false, false}, {10.f, 30.f, 48000.f, 0.2f, 9500, false, true},
        {100.f, 30.f, 268750.f, 0.7f, 2400, true, false}};
    constexpr int32_t kBlocks[] = {37, 64, 1};
    LogCapture log; // the lines longer than their rings say so
    std::vector<float> pools[3] = {std::vector<float>(PlateNetwork::kPoolSamples),
                                   std::vector<float>(PlateNetwork::kPoolSamples),
                                   std::vector<float>(PlateNetwork::kPoolSamples)};
    PlateNetwork each, runs, ahead;
    each.place(pools[0].data(), PlateNetwork::kPoolSamples);
    runs.place(pools[1].data(), PlateNetwork::kPoolSamples);
    ahead.place(pools[2].data(), PlateNetwork::kPoolSamples);
    ToneFilters chained, beside;
    int32_t blocksAhead = 0, blocksNot = 0, blocksTapsRead = 0, blocksTapsAfter = 0;
    const uint32_t savedControl = _mm_getcsr();
    _mm_setcsr(savedControl | 0x8040); // flush-to-zero, as the engine renders
    uint32_t noise = 4242;
    int32_t block = 0;
    bool rested = false;
    for (const Phase& phase : phases)
        for (int32_t b = 0; b < phase.blocks; ++b, ++block)
        {
            const int32_t samples = kBlocks[block % 3];
            const PlateNetwork::Settings settings{
                phase.size,           100.f, 30.f, 0.f, phase.depth + float(b % 7), phase.rate, samples,
                phase.reset && b == 0};
            each.update(settings);
            runs.update(settings);
            ahead.update(settings);
            float out[3][2 * 64]{};
            float x[64], decay[64];
            for (int32_t i = 0; i < samples; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                x[i] = phase.silent ? 0.f : float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
                decay[i] = phase.decay + 0.0001f * float(i);
                each.tank(x[i], decay[i], out[0] + 2 * i);
            }
            runs.run(x, decay, samples, out[1]);
            // the tone filters beside the distances and damping run on a copy of the input, which
            // those do not read; the tank takes the input itself, so that its silences let it rest
            float chainedX[64], besideX[64];
            std::copy(x, x + samples, chainedX);
            std::copy(x, x + samples, besideX);
            DSP_SVF_ZeroDelay::runChain(chained.high, chained.low, chainedX, samples);
            if (ahead.canWorkAhead(samples))
            {
                PlateNetwork::Ahead worked;
                ahead.toneAndAhead(beside.high, beside.low, besideX, decay, samples, worked, out[2]);
                ahead.run(x, decay, samples, out[2], worked);
                ++blocksAhead;
                ++(worked.tapsRead ? blocksTapsRead : blocksTapsAfter);
            }
            else
            {
                DSP_SVF_ZeroDelay::runChain(beside.high, beside.low, besideX, samples);
                ahead.run(x, decay, samples, out[2]);
                ++blocksNot;
            }
            for (int32_t i = 0; i < samples; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(chainedX[i]), std::bit_cast<uint32_t>(besideX[i]))
                    << "block " << block << " tone filters' sample " << i;
            each.finishBlock(samples);
            runs.finishBlock(samples);
            ahead.finishBlock(samples);
            for (int32_t k = 1; k < 3; ++k)
                for (int32_t i = 0; i < 2 * samples; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(out[0][i]), std::bit_cast<uint32_t>(out[k][i]))
                        << (k == 1 ? "run" : "run ahead") << ", block " << block << " sample " << i / 2
                        << " side " << i % 2;
            ASSERT_EQ(each.isAtRest(), runs.isAtRest()) << "block " << block;
            ASSERT_EQ(each.isAtRest(), ahead.isAtRest()) << "block " << block;
            ASSERT_EQ(std::bit_cast<uint32_t>(each.modulatedDistance(0)),
                      std::bit_cast<uint32_t>(ahead.modulatedDistance(0)))
                << "block " << block;
            rested = rested || runs.isAtRest();
            for (int32_t k = 1; k < 3 && b == phase.blocks - 1; ++k)
            {
                ASSERT_EQ(std::memcmp(pools[0].data(), pools[k].data(), sizeof(float) * pools[0].size()), 0)
                    << (k == 1 ? "run" : "run ahead") << ": the rings after block " << block;
            }
        }
    _mm_setcsr(savedControl);
    EXPECT_TRUE(rested) << "the silence never let the tank rest";
    EXPECT_GT(blocksAhead, 0) << "no block took its distances and damping from beside the filters";
    EXPECT_GT(blocksNot, 0) << "every block took its distances and damping from beside the filters";
    EXPECT_GT(blocksTapsRead, 0) << "no block's outputs were summed beside the filters";
    EXPECT_GT(blocksTapsAfter, 0) << "every block's outputs were summed beside the filters";
}

INSTANTIATE_TEST_SUITE_P(Reverb2, Reverb2PlateRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Wide" : "Four"; });

// A fresh pool holds zeros nothing wrote: the reset's clear leaves its pages unmapped (a first block on
// the audio thread would otherwise write megabytes), and the plate plays as one whose pool it cleared.
TEST(Reverb2Plate, AFreshPoolIsNotClearedAgainAndPlaysAsACleanedOne)
{
    constexpr size_t kPage = 4096;
    const auto residentPages = [](const float* pool)
    {
        const auto first = reinterpret_cast<uintptr_t>(pool);
        const size_t bytes = sizeof(float) * PlateNetwork::kPoolSamples;
        std::vector<unsigned char> pages((bytes + kPage - 1) / kPage);
        EXPECT_EQ(mincore(reinterpret_cast<void*>(first), bytes, pages.data()), 0);
        size_t resident = 0;
        for (unsigned char page : pages)
            resident += page & 1u;
        return resident;
    };
    auto fresh = HB_PageMapping::makeUntouched<float>(PlateNetwork::kPoolSamples);
    auto cleared = HB_PageMapping::makeUntouched<float>(PlateNetwork::kPoolSamples);
    PlateNetwork freshPlate, clearedPlate;
    freshPlate.place(fresh.get(), PlateNetwork::kPoolSamples, true);
    clearedPlate.place(cleared.get(), PlateNetwork::kPoolSamples, false);
    const PlateNetwork::Settings reset{80.f, 100.f, 30.f, 10.f, 30.f, 48000.f, 64, true};
    freshPlate.update(reset);
    clearedPlate.update(reset);
    EXPECT_EQ(residentPages(fresh.get()), 0u);
    EXPECT_GT(residentPages(cleared.get()), 100u);
    PlateNetwork::Settings play = reset;
    play.reinit = false;
    for (int32_t b = 0; b < 200; ++b)
    {
        freshPlate.update(play);
        clearedPlate.update(play);
        float out[2][2 * 64]{};
        for (int32_t i = 0; i < 64; ++i)
        {
            const float x = b == 0 && i == 0 ? 1.f : 0.f;
            freshPlate.tank(freshPlate.preDelay(x), 0.8f, out[0] + 2 * i);
            clearedPlate.tank(clearedPlate.preDelay(x), 0.8f, out[1] + 2 * i);
        }
        freshPlate.finishBlock(64);
        clearedPlate.finishBlock(64);
        ASSERT_EQ(std::memcmp(out[0], out[1], sizeof(out[0])), 0) << "block " << b;
    }
}

// update keeps the lengths, taps and diffusion factor it computed while their inputs stay the same:
// a network moved from other settings (then reset) must play as one that only had the new ones.
TEST(Reverb2Plate, MovedSettingsGiveWhatFreshOnesGive)
{
    struct Case
    {
        const char* name;
        PlateNetwork::Settings from, to; // the same samples / rate: the LFO moves alike
    };
    const Case cases[] = {{"size",
                           {80.f, 100.f, 30.f, 10.f, 30.f, 48000.f, 32, true},
                           {40.f, 100.f, 30.f, 10.f, 30.f, 48000.f, 32, true}},
                          {"diffusion",
                           {80.f, 100.f, 30.f, 10.f, 30.f, 48000.f, 32, true},
                           {80.f, 50.f, 30.f, 10.f, 30.f, 48000.f, 32, true}},
                          {"rate",
                           {80.f, 70.f, 30.f, 10.f, 30.f, 48000.f, 32, true},
                           {80.f, 70.f, 30.f, 50.f, 30.f, 96000.f, 64, true}},
                          {"near the rings' ends",
                           {100.f, 100.f, 30.f, 0.f, 30.f, 268750.f, 64, true},
                           {99.97f, 100.f, 30.f, 0.f, 30.f, 268750.f, 64, true}}};
    LogCapture log; // the lines longer than their rings say so
    for (const Case& c : cases)
    {
        std::vector<float> pools[2] = {std::vector<float>(PlateNetwork::kPoolSamples),
                                       std::vector<float>(PlateNetwork::kPoolSamples)};
        PlateNetwork moved, fresh;
        moved.place(pools[0].data(), PlateNetwork::kPoolSamples);
        fresh.place(pools[1].data(), PlateNetwork::kPoolSamples);
        float x[64]{}, decay[64], out[2][2 * 64]{};
        std::fill(decay, decay + 64, 0.6f);
        moved.update(c.from);
        moved.run(x, decay, c.from.samples, out[0]);
        moved.finishBlock(c.from.samples);
        fresh.update(c.to);
        fresh.run(x, decay, c.to.samples, out[1]);
        fresh.finishBlock(c.to.samples);
        uint32_t noise = 31;
        for (int32_t block = 0; block < 300; ++block)
        {
            PlateNetwork::Settings settings = c.to;
            settings.reinit = block == 0;
            moved.update(settings);
            fresh.update(settings);
            for (int32_t line = 0; line <= PlateNetwork::kNumTankLines; ++line)
                ASSERT_EQ(moved.lineLength(line), fresh.lineLength(line)) << c.name << ": line " << line;
            for (int32_t i = 0; i < settings.samples; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                x[i] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
            }
            moved.run(x, decay, settings.samples, out[0]);
            fresh.run(x, decay, settings.samples, out[1]);
            moved.finishBlock(settings.samples);
            fresh.finishBlock(settings.samples);
            for (int32_t i = 0; i < 2 * settings.samples; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[0][i]), std::bit_cast<uint32_t>(out[1][i]))
                    << c.name << ": block " << block << " sample " << i / 2 << " side " << i % 2;
        }
    }
}

// Two reverbs play the same phrase: one rests as it may, the other renders every block in full.
// A long silence (with the case's disturbance in it), a burst that starts within a block and its
// tail must give the same bits from both; the resting one must have rested and woken for the
// burst. (A tail rests only once it has died, seconds after this one.)
TEST(Reverb2Rest, AReverbAtRestGivesWhatRenderingSilenceGives)
{
    struct Case
    {
        const char* name;
        int32_t shortBlocks; // silent blocks of 2 ticks between blocks of 4
        float toneLater;     // Tone from the middle of the silence
        float preDelay;
        int32_t algorithm = kClassic;
    };
    const Case cases[] = {{"plain", 0, 0.f, 30.f},
                          {"tone moved while resting", 0, 40.f, 30.f},
                          {"blocks of two ticks", 3, 0.f, 30.f},
                          {"longest pre-delay", 0, 0.f, 100.f},
                          {"Lush", 0, 0.f, 30.f, kLush},
                          {"Lush, tone moved and blocks of two ticks", 3, 40.f, 100.f, kLush}};
    const uint32_t savedControl = _mm_getcsr();
    _mm_setcsr(savedControl | 0x8040); // flush-to-zero, as the engine renders
    for (const Case& c : cases)
    {
        EffectRig<Reverb> rigs[2];
        for (EffectRig<Reverb>& rig : rigs)
        {
            rig.set(kAlgorithm, float(c.algorithm));
            rig.set(kSize, 10.f);
            rig.set(kDecay, 20.f);
            rig.set(kDryWet, 60.f);
            rig.set(kPreDelay, c.preDelay);
        }
        rigs[1].voice()->allowRest(false);
        uint32_t noise = 12345;
        int32_t rested = 0, restedAtBurst = 0, burst = -1;
        for (int32_t block = 0; block < 2000 && (burst < 0 || block < burst + 300); ++block)
        {
            if (burst < 0 && rested > 200) burst = block;
            if (rested == 100)
                for (EffectRig<Reverb>& rig : rigs)
                    rig.set(kTone, c.toneLater);
            const bool loud = block == burst;
            const int32_t ticks = burst < 0 && rested > 0 && block % (c.shortBlocks + 1) != 0 ? 2 : 4;
            float in[2][kBlock]{};
            for (int32_t i = 20; loud && i < kBlock; ++i)
                for (float(&channel)[kBlock] : in)
                {
                    noise = noise * 1664525u + 1013904223u;
                    channel[i] = float(int32_t(noise >> 8) - (1 << 23)) / float(1 << 23);
                }
            for (EffectRig<Reverb>& rig : rigs)
            {
                std::memcpy(rig.engine.channel(0), in[0], sizeof(in[0]));
                std::memcpy(rig.engine.channel(1), in[1], sizeof(in[1]));
                rig.call(0, ticks);
            }
            rested += rigs[0].voice()->restedLastBlock() ? 1 : 0;
            if (block == burst) restedAtBurst = rested;
            for (int32_t side = 0; side < 2; ++side)
                for (int32_t i = 0; i < ticks * 16; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(rigs[0].engine.channel(2 + side)[i]),
                              std::bit_cast<uint32_t>(rigs[1].engine.channel(2 + side)[i]))
                        << c.name << ": block " << block << " sample " << i << " side " << side;
        }
        EXPECT_GT(burst, 0) << c.name << ": the reverb never came to rest";
        EXPECT_EQ(rested, restedAtBurst) << c.name << ": the burst and its tail rendered in full";
    }
    _mm_setcsr(savedControl);
}

// A note through the plate, then silence: the tail falls (its level, second by second, read from
// the samples) to far below hearing, and then dies: the tank comes to rest within the seconds its
// late rate of fall takes from -600 dB down to the smallest normal float (plus a ring's length and
// a margin), not before it has fallen below -650 dB, its output exactly +0 and its blocks taken by
// the rest from then on. With flush-to-zero the tank and the tone filters would otherwise cycle at
// the smallest floats for ever and never rest.
TEST(Reverb2Rest, ATailDiesToRestInTheTimeItsDecayTakes)
{
    struct Case
    {
        float decay, rate;
    };
    const Case cases[] = {{50.f, 48000.f}, {90.f, 44100.f}};
    const uint32_t savedControl = _mm_getcsr();
    _mm_setcsr(savedControl | 0x8040); // flush-to-zero, as the engine renders
    for (const Case& c : cases)
    {
        EffectRig<Reverb> rig(c.rate);
        rig.set(kAlgorithm, float(kClassic));
        rig.set(kDecay, c.decay);
        rig.set(kDryWet, 100.f);
        const size_t second = size_t(c.rate);
        rig.render(burst(second, 200.f, c.rate, 0.9f));
        const Stereo quiet = silence(second);
        std::vector<double> levels; // dB of each second's peak, from the second after the note's
        int32_t restedAt = -1;
        bool zeroAfterRest = true, restingAfter = true;
        for (int32_t s = 0; s < 1000 && (restedAt < 0 || s < restedAt + 3); ++s)
        {
            const Stereo out = rig.render(quiet);
            const float loudest = std::max(peak(out.left, 0, second), peak(out.right, 0, second));
            levels.push_back(loudest > 0.f ? 20.0 * std::log10(loudest) : -1000.0);
            if (restedAt >= 0) zeroAfterRest = zeroAfterRest && loudest == 0.f;
            if (restedAt >= 0 && s > restedAt) restingAfter = restingAfter && rig.voice()->restedLastBlock();
            if (restedAt < 0 && rig.voice()->plate().isAtRest()) restedAt = s;
        }
        ASSERT_GT(restedAt, 0) << c.decay << ": the tail never came to rest";
        size_t below = 10;
        while (below < levels.size() && levels[below] > -600.0)
            ++below;
        ASSERT_LT(below, size_t(restedAt)) << c.decay;
        const double lateRate = (levels[below] - levels[below - 10]) / 10.0;
        ASSERT_LT(lateRate, -1.0) << c.decay;
        const double toSmallest =
            double(below) + (20.0 * std::log10(std::numeric_limits<float>::min()) - levels[below]) / lateRate;
        EXPECT_LT(restedAt, toSmallest + 65536.0 / c.rate + 10.0) << c.decay;
        EXPECT_LT(levels[size_t(restedAt) - 2], -650.0) << c.decay << ": the tail was cut short";
        EXPECT_TRUE(zeroAfterRest) << c.decay;
        EXPECT_TRUE(restingAfter) << c.decay << ": the blocks after it rendered in full";
    }
    _mm_setcsr(savedControl);
}

TEST(Reverb2Lush, SizeGivesTheStageLengths)
{
    float a, b;
    sizeLengths(80.f, 48000.f, a, b);
    EXPECT_NEAR(b, 4484.f, 5.f);
    sizeLengths(100.f, 48000.f, a, b);
    EXPECT_NEAR(a, 0.03025f * 48000.f, 0.5f);
}

TEST(Reverb2RealTime, ProcessingAllocatesNothing)
{
    static_assert(noexcept(std::declval<Reverb::VoiceType&>().processBlock(0, 4)));
    if (!AllocationCounter::available()) GTEST_SKIP() << "the address sanitizer counts allocations itself";
    for (int algorithm : {kLush, kClassic})
        for (float rate : {48000.f, 192000.f})
        {
            EffectRig<Reverb> rig(rate);
            rig.set(kAlgorithm, float(algorithm));
            std::fill(rig.engine.channel(0), rig.engine.channel(0) + 64, 0.5f);
            AllocationCounter::start();
            rig.runBlocks(16);
            rig.set(kAlgorithm, float(1 - algorithm));
            rig.runBlocks(4);
            EXPECT_EQ(AllocationCounter::stop(), 0) << algorithm << " " << rate;
        }
}

TEST(Reverb2Module, DestructorLogsItsClass)
{
    LogCapture log;
    {
        EffectRig<Reverb> rig;
    }
    EXPECT_TRUE(log.contains("Quenta3_Reverb2Impl destructor called."));
}

} // namespace
