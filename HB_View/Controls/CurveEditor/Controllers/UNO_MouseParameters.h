#pragma once
// What lies under the pointer in a curve frame: the controllers' hit tests. All distances are
// pixels after the frame mapping, so the zones keep their size at every zoom: 10 px for points,
// handles and morph-vector ends, 6 px for segments. The nearest wins; of equally near ones the
// first found (the lower index) keeps the hit.

#include "Controls/CurveEditor/Controllers/Abstract_UNO_EditController.h"
#include "Curves/UnoSpline_Bezier.h"

#include <cstdint>

struct MouseParameters
{
    static constexpr int32_t kHandleIn = 2, kHandleOut = 3;
    static constexpr int32_t kRegionStart = 8, kRegionEnd = 9, kRegionInside = 10;

    bool hitPoint = false, hitHandle = false, hitSegment = false, hitMorphVector = false, hitBackground = false,
         hitRegion = false;
    int32_t pointIndex = -1;
    int32_t handlePoint = -1;
    int32_t handleKind = 0;
    int32_t segmentStart = -1, segmentEnd = -1;
    float segmentT = 0.f;
    int32_t morphVectorPoint = -1;
    vecT<float> hitPosition{};
    int32_t regionPart = 0;
};

namespace UNO_HitTest
{
inline constexpr float kPointReach = 10.f;  // px
inline constexpr float kSegmentReach = 6.f; // px

MouseParameters hitTest(const CurveFrame& frame, vecT<float> position);
int32_t findPoint(const CurveFrame& frame, vecT<float> position, vecT<float>* hitPosition);
int32_t findHandle(const CurveFrame& frame, vecT<float> position, int32_t* kind, vecT<float>* hitPosition);
bool findSegment(const CurveFrame& frame, vecT<float> position, int32_t* first, int32_t* second, float* t);
int32_t findMorphVector(const CurveFrame& frame, vecT<float> position, vecT<float>* hitPosition);
int32_t findRegionPart(const CurveFrame& frame, vecT<float> position);
// The segment from point first to point second of curve, its four control points in pixels.
UnoSpline::BezierSegment segmentHandlePixels(const CurveFrame& frame, const UnoSpline::Array& curve, int first,
                                             int second);
} // namespace UNO_HitTest
