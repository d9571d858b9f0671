#pragma once
// The Edit controller's reshaping actions (clean up, line up, distribute, simplify) and the
// reference actions, which change the other curve (the guide, or the curve while the guide is
// edited) using the curve being edited as the reference.

#include "Curves/UnoSpline_Array.h"

namespace UNO_ReferenceActions
{
// Drops points on a straight line between straight neighbours and points level with both.
void cleanUp(UnoSpline::Array& k);
void lineUp(UnoSpline::Array& k);
void distributeX(UnoSpline::Array& k);
void simplify(UnoSpline::Array& k);

// other's region points move onto the reference where it lies below (down) or above them.
void moveTo(UnoSpline::Array& other, UnoSpline::Array& reference, bool down);
// other's region points scaled under (below) or over the reference.
void scaleTo(UnoSpline::Array& other, UnoSpline::Array& reference, bool below);
// Runs of the reference's selected points replace other's shape over their X ranges.
void printTo(UnoSpline::Array& other, UnoSpline::Array& reference);
// other is clipped by the reference wherever it lies above it (above) or not above it.
void cutBy(UnoSpline::Array& other, UnoSpline::Array& reference, bool above);
// other's region skewed by the reference minus 0.5, brought back into 0..1.
void addFitting(UnoSpline::Array& other, UnoSpline::Array& reference);
} // namespace UNO_ReferenceActions
