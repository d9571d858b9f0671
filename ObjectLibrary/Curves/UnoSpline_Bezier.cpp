#include "Curves/UnoSpline_Bezier.h"
#include "Curves/UnoSpline_Array.h"

#include <cmath>

namespace UnoSpline
{

namespace
{

constexpr double kValueTolerance = 1e-10;
constexpr int kMaxNewtonSteps = 100;
// the restart points after a step out of [0, 1] are single-precision constants
constexpr double kRestartLow = static_cast<double>(0.1f);
constexpr double kRestartHigh = static_cast<double>(0.9f);

// x(t) = ((a t + b) t + c) t + x0 with double coefficients, so that x(1) is the end's X: rounded
// single-precision coefficients miss it by up to an ulp, and a solve just short of a point then
// finds no root in [0, 1] and ends far from it.
struct XPolynomial
{
    double a, b, c, x0;

    explicit XPolynomial(const BezierSegment& s)
    {
        const double x0d = s.P0.x, x1 = s.C1.x, x2 = s.C2.x, x3 = s.P3.x;
        a = x3 - x0d + 3.0 * x1 - 3.0 * x2;
        b = 3.0 * x0d - 6.0 * x1 + 3.0 * x2;
        c = 3.0 * x1 - 3.0 * x0d;
        x0 = x0d;
    }
    double value(double t) const { return ((a * t + b) * t + c) * t + x0; }
    double slope(double t) const { return (3.0 * a * t + 2.0 * b) * t + c; }
};

Vec2 bezierLerp(Vec2 a, Vec2 b, double t)
{
    return {static_cast<float>(b.x * t + a.x * (1.0 - t)), static_cast<float>(b.y * t + a.y * (1.0 - t))};
}

// Relative handle of a control point within the box from start to start + extent; an axis
// without extent takes 0.5.
float bezierRelative(float control, float start, float extent)
{
    return extent == 0.0f ? 0.5f : (control - start) / extent;
}

Vec2 relativeHandle(Vec2 control, Vec2 start, Vec2 extent)
{
    return {bezierRelative(control.x, start.x, extent.x), bezierRelative(control.y, start.y, extent.y)};
}

} // namespace

Vec2 bezierPoint(const BezierSegment& s, double t) noexcept
{
    const double u = 1.0 - t;
    const float w0 = static_cast<float>(u * u * u);
    const float w1 = static_cast<float>(3.0 * t * u * u);
    const float w2 = static_cast<float>(3.0 * t * t * u);
    const float w3 = static_cast<float>(t * t * t);
    return {w0 * s.P0.x + w1 * s.C1.x + w2 * s.C2.x + w3 * s.P3.x,
            w0 * s.P0.y + w1 * s.C1.y + w2 * s.C2.y + w3 * s.P3.y};
}

double findBezierParameterForX(const BezierSegment& segment, double x, double guess, double tolerance,
                               double* derivative, int* steps) noexcept
{
    if (x == segment.P0.x) return 0.0;
    if (x == segment.P3.x) return 1.0;
    const XPolynomial poly(segment);
    const double span = static_cast<double>(segment.P3.x) - segment.P0.x;
    // a segment without X extent has no linear estimate; callers never ask one (valueAt,
    // splitAtX only solve strictly inside a segment), the middle keeps the result finite
    double t = guess > 0.0 ? guess : (span != 0.0 ? (x - segment.P0.x) / span : 0.5);
    double slope = 0.0;
    int k = 1;
    for (;;)
    {
        const double f = poly.value(t) - x;
        slope = poly.slope(t);
        if (std::fabs(f) < tolerance) break;
        t -= f / slope;
        if (t < 0.0) t = kRestartLow;
        if (t > 1.0) t = kRestartHigh;
        if (++k == kMaxNewtonSteps + 1) break;
    }
    if (derivative != nullptr) *derivative = slope;
    if (steps != nullptr) *steps = k;
    return t;
}

float findBezierParameterForXLimited(const BezierSegment& segment, float* derivative, int* steps,
                                     int maxSteps, float x, float guess, float tolerance) noexcept
{
    const float x0 = segment.P0.x, x1 = segment.C1.x, x2 = segment.C2.x, x3 = segment.P3.x;
    float t = guess;
    if (guess == -1.0f)
    {
        if (x3 - x0 == 0.0f) return x < x0 ? 0.0f : 1.0f;
        t = (x - x0) / (x3 - x0);
    }
    const int limit = maxSteps < 1 ? 1 : maxSteps;
    const float a = x3 - x0 + 3.0f * x1 - 3.0f * x2;
    const float b = 3.0f * x0 - 6.0f * x1 + 3.0f * x2;
    const float c = 3.0f * x1 - 3.0f * x0;
    float slope = 0.0f;
    int k = 1;
    for (;;)
    {
        const float f = ((a * t + b) * t + c) * t + x0 - x;
        slope = (3.0f * a * t + 2.0f * b) * t + c;
        if (std::fabs(f) < tolerance) break;
        t -= f / slope;
        if (t < 0.0f) t = 0.001f;
        if (t > 1.0f) t = 0.999f;
        if (k == limit)
        {
            k = limit + 1;
            break;
        }
        ++k;
    }
    if (derivative != nullptr) *derivative = slope;
    if (steps != nullptr) *steps = k;
    return t;
}

Vec2 bezierPointAtX(const BezierSegment& segment, float x) noexcept
{
    if (x == segment.P0.x) return segment.P0;
    if (x == segment.P3.x) return segment.P3;
    return bezierPoint(segment, findBezierParameterForX(segment, x, -1.0, kValueTolerance));
}

float findNearestParameter(const BezierSegment& segment, float* distance, Vec2 q) noexcept
{
    const auto distanceAt = [&](float t)
    {
        const Vec2 p = bezierPoint(segment, t);
        return std::hypot(p.x - q.x, p.y - q.y);
    };
    const float h = 1.0f / 99.0f;
    float bestT = 0.0f;
    float best = 1000.0f;
    const auto take = [&](float t)
    {
        const float d = distanceAt(t);
        if (!(d < best)) return false;
        best = d;
        bestT = t;
        return true;
    };
    for (int k = 1; k <= 98; ++k)
        take(static_cast<float>(k) * h);
    float step = h;
    for (int pass = 0; pass < 20; ++pass)
    {
        step *= 0.5f;
        if (!take(bestT - step)) take(bestT + step);
    }
    take(0.0f);
    take(1.0f);
    if (distance != nullptr) *distance = best;
    return bestT;
}

// ---------------------------------------------------------------------------------------------
// Curve-level evaluation

BezierSegment Array::segmentAt(int i) const noexcept
{
    const Point& a = points[i];
    const Point& b = points[i + 1];
    const Vec2 d{b.XY.x - a.XY.x, b.XY.y - a.XY.y};
    return {a.XY,
            {a.XY.x + a.OV.x * d.x, a.XY.y + a.OV.y * d.y},
            {a.XY.x + b.IV.x * d.x, a.XY.y + b.IV.y * d.y},
            b.XY};
}

float Array::valueAt(bool upper, float x) const noexcept
{
    const int n = pointCount();
    if (n < 2) return upper ? 0.0f : 1.0f;
    // backward scan to the last point at or left of x; in X order this visits the segments
    // from the last one down, as far as the first that can hold x
    int j = n - 1;
    while (j >= 0 && !(points[j].XY.x <= x))
        --j;
    if (j >= 0 && j < n - 1 && points[j].XY.x < x)
    {
        const BezierSegment s = segmentAt(j);
        return bezierPoint(s, findBezierParameterForX(s, x, -1.0, kValueTolerance)).y;
    }
    // at points (a vertical jump has two): the highest or lowest Y; outside: 0 or 1
    float high = 0.0f;
    float low = 1.0f;
    for (; j >= 0 && points[j].XY.x == x; --j)
    {
        high = points[j].XY.y > high ? points[j].XY.y : high;
        low = points[j].XY.y < low ? points[j].XY.y : low;
    }
    return upper ? high : low;
}

bool Array::splitAtX(float x) noexcept
{
    const int n = pointCount();
    // a full curve refuses the insertion: stop before the neighbours' handles change
    if (n < 2 || n > kMaxPoints - 1) return false;
    int i = 0;
    for (; i < n - 1; ++i)
    {
        if (points[i].XY.x == x) return false;
        if (points[i].XY.x < x && x < points[i + 1].XY.x) break;
    }
    if (i == n - 1) return false;

    Point& a = points[i];
    Point& b = points[i + 1];
    const bool straight = a.XY.y == b.XY.y || (a.OV.x == a.OV.y && b.IV.x == b.IV.y);
    const BezierSegment s = segmentAt(i);
    const double t = findBezierParameterForX(s, x, -1.0, kValueTolerance);
    const Vec2 q0 = bezierLerp(s.P0, s.C1, t), q1 = bezierLerp(s.C1, s.C2, t), q2 = bezierLerp(s.C2, s.P3, t);
    const Vec2 r0 = bezierLerp(q0, q1, t), r1 = bezierLerp(q1, q2, t);
    const Vec2 m = bezierLerp(r0, r1, t);
    const Vec2 e1{m.x - s.P0.x, m.y - s.P0.y};
    const Vec2 e2{s.P3.x - m.x, s.P3.y - m.y};

    Point split;
    split.XY = {x, m.y};
    split.IV = relativeHandle(r0, s.P0, e1);
    split.OV = relativeHandle(r1, m, e2);
    a.OV = relativeHandle(q0, s.P0, e1);
    b.IV = relativeHandle(q2, m, e2);
    const int at = insertPoint(split, i);
    if (straight)
    {
        points[at - 1].OV = {kOneThird, kOneThird};
        points[at].IV = {kTwoThirds, kTwoThirds};
        points[at].OV = {kOneThird, kOneThird};
        points[at + 1].IV = {kTwoThirds, kTwoThirds};
    }
    return true;
}

} // namespace UnoSpline
