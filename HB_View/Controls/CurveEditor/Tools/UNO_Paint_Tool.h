#pragma once
// Freehand painting of a stretch of curve: while dragging, the stroke (thinned, monotonic in X)
// replaces the curve over its X range; at release the stroke is fitted with a few Bezier points.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

#include <vector>

class UNO_Paint_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isDragEditor() override { return true; }
    bool followsAxisLock() override { return false; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;

    vecT<float> anchor{};       // the raw mouse-down position
    int32_t simplifiedUpTo = 0; // stroke points before this index were simplified already
    std::vector<vecT<float>> stroke; // curve coordinates; emptied at each mouse down

  private:
    void preview();
    // Puts a point at x (splitting the curve there) and gives the one nearest to y that Y.
    void setYAtX(float x, float y);
};
