#pragma once
/* Shaping operations of the curve model: region transforms (scale, stretch, fit into a box,
   flip, mirror), smoothing, point reduction and the envelope paste.

   They work in place on an UnoSpline::Array and leave it sorted and renumbered. The point region
   [regionFirst, end) is what the region transforms touch; smoothing and reduction act on the
   selected points (kFlagSelected). They run on the editor's working copy, on explicit user
   commands; the spline fitting (UnoSpline_Approximator) and the geometry module reuse a few.
   The paste into selected spans (pasteCurve) and the span search (collectSelectedSpans) are
   members of Array next to the paste import. */

#include "Curves/UnoSpline_Array.h"

#include <vector>

namespace UnoSpline
{

// An axis-aligned box in curve space: x, y is the lower corner.
struct Rect
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    // The box spanned by two corners in any order; equal corners give a zero-size box there.
    static Rect fromCorners(Vec2 a, Vec2 b) noexcept;
    // Grows the box so that it contains p.
    void include(Vec2 p) noexcept;
};

// Euclidean distance from p to the segment a-b (projection clamped to the segment; a
// degenerate segment gives the distance to a).
float distanceToSegment(Vec2 p, Vec2 a, Vec2 b) noexcept;

// X of points first..last mapped linearly onto [x0, x1]. Nothing on a zero-length or invalid run.
void scaleRangeX(Array& curve, int first, int last, float x0, float x1) noexcept;
// Moves the left end of points first..last by leftShift and the right end by rightShift, the
// points between proportionally. Nothing on a zero-length or invalid run.
void stretchRangeX(Array& curve, int first, int last, float leftShift, float rightShift) noexcept;

// Bounding box of point 0 and the region's points.
Rect regionBounds(const Array& curve) noexcept;
// Scales and moves the region's points so that their bounds become r; an axis without extent
// is scaled by 0. Handles are relative and stay.
void fitRegionIntoRect(Array& curve, const Rect& r) noexcept;
// Refits the region in X so that the curve's first X and extent (largest X - first X) become
// the other curve's; Y unchanged. Nothing when both already agree.
void matchXRange(Array& curve, const Array& other) noexcept;

void flipRegionVertically(Array& curve) noexcept;
// Reverses the region in X within its span; handles are exchanged and complemented, the
// region's outer handles keep their values, flags other than kFlagMorphVector stay in place.
void mirrorRegionHorizontally(Array& curve) noexcept;

// strength: handle length in relative units, 0 to 1. Peaks, valleys and flat spots get
// horizontal handles; other points a tangent along the chord of their neighbours.
void smoothPoint(Array& curve, int index, float strength) noexcept;
// smoothPoint on every selected point; a point with one selected neighbour only turns the
// handle facing that neighbour, continuing the other handle's direction.
void smoothSelection(Array& curve, float strength) noexcept;

// Appends the segment's start, B(k/512) for k = 1..509 and its end: 511 points.
void sampleSegment(std::vector<Vec2>& list, const BezierSegment& segment);
// Removes selected interior points whose two segments one segment replaces within tolerance
// (RMS distance). strict: only points between two unselected neighbours are candidates,
// otherwise also points between two selected ones. Returns the number of points removed.
int reducePass(Array& curve, bool strict, float tolerance);
// Strict passes at 0.1 to 0.4, then loose passes at 0.01 to 0.49 up to the first that removes.
void reducePoints(Array& curve);

// X positions where the curves cross, sampled a million times per unit of X between the larger
// first X and the larger last X and refined by bisection; upperAtJumps goes to valueAt.
void findCrossings(std::vector<float>& out, const Array& a, const Array& b, bool upperAtJumps);
// The curve becomes the upper (upper true) or lower envelope of itself and other, other being
// fitted in X onto the curve's extent first.
void pasteIntoRegion(Array& curve, const Array& other, bool upper);

} // namespace UnoSpline
