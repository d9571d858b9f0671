#pragma once
// Tools that add points: one new point under the pointer, or every selected point split in two
// with the halves moving apart as the pointer goes up.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_PointAdd_Tool : public Abstract_UNO_Edit
{
  public:
    static constexpr int kMaxPointsBefore = 250; // more points than this and none is added

    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSelectionEditor() override { return true; }
    bool isDragEditor() override { return true; }
    bool snapsOnDrag() override { return true; }
    // Both add one point; the controller restores the mouse-down curve before every drag step,
    // so the one added point follows the pointer.
    bool mouseDown(vecT<float> position) override { return addAt(position); }
    bool mouseDrag(vecT<float> position) override { return addAt(position); }

    int32_t addedPoint = -1;

  private:
    bool addAt(vecT<float> position);
};

class UNO_pointSplitTool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isDragEditor() override { return false; }
    bool followsAxisLock() override { return false; }
    // 0.1 curve units of separation per unit of upward travel; downward travel does nothing.
    bool dragTravel(float dx, float dy) override;
};
