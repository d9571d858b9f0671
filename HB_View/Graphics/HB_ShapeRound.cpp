/*
 * Draws the shapes that turn or sweep with the value: an arc with its rounded and knob styles, a
 * ring of ticks, a rotating triangle and a star. Parameters arrive from scripts through
 * setProperty() or from the lab, and each paint derives its geometry afresh from them and the
 * bounds, keeping no outline between calls. Angles are held in degrees, and radii are fractions or
 * percentages of the bounds, so the shapes scale with their rectangle. The arc blends or positions
 * its colours by the value, and the ring positions its colour by the tick. Triangle and star share
 * their geometry between buildOutline() and draw().
 */
#include "Graphics/HB_ShapeRound.h"

#include "Core/Format/HB_STD_Format.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr float kDegrees = kSinglePi / 180.f;

vec2 shapeCentre(const HB_Rect& r)
{
    return {r.x + r.w / 2.f, r.y + r.h / 2.f};
}

// 0 degrees up, clockwise on screen
vec2 pointAtAngle(vec2 centre, float degrees, float distance)
{
    // Screen y grows downwards, so sine drives x and minus cosine drives y: 0 degrees gives (0,
    // -distance), straight up, and 90 gives (distance, 0), to the right.
    const float a = degrees * kDegrees;
    return {centre.x + distance * std::sin(a), centre.y - distance * std::cos(a)};
}

float readFloatOrZero(const char* text)
{
    // Text without a number reads as 0, because the variable keeps its start value. Range limits
    // are left to the code that uses the value.
    float v = 0.f;
    SScanf(text, "%f", &v);
    return v;
}

// The whole part of a script value as a count, none for values that are not finite.
int wholeCount(float v, int limit)
{
    // The result -1 means no count, which the caller must test for. Clamping comes before the
    // cast, since a float outside the int range cannot be converted: 5.9 gives 5, -3 gives -1, and
    // 250 with limit 100 gives 100.
    if (!std::isfinite(v)) return -1;
    return static_cast<int>(std::clamp(std::trunc(v), -1.f, static_cast<float>(limit)));
}

} // namespace

// Arc shape -----------------------------------------------------------------------------------

HB_ShapeCirc::HB_ShapeCirc(HB_ViewMan* viewMan, int themeNumber) : HB_Shape(viewMan, themeNumber)
{
    setNumberedName("Circ");
    if (!viewMan) return;
    // The nine colours are looked up by name, defaultCirc1 to defaultCirc9, into slots 0 to 8. The
    // slots only borrow them. Without a view manager they stay null, which the drawing code allows
    // for.
    for (int i = 0; i < 9; ++i)
    {
        char name[32];
        HB_STD::sprintv(name, "defaultCirc%d", i + 1);
        mColours[i] = viewMan->getColour(name);
    }
}

int HB_ShapeCirc::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    // Static because the descriptor keeps pointing at this list after the method has returned.
    static const HB_Name32 styles[] = {"Arc", "Rounded Uni", "Rounded Bi", "Arc Knob", "n/a", ""};
    describe(d[0], "Rotate Min", &rotateMin, -360.f, 360.f, -135.f, 1.f);
    describe(d[1], "Angle Min", &angleMin, -360.f, 360.f, 1.f, 1.f);
    describe(d[2], "Inner Min", &innerMin, 0.f, 1.f, 0.4f, 0.01f);
    describe(d[3], "Outer Min", &outerMin, 0.f, 1.f, 0.45f, 0.01f);
    describe(d[4], "Rotate Max", &rotateMax, -360.f, 360.f, -135.f, 1.f);
    describe(d[5], "Angle Max", &angleMax, -360.f, 360.f, 270.f, 1.f);
    describe(d[6], "Inner Max", &innerMax, 0.f, 1.f, 0.4f, 0.01f);
    describe(d[7], "Outer Max", &outerMax, 0.f, 1.f, 0.45f, 0.01f);
    describe(d[8], "OptionSize", &optionSize, 0.f, 100.f, 50.f, 1.f);
    // describe() takes a float pointer, so the style passes null there and gets its integer type,
    // address and choices by hand below.
    describe(d[9], "Shape Option", nullptr, 0.f, 4.f, 0.f, 1.f);
    d[9].type = HB_View_Property::kInteger;
    d[9].value = &shapeOption;
    d[9].choices = styles;
    return 10;
}

// The single mapping from script key and id to field, used for both saving and loading so that the
// two cannot drift apart. Ids 0 and 1 are the values at drawn value 0, ids 2 and 3 those at 1.
// Other keys or ids give null. The name must not be null.
float* HB_ShapeCirc::angleOrRadius(const char* name, int id)
{
    float* angles[] = {&rotateMin, &angleMin, &rotateMax, &angleMax};
    float* radii[] = {&innerMin, &outerMin, &innerMax, &outerMax};
    if (id < 0 || id > 3) return nullptr;
    if (std::strcmp(name, "angles") == 0) return angles[id];
    if (std::strcmp(name, "radius") == 0) return radii[id];
    return nullptr;
}

void HB_ShapeCirc::outputProperties(FILE* file)
{
    if (!file) return;
    HB_Shape::outputProperties(file);
    // The result is dereferenced without a test because these two keys with ids 0 to 3 each have a
    // field. A new key here needs its entry in angleOrRadius() first.
    for (const char* key : {"angles", "radius"})
        for (int id = 0; id < 4; ++id)
            writeValueLine(file, key, id, *angleOrRadius(key, id));
}

void HB_ShapeCirc::setProperty(const char* name, int id, const char* value)
{
    HB_Shape::setProperty(name, id, value);
    if (!name || !value) return;
    if (float* field = angleOrRadius(name, id)) *field = readFloatOrZero(value);
}

void HB_ShapeCirc::getColourLabel(int i, char* buffer, size_t size)
{
    static constexpr const char* arcLabels[] = {"Start", "Mid", "End", "Pip"};
    static constexpr const char* roundedLabels[] = {"Outer", "Inner", "none", "none"};
    // Slots from 4 up leave the buffer untouched. The labels follow the slots that drawArc() and
    // drawRounded() read, so they have to change together with those.
    if (!buffer || size == 0 || i < 0 || i >= 4) return;
    if (shapeOption == kArc) HB_STD::sprintvn(buffer, size, "%s", arcLabels[i]);
    else if (shapeOption == kRoundedUni || shapeOption == kRoundedBi)
        HB_STD::sprintvn(buffer, size, "%s", roundedLabels[i]);
    else HB_Shape::getColourLabel(i, buffer, size);
}

void HB_ShapeCirc::draw(HB_Context* context, const HB_Rect& rect, HB_Colour*, HB_Colour*, float value, float,
                        float alpha)
{
    if (!context) return;
    if (shapeOption == kRoundedUni || shapeOption == kRoundedBi) drawRounded(context, rect, value);
    else drawArc(context, rect, value, alpha);
}

void HB_ShapeCirc::drawArc(HB_Context* context, const HB_Rect& rect, float v, float alpha)
{
    if (alpha == 0.f) return;
    // Radii are fractions of the shorter side, so the arc stays circular in an oblong rectangle. A
    // radius of 0.5 around the middle touches the nearer edges.
    const float s = std::min(rect.w, rect.h);
    const vec2 centre{rect.x + centreX * rect.w, rect.y + centreY * rect.h};
    const float inner = (innerMin + (innerMax - innerMin) * v) * s;
    const float outer = (outerMin + (outerMax - outerMin) * v) * s;
    const float arcInner = shapeOption == kArcKnob ? 0.f : inner;
    // Slots 0, 1 and 2 form a gradient with slot 1 at the middle value. At v = 0.75 the pair is
    // slots 1 and 2 with t = 0.5, an even mix.
    const bool low = v < 0.5f;
    const HB_Colour* a = mColours[low ? 0 : 1];
    const HB_Colour* b = mColours[low ? 1 : 2];
    const float t = low ? 2.f * v : 2.f * (v - 0.5f);
    if (!a && !b) context->setRGBA(0.f, 0.f, 0.f, 1.f);
    else
    {
        // At least one of the pair is set here, and it stands in for the missing one, so the mix
        // below can read both.
        if (!a) a = b;
        if (!b) b = a;
        const auto mix = [t](float x, float y) { return x + (y - x) * t; };
        context->setRGBA(mix(a->getRed(), b->getRed()), mix(a->getGreen(), b->getGreen()),
                         mix(a->getBlue(), b->getBlue()), mix(a->getAlpha() * alpha, b->getAlpha() * alpha));
    }
    // The knob style first paints a full ring: a circle along the middle of the band, stroked as
    // wide as the band. Inner 40 and outer 45 give radius 42.5 and width 5. The arc then becomes a
    // sector from the centre, because arcInner is 0.
    if (shapeOption == kArcKnob)
        context->strokeCircle(centre, std::fabs(inner + std::fabs(outer - inner) / 2.f), std::fabs(outer - inner));
    // Start and sweep are interpolated separately. With the descriptor defaults and v = 0.5 the
    // start is -135, the sweep is 1 + 269 x 0.5 = 135.5, and the end is 0.5, almost straight up.
    const float start = rotateMin + (rotateMax - rotateMin) * v;
    const float end = start + angleMin + (angleMax - angleMin) * v;
    // A negative sweep puts the end before the start, so the angles are sorted for the call. The
    // pip below still uses the unsorted end, the side that moves with the sweep.
    context->fillArc(centre, arcInner, outer, std::min(start, end), std::max(start, end));
    if (const HB_Colour* pip = mColours[3])
    {
        context->setRGBA(pip->getRed(), pip->getGreen(), pip->getBlue(), pip->getAlpha() * alpha);
        context->drawLine(pointAtAngle(centre, end, arcInner), pointAtAngle(centre, end, outer), 1.f);
    }
}

void HB_ShapeCirc::drawRounded(HB_Context* context, const HB_Rect& rect, float v)
{
    // In the rounded styles the two fields are the absolute angles for value 0 and value 1;
    // angleMin is not a sweep here, and the Max fields are not read.
    const float a0 = rotateMin, a1 = angleMin;
    float from = a0, to = a0 + (a1 - a0) * v;
    if (shapeOption == kRoundedBi)
    {
        // The two-sided style grows from the middle angle. Between -135 and 135 the middle is 0,
        // so v = 0.75 runs to 67.5 and v = 0.25 to -67.5.
        const float mid = a0 + (a1 - a0) * 0.5f;
        from = mid;
        to = v > 0.5f ? mid + (a1 - mid) * (v - 0.5f) * 2.f : mid + (a0 - mid) * (1.f - 2.f * v);
    }
    const float s = std::min(rect.w, rect.h);
    const float rIn = innerMin * s, rOut = outerMin * s;
    const float mid = (rIn + rOut) / 2.f, width = std::fabs(rOut - rIn);
    const vec2 centre{rect.x + centreX * rect.w, rect.y + centreY * rect.h};
    const auto band = [&](float w)
    {
        const float sweep = to - from;
        // The outline runs along the outer edge, round the far end, back along the inner edge and
        // round the near end. The caps turn in the direction of the sweep so that both ends bulge
        // outwards; a fixed sign would cut them into the band when the sweep is negative.
        const float cap = sweep < 0.f ? -180.f : 180.f;
        SplineArray path;
        appendArc(path, centre, pointAtAngle(centre, from, mid + w / 2.f), sweep);
        appendArc(path, pointAtAngle(centre, to, mid), pointAtAngle(centre, to, mid + w / 2.f), cap);
        appendArc(path, centre, pointAtAngle(centre, to, mid - w / 2.f), -sweep);
        appendArc(path, pointAtAngle(centre, from, mid), pointAtAngle(centre, from, mid - w / 2.f), cap);
        if (path.empty()) return;
        // Sets the last end exactly on the first start, so rounding in the four arcs leaves no
        // gap. The empty path has to be ruled out first, as it has neither.
        path.back().p3 = path.front().p0;
        context->fillCurvePath(path);
    };
    if (mColours[0])
    {
        context->setColourAt(mColours[0], v, 1.f);
        band(width);
    }
    if (mColours[1])
    {
        context->setColourAt(mColours[1], v, 1.f);
        // The inner band goes on top along the same middle radius, optionSize percent as wide: a
        // band of 5 at 50 leaves 2.5.
        band(width * optionSize / 100.f);
    }
}

// Tick ring -----------------------------------------------------------------------------------

HB_ShapeTickRing::HB_ShapeTickRing(HB_ViewMan* viewMan, int themeNumber) : HB_Shape(viewMan, themeNumber)
{
    setNumberedName("Tick Ring");
}

int HB_ShapeTickRing::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    describe(d[0], "minAngle", &minAngle, -360.f, 360.f, -150.f, 1.f);
    describe(d[1], "maxAngle", &maxAngle, -360.f, 360.f, -150.f, 1.f);
    // draw() repeats the upper limits of numTicks and numDivs as literals, so a wider range here
    // has no effect on the drawing until it is widened there as well.
    describe(d[2], "numTicks", &numTicks, 2.f, 100.f, 5.f, 1.f);
    describe(d[3], "numDivs", &numDivs, 0.f, 10.f, 0.f, 1.f);
    describe(d[4], "innerRadius", &innerRadius, 0.f, 100.f, 50.f, 1.f);
    describe(d[5], "outerRadius", &outerRadius, 0.f, 100.f, 70.f, 1.f);
    describe(d[6], "tickWidth", &tickWidth, 0.1f, 10.f, 2.f, 0.1f);
    describe(d[7], "divWidth", &divWidth, 1.f, 100.f, 90.f, 1.f);
    describe(d[8], "divLen", &divLen, 0.f, 100.f, 50.f, 1.f);
    describe(d[9], "shape", &shape, 0.f, 1.f, 0.f, 1.f);
    return 10;
}

// Fills points with one tick and returns how many it wrote, up to 30, which the caller's array
// must hold. A shape value other than exactly 0 or 1 gives 0 points, and draw() skips that tick.
int HB_ShapeTickRing::makeTickPolygon(vec2* points, vec2 centre, float degrees, float inner, float outer,
                                      float width) const
{
    const vec2 pIn = pointAtAngle(centre, degrees, inner);
    if (shape == 0.f)
    {
        const float a = degrees * kDegrees;
        const vec2 pOut = pointAtAngle(centre, degrees, outer);
        // Half the tick width along the tangent, at right angles to the direction pointAtAngle()
        // uses. Adding and subtracting it at both ends makes the bar.
        const vec2 m{width / 2.f * std::cos(a), width / 2.f * std::sin(a)};
        points[0] = pIn + m;
        points[1] = pIn - m;
        points[2] = pOut - m;
        points[3] = pOut + m;
        return 4;
    }
    if (shape != 1.f) return 0;
    // For the round tick, outer is the radius of a disc centred on the inner radius, and the width
    // plays no part. The point count follows the size: outer 2 gives 5, outer 8 gives 16, outer 40
    // gives 30.
    const int n = std::clamp(static_cast<int>(std::isfinite(outer) ? std::min(2.f * outer, 64.f) : 0.f), 5, 30);
    for (int k = 0; k < n; ++k)
        points[k] = pointAtAngle(pIn, static_cast<float>(k) * 360.f / static_cast<float>(n), outer);
    return n;
}

void HB_ShapeTickRing::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour*, float,
                            float, float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    // script values are not clamped on reading: the counts are limited to the adjustable ranges
    const int ticks = wholeCount(numTicks, 100), divs = wholeCount(numDivs, 10);
    if (ticks < 1 || divs < 0) return;
    // A is the number of gaps between main ticks, B the steps in each gap and c the steps in all.
    // With 5 ticks and 3 divisions these are 4, 4 and 16, so 17 marks are drawn, and every fourth
    // one from 0 is a main tick.
    const int A = ticks - 1, B = divs + 1, c = A * B;
    HB_Colour* colour = alphaColours.use(colour1 ? colour1 : mColours[0]);
    const float h = rect.w / 2.f;
    const vec2 centre = shapeCentre(rect);
    // a ring of one tick (numTicks below 2) has no spacing to divide
    const float step = c > 0 ? (maxAngle - minAngle) / static_cast<float>(c) : 0.f;
    float angle = minAngle;
    vec2 points[kMaxTickPoints];
    for (int i = 0; i <= c; ++i, angle += step)
    {
        const bool main = i % B == 0;
        // The division length is a percentage of the outer radius, counted from the centre and not
        // from the tick's inner end: outerRadius 70 with divLen 90 ends at 63 percent of the half
        // width. A division's width is likewise divWidth percent of a main tick's.
        const float outer = main ? outerRadius * h / 100.f : divLen / 100.f * outerRadius * h / 100.f;
        const float width = main ? tickWidth * h / 100.f : divWidth / 100.f * h * tickWidth / 100.f;
        const int n = makeTickPolygon(points, centre, angle, innerRadius * h / 100.f, outer, width);
        if (!colour || n == 0) continue;
        // The position along the ring picks the colour, 0 at the first mark and 1 at the last. A
        // single tick has c = 0 and takes position 0 instead of dividing by it.
        context->setColourAt(colour, c > 0 ? static_cast<float>(i) / static_cast<float>(c) : 0.f, 1.f);
        context->fillPath(points, n, nullptr);
    }
}

// Rotating triangle ---------------------------------------------------------------------------

HB_ShapeRotateTri::HB_ShapeRotateTri(HB_ViewMan* viewMan, int themeNumber) : HB_Shape(viewMan, themeNumber) {}

int HB_ShapeRotateTri::getPropertyDescriptors(HB_View_Property::Descriptor* d)
{
    describe(d[0], "minAngle", &minAngle, -360.f, 360.f, -150.f, 1.f);
    describe(d[1], "maxAngle", &maxAngle, -360.f, 360.f, -150.f, 1.f);
    describe(d[2], "innerRadius", &innerRadius, 0.f, 100.f, 50.f, 1.f);
    describe(d[3], "outerRadius", &outerRadius, 0.f, 100.f, 70.f, 1.f);
    describe(d[4], "arrowAngle", &arrowAngle, 1.f, 120.f, 60.f, 1.f);
    return 5;
}

int HB_ShapeRotateTri::buildOutline(vec2* points, const HB_Rect& bounds, int capacity, float v)
{
    if (!points || capacity < 3) return 0;
    // Sine and cosine count from the right, so 90 degrees are taken off to make angle 0 point up,
    // as in pointAtAngle().
    const float f = (minAngle + (maxAngle - minAngle) * v - 90.f) * kDegrees;
    // R is the tip's distance from the centre and L the length of the two sides, not the height.
    // With half width 100, radii 50 and 70 and arrowAngle 60, the tip lies at 70, the sides are 20
    // long and the base is 52.7 from the centre. An inner radius above the outer one makes L
    // negative, which turns the triangle to point inwards.
    const float h = bounds.w / 2.f, R = outerRadius * h / 100.f, L = R - innerRadius * h / 100.f;
    const float half = arrowAngle / 2.f * kDegrees;
    const vec2 c = shapeCentre(bounds);
    const vec2 tip{c.x + R * std::cos(f), c.y + R * std::sin(f)};
    points[0] = tip - vec2{L * std::cos(f - half), L * std::sin(f - half)};
    points[1] = tip;
    points[2] = tip - vec2{L * std::cos(f + half), L * std::sin(f + half)};
    return 3;
}

void HB_ShapeRotateTri::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour*,
                             float value, float, float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    HB_Colour* colour = alphaColours.use(colour1 ? colour1 : mColours[0]);
    vec2 points[3];
    if (!colour || buildOutline(points, rect, 3, value) != 3) return;
    context->setColour(colour);
    context->fillPath(points, 3, nullptr);
}

// Star ----------------------------------------------------------------------------------------

namespace
{

// The name is what the lab shows and the key is what scripts hold. They differ for the last
// parameter, so saving and loading must both use the key.
struct StarParameter
{
    const char* name;
    const char* key;
    float min, max;
};
// Row i describes values[i], so the rows must stay in the order of the index constants that
// makeOutline() and draw() use. Only adjustParameter() applies the limits.
constexpr StarParameter kStarParameters[HB_ShapeStar::kNumParameters] = {
    {"minAngle", "minAngle", -360.f, 360.f},   {"maxAngle", "maxAngle", -360.f, 360.f},
    {"numEdges", "numEdges", 3.f, 23.f},       {"cornerRadius", "cornerRadius", 0.f, 50.f},
    {"edgeBow", "edgeBow", 0.f, 100.f},        {"outline", "outlineWidth", 0.f, 100.f}};

} // namespace

HB_ShapeStar::HB_ShapeStar(HB_ViewMan* viewMan, int themeNumber) : HB_Shape(viewMan, themeNumber)
{
    setNumberedName("Star Shape");
}

const char* HB_ShapeStar::getParameterName(int i)
{
    return i >= 0 && i < kNumParameters ? kStarParameters[i].name : "huh?";
}

void HB_ShapeStar::adjustParameter(int i, float delta)
{
    if (i < 0 || i >= kNumParameters) return showFixedParameter(getParameterName(i), 0.f);
    // The delta is added unscaled. Fractions of an edge are kept in the value and cut off when the
    // outline is made, so 5.5 still draws 5 edges.
    values[i] = std::clamp(values[i] + delta, kStarParameters[i].min, kStarParameters[i].max);
    showFixedParameter(kStarParameters[i].name, values[i]);
}

void HB_ShapeStar::outputProperties(FILE* file)
{
    if (!file) return;
    HB_Shape::outputProperties(file);
    for (int i = 0; i < kNumParameters; ++i)
        writeValueLine(file, kStarParameters[i].key, 0, values[i]);
}

void HB_ShapeStar::setProperty(const char* name, int id, const char* value)
{
    HB_Shape::setProperty(name, id, value);
    if (!name || !value) return;
    for (int i = 0; i < kNumParameters; ++i)
        if (std::strcmp(name, kStarParameters[i].key) == 0) values[i] = readFloatOrZero(value);
}

// Builds the closed outline corner by corner, in order of growing angle. Each corner is a fan of k
// points around a centre set in by the corner radius, so that the arc just reaches R; a bow above
// 1 adds a curved edge after it. With n = 5, R = 50, corner 5 and bow 1, k is 5, the step is 18
// degrees and the result has 25 points.
void makeStarOutline(std::vector<vec2>& out, int n, float cx, float cy, float R, float corner, float bow,
                     float rotation)
{
    out.clear();
    if (n < 1) return;
    const float w = 2.f * kSinglePi / static_cast<float>(n), turn = w * bow, half = turn / 2.f;
    const float m = std::isfinite(corner * bow) ? std::clamp(std::trunc(corner * bow), 0.f, 10.f) : 0.f;
    const int k = static_cast<int>(m);
    // An arc needs two points, and step divides by k - 1. Smaller corners therefore collapse to
    // one vertex at the full radius, and those skip the bow as well.
    const bool sharp = k < 2;
    if (sharp) corner = 0.f;
    const float step = sharp ? 0.f : turn / static_cast<float>(k - 1);
    const float r = R - corner;
    const auto polar = [](vec2 c, float radius, float a) { return vec2{c.x + radius * std::cos(a), c.y + radius * std::sin(a)}; };
    for (int i = 0; i < n; ++i)
    {
        const float J = static_cast<float>(i) * w + rotation;
        const vec2 vertex = polar({cx, cy}, r, J);
        if (sharp)
        {
            out.push_back(vertex);
            continue;
        }
        for (int j = 0; j < k; ++j)
            out.push_back(polar(vertex, corner, J - half + static_cast<float>(j) * step));
        // At bow 1 each corner turns by exactly one edge's angle, so the next corner's first point
        // continues in a straight line and no edge points are needed.
        if (bow <= 1.f) continue;
        // the bowed edge: an arc whose centre lies on the last corner point's normal where it
        // meets the edge's middle direction
        const vec2 last = out.back();
        const float thetaL = J + half, middle = J + w / 2.f;
        const vec2 d1{std::cos(thetaL), std::sin(thetaL)}, d2{std::cos(middle), std::sin(middle)};
        const float det = cross(d1, d2);
        if (std::fabs(det) < 1e-9f) continue;
        // Solves last + t * d1 = centre + s * d2 for t by taking the cross product with d2. A
        // determinant near 0 means the directions are almost parallel and do not meet at a usable
        // distance, so that edge stays straight.
        const float t = cross(vec2{cx, cy} - last, d2) / det;
        const vec2 arcCentre = last + d1 * t;
        // Negative for a bow above 1, because the corner has turned further than one edge's angle,
        // and the edge arc turns back by the surplus. With 5 edges and bow 1.5 the corner turns
        // 108 degrees and the edge -36. It starts on the last corner point and ends where the next
        // corner begins.
        const float span = w - turn;
        for (int j = 0; j < k; ++j)
            out.push_back(polar(arcCentre, t, thetaL + kSinglePi + span * static_cast<float>(j) / static_cast<float>(k - 1)));
    }
}

void HB_ShapeStar::makeOutline(std::vector<vec2>& out, const HB_Rect& bounds, float v) const
{
    // edges beyond the adjustable range come only from scripts: limited, not drawn past it
    const int n = std::isfinite(values[kNumEdges]) ? static_cast<int>(std::clamp(values[kNumEdges], 0.f, float(kMaxEdges))) : 0;
    const float R = bounds.w / 2.f, corner = values[kCornerRadius] * R / 100.f;
    // A bow of 1 means straight edges, and the surplus grows with the edge count: edgeBow 50 with
    // 5 edges gives 1.5.
    const float bow = 1.f + values[kEdgeBow] * 0.002f * static_cast<float>(n);
    // No quarter turn is taken off here, so at rotation 0 the first corner points to the right,
    // unlike the triangle, whose 0 is up.
    const float rotation = (values[kMinAngle] + (values[kMaxAngle] - values[kMinAngle]) * v) * kDegrees;
    const vec2 c = shapeCentre(bounds);
    makeStarOutline(out, n, c.x, c.y, R, corner, bow, rotation);
}

int HB_ShapeStar::buildOutline(vec2* points, const HB_Rect& bounds, int capacity, float value)
{
    if (!points || values[kNumEdges] > static_cast<float>(capacity)) return 0;
    std::vector<vec2> outline;
    makeOutline(outline, bounds, value);
    // An outline that does not fit is refused whole, not cut short. One of exactly the capacity is
    // refused too, so the caller's array has at least one free element after the points.
    if (static_cast<int>(outline.size()) >= capacity) return 0;
    std::copy(outline.begin(), outline.end(), points);
    return static_cast<int>(outline.size());
}

void HB_ShapeStar::draw(HB_Context* context, const HB_Rect& rect, HB_Colour* colour1, HB_Colour*, float value,
                        float, float alpha)
{
    HB_ShapeAlpha alphaColours(context, alpha);
    if (!context || alphaColours.drawsNothing()) return;
    std::vector<vec2> outline;
    makeOutline(outline, rect, value);
    if (HB_Colour* fill = alphaColours.use(colour1 ? colour1 : mColours[0]))
    {
        context->setColour(fill);
        context->fillPath(outline.data(), static_cast<int>(outline.size()), nullptr);
    }
    if (HB_Colour* line = alphaColours.use(mColours[1]))
    {
        context->setColour(line);
        // The outline width is passed on as it stands, not scaled with the bounds as the corner
        // radius is.
        context->strokePath(outline.data(), static_cast<int>(outline.size()), true, values[kOutline]);
    }
}
