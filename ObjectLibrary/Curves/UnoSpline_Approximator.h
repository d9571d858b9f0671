#pragma once
/* UnoSpline::Approximator turns a freehand polyline (a mouse stroke, an analysed waveform) into a
   curve record.

   Two ways:
   - approximate: one Bezier segment from the first to the last input point, its handles fitted
     by a shrinking pattern search; then, repeatedly, a point is inserted at the input point
     farthest from the curve and the two segments beside it are refitted, until the knot count
     or the tolerance is reached;
   - resample: a fixed number of points taken from the polyline, by Douglas-Peucker
     simplification or at equal arc-length steps, joined by straight segments.

   An approximator lives for one job on one thread: set the switches and the input, run one of
   the two, copy `curve` out. It allocates (input copies, sample lists); it never runs on the
   audio thread. The segment cache and the unit directions of a fitting run are per object. */

#include "Curves/UnoSpline_Array.h"

#include <vector>

namespace UnoSpline
{

// Douglas-Peucker in place: within a run between two kept points the point farthest from the
// line through them stays when its distance is at least tolerance. The ends always stay.
void simplifyPath(std::vector<Vec2>& points, float tolerance);

class Approximator
{
  public:
    // Result. Fewer than 2 points means no usable fit.
    Array curve;

    // Settings, set by the owner before a job.
    int passes = 100;              // largest number of fitting passes per segment
    int outTestKind = 2;           // candidate set of the out-handle (0 fixed, 1 along its direction, 2 box)
    int inTestKind = 2;            // the same for the in-handle; both return to 2 after each run
    int maxSamples = 2048;         // largest number of input points used to fit one segment
    bool nearestByDefault = false; // measure distances to the nearest curve point from the start
    bool noSimplification = false; // resample: no Douglas-Peucker (arc-length only)
    bool arcLengthResampling = false; // resample at equal arc-length steps
    bool nearestInUse = false;        // working: distances to the nearest curve point
    bool chordDistance = false;       // distances to the segment's chord

    void setPoints(const std::vector<Vec2>& points);
    const std::vector<Vec2>& inputPoints() const { return mInput; }

    // The curve gets 0, 1 or 2 points, copies of the given ones; approximate starts from a curve
    // of exactly 2 points. A kind is stored only with its point.
    void setEndPoints(const Point* first, const Point* last, int outKind, int inKind);

    // Fits the curve with at most knotCount points (0: a third of the input points, at least 2;
    // never more than the record's 255), stopping early once no input point is farther than
    // tolerance. takeNeighbourDirections aims a new point's handles at its input neighbours.
    void approximate(int knotCount, bool takeNeighbourDirections, float tolerance);
    // Replaces the curve by 2 to 255 (pointCount, limited) points of the input, straight handles.
    void resample(int pointCount, float tolerance);
    // resample, then smoothPoint with strength 0.5 on every point.
    void resampleAndSmooth(int pointCount, float tolerance);
    // Fits the handles of segment index (points index and index + 1) and returns its RMS error;
    // -1 for an invalid segment or without passes.
    float runApproximate(int index, float tolerance);

    // Looks up the segment whose X span holds x (extended over following points at x) into the
    // segment cache; false when none does.
    bool findSegmentForX(float x) noexcept;
    // Distance of an input point to the curve, by the switches; 0 outside the curve.
    float distanceToCurve(Vec2 p) noexcept;
    // The input points used to fit the span [x0, x1], thinned to at most maximum by repeatedly
    // adding the point farthest from the chord of its chosen neighbours.
    std::vector<Vec2> selectSamples(int maximum, float x0, float x1) const;

  private:
    // Candidates for one handle.
    struct TestSet
    {
        Vec2 candidates[5];
        int count = 0;
    };
    struct Farthest
    {
        int input = -1;   // input point index
        int segment = -1; // first point of its segment
        float distance = 0.0f;
    };

    TestSet makeTestSet(int kind, Vec2 handle, Vec2 direction, float step) const;
    float fitSegmentHandles(int k, const std::vector<Vec2>& samples, float step, float error);
    void setHandlesFromNeighbours(int k);
    Farthest findFarthest() noexcept;
    bool isLocalExtremum(int input) const noexcept;
    void aimAtNeighbours(int position, int input) noexcept;
    void smoothSparseSegments();
    void insertStraight(Vec2 p) noexcept;
    void simplifyInto(int pointCount, float tolerance);
    void resampleByArcLength(int pointCount);

    std::vector<Vec2> mInput;

    // segment cache: the segment last looked up, absolute control points
    BezierSegment mSegment{};
    int mSegmentFirst = -1;
    int mSegmentLast = -1;

    // unit directions of the current fitting run
    Vec2 mOutDirection{0.0f, 0.0f};
    Vec2 mInDirection{0.0f, 0.0f};
};

} // namespace UnoSpline
