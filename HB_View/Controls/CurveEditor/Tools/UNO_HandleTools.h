#pragma once
// The handle tools: drag one Bezier handle of a point, or rotate, smooth and align the handles of
// the selected points. Handles are stored relative to their segment; both tools work on absolute
// positions and keep every handle inside its segment's X span.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_PointHandle_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isHandleEditor() override { return true; }
    bool isDragEditor() override { return true; }
    // The handle follows the pointer: nothing to recompute from the mouse-down curve.
    bool restoresBeforeDrag() override { return false; }
    void setHitHandle(int32_t pointIndex, int32_t kind) override
    {
        handlePoint = pointIndex;
        handleKind = kind;
    }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;

    vecT<float> anchor{};
    int32_t handlePoint = -1;
    int32_t handleKind = 0; // 3 the out handle; any other value the in handle
};

class UNO_HandleRotate_Tool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isPointEditor() override { return true; }
    bool isPointMover() override { return true; }
    bool isDragEditor() override { return true; }
    bool snapsOnDrag() override { return true; }
    // Option smooths the selected points; otherwise 30 degrees per unit of upward travel.
    bool dragTravel(float dx, float dy) override;
    // Aligns the two handles of every selected inner point on one line; Option: not handled.
    bool click() override;
};
