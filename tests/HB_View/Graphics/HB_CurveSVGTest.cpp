/*
 * Tests the exchange of spline curves with SVG text. Writing maps the unit square to the document,
 * with y turned over, and sorts segments and points into groups by selection; reading maps path
 * data back to points and handles. A round trip ties the two together. Writing also changes the
 * curve it is given, since it marks the selected segments in the point flags.
 */
#include "Graphics/HB_CurveSVG.h"

#include "Graphics/HB_View_SVG.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

UnoSpline::Array curveOfPoints(std::initializer_list<UnoSpline::Vec2> points)
{
    UnoSpline::Array curve;
    for (const auto& p : points)
    {
        UnoSpline::Point point;
        point.XY = p;
        curve.insertPoint(point, -1);
    }
    return curve;
}

// The d attribute of the path in the group with this id; empty when the group is missing.
std::string groupPathData(const std::string& svg, const std::string& id)
{
    // The search for the path starts at the group, so paths of earlier groups are passed over. A
    // missing group gives a marker text, which keeps it apart from a group whose path is empty.
    const size_t group = svg.find("<g id=\"" + id + "\">");
    if (group == std::string::npos) return "<none>";
    const size_t d = svg.find(" d=\"", group);
    return svg.substr(d + 4, svg.find('"', d + 4) - d - 4);
}

} // namespace

TEST(HB_CurveSVG, WritesStraightSegmentsAsLinesInTheDocumentsSpace)
{
    struct Case
    {
        float size, margin;
        const char* curve;
        const char* viewBox;
    };
    // SVG counts y downwards, so the curve's origin lands at the bottom left. With size 20 and
    // margin 2, 16 units remain for the curve: 0 maps to 2 and 1 maps to 18, and for y the other
    // way round.
    const Case cases[] = {{100, 0, "M0.00000,100.00000L100.00000,0.00000", "viewBox=\"0 0 100 100\""},
                          {20, 2, "M2.00000,18.00000L18.00000,2.00000", "viewBox=\"0 0 20 20\""}};
    for (const Case& c : cases)
    {
        auto curve = curveOfPoints({{0, 0}, {1, 1}});
        const std::string svg = UnoSpline::toSVG(curve, false, false, c.size, c.margin);
        EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0), 0u);
        EXPECT_EQ(groupPathData(svg, "Curve"), c.curve);
        EXPECT_EQ(groupPathData(svg, "Segments"), "") << "written, empty, with nothing selected";
        EXPECT_NE(svg.find(c.viewBox), std::string::npos);
        EXPECT_NE(svg.find("stroke=\"#00FF00\" stroke-width=\"0.50\""), std::string::npos);
        EXPECT_EQ(svg.find("<circle"), std::string::npos);
    }
    auto curved = curveOfPoints({{0, 0}, {1, 1}});
    // One moved handle is enough to turn the line into a cubic: 0.2, 0.4 becomes x 20 and y 100 -
    // 40 = 60. The other control point stays two thirds along the straight line.
    curved.points[0].OV = {0.2f, 0.4f};
    const std::string data = groupPathData(UnoSpline::toSVG(curved, false, false, 100, 0), "Curve");
    EXPECT_EQ(data.rfind("M0.00000,100.00000C20.00000,60.00000 66.66667,33.3333", 0), 0u) << data;
    EXPECT_EQ(data.substr(data.size() - 18), " 100.00000,0.00000") << data;
}

TEST(HB_CurveSVG, SelectedSegmentsGoToTheirOwnGroup)
{
    auto curve = curveOfPoints({{0, 0}, {0.2f, 0.2f}, {0.4f, 0.4f}, {0.6f, 0.6f}, {0.8f, 0.8f}, {1, 1}});
    for (int i : {2, 3, 4})
        curve.points[i].flags |= UnoSpline::kFlagSelected;
    const std::string svg = UnoSpline::toSVG(curve, false, true, 10, 0);
    // The curve's path breaks off at point 2 and starts again with a new M at point 4, because the
    // segments between them are written to the other group.
    EXPECT_EQ(groupPathData(svg, "Curve"), "M0.00000,10.00000L2.00000,8.00000L4.00000,6.00000M8.00000,2.00000L10.00000,0.00000");
    EXPECT_EQ(groupPathData(svg, "Segments"), "M4.00000,6.00000L6.00000,4.00000L8.00000,2.00000");
    // A segment belongs to its first point and counts as selected only when both ends are. Point 4
    // is selected but point 5 is not, so point 4 gets no segment flag.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ((curve.points[i].flags & UnoSpline::kFlagSegmentSelected) != 0, i == 2 || i == 3) << i;
    EXPECT_NE(svg.find("<g id=\"Points\">"), std::string::npos);
    EXPECT_NE(svg.find("<g id=\"Selected\">\n\t<circle cx=\"4.00000\" cy=\"6.00000\" r=\"0.5\" stroke=\"none\" fill=\"#FF8800\" />"),
              std::string::npos);

    for (auto& p : curve.points)
        p.flags |= UnoSpline::kFlagSelected;
    // The second argument leaves out empty groups. With the whole selection on, no segment remains
    // for Curve and no circle for Points, whereas the first test gets an empty Segments group
    // without it.
    const std::string compact = UnoSpline::toSVG(curve, true, true, 10, 0);
    EXPECT_EQ(compact.find("<g id=\"Curve\">"), std::string::npos);
    EXPECT_EQ(compact.find("<g id=\"Points\">"), std::string::npos);
    EXPECT_NE(compact.find("<g id=\"Segments\">"), std::string::npos);
}

TEST(HB_CurveSVG, NormalisesControlsToTheirSegmentsBox)
{
    struct Case
    {
        float in[8];
        bool clamp;
        float c1x, c1y, c2x, c2y;
    };
    // The eight numbers are x, y pairs: start, two controls, end. In the first row the box is 10
    // by 10, so the control heights 20 and -5 become 2 and -0.5, and clamping makes them 1 and 0.
    // A box without width or height has nothing to divide by, hence the fixed 0.5.
    const Case cases[] = {
        {{0, 0, 5, 20, 5, -5, 10, 10}, true, 0.5f, 1.f, 0.5f, 0.f},
        {{0, 0, 5, 20, 5, -5, 10, 10}, false, 0.5f, 2.f, 0.5f, -0.5f},
        {{3, 0, 7, 2, -4, 8, 3, 10}, false, 0.5f, 0.2f, 0.5f, 0.8f}, // vertical: x fractions 0.5
        {{0, 4, 2, 9, 8, 1, 10, 4}, false, 0.2f, 0.5f, 0.8f, 0.5f},  // horizontal: y fractions 0.5
    };
    for (const Case& c : cases)
    {
        float s[8];
        // The function works in place, so it gets a copy and the input stays for comparing the end
        // points, which must not change.
        std::copy(std::begin(c.in), std::end(c.in), s);
        normalizeRectToBounds(s, c.clamp);
        EXPECT_FLOAT_EQ(s[2], c.c1x);
        EXPECT_FLOAT_EQ(s[3], c.c1y);
        EXPECT_FLOAT_EQ(s[4], c.c2x);
        EXPECT_FLOAT_EQ(s[5], c.c2y);
        EXPECT_FLOAT_EQ(s[0], c.in[0]);
        EXPECT_FLOAT_EQ(s[7], c.in[7]);
    }
}

TEST(HB_CurveSVG, ReadsDocumentsIntoCurvePoints)
{
    const auto curve = UnoSpline::fromSVGText(
        "<svg width='100' height='100'><path d='M50 25 L100 0'/><path d='M0 100 L50 25'/></svg>");
    // The right half comes first in the document, yet the points are ordered by x. The two at x 50
    // are both kept, and y 25 of 100 reads as 1 - 0.25 = 0.75.
    ASSERT_EQ(curve.pointCount(), 4);
    EXPECT_FLOAT_EQ(curve.points[0].XY.x, 0.f);
    EXPECT_FLOAT_EQ(curve.points[0].XY.y, 0.f);
    EXPECT_FLOAT_EQ(curve.points[1].XY.x, 0.5f);
    EXPECT_FLOAT_EQ(curve.points[1].XY.y, 0.75f);
    EXPECT_FLOAT_EQ(curve.points[3].XY.x, 1.f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curve.points[i].index, i);
    // no height to map with, or nothing readable: no points
    for (const char* text : {"<svg width='100' height='0'><path d='M0 0 L1 1'/></svg>", "<svg", ""})
        EXPECT_EQ(UnoSpline::fromSVGText(text).pointCount(), 0) << text;
}

TEST(HB_CurveSVG, WrittenDocumentsReadBackToTheSamePoints)
{
    auto curve = curveOfPoints({{0, 0.1f}, {0.25f, 0.9f}, {0.5f, 0.3f}, {0.8f, 0.75f}, {1, 0.2f}});
    curve.points[1].OV = {0.2f, 0.7f};
    curve.points[2].IV = {0.9f, 0.1f};
    curve.points[3].OV = {0.4f, 0.4f};
    // toSVG writes flags into its argument, so it works on a copy.
    auto written = curve;
    const auto back = UnoSpline::fromSVGText(UnoSpline::toSVG(written, false, false, 100, 0));
    ASSERT_EQ(back.pointCount(), curve.pointCount());
    for (int i = 0; i < curve.pointCount(); ++i)
    {
        EXPECT_NEAR(back.points[i].XY.x, curve.points[i].XY.x, 1e-5f) << i;
        EXPECT_NEAR(back.points[i].XY.y, curve.points[i].XY.y, 1e-5f) << i;
        // The last point has no outgoing segment and the first no incoming one, so those handles
        // are not in the document and cannot be compared.
        if (i + 1 < curve.pointCount())
        {
            EXPECT_NEAR(back.points[i].OV.x, curve.points[i].OV.x, 1e-4f) << i;
            EXPECT_NEAR(back.points[i].OV.y, curve.points[i].OV.y, 1e-4f) << i;
        }
        if (i > 0)
        {
            EXPECT_NEAR(back.points[i].IV.x, curve.points[i].IV.x, 1e-4f) << i;
            EXPECT_NEAR(back.points[i].IV.y, curve.points[i].IV.y, 1e-4f) << i;
        }
    }
}

TEST(HB_CurveSVG, EndOfPathMarkersAreSkipped)
{
    // Has to exist before the call, so that the message falls within the capture.
    LogCapture log;
    UnoSpline::Array curve;
    // The list is a start point followed by groups of two controls and an end. The marker ends the
    // first segment and also begins the second, so both are broken and only 5, 5 is left to add.
    UnoSpline::appendSVGPath(curve, {{0, 0}, {1, 1}, {2, 2}, END_OF_PATH, {0, 0}, {0, 0}, {5, 5}});
    EXPECT_TRUE(log.contains("got an end of path, ignoring"));
    EXPECT_EQ(curve.pointCount(), 1) << "only the final point of a path of two broken segments";
}
