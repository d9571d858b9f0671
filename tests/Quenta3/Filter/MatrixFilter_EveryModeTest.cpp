// Every entry of the "Mode" list through the module and its voice: finite on noise at every host
// rate and at the ends of cutoff and resonance, sounding, the FM kernel equal to its plain twin
// with a silent side chain, bad parameters and audio, and the low-pass types' passband and stop
// band measured with a 100 Hz sine.
#include "Filter/MatrixFilterTestRig.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace matrixfiltertest;

namespace
{

constexpr int32_t kSideChain = 6; // channels 6 and 7 of the test engine

Stereo noiseSignal(int samples, float amplitude, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> draw(-amplitude, amplitude);
    Stereo s{std::vector<float>(samples), std::vector<float>(samples)};
    for (int i = 0; i < samples; ++i)
    {
        s.left[i] = draw(random);
        s.right[i] = draw(random);
    }
    return s;
}

class EveryMode : public ::testing::TestWithParam<int32_t>
{
};

std::string modeName(const ::testing::TestParamInfo<int32_t>& info)
{
    return "Mode" + std::to_string(info.param);
}

} // namespace

TEST_P(EveryMode, StaysFiniteOnNoiseAtEveryRateAndAtTheEndsOfCutoffAndResonance)
{
    const Stereo noise = noiseSignal(1024, 1.f, 7u);
    for (float rate : {44100.f, 48000.f, 96000.f, 192000.f})
        for (float cut : {0.f, 150.f})
            for (float res : {0.f, 100.f})
            {
                FilterRig rig(rate);
                rig.setMode(GetParam());
                rig.params().Cut = cut;
                rig.params().Res = res;
                rig.params().Drv = 100.f;
                const Stereo out = rig.render(noise);
                ASSERT_TRUE(allFinite(out)) << rate << " " << cut << " " << res;
                // the saturating families bound their resonance; the linear ones stay within their peak gain
                EXPECT_LT(peakOf(out.left), 1e3) << rate << " " << cut << " " << res;
            }
}

TEST_P(EveryMode, SoundsThroughTheEngine)
{
    FilterRig rig;
    rig.setMode(GetParam());
    rig.params().Cut = cutoffFor(700.0);
    rig.params().Res = 30.f;
    const Stereo out = rig.render(sineSignal(4096, 0.5f, 500.f, 48000.f));
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(amplitudeAt(out.left, 500.0, 48000.0, 2048), 0.01);
    EXPECT_GT(amplitudeAt(out.right, 500.0, 48000.0, 2048), 0.01);
}

TEST_P(EveryMode, FmKernelWithASilentSideChainEqualsThePlainTwin)
{
    const Stereo in = noiseSignal(2048, 0.5f, 11u);
    auto renderWith = [&](float fmAmount)
    {
        FilterRig rig;
        rig.setMode(GetParam());
        rig.params().Cut = cutoffFor(900.0);
        rig.params().Res = 70.f;
        rig.params().Drv = 30.f;
        rig.params().filtFM = fmAmount;
        rig.module->setSideChainBuffer(kSideChain);
        std::fill(rig.engine.channel(kSideChain), rig.engine.channel(kSideChain) + 128, 0.f);
        return rig.render(in);
    };
    const Stereo plain = renderWith(0.f);
    const Stereo fm = renderWith(40.f);
    for (size_t i = 0; i < plain.left.size(); ++i)
    {
        ASSERT_EQ(fm.left[i], plain.left[i]) << i;
        ASSERT_EQ(fm.right[i], plain.right[i]) << i;
    }
}

TEST_P(EveryMode, NonFiniteParametersAndAudioStayFiniteAndRecoverAfterAReset)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FilterRig rig;
    rig.setMode(GetParam());
    rig.params().Cut = nan;
    rig.params().Res = inf;
    rig.params().Drv = inf;
    rig.params().FM1 = -inf;
    rig.params().KeyScl = nan;
    rig.params().filtFM = nan;
    rig.module->setSideChainBuffer(kSideChain);
    rig.engine.channel(kSideChain)[3] = nan;
    Stereo in = noiseSignal(1024, 1.f, 3u);
    in.left[10] = nan;
    in.right[20] = inf;
    in.left[30] = -1e30f;
    EXPECT_TRUE(allFinite(rig.render(in)));
    rig.params().Cut = cutoffFor(1000.0);
    rig.params().Res = 20.f;
    rig.params().Drv = 10.f;
    rig.params().FM1 = 0.f;
    rig.params().KeyScl = 0.f;
    rig.params().filtFM = 0.f;
    rig.voice()->reset();
    const Stereo after = rig.render(sineSignal(4096, 0.5f, 700.f, 48000.f));
    EXPECT_TRUE(allFinite(after));
    EXPECT_GT(peakOf(after.left, 2048), 1e-3);
}

TEST_P(EveryMode, ProcessingAllocatesNothing)
{
    if (!AllocationCounter::available()) GTEST_SKIP() << "allocation counting is off under the sanitizer";
    for (float fm : {0.f, 12.f})
    {
        FilterRig rig;
        rig.setMode(GetParam());
        rig.params().filtFM = fm;
        rig.params().Res = 90.f;
        rig.module->setSideChainBuffer(kSideChain);
        const Stereo in = noiseSignal(64, 0.5f, 5u);
        std::copy(in.left.begin(), in.left.end(), rig.engine.channel(0));
        std::copy(in.right.begin(), in.right.end(), rig.engine.channel(1));
        std::copy(in.left.begin(), in.left.end(), rig.engine.channel(kSideChain));
        AllocationCounter::start();
        for (int block = 0; block < 8; ++block)
        {
            rig.call(0, 4);
            rig.nextBlock();
        }
        EXPECT_EQ(AllocationCounter::stop(), 0) << fm;
    }
}

INSTANTIATE_TEST_SUITE_P(MatrixFilter, EveryMode,
                         ::testing::Range(int32_t(54), int32_t(Quenta3_MatrixFilter::kNumTypes)), modeName);

// The low-pass types pass 100 Hz with the cutoff at the top and stop it with the cutoff at the
// bottom (about 8 Hz): at least one pole's worth, 3.6 octaves, below the passband. Yellow's drive
// range starts at half the input level.
TEST(MatrixFilterEveryMode, LowPassTypesPassAndStopA100HzSine)
{
    struct Case
    {
        int32_t mode;
        double passDb = 0.0;
    };
    const Case lowPasses[] = {{0},  {1},  {2},  {3},  {12}, {13}, {14}, {15}, {24},       {25},
                              {26}, {27}, {36}, {37}, {38}, {39}, {48}, {49}, {54},       {55},
                              {60}, {63}, {64}, {65}, {66}, {75}, {76}, {81}, {84, -6.02}};
    for (const Case& c : lowPasses)
    {
        FilterRig open;
        open.setMode(c.mode);
        open.params().Cut = 150.f;
        const double pass = toDb(open.gainAt(100.0));
        FilterRig closed;
        closed.setMode(c.mode);
        closed.params().Cut = 0.f;
        const double stop = toDb(closed.gainAt(100.0));
        EXPECT_NEAR(pass, c.passDb, 1.5) << c.mode;
        EXPECT_LT(stop, pass - 18.0) << c.mode;
    }
}

// The high-pass types of the new families mirror that: 2 kHz passes with the cutoff at the bottom,
// 100 Hz is stopped with the cutoff at 4 kHz.
TEST(MatrixFilterEveryMode, HighPassTypesPassHighAndStopLowSines)
{
    struct Case
    {
        int32_t mode;
        double passDb = 0.0;
    };
    const Case highPasses[] = {{58}, {59}, {62}, {71}, {72}, {73}, {74}, {79}, {80}, {83}, {86, -6.02}};
    for (const Case& c : highPasses)
    {
        FilterRig open;
        open.setMode(c.mode);
        open.params().Cut = 0.f;
        const double pass = toDb(open.gainAt(2000.0));
        FilterRig closed;
        closed.setMode(c.mode);
        closed.params().Cut = cutoffFor(4000.0);
        const double stop = toDb(closed.gainAt(100.0));
        EXPECT_NEAR(pass, c.passDb, 1.5) << c.mode;
        EXPECT_LT(stop, pass - 18.0) << c.mode;
    }
}
