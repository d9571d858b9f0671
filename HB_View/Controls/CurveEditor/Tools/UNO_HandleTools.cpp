/*
 * Edits Bezier handles, which points store as fractions of their segment's extent. Dragging one
 * handle converts the pointer straight to fractions, while rotating and aligning convert the
 * handles to absolute positions, turn them there, pull overlong ones back inside their segment and
 * convert back, in that order. These group edits act on selected points in a working copy that
 * replaces the curve at the end. The Option key switches a drag to smoothing and leaves a click
 * unhandled.
 */
#include "Controls/CurveEditor/Tools/UNO_HandleTools.h"

#include "Curves/UnoSpline_Array.h"
#include "Curves/UnoSpline_Shaping.h"
#include "Graphics/HB_CurveSVG.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using UnoSpline::Array;
using UnoSpline::Vec2;

namespace
{

constexpr float kDegreesPerTravel = 30.f;
constexpr float kVerticalLimit = 1e-7f; // a handle line this steep is left alone
constexpr double kPi = 3.14159265358979323846;

bool handlePointSelected(const Array& k, int i)
{
    return (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

// Fractions apply per axis, 0 at from and 1 at to: with from (1, 0), to (3, 1) and relative (0.25,
// 0.5) the result is (1.5, 0.5).
Vec2 handleAlong(Vec2 from, Vec2 to, Vec2 relative)
{
    return {from.x + relative.x * (to.x - from.x), from.y + relative.y * (to.y - from.y)};
}

float degrees(float y, float x)
{
    return static_cast<float>(std::atan2(y, x) * 180.0 / kPi);
}

float radians(float a)
{
    return static_cast<float>(a * kPi / 180.0);
}

float handleLength(Vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Absolute handle positions of a curve: out[i] belongs to segment i, i+1 and in[i+1] too.
struct AbsoluteHandles
{
    // The first point's in entry and the last point's out entry belong to no segment and stay at
    // (0, 0), so users of the arrays have to skip them.
    explicit AbsoluteHandles(const Array& k) : out(k.pointCount()), in(k.pointCount())
    {
        for (int i = 0; i + 1 < k.pointCount(); ++i)
        {
            out[i] = handleAlong(k.points[i].XY, k.points[i + 1].XY, k.points[i].OV);
            in[i + 1] = handleAlong(k.points[i].XY, k.points[i + 1].XY, k.points[i + 1].IV);
        }
    }

    // Pulls a handle that reaches past its segment's other end back along its own line.
    void limitToSegments(const Array& k)
    {
        for (int i = 0; i + 1 < k.pointCount(); ++i)
        {
            const Vec2 p = k.points[i].XY, q = k.points[i + 1].XY;
            pullBack(out[i], p, q.x, out[i].x > q.x);
            pullBack(in[i + 1], q, p.x, in[i + 1].x < p.x);
        }
    }

    void writeRelative(Array& k) const
    {
        for (int i = 0; i + 1 < k.pointCount(); ++i)
        {
            const Vec2 p = k.points[i].XY, q = k.points[i + 1].XY;
            const float dx = q.x - p.x, dy = q.y - p.y;
            // A segment without width or height would divide by zero. There 0.5 serves as well as
            // any other fraction, since handleAlong multiplies it by the zero extent.
            k.points[i].OV = {dx == 0.f ? 0.5f : (out[i].x - p.x) / dx, dy == 0.f ? 0.5f : (out[i].y - p.y) / dy};
            k.points[i + 1].IV = {dx == 0.f ? 0.5f : (in[i + 1].x - p.x) / dx,
                                  dy == 0.f ? 0.5f : (in[i + 1].y - p.y) / dy};
        }
    }

    std::vector<Vec2> out, in;

  private:
    static void pullBack(Vec2& handle, Vec2 base, float limitX, bool beyond)
    {
        const float hx = handle.x - base.x;
        if (!beyond || std::fabs(hx) < kVerticalLimit) return;
        // With base (0, 0), handle (2, 1) and limitX 1, f is 0.5 and the handle becomes (1, 0.5):
        // shorter, with the same slope.
        const float f = (limitX - base.x) / hx; // where the line crosses x = limitX
        if (f < 0.f || f > 1.f) return;
        handle = {limitX, base.y + f * (handle.y - base.y)};
    }
};

void rotateHandles(Array& k, float dy)
{
    AbsoluteHandles h(k);
    const float delta = kDegreesPerTravel * dy;
    const UnoSpline::PointRange r = k.region();
    const int n = k.pointCount();
    for (int i = r.first; i < r.end; ++i)
    {
        if (!handlePointSelected(k, i)) continue;
        const Vec2 p = k.points[i].XY;
        if (i + 1 < n)
        {
            const Vec2 v{h.out[i].x - p.x, h.out[i].y - p.y};
            if (const float l = handleLength(v); l != 0.f)
            {
                // The angle is measured from straight down: 0 is down, 90 level to the right, 180
                // up. The clamp keeps the handle from swinging past vertical to the other side of
                // its point. A level handle with dy 1 goes to 120 degrees and so points upward.
                const float a = radians(std::clamp(degrees(v.x, -v.y) + delta, 0.f, 180.f));
                h.out[i] = {p.x + l * std::sin(a), p.y - l * std::cos(a)};
            }
        }
        if (i > 0)
        {
            // Taken from handle to point, so both handles share one angle scale: when the out
            // handle rises, the in handle drops, and the curve's direction turns the same way on
            // both sides.
            const Vec2 v{p.x - h.in[i].x, p.y - h.in[i].y};
            if (const float l = handleLength(v); l != 0.f)
            {
                const float a = radians(std::clamp(degrees(v.x, -v.y) + delta, 0.f, 180.f));
                h.in[i] = {p.x - l * std::sin(a), p.y + l * std::cos(a)};
            }
        }
    }
    // Runs over every segment, so overlong handles that were not rotated are pulled back as well.
    h.limitToSegments(k);
    h.writeRelative(k);
}

// Reads both neighbours, so i must be an inner point. Between 0.2 and 0.3 a point at 0.8 is
// extreme; between 0.2 and 0.8 a point at 0.5 is neither extreme nor flat.
bool isExtremeOrFlat(const Array& k, int i)
{
    const float y = k.points[i].XY.y, left = k.points[i - 1].XY.y, right = k.points[i + 1].XY.y;
    return (left < y && right < y) || (left > y && right > y) || y == left || y == right;
}

} // namespace

// --- point handle ---

const char* UNO_PointHandle_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Point) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "System.PointingHand";
    return "Click & drag: Move bezier handle to change curvature.";
}

bool UNO_PointHandle_Tool::mouseDown(vecT<float> position)
{
    anchor = position;
    return true;
}

bool UNO_PointHandle_Tool::mouseDrag(vecT<float> m)
{
    const int i = handlePoint;
    if (!curve || i < 0 || i >= curve->pointCount()) return true;
    UnoSpline::Point* points = curve->points;
    if (handleKind == 3)
    {
        const int j = curve->findRightNeighbour(i);
        // Getting the point itself back means there is no segment on that side, so there is no
        // handle to set.
        if (j == i) return true;
        const Vec2 c2 = handleAlong(points[i].XY, points[j].XY, points[j].IV);
        float s[8] = {points[i].XY.x, points[i].XY.y, m.x, m.y, c2.x, c2.y, points[j].XY.x, points[j].XY.y};
        normalizeRectToBounds(s, true);
        points[i].OV = {s[2], s[3]};
        return true;
    }
    const int j = curve->findLeftNeighbour(i);
    if (j == i) return true;
    const Vec2 c1 = handleAlong(points[j].XY, points[i].XY, points[j].OV);
    float s[8] = {points[j].XY.x, points[j].XY.y, c1.x, c1.y, m.x, m.y, points[i].XY.x, points[i].XY.y};
    normalizeRectToBounds(s, true);
    points[i].IV = {s[4], s[5]};
    return true;
}

// --- handle rotate ---

const char* UNO_HandleRotate_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Point) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "UnoSplineWave.HandleRotate";
    return "Click & drag: Rotate point handles (multiple if selected).";
}

bool UNO_HandleRotate_Tool::dragTravel(float /*dx*/, float dy)
{
    if (!curve) return true;
    auto work = std::make_unique<Array>(*curve); // 9 kB: kept off the event handler's stack
    if (optionHeld)
    {
        // Without travel the strength is 0.5; it reaches 1 at 0.5 upward and 0 at 0.5 downward.
        const float strength = std::clamp(dy + 0.5f, 0.f, 1.f);
        for (int i = 0; i < work->pointCount(); ++i)
            if (handlePointSelected(*work, i)) UnoSpline::smoothPoint(*work, i, strength);
    }
    else
        rotateHandles(*work, dy);
    *curve = *work;
    return true;
}

bool UNO_HandleRotate_Tool::click()
{
    if (optionHeld) return false;
    if (!curve) return true;
    auto work = std::make_unique<Array>(*curve);
    Array& k = *work;
    AbsoluteHandles h(k);
    for (int i = 1; i + 1 < k.pointCount(); ++i)
    {
        if (!handlePointSelected(k, i)) continue;
        const Vec2 p = k.points[i].XY;
        const Vec2 out{h.out[i].x - p.x, h.out[i].y - p.y}, in{p.x - h.in[i].x, p.y - h.in[i].y};
        const float lOut = handleLength(out), lIn = handleLength(in);
        if (lOut == 0.f || lIn == 0.f) continue;
        float aOut = degrees(out.x, -out.y), aIn = degrees(in.x, -in.y);
        if (isExtremeOrFlat(k, i)) aOut = aIn = 90.f;
        // An in angle of 60 and an out angle of 100 both become 80, each handle keeping its
        // length, so the two lie on one line through the point. Peaks, valleys and points level
        // with a neighbour get 90, a horizontal tangent.
        const float m = radians((aIn + aOut) / 2.f);
        h.in[i] = {p.x - lIn * std::sin(m), p.y + lIn * std::cos(m)};
        h.out[i] = {p.x + lOut * std::sin(m), p.y - lOut * std::cos(m)};
    }
    h.limitToSegments(k);
    h.writeRelative(k);
    *curve = k;
    return true;
}
