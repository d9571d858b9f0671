/*
 * Edits one curve point's MV through that point's morph flag. setHitHandle picks the point by
 * index and has to come before the mouse calls, which do nothing to the curve while the index is
 * out of range. mouseDown and mouseDrag both write the clamped end through setVectorEnd, and
 * mouseUp or click takes the flag off again.
 */
#include "Controls/CurveEditor/Tools/UNO_MorphVector_Tool.h"

#include "Curves/UnoSpline_Array.h"
#include "ViewMan/Input/HB_Cursor.h"

#include <algorithm>
#include <cmath>

using UnoSpline::Array;

const char* UNO_MorphVector_Tool::getCursorAndHint(int32_t hitKind, std::string& cursorName)
{
    if (hitKind == HitKind::Point)
    {
        cursorName = "UnoSplineWave.MorphVector";
        return "Click: Add or delete MorphVector. Right-click & drag: Move point.";
    }
    if (hitKind == HitKind::MorphVector)
    {
        cursorName = "System.PointingHand";
        return "Click: Move MorphVector.";
    }
    cursorName = HB_Cursor::arrowCursorName();
    return nullptr;
}

bool UNO_MorphVector_Tool::hasVectorPoint() const
{
    // Checked on each use, because the index is stored apart from the curve and -1 stands for no
    // point.
    return curve && vectorPoint >= 0 && vectorPoint < curve->pointCount();
}

void UNO_MorphVector_Tool::setHitHandle(int32_t pointIndex, int32_t /*handleKind*/)
{
    vectorPoint = pointIndex;
    if (hasVectorPoint()) curve->points[vectorPoint].flags |= UnoSpline::kFlagMorphVector;
}

void UNO_MorphVector_Tool::setVectorEnd(vecT<float> p)
{
    if (!hasVectorPoint()) return;
    const int n = curve->pointCount();
    float largest = curve->points[0].XY.x;
    for (int i = 1; i < n; ++i)
        largest = std::max(largest, curve->points[i].XY.x);
    // X is limited by the widest distance from the first point, so with an extent of 4 a pointer
    // at (5.2, -0.3) gives the end (4, 0).
    const float extent = std::max(largest - curve->points[0].XY.x, 0.f);
    // NaN from a damaged position lands on 0 like any other out-of-range value
    const float x = p.x > 0.f ? std::min(p.x, extent) : 0.f;
    const float y = p.y > 0.f ? std::min(p.y, 1.f) : 0.f;
    curve->points[vectorPoint].MV = {x, y};
}

bool UNO_MorphVector_Tool::mouseDown(vecT<float> p)
{
    if (hasVectorPoint()) curve->points[vectorPoint].flags |= UnoSpline::kFlagMorphVector;
    setVectorEnd(p);
    return true;
}

bool UNO_MorphVector_Tool::mouseDrag(vecT<float> p)
{
    setVectorEnd(p);
    return true;
}

bool UNO_MorphVector_Tool::mouseUp(vecT<float> /*position*/)
{
    if (!hasVectorPoint()) return false;
    UnoSpline::Point& point = curve->points[vectorPoint];
    // The comparison is exact: for a point at (0.5, 0.25), an end at (0.5001, 0.25) keeps the
    // vector. Only the flag is cleared; MV keeps its value.
    if (point.MV.x != point.XY.x || point.MV.y != point.XY.y) return false;
    point.flags &= ~UnoSpline::kFlagMorphVector;
    return true;
}

bool UNO_MorphVector_Tool::click()
{
    if (hasVectorPoint()) curve->points[vectorPoint].flags &= ~UnoSpline::kFlagMorphVector;
    return true;
}
