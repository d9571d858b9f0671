/*
 * Turns the two ends of a wire into a curve and paints that curve in the chosen look.
 * computeWirePath fills the caller's point array, and paintWireInStyle then picks the way to
 * paint: plain strokes, a tube made of parallel strokes, or filled outlines. The outline way,
 * paintWireUsingFillPath, can also run a WireShader that lights each pixel by its distance from
 * the path. Coordinates grow downwards, so the upper end of a wire is the one with the smaller y.
 */
#include "Controls/Racks/HB_WirePainting.h"

#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace HB_Wires
{

namespace
{

constexpr float kPi = 3.14159265358979f;
const vec2 kLight{500.f, 1240.f};

// Mixes alpha along with the colour; t = 0 gives inner and t = 1 gives edge.
WireColour blend(WireColour inner, WireColour edge, float t)
{
    return {inner.r + (edge.r - inner.r) * t, inner.g + (edge.g - inner.g) * t, inner.b + (edge.b - inner.b) * t,
            inner.a + (edge.a - inner.a) * t};
}

void setPaint(HB_Context* context, WireColour c)
{
    context->setRGBA(c.r, c.g, c.b, c.a);
}

// Unit normal of the direction d, scaled to half.
vec2 normalOf(vec2 d, float half)
{
    const float l = length(d);
    // Two coinciding points have no direction. The zero normal narrows the tube to a point there
    // instead of dividing by zero.
    return l > 0.f ? vec2{-d.y / l * half, d.x / l * half} : vec2{0.f, 0.f};
}

// Paints the points first to last as parallel lanes one unit apart, shaded from the edge colour
// outside to the wire colour in the middle. Needs last > first, because the direction at either
// end is taken from the neighbouring point.
void paintTube(HB_Context* context, const vec2* points, int count, int first, int last, WireColour wire,
               WireColour edge, int strokes, float lineWidth)
{
    const float half = static_cast<float>(strokes) / 2.f;
    // Gives the middle of lane k as a share of the full width. With 9 strokes lane 0 lies at 0.056
    // and is 89 percent edge colour, while lane 4 lies at 0.5 and is pure wire colour.
    const auto fraction = [strokes](int k) { return (static_cast<float>(k) + 0.5f) / static_cast<float>(strokes); };
    const auto colourOf = [&](int k) { return blend(wire, edge, std::fabs(2.f * fraction(k) - 1.f)); };
    const auto rings = [&](vec2 centre)
    {
        for (int k = 0; k < strokes; ++k)
        {
            setPaint(context, colourOf(k));
            context->strokeCircle(centre, half * fraction(k), lineWidth);
        }
    };
    // Rings are drawn only at the true ends of the wire, not where the visible range cuts it. With
    // 9 strokes their radii run from 0.25 to 4.25.
    if (first == 0) rings(points[0]);
    if (last == count - 1) rings(points[count - 1]);
    // Holds the left and right border of the tube at each point. Neighbouring segments share these
    // pairs, so the lanes stay joined at the bends.
    std::vector<std::array<vec2, 2>> edges;
    for (int i = first; i <= last; ++i)
    {
        vec2 direction;
        if (i == first)
            direction = (points[first + 1] - points[first]) * 2.f;
        else if (i == last)
            direction = (points[last] - points[last - 1]) * 2.f;
        else
            direction = points[i + 1] - points[i - 1];
        const vec2 n = normalOf(direction, half);
        edges.push_back({points[i] - n, points[i] + n});
    }
    for (int k = 0; k < strokes; ++k)
    {
        const float f = fraction(k);
        setPaint(context, colourOf(k));
        for (size_t s = 0; s + 1 < edges.size(); ++s)
        {
            const vec2 from = edges[s][0] + (edges[s][1] - edges[s][0]) * f;
            const vec2 to = edges[s + 1][0] + (edges[s + 1][1] - edges[s + 1][0]) * f;
            context->drawLine(from, to, lineWidth);
        }
    }
}

// The closed outline of the path at halfWidth, moved by offset; empty when it needs too many points.
std::vector<vec2> outlineOf(const vec2* points, int count, float halfWidth, vec2 offset)
{
    std::vector<vec2> outline(static_cast<size_t>(kMaxOutlinePoints));
    // Goes in as the room available and comes back as the number of points written, to which the
    // vector is then cut.
    unsigned capacity = kMaxOutlinePoints;
    outlinePath(points, count, outline.data(), &capacity, halfWidth);
    outline.resize(capacity);
    for (vec2& p : outline)
        p = p + offset;
    return outline;
}

} // namespace

// An unknown style gets the full width of 9. The 7 and 9 match the stroke counts paintWireInStyle
// gives to paintTube.
float styleWidth(int32_t style)
{
    switch (style)
    {
    case kStyleSlim: return 7.f;
    case kStyleLine:
    case kStyleNatural: return 3.f;
    case kStyleHair: return 1.f;
    default: return 9.f;
    }
}

// Values not listed here, kSolid among them, count as opaque.
float transparencyAlpha(int32_t transparency)
{
    switch (transparency)
    {
    case kSeeThru: return 0.5f;
    case kXRay: return 0.35f;
    case kGhosted: return 0.2f;
    default: return 1.f;
    }
}

int wirePathSteps(vec2 from, vec2 to)
{
    // One step per 10 units of distance: 300 units ask for 30 steps, while 100 units ask for 10
    // and are raised to 16. The upper limit keeps the result within an output's path array.
    return std::clamp(static_cast<int>(0.1f * length(to - from)), 16, kMaxOutputPathPoints);
}

// Builds a quadratic curve that hangs between the two ends and returns the number of points left
// after optimizePath. The points run from the upper end to the lower one, whichever of them is
// from. The capacity must be at least 2, since t divides by n - 1.
int computeWirePath(vec2 from, vec2 to, vec2* points, int capacity)
{
    const vec2 upper = from.y <= to.y ? from : to;
    const vec2 lower = from.y <= to.y ? to : from;
    const float distance = length(to - from);
    const int n = std::min(wirePathSteps(from, to), capacity);
    // The control point lies midway in x and below the lower end by at most kSag. The second limit
    // keeps short wires from sagging too far: for ends at (0, 0) and (30, 40) it is never lower
    // than y = 50.
    const vec2 control{(upper.x + lower.x) / 2.f, std::min(lower.y + kSag, upper.y + distance)};
    for (int i = 0; i < n; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(n - 1);
        // A vertical wire is drawn straight, since a control point below the lower end would make
        // it overshoot and double back.
        if (upper.x == lower.x)
            points[i] = upper + (lower - upper) * t;
        else
            points[i] = upper * ((1.f - t) * (1.f - t)) + control * (2.f * t * (1.f - t)) + lower * (t * t);
    }
    return optimizePath(points, n, 0.5f, 0.2f);
}

// Finds the points to paint for an area, with one extra point on each side where there is one, so
// that directions at the cut are right. If segments 3 and 4 of a ten-point path are hit, the range
// is 2 to 6. A wire that leaves the area and comes back still gives one range, gap included. The
// results are usable only when it returns true.
bool findVisibleWireRange(const HB_Rect& area, const vec2* points, int count, int& first, int& last)
{
    if (!points || count < 2) return false;
    // The 20 units make room for the width of the wire, as the test below looks only at its centre
    // line.
    const HB_Rect grown{area.x - 20.f, area.y - 20.f, area.w + 40.f, area.h + 40.f};
    first = -1;
    for (int i = 0; i + 1 < count; ++i)
    {
        const float x0 = std::min(points[i].x, points[i + 1].x), x1 = std::max(points[i].x, points[i + 1].x);
        const float y0 = std::min(points[i].y, points[i + 1].y), y1 = std::max(points[i].y, points[i + 1].y);
        // Compares boxes, so a slanted segment that merely passes near a corner may be kept. That
        // costs a little painting but loses nothing.
        if (x1 < grown.x || x0 > grown.x + grown.w || y1 < grown.y || y0 > grown.y + grown.h) continue;
        if (first < 0) first = i > 0 ? i - 1 : i;
        last = i + 1 < count - 1 ? i + 2 : i + 1;
    }
    return first >= 0;
}

// Rounds outwards to whole units before adding the margin. For x from 1.5 to 4.2 and a margin of 8
// the result starts at -7 and is 4 + 16 = 20 wide. No points give an empty rectangle.
HB_Rect pathBounds(const vec2* points, int count, float margin)
{
    if (!points || count <= 0) return {};
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (int i = 1; i < count; ++i)
    {
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    const float x = std::floor(x0), y = std::floor(y0);
    return {x - margin, y - margin, std::ceil(x1 - x) + 2.f * margin, std::ceil(y1 - y) + 2.f * margin};
}

void paintWireInStyle(HB_Context* context, const HB_Rect& area, const vec2* points, int count, WireColour colour,
                      WireLook look)
{
    int first = 0, last = 0;
    if (!context || !findVisibleWireRange(area, points, count, first, last)) return;
    // The range matters only to paintTube; the other styles paint the whole path. When it is this
    // short the tube is painted whole too, end rings included.
    if (last - first <= 4)
    {
        first = 0;
        last = count - 1;
    }
    if (look.style == kStyleNatural)
    {
        paintWireUsingFillPath(context, points, count, colour, false, 3.f, look.transparency);
        return;
    }
    WireColour edge{0.f, 0.f, 0.f, 1.f};
    WireColour wire = colour;
    float tubeWidth = 2.f;
    if (look.transparency != kSolid)
    {
        // A see-through look replaces the alpha of the wire colour rather than scaling it. Strokes
        // lie one unit apart, so they are narrowed to 1 here; at a width of 2 they would overlap
        // and show darker bands.
        edge.a = wire.a = transparencyAlpha(look.transparency);
        tubeWidth = 1.f;
    }
    if (look.style == kStyleLine || look.style == kStyleHair)
    {
        // The root lifts the alpha so that a line one unit wide stays visible: 0.2 becomes about
        // 0.45.
        if (look.style == kStyleHair) wire.a = std::sqrt(wire.a);
        setPaint(context, wire);
        context->strokePath(points, count, false, styleWidth(look.style));
        return;
    }
    paintTube(context, points, count, first, last, wire, edge, look.style == kStyleSlim ? 7 : 9, tubeWidth);
}

// The outlines reach 0.94 of width to each side of the path, so a width of 3 paints a body about
// 5.6 across. Opacity comes from transparency alone; the alpha of colour is not used.
void paintWireUsingFillPath(HB_Context* context, const vec2* points, int count, WireColour colour, bool shaded,
                            float width, int32_t transparency)
{
    if (count <= 1)
    {
        HB_STD::debugPrint("paintWireUsingFillPath with just %d points", count);
        return;
    }
    const float alpha = transparencyAlpha(transparency);
    std::vector<vec2> outline = outlineOf(points, count, 0.94f * width, {0.f, 0.f});
    if (outline.empty()) return;
    if (shaded)
    {
        context->setRGBA(colour.r, colour.g, colour.b, alpha);
        // The shader gets the same half width as the outline, so its darkest value falls on the
        // border of the filled shape.
        WireShader shader(points, count, 0.94f * width);
        context->fillPath(outline.data(), static_cast<int>(outline.size()), &shader);
        return;
    }
    // Without the shader, three layers imitate a round wire, and their order matters. A dark body
    // comes first, then a narrower bright core moved up and left, then a thin, nearly black rim. A
    // core or rim without an outline is left out.
    context->setRGBA(0.4f * colour.r, 0.4f * colour.g, 0.4f * colour.b, alpha);
    context->fillPath(outline.data(), static_cast<int>(outline.size()), nullptr);
    std::vector<vec2> inner = outlineOf(points, count, 0.4f * width, {-0.5f, -0.5f});
    context->setRGBA(0.8f * colour.r, 0.8f * colour.g, 0.8f * colour.b, alpha);
    if (!inner.empty()) context->fillPath(inner.data(), static_cast<int>(inner.size()), nullptr);
    std::vector<vec2> rim = outlineOf(points, count, 0.9f * width, {0.2f, 0.f});
    context->setRGBA(0.08f * colour.r, 0.08f * colour.g, 0.08f * colour.b, 0.8f * alpha);
    if (!rim.empty()) context->strokePath(rim.data(), static_cast<int>(rim.size()), true, 0.13f * width);
}

// Computes the colour of one pixel from its distance to the path and its angle to a fixed light at
// kLight. The incoming colour is scaled by the brightness, and its alpha is kept.
void WireShader::shade(const vec2& position, HB_Colour& colour)
{
    vec2 segments[2][2];
    int numSegments = 0;
    float d = std::numeric_limits<float>::max();
    vec2 v{0.f, 0.f};
    if (mCount > 0) findNearestPathSegments(position, mPoints, mCount, segments, &numSegments);
    // Keeps the vector to the closer of the segments found. With no segment d stays huge, and the
    // pixel is treated as lying on the border.
    for (int s = 0; s < numSegments; ++s)
    {
        vec2 toPoint;
        vectorToSegment(position, segments[s][0], segments[s][1], &toPoint);
        if (const float l = length(toPoint); l < d)
        {
            d = l;
            v = toPoint;
        }
    }
    vec2 light = position - kLight;
    if (const float l = length(light); l > 0.f) light = light * (1.f / l);
    const vec2 normal = v.x + v.y == 0.f ? light : v * (1.f / std::max(length(v), 1e-9f));
    // Half the sum of two unit vectors: 1 when they point the same way, 0 when they are opposed.
    const float h = length((normal + light) * 0.5f);
    // 1 on the centre line, falling to 0 at the half width and beyond, which must not be zero.
    const float l = std::clamp(1.f - std::min(d, mHalfWidth) / mHalfWidth, 0.f, 1.f);
    const float c = std::max(0.f, std::cos(kPi * (1.f - h) * (1.f - l)));
    const float p = std::pow(c, 6.f);
    const float spec = h * h * h * std::pow(p, 6.f);
    const float s = std::sin(l * kPi / 2.f);
    // On the centre line p and s are both 1, which gives 0.05 + 0.7 * 0.95 = 0.715. The 0.05 keeps
    // the border from turning fully black.
    const float brightness = 0.05f + std::min(0.95f, (0.35f * p + 0.35f * s) * 0.95f);
    // The highlight is added equally to red, green and blue, so it shifts towards white. It is at
    // most 0.072, and the sums below are capped at 1.
    const float highlight = spec >= 0.45f ? 0.4f * spec * 0.18f : 0.f;
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    colour.getRGBA(&r, &g, &b, &a);
    colour.setRGBA(std::min(1.f, r * brightness + highlight), std::min(1.f, g * brightness + highlight),
                   std::min(1.f, b * brightness + highlight), a);
}

// The graphic and both colours are optional, and a null one is skipped.
void paintPlug(HB_Context* context, const HB_Rect& bounds, HB_Graphic* plug, HB_Colour* ring, HB_Colour* inner)
{
    if (plug) plug->draw(context, bounds, nullptr, nullptr, 1.f, 0.f, 1.f);
    if (ring)
    {
        context->setColour(ring);
        context->fillRect(bounds);
    }
    if (inner)
    {
        context->setColour(inner);
        // The half-unit inset keeps the one-unit line inside the bounds: on a plug 20 wide it runs
        // at 0.5 and 19.5, covering 0 to 1 and 19 to 20.
        context->strokeRect({bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1.f, bounds.h - 1.f}, 1.f);
    }
}

} // namespace HB_Wires
