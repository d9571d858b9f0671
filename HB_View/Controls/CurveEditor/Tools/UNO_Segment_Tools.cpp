/*
 * Turns a press, drag or click on a curve segment into new handles for its end points, or into a
 * new point on it. The hit stores two point indices; mouse down reads a shape parameter back from
 * the current handles, and each drag step rebuilds the handles from that stored parameter and the
 * pointer travel. The shape tools supply the formulas for this path, Q adds a second parameter,
 * and the cut tool subdivides the Bezier instead.
 */
#include "Controls/CurveEditor/Tools/UNO_Segment_Tools.h"

#include "Curves/UnoSpline_Array.h"
#include "Graphics/HB_CurveSVG.h"

#include <algorithm>
#include <cmath>

using UnoSpline::Array;
using UnoSpline::Vec2;

namespace
{

constexpr float kFlatL = 1e-5f; // below this the L handles give no direction: the middle shape

bool segmentPointSelected(const Array& k, int i)
{
    return i >= 0 && i < k.pointCount() && (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

Vec2 lerp(Vec2 a, Vec2 b, float t)
{
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// Differences are signed, so relative values also work on a falling segment: from (0.2, 0.8) to
// (0.6, 0.4), relative (0.5, 0.25) gives (0.4, 0.7).
Vec2 along(Vec2 from, Vec2 to, Vec2 relative)
{
    return {from.x + relative.x * (to.x - from.x), from.y + relative.y * (to.y - from.y)};
}

// The two inner control points of {p0, c1, c2, p3} relative to its box, clamped into 0..1.
void relativeControls(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, Vec2& r1, Vec2& r2)
{
    float s[8] = {p0.x, p0.y, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y};
    normalizeRectToBounds(s, true);
    r1 = {s[2], s[3]};
    r2 = {s[4], s[5]};
}

} // namespace

// --- the shared shape tool ---

const char* UNO_Segment_Standard_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Segment) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = cursor();
    return hint();
}

void UNO_Segment_Standard_Tool::setHitSegment(int32_t firstIndex, int32_t secondIndex, float /*t*/)
{
    segmentFirst = firstIndex;
    segmentSecond = secondIndex;
}

bool UNO_Segment_Standard_Tool::hitSegmentValid() const
{
    const int n = curve ? curve->pointCount() : 0;
    return segmentFirst >= 0 && segmentFirst < n && segmentSecond >= 0 && segmentSecond < n;
}

bool UNO_Segment_Standard_Tool::isRising() const
{
    return curve->points[segmentFirst].XY.y < curve->points[segmentSecond].XY.y;
}

bool UNO_Segment_Standard_Tool::mouseDown(vecT<float> /*position*/)
{
    if (!hitSegmentValid()) return true;
    const float raw = derive(curve->points[segmentFirst].OV, curve->points[segmentSecond].IV);
    // L and S keep the unclamped value: with 1.2 stored, a drag stays at the limit until the
    // travel has used up the extra 0.2.
    shapeValue = storesClamped() ? clampValue(raw) : raw;
    Vec2 ov, iv;
    shape(appliesRawAtMouseDown() ? raw : clampValue(raw), ov, iv);
    applyShape(ov, iv);
    return true;
}

bool UNO_Segment_Standard_Tool::dragTravel(float /*dx*/, float dy)
{
    if (!hitSegmentValid()) return true;
    Vec2 ov, iv;
    // shapeValue is not updated here, so dy counts from mouse down. With 0.5 stored, dy 0.2 gives
    // 0.3 on a rising segment and 0.7 otherwise.
    shape(clampValue(isRising() ? shapeValue - dy : shapeValue + dy), ov, iv);
    applyShape(ov, iv);
    return true;
}

void UNO_Segment_Standard_Tool::applyShape(Vec2 ov, Vec2 iv)
{
    Array& k = *curve;
    if (segmentPointSelected(k, segmentFirst) && segmentPointSelected(k, segmentSecond))
    {
        for (int i = 0; i + 1 < k.pointCount(); ++i)
        {
            const int r = k.findRightNeighbour(i);
            // A segment is set when both its ends are selected; a point that is its own right
            // neighbour has no segment.
            if (!segmentPointSelected(k, i) || !segmentPointSelected(k, r) || r == i) continue;
            k.points[i].OV = ov;
            k.points[r].IV = iv;
        }
        return;
    }
    k.points[segmentFirst].OV = ov;
    k.points[segmentSecond].IV = iv;
}

bool UNO_Segment_Standard_Tool::click()
{
    if (!hitSegmentValid()) return true;
    Array& k = *curve;
    // Controls at one and two thirds lie on the box's diagonal and make the cubic a straight line
    // that runs evenly in t.
    const Vec2 ov{UnoSpline::kOneThird, UnoSpline::kOneThird}, iv{UnoSpline::kTwoThirds, UnoSpline::kTwoThirds};
    if (segmentPointSelected(k, segmentFirst) && segmentPointSelected(k, segmentSecond))
    {
        for (int i = 0; i + 1 < k.pointCount(); ++i)
            if (segmentPointSelected(k, i) && segmentPointSelected(k, i + 1))
            {
                k.points[i].OV = ov;
                k.points[i + 1].IV = iv;
            }
        return true;
    }
    k.points[segmentFirst].OV = ov;
    k.points[segmentSecond].IV = iv;
    return true;
}

// --- L ---

float UNO_Segment_L_Tool::derive(Vec2 ov, Vec2 iv) const
{
    // Undoes shape(): with its handles c is (1 - 2v) / n^2 and d is (1 - 2v) / n, so d / c gives
    // back n. At v = 0.5 both are zero, which the next test catches.
    const float c = (ov.y - 1.f) * iv.x - iv.y * (ov.x - 1.f), d = ov.y - ov.x;
    if (std::fabs(c) < kFlatL) return 0.5f;
    return (1.f + (d / c) * (iv.x - iv.y)) / 2.f;
}

float UNO_Segment_L_Tool::clampValue(float v) const
{
    return std::clamp(v, 0.f, 1.f);
}

void UNO_Segment_L_Tool::shape(float v, Vec2& ov, Vec2& iv) const
{
    // n is at least about 0.707, so it can be divided by. v = 0.5 gives (0.293, 0.293) and (0.707,
    // 0.707), a straight line; v = 1 puts both handles on the corner (1, 0).
    const float n = std::sqrt(v * v + (1.f - v) * (1.f - v));
    ov = {1.f - (1.f - v) / n, 1.f - v / n};
    iv = {v / n, (1.f - v) / n};
}

// --- pointy L, sharp L, sharp S ---

float UNO_Segment_Lpointy_Tool::derive(Vec2 ov, Vec2 iv) const
{
    // Each handle contributes v: for 0.4, iv is (0.4, 0) and ov is (1, 0.6), so half the sum is
    // 0.4 again. The sharp L swaps the two handles, which keeps the sum, so it inherits this.
    return ((iv.x - iv.y) + (ov.x - ov.y)) / 2.f;
}

float UNO_Segment_Lpointy_Tool::clampValue(float v) const
{
    return std::clamp(v, -1.f, 1.f);
}

void UNO_Segment_Lpointy_Tool::shape(float v, Vec2& ov, Vec2& iv) const
{
    ov = v > 0.f ? Vec2{1.f, 1.f - v} : Vec2{1.f + v, 1.f};
    iv = v > 0.f ? Vec2{v, 0.f} : Vec2{0.f, -v};
}

void UNO_Segment_Lsharp_Tool::shape(float v, Vec2& ov, Vec2& iv) const
{
    ov = v > 0.f ? Vec2{v, 0.f} : Vec2{0.f, -v};
    iv = v > 0.f ? Vec2{1.f, 1.f - v} : Vec2{1.f + v, 1.f};
}

float UNO_Segment_Ssharp_Tool::derive(Vec2 ov, Vec2 iv) const
{
    return ((iv.y - iv.x) + (ov.x - ov.y)) / 2.f;
}

void UNO_Segment_Ssharp_Tool::shape(float v, Vec2& ov, Vec2& iv) const
{
    // iv is ov mirrored through the box's centre. At v = 0 both handles rest on their own end
    // points, which is a straight line.
    ov = v > 0.f ? Vec2{v, 0.f} : Vec2{0.f, -v};
    iv = v > 0.f ? Vec2{1.f - v, 1.f} : Vec2{1.f, 1.f + v};
}

// --- S ---

float UNO_Segment_S_Tool::derive(Vec2 ov, Vec2 iv) const
{
    return (ov.x + iv.y) / 2.f;
}

float UNO_Segment_S_Tool::clampValue(float v) const
{
    return std::clamp(v, 0.f, 1.f);
}

void UNO_Segment_S_Tool::shape(float v, Vec2& ov, Vec2& iv) const
{
    ov = {v, 1.f - v};
    iv = {1.f - v, v};
}

// --- Q ---

bool UNO_Segment_Q_Tool::mouseDown(vecT<float> /*position*/)
{
    if (!hitSegmentValid()) return true;
    const Vec2 ov = curve->points[segmentFirst].OV, iv = curve->points[segmentSecond].IV;
    shapeValue = (ov.x + iv.x) / 2.f;
    shapeValueY = (ov.y + iv.y) / 2.f;
    applyShape({shapeValue, shapeValueY}, {shapeValue, shapeValueY});
    return true;
}

bool UNO_Segment_Q_Tool::dragTravel(float dx, float dy)
{
    if (!hitSegmentValid()) return true;
    // Relative y runs from the first point to the second, so on a falling segment upward travel
    // has to lower it.
    const Vec2 q{std::clamp(shapeValue + dx, 0.f, 1.f),
                 std::clamp(isRising() ? shapeValueY + dy : shapeValueY - dy, 0.f, 1.f)};
    applyShape(q, q);
    return true;
}

float UNO_Segment_Q_Tool::derive(Vec2 ov, Vec2 iv) const
{
    return (ov.x + iv.x) / 2.f;
}

float UNO_Segment_Q_Tool::clampValue(float v) const
{
    return std::clamp(v, 0.f, 1.f);
}

void UNO_Segment_Q_Tool::shape(float v, Vec2& ov, Vec2& iv) const
{
    ov = iv = {v, shapeValueY};
}

// --- cut ---

const char* UNO_Segment_Cut_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Segment) return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "UnoSplineWave.CutSegment";
    return "Click: Split segment with new point.";
}

void UNO_Segment_Cut_Tool::setHitSegment(int32_t firstIndex, int32_t secondIndex, float t)
{
    segmentFirst = firstIndex;
    segmentSecond = secondIndex;
    cutT = t;
}

bool UNO_Segment_Cut_Tool::mouseDown(vecT<float> /*position*/)
{
    const int n = curve ? curve->pointCount() : 0;
    const int i = segmentFirst, j = segmentSecond;
    if (i < 0 || i >= n || j < 0 || j >= n || i == j) return true;
    // the room is checked first: a refused insertion must not leave the outer handles shortened
    if (n >= Array::kMaxPoints) return true;
    Array& k = *curve;
    const float t = cutT;
    const Vec2 p0 = k.points[i].XY, p3 = k.points[j].XY;
    const Vec2 c1 = along(p0, p3, k.points[i].OV), c2 = along(p0, p3, k.points[j].IV);
    // De Casteljau's construction: s lies on the curve at t, and p0 q0 r0 s and s r1 q2 p3 are the
    // controls of the two halves, which together trace the old course.
    const Vec2 q0 = lerp(p0, c1, t), q1 = lerp(c1, c2, t), q2 = lerp(c2, p3, t);
    const Vec2 r0 = lerp(q0, q1, t), r1 = lerp(q1, q2, t), s = lerp(r0, r1, t);
    Vec2 leftOut, leftIn, rightOut, rightIn;
    // Handles are relative to their own segment's box, and each half has a new box.
    relativeControls(p0, q0, r0, s, leftOut, leftIn);
    relativeControls(s, r1, q2, p3, rightOut, rightIn);
    UnoSpline::Point cut;
    cut.XY = s;
    cut.IV = leftIn;
    cut.OV = rightOut;
    if (k.insertPoint(cut, i) < 0) return true;
    k.points[i].OV = leftOut;
    // the second point moved one slot up with the insertion when it lay behind the first
    k.points[j > i ? j + 1 : j].IV = rightIn;
    // Sorting waits until the handles are written, because it may change what slots i and j hold.
    k.sortByX();
    k.renumber();
    return true;
}
