/*
 * Changes a curve record in place (selection steps, deletion, envelope length, loop marks, sine
 * shaping) and ties these and the reference actions to tool codes. setupEditActions stores one
 * function tool per code; the stored action receives the curve, does nothing on null and otherwise
 * runs the work. The actions share state through point flags: the selected flag belongs to a
 * point, the segment flag sits on the left point of a segment whose two ends are selected.
 * shapeRunsAsSine refreshes those segment flags, may double a closed curve, walks it run by run
 * through SineRun and then cuts one period back out.
 */
#include "Controls/CurveEditor/Actions/UNO_EditActions.h"

#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Controls/CurveEditor/Tools/UNO_Function_Tool.h"
#include "Controls/CurveEditor/Actions/UNO_ReferenceActions.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Curves/UnoSpline_Selection.h"
#include "Curves/UnoSpline_Shaping.h"
#include "Graphics/HB_CurveSVG.h"

#include <algorithm>
#include <cmath>
#include <memory>

using UnoSpline::Array;
using UnoSpline::Vec2;

namespace
{

constexpr float kSineHandle = 0.6366197f;     // 2 / pi
constexpr float kSineHandleRest = 0.3633803f; // 1 - 2 / pi
constexpr float kLongestEnvelope = 128.f;
// Doubling adds n - 1 copies, so the largest closed curve that qualifies, with 127 points, grows
// to 253.
constexpr int kLongestPeriodic = 128; // points; a longer closed curve is not doubled
constexpr int kSineSteps = 20;
constexpr float kSineTolerance = 0.001f;

bool actionPointSelected(const Array& k, int i)
{
    return (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

// The count test matters to the callers: they read point 0 or the last point next, and their ||
// and && chains stop here on an empty curve.
bool actionCurveIsEnvelope(const Array& k)
{
    return (k.modeBits & UnoSpline::kModeLoopRegion) != 0 && k.pointCount() > 0;
}

// Needs at least one point. The largest X is searched for, not taken from the last point, and
// starting at point 0 keeps the result from going below 0.
float actionCurveExtent(const Array& k)
{
    float largest = k.points[0].XY.x;
    for (int i = 0; i < k.pointCount(); ++i) largest = std::max(largest, k.points[i].XY.x);
    return largest - k.points[0].XY.x;
}

Vec2 operator+(Vec2 a, Vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}

Vec2 operator-(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

Vec2 scaled(Vec2 a, float f)
{
    return {a.x * f, a.y * f};
}

Vec2 times(Vec2 a, Vec2 b)
{
    return {a.x * b.x, a.y * b.y};
}

Vec2 actionLerp(Vec2 a, Vec2 b, float t)
{
    return a + scaled(b - a, t);
}

float length(Vec2 a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// p relative to the box from p0 to p3, clamped into 0..1 (0.5 across a side without extent).
Vec2 relativeTo(Vec2 p0, Vec2 p3, Vec2 p)
{
    // The call works on four x,y pairs; p fills both middle places and is read back from the first
    // of them.
    float s[8] = {p0.x, p0.y, p.x, p.y, p.x, p.y, p3.x, p3.y};
    normalizeRectToBounds(s, true);
    return {s[2], s[3]};
}

// One run of shapeRunsAsSine: points j..k, k never past the last point.
struct SineRun
{
    Array& k;
    // Fixed when the object is built, so points must be added before that. Shaping moves points
    // but adds none.
    int count;
    float period; // the extent, for neighbours read across the curve's ends

    // With count 5, index 5 becomes 0, 6 becomes 1 and -1 becomes 4.
    int wrap(int i) const { return i >= count ? i % count : (i < 0 ? count - 1 : i); }
    Vec2 at(int i) const { return k.points[wrap(i)].XY; }

    // Returns the run's last point.
    int shape(int j)
    {
        // The first segment must not be level; shapeRunsAsSine steps over level ones before
        // calling. Further on the comparisons are strict, so a level segment ends the run.
        const bool rising = at(j + 1).y > at(j).y;
        int e = j + 1;
        bool continues = false;
        for (;;)
        {
            // q may equal count. The Y test then reads point 0 through wrap, while q < count keeps
            // the run itself from passing the last point.
            const int q = e + 1;
            const bool onward = rising ? at(q).y > at(e).y : at(q).y < at(e).y;
            if (onward && q < count && actionPointSelected(k, q))
            {
                e = q;
                continue;
            }
            // True when the slope goes on in the same direction into an unselected point. The
            // run's end is then no extreme, and its handle has to line up with the part that stays
            // as it is.
            continues = onward && !actionPointSelected(k, wrap(q));
            break;
        }
        const Vec2 p0 = at(j);
        // The period > 0 tests here and below prevent an endless loop on a curve without extent,
        // where adding 0 would change nothing.
        Vec2 p3 = at(e);
        while (period > 0.f && p3.x < p0.x) p3.x += period;
        // Neighbours read across the ends carry the X of the far side, so whole periods are taken
        // off or added. With period 4, a last point at X 4 counts as X 0 when it precedes a first
        // point at X 0.
        float xb = at(j - 1).x, xf = at(e + 1).x;
        while (period > 0.f && xb > p0.x) xb -= period;
        while (period > 0.f && xf < p3.x) xf += period;

        // Handles are fractions of the box from p0 to p3. Y 0 and Y 1 make the curve level at both
        // ends; for a run from (0, 0) to (10, 1) they sit near X 3.63 and 6.37.
        Vec2 c1{kSineHandleRest, 0.f}, c2{kSineHandle, 1.f};
        const float yb = at(j - 1).y;
        if (yb != p0.y && (p0.y > yb) == rising)
        {
            // a through point: the run leaves along the point's own tangent
            const Vec2 in = k.points[j].IV;
            // h is the incoming handle in curve units; mirroring it at p0 keeps the direction
            // through the point. Previous point (0, 0), p0 (1, 0.5) and IV (0.5, 0.5) give h (0.5,
            // 0.25) and its mirror (1.5, 0.75), which is (0.25, 0.5) in a box ending at (3, 1).
            const Vec2 h{xb + in.x * (p0.x - xb), yb + in.y * (p0.y - yb)};
            c1 = relativeTo(p0, p3, scaled(p0, 2.f) - h);
            // Clamping still allows (1, 1), whose length is about 1.41; the cap brings that to
            // about (0.71, 0.71) without turning the handle.
            if (const float l = length(c1); l > 1.f) c1 = scaled(c1, 1.f / l);
        }
        if (continues)
        {
            const Vec2 out = k.points[e].OV, next = at(e + 1);
            const Vec2 g{p3.x + out.x * (xf - p3.x), p3.y + out.y * (next.y - p3.y)};
            c1 = relativeTo(p0, p3, p0 + times(c1, p3 - p0));
            c2 = relativeTo(p0, p3, scaled(p3, 2.f) - g);
            // At this end the handle's length is measured from the corner (1, 1), where p3 lies,
            // so the cap works on d and is converted back.
            const Vec2 d = Vec2{1.f, 1.f} - c2;
            if (const float l = length(d); l > 1.f) c2 = Vec2{1.f, 1.f} - scaled(d, 1.f / l);
        }
        write(j, e, p0, p3, c1, c2);
        return e;
    }

    // Cuts the run's single Bezier into e - j pieces and moves the existing inner points onto the
    // cuts. The point count stays the same, so the caller can go on from index e.
    void write(int j, int e, Vec2 p0, Vec2 p3, Vec2 c1, Vec2 c2)
    {
        if (e - j == 1)
        {
            // With one segment the run's box is the segment's own box, so the fractions can be
            // stored unchanged.
            k.points[j].OV = c1;
            k.points[e].IV = c2;
            return;
        }
        UnoSpline::BezierSegment b{p0, p0 + times(c1, p3 - p0), p0 + times(c2, p3 - p0), p3};
        for (int c = 1; c < e - j; ++c)
        {
            // Steps are measured over the whole run, not over what is left of it: a run from X 0
            // to 3 in three segments gets inner points at 1 and 2.
            const float x = p0.x + static_cast<float>(c) * (p3.x - p0.x) / static_cast<float>(e - j);
            const float t = UnoSpline::findBezierParameterForXLimited(b, nullptr, nullptr, kSineSteps, x, -1.f,
                                                                      kSineTolerance);
            // De Casteljau split at t: P0, q0, r0, s is the piece cut off, and s, r1, q2, P3 is
            // the rest, which becomes b. The next t is therefore searched on the rest alone.
            const Vec2 q0 = actionLerp(b.P0, b.C1, t), q1 = actionLerp(b.C1, b.C2, t), q2 = actionLerp(b.C2, b.P3, t);
            const Vec2 r0 = actionLerp(q0, q1, t), r1 = actionLerp(q1, q2, t), s = actionLerp(r0, r1, t);
            // Handles are stored relative to their own segment, so they are converted with the
            // ends of the piece just cut, not with p0 and p3.
            k.points[j + c - 1].OV = relativeTo(b.P0, s, q0);
            k.points[j + c].XY = s;
            k.points[j + c].IV = relativeTo(b.P0, s, r0);
            b = {s, r1, q2, b.P3};
        }
        k.points[e - 1].OV = relativeTo(b.P0, b.P3, b.C1);
        k.points[e].XY = p3;
        k.points[e].IV = relativeTo(b.P0, b.P3, b.C2);
    }
};

// Of a doubled closed curve, one period: from X = period (shifted back) round to the run end g.
void keepOnePeriod(Array& k, int originalCount, int g, float period)
{
    auto one = std::make_unique<Array>(k); // 9 kB: kept off the event handler's stack
    one->numPoints = 0;
    // A point added at the seam moves the later indices up by one; the loop limit below makes up
    // for it with inserted.
    const int inserted = k.splitAtX(period) ? 1 : 0;
    int m = 0;
    while (m < k.pointCount() && k.points[m].XY.x < period) ++m;
    const int n = k.pointCount();
    // Copies of points 1 to n - 1 follow the n originals, so the copy of point g has index n + g -
    // 1. With n 5 and g 2 that is 6, or 7 after an insertion.
    for (int i = m; i <= originalCount + g + inserted - 1 && i < n; ++i)
    {
        UnoSpline::Point p = k.points[i];
        p.XY.x -= period;
        one->insertPoint(p, -1);
    }
    for (int i = std::max(g, 0); i <= m && i < n; ++i) one->insertPoint(k.points[i], -1);
    std::copy(one->points, one->points + Array::kNumSlots, k.points);
    k.numPoints = one->numPoints;
}

} // namespace

namespace UNO_EditActions
{

int countSelected(const Array& k)
{
    int n = 0;
    for (int i = 0; i < k.pointCount(); ++i) n += actionPointSelected(k, i) ? 1 : 0;
    return n;
}

// Has to run after selected flags change and before code that reads segment flags, such as
// shapeRunsAsSine.
void recomputeSegmentMarks(Array& k)
{
    for (int i = 0; i + 1 < k.pointCount(); ++i)
        if (actionPointSelected(k, i) && actionPointSelected(k, i + 1))
            k.points[i].flags |= UnoSpline::kFlagSegmentSelected;
        else
            k.points[i].flags &= ~UnoSpline::kFlagSegmentSelected;
}

void selectAll(Array& k)
{
    for (int i = 0; i < k.pointCount(); ++i) k.points[i].flags |= UnoSpline::kFlagSelected;
}

void invertSelection(Array& k)
{
    const UnoSpline::PointRange r = k.region();
    for (int i = r.first; i < r.end; ++i)
        if (actionPointSelected(k, i))
            k.points[i].flags &= ~(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
        else
            k.points[i].flags |= UnoSpline::kFlagSelected;
}

void deleteSelected(Array& k)
{
    // Leftover marks would delete points that are not selected. Marking first and removing
    // afterwards also keeps the region's indices valid while they are in use.
    k.clearFlags(UnoSpline::kFlagRemove);
    const UnoSpline::PointRange r = k.region();
    for (int i = r.first; i < r.end; ++i)
        if (actionPointSelected(k, i) && !(k.points[i].flags & (UnoSpline::kFlagFirst | UnoSpline::kFlagLast)))
            k.points[i].flags |= UnoSpline::kFlagRemove;
    // i stays put after a removal because the next point has moved into its place.
    for (int i = 0; i < k.pointCount();)
        if (k.points[i].flags & UnoSpline::kFlagRemove)
            k.removePoint(i);
        else
            ++i;
}

void lengthen(Array& k, float by)
{
    // With by 4, an extent of 124 still grows to 128, while 125 is left alone.
    if (!actionCurveIsEnvelope(k) || actionCurveExtent(k) > kLongestEnvelope - by) return;
    UnoSpline::Point& last = k.points[k.pointCount() - 1];
    last.XY.x += by;
    if (last.flags & UnoSpline::kFlagLoopEnd) k.loopEndX += by;
    if (last.flags & UnoSpline::kFlagLoopStart) k.loopStartX += by;
}

namespace
{
// Scales about X 0. The loop positions are stored apart from the points and need the same factor
// to stay on them.
void scaleRegionX(Array& k, float factor)
{
    const UnoSpline::PointRange r = k.region();
    for (int i = r.first; i < r.end; ++i) k.points[i].XY.x *= factor;
    k.loopStartX *= factor;
    k.loopEndX *= factor;
}
} // namespace

void doubleLength(Array& k)
{
    if (actionCurveIsEnvelope(k) && actionCurveExtent(k) <= kLongestEnvelope / 2.f) scaleRegionX(k, 2.f);
}

void halveLength(Array& k)
{
    // An extent of 2 is left alone, so the result stays above 1: 2.5 becomes 1.25.
    if (actionCurveIsEnvelope(k) && actionCurveExtent(k) > 2.f) scaleRegionX(k, 0.5f);
}

void setLoopToSelection(Array& k)
{
    if (!actionCurveIsEnvelope(k)) return;
    k.clearFlags(UnoSpline::kFlagLoopStart | UnoSpline::kFlagLoopEnd);
    // Both ends of the loop land on the same point when a single one is selected.
    int first = -1, last = -1;
    for (int i = 0; i < k.pointCount(); ++i)
        if (actionPointSelected(k, i))
        {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return;
    k.setLoopStartPoint(first);
    k.setLoopEndPoint(last);
}

void shapeRunsAsSine(Array& k)
{
    const int n = k.pointCount();
    if (n < 2) return;
    recomputeSegmentMarks(k);
    int marked = 0;
    for (int i = 0; i + 1 < n; ++i) marked += (k.points[i].flags & UnoSpline::kFlagSegmentSelected) ? 1 : 0;
    const float period = actionCurveExtent(k);
    // A closed curve has no real start, so a run may cross its ends. Doubling puts the two parts
    // of such a run next to each other.
    const bool periodic = marked == n - 1 && n < kLongestPeriodic && k.points[0].XY.y == k.points[n - 1].XY.y &&
                          k.points[0].XY.y != 0.f;
    if (periodic)
        for (int i = 1; i < n; ++i)
        {
            // Point 0 gets no copy, since the last point already stands for it one period on. n is
            // the count from before the loop, so copies are not copied again.
            UnoSpline::Point copy = k.points[i];
            copy.XY.x += period;
            k.insertPoint(copy, -1);
        }
    SineRun runs{k, k.pointCount(), actionCurveExtent(k)};
    // End of the first run or level segment. Point 0 may lie in the middle of a slope, so
    // keepOnePeriod takes its period from g onwards.
    int g = -1;
    for (int j = 0; j < runs.count - 1;)
    {
        if (!(k.points[j].flags & UnoSpline::kFlagSegmentSelected))
        {
            ++j;
            continue;
        }
        if (k.points[j + 1].XY.y == k.points[j].XY.y)
        {
            ++j;
            if (g == -1) g = j;
            continue;
        }
        // shape returns an index beyond j, so the walk moves forward, and the run's end also
        // starts the next run.
        j = runs.shape(j);
        if (g == -1) g = j;
    }
    if (periodic) keepOnePeriod(k, n, g, period);
}

} // namespace UNO_EditActions

void UNO_Curve_EditController::setupEditActions()
{
    namespace A = UNO_EditActions;
    using Tool = UNO_Function_Tool;
    using NoCondition = Tool::Condition;
    constexpr int32_t kShift = 1, kOption = 4;
    constexpr int32_t kBackspace = 8, kLeft = 28, kRight = 29;
    // A second call with the same code replaces the earlier tool.
    const auto add = [this](int32_t code, int32_t mode, Tool::Action action, int32_t key = 0, int32_t modifiers = 0)
    { functionTools[code] = std::make_unique<Tool>(mode, std::move(action), NoCondition{}, key, modifiers); };
    const auto on = [](auto work) { return [work](Array* k) { if (k) work(*k); }; };
    add(ToolCode::InvertSelection, FunctionToolMode::WholeCurve, on(A::invertSelection));
    add(ToolCode::Delete, FunctionToolMode::HitPoint, on(A::deleteSelected), kBackspace);
    add(ToolCode::SelectSimilar, FunctionToolMode::WholeCurve,
        on([](Array& k) { k.changeSelection(UnoSpline::kSelectSimilar); }));
    add(ToolCode::ExpandSelectionL, FunctionToolMode::WholeCurve,
        on([](Array& k) { k.changeSelection(UnoSpline::kGrowLeft); }), kLeft, kShift);
    add(ToolCode::ExpandSelectionR, FunctionToolMode::WholeCurve,
        on([](Array& k) { k.changeSelection(UnoSpline::kGrowRight); }), kRight, kShift);
    const auto moveSelection = [this](int mode)
    {
        return [this, mode](Array* k)
        {
            if (!k) return;
            k->changeSelection(mode);
            // The info texts have room for one position, so they are set when exactly one point is
            // selected after the step.
            if (A::countSelected(*k) != 1) return;
            const UnoSpline::PointRange r = k->region();
            for (int i = r.first; i < r.end; ++i)
                if (actionPointSelected(*k, i)) setInfoTexts({k->points[i].XY.x, k->points[i].XY.y});
        };
    };
    add(ToolCode::MoveSelectionL, FunctionToolMode::WholeCurve, moveSelection(UnoSpline::kStepLeft), kLeft, kOption);
    add(ToolCode::MoveSelectionR, FunctionToolMode::WholeCurve, moveSelection(UnoSpline::kStepRight), kRight, kOption);
    add(ToolCode::SinOMatic, FunctionToolMode::WholeCurve,
        on([](Array& k) { A::withTemporaryFullSelection(k, A::shapeRunsAsSine); }));
    add(ToolCode::Beautify, FunctionToolMode::WholeCurve,
        on([](Array& k) { A::withTemporaryFullSelection(k, [](Array& c) { UnoSpline::smoothSelection(c, 0.5f); }); }));
    add(ToolCode::Add1, FunctionToolMode::WholeCurve, on([](Array& k) { A::lengthen(k, 1.f); }));
    add(ToolCode::Add4, FunctionToolMode::WholeCurve, on([](Array& k) { A::lengthen(k, 4.f); }));
    add(ToolCode::Double, FunctionToolMode::WholeCurve, on(A::doubleLength));
    add(ToolCode::Half, FunctionToolMode::WholeCurve, on(A::halveLength));
    const auto setLoopPoint = [this](bool start)
    {
        return [this, start](Array* k)
        {
            // Read when the command runs, not when it is registered; a negative index means there
            // is no point to mark.
            const int32_t i = menuHit.pointIndex;
            if (!k || !(k->modeBits & UnoSpline::kModeLoopRegion) || i < 0) return;
            if (start)
                k->setLoopStartPoint(i);
            else
                k->setLoopEndPoint(i);
        };
    };
    add(ToolCode::SetLoopStart, FunctionToolMode::WholeCurve, setLoopPoint(true));
    add(ToolCode::SetLoopEnd, FunctionToolMode::WholeCurve, setLoopPoint(false));
    add(ToolCode::SetLoopToSelection, FunctionToolMode::SelectedSpans, on(A::setLoopToSelection));

    namespace R = UNO_ReferenceActions;
    constexpr int32_t kKeyL = 'l', kKeyX = 'x';
    add(ToolCode::CleanUp, FunctionToolMode::WholeCurve, on(R::cleanUp));
    add(ToolCode::LineUp, FunctionToolMode::WholeCurve, on(R::lineUp), kKeyL);
    add(ToolCode::DistributeX, FunctionToolMode::WholeCurve, on(R::distributeX), kKeyX);
    add(ToolCode::Simplify, FunctionToolMode::WholeCurve, on(R::simplify));
    // The reference actions change the curve not being edited.
    const auto onOther = [this](auto work)
    {
        return [this, work](Array* k)
        {
            // Chosen at each call, because editingGuide can change after registration. The work
            // gets the curve to change first and the reference second, and the two must be
            // different records.
            Array* other = editingGuide ? curveFrame.curve : guideFrame.curve;
            if (k && other && other != k) work(*other, *k);
        };
    };
    add(ToolCode::MaxTo, FunctionToolMode::WholeCurve, onOther([](Array& o, Array& k) { R::moveTo(o, k, true); }));
    add(ToolCode::MinTo, FunctionToolMode::WholeCurve, onOther([](Array& o, Array& k) { R::moveTo(o, k, false); }));
    add(ToolCode::ScaleBelow, FunctionToolMode::WholeCurve, onOther([](Array& o, Array& k) { R::scaleTo(o, k, true); }));
    add(ToolCode::ScaleAbove, FunctionToolMode::WholeCurve, onOther([](Array& o, Array& k) { R::scaleTo(o, k, false); }));
    add(ToolCode::PrintTo, FunctionToolMode::WholeCurve, onOther(R::printTo));
    add(ToolCode::CutAbove, FunctionToolMode::WholeCurve, onOther([](Array& o, Array& k) { R::cutBy(o, k, true); }));
    add(ToolCode::CutBelow, FunctionToolMode::WholeCurve, onOther([](Array& o, Array& k) { R::cutBy(o, k, false); }));
    add(ToolCode::AddFitting, FunctionToolMode::WholeCurve, onOther(R::addFitting));
}
