#pragma once
// A grid for harmonic spectra: X 0..1 stands for 2^(10 X) = 1 .. 1024, with a column at each
// octave and in-between columns that thin out where they would crowd closer than the minimum
// spacing. Rows are those of the even grid.

#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"

#include <cstddef>
#include <vector>

class UNO_Grid_LogarithmicX : public UNO_Grid_NormalizedAdjustable
{
  public:

    // Rebuilds columnX (empty until then); expects a normalised width of 1 (logs and goes on otherwise).
    void prepare(float minSpacing, float curveWidth) override;
    int getNumColumns(float curveWidth) override;
    float getColumnX(int i) override;
    void getColumnLabel(int i, char* text, int size) override;
    bool isMajorColumn(int i) override;
    vecT<float> snap(vecT<float> position, bool snapX, bool snapY) override;
    vecT<float> toGridPosition(int* cycleOut, vecT<float> position) override;

    std::vector<float> columnX;

  private:
    bool inList(int i) const { return i >= 0 && static_cast<size_t>(i) < columnX.size(); }
};
