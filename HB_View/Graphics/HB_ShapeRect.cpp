/*
 * Draws filled and stroked rectangles with rounded corners, with a caption band or with slanted
 * sides. Each draw() picks its colours from the arguments or the slots, passes them through
 * HB_ShapeAlpha, turns the parameters into pixels for the given bounds and hands a rectangle or a
 * point list to the context. In the two bordered kinds borderAndRadius() has to run before any
 * geometry is built, because its caps stop the insets from turning the rectangle inside out. The
 * captioned kind extends the rounded one and reuses its first two parameters, its property lines
 * and its pixel conversion. Fills are painted before lines, so the border covers their edges.
 */
#include "Graphics/HB_ShapeRect.h"

#include "Core/Format/HB_STD_Format.h"
#include "Core/Log/HB_STD_Log.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

HB_Rect insetRect(const HB_Rect& r, float by)
{
    // Both sides move, so the size shrinks by twice the inset: 40 wide inset by 2.5 is 35 wide. An
    // inset above half the size would give a negative width or height.
    return {r.x + by, r.y + by, r.w - 2.f * by, r.h - 2.f * by};
}

float readRectValue(const char* text)
{
    // Starting from 0 makes text without a number read as 0. The result is not clamped, so a
    // script can set values that adjustParameter() would not reach.
    float v = 0.f;
    SScanf(text, "%f", &v);
    return v;
}

void logPainting(const char* what, const HB_Rect& r)
{
    HB_STD::debugPrint("%s: %f %f %f %f", what, static_cast<double>(r.x), static_cast<double>(r.y),
                       static_cast<double>(r.w), static_cast<double>(r.h));
}

} // namespace

int makeRoundRectPath(vec2* points, const HB_Rect& rect, int capacity, float r)
{
    const float x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    if (!points || capacity < 4) return 0;
    // Written as a negated comparison so that a radius that is not a number also ends here, with
    // the four plain corners.
    if (!(r >= 2.f))
    {
        points[0] = {x, y};
        points[1] = {x, y + h};
        points[2] = {x + w, y + h};
        points[3] = {x + w, y};
        return 4;
    }
    // About one point per pixel of radius. The radius is capped before the cast because a huge
    // float does not fit an int, and n is at least 2 because the step divides by n - 1. With
    // radius 10 and capacity 256, n is min(10, 63) = 10, giving 40 points 10 degrees apart.
    const int n = std::max(2, std::min(static_cast<int>(std::min(r, 1e6f)), capacity / 4 - 1));
    const float step = (kSinglePi / 2.f) / static_cast<float>(n - 1);
    for (int j = 0; j < n; ++j)
    {
        // One sine and cosine pair serves all four corners, each a quarter turn on from the last:
        // top left from the left edge up, top right, bottom right, bottom left. The straight sides
        // need no points of their own, since they join the end of one corner to the start of the
        // next.
        const float c = std::cos(static_cast<float>(j) * step), s = std::sin(static_cast<float>(j) * step);
        points[j] = {x + r - r * c, y + r - r * s};
        points[n + j] = {x + w - r + r * s, y + r - r * c};
        points[2 * n + j] = {x + w - r + r * c, y + h - r + r * s};
        points[3 * n + j] = {x + r - r * s, y + h - r + r * c};
    }
    return 4 * n;
}

// Rounded rectangle ---------------------------------------------------------------------------

HB_RoundRect::HB_RoundRect(HB_ViewMan* viewMan, int themeNumber) : HB_Shape(viewMan, themeNumber)
{
    setNumberedName("Rounded Rect");
}

const char* HB_RoundRect::getParameterName(int i)
{
    static constexpr const char* names[] = {"border", "radius"};
    return i == 0 || i == 1 ? names[i] : "huh?";
}

// Deltas count in hundredths: a delta of 5 adds 0.05, which is 5 pixels of radius or 1.25 pixels
// of border. An unknown index changes nothing and is shown as "huh?" with 0.
void HB_RoundRect::adjustParameter(int i, float delta)
{
    float* fields[] = {&border, &radius};
    if (i == 0 || i == 1) *fields[i] = std::clamp(*fields[i] + delta * 0.01f, 0.f, 1.f);
    showFixedParameter(getParameterName(i), i == 0 || i == 1 ? *fields[i] : 0.f);
}

void HB_RoundRect::outputProperties(FILE* file)
{
    if (!file) return;
    HB_Shape::outputProperties(file);
    // These keys must match the ones setProperty() compares. Values are written with two decimals,
    // which is also the step of a delta of 1, so finer script values are rounded on saving.
    writeValueLine(file, "border", 0, border);
    writeValueLine(file, "radius", 0, radius);
}

void HB_RoundRect::setProperty(const char* name, int id, const char* value)
{
    HB_Shape::setProperty(name, id, value);
    if (!name || !value) return;
    if (std::strcmp(name, "border") == 0) border = readRectValue(value);
    if (std::strcmp(name, "radius") == 0) radius = readRectValue(value);
}

void HB_RoundRect::borderAndRadius(const HB_Rect& rect, float* b, float* r) const
{
    *b = border * 25.f;
    *r = radius * 100.f;
    // The second test sees the result of the first, so each value ends at the smaller of the two
    // halves. For a 40 x 12 rectangle with both parameters at 0.1, the border stays 2.5 and the
    // radius drops from 10 to 6.
    for (float* v : {b, r})
    {
        if (rect.h < 2.f * *v) *v = rect.h / 2.f;
        if (rect.w < 2.f * *v) *v = rect.w / 2.f;
    }
}

void HB_RoundRect::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float,
                        float, float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    HB_Colour* fill = alphaColours.use(colour1 ? colour1 : mColours[0]);
    HB_Colour* line = alphaColours.use(colour2 ? colour2 : mColours[1]);
    float b = 0.f, r = 0.f;
    borderAndRadius(rect, &b, &r);
    // A radius under one pixel takes the plain rectangle calls. There the fill starts inside the
    // border, at b, while the line runs b / 2 in, so a line centred on its path covers 0 to b and
    // the two do not overlap.
    if (std::trunc(r) == 0.f)
    {
        if (fill)
        {
            context->setColour(fill);
            context->fillRect(insetRect(rect, b));
        }
        if (line)
        {
            context->setColour(line);
            context->strokeRect(insetRect(rect, b / 2.f), b);
        }
        return;
    }
    vec2 points[kOutlineCapacity];
    // The path is the middle of the border line, so its radius is smaller by half the border to
    // keep the outer edge at r. Radius 10 with border 2.5 gives a path radius of 8.75 and 8 points
    // per corner.
    const int n = makeRoundRectPath(points, insetRect(rect, b / 2.f), kOutlineCapacity, r - b / 2.f);
    if (fill)
    {
        context->setColour(fill);
        context->fillPath(points, n, nullptr);
    }
    if (line)
    {
        context->setColour(line);
        context->strokePath(points, n, true, b);
    }
}

// Captioned rectangle -------------------------------------------------------------------------

HB_CaptionRect::HB_CaptionRect(HB_ViewMan* viewMan, int themeNumber) : HB_RoundRect(viewMan, themeNumber)
{
    setNumberedName("Captioned Rect");
}

const char* HB_CaptionRect::getParameterName(int i)
{
    return i == 2 ? "caption" : HB_RoundRect::getParameterName(i);
}

void HB_CaptionRect::adjustParameter(int i, float delta)
{
    // Index 2 follows the two inherited parameters. Unlike those, the caption takes the delta
    // unscaled, in pixels, and stays within 5 to 100.
    if (i != 2) return HB_RoundRect::adjustParameter(i, delta);
    caption = std::clamp(caption + delta, 5.f, 100.f);
    showFixedParameter("caption", caption);
}

void HB_CaptionRect::outputProperties(FILE* file)
{
    if (!file) return;
    HB_RoundRect::outputProperties(file);
    writeValueLine(file, "caption", 0, caption);
}

void HB_CaptionRect::setProperty(const char* name, int id, const char* value)
{
    HB_RoundRect::setProperty(name, id, value);
    if (name && value && std::strcmp(name, "caption") == 0) caption = readRectValue(value);
}

void HB_CaptionRect::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour* colour2, float,
                          float, float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    // The body shares its colour source with the rounded rectangle's fill, but the second colour
    // paints the band here, not the border. The border has slots 2 and 3 to itself.
    HB_Colour* body = alphaColours.use(colour1 ? colour1 : mColours[0]);
    HB_Colour* band = alphaColours.use(colour2 ? colour2 : mColours[1]);
    HB_Colour* upperLine = alphaColours.use(mColours[2]);
    HB_Colour* lowerLine = alphaColours.use(mColours[3]);
    float b = 0.f, r = 0.f;
    borderAndRadius(rect, &b, &r);
    const auto fillWith = [&](HB_Colour* colour, std::vector<vec2>& points)
    {
        if (!colour || points.size() < 3) return;
        context->setColour(colour);
        context->fillPath(points);
    };
    const auto strokeWith = [&](HB_Colour* colour, std::vector<vec2> points, bool closed)
    {
        if (!colour) return;
        context->setColour(colour);
        context->strokePath(points.data(), static_cast<int>(points.size()), closed, b);
    };
    std::vector<vec2> outline(kOutlineCapacity);
    const HB_Rect lineRect = insetRect(rect, b / 2.f);
    const bool rounded = std::trunc(r) != 0.f;
    if (rounded)
    {
        const float rr = r - b / 2.f;
        outline.resize(static_cast<size_t>(makeRoundRectPath(outline.data(), lineRect, kOutlineCapacity, rr)));
        const size_t half = outline.size() / 2;
        // The caption height counts from the top of the line path, so the corner radius is taken
        // off: caption 12 with radius 8.75 leaves 3.25, and the split lies 12 below the top. At
        // least 1 pixel remains, so a radius of 20 moves the split down to 21.
        const float bandHeight = std::max(1.f, std::min(caption - rr, lineRect.h - rr));
        const float split = lineRect.y + rr + bandHeight;
        std::vector<vec2> top(outline.begin(), outline.begin() + static_cast<long>(half));
        top.push_back({lineRect.x + lineRect.w, split});
        top.push_back({lineRect.x, split});
        std::vector<vec2> bottom{{lineRect.x + lineRect.w, split}};
        bottom.insert(bottom.end(), outline.begin() + static_cast<long>(half), outline.end());
        bottom.push_back({lineRect.x, split});
        fillWith(band, top);
        fillWith(body, bottom);
    }
    else
    {
        // With sharp corners the band is measured from inside the border, and the body gets what
        // is left. An inner height of 10 with caption 12 gives a band of 10 and no body.
        const HB_Rect inner = insetRect(rect, b);
        const float bandHeight = std::min(inner.h, caption);
        if (band && bandHeight > 0.f)
        {
            context->setColour(band);
            context->fillRect({inner.x, inner.y, inner.w, bandHeight});
        }
        if (body && inner.h - bandHeight > 0.f)
        {
            context->setColour(body);
            context->fillRect({inner.x, inner.y + bandHeight, inner.w, inner.h - bandHeight});
        }
        outline = {{lineRect.x, lineRect.y + lineRect.h}, // corners from the bottom left, clockwise
                   {lineRect.x, lineRect.y},
                   {lineRect.x + lineRect.w, lineRect.y},
                   {lineRect.x + lineRect.w, lineRect.y + lineRect.h}};
    }
    // Without a colour in slot 3 the border is one closed line in slot 2's colour, or no line when
    // that is empty too.
    if (!lowerLine) return strokeWith(upperLine, outline, true);
    // two halves: the upper-left one in slot 2, the lower-right one in slot 3
    const size_t n = outline.size();
    if (rounded)
    {
        // Each corner holds n / 4 points and the bottom left is the fourth. With 40 points the
        // start is 30 + 5 = 35, and after the rotation index 20 is old point 15, half-way through
        // the top right corner. The sharp outline already starts at the bottom left, so it needs
        // no rotation.
        const size_t start = 3 * (n / 4) + n / 8; // half-way through the bottom-left corner
        std::rotate(outline.begin(), outline.begin() + static_cast<long>(start), outline.end());
    }
    // Repeating the first point closes the loop. It has to happen before the iterator is taken,
    // because push_back may move the storage. Both halves contain the middle point, so the two
    // lines meet at both ends.
    outline.push_back(outline.front());
    const auto middle = outline.begin() + static_cast<long>(n / 2);
    strokeWith(upperLine, std::vector<vec2>(outline.begin(), middle + 1), false);
    strokeWith(lowerLine, std::vector<vec2>(middle, outline.end()), false);
}

// Hexagon rectangle ---------------------------------------------------------------------------

int HB_ShapeHexaRect::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    describe(d[0], "hexOut", &hexOut, 0.f, 50.f, 0.f, 1.f);
    return 1;
}

int HB_ShapeHexaRect::buildOutline(vec2* p, const HB_Rect& bounds, int capacity, float)
{
    if (!p || capacity < kOutlinePoints) return 0;
    const float x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    const float d = w * hexOut / 100.f;
    constexpr float kSlantX = 0.5f, kSlantY = 0.866f; // 60 degrees below the horizontal
    // The side vertex lies where a slanted edge from the top corner reaches half height, about
    // 0.289 h further out. With w 200, h 100 and hexOut 20, d is 40 and the vertex is 11.1 inside
    // the left edge, so a hexagon fits. With hexOut 10 it would lie 8.9 outside.
    const float vx = x + d - kSlantX * (h / 2.f) / kSlantY;
    if (vx >= x)
    {
        const float rightX = x + w - (vx - x);
        const vec2 hexagon[] = {{x + d, y}, {x + w - d, y}, {rightX, y + h / 2.f}, {x + w - d, y + h}, {x + d, y + h},
                                {vx, y + h / 2.f}};
        std::copy(std::begin(hexagon), std::end(hexagon), p);
        // The first point is repeated after the last but not counted in the result, hence an array
        // larger than the count.
        p[6] = p[0];
        return 6;
    }
    // the slanted sides leave the bounds: cut them at the left and right edges
    const float drop = kSlantY * d / kSlantX;
    const vec2 octagon[] = {{x + d, y},        {x + w - d, y}, {x + w, y + drop}, {x + w, y + h - drop},
                            {x + w - d, y + h}, {x + d, y + h}, {x, y + h - drop}, {x, y + drop}};
    std::copy(std::begin(octagon), std::end(octagon), p);
    p[8] = p[0];
    return 8;
}

void HB_ShapeHexaRect::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour*, float value,
                            float, float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    HB_Colour* colour = alphaColours.use(colour1 ? colour1 : mColours[0]);
    if (!colour) return;
    logPainting("painting HB_ShapeHexaRect", rect);
    vec2 points[kOutlinePoints];
    const int n = buildOutline(points, rect, kOutlinePoints, value);
    context->setColour(colour);
    context->fillPath(points, n, nullptr);
}
