#include "Drawing/HB_Context.h"

#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

constexpr int kWidth = 120, kHeight = 60;

// n points from x = 2.5 to 110.5, y from the function of the position 0..1.
std::vector<vec2> trace(int n, const std::function<float(float)>& y)
{
    std::vector<vec2> points;
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        points.push_back({2.5f + 108.f * t, y(t)});
    }
    return points;
}

struct TracePair
{
    TracePair() : stroked(kWidth, kHeight), traced(kWidth, kHeight)
    {
        for (PixelTestContext* c : {&stroked, &traced})
            c->setRGBA32(0x80c0ffffu);
    }
    void draw(const std::vector<vec2>& points, float width)
    {
        stroked.strokePath(points.data(), static_cast<int>(points.size()), false, width);
        traced.strokeTrace(points.data(), static_cast<int>(points.size()), width);
    }
    // The mean difference of the two pictures' alpha, over every pixel.
    double meanAlphaDifference()
    {
        long sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                sum += std::abs(stroked.pixel(x, y)[3] - traced.pixel(x, y)[3]);
        return static_cast<double>(sum) / (kWidth * kHeight);
    }
    // The largest difference of any channel between the two pictures.
    int largestDifference()
    {
        int largest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (size_t k = 0; k < 4; ++k)
                    largest = std::max(largest, std::abs(stroked.pixel(x, y)[k] - traced.pixel(x, y)[k]));
        return largest;
    }
    // All the ink of a picture: its alpha summed.
    static long ink(PixelTestContext& c)
    {
        long sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                sum += c.pixel(x, y)[3];
        return sum;
    }
    PixelTestContext stroked, traced;
    SavePngOnFailure keepTraced{traced}; // the stroke is drawn again from the test
};

} // namespace

// A flat stretch of many points is the stroke's rectangle: the same pixels.
TEST(HB_ContextTrace, AFlatDenseTraceDrawsTheStrokesPixels)
{
    for (const float y : {20.f, 20.3f, 20.5f})
        for (const float width : {1.f, 2.f})
        {
            TracePair pair;
            pair.draw(trace(2048, [y](float) { return y; }), width);
            EXPECT_LE(pair.largestDifference(), 2) << y << " " << width;
            EXPECT_TRUE(pair.traced.strokeCounts.empty()) << "drawn column by column";
            expectPremultiplied(pair.traced);
        }
}

// A waveform of many points: every column the line crosses is inked, with the stroke's ink in about
// the stroke's places (the joins' corners differ), and nothing beyond the line's ends.
TEST(HB_ContextTrace, AWaveformDrawsEveryColumnWithTheStrokesInk)
{
    TracePair pair;
    const std::vector<vec2> points = trace(2048, [](float t) { return 30.f + 22.f * std::sin(t * 6.2832f * 5.f); });
    pair.draw(points, 1.f);
    for (int x = 3; x < 110; ++x)
    {
        int covered = 0;
        for (int y = 0; y < kHeight; ++y)
            covered += pair.traced.pixel(x, y)[3] > 0 ? 1 : 0;
        EXPECT_GT(covered, 0) << "column " << x;
    }
    for (int y = 0; y < kHeight; ++y)
    {
        EXPECT_EQ(pair.traced.pixel(1, y)[3], 0);
        EXPECT_EQ(pair.traced.pixel(111, y)[3], 0);
    }
    const double ratio = static_cast<double>(TracePair::ink(pair.traced)) / TracePair::ink(pair.stroked);
    EXPECT_NEAR(ratio, 1.0, 0.03);
    EXPECT_LT(pair.meanAlphaDifference(), 3.0);
    expectPremultiplied(pair.traced);
}

// A long stretch of sound in each column, the line running up and down it again and again: the
// column is inked from its lowest to its highest point, as the stroke inks it.
TEST(HB_ContextTrace, ASqueezedWaveformInksEachColumnLikeTheStroke)
{
    TracePair pair;
    const std::vector<vec2> points = trace(2048,
                                           [](float t)
                                           {
                                               const float envelope = 4.f + 20.f * std::fabs(std::sin(t * 9.f));
                                               return 30.f + envelope * std::sin(t * 6.2832f * 400.f);
                                           });
    pair.draw(points, 1.f);
    const double ratio = static_cast<double>(TracePair::ink(pair.traced)) / TracePair::ink(pair.stroked);
    EXPECT_NEAR(ratio, 1.0, 0.05) << "the stroke's miters overshoot the peaks a little";
    EXPECT_LT(pair.meanAlphaDifference(), 6.0);
    expectPremultiplied(pair.traced);
}

// Fewer than two points a column, a falling x or a gradient paint: the trace is a stroke.
TEST(HB_ContextTrace, SparseBackwardsOrGradientTracesAreStroked)
{
    std::vector<vec2> backwards = trace(2048, [](float t) { return 10.f + 30.f * t; });
    std::swap(backwards[100], backwards[101]);
    HB_ViewMan viewMan;
    auto* gradient = new HB_Colour(&viewMan, "Ramp", 0xff0000ffu); // red to blue
    auto* end = new HB_Colour(&viewMan, "RampEnd", 0x0000ffffu);
    end->setLocation(1.f);
    gradient->add(end);
    viewMan.addColour(gradient);
    const struct
    {
        const char* what;
        std::vector<vec2> points;
        bool gradient;
    } cases[] = {
        {"sparse", trace(150, [](float t) { return 10.f + 30.f * t; }), false},
        {"backwards", backwards, false},
        {"gradient", trace(2048, [](float t) { return 10.f + 30.f * t; }), true},
    };
    for (const auto& c : cases)
    {
        TracePair pair;
        if (c.gradient)
            for (PixelTestContext* context : {&pair.stroked, &pair.traced})
                context->setColour(gradient);
        pair.draw(c.points, 1.f);
        EXPECT_EQ(pair.traced.strokeCounts.size(), 1u) << c.what;
        EXPECT_EQ(pair.largestDifference(), 0) << c.what;
    }
}

// The clip holds: a trace across a clipped context leaves the pixels outside it as they were.
TEST(HB_ContextTrace, ATraceStaysInsideTheClip)
{
    PixelTestContext ctx(kWidth, kHeight);
    ctx.setRGBA32(0xffffffffu);
    ctx.saveState();
    ctx.setClipRect({20.f, 10.f, 40.f, 20.f});
    const std::vector<vec2> points = trace(2048, [](float t) { return 30.f + 28.f * std::sin(t * 40.f); });
    ctx.strokeTrace(points.data(), static_cast<int>(points.size()), 1.f);
    ctx.restoreState();
    int inside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool in = x >= 20 && x < 60 && y >= 10 && y < 30;
            if (!in)
            {
                ASSERT_EQ(ctx.pixel(x, y)[3], 0) << x << "," << y;
            }
            inside += in && ctx.pixel(x, y)[3] > 0 ? 1 : 0;
        }
    EXPECT_GT(inside, 40);
}
