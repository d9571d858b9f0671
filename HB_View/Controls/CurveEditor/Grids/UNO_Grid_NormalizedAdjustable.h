#pragma once
// An even grid: columnsPerUnit vertical lines per unit of curve width, rows horizontal steps over
// 0..1. Column labels are plain numbers for waveforms and cycle.division for envelopes.

#include "Controls/CurveEditor/Grids/Abstract_UNO_Grid.h"

#include <cstdint>

class UNO_Grid_NormalizedAdjustable : public Abstract_UNO_Grid
{
  public:
    void prepare(float minSpacing, float curveWidth) override;
    int getNumColumns(float curveWidth) override;
    float getColumnX(int i) override;
    void getColumnLabel(int i, char* text, int size) override;
    bool isMajorColumn(int i) override;
    int getNumRows() override;
    float getRowY(int i) override;
    void getRowLabel(int i, char* text, int size) override;
    vecT<float> snap(vecT<float> position, bool snapX, bool snapY) override;
    vecT<float> toGridPosition(int* cycleOut, vecT<float> position) override;

    // Set from tool codes whose values come from the module's descriptor: values below 1 count as
    // 1 so a damaged descriptor never divides by zero.
    int32_t columnsPerUnit = 4;
    int32_t rows = 4;
    bool plainColumnLabels = false;

  protected:
    int columns() const;
    int rowSteps() const;
    float snapY(float y);
};
