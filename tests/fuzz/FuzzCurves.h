#pragma once
// The curve the curve-editor targets start from before their input reshapes it.

#include "Curves/UnoSpline_Array.h"

// A level line at half height: two points, the least curve the editors take.
inline UnoSpline::Array flatCurve()
{
    UnoSpline::Array a;
    a.points[0].XY = {0.f, 0.5f};
    a.points[1].XY = {1.f, 0.5f};
    a.numPoints = 2;
    a.points[0].flags = UnoSpline::kFlagFirst;
    a.points[1].flags = UnoSpline::kFlagLast;
    a.renumber();
    return a;
}
