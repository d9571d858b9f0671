#pragma once
// The pointer tools and grids the curve editor view owns and lends to all its controllers: one
// selection or point move stays the same gesture whichever controller runs it.

#include "Controls/CurveEditor/Tools/UNO_P2PSelector.h"
#include "Controls/CurveEditor/Tools/UNO_Point_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_Region_Tool.h"
#include "Controls/CurveEditor/Tools/UNO_SelectionRectangle.h"

class UNO_Grid_NormalizedAdjustable;
class UNO_Grid_LogarithmicX;

struct UNO_SharedTools
{
    UNO_Point_Tool pointTool;
    UNO_SelectionRectangle selectionRectangle{UNO_SelectionRectangle::kHorizontal};
    UNO_P2PSelector p2pSelector;
    UNO_Region_Tool regionTool;
    UNO_Grid_NormalizedAdjustable* normalizedGrid = nullptr; // borrowed: the view's
    UNO_Grid_LogarithmicX* logarithmicGrid = nullptr;        // borrowed: the view's
};
