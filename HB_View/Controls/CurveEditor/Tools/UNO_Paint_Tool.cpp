/*
 * Collects pointer positions into a stroke and writes it into the curve. mouseDown starts the
 * stroke, mouseDrag adds to it, thins it from time to time and shows it through preview, and
 * mouseUp replaces the same X range with a fitted curve. A stroke without width has no range to
 * replace, so it goes through setYAtX and moves a single point instead. Curves of fewer than two
 * points are left alone throughout.
 */
#include "Controls/CurveEditor/Tools/UNO_Paint_Tool.h"

#include "Curves/UnoSpline_Approximator.h"
#include "Curves/UnoSpline_Array.h"
#include "Drawing/HB_PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

using UnoSpline::Array;

namespace
{

constexpr float kJoinDistance = 0.1f;    // a stroke end this close to the curve in Y joins it
constexpr int kSimplifyEvery = 30;       // new stroke points between two simplifications
constexpr float kStrokeTolerance = 0.001f;
constexpr float kFitTolerance = 0.0001f;
constexpr float kPreviewStep = 0.01f;    // smallest X step between preview points

float firstX(const Array& k)
{
    return k.points[0].XY.x;
}

float lastX(const Array& k)
{
    return k.points[k.pointCount() - 1].XY.x;
}

float extentX(const Array& k)
{
    float largest = firstX(k);
    for (int i = 0; i < k.pointCount(); ++i) largest = std::max(largest, k.points[i].XY.x);
    return largest - firstX(k);
}

UnoSpline::Point straightPoint(vecT<float> p)
{
    UnoSpline::Point point;
    point.XY = {p.x, p.y};
    return point;
}

} // namespace

const char* UNO_Paint_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind == HitKind::Point)
    {
        cursorName = "UnoSplineWave.Arrow";
        return "click & drag: Move points (multiple if selected).";
    }
    if (hitKind == HitKind::Segment || hitKind == HitKind::Background)
    {
        cursorName = "UnoSplineWave.Paint";
        return "click & drag: Paint freeform curve";
    }
    return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
}

bool UNO_Paint_Tool::mouseDown(vecT<float> position)
{
    anchor = position;
    stroke.clear();
    if (!curve || curve->pointCount() < 2) return true;
    // std::clamp needs its lower bound not to exceed the upper one, so the first point must not
    // lie to the right of the last.
    const float x = std::clamp(position.x, firstX(*curve), lastX(*curve));
    float y = std::clamp(position.y, 0.f, 1.f);
    const float onCurve = curve->valueAt(true, x);
    // Starting on the curve avoids a small step at the join: with the curve at 0.5, a press at
    // 0.57 starts at 0.5, while one at 0.65 stays where it is.
    if (std::fabs(onCurve - y) < kJoinDistance) y = onCurve;
    stroke.push_back({x, y});
    return true;
}

bool UNO_Paint_Tool::mouseDrag(vecT<float> position)
{
    if (!curve || curve->pointCount() < 2) return true;
    const float x = std::clamp(position.x, firstX(*curve), lastX(*curve));
    const float y = std::clamp(position.y, 0.f, 1.f);
    if (!stroke.empty())
    {
        // monotonic in X away from the start; the start itself stays
        const float start = stroke.front().x;
        // Moving back towards the start takes back what was painted: with X values 0.2, 0.3, 0.4
        // and the pointer at 0.35, the 0.4 is dropped and 0.35 follows 0.3.
        if (x > start)
            while (stroke.size() > 1 && stroke.back().x >= x) stroke.pop_back();
        else if (x < start)
            while (stroke.size() > 1 && stroke.back().x <= x) stroke.pop_back();
    }
    // Back in the column of the press the stroke has no width, so it starts over with this one
    // point and the drag acts through setYAtX.
    if (x == anchor.x) stroke.clear();
    stroke.push_back({x, y});

    const int n = static_cast<int>(stroke.size());
    // Points taken back may leave the index past the end of the stroke; it is pulled to the last
    // remaining point before it is used below.
    if (n < simplifiedUpTo) simplifiedUpTo = n - 1;
    // From index 0 the first pass comes at 31 points. If it leaves 8, the index becomes 7 and the
    // next pass comes at 38.
    if (n > simplifiedUpTo + kSimplifyEvery)
    {
        simplifyPath(stroke, simplifiedUpTo, kStrokeTolerance);
        simplifiedUpTo = static_cast<int32_t>(stroke.size()) - 1;
    }
    if (stroke.size() >= 2)
        preview();
    else if (x >= 0.f && x <= extentX(*curve) && y >= 0.f && y <= 1.f)
        setYAtX(x, y);
    return true;
}

void UNO_Paint_Tool::preview()
{
    auto thinned = std::make_unique<Array>(); // 9 kB: kept off the event handler's stack
    const float s = stroke.front().x, e = stroke.back().x;
    if (e > s)
    {
        // Starting below the first X lets the first point through. The threshold is capped at the
        // end X, so the last point also passes however close it lies: after 0.2, a point at 0.205
        // is skipped and one at 0.212 is kept.
        float threshold = s - 1.f;
        for (const vecT<float>& p : stroke)
            if (p.x >= threshold)
            {
                thinned->insertPoint(straightPoint(p), -1);
                threshold = std::min(e, p.x + kPreviewStep);
            }
    }
    else
    {
        float threshold = s + 1.f;
        for (const vecT<float>& p : stroke)
            if (p.x <= threshold)
            {
                thinned->insertPoint(straightPoint(p), -1);
                threshold = std::max(e, p.x - kPreviewStep);
            }
        // A leftward stroke was inserted from right to left, so it is sorted into rising X and its
        // indices are reset before renumbering.
        thinned->sortByX();
        for (int i = 0; i < thinned->pointCount(); ++i) thinned->points[i].index = 0;
        thinned->renumber();
    }
    curve->replacePointsInRange(*thinned, true);
    curve->sortByX();
    curve->renumber();
}

void UNO_Paint_Tool::setYAtX(float x, float y)
{
    curve->splitAtX(x);
    // Several points can share this X where the curve has a vertical step. With Y values 0.2 and
    // 0.9 there, a target of 0.7 moves the 0.9. The X test is exact, and nothing changes if no
    // point matches.
    int nearest = -1;
    float distance = 1000.f;
    for (int i = 0; i < curve->pointCount(); ++i)
        if (curve->points[i].XY.x == x && std::fabs(curve->points[i].XY.y - y) < distance)
        {
            distance = std::fabs(curve->points[i].XY.y - y);
            nearest = i;
        }
    if (nearest >= 0) curve->points[nearest].XY.y = y;
}

bool UNO_Paint_Tool::mouseUp(vecT<float> /*position*/)
{
    if (stroke.empty() || !curve || curve->pointCount() < 2) return true;
    HB_Rect box = HB_Rect::fromCorners(stroke.front(), stroke.front());
    for (const vecT<float>& p : stroke) box = box.include(p);
    const float extent = extentX(*curve);
    // The box has no width when every stroke point shares one X, as after a plain click.
    if (box.w == 0.f)
    {
        const vecT<float> p = stroke.back();
        if (p.x >= 0.f && p.x <= extent && p.y >= 0.f && p.y <= 1.f) setYAtX(p.x, p.y);
        return true;
    }
    if (box.x + box.w < 0.f || box.x > extent || box.y > 1.f || box.y + box.h < 0.f) return false;

    // The fit gets its points in rising X whichever way the stroke was drawn; the stable sort
    // keeps the drawing order among equal X values. From here back() is the rightmost point, not
    // the last one painted.
    std::stable_sort(stroke.begin(), stroke.end(), [](vecT<float> a, vecT<float> b) { return a.x < b.x; });
    const float onCurve = curve->valueAt(true, stroke.back().x);
    if (std::fabs(onCurve - stroke.back().y) < kJoinDistance) stroke.back().y = onCurve;

    auto fit = std::make_unique<UnoSpline::Approximator>();
    std::vector<UnoSpline::Vec2> input;
    input.reserve(stroke.size());
    for (const vecT<float>& p : stroke) input.push_back({p.x, p.y});
    fit->setPoints(input);
    const int n = static_cast<int>(input.size());
    // From six points on, a third of the count is asked for: 30 stroke points give 10 and 6 give
    // 2, while 5 stay 5.
    fit->resample(n < 6 ? n : n / 3, kFitTolerance);
    curve->replacePointsInRange(fit->curve, true);
    return true;
}
