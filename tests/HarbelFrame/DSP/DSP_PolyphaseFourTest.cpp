// The four-object forms of the polyphase oversampler must give each object exactly what its own
// calls give (and the way up from frames what the way up from two arrays gives): the same output
// bits and the same histories, so a voice may move between grouped and lone rendering from one
// block to the next; with two objects per AVX2 register (where the processor has AVX2) and with
// one per SSE register. The way up as steps its owner drives (HB_PolyphaseAlikeUp) gives what
// upsampleFourFrames gives centred voices; the way down's stage (HB_PolyphaseAlikeDown) is taken only
// while the histories are alike.

#include "DSP/HB_Polyphase.h"
#include "DSP/HB_PolyphaseAlikeDown.h"
#include "DSP/HB_PolyphaseAlikeUp.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{

constexpr int kMaxFrames = 64;
constexpr int kMaxFactor = 32;

struct alignas(16) Frames
{
    float f[2 * kMaxFrames * kMaxFactor];
};

// Four voices' signals, different per voice, with a loud step now and then.
struct Signals
{
    explicit Signals(uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-1.f, 1.f);
        for (int v = 0; v < 4; ++v)
            for (int c = 0; c < 2; ++c)
                for (float& x : in[v][c])
                    x = value(random) * (v + 1) * (random() % 17 == 0 ? 8.f : 1.f);
    }
    float in[4][2][kMaxFrames];
};

void expectSameBits(const float* a, const float* b, int n, const char* what, int block, int v)
{
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(b[i]))
            << what << " block " << block << " voice " << v << " at " << i;
}

// The four-object form's roads: one object per SSE register, two per AVX2 register, and the ways
// down four per 512-bit register where the processor has AVX-512 (else two per AVX2 register).
enum Road
{
    kSse,
    kWide,
    kFourPerRegister
};

const char* roadName(int road)
{
    return road == kSse ? "Sse" : road == kWide ? "Wide" : "FourPerRegister";
}

void takeRoad(int road)
{
    HB_Polyphase::allowWideRegisters(road != kSse);
    HB_Polyphase::allowFourPerRegister(road == kFourPerRegister);
}

} // namespace

// factor, and the four-object form's road
class PolyphaseFour : public ::testing::TestWithParam<std::tuple<int, int>>
{
  protected:
    void TearDown() override { takeRoad(kFourPerRegister); }
};

// Blocks of several lengths up and back down, four objects together against four alone; the
// histories carry over, and the grouped objects now and then run alone, so a fault in any stage's
// history shows in the later blocks.
TEST_P(PolyphaseFour, FourObjectsTogetherGiveWhatEachGivesAlone)
{
    const int factor = std::get<0>(GetParam());
    takeRoad(std::get<1>(GetParam()));
    HB_Polyphase alone[4], together[4];
    HB_Polyphase* const group[4] = {&together[0], &together[1], &together[2], &together[3]};
    std::vector<Frames> framesAlone(4), framesTogether(4);
    const int lengths[] = {64, 1, 17, 64, 3, 64, 40};
    double energy = 0.0;
    for (int block = 0; block < 7; ++block)
    {
        const int n = lengths[block];
        const Signals signals(static_cast<uint32_t>(100 + block));
        float outAlone[4][2][kMaxFrames], outTogether[4][2][kMaxFrames];
        for (int v = 0; v < 4; ++v)
            alone[v].upsample_Interleave(framesAlone[v].f, signals.in[v][0], signals.in[v][1], n, factor);
        float* const up[4] = {framesTogether[0].f, framesTogether[1].f, framesTogether[2].f,
                              framesTogether[3].f};
        const float* const left[4] = {signals.in[0][0], signals.in[1][0], signals.in[2][0], signals.in[3][0]};
        const float* const right[4] = {signals.in[0][1], signals.in[1][1], signals.in[2][1],
                                       signals.in[3][1]};
        // every third block the grouped objects run alone: their histories must be their own
        const bool grouped = block % 3 != 2;
        if (grouped)
            HB_Polyphase::upsampleFour(group, up, left, right, n, factor);
        else
            for (int v = 0; v < 4; ++v)
                together[v].upsample_Interleave(up[v], left[v], right[v], n, factor);
        for (int v = 0; v < 4; ++v)
            expectSameBits(framesAlone[v].f, framesTogether[v].f, 2 * n * factor, "up", block, v);

        for (int v = 0; v < 4; ++v)
            alone[v].downsample_DeInterleave(outAlone[v][0], outAlone[v][1], framesAlone[v].f, n, factor);
        float* const outLeft[4] = {outTogether[0][0], outTogether[1][0], outTogether[2][0],
                                   outTogether[3][0]};
        float* const outRight[4] = {outTogether[0][1], outTogether[1][1], outTogether[2][1],
                                    outTogether[3][1]};
        if (grouped)
            HB_Polyphase::downsampleFour(group, outLeft, outRight, up, n, factor);
        else
            for (int v = 0; v < 4; ++v)
                together[v].downsample_DeInterleave(outLeft[v], outRight[v], up[v], n, factor);
        for (int v = 0; v < 4; ++v)
            for (int c = 0; c < 2; ++c)
            {
                expectSameBits(outAlone[v][c], outTogether[v][c], n, "down", block, v);
                for (int i = 0; i < n; ++i)
                    energy += std::fabs(outAlone[v][c][i]);
            }
    }
    EXPECT_GT(energy, 100.0); // the signals came through
}

// Centred voices (both channels alike) go down one channel each where their histories are alike
// too, and give what each gives alone. In block 3 one voice's right channel differs in one frame
// (the two-channel form takes that block): its histories then differ between the channels, and
// the later blocks, alike again, must leave that voice's ways down to the two-channel road while
// they differ, and its way up's histories say so.
TEST_P(PolyphaseFour, AlikeChannelsGoDownAsEachGoesAlone)
{
    const int factor = std::get<0>(GetParam());
    takeRoad(std::get<1>(GetParam()));
    HB_Polyphase alone[4], together[4];
    HB_Polyphase* const group[4] = {&together[0], &together[1], &together[2], &together[3]};
    std::vector<Frames> framesAlone(4), framesTogether(4);
    const int lengths[] = {64, 1, 17, 64, 3, 64, 40};
    for (int block = 0; block < 7; ++block)
    {
        const int n = lengths[block];
        Signals signals(static_cast<uint32_t>(300 + block));
        for (auto& voice : signals.in)
            std::copy(std::begin(voice[0]), std::end(voice[0]), voice[1]);
        const bool differs = block == 3;
        if (differs) signals.in[2][1][n / 2] += 0.25f;
        float out[2][4][2][kMaxFrames]; // alone, together
        for (int v = 0; v < 4; ++v)
        {
            alone[v].upsample_Interleave(framesAlone[v].f, signals.in[v][0], signals.in[v][1], n, factor);
            together[v].upsample_Interleave(framesTogether[v].f, signals.in[v][0], signals.in[v][1], n,
                                            factor);
            alone[v].downsample_DeInterleave(out[0][v][0], out[0][v][1], framesAlone[v].f, n, factor);
        }
        float* const in[4] = {framesTogether[0].f, framesTogether[1].f, framesTogether[2].f,
                              framesTogether[3].f};
        float* const left[4] = {out[1][0][0], out[1][1][0], out[1][2][0], out[1][3][0]};
        float* const right[4] = {out[1][0][1], out[1][1][1], out[1][2][1], out[1][3][1]};
        if (differs)
            HB_Polyphase::downsampleFour(group, left, right, in, n, factor);
        else
            HB_Polyphase::downsampleFourAlike(group, left, right, in, n, factor);
        for (int v = 0; v < 4; ++v)
        {
            for (int c = 0; c < 2; ++c)
                expectSameBits(out[0][v][c], out[1][v][c], n, "alike down", block, v);
            // the way up's histories tell whether alike frames would still go up alike (voice 2's
            // differ after block 3 until its alike input has made them alike again)
            if (v != 2 || block < 3 || factor == 1)
            {
                EXPECT_TRUE(together[v].upChannelsAlike(factor)) << "block " << block << " voice " << v;
            }
            else if (block == 3)
            {
                EXPECT_FALSE(together[v].upChannelsAlike(factor)) << "voice " << v;
            }
        }
    }
    // the histories are each object's own: one more block, each alone
    const Signals signals(400);
    for (int v = 0; v < 4; ++v)
    {
        float a[2][kMaxFrames], b[2][kMaxFrames];
        alone[v].upsample_Interleave(framesAlone[v].f, signals.in[v][0], signals.in[v][1], 64, factor);
        together[v].upsample_Interleave(framesTogether[v].f, signals.in[v][0], signals.in[v][1], 64, factor);
        alone[v].downsample_DeInterleave(a[0], a[1], framesAlone[v].f, 64, factor);
        together[v].downsample_DeInterleave(b[0], b[1], framesTogether[v].f, 64, factor);
        for (int c = 0; c < 2; ++c)
            expectSameBits(a[c], b[c], 64, "after", 7, v);
    }
}

// The way up from frames (left, right) side by side gives the bits and histories of the way up
// from the two arrays, four objects together and each alone, block after block.
TEST_P(PolyphaseFour, FramesGoUpAsTheArraysDo)
{
    const int factor = std::get<0>(GetParam());
    takeRoad(std::get<1>(GetParam()));
    HB_Polyphase fromArrays[4], fromFrames[4];
    HB_Polyphase* const group[4] = {&fromFrames[0], &fromFrames[1], &fromFrames[2], &fromFrames[3]};
    std::vector<Frames> expected(4), actual(4);
    const int lengths[] = {64, 1, 17, 64, 3, 64, 40};
    for (int block = 0; block < 7; ++block)
    {
        const int n = lengths[block];
        const Signals signals(static_cast<uint32_t>(200 + block));
        float base[4][2 * kMaxFrames];
        for (int v = 0; v < 4; ++v)
        {
            fromArrays[v].upsample_Interleave(expected[v].f, signals.in[v][0], signals.in[v][1], n, factor);
            for (int i = 0; i < n; ++i)
            {
                base[v][2 * i] = signals.in[v][0][i];
                base[v][2 * i + 1] = signals.in[v][1][i];
            }
        }
        float* const up[4] = {actual[0].f, actual[1].f, actual[2].f, actual[3].f};
        const float* const frames[4] = {base[0], base[1], base[2], base[3]};
        if (block % 3 != 2)
            HB_Polyphase::upsampleFourFrames(group, up, frames, n, factor);
        else
            for (int v = 0; v < 4; ++v)
                fromFrames[v].upsampleFrames(up[v], frames[v], n, factor);
        for (int v = 0; v < 4; ++v)
            expectSameBits(expected[v].f, actual[v].f, 2 * n * factor, "up from frames", block, v);
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, PolyphaseFour,
                         ::testing::Combine(::testing::Values(1, 2, 4, 8, 16, 32),
                                            ::testing::Values(kSse, kWide, kFourPerRegister)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return "x" + std::to_string(std::get<0>(info.param)) +
                                    roadName(std::get<1>(info.param));
                         });

namespace
{

// The four objects' frames of base-rate sample i from a step's register: lane v of the low half as
// object v's frame 2i (both channels), lane v of the high half as its frame 2i + 1.
__attribute__((target("avx2"))) void storeStep(__m256 step, int i, float* const (&out)[4])
{
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, step);
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 2; ++k)
            out[v][4 * i + 2 * k] = out[v][4 * i + 2 * k + 1] = lanes[4 * k + v];
}

// n base-rate samples through the driven stage, single steps where `single` says, pairs elsewhere.
__attribute__((target("avx2"))) void runAlikeUp(HB_Polyphase* const (&p)[4], const float* const (&in)[4],
                                                HB_PolyphaseAlikeUp::Input input, float* const (&out)[4],
                                                int n, bool single)
{
    HB_PolyphaseAlikeUp::Gathered gathered;
    HB_PolyphaseAlikeUp up(p, in, n, input, gathered);
    const float* at = up.samples();
    for (int i = 0; i < n;)
        if (single || i + 2 > n)
        {
            storeStep(up.step(at), i, out);
            at += 4;
            ++i;
        }
        else
        {
            __m256 first, second;
            up.stepTwo(at, first, second);
            storeStep(first, i, out);
            storeStep(second, i + 1, out);
            at += 8;
            i += 2;
        }
    up.finish();
}

void stepsGoUpAsTheFourObjectFormDoes(const int (&lengths)[6], HB_PolyphaseAlikeUp::Input input)
{
    HB_Polyphase plain[4], driven[4];
    HB_Polyphase* const plainGroup[4] = {&plain[0], &plain[1], &plain[2], &plain[3]};
    HB_Polyphase* const drivenGroup[4] = {&driven[0], &driven[1], &driven[2], &driven[3]};
    std::vector<Frames> expected(4), actual(4);
    float* const expectedOut[4] = {expected[0].f, expected[1].f, expected[2].f, expected[3].f};
    float* const actualOut[4] = {actual[0].f, actual[1].f, actual[2].f, actual[3].f};
    for (int block = 0; block <= 6; ++block)
    {
        const int n = block < 6 ? lengths[block] : 64;
        const Signals signals(static_cast<uint32_t>(500 + block));
        float base[4][2 * kMaxFrames];
        for (int v = 0; v < 4; ++v)
            for (int i = 0; i < n; ++i)
                base[v][2 * i] = base[v][2 * i + 1] = signals.in[v][0][i];
        const float* const frames[4] = {base[0], base[1], base[2], base[3]};
        HB_Polyphase::upsampleFourFrames(plainGroup, expectedOut, frames, n, 2);
        if (block < 6)
        {
            ASSERT_TRUE(HB_PolyphaseAlikeUp::takes(n));
            const float* const channels[4] = {signals.in[0][0], signals.in[1][0], signals.in[2][0],
                                              signals.in[3][0]};
            const bool fromFrames = input == HB_PolyphaseAlikeUp::Input::kFrames;
            runAlikeUp(drivenGroup, fromFrames ? frames : channels, input, actualOut, n, block % 2 == 1);
        }
        else
            for (int v = 0; v < 4; ++v)
                driven[v].upsampleFrames(actualOut[v], frames[v], n, 2);
        for (int v = 0; v < 4; ++v)
        {
            expectSameBits(expected[v].f, actual[v].f, 4 * n, "driven up", block, v);
            EXPECT_TRUE(driven[v].upChannelsAlike(2)) << "block " << block << " voice " << v;
        }
    }
}

} // namespace

// Centred voices' base-rate frames up by 2 through the driven stage, in single steps and in pairs,
// block after block, gathered from their frames or from one channel: the frames and the histories
// of upsampleFourFrames (the next block, each object alone, tells the histories apart).
TEST(PolyphaseAlikeUp, StepsGoUpAsTheFourObjectFormDoes)
{
    const int lengths[] = {64, 4, 16, 64, 8, 60};
    if (!HB_PolyphaseAlikeUp::takes(lengths[0])) GTEST_SKIP() << "no AVX2";
    for (const HB_PolyphaseAlikeUp::Input input :
         {HB_PolyphaseAlikeUp::Input::kFrames, HB_PolyphaseAlikeUp::Input::kChannel})
    {
        SCOPED_TRACE(input == HB_PolyphaseAlikeUp::Input::kFrames ? "from frames" : "from a channel");
        stepsGoUpAsTheFourObjectFormDoes(lengths, input);
    }
}

// HB_PolyphaseAlikeDown::takes keeps what its last look at the histories found (and the zeros of a
// reset) until another way down moves them: after each such way with one object's channels apart,
// it finds the histories apart; a reset, or a way down whose channels stayed alike, and a look that
// finds them so, make it take the stage again.
TEST(PolyphaseAlikeDown, TakesLooksAgainAfterEveryOtherWayDown)
{
    constexpr int n = 64;
    HB_Polyphase objects[4];
    HB_Polyphase* const group[4] = {&objects[0], &objects[1], &objects[2], &objects[3]};
    std::vector<Frames> frames(4);
    float* const in[4] = {frames[0].f, frames[1].f, frames[2].f, frames[3].f};
    if (!HB_PolyphaseAlikeDown::takes(group, in, n)) GTEST_SKIP() << "no AVX2";
    float out[4][2][kMaxFrames];
    float* const left[4] = {out[0][0], out[1][0], out[2][0], out[3][0]};
    float* const right[4] = {out[0][1], out[1][1], out[2][1], out[3][1]};
    // each object's frames alike left and right; object 2's apart when `apart`
    const auto fill = [&](bool apart)
    {
        const Signals signals(500);
        for (int v = 0; v < 4; ++v)
            for (int i = 0; i < 2 * n; ++i)
            {
                frames[v].f[2 * i] = signals.in[v][0][i / 2];
                frames[v].f[2 * i + 1] = signals.in[v][0][i / 2] + (apart && v == 2 ? 0.25f : 0.f);
            }
    };
    struct Way
    {
        const char* name;
        void (*run)(HB_Polyphase* const (&)[4], float* const (&)[4], float* const (&)[4],
                    float* const (&)[4]);
    };
    const Way ways[] = {
        {"one object's own",
         [](HB_Polyphase* const(&p)[4], float* const(&l)[4], float* const(&r)[4], float* const(&f)[4])
         { p[2]->downsample_DeInterleave(l[2], r[2], f[2], n, 2); }},
        {"one object's own, reset inside the block",
         [](HB_Polyphase* const(&p)[4], float* const(&l)[4], float* const(&r)[4], float* const(&f)[4])
         { p[2]->downsampleWithResetAt(l[2], r[2], f[2], n, 2, n / 2); }},
        {"the four-object form", [](HB_Polyphase* const(&p)[4], float* const(&l)[4], float* const(&r)[4],
                                    float* const(&f)[4]) { HB_Polyphase::downsampleFour(p, l, r, f, n, 2); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        for (HB_Polyphase& object : objects)
            object.reset();
        fill(false);
        ASSERT_TRUE(HB_PolyphaseAlikeDown::takes(group, in, n)) << "reset: alike";
        way.run(group, left, right, in);
        EXPECT_TRUE(HB_PolyphaseAlikeDown::takes(group, in, n)) << "alike frames leave them alike";
        fill(true);
        way.run(group, left, right, in);
        EXPECT_FALSE(HB_PolyphaseAlikeDown::takes(group, in, n)) << "object 2's channels apart";
        fill(false);
        EXPECT_FALSE(HB_PolyphaseAlikeDown::takes(group, in, n)) << "still apart";
        objects[2].reset();
        EXPECT_TRUE(HB_PolyphaseAlikeDown::takes(group, in, n)) << "object 2 reset";
    }
}
