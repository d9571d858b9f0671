#pragma once
/* The Shapes mode's tools: each works on the grid cells a gesture covers. They share the gesture
   (mouse down, drag, up and the feedback rectangle) and differ only in applyToGrid:
   - UNO_Place_A_Shape_Tool drops a shape, scaled into the cells;
   - UNO_Grid_Move_Y_Tool moves everything inside the columns up or down as a block;
   - UNO_Grid_Step_Tool draws a flat line along a row line across the columns.
   The controller restores the mouse-down curve before each drag step, so applyToGrid always
   starts from the curve as it was at mouse down. Rectangles are curve units, y = lower edge. */

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

namespace UnoSpline
{
struct Array;
}
class Abstract_UNO_Grid;

class UNO_Grid_Based_Tool : public Abstract_UNO_Edit
{
  public:
    static constexpr float kNoGridCellSize = 30.f; // curve units covered when no grid is set

    bool isDragEditor() override { return true; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;
    bool getFeedbackRect(HB_Rect& rect) override;

    virtual void applyToGrid(vecT<float> position) = 0;
    virtual void setGrid(Abstract_UNO_Grid* newGrid) { grid = newGrid; }

    // cellRect := the grid cells between a and b, limited to limitRect and to Y 0..1.
    void coverCells(vecT<float> a, vecT<float> b);

    Abstract_UNO_Grid* grid = nullptr; // borrowed: the view's grid
    vecT<float> startPosition{};
    HB_Rect cellRect{};  // the covered cells; also the feedback
    HB_Rect limitRect{}; // the loop region's X span, Y 0..1
    bool draggedDown = false, draggedLeft = false;
};

class UNO_Place_A_Shape_Tool : public UNO_Grid_Based_Tool
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    void applyToGrid(vecT<float> position) override;

    const UnoSpline::Array* shape = nullptr; // borrowed: one of the controller's shapes
    bool autoFlip = true;
};

class UNO_Grid_Move_Y_Tool : public UNO_Grid_Based_Tool
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    void applyToGrid(vecT<float> position) override;
};

class UNO_Grid_Step_Tool : public UNO_Grid_Based_Tool
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    void applyToGrid(vecT<float> position) override;
};
