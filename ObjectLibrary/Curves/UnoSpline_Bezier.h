#pragma once
/* Cubic Bezier segment maths of the curve model.

   A curve is a chain of cubic segments whose X is not a free parameter: callers ask for the Y at
   an X, so the segment parameter t is solved from x(t) = X with bounded Newton iterations. These
   functions are pure, allocate nothing and run on the audio thread (envelope and oscillator curve
   readers) as well as in the editor, the spline fitting and the morph logic. The evaluators take
   the powers of t and 1 - t in double precision and the products with the control points in
   single precision. The curve-level users (valueAt, splitAtX) live in UnoSpline_Bezier.cpp. */

#include <cstdint>

namespace UnoSpline
{

// A position or a relative handle: two 32-bit floats.
struct Vec2
{
    float x;
    float y;
};

// Four control points in curve space: start, the two inner control points, end.
struct BezierSegment
{
    Vec2 P0;
    Vec2 C1;
    Vec2 C2;
    Vec2 P3;
};

// The point B(t) of the segment, t in [0, 1].
Vec2 bezierPoint(const BezierSegment& segment, double t) noexcept;

// Newton solve of x(t) = x in double precision. Returns exactly 0 or 1 when x equals an end's X
// (the outputs are then left alone); a guess above 0 is the start value, otherwise the linear
// estimate. At most 100 steps; a step below 0 continues from 0.1, above 1 from 0.9.
// derivative receives x'(t) of the last evaluation, steps the number of evaluations, or 101
// when the tolerance was never met.
double findBezierParameterForX(const BezierSegment& segment, double x, double guess, double tolerance,
                               double* derivative = nullptr, int* steps = nullptr) noexcept;

// Single-precision Newton solve with a step limit (maxSteps, at least 1). A guess of exactly -1
// takes the linear estimate, or 0/1 for a segment without X extent. Steps that leave [0, 1]
// continue from 0.001 or 0.999; steps receives the limit + 1 when the tolerance was not met.
float findBezierParameterForXLimited(const BezierSegment& segment, float* derivative, int* steps,
                                     int maxSteps, float x, float guess, float tolerance) noexcept;

// B(t) at the t solved for x (tolerance 1e-10); an end's X returns that end exactly.
Vec2 bezierPointAtX(const BezierSegment& segment, float x) noexcept;

// Parameter of the segment point nearest to q: a 98-step coarse scan, 20 halving refinements,
// then the two ends. distance receives |B(t) - q|; a q farther than 1000 from the whole segment
// gives t = 0 and the distance 1000.
float findNearestParameter(const BezierSegment& segment, float* distance, Vec2 q) noexcept;

} // namespace UnoSpline
