#pragma once
// Selects the points from the one the gesture started on to the point nearest the pointer.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_P2PSelector : public Abstract_UNO_Edit
{
  public:
    static constexpr float kReach = 100.f; // curve units, X weighed three times

    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSelectionEditor() override { return true; }
    bool isDragEditor() override { return true; }
    bool followsAxisLock() override { return false; }
    void setHitPoint(int32_t pointIndex) override { fromPoint = pointIndex; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;
    bool getFeedbackRect(HB_Rect& out) override;

    int32_t fromPoint = -1;
    HB_Rect rect{};
    int32_t selectMode = 0; // as UNO_SelectionRectangle's

  private:
    int nearestPoint(vecT<float> position) const;
};
