/*
 * Draws a colour swatch into a 20 x 20 context and samples single pixels to find its outline, fill
 * and checker. Colour slot 0 is the fill and slot 1 the outline; both are set before the draw
 * call, and the colour objects have to outlive it.
 */
#include "Graphics/HB_ColourSwatch.h"

#include "Drawing/HB_Colour.h"
#include "Support/PixelTestRig.h"

#include <gtest/gtest.h>

namespace
{

bool swatchPixelNear(Pixel p, Pixel expected)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(static_cast<int>(p[i]) - static_cast<int>(expected[i])) > 2) return false;
    return true;
}

} // namespace

TEST(HB_ColourSwatch, TheFillSitsOnACheckerInsideItsOutline)
{
    struct Case
    {
        float border;
        uint32_t outline; // script word
        Pixel atOutline;  // (3, 8): the outline band of a 2-pixel border
        Pixel atFill;     // (4, 8)
    };
    // The square is 14 wide, so it starts at (20 - 14) / 2 = 3. A border of 2 covers columns 3 and
    // 4, and both show the outline; a border of 1 covers column 3 only, which leaves column 4 to
    // the red fill.
    const Case cases[] = {
        {2.f, 0xFFFFFFFFu, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {1.f, 0x000000FFu, {0, 0, 0, 255}, {255, 0, 0, 255}},
    };
    for (const Case& c : cases)
    {
        PixelTestContext context(20, 20);
        SavePngOnFailure saver(context);
        HB_Colour red(nullptr, "red", 0xFF0000FFu);
        HB_Colour line(nullptr, "line", c.outline);
        HB_ColourSwatch swatch(nullptr);
        swatch.setSwatchColour(0, &red);
        swatch.setSwatchColour(1, &line);
        swatch.setShapeParameters(c.border, 2.f);
        swatch.draw(&context, {0.f, 0.f, 20.f, 20.f}, nullptr, nullptr, 1.f, 0.f, 1.f);
        // a side of 70 % of 20 at x 3, from 5 % of the height down
        EXPECT_TRUE(swatchPixelNear(context.pixel(3, 8), c.atOutline)) << c.border;
        EXPECT_TRUE(swatchPixelNear(context.pixel(4, 8), c.atFill)) << c.border;
        EXPECT_TRUE(swatchPixelNear(context.pixel(10, 8), {255, 0, 0, 255})) << c.border;
        EXPECT_EQ(context.pixel(1, 8)[3], 0) << "outside the square";
        expectPremultiplied(context);
    }

    // a translucent fill shows the checker: black quarters top left and bottom right
    PixelTestContext context(20, 20);
    HB_Colour glass(nullptr, "glass", 0xFF000080u);
    HB_ColourSwatch swatch(nullptr);
    swatch.setSwatchColour(0, &glass);
    swatch.draw(&context, {0.f, 0.f, 20.f, 20.f}, nullptr, nullptr, 1.f, 0.f, 1.f);
    // The fill's alpha is 128 of 255. Over a black quarter that leaves red 128; over a white one
    // red stays 255 while green and blue keep 127. Alpha is full in both, as the checker is
    // opaque.
    EXPECT_TRUE(swatchPixelNear(context.pixel(6, 5), {128, 0, 0, 255}));
    EXPECT_TRUE(swatchPixelNear(context.pixel(13, 5), {255, 127, 127, 255}));
}
