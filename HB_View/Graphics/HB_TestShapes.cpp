/*
 * Draws two lab shapes from five points that the base class stores as percentages. Each
 * getPropertyDescriptors lets describePoints fill the coordinate entries first and appends its own
 * after them. Each draw picks a colour, logs the bounds and turns percentages into positions with
 * pointAt, so the geometry follows the rectangle it is given.
 */
#include "Graphics/HB_TestShapes.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Context.h"
#include "Drawing/HB_LineOutline.h"

#include <vector>

namespace
{

void logTestPainting(const char* what, const HB_Rect& r)
{
    HB_STD::debugPrint("%s: %f %f %f %f", what, static_cast<double>(r.x), static_cast<double>(r.y),
                       static_cast<double>(r.w), static_cast<double>(r.h));
}

} // namespace

HB_PointTestShape::HB_PointTestShape(HB_ViewMan* viewMan, int themeNumber, float width)
    : HB_Shape(viewMan, themeNumber), lineWidth(width)
{
    // The points start on the diagonal, from 0, 0 through 25, 25 to 100, 100, matching the
    // defaults given in describePoints.
    for (int i = 0; i < kNumPoints; ++i)
        coordinates[2 * i] = coordinates[2 * i + 1] = 25.f * static_cast<float>(i);
}

// Returns the number of entries written, which the callers use as the index of their first own
// entry; d needs room for both.
int HB_PointTestShape::describePoints(HB_View_Property::Descriptor* d)
{
    static constexpr const char* names[2 * kNumPoints] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "x5", "y5"};
    // The integer division gives x and y of a point the same default: i = 6 and i = 7 both yield
    // 75.
    for (int i = 0; i < 2 * kNumPoints; ++i)
        describe(d[i], names[i], &coordinates[i], 0.f, 100.f, 25.f * static_cast<float>(i / 2), 1.f);
    return 2 * kNumPoints;
}

vec2 HB_PointTestShape::pointAt(const HB_Rect& rect, int i) const
{
    // With rect.x = 10 and rect.w = 200, a coordinate of 25 lands at 10 + 50 = 60.
    return {rect.x + coordinates[2 * i] * rect.w * 0.01f, rect.y + coordinates[2 * i + 1] * rect.h * 0.01f};
}

int HB_MiterTest::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    const int n = describePoints(d);
    describe(d[n], "Line Width", &lineWidth, 1.f, 100.f, 10.f, 1.f);
    return n + 1;
}

void HB_MiterTest::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour*, float, float,
                        float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    HB_Colour* colour = alphaColours.use(colour1 ? colour1 : mColours[0]);
    if (!colour) return;
    logTestPainting("painting Miter Test", rect);
    context->setColour(colour);
    vec2 points[kNumPoints];
    for (int i = 0; i < kNumPoints; ++i)
        points[i] = pointAt(rect, i);
    LineOutlineSettings style;
    style.joinStyle = LineOutlineSettings::kJoinRound;
    style.miterLimit = 3.f;
    std::vector<vec2> polygon, edges;
    outlinePolyline(style, points, kNumPoints, polygon, false, lineWidth);
    bool nearOrigin = false;
    // The polygon is printed only when one of its points lies below 20 in both x and y, which
    // keeps other draws out of the log.
    for (const vec2& p : polygon)
        nearOrigin = nearOrigin || (p.x < 20.f && p.y < 20.f);
    if (nearOrigin)
        for (const vec2& p : polygon)
            HB_STD::debugPrint("%f %f", static_cast<double>(p.x), static_cast<double>(p.y));
    context->fillPath(polygon);
    context->setRGBA(1.f, 0.5f, 0.f, 1.f);
    // Outlines the finished polygon itself, one unit wide, and fills that after the polygon so the
    // orange edges stay on top.
    outlinePolyline(style, polygon.data(), static_cast<int>(polygon.size()), edges, true, 1.f);
    context->fillPath(edges);
}

int HB_RingTest::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    const int n = describePoints(d);
    describe(d[n], "Line Width", &lineWidth, 1.f, 100.f, 1.4f, 0.1f);
    describe(d[n + 1], "Radius", &radius, 1.f, 100.f, 1.f, 0.1f);
    return n + 2;
}

void HB_RingTest::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour*, float, float,
                       float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    HB_Colour* colour = alphaColours.use(colour1 ? colour1 : mColours[0]);
    if (!colour) return;
    logTestPainting("painting Ring Test", rect);
    context->setColour(colour);
    // Index 2 is the middle point, by default the centre of the bounds.
    context->strokeCircle(pointAt(rect, 2), radius, lineWidth);
}
