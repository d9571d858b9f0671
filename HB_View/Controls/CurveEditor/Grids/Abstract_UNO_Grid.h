#pragma once
/* The curve editor's grids: the vertical lines (columns) and horizontal lines (rows) the
   controllers draw, the positions pointer gestures snap to, and the grid units of the position
   text. Coordinates are curve units: X 0..E (E is 1 for waveforms), Y 0 (bottom) .. 1 (top). */

#include "Core/Objects/HB_Rect.h"

class Abstract_UNO_Grid
{
  public:
    virtual ~Abstract_UNO_Grid() = default;

    // Before drawing: minSpacing is the X distance 8 pixels cover at the current zoom.
    virtual void prepare(float minSpacing, float curveWidth) = 0;
    virtual int getNumColumns(float curveWidth) = 0;
    virtual float getColumnX(int i) = 0;
    // Writes a terminated label of at most size - 1 characters.
    virtual void getColumnLabel(int i, char* text, int size) = 0;
    virtual bool isMajorColumn(int i) = 0;
    virtual int getNumRows() = 0;
    virtual float getRowY(int i) = 0;
    virtual void getRowLabel(int i, char* text, int size) = 0;
    virtual vecT<float> snap(vecT<float> position, bool snapX, bool snapY) = 0;
    // cycleOut may be null; grids that count cycles write the 1-based cycle there.
    virtual vecT<float> toGridPosition(int* cycleOut, vecT<float> position) = 0;
};
