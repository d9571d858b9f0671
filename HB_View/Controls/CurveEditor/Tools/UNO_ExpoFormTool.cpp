/*
 * Bends a run of curve points into the form 1 - (1 - x)^e that passes through the pointer. Mouse
 * down fixes the run, its box and its direction; later steps recompute the run from these, so no
 * step builds on the one before. The work happens in a unit box: knots are placed on the form, the
 * intervals between them are fitted to samples, and the result is flipped if the run falls, scaled
 * into the box and written over the run's points.
 */
#include "Controls/CurveEditor/Tools/UNO_ExpoFormTool.h"

#include "Curves/UnoSpline_Shaping.h"
#include "Drawing/HB_PathGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using UnoSpline::Array;
using UnoSpline::Vec2;

namespace
{

constexpr int kExtremeSamples = 1000000;
constexpr float kFormEdge = 0.01f;  // the pointer's relative position stays this far inside the box
constexpr float kKnotEnd = 0.999f;  // beyond this the form is too steep to bisect
constexpr int kKnotHalvings = 20;
constexpr int kFinalSamples = 256;
constexpr float kDragTolerance = 0.001f, kFinalTolerance = 1e-5f;

bool expoPointSelected(const Array& k, int i)
{
    return (k.points[i].flags & UnoSpline::kFlagSelected) != 0;
}

// F(x) = 1 - (1 - x)^e
double formAt(double e, double x)
{
    return 1.0 - std::pow(1.0 - x, e);
}

// Solves 1 - (1 - x)^e = y for e: through (0.5, 0.75) that is log 0.25 / log 0.5 = 2. X must lie
// strictly between 0 and 1 and Y below 1, or a logarithm or the division breaks down.
double exponentThrough(Vec2 u)
{
    return std::log(1.0 - u.y) / std::log(1.0 - u.x);
}

UnoSpline::Point knot(Vec2 p)
{
    UnoSpline::Point point;
    point.XY = p;
    return point;
}

// Samples the form evenly, ends included, and returns the inner point of a three-point fit; a fit
// with fewer points falls back to the centre.
Vec2 extremeKnot(Vec2 u)
{
    const double e = exponentThrough(u);
    std::vector<Vec2> samples(kExtremeSamples);
    for (int i = 0; i < kExtremeSamples; ++i)
    {
        const double x = static_cast<double>(i) / (kExtremeSamples - 1);
        samples[i] = {static_cast<float>(x), static_cast<float>(formAt(e, x))};
    }
    auto fit = std::make_unique<UnoSpline::Approximator>();
    fit->arcLengthResampling = true;
    fit->setPoints(samples);
    fit->resample(3, 1e-6f);
    return fit->curve.pointCount() >= 3 ? fit->curve.points[1].XY : Vec2{0.5f, 0.5f};
}

// Where the search segment a-b crosses the vertical line x between y - 1 and y + 1.
Vec2 crossVertical(Vec2 a, Vec2 b, float x, float y)
{
    const float dx = b.x - a.x;
    if (dx == 0.f) return std::fabs(a.x - x) < 1e-5f ? Vec2{x, y} : Vec2{0.f, 0.f};
    const float s = (x - a.x) / dx;
    // A crossing beyond the ends of a-b counts as none, which is reported as (0, 0).
    if (s < 0.f || s > 1.f) return {0.f, 0.f};
    const float cy = a.y + s * (b.y - a.y);
    return std::fabs(cy - y) <= 1.f ? Vec2{x, cy} : Vec2{0.f, 0.f};
}

} // namespace

const char* UNO_ExpoFormTool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind != HitKind::Point && hitKind != HitKind::Segment)
        return Abstract_UNO_Edit::getCursorAndHint(hitKind, cursorName);
    cursorName = "UnoSplineWave.ExpoForm";
    return "Click & drag: Exponentially Form selection or segments.";
}

bool UNO_ExpoFormTool::prepareRun()
{
    if (!curve || curve->pointCount() < 2) return false;
    Array& k = *curve;
    const int last = k.pointCount() - 1;
    if (rangeFirst < 0 || rangeFirst > last || rangeLast < 0 || rangeLast > last) return false;
    // A hit at either end of the curve takes the one segment there: with 5 points, point 0 gives
    // 0..1 and point 4 gives 3..4.
    if (rangeFirst == 0) rangeLast = 1;
    if (rangeLast == last) rangeFirst = rangeLast - 1;
    // A single inner point is widened to its neighbours, so point 2 gives 1..3. This, or an
    // unselected start, replaces the old selection; otherwise the selection stays and the loops
    // further down grow the run over it.
    if (rangeFirst == rangeLast || !expoPointSelected(k, rangeFirst))
    {
        k.clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
        if (rangeFirst == rangeLast)
        {
            rangeFirst = std::max(rangeFirst - 1, 0);
            rangeLast = std::min(rangeLast + 1, last);
        }
        // With a wrap bit set, the curve's first and last points are selected together.
        const bool linked = (k.modeBits & (UnoSpline::kModeWrapStart | UnoSpline::kModeWrapEnd)) != 0;
        for (int i : {rangeFirst, rangeLast})
        {
            k.points[i].flags |= UnoSpline::kFlagSelected;
            if (linked && (i == 0 || i == last)) k.points[i == 0 ? last : 0].flags |= UnoSpline::kFlagSelected;
        }
    }
    while (rangeFirst > 0 && expoPointSelected(k, rangeFirst - 1)) --rangeFirst;
    while (rangeLast < last && expoPointSelected(k, rangeLast + 1)) ++rangeLast;
    const Vec2 a = k.points[rangeFirst].XY, b = k.points[rangeLast].XY;
    formBox = HB_Rect::fromCorners({a.x, a.y}, {b.x, b.y});
    // The form step divides by both sides of the box, so a flat or upright run is refused here.
    if (formBox.w == 0.f || formBox.h == 0.f)
    {
        k.clearFlags(UnoSpline::kFlagSelected | UnoSpline::kFlagSegmentSelected);
        return false;
    }
    // a one-segment run is formed through its own handles: no point is added
    descending = a.y > b.y;
    return true;
}

bool UNO_ExpoFormTool::mouseDown(vecT<float> position)
{
    prepared = prepareRun();
    if (prepared) form(position, false);
    return prepared;
}

bool UNO_ExpoFormTool::mouseDrag(vecT<float> position)
{
    if (prepared) form(position, false);
    return false;
}

// Release repeats the whole computation with denser samples and a tighter tolerance than the drag
// steps use.
bool UNO_ExpoFormTool::mouseUp(vecT<float> position)
{
    if (prepared) form(position, true);
    prepared = false;
    return true;
}

bool UNO_ExpoFormTool::formDegenerate()
{
    Array& k = *curve;
    const Vec2 a = k.points[rangeFirst].XY, b = k.points[rangeLast].XY;
    if (a.y == b.y)
        for (int i = rangeFirst + 1; i < rangeLast; ++i) k.points[i].XY.y = a.y;
    else if (a.x == b.x)
        for (int i = rangeFirst + 1; i < rangeLast; ++i) k.points[i].XY.x = a.x;
    return a.y == b.y || a.x == b.x;
}

void UNO_ExpoFormTool::form(vecT<float> pointer, bool finalQuality)
{
    if (!curve || rangeLast >= curve->pointCount() || rangeFirst < 0 || rangeFirst >= rangeLast) return;
    if (formDegenerate()) return;
    // Each extreme knot costs a fit over a million samples, so both are computed once and kept.
    if (!knotsReady)
    {
        extremeKnotLow = extremeKnot({0.01f, 0.99f});
        extremeKnotHigh = extremeKnot({0.99f, 0.01f});
        knotsReady = true;
    }
    Vec2 u{(pointer.x - formBox.x) / formBox.w, (pointer.y - formBox.y) / formBox.h};
    // A falling run is solved as a rising one; writeRun flips it back.
    if (descending) u.y = 1.f - u.y;
    // Staying off 0 and 1 keeps the exponent finite: it ranges from about 0.0022 to about 458.
    u = {std::clamp(u.x, kFormEdge, 1.f - kFormEdge), std::clamp(u.y, kFormEdge, 1.f - kFormEdge)};
    const double e = exponentThrough(u);
    const int d = rangeLast - rangeFirst;
    placeKnots(e, d);
    fitIntervals(e, d, finalQuality);
    writeRun(d);
}

// Places d + 1 knots, one per run point. Inner knot k is where the form meets a line through (k/d,
// k/d) that runs in the direction between the two extreme knots. With e = 1 the form is the
// diagonal, so d = 4 gives knots at 0.25, 0.5 and 0.75.
void UNO_ExpoFormTool::placeKnots(double e, int d)
{
    Array& knots = approximator.curve;
    knots.numPoints = 0;
    knots.insertPoint(knot({0.f, 0.f}), -1);
    const Vec2 reach{2.f * (extremeKnotHigh.x - extremeKnotLow.x), 2.f * (extremeKnotHigh.y - extremeKnotLow.y)};
    const auto searchLine = [&](int k, Vec2& a, Vec2& b)
    {
        const float m = static_cast<float>(k) / static_cast<float>(d);
        a = {m - reach.x, m - reach.y};
        b = {m + reach.x, m + reach.y};
    };
    for (int k = 1; k < d; ++k)
    {
        Vec2 a, b;
        searchLine(k, a, b);
        double lo = 0.0, hi = 1.0, x = 0.5;
        for (int i = 0; i < kKnotHalvings; ++i)
        {
            // The halvings narrow x to about a millionth; the sign of v.y decides which half is
            // kept.
            x = (lo + hi) / 2.0;
            const vec2 p{static_cast<float>(x), static_cast<float>(formAt(e, x))};
            vec2 v{};
            vectorToSegment(p, {a.x, a.y}, {b.x, b.y}, &v);
            (v.y > 0.f ? hi : lo) = x;
        }
        if (x <= kKnotEnd)
        {
            knots.insertPoint(knot({static_cast<float>(x), static_cast<float>(formAt(e, x))}), -1);
            continue;
        }
        // too steep: the knots still missing go onto a short stretch before x = 1
        const int missing = d - k;
        float y = static_cast<float>(formAt(e, x));
        for (int j = 1; j <= missing; ++j)
        {
            searchLine(k + j - 1, a, b);
            // Two missing knots get X 0.999 and 0.9995. The break below then leaves just the
            // closing knot at (1, 1).
            const float xj = kKnotEnd + static_cast<float>(j - 1) * (1.f - kKnotEnd) / static_cast<float>(missing);
            const Vec2 placed = crossVertical(a, b, xj, y);
            knots.insertPoint(knot(placed), -1);
            y = placed.y;
        }
        break;
    }
    knots.insertPoint(knot({1.f, 1.f}), -1);
}

void UNO_ExpoFormTool::fitIntervals(double e, int d, bool finalQuality)
{
    const Array& knots = approximator.curve;
    // Yields m - 1 samples strictly between two knots: 255 at release, 9 or 4 during the drag,
    // where the fit runs on each step.
    const int m = finalQuality ? kFinalSamples : (d < 3 ? 10 : 5);
    std::vector<Vec2> samples;
    for (int k = 0; k < d && k + 1 < knots.pointCount(); ++k)
    {
        const float x0 = knots.points[k].XY.x, x1 = knots.points[k + 1].XY.x;
        // Intervals that start in the steep stretch get no samples.
        if (x0 >= kKnotEnd) break;
        for (int i = 1; i < m; ++i)
        {
            const double x = x0 + i * (static_cast<double>(x1) - x0) / m;
            samples.push_back({static_cast<float>(x), static_cast<float>(formAt(e, x))});
        }
    }
    approximator.setPoints(samples);
    const float tolerance = finalQuality ? kFinalTolerance : kDragTolerance;
    for (int k = 0; k < d; ++k) approximator.runApproximate(k, tolerance);
}

void UNO_ExpoFormTool::writeRun(int d)
{
    Array& formed = approximator.curve;
    if (descending) UnoSpline::flipRegionVertically(formed);
    UnoSpline::fitRegionIntoRect(formed, {formBox.x, formBox.y, formBox.w, formBox.h});
    Array& k = *curve;
    const int n = std::min(formed.pointCount(), d + 1);
    if (n < 1) return;
    for (int j = 0; j < n; ++j)
    {
        UnoSpline::Point& p = k.points[rangeFirst + j];
        p.XY = formed.points[j].XY;
        // The first point's IV and the last point's OV stay as they were, as the fit covers just
        // the d intervals between them.
        if (j < d) p.OV = formed.points[j].OV;
        if (j > 0) p.IV = formed.points[j].IV;
    }
    if (n > d) return;
    // fewer formed points than run points: the rest collapse onto the last formed one
    formed.points[n - 1].OV = k.points[rangeLast].OV;
    // The last run point keeps its own OV here too.
    for (int i = rangeFirst + n; i <= rangeLast; ++i)
    {
        k.points[i].XY = formed.points[n - 1].XY;
        k.points[i].IV = formed.points[n - 1].IV;
        if (i < rangeLast) k.points[i].OV = formed.points[n - 1].OV;
    }
}
