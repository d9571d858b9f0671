/*
 * Feeds short SVG texts to HB_Svg::parse and checks the document it fills: its size, its shapes
 * with their paints, and their paths. Most tests go through readSvg, which wraps a body in an svg
 * element; the test of damaged input calls parse itself because it needs the whole text as given.
 * Paths hold cubic pieces only, stored as one start point and then three points for each piece, so
 * n pieces take 3n + 1 points. The expected point counts and the two curve helpers all rest on
 * that layout.
 */
#include "Graphics/HB_SvgReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// The body goes in unescaped between the open tag and the closing one, so a test can pass elements
// as they would stand in a file. A caller that leaves out ok and error sees a failed read only
// through what the document holds, which is why the tests assert the shape count before they
// index.
HB_Svg::Document readSvg(const std::string& body, const char* open = "<svg width='100' height='100'>",
                         bool* ok = nullptr, std::string* error = nullptr)
{
    const std::string text = std::string("<?xml version='1.0'?>") + open + body + "</svg>";
    HB_Svg::Document document;
    std::string why;
    const bool read = HB_Svg::parse(text.data(), text.size(), document, &why);
    if (ok) *ok = read;
    if (error) *error = why;
    return document;
}

// Evaluates one piece in Bernstein form. Neighbouring pieces share a point: piece 0 uses points 0
// to 3 and piece 1 uses points 3 to 6. The caller must keep 3 * segment + 3 below the number of
// points, as nothing is checked here.
vec2 cubicAt(const std::vector<vec2>& p, size_t segment, float t)
{
    const vec2 a = p[3 * segment], b = p[3 * segment + 1], c = p[3 * segment + 2], d = p[3 * segment + 3];
    const float u = 1.f - t;
    return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

// The largest distance of the path's cubics from a circle about centre.
float worstCircleError(const HB_Svg::Path& path, vec2 centre, float radius)
{
    float worst = 0.f;
    // The bound is the number of pieces plus one: 7 points give (7 + 2) / 3 = 3, so s runs over 0
    // and 1. Adding to s instead of subtracting from the unsigned size keeps an empty path from
    // wrapping round; such a path yields no piece and an error of 0.
    for (size_t s = 0; s + 1 < (path.points.size() + 2) / 3; ++s)
        for (float t = 0.f; t <= 1.f; t += 0.05f)
            worst = std::max(worst, std::fabs(length(cubicAt(path.points, s, t) - centre) - radius));
    return worst;
}

} // namespace

// Neither shape has an id or paint of its own, so whatever they show comes from the group. The
// rectangle's second corner reveals the order of the transforms: (5, 0) is doubled to (10, 0) and
// then moved to (20, 20), whereas moving first would give (30, 40).
TEST(HB_SvgReader, GroupsPassTheirStyleAndTransformToTheirShapes)
{
    const auto d = readSvg("<g id='knob' fill='#00ff00' stroke='blue' stroke-width='2' transform='translate(10,20)'>"
                           "<path d='M0 0 L10 0'/><rect x='0' y='0' width='5' height='5' transform='scale(2)'/></g>");
    ASSERT_EQ(d.shapes.size(), 2u);
    for (const auto& s : d.shapes)
    {
        EXPECT_EQ(s.id, "knob");
        EXPECT_EQ(s.fill.kind, HB_Svg::Paint::kColour);
        // The mask drops the alpha in the top byte, leaving blue, green and red from high to low.
        EXPECT_EQ(s.fill.colour & 0xffffffu, 0x00ff00u);
        EXPECT_EQ(s.stroke.colour & 0xffffffu, 0xff0000u); // blue: red in the low byte
    }
    EXPECT_FLOAT_EQ(d.shapes[0].strokeWidth, 2.f);
    EXPECT_FLOAT_EQ(d.shapes[1].strokeWidth, 4.f); // scaled with its element's transform
    EXPECT_EQ(d.shapes[0].paths[0].points.front(), (vec2{10, 20}));
    EXPECT_EQ(d.shapes[0].paths[0].points.back(), (vec2{20, 20}));
    // scale first, then the group's translation
    EXPECT_EQ(d.shapes[1].paths[0].points[3], (vec2{20, 20}));
}

TEST(HB_SvgReader, DefaultsAreBlackFillNoStrokeAndStyleAttributeWins)
{
    const auto d = readSvg("<path d='M0 0 L1 1'/><path fill='red' style='fill: #0000ff; stroke:#fff' d='M0 0 L1 1'/>");
    ASSERT_EQ(d.shapes.size(), 2u);
    EXPECT_EQ(d.shapes[0].fill.kind, HB_Svg::Paint::kColour);
    EXPECT_EQ(d.shapes[0].fill.colour, 0xff000000u); // black, opaque
    EXPECT_EQ(d.shapes[0].stroke.kind, HB_Svg::Paint::kNone);
    EXPECT_EQ(d.shapes[0].id, "");
    // Blue from the style attribute. Had the fill attribute won, the red would read as 0x0000ff
    // here.
    EXPECT_EQ(d.shapes[1].fill.colour & 0xffffffu, 0xff0000u);
    EXPECT_EQ(d.shapes[1].stroke.colour & 0xffffffu, 0xffffffu);
}

TEST(HB_SvgReader, EveryPathCommandAbsoluteAndRelativeEndsWhereItShould)
{
    struct Case
    {
        const char* data;
        vec2 end;
        // One start point plus three for each cubic, so 4 means one piece, 7 two and 10 three.
        // Straight lines are stored as cubics too.
        size_t points;
    };
    // A leading relative move counts from the origin, so m10 10 l10 5 ends at (20, 15). The arcs
    // of radius 10 span a chord of 20, which is their diameter, so they are half circles whichever
    // large-arc flag is set. The last case has no space before its command and writes 10 with an
    // exponent.
    const Case cases[] = {
        {"M10 10 L20 10", {20, 10}, 4},
        {"m10 10 l10 5", {20, 15}, 4},
        {"M10 10 H30", {30, 10}, 4},
        {"M10 10 h-5", {5, 10}, 4},
        {"M10 10 V30", {10, 30}, 4},
        {"M10 10 v-5", {10, 5}, 4},
        {"M0 0 C10 0 20 10 20 20", {20, 20}, 4},
        {"M5 5 c10 0 20 10 20 20", {25, 25}, 4},
        {"M0 0 C0 10 10 10 10 0 S20 -10 20 0", {20, 0}, 7},
        {"M0 0 c0 10 10 10 10 0 s10 -10 10 0", {20, 0}, 7},
        {"M0 0 Q10 10 20 0", {20, 0}, 4},
        {"M0 0 q10 10 20 0 t20 0", {40, 0}, 7},
        {"M0 0 Q10 10 20 0 T40 0", {40, 0}, 7},
        {"M0 0 A10 10 0 0 1 20 0", {20, 0}, 7},
        {"M0 0 a10 10 0 1 0 20 0", {20, 0}, 7},
        {"M0 0 A100 100 0 0 1 200 0", {200, 0}, 10}, // a larger radius takes smaller pieces
        {"M0 0 L10 0 10 10", {10, 10}, 7}, // repeated pairs go on with the command
        {"M0 0 10 0 10 10", {10, 10}, 7},  // pairs after a move are lines
        {"M0,0L1e1,0", {10, 0}, 4},
    };
    for (const Case& c : cases)
    {
        const auto d = readSvg(std::string("<path d='") + c.data + "'/>");
        // ASSERT leaves the whole test, so a case without a shape stops here before shapes[0] is
        // read, and the cases after it do not run.
        ASSERT_EQ(d.shapes.size(), 1u) << c.data;
        const auto& points = d.shapes[0].paths[0].points;
        EXPECT_EQ(points.size(), c.points) << c.data;
        EXPECT_NEAR(points.back().x, c.end.x, 1e-4f) << c.data;
        EXPECT_NEAR(points.back().y, c.end.y, 1e-4f) << c.data;
    }
}

// A quadratic can be written as a cubic without loss and with the same parameter, so both can be
// compared at equal t. A circular arc can only be approximated by cubics, so its distance from the
// true circle is measured instead.
TEST(HB_SvgReader, QuadraticsAndArcsBecomeCubicsWithinAHundredthOfAUnit)
{
    // the quadratic (0,0) (50,100) (100,0) at t: (100 t, 200 t (1 - t))
    const auto q = readSvg("<path d='M0 0 Q50 100 100 0'/>");
    const auto& qp = q.shapes[0].paths[0].points;
    for (float t = 0.f; t <= 1.f; t += 0.1f)
    {
        const vec2 p = cubicAt(qp, 0, t);
        EXPECT_NEAR(p.x, 100.f * t, 0.01f);
        EXPECT_NEAR(p.y, 200.f * t * (1.f - t), 0.01f);
    }
    // a half circle of radius 40 about (50, 50), large and small arcs, both sweeps
    for (const char* data : {"M10 50 A40 40 0 0 1 90 50", "M10 50 A40 40 0 1 0 90 50", "M90 50 a40 40 0 0 1 -80 0"})
    {
        // All three arcs lie on the same circle. The last one is relative: from x = 90 it goes -80
        // and so ends at x = 10.
        const auto a = readSvg(std::string("<path d='") + data + "'/>");
        EXPECT_LT(worstCircleError(a.shapes[0].paths[0], {50, 50}, 40.f), 0.01f) << data;
    }
    // radii too small for the end points grow until they reach
    const auto grown = readSvg("<path d='M0 0 A1 1 0 0 1 20 0'/>");
    // The end points are 20 apart, so no circle with a radius below 10 can pass through both. The
    // radius of 1 has to grow to 10, which puts the centre midway between them at (10, 0).
    EXPECT_LT(worstCircleError(grown.shapes[0].paths[0], {10, 0}, 10.f), 0.01f);
    // a circle element is four arcs on its radius
    const auto c = readSvg("<circle cx='30' cy='40' r='25'/>");
    // Four pieces need 3 x 4 + 1 = 13 points, and finer splitting is allowed. The check comes
    // first because a path without pieces would pass the error test below with 0.
    ASSERT_GE(c.shapes[0].paths[0].points.size(), 13u);
    EXPECT_TRUE(c.shapes[0].paths[0].closed);
    EXPECT_LT(worstCircleError(c.shapes[0].paths[0], {30, 40}, 25.f), 0.01f);
}

TEST(HB_SvgReader, BasicShapesBecomePaths)
{
    struct Case
    {
        const char* element;
        size_t points;
        bool closed;
        // Where the outline starts. The rounded rectangle begins after its corner, at 10 + 5 = 15,
        // and the ellipse at its rightmost point, 50 + 20 = 70.
        vec2 first;
    };
    // Closed outlines store their closing side as a piece of its own: a rectangle has 4 sides and
    // 13 points, and the three-cornered polygon has 3 pieces where the open polyline has 2.
    // Rounding adds one piece for each of the four corners, hence the extra 12 points.
    const Case cases[] = {
        {"<rect x='10' y='20' width='30' height='40'/>", 13, true, {10, 20}},
        {"<rect x='10' y='20' width='30' height='40' rx='5'/>", 13 + 12, true, {15, 20}},
        {"<ellipse cx='50' cy='50' rx='20' ry='10'/>", 25, true, {70, 50}}, // quarters of two pieces
        {"<line x1='1' y1='2' x2='3' y2='4'/>", 4, false, {1, 2}},
        {"<polyline points='0,0 10,0 10,10'/>", 7, false, {0, 0}},
        {"<polygon points='0,0 10,0 10,10'/>", 10, true, {0, 0}},
    };
    for (const Case& c : cases)
    {
        const auto d = readSvg(c.element);
        ASSERT_EQ(d.shapes.size(), 1u) << c.element;
        const auto& path = d.shapes[0].paths[0];
        EXPECT_EQ(path.points.size(), c.points) << c.element;
        EXPECT_EQ(path.closed, c.closed) << c.element;
        EXPECT_EQ(path.points.front(), c.first) << c.element;
    }
    // shapes without area draw nothing
    EXPECT_TRUE(readSvg("<rect width='0' height='10'/><circle r='-1'/>").shapes.empty());
}

TEST(HB_SvgReader, GradientsComeThroughDefsAndLinks)
{
    // The linked gradient has no stops of its own and must take them from base through its link.
    // The svg tag is passed in full because it has to declare the xlink prefix.
    const auto d = readSvg("<defs><linearGradient id='base'>"
                           "<stop offset='0' stop-color='#ff0000'/><stop offset='50%' stop-color='#00ff00'/>"
                           "<stop offset='1' style='stop-color:#0000ff;stop-opacity:0.5'/></linearGradient>"
                           "<radialGradient id='linked' xlink:href='#base'/>"
                           "<path id='hidden' d='M0 0 L5 5'/></defs>"
                           "<rect width='10' height='10' fill='url(#linked)'/>"
                           "<rect width='10' height='10' fill='url(#later)'/>"
                           "<linearGradient id='later'><stop offset='0.25' stop-color='white'/></linearGradient>",
                           "<svg xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'>");
    ASSERT_EQ(d.shapes.size(), 2u); // nothing inside <defs> is drawn
    const auto& linked = d.shapes[0].fill;
    // The link brings over the stops but not the kind: base is linear, and this paint stays
    // radial.
    EXPECT_EQ(linked.kind, HB_Svg::Paint::kRadialGradient);
    ASSERT_EQ(linked.stops.size(), 3u);
    EXPECT_FLOAT_EQ(linked.stops[1].offset, 0.5f);
    // Alpha is the top byte and red the lowest, so this is opaque red.
    EXPECT_EQ(linked.stops[0].colour, 0xff0000ffu);
    // An opacity of 0.5 gives 127.5 of 255, which is rounded up to 128, or 0x80.
    EXPECT_EQ(linked.stops[2].colour, 0x80ff0000u);
    ASSERT_EQ(d.shapes[1].fill.stops.size(), 1u); // defined after its use
    EXPECT_FLOAT_EQ(d.shapes[1].fill.stops[0].offset, 0.25f);
}

TEST(HB_SvgReader, UnitsAndViewBoxGiveThePixelSize)
{
    struct Case
    {
        const char* open;
        float width, height;
        vec2 mapped; // where the point (10, 10) lands
    };
    // An inch is 96 pixels, so 72pt, 25.4mm and 2.54cm all come to 96. With a viewBox a point is
    // first taken relative to the box's corner and then scaled: in the sixth case (10 - 10) x 2 =
    // 0. In the last one the smaller scale, 1, holds for both axes, and the 100 spare pixels of
    // width are split, so x becomes 10 + 50 = 60.
    const Case cases[] = {
        {"<svg width='100' height='50'>", 100, 50, {10, 10}},
        {"<svg width='1in' height='72pt'>", 96, 96, {10, 10}},
        {"<svg width='25.4mm' height='2.54cm'>", 96, 96, {10, 10}},
        {"<svg viewBox='0 0 20 40'>", 20, 40, {10, 10}},
        {"<svg width='200' height='400' viewBox='0 0 20 40'>", 200, 400, {100, 100}},
        {"<svg width='100' height='100' viewBox='10 10 50 50'>", 100, 100, {0, 0}},
        {"<svg width='200' height='100' viewBox='0 0 100 100'>", 200, 100, {60, 10}}, // meet, centred
    };
    for (const Case& c : cases)
    {
        const auto d = readSvg("<path d='M10 10 L20 20'/>", c.open);
        EXPECT_NEAR(d.width, c.width, 1e-3f) << c.open;
        EXPECT_NEAR(d.height, c.height, 1e-3f) << c.open;
        ASSERT_EQ(d.shapes.size(), 1u) << c.open;
        EXPECT_NEAR(d.shapes[0].paths[0].points[0].x, c.mapped.x, 1e-3f) << c.open;
        EXPECT_NEAR(d.shapes[0].paths[0].points[0].y, c.mapped.y, 1e-3f) << c.open;
    }
}

// Pairs each text with the result of parse and the number of shapes that survive. Whether or not
// the read succeeds, the document must then meet the same rules, so a caller can draw what came
// before the damage.
TEST(HB_SvgReader, DamagedOrHostileTextGivesWhatCameBeforeAndAReason)
{
    // Entity b stands for ten copies of a, 100 characters in all. The text is expected to fail
    // without yielding a shape.
    const std::string bomb = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>"
                             "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]><svg>&b;</svg>";
    const std::string external = "<?xml version='1.0'?><!DOCTYPE svg SYSTEM 'file:///etc/passwd'><svg/>";
    struct Case
    {
        std::string text;
        bool ok;
        size_t shapes;
    };
    // Ends with its hundred groups still open.
    std::string deep = "<svg width='10' height='10'>";
    for (int i = 0; i < 100; ++i)
        deep += "<g>";
    std::string long_id(100, 'x');
    // Damage to the XML itself makes the read fail, while a bad value inside an attribute does
    // not: path data counts up to the point where it goes wrong. So 1e39, too large for a float,
    // still leaves the line before it and one shape, but data that breaks before its first segment
    // leaves none. An unknown element does not hide the path inside it.
    const Case cases[] = {
        {"", false, 0},
        {"<svg width='10' height='10'><path d='M0 0 L1 1'/><path d='M0 0 L", false, 1},
        {"<svg width='10' height='10'><path d='M0 0 L1 1'/></g></svg>", false, 1},
        {"not xml at all", false, 0},
        {bomb, false, 0},
        {external, false, 0},
        {deep, false, 0},
        {"<html/>", false, 0},
        {"<svg width='10' height='10'><unknown><path d='M0 0 L1 1'/></unknown><text>hi</text></svg>", true, 1},
        {"<svg width='10' height='10'><path d='M0 0 L1 1 L1e39 0 L5 5'/></svg>", true, 1},
        {"<svg width='10' height='10'><path d='M0 0 L nan 0'/></svg>", true, 0},
        {"<svg width='10' height='10'><path d='M0 0 X5 5'/><path d='L5 5'/></svg>", true, 0},
        {"<svg width='10' height='10'><path d='M0 0 L5 5 Z 7 7'/></svg>", true, 1}, // numbers after a close
        {"<svg width='10' height='10'><path d='M0 0 L5 5 ZL9 9'/></svg>", true, 1},
        {"<svg width='-10' height='0'><path d='M0 0 L1 1'/></svg>", true, 1},
        {"<svg width='1e30' height='nan'><path d='M0 0 L1 1'/></svg>", true, 1},
        {"<svg width='10' height='10'><path id='" + long_id + "' d='M0 0 L1 1'/></svg>", true, 1},
        {"<svg width='10' height='10'><rect width='5' height='5' fill='url(#missing)' stroke='#zzz'/></svg>", true, 1},
        {"<svg width='10' height='10'><path transform='rotate(' d='M0 0 L1 1'/></svg>", true, 1},
    };
    for (const Case& c : cases)
    {
        HB_Svg::Document d;
        std::string error;
        const bool ok = HB_Svg::parse(c.text.data(), c.text.size(), d, &error);
        EXPECT_EQ(ok, c.ok) << c.text.substr(0, 80);
        EXPECT_EQ(d.shapes.size(), c.shapes) << c.text.substr(0, 80);
        // A reason is demanded only on failure. It may be set on success too, as the test of the
        // stop budget shows.
        if (!ok)
        {
            EXPECT_FALSE(error.empty()) << c.text.substr(0, 80);
        }
        // Holds for the widths -10 and 1e30 and the height nan among the cases above as well.
        EXPECT_GE(d.width, 0.f);
        EXPECT_TRUE(std::isfinite(d.width) && std::isfinite(d.height));
        for (const auto& s : d.shapes)
        {
            // The case with an id of 100 characters must come out cut to this limit.
            EXPECT_LE(s.id.size(), 63u);
            for (const auto& p : s.paths)
            {
                // A start point and whole cubics, with at least one cubic: a lone move must not
                // leave a path behind.
                EXPECT_EQ(p.points.size() % 3, 1u);
                EXPECT_GE(p.points.size(), 4u);
                for (const vec2& v : p.points)
                    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
            }
        }
    }
}

TEST(HB_SvgReader, TensOfThousandsOfSegmentsAreReadInFull)
{
    std::string data = "M0 0";
    // The y steps alternate between -1 and 1, so the line returns to 0 after every pair while x
    // gains 1 each time. After 40000 segments the end must therefore lie at x = 40000, which a
    // float holds exactly.
    for (int i = 0; i < 40000; ++i)
        data += " l1 " + std::to_string(i % 2 ? 1 : -1);
    const auto d = readSvg("<path d='" + data + "'/>");
    ASSERT_EQ(d.shapes.size(), 1u);
    EXPECT_EQ(d.shapes[0].paths[0].points.size(), 1u + 3u * 40000u);
    EXPECT_NEAR(d.shapes[0].paths[0].points.back().x, 40000.f, 1e-2f);
}

// Every shape names the gradient twice, so 400 shapes ask for 800 copies of its stops. Once the
// budget of copies is spent, a shape gets a plain colour instead of a gradient. All stops share
// one grey, so the expected colour does not depend on which stop supplies it.
TEST(HB_SvgReader, ManyShapesOnALongGradientStayWithinTheStopBudget)
{
    std::string stops;
    for (int i = 0; i < HB_Svg::kMaxStops + 10; ++i)
        stops += "<stop offset='" + std::to_string(i / 300.0) + "' stop-color='#808080'/>";
    std::string shapes;
    for (int i = 0; i < 400; ++i)
        shapes += "<path fill='url(#long)' stroke='url(#long)' d='M0 0 L1 1'/>";
    bool ok = false;
    std::string error;
    const auto d = readSvg("<linearGradient id='long'>" + stops + "</linearGradient>" + shapes,
                           "<svg width='10' height='10'>", &ok, &error);
    ASSERT_EQ(d.shapes.size(), 400u);
    // Running out of the budget is reported in the error text but does not make the read fail.
    EXPECT_TRUE(ok);
    EXPECT_NE(error.find("too many gradient stops"), std::string::npos);
    size_t copies = 0;
    for (const auto& s : d.shapes)
        copies += s.fill.stops.size() + s.stroke.stops.size();
    EXPECT_LE(copies, HB_Svg::kMaxStopCopies);
    EXPECT_EQ(d.shapes.front().fill.stops.size(), static_cast<size_t>(HB_Svg::kMaxStops)) << "stops beyond the limit are dropped";
    EXPECT_EQ(d.shapes.back().fill.kind, HB_Svg::Paint::kColour);
    EXPECT_EQ(d.shapes.back().fill.colour & 0xffffffu, 0x808080u);
}
