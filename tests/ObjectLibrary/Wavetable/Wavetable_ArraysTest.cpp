/*
 * Checks the WaveAnalysis array helpers and resampleFFT against short inputs whose results can be
 * worked out by hand. The helpers in the unnamed namespace build input vectors and recognise the
 * error raised by a broken array precondition. Every test makes its own data, so the tests share
 * no state and can run in any order.
 */
#include "Wavetable/HB_ResampleFFT.h"
#include "Wavetable/HB_WaveAnalysisArrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

using namespace WaveAnalysis;

namespace
{

constexpr double kArraysPi = 3.14159265358979323846;

RealVector arraysOf(std::initializer_list<double> values)
{
    RealVector v(Eigen::Index(values.size()));
    Eigen::Index i = 0;
    for (double x : values)
        v[i++] = x;
    return v;
}

// The end point is left out, so whole periods wrap without a repeated sample: n = 8 with 2 periods
// steps by pi/2 and starts again at sample 4.
RealVector periodic(Eigen::Index n, double periods, double (*shape)(double))
{
    RealVector v(n);
    for (Eigen::Index i = 0; i < n; ++i)
        v[i] = shape(2.0 * kArraysPi * periods * double(i) / double(n));
    return v;
}

// Any other exception type passes through and gtest fails the test; rfind with position 0 accepts
// the prefix at the very start only.
void expectThrowsArrayError(const std::function<void()>& action)
{
    try
    {
        action();
        ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Eigen assertion failed: ", 0), 0u) << e.what();
    }
}

} // namespace

TEST(WavetableArrays, TransformLengthsAndTheBackwardRoundTrip)
{
    // 7 samples give 7/2 + 1 = 4 bins, but 4 bins give back 2 * (4 - 1) = 6 samples, so an odd
    // length does not survive the round trip.
    EXPECT_EQ(realForwardFFT(RealVector::Ones(7), 'f').size(), 4);
    EXPECT_EQ(realInverseFFT(ComplexVector::Ones(4), 'f').size(), 6);

    const RealVector x = arraysOf({0.5, -1.0, 2.0, 0.25, 3.0, -0.75, 1.5, 0.0});
    const RealVector back = realInverseFFT(realForwardFFT(x, 'b'), 'b');
    ASSERT_EQ(back.size(), x.size());
    EXPECT_LT((back - x).abs().maxCoeff(), 1e-12);
}

TEST(WavetableArrays, ForwardScaleFollowsTheMode)
{
    // a constant 1 of N samples: bin 0 is N times the scale
    const RealVector ones = RealVector::Ones(16);
    // The scales are 1/16, 1 and 1/sqrt(16), which turn the sum of 16 into 1, 16 and 4.
    EXPECT_NEAR(realForwardFFT(ones, 'f')[0].real(), 1.0, 1e-12);
    EXPECT_NEAR(realForwardFFT(ones, 'b')[0].real(), 16.0, 1e-12);
    EXPECT_NEAR(realForwardFFT(ones, 's')[0].real(), 4.0, 1e-12);
}

TEST(WavetableArrays, SortsSumsAndMaxima)
{
    // The two 3s keep their input order, index 0 before index 2.
    const IndexVector order = stableArgsort(arraysOf({3, 1, 3, 2}));
    ASSERT_EQ(order.size(), 4);
    EXPECT_EQ(order[0], 1u);
    EXPECT_EQ(order[1], 3u);
    EXPECT_EQ(order[2], 0u);
    EXPECT_EQ(order[3], 2u);

    EXPECT_EQ(argmaxFirst(arraysOf({2, 5, 5, 1})), 1);
    // A NaN counts as the maximum.
    EXPECT_EQ(argmaxFirst(arraysOf({std::numeric_limits<double>::quiet_NaN(), 1, 2})), 0);
    // Start 1 and count 3 cover 1, 4, 7; the 9 in front must not win.
    EXPECT_EQ(argmaxFirst(arraysOf({9, 1, 4, 7}), 1, 3), 2); // relative to the stretch

    EXPECT_EQ(setBitIndices({false, true, true, false, true}), (std::vector<int32_t>{1, 2, 4}));
    const RealVector sums = cumulativePowerSum(arraysOf({1, 2, 3}), 2.0);
    EXPECT_DOUBLE_EQ(sums[2], 14.0);
    EXPECT_DOUBLE_EQ(cumulativeSum(arraysOf({1, 2, 3}))[2], 6.0);
    IndexVector ix(2);
    ix << 2, 0;
    EXPECT_DOUBLE_EQ(gather(arraysOf({4, 5, 6}), ix)[0], 6.0);
}

TEST(WavetableArrays, ViolationsThrowTheArrayError)
{
    // Empty input is an error here, not an empty result.
    expectThrowsArrayError([] { cumulativeSum(RealVector()); });
    expectThrowsArrayError([] { argmaxFirst(RealVector()); });
    expectThrowsArrayError([] { argmaxFirst(RealVector::Ones(4), 2, 3); });
    expectThrowsArrayError([] { copySegment(RealVector::Ones(4), 3, 2); });
    expectThrowsArrayError([] { gather(RealVector::Ones(3), IndexVector::Constant(1, 7)); });
    expectThrowsArrayError([] { RealVector sum = RealVector::Ones(3) + RealVector::Ones(4); });
}

TEST(WavetableResampler, KeepsWaveformsAcrossLengths)
{
    // Compared with == and no tolerance: an unchanged length must return the samples exactly.
    EXPECT_TRUE((resampleFFT(arraysOf({1, 2, 3}), 3) == arraysOf({1, 2, 3})).all());

    const RealVector constant = resampleFFT(RealVector::Constant(5, 0.7), 8);
    ASSERT_EQ(constant.size(), 8);
    EXPECT_LT((constant - 0.7).abs().maxCoeff(), 1e-12);

    const RealVector sine = resampleFFT(periodic(7, 1, [](double p) { return std::sin(p); }), 14);
    ASSERT_EQ(sine.size(), 14);
    const double expected[] = {0.0, 0.4339, 0.7818, 0.9749};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sine[i], expected[i], 1e-4) << i;

    const RealVector cosine = periodic(8, 2, [](double p) { return std::cos(p); });
    // Length 4 puts the 2 periods right on the new Nyquist bin, 4/2 = 2, which must keep its full
    // amplitude.
    const struct
    {
        Eigen::Index length;
        RealVector expected;
    } cases[] = {
        {16, periodic(16, 2, [](double p) { return std::cos(p); })},
        {4, arraysOf({1, -1, 1, -1})},
        {6, arraysOf({1, -0.5, -0.5, 1, -0.5, -0.5})},
    };
    for (const auto& c : cases)
    {
        const RealVector out = resampleFFT(cosine, c.length);
        ASSERT_EQ(out.size(), c.length);
        EXPECT_LT((out - c.expected).abs().maxCoeff(), 1e-12) << c.length;
    }
}

TEST(WavetableResampler, DownsamplingDropsHarmonicsAboveTheNewNyquist)
{
    // 1 and 5 periods in 32 samples to 8: only the first survives
    RealVector mix = periodic(32, 1, [](double p) { return std::sin(p); }) +
                     periodic(32, 5, [](double p) { return std::sin(p); });
    // The new limit is 8/2 = 4 periods. Merely taking every fourth sample would fold the 5 periods
    // back as an inverted sine of 3.
    const RealVector out = resampleFFT(mix, 8);
    EXPECT_LT((out - periodic(8, 1, [](double p) { return std::sin(p); })).abs().maxCoeff(), 1e-12);
}
