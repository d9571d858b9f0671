/*
 * Checks the sample helpers: the sanitisers that replace denormals, infinities, NaN and -0 by +0,
 * the pan laws that turn a position into four gains, and the helpers that test for or write +0.
 * Tables hold input and expected output, and most sample results are compared through bitsOf,
 * because float equality can't tell -0 from +0 or match two NaNs. Where a helper has an
 * eight-float VEX road, the test runs it with that road allowed and not allowed. That switch is
 * global, so a small guard object allows it again when the test ends.
 */
#include "DSP/HB_SampleTools.h"

#include "Core/Log/HB_SystemInfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

struct SanitiseCase
{
    float in;
    float out; // compared bit for bit, so -0 and +0 differ
};

// A float is kept, sign included, when its exponent is neither all zeros nor all ones.
// 1.17549435e-38 is the smallest normal float and stays, while 1e-40 is a denormal and goes;
// 3.4e38 is just below the largest finite float.
const SanitiseCase kSanitiseCases[] = {
    {1e-40f, 0.0f},
    {-1e-40f, 0.0f},
    {kInf, 0.0f},
    {-kInf, 0.0f},
    {kNaN, 0.0f},
    {-kNaN, 0.0f},
    {-0.0f, 0.0f},
    {0.0f, 0.0f},
    {1.17549435e-38f, 1.17549435e-38f},
    {-1.17549435e-38f, -1.17549435e-38f},
    {-2.5f, -2.5f},
    {3.4e38f, 3.4e38f},
};
constexpr int kNumSanitiseCases = sizeof(kSanitiseCases) / sizeof(kSanitiseCases[0]);
// sanitizeSamplesVec counts in groups of four floats, so the 12 cases make 3 groups. With a
// remainder the last cases would not reach the vector form.
static_assert(kNumSanitiseCases % 4 == 0);

TEST(DspSanitise, BothFormsKeepNormalFloatsAndZeroTheRest)
{
    alignas(16) float scalar[kNumSanitiseCases];
    alignas(16) float vector[kNumSanitiseCases];
    for (int i = 0; i < kNumSanitiseCases; ++i)
        scalar[i] = vector[i] = kSanitiseCases[i].in;
    const int count = kNumSanitiseCases;
    sanitizeSamples(scalar, &count);
    sanitizeSamplesVec(vector, kNumSanitiseCases / 4);
    for (int i = 0; i < kNumSanitiseCases; ++i)
    {
        EXPECT_EQ(bitsOf(scalar[i]), bitsOf(kSanitiseCases[i].out))
            << "scalar, input " << kSanitiseCases[i].in;
        EXPECT_EQ(bitsOf(vector[i]), bitsOf(kSanitiseCases[i].out))
            << "vector, input " << kSanitiseCases[i].in;
    }
}

// A block of +0 is left as it is without a write; one value anywhere in it that is not +0 (a
// denormal, -0, a NaN, a normal one) still has the whole block sanitised.
TEST(DspSanitise, ABlockOfPlusZeroWithOneOtherValueAnywhereIsSanitised)
{
    constexpr int kBlock = 128;
    for (const SanitiseCase& c : kSanitiseCases)
        for (const int at : {0, 5, 63, 64, 100, kBlock - 1})
        {
            // The block starts at +0 for each case, so data[at] is the only float that can differ.
            // The positions take in both ends and either side of the middle, 63 and 64, so a check
            // that read only part of the block would miss one.
            alignas(16) float data[kBlock] = {};
            data[at] = c.in;
            sanitizeSamples(data, &kBlock);
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ(bitsOf(data[i]), i == at ? bitsOf(c.out) : 0u) << "input " << c.in << " at " << at;
        }
}

// The VEX road's eight-float steps drop exactly the floats the four-float road drops, each case
// in every lane of a step and in the single steps after them, from any float: the exponent's
// edges (0 and 255, each sign, the mantissa's extremes) and the normal floats just inside them.
TEST(DspSanitise, TheVexRoadKeepsTheBitsOfTheFourFloatRoad)
{
    // Written as bit patterns so that NaNs with a chosen mantissa and sign can be given exactly.
    // The table has 16 entries, and the % 16 below depends on that.
    const uint32_t edges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x80800000u,
                              0x7F7FFFFFu, 0xFF7FFFFFu, 0x7F800000u, 0xFF800000u, 0x7F800001u, 0xFFFFFFFFu,
                              0x7FC00000u, 0x3F800000u, 0xC0200000u, 0x007FFFFFu};
    struct RoadBack
    {
        // A failed ASSERT returns from the test at once; the destructor still runs then and allows
        // the road again.
        ~RoadBack() { HB_SystemInfo::allowVexRoad(true); }
    } roadBack;
    for (const int offset : {0, 1, 3})
        for (const int count : {1, 7, 8, 9, 16, 23, 128})
            for (const uint32_t edge : edges)
                for (int at = 0; at < count; ++at)
                {
                    // One copy per road. The largest offset and count use 3 + 128 = 131 of the 136
                    // floats, which leaves at least five behind the data to show a write past the
                    // end.
                    alignas(32) float storage[2][136];
                    for (int road = 0; road < 2; ++road)
                    {
                        std::fill(std::begin(storage[road]), std::end(storage[road]), 0.5f);
                        float* data = storage[road] + offset;
                        data[at] = std::bit_cast<float>(edge);
                        // A second edge value five places on, wrapping at the count (with count 8,
                        // at 6 gives 3), puts two different cases in the same run.
                        data[(at + 5) % count] = std::bit_cast<float>(edges[(at + edge) % 16]);
                        HB_SystemInfo::allowVexRoad(road == 1);
                        sanitizeSamples(data, &count);
                    }
                    // Compares the whole storage, so the floats before and after the data have to
                    // match as well.
                    for (int i = 0; i < 136; ++i)
                        ASSERT_EQ(bitsOf(storage[1][i]), bitsOf(storage[0][i]))
                            << "edge " << edge << ", at " << at << ", count " << count << ", offset " << offset
                            << ", float " << i - offset;
                }
}

// The steps build on each other: the scalar call clears floats 0 to 2 and must leave 3 as NaN,
// then one group of four clears 3 and must leave 4. The zero and negative counts at the end must
// do nothing, so 4 is still NaN.
TEST(DspSanitise, StopsAtTheCount)
{
    alignas(16) float data[8] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    const int three = 3;
    sanitizeSamples(data, &three);
    EXPECT_EQ(data[2], 0.0f);
    EXPECT_TRUE(std::isnan(data[3]));

    sanitizeSamplesVec(data, 1);
    EXPECT_EQ(data[3], 0.0f);
    EXPECT_TRUE(std::isnan(data[4]));

    const int negative = -5;
    sanitizeSamples(data, &negative);
    sanitizeSamplesVec(data, -1);
    sanitizeSamplesVec(data, 0);
    EXPECT_TRUE(std::isnan(data[4]));
}

struct PanCase
{
    const char* law;
    float p;
    float LL, LR, RL, RR;
};

// The last law has no test of its own: a name that matches none of the three above also gives
// panBalanceRL, so a new law needs its own line here.
HB_PanLaw lawNamed(const std::string& name)
{
    if (name == "panStereoLR") return panStereoLR;
    if (name == "panStereoRL") return panStereoRL;
    if (name == "panBalanceLR") return panBalanceLR;
    return panBalanceRL;
}

// This is about 0.00014 above the square root of a half, far more than the 1e-6 tolerance below,
// so the exact root can't stand in for it.
constexpr float kCentre = 0.70725f;

// Positions beyond 1 or -1 give the same gains as the limit: 2.0 repeats the row of 1.0. Each RL
// row is the LR row for the same position with its first and last pairs swapped. At 0.5 the stereo
// law splits one pair into two equal gains, while the balance law only turns one gain down.
const PanCase kPanCases[] = {
    {"panStereoLR", 0.0f, 1, 0, 0, 1},
    {"panStereoLR", 0.5f, kCentre, kCentre, 0, 1},
    {"panStereoLR", 1.0f, 0, 1, 0, 1},
    {"panStereoLR", -0.5f, 1, 0, kCentre, kCentre},
    {"panStereoLR", -1.0f, 1, 0, 1, 0},
    {"panStereoLR", 2.0f, 0, 1, 0, 1},
    {"panStereoRL", 0.0f, 0, 1, 1, 0},
    {"panStereoRL", 0.5f, 0, 1, kCentre, kCentre},
    {"panStereoRL", -0.5f, kCentre, kCentre, 1, 0},
    {"panBalanceLR", 0.0f, 1, 0, 0, 1},
    {"panBalanceLR", 0.5f, kCentre, 0, 0, 1},
    {"panBalanceLR", -0.5f, 1, 0, 0, kCentre},
    {"panBalanceLR", -1.5f, 1, 0, 0, 0},
    {"panBalanceLR", 1.5f, 0, 0, 0, 1},
    {"panBalanceRL", 0.0f, 0, 1, 1, 0},
    {"panBalanceRL", 0.5f, 0, 1, kCentre, 0},
    {"panBalanceRL", -0.5f, 0, kCentre, 1, 0},
    {"panBalanceRL", 1.5f, 0, 1, 0, 0},
};

TEST(DspPanLaw, GainMatrices)
{
    for (const PanCase& c : kPanCases)
    {
        // -9 is no possible gain, so an output that the law leaves unwritten fails the comparison.
        float LL = -9, LR = -9, RL = -9, RR = -9;
        lawNamed(c.law)(&c.p, &LL, &LR, &RL, &RR);
        EXPECT_NEAR(LL, c.LL, 1e-6) << c.law << " p " << c.p;
        EXPECT_NEAR(LR, c.LR, 1e-6) << c.law << " p " << c.p;
        EXPECT_NEAR(RL, c.RL, 1e-6) << c.law << " p " << c.p;
        EXPECT_NEAR(RR, c.RR, 1e-6) << c.law << " p " << c.p;
    }
}

TEST(DspPanLaw, NaNPositionGivesTheCentreMatrix)
{
    for (const char* name : {"panStereoLR", "panStereoRL", "panBalanceLR", "panBalanceRL"})
    {
        // The expected gains come from the same law at position 0, so they hold for LR and RL
        // alike. The comparison is exact, since NaN has to be treated as 0 and not merely give
        // something near it.
        const float zero = 0.0f;
        float centre[4];
        lawNamed(name)(&zero, &centre[0], &centre[1], &centre[2], &centre[3]);
        float gains[4];
        lawNamed(name)(&kNaN, &gains[0], &gains[1], &gains[2], &gains[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(gains[i], centre[i]) << name << " gain " << i;
    }
}

TEST(DspPanLaw, ModeNamesByStoredValue)
{
    // The array is sized by kNumPanModes: a mode added without a name here leaves a null entry,
    // which fails the comparison, and a removed one no longer compiles.
    const char* expected[kNumPanModes] = {"Bal L-R", "Pan L-R", "Bal R-L", "Pan R-L", "Pan Mono"};
    for (int i = 0; i < kNumPanModes; ++i)
        EXPECT_STREQ(kPanModeNames[i], expected[i]);
    EXPECT_STREQ(kPanStageParameters[2].shortName, "PnMd");
    EXPECT_EQ(kPanStageParameters[2].maxValue, kNumPanModes - 1);
}

} // namespace

// The +0 check reads every float of the count, in the four-register steps, the single steps and
// the last few alike: one float with any bit set (-0, the smallest denormal, a NaN) anywhere makes
// it false, and floats beyond the count are not read.
TEST(DspSilence, HoldsPlusZeroSeesEveryBitOfEveryFloat)
{
    const float notPlusZero[] = {-0.f, std::numeric_limits<float>::denorm_min(), 1.f,
                                 std::numeric_limits<float>::quiet_NaN()};
    for (const int32_t offset : {0, 1}) // from a 16-byte boundary and from one float after it
        for (const int32_t count : {0, 1, 3, 4, 15, 16, 17, 36, 64, 130})
        {
            // The longest case needs 1 + 130 floats and one more for the marker beyond the count,
            // which is exactly 132.
            alignas(16) float storage[132];
            float* data = storage + offset;
            std::fill(data, data + count, 0.f);
            data[count] = 1.f; // beyond the count
            EXPECT_TRUE(holdsPlusZero(data, count)) << "count " << count << ", offset " << offset;
            for (int32_t at = 0; at < count; ++at)
                for (const float x : notPlusZero)
                {
                    data[at] = x;
                    ASSERT_FALSE(holdsPlusZero(data, count))
                        << "count " << count << ", offset " << offset << ", at " << at;
                    // Back to +0 before the next value, so that each check sees a single float
                    // that is not +0. With count 0 this loop doesn't run, and only the true result
                    // for an empty range is checked.
                    data[at] = 0.f;
                }
        }
}

// The clears write +0 (not -0) over exactly the count floats, whatever they held, from any float:
// the plain one, and the wide one on the VEX road and off it.
TEST(DspSilence, ClearToPlusZeroWritesPlusZeroOverExactlyTheCount)
{
    // The wide clear is listed twice because it chooses its road at run time from the switch that
    // vex sets.
    const struct
    {
        const char* name;
        void (*clear)(float*, int32_t) noexcept;
        bool vex;
    } clears[] = {{"plain", &clearToPlusZero, false},
                  {"wide, VEX road", &clearToPlusZeroWide, true},
                  {"wide, without the VEX road", &clearToPlusZeroWide, false}};
    struct RoadBack
    {
        ~RoadBack() { HB_SystemInfo::allowVexRoad(true); }
    } roadBack;
    for (const auto& c : clears)
    {
        HB_SystemInfo::allowVexRoad(c.vex);
        for (const int32_t offset : {0, 1, 3})
            for (const int32_t count : {0, 1, 3, 4, 7, 8, 31, 32, 33, 63, 64, 100})
            {
                // Offset 3 and count 100 use 103 of the 104 floats, so at least one always lies
                // behind the cleared range.
                alignas(32) float storage[104];
                // -0 differs from +0 only in the sign bit, so this fill shows a float that was
                // skipped as well as one cleared outside the range. A plain float comparison would
                // pass both.
                std::fill(std::begin(storage), std::end(storage), -0.f);
                float* data = storage + offset;
                c.clear(data, count);
                // Starts at -offset to take in the floats in front of the data too.
                for (int32_t i = -offset; i < 104 - offset; ++i)
                    ASSERT_EQ(bitsOf(data[i]), i >= 0 && i < count ? 0u : bitsOf(-0.f))
                        << c.name << ", count " << count << ", offset " << offset << ", float " << i;
            }
    }
}
