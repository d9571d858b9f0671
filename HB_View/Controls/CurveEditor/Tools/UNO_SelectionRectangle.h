#pragma once
// Selects the points inside a dragged rectangle, or, in horizontal mode, inside a band of X over
// the full height. Option-click adds a point on the curve instead. The curve is restored before
// every step, so each step recomputes the gesture's selection from the mouse-down state.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_SelectionRectangle : public Abstract_UNO_Edit
{
  public:
    static constexpr int32_t kRectangle = 0, kHorizontal = 1;
    // selectMode values
    static constexpr int32_t kAdd = 0, kToggle = 1, kRemove = 2;

    explicit UNO_SelectionRectangle(int32_t horizontalMode = kRectangle) : horizontal(horizontalMode) {}

    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSelectionEditor() override { return true; }
    bool isDragEditor() override { return true; }
    bool followsAxisLock() override { return false; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;
    bool getFeedbackRect(HB_Rect& out) override;

    // selectMode on one point; on a curve whose ends are linked (mode bits 0x2, 0x4) the other end
    // takes the same state.
    static void applySelectMode(UnoSpline::Array& curve, int index, int32_t mode);

    vecT<float> start{};
    HB_Rect rect{};
    int32_t selectMode = kAdd;
    int32_t horizontal = kRectangle;

  private:
    void addPointAt(vecT<float> position);
};
