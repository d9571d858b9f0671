#pragma once
// Moves an envelope's loop start, loop end or the whole loop region; the points inside move along
// unless Option is held (or no point carries the marks). The record's loop fields are loopStartX,
// loopEndX and the region's first and last point index. Loop X stays inside 0..128.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_Region_Tool : public Abstract_UNO_Edit
{
  public:
    static constexpr uint32_t kModeStartDragged = 0x10, kModeEndDragged = 0x20; // record mode bits

    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isDragEditor() override { return true; }
    bool snapsOnDrag() override { return true; }
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;

    vecT<float> anchor{};
    bool grabStart = false, grabEnd = false; // set by the controller from the hit
    bool movePoints = false;
    int32_t startPoint = -1, endPoint = -1; // points carrying the loop marks, -1 none

  private:
    void markDragged();
    bool moveRegion(float dx);
    void moveMarkers(float x);
    void moveLoopEndWithPoints(float dx);
    void moveLoopStartWithPoints(float dx);
    void removeStrictlyBetween(float from, float to);
    void selectFrom(float x);
};
