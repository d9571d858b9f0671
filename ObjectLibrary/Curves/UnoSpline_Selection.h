#pragma once
/* Modes of the curve editor's selection operations on UnoSpline::Array (UnoSpline_Selection.cpp).
   The selection lives in the record as kFlagSelected and kFlagSegmentSelected; the operations
   keep the record sorted by X but keep each point's index, by which the editor finds it again. */

#include "Curves/UnoSpline_Array.h"

namespace UnoSpline
{

// Array::moveSelection; any other value moves without limits as kMoveFree does.
enum MoveMode : int
{
    kMoveBetweenNeighbours = 0, // selected points stay between their unselected neighbours
    kMoveInsideBox = 1,         // the selection stays inside the curve's box
    kMoveFree = 2,
    kMoveShiftRight = 3, // everything to the right of the selection moves along
};

// Array::changeSelection.
enum SelectionChange : int
{
    kStepLeft = 0,
    kStepRight = 1,
    kGrowLeft = 2,
    kGrowRight = 3,
    kSelectSimilar = 4,
};

} // namespace UnoSpline
