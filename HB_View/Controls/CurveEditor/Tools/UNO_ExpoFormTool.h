#pragma once
/* Forms a run of points into the exponential curve F(x) = 1 - (1 - x)^e inside the run's box,
   e chosen so that the form passes through the pointer. The run's inner points are placed as
   knots on the form where it meets the diagonal search lines, and the handles of every interval
   are fitted to samples of the form: sparsely while dragging, densely at release. */

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

#include "Curves/UnoSpline_Approximator.h"

class UNO_ExpoFormTool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSegmentEditor() override { return true; }
    bool isSelectionEditor() override { return true; }
    bool isDragEditor() override { return true; }
    bool followsAxisLock() override { return false; }
    bool snapsOnDrag() override { return true; }
    void setHitPoint(int32_t pointIndex) override { rangeFirst = rangeLast = pointIndex; }
    void setHitSegment(int32_t firstIndex, int32_t secondIndex, float /*t*/) override
    {
        rangeFirst = firstIndex;
        rangeLast = secondIndex;
    }
    // Settles the run (selecting it when the hit was not on a selected run) and forms it.
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    bool mouseUp(vecT<float> position) override;

    int32_t rangeFirst = -1, rangeLast = -1;
    HB_Rect formBox;
    bool descending = false;
    bool knotsReady = false;
    UnoSpline::Vec2 extremeKnotLow{}, extremeKnotHigh{};
    UnoSpline::Approximator approximator;

  private:
    bool prepareRun();
    void form(vecT<float> pointer, bool finalQuality);
    bool formDegenerate();
    void placeKnots(double e, int d);
    void fitIntervals(double e, int d, bool finalQuality);
    void writeRun(int d);

    bool prepared = false;
};
