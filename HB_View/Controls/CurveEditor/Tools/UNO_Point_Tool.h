#pragma once
// Moves the selected points with the pointer; Option-drag of one selected run places a moved copy
// of the run instead. Shared by the controllers through the view (UNO_SharedTools).

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_Point_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isPointEditor() override { return true; }
    bool isPointMover() override { return true; }
    bool isDragEditor() override { return true; }
    bool snapsOnDrag() override { return true; }
    void setHitPoint(int32_t pointIndex) override { hitPoint = pointIndex; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;

    // The bounds of the one run of consecutive selected points; false for none, several runs or a
    // selection of every segment. Refreshes the segment marks.
    static bool findSingleSelectedRun(UnoSpline::Array& curve, int32_t& first, int32_t& last);
    // Drops the unselected points that a moved selection now straddles.
    static void removeCoveredPoints(UnoSpline::Array& curve);

    vecT<float> anchor{};
    int32_t hitPoint = -1;
    int32_t moveMode = 0; // the limit rule of UnoSpline::Array::moveSelection (UnoSpline::MoveMode)
    bool copyRun = false;
    int32_t runFirst = 0, runLast = 0;

  private:
    void placeCopyOfRun(float dx);
};
