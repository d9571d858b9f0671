/*
 * Tests clipping and folding curves together with the schemes that evaluate them through the
 * antiderivatives ad1 and ad2. Three sweeps take fresh shapes from one table of factories: the
 * derivative check, interface against scheme, and recovery after non-finite input. The other tests
 * pin samples or curve values on concrete shapes. What process() returns depends on the samples
 * before it, so the tests set up that history with a new object, reset() or priming samples before
 * they compare.
 */
#include "DSP/BaseNL.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

struct ShapeCase
{
    std::string name;
    // A factory rather than an object, because process() keeps history: a call yields a shape that
    // no earlier sample has touched.
    std::function<std::unique_ptr<BaseNL>()> make;
    // Base error for the numeric derivative check, which scales it up with the size of x.
    double derivativeTolerance = 1e-6;
};

template <class Shape> std::function<std::unique_ptr<BaseNL>()> plain()
{
    return [] { return std::make_unique<Shape>(); };
}

template <class Folder> std::function<std::unique_ptr<BaseNL>()> folder(bool limit, int folds)
{
    // Captures by value, since the returned function outlives the two parameters.
    return [=]
    {
        auto f = std::make_unique<Folder>();
        f->limitFolds = limit;
        f->folds = folds;
        return f;
    };
}

std::vector<ShapeCase> allShapes()
{
    return {
        {"HardClip", plain<HardClip<ADAA2>>()},
        {"ParabolaClip", plain<ParabolaClip<ADAA2>>()},
        {"FoldbackClip", plain<FoldbackClip<ADAA2>>()},
        {"WedgeClip", plain<WedgeClip<ADAA1>>(), 1e-4}, // its constants are rounded
        {"CheatClip", plain<CheatClip<ADAA2>>()},
        {"TrifolderFree", folder<Trifolder<ADAA2>>(false, 0)},
        {"TrifolderOne", folder<Trifolder<ADAA2>>(true, 1)},
        {"TrifolderTwo", folder<Trifolder<ADAA2>>(true, 2)},
        {"ParafolderFree", folder<Parafolder<ADAA2>>(false, 0)},
        {"ParafolderOne", folder<Parafolder<ADAA2>>(true, 1)},
        {"ParafolderFour", folder<Parafolder<ADAA2>>(true, 4)},
        {"CenterClip",
         []
         {
             auto c = std::make_unique<CenterClip<ADAA1>>();
             c->width = 0.6;
             return c;
         }},
        {"CenterClipSoft",
         []
         {
             auto c = std::make_unique<CenterClipSoft<StandardNL>>();
             c->threshold = 0.8;
             return c;
         }},
    };
}

// Marks which branch a scheme took: the curve answers 100, ad1 10 or x, ad2 x.
template <class Scheme> class ClipProbe final : public NLShape<ClipProbe<Scheme>, Scheme>
{
  public:
    double nl(double) const noexcept override { return 100.0; }
    // As the identity, ad1 makes a first-order quotient 1 whatever the step. As the constant 10,
    // it shows that ad1 stood in for the quotient of ad2, which is 1.
    double ad1(double x) const noexcept override { return firstIsIdentity ? x : 10.0; }
    double ad2(double x) const noexcept override { return x; }
    bool firstIsIdentity = true;
};

// Does not reset first: the samples continue from whatever history the caller left in the shape.
std::vector<float> run(BaseNL& shape, const std::vector<float>& in)
{
    std::vector<float> out;
    for (float x : in)
        out.push_back(shape.process(x));
    return out;
}

} // namespace

TEST(Dsp2ClipShapes, AntiderivativesMatchTheCurve)
{
    const double h = 1e-5;
    for (const ShapeCase& c : allShapes())
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<BaseNL> s = c.make();
        for (double x = -9.0; x <= 9.0; x += 0.0731)
        {
            // Central differences: the slope of ad1 must be the curve and the slope of ad2 must be
            // ad1. The allowed error grows with the antiderivatives, so near x = 9 a base of 1e-6
            // becomes about 9e-6 for ad1 and 8.1e-5 for ad2.
            const double d1 = (s->ad1(x + h) - s->ad1(x - h)) / (2.0 * h);
            const double d2 = (s->ad2(x + h) - s->ad2(x - h)) / (2.0 * h);
            ASSERT_NEAR(d1, s->nl(x), c.derivativeTolerance * std::max(1.0, std::fabs(x))) << "ad1' at " << x;
            ASSERT_NEAR(d2, s->ad1(x), c.derivativeTolerance * std::max(1.0, x * x)) << "ad2' at " << x;
        }
    }
}

TEST(Dsp2ClipShapes, InterfaceAndSchemeGiveTheSameSamples)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> dist(-4.0f, 4.0f);
    std::vector<float> in(500);
    for (float& x : in)
        x = dist(gen);
    in[100] = in[101] = in[102]; // a run of equal inputs takes the fallbacks
    for (const ShapeCase& c : allShapes())
    {
        SCOPED_TRACE(c.name);
        // Two objects, because sending both paths through one would advance its history twice per
        // sample.
        const std::unique_ptr<BaseNL> viaInterface = c.make();
        const std::unique_ptr<BaseNL> viaScheme = c.make();
        StandardNL* scheme = dynamic_cast<StandardNL*>(viaScheme.get());
        ASSERT_NE(scheme, nullptr);
        for (float x : in)
            ASSERT_EQ(viaInterface->process(x), float(scheme->process(double(x)))) << x;
    }
}

TEST(Dsp2ClipShapes, HardClipConstantInputAfterReset)
{
    HardClip<ADAA2> clip;
    clip.reset();
    // Here ad2(0.5) = 0.020833, so the first difference is 0.020833 / 0.5 = 0.041667 and the
    // output 2 / 0.5 * 0.041667 = 0.166667. The second sample repeats the first, so ad1(0.5) =
    // 0.125 replaces that difference: 4 * (0.125 - 0.041667) = 0.333333. From the third on both
    // steps are zero and the curve itself answers.
    const std::vector<float> out = run(clip, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(out[0], 0.166667f, 1e-6);
    EXPECT_NEAR(out[1], 0.333333f, 1e-6);
    EXPECT_EQ(out[2], 0.5f);
    EXPECT_EQ(out[3], 0.5f);

    for (double c : {2.0, -3.0, 0.9})
    {
        SCOPED_TRACE(c);
        clip.reset();
        // The same two steps for any constant c: the history is zero at first, then only the older
        // sample still is.
        EXPECT_FLOAT_EQ(clip.process(float(c)), float(2.0 * clip.ad2(c) / (c * c)));
        EXPECT_FLOAT_EQ(clip.process(float(c)), float((2.0 / c) * (clip.ad1(c) - clip.ad2(c) / c)));
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(clip.process(float(c)), float(clip.nl(c)));
    }
}

TEST(Dsp2ClipShapes, FirstOrderConstantInputGivesTheCurveFromTheSecondSample)
{
    WedgeClip<ADAA1> wedge;
    CenterClip<ADAA1> center;
    center.width = 0.4;
    // The element type is spelled out because pointers to two different classes give the loop no
    // common type to deduce.
    for (BaseNL* s : std::initializer_list<BaseNL*>{&wedge, &center})
    {
        s->reset();
        // This sample is measured against the reset state. After it the step is zero, and the
        // midpoint of two equal samples is the sample itself.
        s->process(0.7f);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(s->process(0.7f), float(s->nl(0.7f)));
    }
}

TEST(Dsp2ClipShapes, ParabolaClipWithAndWithoutPriming)
{
    ParabolaClip<ADAA2> clip;
    clip.reset();
    // Both antiderivatives are nonzero at 0 for this curve, while reset stores zeros, so the first
    // outputs jump. With ad2(0.5) = 0.286458 the first difference is 0.572917, giving 4 * 0.572917
    // = 2.291667, then 4 * (0.541667 - 0.572917) = -0.125.
    std::vector<float> out = run(clip, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(out[0], 2.291667f, 1e-6);
    EXPECT_NEAR(out[1], -0.125f, 1e-6);
    EXPECT_NEAR(out[2], 0.75f, 1e-7);
    EXPECT_NEAR(out[3], 0.75f, 1e-7);

    clip.reset();
    // Two zeros replace the stored values with the curve's own at 0, which removes the jump.
    clip.process(0.0f);
    clip.process(0.0f);
    EXPECT_EQ(clip.x1, 0.0);
    EXPECT_EQ(clip.x2, 0.0);
    EXPECT_DOUBLE_EQ(clip.ad2Prev, clip.ad2(0.0));
    EXPECT_DOUBLE_EQ(clip.ad2Prev, 1.0 / 12.0);
    EXPECT_DOUBLE_EQ(clip.d1Prev, clip.ad1(0.0));
    EXPECT_DOUBLE_EQ(clip.d1Prev, 1.0 / 3.0);
    out = run(clip, {0.5f, 0.5f, 0.5f, 0.5f});
    // The first difference is now (0.286458 - 0.083333) / 0.5 = 0.40625, and 4 * (0.40625 -
    // 0.333333) = 0.291667.
    EXPECT_NEAR(out[0], 0.291667f, 1e-6);
    EXPECT_NEAR(out[1], 0.541667f, 1e-6);
    EXPECT_NEAR(out[2], 0.75f, 1e-7);
    EXPECT_NEAR(out[3], 0.75f, 1e-7);
}

TEST(Dsp2ClipShapes, StepOfExactlyEpsilonDividesAndBelowFallsBack)
{
    const double eps = 1e-5;
    // The nearest double under the threshold, so the two cases differ by the smallest possible
    // step.
    const double below = std::nextafter(eps, 0.0);

    ClipProbe<ADAA1> first;
    first.process(eps);
    EXPECT_EQ(first.process(2.0 * eps), 1.0); // quotient (ad1 = x)
    first.reset();
    EXPECT_EQ(first.process(below), 100.0); // midpoint curve

    ClipProbe<ADAA2> second;
    EXPECT_DOUBLE_EQ(second.process(eps), 2.0 / eps); // both differences divided
    second.reset();
    EXPECT_EQ(second.process(below), 100.0); // both fall back

    // the first difference alone: x2 far away
    second.firstIsIdentity = false;
    for (const auto& [x, d] : {std::pair{eps, 1.0}, std::pair{below, 10.0}})
    {
        second.reset();
        // x1 stays 0, so only the inner step is near the threshold, while the span from x2 to x is
        // about 1 and is divided normally. d is the expected inner result: 1 from the quotient, 10
        // from the fallback to ad1.
        second.x2 = -1.0;
        EXPECT_DOUBLE_EQ(second.process(x), 2.0 / (x + 1.0) * d) << x;
        EXPECT_EQ(second.d1Prev, d);
    }
}

TEST(Dsp2ClipShapes, FolderLimits)
{
    Trifolder<ADAA2> tri;
    Parafolder<ADAA2> para;
    for (FoldLimit* f : std::initializer_list<FoldLimit*>{&tri, &para})
    {
        f->folds = 1;
        f->limitFolds = true;
    }
    // Unlimited, the triangle rises to 1, falls to -1 at 3 and is back at 1 for an input of 5.
    // With one fold allowed it keeps the -1.
    EXPECT_EQ(tri.nl(5.0), -1.0);
    EXPECT_EQ(para.nl(5.0), -1.0);
    EXPECT_EQ(tri.nl(-5.0), 1.0);
    tri.limitFolds = para.limitFolds = false;
    EXPECT_EQ(tri.nl(5.0), 1.0);
    EXPECT_EQ(para.nl(5.0), 1.0);
    // below the first fold both follow their base curves
    EXPECT_DOUBLE_EQ(tri.nl(0.3), 0.3);
    EXPECT_DOUBLE_EQ(para.nl(0.5), 0.75);
    EXPECT_DOUBLE_EQ(para.nl(-1.5), -(2.0 * 1.5 - 2.25));
    // reset leaves the parameters alone
    tri.reset();
    EXPECT_EQ(tri.folds, 1);
}

TEST(Dsp2ClipShapes, CentreClippersPassThroughWhenOpen)
{
    CenterClip<ADAA1> hard;
    hard.width = 0.0;
    CenterClipSoft<StandardNL> soft;
    for (double threshold : {0.0, -1.0})
    {
        soft.threshold = threshold;
        for (float x : {-2.0f, -0.01f, 0.0f, 0.3f, 5.0f})
            EXPECT_EQ(soft.process(x), x);
    }
    for (double x : {-2.0, -0.01, 0.0, 0.3, 5.0})
        EXPECT_EQ(hard.nl(x), x);
    hard.reset();
    hard.process(0.25f);
    EXPECT_FLOAT_EQ(hard.process(0.75f), 0.5f); // linear: the quotient is the midpoint value

    hard.width = 1.0;
    EXPECT_EQ(hard.nl(0.4), 0.0);
    // width spans the whole dead zone: 1.0 silences -0.5 to 0.5, and what lies beyond is moved
    // toward zero by 0.5.
    EXPECT_DOUBLE_EQ(hard.nl(-0.75), -0.25);
    soft.threshold = 1.0;
    EXPECT_DOUBLE_EQ(soft.nl(0.5), 0.5 * 0.5);
}

TEST(Dsp2ClipShapes, CheatAndWedgeValues)
{
    CheatClip<ADAA2> cheat;
    EXPECT_DOUBLE_EQ(cheat.nl(2.0), 1.75);
    EXPECT_DOUBLE_EQ(cheat.nl(3.0), 2.0);
    EXPECT_DOUBLE_EQ(cheat.nl(-3.0), -2.0);
    EXPECT_DOUBLE_EQ(cheat.nl(0.5), 0.5);
    EXPECT_DOUBLE_EQ(cheat.nl(50.0), 2.0);

    WedgeClip<ADAA1> wedge;
    EXPECT_NEAR(wedge.nl(1.0), 0.505651, 1e-6);
    EXPECT_NEAR(wedge.nl(3.0), 0.027056, 1e-6);
    // The bound shrinks tenfold as the input grows tenfold, so the curve has to fall back toward
    // zero instead of levelling off.
    EXPECT_LT(std::fabs(wedge.nl(100.0)), 0.02);
    EXPECT_LT(std::fabs(wedge.nl(-1000.0)), 0.002);
}

TEST(Dsp2ClipShapes, ChangedCentreClipUsesTheMidpoint)
{
    CenterClip<ADAA1> clip;
    clip.width = 0.5;
    clip.process(1.0f);
    clip.changed = true;
    // A quotient across a width change would subtract antiderivatives of two different curves, so
    // the flag selects the midpoint: nl(1.5) = 1.5 - 0.25 = 1.25.
    EXPECT_FLOAT_EQ(clip.process(2.0f), float(clip.nl(1.5)));
    clip.changed = false;
    // The flagged sample still counts as history: this quotient spans 2.0 to 3.0 and gives 2.25.
    EXPECT_FLOAT_EQ(clip.process(3.0f), float((clip.ad1(3.0) - clip.ad1(2.0)) / 1.0));

    // the second-order scheme never asks
    ClipProbe<ADAA2> probe;
    EXPECT_FALSE(probe.paramChanged());
}

TEST(Dsp2ClipShapes, NonFiniteInputIsForgottenAfterReset)
{
    for (const ShapeCase& c : allShapes())
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<BaseNL> s = c.make();
        s->process(NAN);
        s->process(INFINITY);
        s->process(-INFINITY);
        s->reset();
        // Two zeros fill both history slots of a second-order scheme, so the samples checked next
        // start from known values.
        s->process(0.0f);
        s->process(0.0f);
        for (float x : {0.2f, 0.4f, 0.6f})
            EXPECT_TRUE(std::isfinite(s->process(x)));
    }
}
