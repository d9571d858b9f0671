/*
 * Checks the round shapes by drawing them into a 100 x 100 context and probing pixels in polar
 * coordinates around its centre. Shape fields are set directly, then one draw call maps the value
 * to a sweep, an angle or a colour. Where pixels would say too little, the tests count the fills
 * or ask the outline builders for their points. Several cases feed in counts that are huge,
 * negative or not a number, which must neither overrun the arrays nor keep the drawing from
 * ending.
 */
#include "Graphics/HB_ShapeRound.h"

#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace
{

// The pixel at an angle (0 up, clockwise) and distance from the centre of a 100 x 100 context.
Pixel roundPixelAt(PixelTestContext& context, float degrees, float distance)
{
    // Sine goes to x and the cosine is subtracted from y because rows count downwards. 90 degrees
    // at distance 47.5 gives (97.5, 50), and the cast truncates it to pixel (97, 50).
    const float a = degrees * kSinglePi / 180.f;
    return context.pixel(static_cast<int>(50.f + distance * std::sin(a)), static_cast<int>(50.f - distance * std::cos(a)));
}

HB_Colour* addRoundColour(HB_ViewMan& viewMan, const char* name, uint32_t rgba)
{
    auto* colour = new HB_Colour(&viewMan, name, rgba);
    viewMan.addColour(colour);
    return colour;
}

} // namespace

TEST(HB_ShapeRound, ArcFillsItsSectorBetweenTheRadii)
{
    // Runs without a view manager: drawing needs one neither for the geometry nor for the fallback
    // to black.
    HB_ShapeCirc circ(nullptr, 0);
    circ.outerMax = 0.5f;
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    circ.drawDefault(&context, {0, 0, 100, 100}, 1.f);
    struct Case
    {
        float degrees, distance;
        bool covered;
    };
    // The radius 0.5 is a share of the width, so the arc ends 50 pixels from the centre and 47.5
    // lies within it while 43 is already in the hole. At value 1 the sweep reaches past 130
    // degrees on both sides and stops before 140, leaving a gap at the bottom.
    const Case cases[] = {{0, 47.5f, true},   {90, 47.5f, true},   {-90, 47.5f, true}, {-130, 47.5f, true},
                          {130, 47.5f, true}, {180, 47.5f, false}, {-140, 47.5f, false}, {0, 43.f, false},
                          {0, 30.f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(roundPixelAt(context, c.degrees, c.distance)[3] == 255, c.covered) << c.degrees << " " << c.distance;
    EXPECT_EQ(roundPixelAt(context, 0, 47.5f), (Pixel{0, 0, 0, 255})) << "no colours: opaque black";
    expectPremultiplied(context);

    // the constructor's radii are equal at both ends: nothing to fill
    HB_ShapeCirc empty(nullptr, 0);
    // The context still holds the arc from above, which countCovered would otherwise count.
    context.clear();
    empty.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(context.countCovered(), 0);
}

TEST(HB_ShapeRound, ArcColourRunsThroughItsSlots)
{
    HB_ViewMan viewMan;
    HB_Colour* red = addRoundColour(viewMan, "R", 0xff0000ffu);
    HB_Colour* green = addRoundColour(viewMan, "G", 0x00ff00ffu);
    HB_Colour* blue = addRoundColour(viewMan, "B", 0x0000ffffu);
    struct Case
    {
        HB_Colour* slots[3];
        float value;
        Pixel expected;
    };
    // The three slots sit at values 0, 0.5 and 1. At 0.25 the colour is halfway from red to green,
    // 255 / 2 or about 128 in each, and at 0.75 halfway from green to blue. When just one slot is
    // filled its colour is used unmixed, wherever the value lies.
    const Case cases[] = {{{red, green, blue}, 0.25f, {128, 128, 0, 255}},
                          {{red, green, blue}, 0.75f, {0, 128, 128, 255}},
                          {{nullptr, green, nullptr}, 0.1f, {0, 255, 0, 255}},
                          {{red, nullptr, nullptr}, 0.25f, {255, 0, 0, 255}}};
    for (const Case& c : cases)
    {
        HB_ShapeCirc circ(&viewMan, 0);
        // Both ends of each range are equal, so the geometry stays a full ring from 30 to 50
        // pixels and the value can change the colour alone. The probe at 40 sits in the middle of
        // the band, away from blended edges.
        circ.innerMin = circ.innerMax = 0.3f;
        circ.outerMin = circ.outerMax = 0.5f;
        circ.angleMin = circ.angleMax = 360.f;
        for (int i = 0; i < 3; ++i)
            circ.setColour(i, c.slots[i]);
        PixelTestContext context(100, 100);
        circ.drawDefault(&context, {0, 0, 100, 100}, c.value);
        const Pixel p = roundPixelAt(context, 45.f, 40.f);
        // Half of 255 may round to 127 or 128, hence the tolerance of 1.
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(p[static_cast<size_t>(k)], c.expected[static_cast<size_t>(k)], 1) << c.value << " channel " << k;
    }
}

TEST(HB_ShapeRound, ArcKnobIsAWedgeWithARing)
{
    HB_ShapeCirc circ(nullptr, 0);
    circ.shapeOption = HB_ShapeCirc::kArcKnob;
    // These radii put the ring between 30 and 40 pixels, so the probe at 35 hits it and the one at
    // 10 looks into the hole.
    circ.innerMin = 0.3f;
    circ.outerMin = 0.4f;
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    circ.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(roundPixelAt(context, 180, 35.f)[3], 255) << "the ring goes all round";
    EXPECT_EQ(roundPixelAt(context, 180, 10.f)[3], 0);
    // Any coverage will do, since a narrow wedge may fill just part of a pixel this close to the
    // centre.
    EXPECT_GT(roundPixelAt(context, -134.5f, 10.f)[3], 0) << "the wedge starts at the centre";
}

TEST(HB_ShapeRound, RoundedBiShowsOnlyItsCapsAtTheMiddle)
{
    HB_ViewMan viewMan;
    HB_ShapeCirc circ(&viewMan, 0);
    circ.shapeOption = HB_ShapeCirc::kRoundedBi;
    circ.rotateMin = -90.f;
    circ.angleMin = 90.f;
    circ.innerMin = 0.3f;
    circ.outerMin = 0.4f;
    circ.setColour(0, addRoundColour(viewMan, "Band", 0xffffffffu));
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    // Value 0.5 is the zero point of this two-sided arc, so the band itself has no length. What
    // remains is a disc of diameter 10 centred 35 pixels straight up; the probe at 30 degrees is 2
    // * 35 * sin(15) = 18 pixels away from it and stays empty.
    circ.drawDefault(&context, {0, 0, 100, 100}, 0.5f);
    EXPECT_EQ(roundPixelAt(context, 0, 35.f)[3], 255) << "a disc of the band's width at the middle angle";
    EXPECT_EQ(roundPixelAt(context, 0, 41.f)[3], 0);
    EXPECT_EQ(roundPixelAt(context, 30, 35.f)[3], 0);
    context.clear();
    // From the middle the band grows towards one side only, so 60 degrees is filled and -60 is
    // not.
    circ.drawDefault(&context, {0, 0, 100, 100}, 1.f);
    EXPECT_EQ(roundPixelAt(context, 60, 35.f)[3], 255) << "towards the end angle";
    EXPECT_EQ(roundPixelAt(context, -60, 35.f)[3], 0);
}

TEST(HB_ShapeRound, TickRingDrawsMainAndDivisionTicks)
{
    HB_ViewMan viewMan;
    HB_ShapeTickRing ring(&viewMan, 0);
    ring.numTicks = 5.f;
    ring.numDivs = 1.f;
    ring.minAngle = -90.f;
    ring.maxAngle = 90.f;
    ring.innerRadius = 0.f;
    ring.tickWidth = 6.f;
    ring.divWidth = 100.f;
    ring.divLen = 50.f;
    ring.setColour(0, addRoundColour(viewMan, "Ticks", 0xffffffffu));
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    ring.drawDefault(&context, {0, 0, 100, 100}, 0.5f);
    // Each tick is one fill: 5 main ticks plus one division in each of the 4 gaps between them
    // makes 9. The half turn is split into 8 equal steps of 22.5 degrees.
    EXPECT_EQ(context.fillCounts.size(), 9u);
    // ticks every 22.5 degrees; the even-numbered ones (2nd, 4th, ...) are half as long
    for (int i = 0; i <= 8; ++i)
    {
        const float angle = -90.f + 22.5f * static_cast<float>(i);
        const bool main = i % 2 == 0;
        EXPECT_EQ(roundPixelAt(context, angle, 15.f)[3], 255) << i;
        // A length of 50 percent stops the divisions short of 30 pixels, so only main ticks reach
        // that far.
        EXPECT_EQ(roundPixelAt(context, angle, 30.f)[3] == 255, main) << i;
        EXPECT_EQ(roundPixelAt(context, angle, 33.f)[3] == 255, main) << i;
    }
    EXPECT_EQ(roundPixelAt(context, 180.f, 15.f)[3], 0);
    const auto folder = std::filesystem::current_path() / "HB_View-screens";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(writeContextPng(context, (folder / "tick-ring.png").string()));
}

TEST(HB_ShapeRound, TickRingGradientRunsFromFirstToLastTick)
{
    HB_ViewMan viewMan;
    HB_Colour* ramp = addRoundColour(viewMan, "Ramp", 0xff0000ffu);
    // The end colour joins the gradient as a child of the ramp at location 1 and is not registered
    // with the view manager.
    auto* end = new HB_Colour(&viewMan, "RampEnd", 0x0000ffffu);
    end->setLocation(1.f);
    ramp->add(end);
    HB_ShapeTickRing ring(&viewMan, 0);
    ring.minAngle = -90.f;
    ring.maxAngle = 90.f;
    ring.innerRadius = 0.f;
    ring.tickWidth = 10.f;
    ring.setColour(0, ramp);
    PixelTestContext context(100, 100);
    ring.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(roundPixelAt(context, -90.f, 20.f), (Pixel{255, 0, 0, 255}));
    // The value passed to the draw is 0, so blue can only come from the tick's place in the ring.
    EXPECT_EQ(roundPixelAt(context, 90.f, 20.f), (Pixel{0, 0, 255, 255}));
}

TEST(HB_ShapeRound, TickCountsFromScriptsAreBounded)
{
    struct Case
    {
        float numTicks, numDivs;
        size_t fills;
    };
    // Fractions are cut off, so 1.5 ticks draw one and 0.5 none. Ticks stop at 100 and divisions
    // at 10 per gap, which makes 5 + 4 * 10 = 45 fills. An unusable division count, NaN or
    // negative, suppresses the main ticks too instead of drawing five.
    const Case cases[] = {{1.5f, 0.f, 1},  {0.5f, 0.f, 0},   {NAN, 0.f, 0},    {5.f, NAN, 0},
                          {1e9f, 0.f, 100}, {5.f, 1e9f, 45}, {-1e9f, 0.f, 0}, {5.f, -3.f, 0}};
    for (const Case& c : cases)
    {
        HB_ShapeTickRing ring(nullptr, 0);
        ring.numTicks = c.numTicks;
        ring.numDivs = c.numDivs;
        HB_Colour white;
        PixelTestContext context(100, 100);
        ring.draw(&context, {0, 0, 100, 100}, &white, nullptr, 0.f, 0.f, 1.f);
        EXPECT_EQ(context.fillCounts.size(), c.fills) << c.numTicks << " " << c.numDivs;
    }
}

TEST(HB_ShapeRound, RotatingTrianglePointsWithTheValue)
{
    HB_ShapeRotateTri tri(nullptr, 0);
    vec2 points[3];
    // The middle of the range points straight up, and point 1 is the tip. The outline needs room
    // for all three points; with less it returns 0.
    ASSERT_EQ(tri.buildOutline(points, {0, 0, 100, 100}, 3, 0.5f), 3);
    EXPECT_NEAR(points[1].x, 50.f, 1e-4f);
    EXPECT_NEAR(points[1].y, 50.f - 35.f, 1e-4f) << "straight up at 70 % of half the width";
    EXPECT_EQ(tri.buildOutline(points, {0, 0, 100, 100}, 2, 0.5f), 0);
    ASSERT_EQ(tri.buildOutline(points, {0, 0, 100, 100}, 3, 1.f), 3);
    // The largest value turns the tip to 150 degrees clockwise, at about (67.5, 80.3).
    const float a = 150.f * kSinglePi / 180.f;
    EXPECT_NEAR(points[1].x, 50.f + 35.f * std::sin(a), 1e-3f);
    EXPECT_NEAR(points[1].y, 50.f - 35.f * std::cos(a), 1e-3f);

    HB_Colour white;
    PixelTestContext context(100, 100);
    tri.draw(&context, {0, 0, 100, 100}, &white, nullptr, 0.5f, 0.f, 1.f);
    EXPECT_EQ(context.pixel(50, 19)[3], 255);
    // Row 19 is inside the triangle just below its tip at 15, while row 40 is already past its
    // base: the marker does not reach the centre.
    EXPECT_EQ(context.pixel(50, 40)[3], 0);
}

TEST(HB_ShapeRound, StarOutlineAndParameters)
{
    HB_ViewMan viewMan;
    HB_ShapeStar star(&viewMan, 0);
    vec2 points[600];
    const int n = star.buildOutline(points, {0, 0, 100, 100}, 600, 0.f);
    ASSERT_EQ(n, 5);
    EXPECT_NEAR(points[0].x, 100.f, 1e-4f) << "the first vertex at the rotation from the x axis";
    EXPECT_NEAR(points[0].y, 50.f, 1e-4f);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(length(points[i] - vec2{50, 50}), 50.f, 1e-3f);

    // Thirty units end at 23 edges and not at 5 + 30. The star keeps this count for the rounded
    // outline below.
    star.adjustParameter(2, 30.f);
    EXPECT_FLOAT_EQ(star.values[HB_ShapeStar::kNumEdges], 23.f);
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(1)->getValueText(), "numEdges: 23.00");
    EXPECT_STREQ(star.getParameterName(6), "huh?");
    EXPECT_EQ(star.findParameter("outline"), 5);

    // rounded, bowed corners at the largest adjustable values stay inside the bounds
    star.values[HB_ShapeStar::kCornerRadius] = 50.f;
    star.values[HB_ShapeStar::kEdgeBow] = 100.f;
    const int rounded = star.buildOutline(points, {0, 0, 100, 100}, 600, 0.f);
    EXPECT_GT(rounded, 23);
    // With 23 edges this allows 460 / 23 = 20 points per edge, which leaves room to spare in the
    // array of 600.
    EXPECT_LE(rounded, 460);
    // script values past the adjustable range neither overrun nor hang
    for (float edges : {1000.f, 1e9f, NAN, -5.f})
    {
        // Passed as text because that is how a script delivers a number, so parsing is covered
        // along with drawing. The loop mainly shows that every draw comes back.
        star.setProperty("numEdges", 0, std::to_string(edges).c_str());
        HB_Colour white;
        PixelTestContext context(100, 100);
        star.draw(&context, {0, 0, 100, 100}, &white, nullptr, 0.f, 0.f, 1.f);
        expectPremultiplied(context);
    }
}
