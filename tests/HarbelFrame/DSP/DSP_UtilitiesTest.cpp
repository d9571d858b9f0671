/*
 * Checks three groups of DSP functions against answers worked out independently in the tests.
 * Breakpoint interpolation is compared with hand-computed tables and a binary-search version, FFT
 * convolution with a plain double sum, and the allpass pair design with the phase difference its
 * coefficients really produce. Random inputs come from fixed seeds, so a failing value comes back
 * on the next run. Where a function may leave its output untouched or must clear it, the output is
 * filled beforehand with a value that no correct answer contains.
 */
#include "DSP/HB_DSPUtilities.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{

constexpr double kUtilPi = 3.14159265358979323846;

// --- breakpoints ---

TEST(DspBreakpoints, MapsThroughTheCurveAndExtendsItsEnds)
{
    // xs and ys must have equal length, and so must in and expected, because the loop passes only
    // one count for each pair.
    struct Case
    {
        const char* name;
        std::vector<float> xs, ys, in, expected;
    };
    // The two ends behave differently. In the triangle, -1 lies left of the curve and gets the
    // first y, 0, while 3 lies right of it and follows the last segment: 0 + (3 - 2) * -10 = -10.
    // In the last case the final segment has zero width, so there is no slope to follow and 2
    // yields 1.
    const Case cases[] = {
        {"triangle", {0, 1, 2}, {0, 10, 0}, {-1, 0.5f, 1, 1.5f, 3}, {0, 5, 10, 5, -10}},
        {"one point", {4}, {7}, {-5, 4, 100}, {7, 7, 7}},
        {"flat segment", {0, 1, 2}, {3, 3, 5}, {0.5f, 1, 1.5f}, {3, 3, 4}},
        {"step at the end", {0, 1, 1}, {0, 1, 5}, {0.5f, 2}, {0.5f, 1}},
    };
    for (const Case& c : cases)
    {
        // No case expects -99, so an element that was never written shows up as a mismatch.
        std::vector<float> out(c.in.size(), -99.0f);
        interpolateBreakpoints(static_cast<int>(c.xs.size()), c.xs.data(), c.ys.data(),
                               static_cast<int>(c.in.size()), c.in.data(), out.data());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.name << " value " << c.in[i];
    }
}

// The modal resonator's use: resampling a curve from one grid onto another.
TEST(DspBreakpoints, ResamplingMatchesLinearInterpolation)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    // 1500 points against 1001 inputs puts the two grids out of step, so most inputs fall inside a
    // segment instead of on a breakpoint.
    std::vector<float> xs(1500), ys(1500), in(1001), out(1001);
    for (int i = 0; i < 1500; ++i)
    {
        // Dividing by 1499 puts the last breakpoint at exactly 1, the same as the last input, so
        // no input leaves the curve and the end rules play no part.
        xs[static_cast<size_t>(i)] = static_cast<float>(i) / 1499.0f;
        ys[static_cast<size_t>(i)] = dist(rng);
    }
    for (int j = 0; j < 1001; ++j)
        in[static_cast<size_t>(j)] = static_cast<float>(j) / 1000.0f;
    interpolateBreakpoints(1500, xs.data(), ys.data(), 1001, in.data(), out.data());
    for (size_t j = 0; j < in.size(); ++j)
    {
        // lower_bound gives the right end of the segment. Input 0 finds index 0, and raising that
        // to 1 keeps xs[s - 1] from wrapping below the array; input 1 finds 1499, the last valid
        // index.
        const size_t s = std::max<size_t>(1, std::lower_bound(xs.begin(), xs.end(), in[j]) - xs.begin());
        const double t = (in[j] - xs[s - 1]) / static_cast<double>(xs[s] - xs[s - 1]);
        ASSERT_NEAR(out[j], ys[s - 1] + t * (ys[s] - ys[s - 1]), 1e-5) << "value " << in[j];
    }
}

// A count of zero or less is a silent no-op, while values requested from an empty curve are
// logged. The empty-log check has to stand before the third call, which writes the message.
TEST(DspBreakpoints, NothingToDoLeavesTheOutputAlone)
{
    const float xs[] = {0, 1};
    const float ys[] = {0, 1};
    const float in[] = {0.5f};
    float out[] = {-1.0f};
    LogCapture log;
    interpolateBreakpoints(2, xs, ys, 0, in, out);
    interpolateBreakpoints(2, xs, ys, -3, in, out);
    EXPECT_EQ(log.text(), "");
    interpolateBreakpoints(0, xs, ys, 1, in, out);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_TRUE(log.contains("interpolateBreakpoints: no breakpoints"));
}

// --- convolution ---

std::vector<double> directConvolution(const std::vector<float>& a, const std::vector<float>& b)
{
    // Needs at least one non-empty input: with two empty ones the unsigned size 0 + 0 - 1 would
    // wrap to a huge number. The empty-input test therefore doesn't use this helper.
    std::vector<double> r(a.size() + b.size() - 1, 0.0);
    // Sums in double, so its own rounding is negligible beside the float results it is compared
    // with.
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] += static_cast<double>(a[i]) * b[j];
    return r;
}

// The same n and seed give the same values again, which lets a test rebuild its input from those
// two numbers.
std::vector<float> randomVector(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

TEST(DspConvolution, SmoothingKernelOverAThousandValues)
{
    const std::vector<float> a = randomVector(1000, 1);
    const std::vector<float> kernel = {0.25f, 0.5f, 0.25f};
    std::vector<float> result;
    fftConvolve(a, kernel, result);
    // A full convolution has 1000 + 3 - 1 = 1002 values. The first and last are formed from a
    // single product, because the kernel overlaps the data by one value there.
    ASSERT_EQ(result.size(), 1002u);
    EXPECT_NEAR(result[0], 0.25f * a[0], 1e-6);
    EXPECT_NEAR(result[1], 0.5f * a[0] + 0.25f * a[1], 1e-6);
    EXPECT_NEAR(result[1001], 0.25f * a[999], 1e-6);
    const std::vector<double> expected = directConvolution(a, kernel);
    for (size_t i = 0; i < result.size(); ++i)
        ASSERT_NEAR(result[i], expected[i], 1e-6) << "value " << i;
}

TEST(DspConvolution, AnySizesMatchTheDirectSum)
{
    // The pairs include a one-value result, a second input longer than the first, and totals that
    // are exact powers of two: 17 + 16 - 1 = 32 and 513 + 512 - 1 = 1024.
    const std::pair<size_t, size_t> sizes[] = {{1, 1},    {1, 7},    {2, 2},    {17, 16},
                                               {3, 1000}, {2048, 1}, {513, 512}};
    for (const auto& [na, nb] : sizes)
    {
        const std::vector<float> a = randomVector(na, static_cast<unsigned>(na));
        // The offset of 1000 gives b a different seed from a when the sizes are equal, so 2 x 2
        // isn't a vector convolved with itself.
        const std::vector<float> b = randomVector(nb, static_cast<unsigned>(nb + 1000));
        std::vector<float> result;
        fftConvolve(a, b, result);
        const std::vector<double> expected = directConvolution(a, b);
        ASSERT_EQ(result.size(), expected.size()) << na << " x " << nb;
        // Each output sums at most min(na, nb) products, and the allowance grows with the root of
        // that count: 2e-6 for 2048 x 1, about 4.5e-5 for 513 x 512.
        const double tolerance = 2e-6 * std::sqrt(static_cast<double>(std::min(na, nb)));
        for (size_t i = 0; i < result.size(); ++i)
            ASSERT_NEAR(result[i], expected[i], tolerance) << na << " x " << nb << " value " << i;
    }
}

TEST(DspConvolution, AnEmptyInputGivesAnEmptyResult)
{
    const std::vector<float> some = {1, 2, 3};
    const std::vector<float> none;
    for (const auto& [a, b] : {std::pair{&some, &none}, std::pair{&none, &some}, std::pair{&none, &none}})
    {
        // Starts with two values so that a call which returns early without clearing the result is
        // caught.
        std::vector<float> result = {9, 9};
        fftConvolve(*a, *b, result);
        EXPECT_TRUE(result.empty());
    }
}

TEST(DspConvolution, SeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // One slot per thread, so the counters need no lock; they are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &failures]
            {
                // Lengths run from 100 to 433, so the convolution size changes between rounds
                // while the other threads are working.
                for (int round = 0; round < 10; ++round)
                {
                    const std::vector<float> a = randomVector(100 + 37 * static_cast<size_t>(round), 5u + t);
                    const std::vector<float> b = randomVector(9, 77u + t);
                    std::vector<float> result;
                    fftConvolve(a, b, result);
                    const std::vector<double> expected = directConvolution(a, b);
                    // A missing value counts as a failure instead of being read past the end of a
                    // short result.
                    for (size_t i = 0; i < expected.size(); ++i)
                        if (i >= result.size() || std::fabs(result[i] - expected[i]) > 1e-5)
                            ++failures[static_cast<size_t>(t)];
                }
            });
    for (std::thread& th : threads)
        th.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

// --- elliptic allpass design ---

// The two chains' phase difference at tan-domain frequency w (each section -2 atan(w / c)).
double chainDifference(const std::vector<double>& c, double w)
{
    // Even-numbered coefficients belong to one chain and odd-numbered ones to the other, so the
    // second chain's phase is subtracted by flipping the sign.
    double d = 0.0;
    for (size_t i = 0; i < c.size(); ++i)
        d += (i % 2 == 0 ? -2.0 : 2.0) * std::atan2(w, c[i]);
    return d;
}

TEST(DspAllpassDesign, TwelveCoefficientsHoldNinetyDegreesAcrossTheBand)
{
    // The band edges are pi * f / sampleRate, which stays below pi / 2 for f under half the rate;
    // 20 kHz at 48 kHz gives about 1.309. The tangent of that is the frequency the coefficients
    // are expressed in.
    const double low = kUtilPi * 20.0 / 48000.0;
    const double high = kUtilPi * 20000.0 / 48000.0;
    const double tl = std::tan(low), th = std::tan(high);
    std::vector<double> c(12);
    // A negative start value can't match the measured deviation below, so an error that was never
    // reported fails the last check.
    double phaseError = -1.0;
    EXPECT_DOUBLE_EQ(designAllpassPairPoles(c.data(), c.size(), &phaseError, low, high), std::sqrt(tl * th));
    // Coefficients rise strictly and mirror around the geometric centre: the first times the last
    // equals tl * th, and so does each pair further in.
    for (size_t i = 0; i < 12; ++i)
    {
        if (i > 0)
        {
            EXPECT_LT(c[i - 1], c[i]);
        }
        EXPECT_NEAR(c[i] * c[11 - i] / (tl * th), 1.0, 1e-12) << "pair " << i;
    }
    double worst = 0.0;
    for (int j = 0; j <= 2000; ++j)
    {
        // Steps by equal ratios from tl to th, so the low end of a band spanning three decades is
        // sampled as densely as the top.
        const double w = tl * std::pow(th / tl, j / 2000.0);
        // The inner fabs accepts either chain as the leading one; only the distance from 90
        // degrees counts.
        worst = std::max(worst, std::fabs(std::fabs(chainDifference(c, w)) - kUtilPi / 2));
    }
    EXPECT_LT(phaseError, 0.01);
    EXPECT_NEAR(worst, phaseError, 1e-6); // the reported error is the band's worst deviation
}

// With an odd count the middle coefficient is its own mirror partner, so c * c = tl * th places it
// at the centre. The error pointer may be null, and with a count of 0 the coefficient pointer may
// be too.
TEST(DspAllpassDesign, SmallCounts)
{
    const double low = 0.1, high = 0.9;
    const double centre = std::sqrt(std::tan(low) * std::tan(high));
    double one = 0.0;
    designAllpassPairPoles(&one, 1, nullptr, low, high);
    EXPECT_NEAR(one, centre, 1e-15);

    double five[5];
    designAllpassPairPoles(five, 5, nullptr, low, high);
    EXPECT_NEAR(five[2], centre, 1e-15);

    double phaseError = 0.0;
    EXPECT_DOUBLE_EQ(designAllpassPairPoles(nullptr, 0, &phaseError, low, high), centre);
    // With no sections there is no phase difference, so the whole 90 degrees is missing. The value
    // is pi / 2 rounded to float and then widened, hence the exact comparison with a cast
    // constant.
    EXPECT_EQ(phaseError, static_cast<double>(1.5707964f));
}

TEST(DspAllpassDesign, ImpossibleBandsAreLoggedAndGiveAFlatDesign)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double low, high;
        const char* logged;
    };
    // A valid band needs 0 < low < high < pi / 2, so 1.6 is just too high and equal edges are
    // refused. NaN must be refused as well, although it makes every ordinary comparison false.
    const Case cases[] = {
        {0.0, 0.5, "is outside"}, {-0.1, 0.5, "is outside"}, {0.5, 0.3, "is outside"},
        {0.3, 0.3, "is outside"}, {0.3, 1.6, "is outside"},  {nan, 0.5, "is outside"},
        {1e-15, 1.2, "failed"}, // in range, but the modulus rounds to 1: Boost throws
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The centre is checked to be positive, so a leftover -5 can't pass for a written
        // coefficient.
        std::vector<double> coefficients(12, -5.0);
        double phaseError = 0.0;
        double centre = 0.0;
        EXPECT_NO_THROW(centre = designAllpassPairPoles(coefficients.data(), 12, &phaseError, c.low, c.high));
        EXPECT_TRUE(std::isfinite(centre) && centre > 0.0) << c.low << " .. " << c.high;
        // With all twelve coefficients equal, the six sections of one chain cancel the six of the
        // other. The phase difference is 0 everywhere, which is why the reported error is the full
        // pi / 2.
        for (double v : coefficients)
            EXPECT_EQ(v, centre) << c.low << " .. " << c.high;
        EXPECT_EQ(phaseError, static_cast<double>(1.5707964f));
        EXPECT_TRUE(log.contains("designAllpassPairPoles: band")) << log.text();
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
    }
}

} // namespace
