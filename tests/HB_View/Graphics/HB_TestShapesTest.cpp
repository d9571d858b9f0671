/*
 * Draws the ring and miter test shapes into pictures of 100 x 100 pixels and judges them by single
 * pixels, where index 3 is alpha. The ring gets its radius and line width set directly before each
 * draw, while the miter test runs with its defaults.
 */
#include "Graphics/HB_TestShapes.h"

#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(HB_TestShapes, RingTestStrokesOneCircleAboutTheMiddlePoint)
{
    struct Case
    {
        float radius, width;
        int covered; // pixels along the row through the centre
    };
    // Radius 10 and width 2 cover the distances 9 to 11 from the centre at 50, so the row meets
    // pixels 39, 40, 59 and 60.
    const Case cases[] = {{10.f, 2.f, 4}, {0.1f, 2.f, 0}, {1.f, 1.4f, 2}}; // the last: a disc, as the width reaches the radius
    for (const Case& c : cases)
    {
        HB_RingTest ring(nullptr, 0);
        ring.radius = c.radius;
        ring.lineWidth = c.width;
        HB_Colour white;
        PixelTestContext context(100, 100);
        SavePngOnFailure keep(context);
        ring.draw(&context, {0, 0, 100, 100}, &white, nullptr, 0.f, 0.f, 1.f);
        // Counts pixels more than half covered, which leaves out faint antialiased edges.
        int covered = 0;
        for (int x = 0; x < 100; ++x)
            covered += context.pixel(x, 50)[3] > 127 ? 1 : 0;
        EXPECT_EQ(covered, c.covered) << c.radius;
        if (c.radius == 10.f)
        {
            EXPECT_GT(context.pixel(60, 50)[3], 200);
            EXPECT_EQ(context.pixel(50, 50)[3], 0);
        }
    }
    HB_RingTest colourless(nullptr, 0);
    PixelTestContext context(100, 100);
    // No colour is handed over here, and the ring then paints nothing.
    colourless.drawDefault(&context, {0, 0, 100, 100}, 0.f);
    EXPECT_EQ(context.countCovered(), 0);
}

TEST(HB_TestShapes, MiterTestFillsItsOutlineWithAnOrangeEdge)
{
    // Must exist before the draw to catch its message.
    LogCapture log;
    HB_MiterTest miter(nullptr, 0);
    HB_Colour blue;
    blue.setRGBA(0.f, 0.f, 1.f, 1.f);
    PixelTestContext context(100, 100);
    SavePngOnFailure keep(context);
    miter.draw(&context, {0, 0, 100, 100}, &blue, nullptr, 0.f, 0.f, 1.f);
    EXPECT_EQ(context.pixel(50, 50), (Pixel{0, 0, 255, 255})) << "on the diagonal band";
    EXPECT_EQ(context.pixel(80, 20)[3], 0);
    const Pixel edge = context.pixel(46, 53);
    EXPECT_GT(edge[0], 200) << "the band's edge is orange";
    EXPECT_GT(edge[1], 64);
    EXPECT_TRUE(log.contains("painting Miter Test"));
    EXPECT_EQ(miter.getParameterCount(), 11);
    // Index 10 is the last of the 11 parameters.
    EXPECT_EQ(miter.findParameter("Line Width"), 10);
    expectPremultiplied(context);
}
