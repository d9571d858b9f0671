/*
 * Checks the rectangle family at two levels: the outline builders are called directly and their
 * points compared, and whole shapes are drawn into a small pixel context whose pixels are read
 * back. Colours are registered with a view manager and put into numbered slots, which decide what
 * parts of a shape get painted. A recording context also captures the polygons on their way to the
 * rasteriser. The last test draws several kinds of shape side by side and writes a picture for
 * viewing by eye.
 */
#include "Graphics/HB_ShapeRect.h"

#include "Drawing/HB_Colour.h"
#include "Graphics/HB_CellShape.h"
#include "Graphics/HB_ShapeRound.h"
#include "Graphics/HB_TestShapes.h"
#include "Graphics/HB_View_SVG.h"
#include "Support/PixelTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{

// Keeps the points of every polygon filled.
class OutlineRecordingContext : public PixelTestContext
{
  public:
    using PixelTestContext::PixelTestContext;
    void fillPath(const vec2* points, int count, HB_ShadingCallback* callback) override
    {
        // Copied before forwarding, so the test can still read the outline after drawDefault has
        // returned and the caller's array is gone.
        polygons.emplace_back(points, points + count);
        PixelTestContext::fillPath(points, count, callback);
    }
    using PixelTestContext::fillPath;
    std::vector<std::vector<vec2>> polygons;
};

// Grows a box from inverted extremes, so the first point sets all four sides. The points must lie
// within plus or minus 1e9, and an empty list yields a negative width and height of -2e9 instead
// of an empty box.
HB_Rect boundsOfPoints(const std::vector<vec2>& points)
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const vec2& p : points)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Colour values are written as red, green, blue, alpha from the top byte down: 0x0000ffff reads
// back as the pixel {0, 0, 255, 255}. The tests hand the new colour to the view manager, keep the
// pointer for setColour and never delete it themselves.
HB_Colour* addRectColour(HB_ViewMan& viewMan, const char* name, uint32_t rgba)
{
    auto* colour = new HB_Colour(&viewMan, name, rgba);
    viewMan.addColour(colour);
    return colour;
}

} // namespace

TEST(HB_ShapeRect, RoundRectPathsHaveTheirCorners)
{
    vec2 p[256];
    // A radius as small as 1.5 yields plain corners, listed from the top left down the left side
    // and round to the top right.
    ASSERT_EQ(makeRoundRectPath(p, {10, 20, 30, 40}, 256, 1.5f), 4);
    EXPECT_EQ(p[0], (vec2{10, 20}));
    EXPECT_EQ(p[1], (vec2{10, 60}));
    EXPECT_EQ(p[2], (vec2{40, 60}));
    EXPECT_EQ(p[3], (vec2{40, 20}));
    // Radius 10 gives ten points per corner. The first corner's arc starts on the left edge at
    // (10, 20 + 10) and its tenth point reaches the top edge at (10 + 10, 20).
    ASSERT_EQ(makeRoundRectPath(p, {10, 20, 30, 40}, 256, 10.f), 40);
    EXPECT_NEAR(p[0].x, 10.f, 1e-5f);
    EXPECT_NEAR(p[0].y, 30.f, 1e-5f);
    EXPECT_NEAR(p[9].x, 20.f, 1e-5f);
    EXPECT_NEAR(p[9].y, 20.f, 1e-5f);
    // The count stays a multiple of four and below the capacity, so every corner gets equally many
    // points: 3 each with room for 16, and 63 each with room for 256. Even a radius of 1e30 must
    // not write past the array.
    EXPECT_EQ(makeRoundRectPath(p, {0, 0, 300, 300}, 16, 100.f), 12);
    EXPECT_EQ(makeRoundRectPath(p, {0, 0, 300, 300}, 256, 1e30f), 252) << "bounded by the capacity";
    EXPECT_EQ(makeRoundRectPath(p, {0, 0, 300, 300}, 256, NAN), 4);
}

TEST(HB_ShapeRect, RoundedRectangleFillsInsideItsBorder)
{
    HB_ViewMan viewMan;
    HB_RoundRect rect(&viewMan, 0);
    rect.setColour(0, addRectColour(viewMan, "Fill", 0xffffffffu));
    OutlineRecordingContext context(30, 10);
    SavePngOnFailure keep(context);
    rect.drawDefault(&context, {0, 0, 30, 10}, 0.f);
    // Slot 1 is left without a colour, so there is no border line and the body is the one polygon
    // recorded.
    ASSERT_EQ(context.polygons.size(), 1u);
    EXPECT_EQ(context.polygons[0].size(), 12u) << "radius 3.75: three points per corner";
    const HB_Rect box = boundsOfPoints(context.polygons[0]);
    EXPECT_NEAR(box.x, 1.25f, 1e-4f);
    EXPECT_NEAR(box.y, 1.25f, 1e-4f);
    // The inset of 1.25 on each side leaves 30 - 2.5 = 27.5 by 10 - 2.5 = 7.5.
    EXPECT_NEAR(box.w, 27.5f, 1e-4f);
    EXPECT_NEAR(box.h, 7.5f, 1e-4f);
    EXPECT_EQ(context.pixel(15, 5), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(context.pixel(0, 5)[3], 0);
    // This pixel spans 1 to 2 in both directions and so overlaps the box starting at 1.25; it can
    // be empty because of the rounding alone.
    EXPECT_EQ(context.pixel(1, 1)[3], 0) << "the corner is rounded off";
}

TEST(HB_ShapeRect, SquareCornersInsetTheFillByTheBorderAndTheLineByHalf)
{
    HB_ViewMan viewMan;
    HB_RoundRect rect(&viewMan, 0);
    rect.radius = 0.f;
    rect.border = 0.16f; // 4 pixels
    rect.setColour(0, addRectColour(viewMan, "Body", 0x0000ffffu));
    rect.setColour(1, addRectColour(viewMan, "Line", 0xff0000ffu));
    PixelTestContext context(40, 40);
    SavePngOnFailure keep(context);
    rect.drawDefault(&context, {0, 0, 40, 40}, 0.f);
    EXPECT_EQ(context.pixel(20, 20), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(context.pixel(20, 1), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(20, 3), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(context.pixel(20, 4), (Pixel{0, 0, 255, 255}));
    expectPremultiplied(context);

    // Ten units move the border by 0.1, that is 0.01 per unit. The change also goes to the view
    // manager's info display, where the text is rounded to two decimals.
    rect.adjustParameter(0, 10.f);
    EXPECT_FLOAT_EQ(rect.border, 0.26f);
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(1)->getTitle(), "RRParam");
    EXPECT_STREQ(viewMan.getInfoDisplayRecord(1)->getValueText(), "border: 0.26");
    EXPECT_STREQ(rect.getParameterName(2), "huh?");
}

TEST(HB_ShapeRect, CaptionBandAndBody)
{
    HB_ViewMan viewMan;
    // Without radius and border, the band and the body meet at an exact pixel row that the cases
    // below can name.
    HB_CaptionRect rect(&viewMan, 0);
    rect.radius = 0.f;
    rect.border = 0.f;
    rect.setColour(0, addRectColour(viewMan, "Body", 0x0000ffffu));
    rect.setColour(1, addRectColour(viewMan, "Band", 0x00ff00ffu));
    struct Case
    {
        float caption;
        int bodyRow; // first row of the body; the height when there is none
    };
    // A caption of 12 leaves 28 rows of body. One of 100 is taller than the shape, so the band
    // takes all 40 rows and the last row, 39, is checked in place of a boundary.
    for (const Case& c : {Case{12.f, 12}, Case{100.f, 40}})
    {
        rect.caption = c.caption;
        PixelTestContext context(40, 40);
        SavePngOnFailure keep(context);
        rect.drawDefault(&context, {0, 0, 40, 40}, 0.f);
        EXPECT_EQ(context.pixel(20, 0), (Pixel{0, 255, 0, 255}));
        EXPECT_EQ(context.pixel(20, c.bodyRow - 1), (Pixel{0, 255, 0, 255}));
        if (c.bodyRow < 40)
        {
            EXPECT_EQ(context.pixel(20, c.bodyRow), (Pixel{0, 0, 255, 255}));
        }
    }
    rect.caption = 12.f;
    // Going down 20 from 12 ends at 5 rather than -8, so adjusting cannot turn the band's height
    // negative.
    rect.adjustParameter(2, -20.f);
    EXPECT_FLOAT_EQ(rect.caption, 5.f);
    // The caption follows the parameters 0 and 1 of the plain rounded rectangle, for which index 2
    // is already past the end.
    EXPECT_STREQ(rect.getParameterName(2), "caption");
    EXPECT_STREQ(rect.getParameterName(3), "huh?");

    // rounded, with a two-tone border: both halves drawn
    rect.radius = 0.1f;
    rect.border = 0.1f;
    rect.caption = 12.f;
    rect.setColour(2, addRectColour(viewMan, "Upper", 0xffffffffu));
    rect.setColour(3, addRectColour(viewMan, "Lower", 0xff0000ffu));
    PixelTestContext context(40, 40);
    SavePngOnFailure keep(context);
    rect.drawDefault(&context, {0, 0, 40, 40}, 0.f);
    // Both samples lie at mid-height, so they show that the upper colour also runs down the left
    // side and the lower one up the right.
    EXPECT_EQ(context.pixel(1, 20), (Pixel{255, 255, 255, 255})) << "left side: upper half";
    EXPECT_EQ(context.pixel(38, 20), (Pixel{255, 0, 0, 255})) << "right side: lower half";
    EXPECT_EQ(context.pixel(20, 6), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(context.pixel(20, 30), (Pixel{0, 0, 255, 255}));
    expectPremultiplied(context);
}

TEST(HB_ShapeRect, HexagonRectangleCutsItsCorners)
{
    HB_ShapeHexaRect hex(nullptr, 0);
    vec2 p[HB_ShapeHexaRect::kOutlinePoints];
    hex.hexOut = 30.f;
    ASSERT_EQ(hex.buildOutline(p, {0, 0, 100, 40}, 10, 0.f), 6);
    // Points 5 and 2 mirror each other: 18.45 in from the left and 100 - 18.45 = 81.55.
    EXPECT_NEAR(p[5].x, 18.45f, 0.01f);
    EXPECT_NEAR(p[5].y, 20.f, 1e-4f);
    EXPECT_NEAR(p[2].x, 100.f - 18.45f, 0.01f);
    // The builder writes a closing copy of the first point behind the six it reports, so the array
    // needs room beyond the returned count.
    EXPECT_EQ(p[6], p[0]);
    hex.hexOut = 0.f;
    ASSERT_EQ(hex.buildOutline(p, {0, 0, 100, 40}, 10, 0.f), 8);
    const HB_Rect box = boundsOfPoints(std::vector<vec2>(p, p + 8));
    EXPECT_FLOAT_EQ(box.w, 100.f);
    EXPECT_FLOAT_EQ(box.h, 40.f);
    EXPECT_EQ(p[2], (vec2{100, 0})) << "slants of zero length";
    // Capacity 9 is refused outright although only eight points would be reported; the outline is
    // never cut short.
    EXPECT_EQ(hex.buildOutline(p, {0, 0, 100, 40}, 9, 0.f), 0);
}

TEST(HB_ShapeRect, GalleryScreenshot)
{
    HB_ViewMan viewMan;
    PixelTestContext context(320, 80);
    context.setRGBA(0.1f, 0.1f, 0.15f, 1.f);
    // An opaque background first, then tiles of 72 pixels at a pitch of 80, which leaves a 4 pixel
    // margin around each shape.
    context.fillRect({0, 0, 320, 80});
    HB_Colour* orange = addRectColour(viewMan, "Orange", 0xff8800ffu);
    HB_Colour* grey = addRectColour(viewMan, "Grey", 0x808080ffu);
    HB_Colour* white = addRectColour(viewMan, "White", 0xffffffffu);

    HB_RoundRect panel(&viewMan, 0);
    panel.setColour(0, grey);
    panel.setColour(1, white);
    panel.drawDefault(&context, {4, 4, 72, 72}, 0.f);
    HB_ShapeCirc arc(&viewMan, 0);
    // Equal minimum and maximum radii keep the ring's width independent of the value, so 0.7
    // affects just the sweep and the colour.
    arc.outerMax = arc.outerMin = 0.48f;
    arc.innerMin = arc.innerMax = 0.38f;
    arc.setColour(0, grey);
    arc.setColour(1, orange);
    arc.setColour(2, orange);
    arc.setColour(3, white);
    arc.drawDefault(&context, {84, 4, 72, 72}, 0.7f);
    HB_ShapeTickRing ring(&viewMan, 0);
    ring.setColour(0, white);
    ring.numDivs = 3.f;
    ring.divLen = 90.f;
    ring.divWidth = 50.f;
    ring.drawDefault(&context, {164, 4, 72, 72}, 0.f);
    HB_ShapeRotateTri tri(&viewMan, 0);
    tri.setColour(0, orange);
    // Same tile as the tick ring and drawn after it, so the pointer lies on top like a knob's
    // marker.
    tri.drawDefault(&context, {164, 4, 72, 72}, 0.3f);
    HB_ShapeStar star(&viewMan, 0);
    star.values[HB_ShapeStar::kCornerRadius] = 20.f;
    star.values[HB_ShapeStar::kEdgeBow] = 40.f;
    star.setColour(0, orange);
    star.drawDefault(&context, {244, 4, 72, 72}, 0.f);
    expectPremultiplied(context);
    const auto folder = std::filesystem::current_path() / "HB_View-screens";
    // Does nothing when the folder is already there, so repeated runs and the other test writing
    // to it do not collide.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(writeContextPng(context, (folder / "shapes.png").string()));
}
