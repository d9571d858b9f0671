#include "Core/Log/HB_SystemInfo.h"
#include "DSP/HB_WaveBlend.h"

#include "TestSupport.h"
#include "WaveBlendLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{

// A table of `size` values, its wrap value, then NaN guards that no read may reach.
std::vector<float> makeTable(int size, const std::function<float(int)>& value)
{
    std::vector<float> t(size + 1 + 8, std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < size; ++i)
        t[i] = value(i);
    t[size] = t[0];
    return t;
}

using Bank = WaveBlendLanes;

std::vector<float> render(HB_WaveBlend::Kernel kernel, Bank& bank, const std::vector<float>& a,
                          const std::vector<float>& b, int lanes, int n, bool reset)
{
    std::vector<float> frames(2 * n, 0.0f);
    kernel(bank.state, a.data(), b.data(), lanes, n, frames.data(), reset);
    return frames;
}

// Each of the first `lanes` lanes' phase and last read, then the two kept fields given, after out:
// what a render leaves in its state.
void appendLaneState(std::vector<float>& out, const Bank& bank, int lanes, const std::vector<float>& third,
                     const std::vector<float>& fourth)
{
    for (int lane = 0; lane < lanes; ++lane)
        out.insert(out.end(), {bank.phase[lane], bank.lastA[lane], third[lane], fourth[lane]});
}

// The bits of x: -0 and +0 differ.
uint32_t bitsOf(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

} // namespace

TEST(Dsp2BlendKernels, SelectorPicksByBlendAndSizes)
{
    struct Case
    {
        float blend, step;
        int sizeA, sizeB, kernelId;
        HB_WaveBlend::Kernel kernel;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 2048, 1024, 1, HB_WaveBlend::singleTable},
        {1.0f, 0.0f, 2048, 2048, 1, HB_WaveBlend::singleTable},
        {0.5f, 0.0f, 2048, 2048, 2, HB_WaveBlend::twoTables},
        {0.5f, 0.0f, 2048, 1024, 3, HB_WaveBlend::twoTableSizes},
        {1.0f, 0.001f, 2048, 2048, 2, HB_WaveBlend::twoTables},
        {0.0f, -0.001f, 512, 2048, 3, HB_WaveBlend::twoTableSizes},
        {1e-9f, 0.0f, 256, 256, 2, HB_WaveBlend::twoTables},
    };
    for (const Case& c : cases)
    {
        HB_WaveBlend::State s;
        s.blend = c.blend;
        s.blendStep = c.step;
        s.sizeA = c.sizeA;
        s.sizeB = c.sizeB;
        EXPECT_EQ(HB_WaveBlend::selectKernel(s), c.kernel) << c.blend << " " << c.step;
        EXPECT_EQ(s.kernelId, c.kernelId);
    }
}

TEST(Dsp2BlendKernels, WholeIncrementsWalkTheTable)
{
    const int size = 256, n = 16, k = 40;
    const std::vector<float> a = makeTable(size, [](int i) { return float(i) * 0.01f; });
    for (HB_WaveBlend::Kernel kernel : {HB_WaveBlend::singleTable, HB_WaveBlend::twoTables})
    {
        Bank bank(1, size, size);
        bank.phase[0] = float(k) * 2048.0f / size;
        bank.increment[0] = 2048.0f / size;
        bank.setGains(0, 1.0f, 0.5f);
        bank.state.blend = 0.0f;
        const std::vector<float> first = render(kernel, bank, a, a, 1, n, true);
        EXPECT_EQ(first[0], 0.0f); // reset: the last value counts as 0
        for (int j = 1; j < n; ++j)
        {
            EXPECT_FLOAT_EQ(first[2 * j], a[k + j]) << j;
            EXPECT_FLOAT_EQ(first[2 * j + 1], 0.5f * a[k + j]) << j;
        }
        // the next block starts with the value computed at the end of this one
        EXPECT_FLOAT_EQ(bank.lastA[0], a[k + n]);
        EXPECT_FLOAT_EQ(bank.phase[0], float(k + n) * 2048.0f / size);
        const std::vector<float> second = render(kernel, bank, a, a, 1, n, false);
        for (int j = 0; j < n; ++j)
            EXPECT_FLOAT_EQ(second[2 * j], a[k + n + j]) << j;
    }
}

TEST(Dsp2BlendKernels, SingleTableIgnoresTableB)
{
    const std::vector<float> a = makeTable(64, [](int) { return 1.0f; });
    const std::vector<float> b = makeTable(64, [](int) { return -5.0f; });
    Bank bank(4, 64, 64);
    bank.setGains(0, 1.0f, 1.0f);
    bank.state.blend = 1.0f;
    bank.lastB[0] = 7.0f;
    render(HB_WaveBlend::singleTable, bank, a, b, 4, 4, false);
    const std::vector<float> frames = render(HB_WaveBlend::singleTable, bank, a, b, 4, 4, false);
    EXPECT_EQ(frames[0], 1.0f);
    EXPECT_EQ(bank.lastB[0], 0.0f);
}

TEST(Dsp2BlendKernels, GainsRampOrJumpOnReset)
{
    const int n = 8;
    const std::vector<float> ones = makeTable(32, [](int) { return 1.0f; });
    Bank bank(1, 32, 32);
    bank.lastA[0] = 1.0f;
    bank.gain1Old[0] = 0.0f;
    bank.gain1New[0] = 1.0f;
    bank.gain2Old[0] = 2.0f;
    bank.gain2New[0] = 0.0f;
    const std::vector<float> ramp = render(HB_WaveBlend::singleTable, bank, ones, ones, 1, n, false);
    for (int j = 0; j < n; ++j)
    {
        EXPECT_NEAR(ramp[2 * j], float(j + 1) / n, 1e-6) << j;
        EXPECT_NEAR(ramp[2 * j + 1], 2.0f * float(n - j - 1) / n, 1e-6) << j;
    }
    EXPECT_EQ(bank.gain1Old[0], 1.0f);
    EXPECT_EQ(bank.gain2Old[0], 0.0f);

    // reset: the gains start at their new values, the first frame is silent
    bank.gain1Old[0] = 0.0f;
    bank.gain1New[0] = 1.0f;
    const std::vector<float> jump = render(HB_WaveBlend::singleTable, bank, ones, ones, 1, n, true);
    EXPECT_EQ(jump[0], 0.0f);
    for (int j = 1; j < n; ++j)
        EXPECT_EQ(jump[2 * j], 1.0f) << j;
}

TEST(Dsp2BlendKernels, CrossfadeFollowsTheBlendRamp)
{
    const int n = 10;
    const std::vector<float> a = makeTable(128, [](int) { return 1.0f; });
    const std::vector<float> b = makeTable(128, [](int) { return 3.0f; });
    for (auto [kernel, sizeB] :
         {std::pair{&HB_WaveBlend::twoTables, 128}, std::pair{&HB_WaveBlend::twoTableSizes, 64}})
    {
        Bank bank(8, 128, sizeB);
        for (int lane = 0; lane < 8; ++lane)
        {
            bank.lastA[lane] = 1.0f;
            bank.lastB[lane] = 3.0f;
        }
        bank.setGains(0, 1.0f, 0.0f);
        bank.setGains(5, 0.0f, 1.0f); // second group
        bank.state.blend = 0.25f;
        bank.state.blendStep = 0.05f;
        const std::vector<float> frames = render(kernel, bank, a, b, 8, n, false);
        for (int j = 0; j < n; ++j)
        {
            const float blend = 0.25f + 0.05f * j; // restarted for every group of lanes
            EXPECT_NEAR(frames[2 * j], 1.0f + 2.0f * blend, 1e-5) << j;
            EXPECT_NEAR(frames[2 * j + 1], 1.0f + 2.0f * blend, 1e-5) << j;
        }
        EXPECT_EQ(bank.state.blend, 0.25f); // the caller advances the blend
    }
}

TEST(Dsp2BlendKernels, OwnScalesReadTableBAtHalfTheIndex)
{
    const int n = 12;
    const std::vector<float> a = makeTable(2048, [](int i) { return float(i); });
    const std::vector<float> b = makeTable(1024, [](int i) { return float(i); });
    Bank bank(1, 2048, 1024);
    bank.phase[0] = 100.0f; // table A index 100
    bank.increment[0] = 2.0f;
    bank.setGains(0, 1.0f, 0.0f);
    bank.state.blend = 1.0f;
    bank.state.blendStep = 0.0f;
    const std::vector<float> frames = render(HB_WaveBlend::twoTableSizes, bank, a, b, 1, n, true);
    for (int j = 1; j < n; ++j)
        EXPECT_FLOAT_EQ(frames[2 * j], 50.0f + j) << j;
    EXPECT_FLOAT_EQ(bank.lastA[0], 100.0f + 2.0f * n);
    EXPECT_FLOAT_EQ(bank.lastB[0], 50.0f + n);
}

TEST(Dsp2BlendKernels, FarOrOddPhasesStayInsideTheTable)
{
    const int size = 64;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(float(i)); });
    const float phases[] = {2048.0f * 1e5f + 3.5f, 1e30f, -1e30f, -3.25f, -2048.0f * 7.0f + 0.5f, 8388608.5f};
    for (HB_WaveBlend::Kernel kernel :
         {HB_WaveBlend::singleTable, HB_WaveBlend::twoTables, HB_WaveBlend::twoTableSizes})
    {
        Bank bank(8, size, size);
        for (int lane = 0; lane < 6; ++lane)
        {
            bank.phase[lane] = phases[lane];
            bank.increment[lane] = 333.3f;
            bank.setGains(lane, 1.0f, 1.0f);
        }
        bank.state.blend = 0.5f;
        for (int block = 0; block < 3; ++block)
            for (float v : render(kernel, bank, a, a, 6, 64, false))
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 6.0f);
    }
}

TEST(Dsp2BlendKernels, FiveLanesRenderTwoGroups)
{
    const std::vector<float> a = makeTable(16, [](int) { return 1.0f; });
    Bank bank(5, 16, 16);
    for (int lane = 0; lane < 8; ++lane)
    {
        bank.increment[lane] = 10.0f;
        bank.lastA[lane] = 1.0f;
    }
    bank.setGains(7, 1.0f, 0.0f); // a padding lane is computed like a real one
    const std::vector<float> frames = render(HB_WaveBlend::singleTable, bank, a, a, 5, 4, false);
    EXPECT_EQ(frames[0], 1.0f);
    for (int lane = 0; lane < 8; ++lane)
        EXPECT_EQ(bank.phase[lane], 40.0f) << lane;
}

TEST(Dsp2BlendKernels, OneSoundingLaneMatchesTheWholeGroup)
{
    // table A alone takes a shorter road when only lane 0 has gain; crossfading a table with
    // itself at blend 0 takes the whole group's road and must give the same samples and state
    const int size = 512;
    const std::vector<float> a =
        makeTable(size, [](int i) { return std::sin(0.37f * float(i)) + 0.001f * float(i); });
    // phases that rise, and phases that fall below 0 (where the floor is not the truncation)
    for (const float direction : {1.0f, -1.0f})
    {
        Bank one(4, size, size), group(4, size, size);
        for (Bank* bank : {&one, &group})
        {
            for (int lane = 0; lane < 4; ++lane)
            {
                bank->phase[lane] = 100.3f + 517.9f * float(lane);
                bank->increment[lane] = direction * (3.71f + 0.83f * float(lane));
            }
            bank->gain1Old[0] = 0.25f;
            bank->gain1New[0] = 0.8f;
            bank->gain2Old[0] = -0.5f;
            bank->gain2New[0] = 0.1f;
            bank->state.blend = 0.0f;
        }
        // lengths around the shorter road's four-sample steps and 64, the longest block whose rising
        // phases it truncates; a gain that stays for a block is added once
        const struct
        {
            bool reset;
            int n;
        } blocks[] = {{true, 37}, {false, 37}, {false, 1}, {false, 4}, {false, 7}, {false, 64}, {false, 133}};
        for (const auto [reset, n] : blocks)
        {
            const std::vector<float> expected = render(HB_WaveBlend::twoTables, group, a, a, 4, n, reset);
            const std::vector<float> frames = render(HB_WaveBlend::singleTable, one, a, a, 4, n, reset);
            for (size_t j = 0; j < frames.size(); ++j)
                EXPECT_EQ(frames[j], expected[j]) << reset << " " << n << " " << j;
            for (int lane = 0; lane < 4; ++lane)
            {
                EXPECT_EQ(one.phase[lane], group.phase[lane]) << n << " " << lane; // silent lanes run on
                EXPECT_EQ(one.lastA[lane], group.lastA[lane]) << n << " " << lane;
            }
            EXPECT_EQ(one.gain1Old[0], one.gain1New[0]);
            one.gain1New[0] = group.gain1New[0] = 0.1f * float(n % 9); // the next block ramps again
        }
    }
}

// Kernel 1 into two channels gives the bits of the frame road: frames from 0, then each channel
// added to its input, channel 1 of a sample before channel 2 of it is read. The bus holds -0
// values and one gain is -0, so a sum that skipped the frame's 0 would show; out1 is in2 in one
// layout. Phases that run negative and blocks longer than 64 take the floor's exact road.
TEST(Dsp2BlendKernels, OneLaneIntoChannelsMatchesTheFrameRoad)
{
    const int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.011f * float(i)) - 0.5f; });
    struct Case
    {
        float phase, increment, gain1, newGain1;
        int n;
        bool reset;
    };
    const Case cases[] = {
        {100.3f, 37.7f, 0.25f, 0.25f, 64, false}, {2047.9f, 11.1f, 0.6f, 0.6f, 7, false},
        {5.5f, 0.0f, 0.4f, 0.9f, 37, false},      {3.0f, -9.25f, 0.5f, 0.5f, 61, false},
        {0.0f, 501.0f, 0.3f, -0.2f, 1, true},     {1500.0f, 23.9f, 0.7f, 0.7f, 133, false},
    };
    for (const bool sharedBuffer : {false, true})
        for (const Case& c : cases)
        {
            Bank viaFrames(4), viaChannels(4);
            for (Bank* bank : {&viaFrames, &viaChannels})
            {
                for (int lane = 0; lane < 4; ++lane)
                {
                    bank->phase[lane] = c.phase + 300.0f * float(lane);
                    bank->increment[lane] = c.increment + float(lane);
                    bank->lastA[lane] = 0.125f * float(lane + 1);
                }
                bank->gain1Old[0] = c.gain1;
                bank->gain1New[0] = c.newGain1;
                bank->gain2Old[0] = bank->gain2New[0] = -0.0f;
            }
            // three channels of 133: in1, in2 and out2 when shared, else in1, in2, out1, out2
            std::vector<float> bus(4 * 133);
            for (size_t i = 0; i < bus.size(); ++i)
                bus[i] = i % 3 == 0 ? -0.0f : 0.01f * float(i % 17);
            std::vector<float> expected = bus;
            const int out1 = sharedBuffer ? 133 : 2 * 133, out2 = sharedBuffer ? 2 * 133 : 3 * 133;

            const std::vector<float> frames =
                render(HB_WaveBlend::singleTable, viaFrames, a, a, 4, c.n, c.reset);
            for (int j = 0; j < c.n; ++j)
                expected[out1 + j] = expected[j] + frames[2 * j];
            for (int j = 0; j < c.n; ++j)
                expected[out2 + j] = expected[133 + j] + frames[2 * j + 1];

            const HB_WaveBlend::Channels channels{bus.data(), bus.data() + 133, bus.data() + out1,
                                                  bus.data() + out2};
            ASSERT_TRUE(
                HB_WaveBlend::singleLaneToChannels(viaChannels.state, a.data(), 4, c.n, channels, c.reset));
            for (size_t i = 0; i < bus.size(); ++i)
                ASSERT_EQ(bitsOf(bus[i]), bitsOf(expected[i])) << sharedBuffer << " " << c.n << " " << i;
            for (int lane = 0; lane < 4; ++lane)
            {
                EXPECT_EQ(viaChannels.phase[lane], viaFrames.phase[lane]) << c.n << " " << lane;
                EXPECT_EQ(viaChannels.lastA[lane], viaFrames.lastA[lane]) << c.n << " " << lane;
            }
            EXPECT_EQ(viaChannels.gain1Old[0], viaFrames.gain1Old[0]);
        }
}

namespace
{

// The kernels' arithmetic one lane and one sample at a time: the floor of a phase by std::floor,
// a frame's lanes summed as (0 + 2) + (1 + 3). The model of twoTables with table B.
struct LaneModel
{
    const std::vector<float>& a;
    const std::vector<float>& b;
    int size;
    bool crossfade;

    float read(const std::vector<float>& t, float p) const
    {
        const int index = static_cast<int>(p) & (size - 1);
        const float here = t[index], next = t[index + 1];
        return here + (next - here) * (p - std::floor(p));
    }
    std::vector<float> render(Bank& bank, int lanes, int n, bool reset) const
    {
        std::vector<float> frames(2 * n, 0.0f);
        const float toTable = float(size) / 2048.0f, perSample = 1.0f / float(n);
        for (int group = 0; group < lanes; group += 4)
        {
            float c1[4][256], c2[4][256];
            for (int k = 0; k < 4; ++k)
            {
                const int lane = group + k;
                float g1 = reset ? bank.gain1New[lane] : bank.gain1Old[lane];
                float g2 = reset ? bank.gain2New[lane] : bank.gain2Old[lane];
                const float step1 = (bank.gain1New[lane] - g1) * perSample;
                const float step2 = (bank.gain2New[lane] - g2) * perSample;
                float lastA = reset ? 0.0f : bank.lastA[lane];
                float lastB = reset || !crossfade ? 0.0f : bank.lastB[lane];
                float p = bank.phase[lane] * toTable, blend = bank.state.blend;
                const float increment = bank.increment[lane] * toTable;
                for (int j = 0; j < n; ++j)
                {
                    p += increment;
                    g1 += step1;
                    g2 += step2;
                    const float v = crossfade ? lastA + (lastB - lastA) * blend : lastA;
                    c1[k][j] = v * g1;
                    c2[k][j] = v * g2;
                    lastA = read(a, p);
                    if (crossfade) lastB = read(b, p);
                    if (crossfade) blend += bank.state.blendStep;
                }
                bank.phase[lane] = p * (2048.0f / float(size));
                bank.lastA[lane] = lastA;
                bank.lastB[lane] = lastB;
                bank.gain1Old[lane] = bank.gain1New[lane];
                bank.gain2Old[lane] = bank.gain2New[lane];
            }
            for (int j = 0; j < n; ++j)
            {
                frames[2 * j] += (c1[0][j] + c1[2][j]) + (c1[1][j] + c1[3][j]);
                frames[2 * j + 1] += (c2[0][j] + c2[2][j]) + (c2[1][j] + c2[3][j]);
            }
        }
        return frames;
    }
};

} // namespace

// Groups of several sounding lanes give the model's bits, block after block: phases that stay at
// or above 0 (where the kernels truncate rather than floor), phases that run or start below 0,
// one group of each kind, the bounds of the truncating road and blocks longer than 64.
TEST(Dsp2BlendKernels, SoundingGroupsMatchTheLaneModel)
{
    const int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.013f * float(i)) + 0.25f; });
    const std::vector<float> b = makeTable(size, [](int i) { return std::cos(0.029f * float(i)) - 0.1f; });
    struct Case
    {
        const char* name;
        float phase, increment, spread; // lane k starts at phase + k spread, steps increment + k
        int n;
    };
    const Case cases[] = {
        {"rising", 100.3f, 37.7f, 301.1f, 16},
        {"falling through 0", 40.5f, -3.3f, 7.9f, 16},
        {"lanes after the first below 0", 40.0f, 2.0f, -26.9f, 37},
        {"top of the truncating road", 4194000.0f, 32765.0f, 0.03f, 64},
        {"steps beyond it", 10.0f, 32800.0f, 0.0f, 64},
        {"longer than 64", 3.5f, 9.1f, 0.0f, 133},
    };
    for (const bool crossfade : {false, true})
        for (const Case& c : cases)
        {
            const LaneModel model{a, b, size, crossfade};
            Bank kernel(8, size, size), modelled(8, size, size);
            for (Bank* bank : {&kernel, &modelled})
            {
                for (int lane = 0; lane < 8; ++lane)
                {
                    // the second group rises from 0 in every case
                    bank->phase[lane] = lane < 4 ? c.phase + c.spread * float(lane) : 11.0f * float(lane);
                    bank->increment[lane] = lane < 4 ? c.increment + float(lane) : 3.0f + float(lane);
                    bank->lastA[lane] = 0.1f * float(lane);
                    bank->lastB[lane] = -0.2f * float(lane);
                    bank->setGains(lane, 0.1f + 0.1f * float(lane), 0.7f - 0.05f * float(lane));
                }
                bank->state.blend = crossfade ? 0.3f : 0.0f;
                bank->state.blendStep = crossfade ? 0.002f : 0.0f;
            }
            for (int block = 0; block < 3; ++block)
            {
                const bool reset = block == 1;
                const std::vector<float> expected = model.render(modelled, 8, c.n, reset);
                const std::vector<float> frames =
                    render(crossfade ? HB_WaveBlend::twoTables : HB_WaveBlend::singleTable, kernel, a, b, 8,
                           c.n, reset);
                for (size_t j = 0; j < frames.size(); ++j)
                    ASSERT_EQ(bitsOf(frames[j]), bitsOf(expected[j]))
                        << c.name << " crossfade " << crossfade << " block " << block << " value " << j;
                for (int lane = 0; lane < 8; ++lane)
                {
                    EXPECT_EQ(bitsOf(kernel.phase[lane]), bitsOf(modelled.phase[lane])) << c.name << lane;
                    EXPECT_EQ(bitsOf(kernel.lastA[lane]), bitsOf(modelled.lastA[lane])) << c.name << lane;
                }
                for (Bank* bank : {&kernel, &modelled})
                {
                    // the next block ramps one gain of each group; the groups' other gains stand
                    bank->gain1New[5] = 0.05f * float(block + 3);
                    bank->gain2New[2] = -0.04f * float(block + 2);
                }
            }
        }
}

// The VEX-encoded road, where the processor has it, gives the bits of the plain one: every
// kernel, lanes that ramp or stand, phases above and below 0, the one-lane roads into frames and
// into channels, reset and not.
TEST(Dsp2BlendKernels, BothEncodingsGiveTheSameBits)
{
    const int size = 1024;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.021f * float(i)) - 0.3f; });
    const auto tableB = [](int sizeB)
    { return makeTable(sizeB, [](int i) { return std::cos(0.05f * float(i)); }); };
    struct Case
    {
        const char* name;
        HB_WaveBlend::Kernel kernel;
        int sizeB, soundingLanes;
        float phase, increment;
    };
    const Case cases[] = {
        {"table A, every lane", HB_WaveBlend::singleTable, size, 8, 10.5f, 13.1f},
        {"table A, lane 0 alone", HB_WaveBlend::singleTable, size, 1, 700.25f, 41.9f},
        {"table A, falling", HB_WaveBlend::singleTable, size, 8, 3.5f, -7.7f},
        {"two tables", HB_WaveBlend::twoTables, size, 8, 99.0f, 21.3f},
        {"two table sizes", HB_WaveBlend::twoTableSizes, size / 2, 8, -40.0f, 5.9f},
        {"into channels", nullptr, size, 1, 1500.0f, 33.3f},
    };
    const auto play = [&](const Case& c, bool vex)
    {
        HB_SystemInfo::allowVexRoad(vex);
        const std::vector<float> b = tableB(c.sizeB);
        Bank bank(8, size, c.sizeB);
        for (int lane = 0; lane < 8; ++lane)
        {
            bank.phase[lane] = c.phase + 91.0f * float(lane);
            bank.increment[lane] = c.increment + 0.5f * float(lane);
            if (lane < c.soundingLanes)
                bank.setGains(lane, 0.3f + 0.05f * float(lane), 0.6f - 0.1f * float(lane));
        }
        bank.state.blend = 0.2f;
        bank.state.blendStep = 0.003f;
        std::vector<float> out;
        const int lengths[] = {16, 37, 64, 5};
        for (int block = 0; block < 4; ++block)
        {
            const int n = lengths[block];
            bank.gain1New[0] = 0.1f * float(block + 1); // lane 0 ramps in every other block
            if (block % 2 == 1) bank.gain1Old[0] = bank.gain1New[0];
            std::vector<float> frames(2 * n, 0.0f);
            if (c.kernel)
                c.kernel(bank.state, a.data(), b.data(), 8, n, frames.data(), block == 2);
            else
            {
                std::vector<float> bus(3 * 64, 0.25f);
                const HB_WaveBlend::Channels channels{bus.data(), bus.data() + 64, bus.data() + 64,
                                                      bus.data() + 128};
                EXPECT_TRUE(
                    HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, n, channels, block == 2));
                frames = bus;
            }
            out.insert(out.end(), frames.begin(), frames.end());
            appendLaneState(out, bank, 8, bank.lastB, bank.gain1Old);
        }
        return out;
    };
    for (const Case& c : cases)
    {
        const std::vector<float> plain = play(c, false), vex = play(c, true);
        ASSERT_EQ(plain.size(), vex.size());
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(bitsOf(vex[i]), bitsOf(plain[i])) << c.name << " value " << i;
    }
    HB_SystemInfo::allowVexRoad(true);
}

// The VEX road plays one sounding lane eight samples a turn, then at most one turn of four and
// single samples; the plain road four a turn. Both give the same bits into frames and into
// channels: every length from 1 to 20 and around 64, gains that stand or ramp (one of them -0,
// against a bus of -0 values), a block from silence, phases at the top of the truncating road and
// lanes 1 to 3 running on at steps of their own.
TEST(Dsp2BlendKernels, EightSampleTurnsGiveTheFourSampleBits)
{
    const int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.017f * float(i)) - 0.25f; });
    struct Case
    {
        const char* name;
        float phase, increment, gain1, newGain1;
        bool reset;
    };
    const Case cases[] = {
        {"steady", 700.25f, 41.9f, 0.3f, 0.3f, false},
        {"ramping", 12.5f, 7.3f, 0.2f, 0.9f, false},
        {"from silence", 1999.0f, 123.4f, 0.5f, -0.4f, true},
        {"top of the truncating road", 4193000.0f, 32767.0f, 0.7f, 0.7f, false},
        {"standing phase", 333.3f, 0.0f, 0.6f, 0.1f, false},
    };
    std::vector<int> lengths;
    for (int n = 1; n <= 20; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {31, 32, 33, 63, 64});
    const auto play = [&](const Case& c, int n, bool channels, bool vex)
    {
        HB_SystemInfo::allowVexRoad(vex);
        Bank bank(4, size, size);
        for (int lane = 0; lane < 4; ++lane)
        {
            bank.phase[lane] = c.phase + 517.0f * float(lane);
            bank.increment[lane] = c.increment + 1.37f * float(lane);
            bank.lastA[lane] = 0.1f * float(lane + 1);
        }
        bank.gain1Old[0] = c.gain1;
        bank.gain1New[0] = c.newGain1;
        bank.gain2Old[0] = bank.gain2New[0] = -0.0f;
        std::vector<float> out;
        if (channels)
        {
            std::vector<float> bus(3 * 64);
            for (size_t i = 0; i < bus.size(); ++i)
                bus[i] = i % 2 == 0 ? -0.0f : 0.03f * float(i % 11);
            const HB_WaveBlend::Channels ch{bus.data(), bus.data() + 64, bus.data() + 64, bus.data() + 128};
            EXPECT_TRUE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, n, ch, c.reset));
            out = bus;
        }
        else
            out = render(HB_WaveBlend::singleTable, bank, a, a, 4, n, c.reset);
        appendLaneState(out, bank, 4, bank.lastB, bank.gain1Old);
        return out;
    };
    for (const bool channels : {false, true})
        for (const Case& c : cases)
            for (const int n : lengths)
            {
                const std::vector<float> plain = play(c, n, channels, false);
                const std::vector<float> vex = play(c, n, channels, true);
                const char* road = channels ? " into channels" : " into frames";
                ASSERT_EQ(plain.size(), vex.size());
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_EQ(bitsOf(vex[i]), bitsOf(plain[i]))
                        << c.name << road << " n " << n << " value " << i;
            }
    HB_SystemInfo::allowVexRoad(true);
}

// The held road asks nothing of a group whose caller keeps it as the kernels leave it (lanes 1 to 3
// silent, each new gain its old one): it must give what the checked road gives for such a group, on
// both encodings, every length, gains that are -0 or not finite and phases off the truncating road;
// likewise with the table size known when compiled.
TEST(Dsp2BlendKernels, HeldLaneIntoChannelsMatchesTheCheckedRoad)
{
    constexpr int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.013f * float(i)) - 0.375f; });
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float phase, increment, gain1, gain2;
    };
    const Case cases[] = {
        {"held", 700.25f, 41.9f, 0.3f, 0.45f},
        {"-0 gain on a -0 bus", 12.5f, 7.3f, -0.0f, 0.2f},
        {"standing phase", 333.3f, 0.0f, 0.6f, 0.6f},
        {"top of the truncating road", 4193000.0f, 32767.0f, 0.7f, 0.1f},
        {"walking back", 3.0f, -9.25f, 0.5f, 0.5f},
        {"gain not finite", 100.0f, 19.5f, inf, 0.25f},
    };
    std::vector<int> lengths;
    for (int n = 0; n <= 20; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {31, 32, 33, 63, 64});
    enum class Road
    {
        kChecked,
        kHeld,
        kHeldSized
    };
    const auto play = [&](const Case& c, int n, Road road)
    {
        Bank bank(4, size, size);
        for (int lane = 0; lane < 4; ++lane)
        {
            bank.phase[lane] = c.phase + 517.0f * float(lane);
            bank.increment[lane] = c.increment + 1.37f * float(lane);
            bank.lastA[lane] = 0.1f * float(lane + 1);
        }
        bank.gain1Old[0] = bank.gain1New[0] = c.gain1;
        bank.gain2Old[0] = bank.gain2New[0] = c.gain2;
        std::vector<float> bus(3 * 64);
        for (size_t i = 0; i < bus.size(); ++i)
            bus[i] = i % 2 == 0 ? -0.0f : 0.03f * float(i % 11);
        const HB_WaveBlend::Channels ch{bus.data(), bus.data() + 64, bus.data() + 64, bus.data() + 128};
        if (road == Road::kHeld)
            HB_WaveBlend::heldFirstLaneToChannels(bank.state, a.data(), n, ch);
        else if (road == Road::kHeldSized)
            HB_WaveBlend::heldFirstLaneToChannels<size>(bank.state, a.data(), n, ch);
        else
            EXPECT_TRUE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, n, ch, false));
        std::vector<float> out = bus;
        appendLaneState(out, bank, 4, bank.gain1Old, bank.gain2Old);
        return out;
    };
    for (const bool vex : {false, true})
    {
        HB_SystemInfo::allowVexRoad(vex);
        for (const Case& c : cases)
            for (const int n : lengths)
            {
                const std::vector<float> checked = play(c, n, Road::kChecked);
                for (const Road road : {Road::kHeld, Road::kHeldSized})
                {
                    const std::vector<float> held = play(c, n, road);
                    ASSERT_EQ(held.size(), checked.size());
                    for (size_t i = 0; i < held.size(); ++i)
                        ASSERT_EQ(bitsOf(held[i]), bitsOf(checked[i]))
                            << c.name << (vex ? " (VEX)" : "") << " road " << int(road) << " n " << n
                            << " value " << i;
                }
            }
    }
    HB_SystemInfo::allowVexRoad(true);

    // a size that is not a power of two would mask reads out of the table: logged and skipped
    LogCapture log;
    Bank bank(4, 1000, 1000);
    bank.gain1Old[0] = bank.gain1New[0] = 0.5f;
    bank.increment[0] = 1.0f;
    std::vector<float> bus(3 * 64, 0.25f);
    HB_WaveBlend::heldFirstLaneToChannels(bank.state, a.data(), 16,
                                          {bus.data(), bus.data() + 64, bus.data() + 64, bus.data() + 128});
    EXPECT_TRUE(log.contains("HB_WaveBlend: table size is not a power of two (1000)")) << log.text();
    EXPECT_EQ(bus, std::vector<float>(3 * 64, 0.25f));
    EXPECT_EQ(bank.phase[0], 0.0f);
}

// A phase run by its increment rounds each sum onto the grid of the binade it lands in: a road that
// works the phases out other than one add a sample (ahead of time, a binade at a time) must keep the
// serial chain's bits where the sums cross a power of two, where a step of an exact half spacing
// rounds to even (from an odd phase the first step the other way), from zeros of either sign and
// below the normal range. Each road on the VEX encoding against the plain one, whose chain adds one
// step a sample; the silent lanes cross at their own samples.
TEST(Dsp2BlendKernels, PhasesKeepTheSerialChainAcrossBinades)
{
    constexpr int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.011f * float(i)) + 0.0625f; });
    const float spacing1024 = std::ldexp(1.0f, -13); // between floats in [1024, 2048)
    struct Case
    {
        const char* name;
        float phase, increment;
    };
    const Case cases[] = {
        {"over 2048", 1980.5f, 22.37f},
        {"over 1024 and 2048", 1000.1f, 41.3f},
        {"just below a power of two", std::nextafter(1024.0f, 0.0f), 0.75f},
        {"at a power of two", 1024.0f, 21.0f + spacing1024 / 2.0f},
        {"half-spacing step from an odd phase", 1024.0f + spacing1024, 21.0f + spacing1024 / 2.0f},
        {"half-spacing step over 2048", 1900.0f + spacing1024, 19.0f + spacing1024},
        {"from 0 through many binades", 0.0f, 3.1f},
        {"from the smallest normal", std::numeric_limits<float>::min(), 5.5f},
        {"below the normal range", 1e-40f, 5.5f},
        {"step of the whole binade", 512.0f, 512.0f},
        {"step past the binade", 300.0f, 700.0f},
        {"-0 by -0", -0.0f, -0.0f},
        {"-0 by +0", -0.0f, 0.0f},
        {"+0 by -0", 0.0f, -0.0f},
        {"standing", 1500.25f, 0.0f},
        {"top of the truncating road", 4100000.0f, 32768.0f},
    };
    std::vector<int> lengths;
    for (int n = 0; n <= 20; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {31, 32, 33, 47, 63, 64});
    enum class Road
    {
        kFrames,
        kChannels,
        kHeldSized
    };
    const auto play = [&](const Case& c, Road road, int n)
    {
        Bank bank(4, size, size);
        for (int lane = 0; lane < 4; ++lane)
        {
            bank.phase[lane] = c.phase * (1.0f + 0.125f * float(lane));
            bank.increment[lane] = lane == 0 ? c.increment : c.increment * (1.0f - 0.25f * float(lane));
            bank.lastA[lane] = 0.1f * float(lane + 1);
        }
        bank.setGains(0, 0.3f, 0.45f);
        std::vector<float> bus(3 * 64);
        for (size_t i = 0; i < bus.size(); ++i)
            bus[i] = 0.01f * float(i % 13);
        const HB_WaveBlend::Channels ch{bus.data(), bus.data() + 64, bus.data() + 64, bus.data() + 128};
        std::vector<float> out;
        if (road == Road::kFrames)
            out = render(HB_WaveBlend::singleTable, bank, a, a, 4, n, false);
        else
        {
            if (road == Road::kChannels)
                EXPECT_TRUE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, n, ch, false));
            else
                HB_WaveBlend::heldFirstLaneToChannels<size>(bank.state, a.data(), n, ch);
            out = bus;
        }
        appendLaneState(out, bank, 4, bank.gain1Old, bank.gain2Old);
        return out;
    };
    for (const Case& c : cases)
        for (const Road road : {Road::kFrames, Road::kChannels, Road::kHeldSized})
            for (const int n : lengths)
            {
                HB_SystemInfo::allowVexRoad(false);
                const std::vector<float> serial = play(c, road, n);
                HB_SystemInfo::allowVexRoad(true);
                const std::vector<float> vex = play(c, road, n);
                ASSERT_EQ(vex.size(), serial.size());
                for (size_t i = 0; i < vex.size(); ++i)
                    ASSERT_EQ(bitsOf(vex[i]), bitsOf(serial[i]))
                        << c.name << " road " << int(road) << " n " << n << " value " << i;
            }
    HB_SystemInfo::allowVexRoad(true);
}

// A silent lane's phase and last reading are state as much as the sounding lane's: the one-lane
// roads (frames, channels, held, held at a size known when compiled) must leave every lane's as the general
// kernel does, where lane 0 keeps to the truncating road and the others do not (below 0, past its top,
// walking back, NaN).
TEST(Dsp2BlendKernels, OneLaneRoadsLeaveTheSilentLanesAsTheGeneralKernel)
{
    constexpr int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::cos(0.021f * float(i)) + 0.125f; });
    struct Case
    {
        const char* name;
        float phase[4], increment[4];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"all on the road", {100.5f, 200.25f, 1500.0f, 7.0f}, {19.5f, 19.5f, 19.5f, 19.5f}},
        {"silent lanes below 0", {100.5f, -5.3f, -1000.7f, -0.4f}, {19.5f, 3.25f, 19.5f, 0.0f}},
        {"silent lanes past the top", {100.5f, 4194000.0f, 5.0e6f, 9.0e6f}, {19.5f, 3000.0f, 1.0f, 2.0f}},
        {"silent lane walking back", {100.5f, 2.0f, 30.0f, 40.0f}, {19.5f, -9.25f, 1.0f, 1.0f}},
        {"silent lane NaN", {100.5f, nan, 30.0f, 40.0f}, {19.5f, 1.0f, 1.0f, 1.0f}},
    };
    enum class Road
    {
        kGeneral,
        kFrames,
        kChannels,
        kHeld,
        kHeldSized
    };
    const auto play = [&](const Case& c, Road road, int n)
    {
        Bank bank(4, size, size);
        for (int lane = 0; lane < 4; ++lane)
        {
            bank.phase[lane] = c.phase[lane];
            bank.increment[lane] = c.increment[lane];
            bank.lastA[lane] = 0.1f * float(lane + 1);
        }
        bank.setGains(0, 0.3f, 0.3f);
        if (road == Road::kGeneral) bank.setGains(1, 1e-3f, 0.0f); // a second sounding lane
        std::vector<float> bus(3 * 64, 0.0f);
        const HB_WaveBlend::Channels ch{bus.data(), bus.data() + 64, bus.data() + 64, bus.data() + 128};
        if (road == Road::kGeneral || road == Road::kFrames)
            render(HB_WaveBlend::singleTable, bank, a, a, 4, n, false);
        else if (road == Road::kChannels)
            EXPECT_TRUE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, n, ch, false));
        else if (road == Road::kHeld)
            HB_WaveBlend::heldFirstLaneToChannels(bank.state, a.data(), n, ch);
        else
            HB_WaveBlend::heldFirstLaneToChannels<size>(bank.state, a.data(), n, ch);
        std::vector<float> out;
        appendLaneState(out, bank, 4, bank.increment, bank.increment);
        return out;
    };
    for (const bool vex : {false, true})
    {
        HB_SystemInfo::allowVexRoad(vex);
        for (const Case& c : cases)
            for (const int n : {1, 4, 8, 13, 16, 64})
            {
                const std::vector<float> general = play(c, Road::kGeneral, n);
                for (const Road road : {Road::kFrames, Road::kChannels, Road::kHeld, Road::kHeldSized})
                {
                    const std::vector<float> one = play(c, road, n);
                    for (size_t i = 0; i < general.size(); ++i)
                        ASSERT_EQ(bitsOf(one[i]), bitsOf(general[i]))
                            << c.name << (vex ? " (VEX)" : "") << " road " << int(road) << " n " << n
                            << " lane " << i / 4 << " value " << i % 4;
                }
            }
    }
    HB_SystemInfo::allowVexRoad(true);
}

// One sounding lane at steady gains of the same bits in both channels (a centred voice) works out
// its products once: each channel must be what it is beside a gain of its own, on every road and
// encoding, at every length, on the rising and the general phase roads. Gains one bit apart (the
// next float, +0 against -0, the other sign) are no centred voice.
TEST(Dsp2BlendKernels, CentredLaneGivesEachChannelItsOwnBits)
{
    const int size = 2048;
    const std::vector<float> a = makeTable(size, [](int i) { return std::sin(0.019f * float(i)) - 0.3f; });
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float other = 0.55f; // a gain neither pair below holds
    struct Pair
    {
        const char* name;
        float gain1, gain2;
    };
    const Pair pairs[] = {
        {"centred", 0.3f, 0.3f},
        {"-0 in both on a -0 bus", -0.0f, -0.0f},
        {"not finite in both", inf, inf},
        {"NaN in both", nan, nan},
        {"next float", 0.3f, std::nextafter(0.3f, 1.0f)},
        {"+0 and -0", 0.0f, -0.0f},
        {"other sign", 0.3f, -0.3f},
    };
    enum class Road
    {
        kFrames,
        kChannels,
        kHeld
    };
    struct Start
    {
        float phase, increment;
    };
    const Start starts[] = {{700.25f, 41.9f}, {3.0f, -9.25f}};
    std::vector<int> lengths;
    for (int n = 0; n <= 20; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {31, 32, 33, 63, 64});
    // both channels' samples, then the lanes' state
    const auto play = [&](Road road, Start start, float gain1, float gain2, int n, bool reset)
    {
        Bank bank(4, size, size);
        for (int lane = 0; lane < 4; ++lane)
        {
            bank.phase[lane] = start.phase + 517.0f * float(lane);
            bank.increment[lane] = start.increment + 1.37f * float(lane);
            bank.lastA[lane] = 0.1f * float(lane + 1);
        }
        bank.gain1Old[0] = bank.gain1New[0] = gain1;
        bank.gain2Old[0] = bank.gain2New[0] = gain2;
        std::vector<float> out(2 * 64);
        if (road == Road::kFrames)
        {
            const std::vector<float> frames = render(HB_WaveBlend::singleTable, bank, a, a, 4, n, reset);
            for (int j = 0; j < n; ++j)
            {
                out[j] = frames[2 * j];
                out[64 + j] = frames[2 * j + 1];
            }
        }
        else
        {
            std::vector<float> bus(4 * 64);
            for (size_t i = 0; i < bus.size(); ++i)
                bus[i] = i % 2 == 0 ? -0.0f : 0.03f * float(i % 13);
            const HB_WaveBlend::Channels ch{bus.data(), bus.data() + 64, bus.data() + 128, bus.data() + 192};
            if (road == Road::kHeld)
                HB_WaveBlend::heldFirstLaneToChannels(bank.state, a.data(), n, ch);
            else
                EXPECT_TRUE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, n, ch, reset));
            out.assign(bus.begin() + 128, bus.end());
        }
        appendLaneState(out, bank, 4, bank.gain1Old, bank.gain2Old);
        return out;
    };
    for (const bool vex : {false, true})
    {
        HB_SystemInfo::allowVexRoad(vex);
        for (const Road road : {Road::kFrames, Road::kChannels, Road::kHeld})
            for (const bool reset : {false, true})
            {
                if (reset && road == Road::kHeld) continue; // the held road never starts from silence
                for (const Start& start : starts)
                    for (const Pair& pair : pairs)
                        for (const int n : lengths)
                        {
                            const std::vector<float> both =
                                play(road, start, pair.gain1, pair.gain2, n, reset);
                            const std::vector<float> own1 = play(road, start, pair.gain1, other, n, reset);
                            const std::vector<float> own2 = play(road, start, other, pair.gain2, n, reset);
                            for (int j = 0; j < 64; ++j)
                            {
                                ASSERT_EQ(bitsOf(both[j]), bitsOf(own1[j]))
                                    << pair.name << (vex ? " (VEX)" : "") << " road " << int(road) << " n "
                                    << n << " channel 1 sample " << j;
                                ASSERT_EQ(bitsOf(both[64 + j]), bitsOf(own2[64 + j]))
                                    << pair.name << (vex ? " (VEX)" : "") << " road " << int(road) << " n "
                                    << n << " channel 2 sample " << j;
                            }
                            for (size_t i = 128; i < both.size(); i += 4)
                            {
                                ASSERT_EQ(bitsOf(both[i]), bitsOf(own1[i])) << pair.name << " phase " << i;
                                ASSERT_EQ(bitsOf(both[i + 1]), bitsOf(own1[i + 1]))
                                    << pair.name << " lastA " << i;
                                ASSERT_EQ(bitsOf(both[i + 2]), bitsOf(own1[i + 2]))
                                    << pair.name << " gain 1 " << i;
                                ASSERT_EQ(bitsOf(both[i + 3]), bitsOf(own2[i + 3]))
                                    << pair.name << " gain 2 " << i;
                            }
                        }
            }
    }
    HB_SystemInfo::allowVexRoad(true);
}

TEST(Dsp2BlendKernels, ChannelsTakeOnlyOneSoundingLane)
{
    const std::vector<float> a = makeTable(64, [](int) { return 1.0f; });
    Bank bank(4, 64, 64);
    bank.setGains(0, 1.0f, 1.0f);
    bank.setGains(2, 0.5f, 0.0f);
    bank.phase[0] = 3.0f;
    bank.increment[0] = 1.0f;
    std::vector<float> bus(4 * 64, 0.25f);
    const HB_WaveBlend::Channels channels{bus.data(), bus.data() + 64, bus.data() + 128, bus.data() + 192};
    EXPECT_FALSE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 4, 16, channels, false));
    EXPECT_FALSE(HB_WaveBlend::singleLaneToChannels(bank.state, a.data(), 8, 16, channels, false));
    EXPECT_EQ(bus, std::vector<float>(4 * 64, 0.25f));
    EXPECT_EQ(bank.phase[0], 3.0f);
}

TEST(Dsp2BlendKernels, EmptyBlockCommitsGainsOnly)
{
    const std::vector<float> a = makeTable(32, [](int) { return 1.0f; });
    Bank bank(4, 32, 32);
    bank.phase[0] = 123.25f;
    bank.lastA[0] = 0.5f;
    bank.lastB[0] = 0.75f;
    bank.gain1New[0] = 0.3f;
    HB_WaveBlend::singleTable(bank.state, a.data(), a.data(), 4, 0, nullptr, false);
    EXPECT_EQ(bank.gain1Old[0], 0.3f);
    EXPECT_EQ(bank.phase[0], 123.25f);
    EXPECT_EQ(bank.lastA[0], 0.5f);
    EXPECT_EQ(bank.lastB[0], 0.0f); // kernel 1 clears it

    bank.lastB[0] = 0.75f;
    HB_WaveBlend::twoTables(bank.state, a.data(), a.data(), 4, -3, nullptr, false);
    EXPECT_EQ(bank.lastB[0], 0.75f);
    HB_WaveBlend::twoTables(bank.state, a.data(), a.data(), 4, 0, nullptr, true);
    EXPECT_EQ(bank.lastA[0], 0.0f);
    EXPECT_EQ(bank.lastB[0], 0.0f);

    // no lanes: nothing at all
    bank.gain1New[0] = 0.9f;
    HB_WaveBlend::twoTables(bank.state, nullptr, nullptr, 0, 16, nullptr, true);
    EXPECT_EQ(bank.gain1Old[0], 0.3f);
}

TEST(Dsp2BlendKernels, BadSizesOrMissingTablesAreLoggedAndSkipped)
{
    const std::vector<float> a = makeTable(1024, [](int) { return 1.0f; });
    struct Case
    {
        HB_WaveBlend::Kernel kernel;
        int sizeA, sizeB;
        bool nullB;
        const char* message;
    };
    const Case cases[] = {
        {HB_WaveBlend::singleTable, 1000, 1024, false,
         "HB_WaveBlend: table size is not a power of two (1000, 1024)"},
        {HB_WaveBlend::singleTable, 0, 1024, false, "not a power of two (0, 1024)"},
        {HB_WaveBlend::twoTableSizes, 1024, -4, false, "not a power of two (1024, -4)"},
        {HB_WaveBlend::twoTables, 1024, 512, false,
         "HB_WaveBlend::twoTables: table sizes differ (1024, 512)"},
        {HB_WaveBlend::twoTables, 1024, 1024, true, "HB_WaveBlend: missing table, frames or lane array"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Bank bank(4, c.sizeA, c.sizeB);
        bank.gain1New[0] = 0.5f;
        bank.increment[0] = 1.0f;
        std::vector<float> frames(8, 2.0f);
        c.kernel(bank.state, a.data(), c.nullB ? nullptr : a.data(), 4, 4, frames.data(), false);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        EXPECT_EQ(frames, std::vector<float>(8, 2.0f));
        EXPECT_EQ(bank.gain1Old[0], 0.0f);
        EXPECT_EQ(bank.phase[0], 0.0f);
    }
    // kernel 1 reads no table B
    LogCapture log;
    Bank bank(4, 1024, 3);
    std::vector<float> frames(8, 0.0f);
    HB_WaveBlend::singleTable(bank.state, a.data(), nullptr, 4, 4, frames.data(), false);
    EXPECT_EQ(log.text(), "");
}
