#pragma once
// Building curve records for the curve model tests.

#include "Curves/UnoSpline_Array.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace CurveTest
{

// Points as given (straight default handles), end flags set, renumbered; no repair.
inline UnoSpline::Array makeCurve(std::initializer_list<UnoSpline::Vec2> xy)
{
    UnoSpline::Array curve;
    for (const UnoSpline::Vec2 p : xy)
        curve.points[curve.numPoints++].XY = p;
    if (curve.numPoints > 0)
    {
        curve.points[0].flags |= UnoSpline::kFlagFirst;
        curve.points[curve.numPoints - 1].flags |= UnoSpline::kFlagLast;
    }
    curve.renumber();
    return curve;
}

inline void select(UnoSpline::Array& curve, std::initializer_list<int> positions)
{
    for (const int i : positions)
        curve.points[i].flags |= UnoSpline::kFlagSelected;
}

inline bool sameBytes(const UnoSpline::Array& a, const UnoSpline::Array& b)
{
    return std::memcmp(&a, &b, sizeof(UnoSpline::Array)) == 0;
}

inline uint32_t bits(float v)
{
    return std::bit_cast<uint32_t>(v);
}

} // namespace CurveTest
