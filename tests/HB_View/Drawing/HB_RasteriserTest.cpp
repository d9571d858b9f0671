/*
 * Fills polygons, rectangles and gradients into small in-memory contexts and checks the resulting
 * pixels. Expected results come either from arithmetic on the coordinates or from a second context
 * that reaches the same picture another way, such as with extra cancelling edges, without a clip
 * or without covered boxes. Most tests set up the paint and state, fill through the context, then
 * read alpha, whole pixels or raw bytes. Sub-paths share one point array, divided by END_OF_PATH,
 * so their windings add up within a single fill. Byte comparisons need both contexts to have the
 * same size, paint and starting background.
 */
#include "Drawing/HB_Rasteriser.h"

#include "Support/PixelTestRig.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace
{

// Both orders start at the same corner and differ in direction alone, so the same square can add
// to or cancel another one's winding. With y growing downwards, going right first is clockwise on
// screen.
std::vector<vec2> rasterSquare(float x0, float y0, float x1, float y1, bool clockwise = true)
{
    if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// Passes no shading callback, so the polygon takes the plain white paint and a pixel's alpha shows
// its coverage directly. It replaces the context's colour but leaves the clip, origin and
// tolerance that the caller set.
void fillWhite(PixelTestContext& ctx, std::vector<vec2> polygon)
{
    ctx.setRGBA(1.f, 1.f, 1.f, 1.f);
    ctx.fillPath(polygon.data(), static_cast<int>(polygon.size()), nullptr);
}

// Keeps the positions it is given across fills, since nothing here clears them. A test that counts
// calls therefore needs a fresh instance.
class RecordingShader : public HB_ShadingCallback
{
  public:
    void shade(const vec2& position, HB_Colour& colour) override
    {
        positions.push_back(position);
        // Red follows x so that a test can see the callback's colour reach the pixel. Dividing by
        // 40 keeps it from 0 to 1 for x within 0 to 40; x = 8.5 gives 0.2125.
        colour.setRGBA(position.x / 40.f, 0.f, 0.f, 1.f);
    }
    std::vector<vec2> positions;
};

} // namespace

// With edges on whole pixels the fill takes columns and rows 10 to 19 and leaves out 20, so 10 x
// 10 = 100 pixels. The context's own tally must agree with the count read back from the buffer.
TEST(HB_Rasteriser, ASquareCoversExactlyItsPixels)
{
    PixelTestContext ctx(30, 30);
    SavePngOnFailure save(ctx);
    fillWhite(ctx, rasterSquare(10.f, 10.f, 20.f, 20.f));
    EXPECT_EQ(ctx.countCovered(), 100);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            ASSERT_EQ(ctx.pixel(x, y), (Pixel{255, 255, 255, 255})) << x << "," << y;
    EXPECT_EQ(ctx.getPixelsFilled(), 100);
}

TEST(HB_Rasteriser, AHalfCoveredColumnTakesTheTableValue)
{
    PixelTestContext ctx(30, 30);
    SavePngOnFailure save(ctx);
    fillWhite(ctx, rasterSquare(10.5f, 10.f, 20.f, 20.f));
    // Coverage is not used as alpha directly but goes through a curve with exponent 0.6. Half
    // coverage is 127 of 255, and 255 * (127 / 255)^0.6 is about 167.8, cut to 167. The check
    // allows one level either way.
    const auto expected = static_cast<uint8_t>(255.f * std::pow(127.f / 255.f, 0.6f));
    EXPECT_NEAR(ctx.pixel(10, 15)[3], expected, 1);
    EXPECT_EQ(ctx.pixel(11, 15)[3], 255);
    EXPECT_EQ(ctx.pixel(9, 15)[3], 0);
    expectPremultiplied(ctx);
}

TEST(HB_Rasteriser, WindingsOverlapWithoutDoublingAndCancelWhenOpposite)
{
    // The squares are 100 pixels each and share 5 x 5 = 25. Turning the same way they cover 100 +
    // 100 - 25 = 175; turning opposite ways the shared part has winding zero and drops out, which
    // leaves 150.
    const struct
    {
        bool secondClockwise;
        uint8_t overlapAlpha;
        int covered;
    } cases[] = {{true, 255, 175}, {false, 0, 150}};
    for (const auto& c : cases)
    {
        PixelTestContext ctx(40, 40);
        SavePngOnFailure save(ctx);
        std::vector<vec2> polygon = rasterSquare(5.f, 5.f, 15.f, 15.f);
        // The separator keeps the two squares as sub-paths of one fill. Two separate fills would
        // blend the overlap twice and could never cancel it.
        polygon.push_back(END_OF_PATH);
        for (const vec2& p : rasterSquare(10.f, 10.f, 20.f, 20.f, c.secondClockwise))
            polygon.push_back(p);
        ctx.setRGBA(0.f, 0.f, 1.f, 0.5f);
        ctx.fillPath(polygon.data(), static_cast<int>(polygon.size()), nullptr);
        // A winding of two still counts as covered once: alpha 0.5 gives 127, where blending two
        // layers would give about 191.
        EXPECT_EQ(ctx.pixel(12, 12)[3], c.overlapAlpha ? 127 : 0);
        EXPECT_EQ(ctx.countCovered(), c.covered);
        expectPremultiplied(ctx);
    }
}

// Hundreds of sub-paths over the same pixels pile up far more cells per row than the row has
// pixels: they are merged per column on the way, and the sum must come out as the net winding.
TEST(HB_Rasteriser, HundredsOfOverlappingSubPathsCoverAsTheirNetWinding)
{
    const std::vector<vec2> triangle = {{3.3f, 2.7f}, {36.6f, 9.2f}, {7.1f, 17.4f}};
    PixelTestContext reference(40, 20), piled(40, 20);
    SavePngOnFailure save(piled);
    fillWhite(reference, triangle);
    std::vector<vec2> polygon;
    for (int copy = 0; copy < 599; ++copy)
    {
        if (copy > 0) polygon.push_back(END_OF_PATH);
        const bool reversed = copy % 2 == 1; // 300 forwards, 299 backwards: net winding one
        // Reversed copies visit the same corners from last to first, so their edges are identical
        // and only the winding sign changes.
        for (size_t k = 0; k < triangle.size(); ++k)
            polygon.push_back(triangle[reversed ? triangle.size() - 1 - k : k]);
    }
    fillWhite(piled, polygon);
    // Comparing the whole buffer covers the slanted edges too, where partial coverage from 599
    // copies has to sum to that of one triangle. One level of difference is allowed.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_NEAR(piled.pixel(x, y)[3], reference.pixel(x, y)[3], 1) << x << "," << y;
}

TEST(HB_Rasteriser, APolygonPastTheClipCoversAsIfItWentOn)
{
    PixelTestContext reference(40, 20), clipped(40, 20);
    SavePngOnFailure save(clipped);
    // The upright side at x = -30 lies outside both the buffer and the clip, yet its winding has
    // to carry into the visible rows. Dropping edges left of the clip would lose the inside of the
    // triangle.
    const std::vector<vec2> triangle = {{-30.f, 2.f}, {35.f, 10.f}, {-30.f, 18.f}};
    fillWhite(reference, triangle);
    // The rectangle is x, y, width and height, so the clip runs from column 10 to the buffer's
    // right edge at 40. Columns 0 to 9 must stay zero.
    clipped.setClipRect({10.f, 0.f, 30.f, 20.f});
    fillWhite(clipped, triangle);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(clipped.pixel(x, y), x >= 10 ? reference.pixel(x, y) : Pixel{}) << x << "," << y;
}

TEST(HB_Rasteriser, DegenerateInputDrawsNothing)
{
    // In order: two points that enclose nothing, three points on one horizontal line, a triangle
    // wholly outside the 30 x 30 buffer, and corners that are not numbers.
    const std::vector<std::vector<vec2>> polygons = {
        {{1.f, 1.f}, {10.f, 10.f}},
        {{1.f, 5.f}, {10.f, 5.f}, {20.f, 5.f}},
        {{100.f, 100.f}, {120.f, 100.f}, {120.f, 120.f}},
        {{NAN, 1.f}, {10.f, NAN}, {NAN, NAN}},
    };
    for (const auto& polygon : polygons)
    {
        PixelTestContext ctx(30, 30);
        // Tolerance 0 is meant to let the points reach the fill as listed, so that the result does
        // not depend on simplification dropping them first.
        ctx.setSimplifyTolerance(0.f);
        fillWhite(ctx, polygon);
        EXPECT_EQ(ctx.countCovered(), 0);
    }
}

TEST(HB_Rasteriser, ATrailingSinglePointChangesNothing)
{
    PixelTestContext with(30, 30), without(30, 30);
    with.setSimplifyTolerance(0.f);
    without.setSimplifyTolerance(0.f);
    std::vector<vec2> polygon = {{3.f, 2.5f}, {25.f, 7.f}, {12.f, 27.f}};
    fillWhite(without, polygon);
    polygon.push_back(END_OF_PATH);
    // A sub-path of one point has no edge, so it must add neither coverage nor a line from the
    // triangle to (29, 1). The comparison below is by bytes because even a faint trace would
    // count.
    polygon.push_back({29.f, 1.f});
    fillWhite(with, polygon);
    EXPECT_EQ(std::memcmp(with.getPixels(), without.getPixels(), 30 * 30 * 4), 0);
}

TEST(HB_Rasteriser, HugeAndNonFiniteCoordinatesStayInTheBuffer)
{
    // These values go past the range of a 32-bit integer, which ends at 2147483647, or are not
    // finite at all. The first three shapes have no exact expected picture, so the loop checks
    // just that the pixels stay premultiplied.
    const std::vector<std::vector<vec2>> polygons = {
        {{-1e30f, -1e30f}, {1e30f, 5.f}, {5.f, 1e30f}},
        {{0.f, 0.f}, {INFINITY, 10.f}, {10.f, 20.f}},
        {{2.f, 2.f}, {18.f, 3.f}, {NAN, 9.f}, {10.f, 18.f}},
        {{-3e9f, 2.f}, {3e9f, 2.f}, {3e9f, 18.f}, {-3e9f, 18.f}},
    };
    for (const auto& polygon : polygons)
    {
        PixelTestContext ctx(20, 20);
        SavePngOnFailure save(ctx);
        fillWhite(ctx, polygon);
        expectPremultiplied(ctx);
    }
    PixelTestContext band(20, 20);
    fillWhite(band, polygons[3]);
    // The band's sides at -3e9 and 3e9 lie far beyond the buffer, but its top and bottom are
    // ordinary: rows 2 to 17 across 20 columns, 320 pixels.
    EXPECT_EQ(band.countCovered(), 20 * 16);
}

TEST(HB_Rasteriser, PolygonsOfMoreThan32767PointsFillWhole)
{
    // a fine circle: its points run far past what 16-bit indices could name
    PixelTestContext ctx(100, 100);
    SavePngOnFailure save(ctx);
    ctx.setSimplifyTolerance(0.f);
    std::vector<vec2> circle;
    const int n = 40000;
    for (int i = 0; i < n; ++i)
    {
        // The angle is worked out in double and narrowed to float at the end, because neighbouring
        // points are only about 0.006 of a pixel apart.
        const double a = 2.0 * M_PI * i / n;
        circle.push_back(
            {static_cast<float>(50.0 + 40.0 * std::cos(a)), static_cast<float>(50.0 + 40.0 * std::sin(a))});
    }
    fillWhite(ctx, circle);
    EXPECT_EQ(ctx.pixel(50, 50), (Pixel{255, 255, 255, 255}));
    // The far corner of this pixel is (51, 89), about 39.01 from the centre at (50, 50), so it
    // lies wholly inside the radius of 40 and must be fully white.
    EXPECT_EQ(ctx.pixel(50, 88), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(ctx.pixel(5, 5)[3], 0);
    // The area is about 5027 pixels. The margin of 260 leaves room for partly covered pixels along
    // the rim, whose circumference is about 251.
    EXPECT_NEAR(ctx.countCovered(), M_PI * 40 * 40, 260);
}

TEST(HB_Rasteriser, GradientsGiveOneColourPerRowOrColumn)
{
    HB_ViewMan viewMan;
    // Colour words hold red, green, blue and alpha from the high byte down, so this ramp goes from
    // opaque black to opaque white at location 1. The end stop is added to the ramp and the ramp
    // to viewMan; the test itself deletes neither.
    auto* ramp = new HB_Colour(&viewMan, "Ramp", 0x000000ffu);
    auto* end = new HB_Colour(&viewMan, "RampEnd", 0xffffffffu);
    end->setLocation(1.f);
    ramp->add(end);
    viewMan.addColour(ramp);
    // Direction 0 changes from row to row and direction 2 from column to column.
    for (int direction : {0, 2})
    {
        ramp->setGradientType(direction);
        PixelTestContext ctx(40, 40);
        SavePngOnFailure save(ctx);
        ctx.setColour(ramp);
        ctx.fillRect({0.f, 0.f, 40.f, 40.f});
        std::set<int> levels;
        for (int i = 0; i < 40; ++i)
            for (int k = 0; k < 40; ++k)
            {
                // i picks the row or column that should have one colour and k walks along it, so
                // each pixel is compared with the first one of its own line.
                const Pixel along = direction == 0 ? ctx.pixel(k, i) : ctx.pixel(i, k);
                ASSERT_EQ(along, direction == 0 ? ctx.pixel(0, i) : ctx.pixel(i, 0))
                    << "direction " << direction;
                levels.insert(along[0]);
            }
        // Black to white over 40 lines is a little over 6 levels a line, so the lines should
        // nearly all differ. More than 30 leaves room for a few repeats.
        EXPECT_GT(levels.size(), 30u) << "direction " << direction;
        const Pixel first = direction == 0 ? ctx.pixel(0, 0) : ctx.pixel(0, 0);
        const Pixel last = direction == 0 ? ctx.pixel(0, 39) : ctx.pixel(39, 0);
        EXPECT_LT(first[0], 10);
        EXPECT_GT(last[0], 240);
        expectPremultiplied(ctx);
    }
}

TEST(HB_Rasteriser, ACallbackRunsOncePerCoveredPixelAtItsCentre)
{
    PixelTestContext ctx(40, 40);
    SavePngOnFailure save(ctx);
    // The origin moves drawing on the device but must be taken off again for the callback, which
    // works in the caller's coordinates.
    ctx.setOrigin(2.f, 3.f);
    RecordingShader shader;
    const std::vector<vec2> square = rasterSquare(8.f, 7.f, 18.f, 17.f); // device 10..20 x 10..20
    ctx.setRGBA(0.f, 1.f, 0.f, 1.f);
    ctx.fillPath(square.data(), 4, &shader);
    // The total and the number of distinct positions are both needed: together they show that none
    // of the 100 pixels was shaded twice or missed.
    ASSERT_EQ(shader.positions.size(), 100u);
    std::set<std::pair<float, float>> unique;
    for (const vec2& p : shader.positions)
        unique.insert({p.x, p.y});
    EXPECT_EQ(unique.size(), 100u);
    // The set sorts by x and then y, so its first entry is the top left pixel. Device pixel (10,
    // 10) has its centre at 10.5, which less the origin gives (8.5, 7.5).
    EXPECT_EQ(unique.begin()->first, 10.5f - 2.f);
    EXPECT_EQ(unique.begin()->second, 10.5f - 3.f);
    EXPECT_GT(ctx.pixel(19, 15)[0], ctx.pixel(10, 15)[0]);
    expectPremultiplied(ctx);
}

// Polygons of a few upright edges work out their rows' spans without keeping cells per row, and
// repeat a row's spans where the edges cross rows alike. They must give what the kept cells give:
// the same polygon with eight more rectangles far left of the clip, which cancel in the first cell
// of each row and take the fill past the upright road, is the reference, byte for byte.
TEST(HB_Rasteriser, UprightEdgesCoverAsTheKeptCellsDo)
{
    using Points = std::vector<vec2>;
    const auto square = [](float x0, float y0, float x1, float y1, bool clockwise = true)
    { return rasterSquare(x0, y0, x1, y1, clockwise); };
    // Puts the separator between parts but not after the last one, so the joined list has no empty
    // sub-path at its end.
    const auto join = [](std::initializer_list<Points> parts)
    {
        Points all;
        for (const Points& part : parts)
        {
            if (!all.empty()) all.push_back(END_OF_PATH);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // Clips are x, y, width and height: {6, 5, 15, 11} covers columns 6 to 20 and rows 5 to 15.
    // The outline is a square with a smaller one inside it turning the other way, which leaves a
    // ring two pixels wide.
    const struct
    {
        const char* name;
        Points polygon;
        HB_Rect clip;
    } cases[] = {
        {"whole pixels", square(5.f, 4.f, 21.f, 17.f), {0.f, 0.f, 30.f, 24.f}},
        {"fractional edges", square(5.3f, 4.6f, 20.2f, 17.25f), {0.f, 0.f, 30.f, 24.f}},
        {"inside one column and row", square(7.2f, 9.1f, 7.7f, 9.8f), {0.f, 0.f, 30.f, 24.f}},
        {"two columns apart", square(7.5f, 3.5f, 8.25f, 20.5f), {0.f, 0.f, 30.f, 24.f}},
        {"past every edge", square(-6.5f, -3.3f, 37.4f, 29.9f), {0.f, 0.f, 30.f, 24.f}},
        {"clipped on all sides", square(2.4f, 1.6f, 27.3f, 22.2f), {6.f, 5.f, 15.f, 11.f}},
        {"clipped left and top", square(-2.5f, -1.5f, 12.5f, 9.5f), {0.f, 0.f, 30.f, 24.f}},
        {"clipped right and bottom", square(18.5f, 13.5f, 33.5f, 27.5f), {0.f, 0.f, 30.f, 24.f}},
        {"an outline",
         join({square(3.5f, 2.5f, 24.5f, 19.5f), square(5.5f, 4.5f, 22.5f, 17.5f, false)}),
         {0.f, 0.f, 30.f, 24.f}},
        {"overlapping",
         join({square(3.25f, 2.5f, 15.5f, 12.75f), square(9.5f, 7.25f, 24.75f, 20.5f)}),
         {0.f, 0.f, 30.f, 24.f}},
        {"cancelling",
         join({square(3.25f, 2.5f, 15.5f, 12.75f), square(9.5f, 7.25f, 24.75f, 20.5f, false)}),
         {0.f, 0.f, 30.f, 24.f}},
        {"steps of rows",
         join({square(2.5f, 1.5f, 8.5f, 22.5f), square(10.f, 6.3f, 14.f, 9.7f), square(16.f, 3.f, 27.f, 21.f),
               square(18.75f, 12.f, 19.25f, 13.f)}),
         {0.f, 0.f, 30.f, 24.f}},
    };
    RecordingShader shader;
    for (const auto& c : cases)
        for (int shading = 0; shading < 3; ++shading) // solid, translucent, a callback per pixel
        {
            // The padding rectangles must span the polygon's own rows, or some rows would not get
            // the extra edges. Separators are skipped because they are markers, not corners.
            float top = INFINITY, bottom = -INFINITY;
            for (const vec2& p : c.polygon)
                if (!isEndOfPath(p))
                {
                    top = std::min(top, p.y);
                    bottom = std::max(bottom, p.y);
                }
            Points padded = c.polygon;
            for (int k = 0; k < 8; ++k)
            {
                padded.push_back(END_OF_PATH);
                // The rectangles start at x = -200, -196 and so on to -172 and are 2 wide, so the
                // last ends at -170, left of every clip here. Each brings one edge up and one
                // down, so no winding is left over inside the clip.
                const float x = -200.f + 4.f * static_cast<float>(k);
                for (const vec2& p : rasterSquare(x, top, x + 2.f, bottom))
                    padded.push_back(p);
            }
            PixelTestContext upright(30, 24), kept(30, 24);
            SavePngOnFailure save(upright);
            for (PixelTestContext* ctx : {&upright, &kept})
            {
                for (int i = 0; i < 30 * 24; ++i) // a background the blend has to read
                {
                    // The products wrap at 256, which gives a varied opaque background. Over a
                    // plain one, a translucent blend that read the wrong pixel could go unnoticed.
                    const Pixel p{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 3), 60, 255};
                    std::memcpy(ctx->getPixels() + i, p.data(), 4);
                }
                ctx->setSimplifyTolerance(0.f);
                ctx->setClipRect(c.clip);
                ctx->setRGBA(0.9f, 0.3f, 0.6f, shading == 1 ? 0.55f : 1.f);
                const Points& points = ctx == &upright ? c.polygon : padded;
                ctx->fillPath(points.data(), static_cast<int>(points.size()),
                              shading == 2 ? &shader : nullptr);
            }
            ASSERT_EQ(std::memcmp(upright.getPixels(), kept.getPixels(), 30 * 24 * 4), 0)
                << c.name << ", shading " << shading;
            // Equal bytes do not prove equal work, so the tallies are compared too; the cancelling
            // rectangles must not count as filled pixels.
            EXPECT_EQ(upright.getPixelsFilled(), kept.getPixelsFilled()) << c.name << ", shading " << shading;
        }
}

namespace
{

// Every byte of the context set to value.
void paintBackground(PixelTestContext& ctx, uint8_t value)
{
    // One value in all four bytes keeps colour equal to alpha, which is valid premultiplied data:
    // 0xff is opaque white and 0x5a a translucent grey. The size uses the stride so that whole
    // rows are set.
    std::memset(ctx.getPixels(), value, static_cast<size_t>(ctx.getStride()) * ctx.getHeight() * 4);
}

// The right and bottom edges are outside: {4, 5, 24, 15} holds 20 x 10 pixels.
bool inBox(const HB_PixelBox& b, int x, int y)
{
    return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

} // namespace

// The pixels a rectangle's fill sets to its colour whatever lay beneath are those that come out
// the same over black and over white: exactly the box the context names, and none at all for a
// paint that lets the background through.
TEST(HB_Rasteriser, OpaqueFillPixelsAreThoseThatHideTheBackground)
{
    // Low edges round up and high edges round down, so partly covered pixels stay out of the box.
    // At scale 1.5 the columns 4.25 to 24.25 become 6.375 to 36.375, hence 7 to 36. An alpha of
    // 0xfe is already enough to make the box empty.
    const struct
    {
        const char* name;
        HB_Rect rect;
        float scale, originX;
        uint32_t rgba; // script word
        HB_PixelBox box;
    } cases[] = {
        {"whole pixels", {4.f, 5.f, 20.f, 10.f}, 1.f, 0.f, 0x3060a0ffu, {4, 5, 24, 15}},
        {"quarter pixels", {4.25f, 5.5f, 20.f, 10.25f}, 1.f, 0.f, 0x3060a0ffu, {5, 6, 24, 15}},
        {"scaled", {4.25f, 5.5f, 20.f, 10.f}, 1.5f, 0.f, 0x3060a0ffu, {7, 9, 36, 23}},
        {"through the origin", {4.f, 5.f, 20.f, 10.f}, 1.f, 2.5f, 0x3060a0ffu, {7, 5, 26, 15}},
        {"past the edge", {-6.f, 30.f, 20.f, 40.f}, 1.f, 0.f, 0x3060a0ffu, {0, 30, 14, 40}},
        {"under a pixel", {4.25f, 5.25f, 0.5f, 10.f}, 1.f, 0.f, 0x3060a0ffu, {}},
        {"translucent", {4.f, 5.f, 20.f, 10.f}, 1.f, 0.f, 0x3060a0feu, {}},
    };
    HB_ViewMan viewMan;
    for (const auto& c : cases)
    {
        HB_Colour colour(&viewMan, "Fill", c.rgba);
        PixelTestContext black(48, 40), white(48, 40);
        paintBackground(white, 0xff);
        for (PixelTestContext* ctx : {&black, &white})
        {
            ctx->setScale(c.scale, 48.f, 40.f);
            ctx->setOrigin(c.originX, 0.f);
        }
        const HB_PixelBox box = black.opaqueFillPixels(c.rect, &colour);
        // Empty boxes are compared by being empty, since their coordinates carry no meaning.
        EXPECT_TRUE(box.isEmpty() ? c.box.isEmpty()
                                  : box.x0 == c.box.x0 && box.y0 == c.box.y0 && box.x1 == c.box.x1 && box.y1 == c.box.y1)
            << c.name << ": " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
        for (PixelTestContext* ctx : {&black, &white})
        {
            ctx->setColour(&colour);
            ctx->fillRect(c.rect);
        }
        // The test runs both ways: a pixel in the box must match in the two contexts, and one
        // outside must differ. A box that is too small fails just as one that is too large.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                ASSERT_EQ(black.pixel(x, y) == white.pixel(x, y), inBox(box, x, y))
                    << c.name << " at " << x << ", " << y;
    }
}

// With covered boxes set, every fill leaves their pixels as they were and gives every other pixel
// the bytes it gets without them: rectangles (the upright rows), slanted and stroked shapes (the
// kept cells), a vertical gradient, boxes inside, across the edge, overlapping and outside.
TEST(HB_Rasteriser, FillsLeaveCoveredPixelsAlone)
{
    HB_ViewMan viewMan;
    auto* ramp = new HB_Colour(&viewMan, "Ramp", 0x102030ffu);
    auto* end = new HB_Colour(&viewMan, "RampEnd", 0xe0c0a0ffu);
    end->setLocation(1.f);
    ramp->add(end);
    viewMan.addColour(ramp);
    HB_Colour solid(&viewMan, "Solid", 0x3060a0ffu), glass(&viewMan, "Glass", 0x3060a080u);
    // Together these give a single box, two that overlap in columns 8 to 11, two of which one runs
    // past the 48 x 40 buffer, one wholly outside it, and five in one set.
    const std::vector<std::vector<HB_PixelBox>> coverings = {
        {{10, 8, 30, 20}},
        {{0, 0, 12, 40}, {8, 10, 48, 16}},
        {{20, 0, 48, 40}, {4, 30, 60, 60}},
        {{50, 50, 60, 60}},
        {{0, 0, 4, 4}, {5, 5, 7, 7}, {9, 9, 11, 11}, {14, 2, 40, 5}, {12, 12, 13, 40}},
    };
    const struct
    {
        const char* name;
        HB_Colour* paint;
        std::function<void(HB_Context&)> draw;
    } fills[] = {
        {"rectangle", &solid, [](HB_Context& c) { c.fillRect({2.5f, 3.25f, 40.f, 30.5f}); }},
        {"translucent rectangle", &glass, [](HB_Context& c) { c.fillRect({0.f, 0.f, 48.f, 40.f}); }},
        {"gradient", ramp, [](HB_Context& c) { c.fillRect({1.f, 1.f, 46.f, 38.f}); }},
        {"triangle", &solid,
         [](HB_Context& c)
         {
             const vec2 points[3] = {{2.f, 38.f}, {24.3f, 1.2f}, {46.f, 36.5f}};
             c.fillPath(points, 3, nullptr);
         }},
        {"outline", &glass, [](HB_Context& c) { c.strokeRect({6.5f, 6.5f, 30.f, 24.f}, 3.f); }},
    };
    for (const auto& covering : coverings)
    {
        // The context is given a pointer to this object, so it is declared outside the loop over
        // fills and outlives the contexts that use it.
        HB_PixelCover cover;
        for (const HB_PixelBox& b : covering)
            cover.add(b);
        for (const auto& f : fills)
        {
            PixelTestContext plain(48, 40), covered(48, 40);
            for (PixelTestContext* ctx : {&plain, &covered})
            {
                // Both contexts start from the same unusual value, so a covered pixel that was
                // written shows up and the remaining ones can be compared directly.
                paintBackground(*ctx, 0x5a);
                ctx->setColour(f.paint);
            }
            covered.setCoveredPixels(&cover);
            f.draw(plain);
            f.draw(covered);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 48; ++x)
                {
                    bool inside = false;
                    for (const HB_PixelBox& b : covering)
                        inside = inside || inBox(b, x, y);
                    ASSERT_EQ(covered.pixel(x, y), inside ? (Pixel{0x5a, 0x5a, 0x5a, 0x5a}) : plain.pixel(x, y))
                        << f.name << " with " << covering.size() << " boxes, at " << x << ", " << y;
                }
        }
    }
}
