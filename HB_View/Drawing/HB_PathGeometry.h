#pragma once
/* Path geometry: the free functions every painter uses to prepare 2-D paths before they reach the
   drawing context. Flattening of cubic Bezier paths, closing their gaps, arcs as Bezier pieces,
   clipping a Bezier path or a closed polyline against a convex polygon, simplifying and thinning
   polylines, the outline of a thick polyline, and the distance helpers these need.

   Coordinates are single-precision floats in the context's user space (y grows downwards). A path
   may hold several sub-paths separated by END_OF_PATH. The functions keep no state: any thread
   may call them on arrays it owns. Degrees turn into radians with the single-precision pi. */

#include "Core/Objects/HB_Rect.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using vec2 = vecT<float>;

inline constexpr vec2 END_OF_PATH{-10000.f, -10000.f};
inline bool isEndOfPath(const vec2& p)
{
    return p.x == -10000.f && p.y == -10000.f;
}

inline vec2 operator+(vec2 a, vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}
inline vec2 operator-(vec2 a, vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}
inline vec2 operator*(vec2 a, float k)
{
    return {a.x * k, a.y * k};
}
inline vec2 operator*(float k, vec2 a)
{
    return {a.x * k, a.y * k};
}
inline bool operator==(vec2 a, vec2 b)
{
    return a.x == b.x && a.y == b.y;
}
inline float dot(vec2 a, vec2 b)
{
    return a.x * b.x + a.y * b.y;
}
inline float cross(vec2 a, vec2 b)
{
    return a.x * b.y - a.y * b.x;
}
inline float length(vec2 a)
{
    return std::sqrt(dot(a, a));
}

inline constexpr float kSinglePi = std::numbers::pi_v<float>;

// Start, first control, second control, end. A segment whose p0 is END_OF_PATH separates sub-paths.
struct BezierSegment
{
    vec2 p0, c1, c2, p3;
};
using SplineArray = std::vector<BezierSegment>;
using Polyline = std::vector<vec2>;

BezierSegment straightSegment(vec2 from, vec2 to);
vec2 bezierPoint(const BezierSegment& s, float t);

void appendFlattenedSegment(Polyline& out, const BezierSegment& segment);
void flattenSplineArray(Polyline& out, const SplineArray& path);
void closeHolesInSplineArray(SplineArray& path);
void prepareSplineArray(SplineArray& path, bool close);

// The rotation by an angle: diagonal (cos, cos) and off-diagonal (-sin, sin).
void rotationFromDegrees(double degrees, vec2* diagonal, vec2* offDiagonal);
// Pieces of at most 90 degrees; a positive sweep turns from +x towards +y.
void appendArc(SplineArray& path, vec2 centre, vec2 start, float sweepDegrees);
int solveCubic(float roots[3], float a, float b, float c, float d);

// Clip polygons are convex; the interior lies on the negative side of every edge k from V(k-1) to V(k).
void clipSplineArrayToPolygon(SplineArray& path, const Polyline& clip);
void appendPathPoint(vec2 point, Polyline& out);
// 1 inside, 0 on the boundary, -1 outside; the hint names the edge to start at and receives the
// edge the point lies outside of.
int classifyPointInPolygon(vec2 p, const Polyline& clip, int* edgeHint, bool findNearest);
void extendEdgeWalk(std::vector<int32_t>& walk, int32_t target, int32_t vertexCount);
bool resolveShootThrough(vec2 a, vec2 b, const Polyline& clip, Polyline& out, std::vector<int32_t>& walk,
                         int* entryEdge, int* exitEdge);
bool clipPathToPolygon(const Polyline& subject, const Polyline& clip, Polyline& out);

// Writes p minus the nearest point of segment ab into out; returns that nearest point.
vec2 vectorToSegment(vec2 p, vec2 a, vec2 b, vec2* out);
float distanceToSegment(vec2 p, vec2 a, vec2 b, float* squared = nullptr);
float distanceToLine3(const float p[3], float* foot, const float a[3], const float b[3]);

// True when a sub-path holds only 1 or 2 points.
bool hasMalformedSubPath(const Polyline& path);
void logPathPoints(const Polyline& path); // one "%.7f %.7f" line per point

void simplifyPath(Polyline& path, int start, float tolerance);
void removeClosePoints(Polyline& path, int start, int minPoints, float minDistance);
void simplifyPolygons(Polyline& path, int start, float tolerance);
int optimizePath(vec2* points, int count, float minDistance, float lineTolerance);
// Needs 2n + 6 places; capacity receives the count written, or 0 when it was too small.
void outlinePath(const vec2* points, int count, vec2* out, unsigned* capacity, float halfWidth);
void findNearestPathSegments(vec2 p, const vec2* points, int count, vec2 out[2][2], int* numSegments);
