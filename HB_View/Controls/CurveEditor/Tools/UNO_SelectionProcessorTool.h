#pragma once
/* Range tools: a gesture on a point reshapes a whole range of points. The base works out the
   range when the point is hit (the selected run around it, or the stretch between the selected
   points beside it, or the whole curve when only the hit point is selected) and hands every drag
   position to processSelection. The controller restores the mouse-down curve before each step,
   so each step transforms the mouse-down state by the total pointer movement. A hit on the
   curve's first or last point leaves the tool inactive for the gesture. */

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

class UNO_SelectionProcessorTool : public Abstract_UNO_Edit
{
  public:
    const char* getCursorAndHint(int32_t hitKind, std::string& cursorName) override;
    bool isSelectionEditor() override { return true; }
    bool isDragEditor() override { return true; }
    bool snapsOnDrag() override { return true; }
    void setHitPoint(int32_t pointIndex) override;
    bool mouseDown(vecT<float> position) override;
    bool mouseDrag(vecT<float> position) override;
    // Ends the gesture's range: a later segment hit (which sets no range) finds the tool inactive.
    bool mouseUp(vecT<float> /*position*/) override
    {
        active = false;
        return true;
    }
    // position: the drag position in curve units, snapped when grid snapping is on.
    virtual void processSelection(vecT<float> position) = 0;

    vecT<float> anchor{}; // the hit point's position at mouse down
    int32_t hitPoint = -1;
    int32_t rangeFirst = -1, rangeLast = -1;
    bool active = false;
    bool startsAtHit = false, endsAtHit = false;

  protected:
    virtual const char* cursor() const { return nullptr; }
    virtual const char* hint() const { return nullptr; }
    // The range Scale, Clone, Rotate and Pinch work on; the warps take rangeFirst..rangeLast.
    int32_t workFirst() const { return startsAtHit ? hitPoint : rangeFirst; }
    int32_t workLast() const { return endsAtHit ? hitPoint : rangeLast; }
    bool isValid(int32_t i) const;
    bool workRangeSelected() const;
};

class UNO_ScaleTool : public UNO_SelectionProcessorTool
{
  public:
    void processSelection(vecT<float> position) override;

  protected:
    const char* cursor() const override { return "UnoSplineWave.Scale"; }
    const char* hint() const override
    {
        return "Click & drag: Scale selected Segments using leftmost, rightmost, highest and lowest points.";
    }

  private:
    void scaleVertically(int g, int l, float py);
    void scaleHorizontally(int g, int l, float px);
};

class UNO_LinWarpTool : public UNO_SelectionProcessorTool
{
  public:
    void processSelection(vecT<float> position) override;

  protected:
    const char* cursor() const override { return "UnoSplineWave.WarpLinear"; }
    const char* hint() const override { return "Click & drag: Warp (linear) selection (all if unselected)."; }
};

// Bias warp: B(s; k) = k s / ((2s - 1) k + (1 - s)) with k solved so that B(anchor) = pointer.
class UNO_WarpTool : public UNO_SelectionProcessorTool
{
  public:
    void processSelection(vecT<float> position) override;
    static double bias(double s, double k);
    static double solveBias(double s0, double s1);

  protected:
    const char* cursor() const override { return "UnoSplineWave.WarpCubic"; }
    const char* hint() const override { return "Click & drag: Warp (cubic) selection (all if unselected)."; }
};

// E(s) = (s^P + 1 - (1 - s)^Q) / 2 maps the anchor onto the pointer and keeps 0 and 1.
class UNO_ExpLogWarpTool : public UNO_SelectionProcessorTool
{
  public:
    void processSelection(vecT<float> position) override;

  protected:
    const char* cursor() const override { return "UnoSplineWave.WarpExpo"; }
    const char* hint() const override { return "Click & drag: Warp (exponential) selection (all if unselected)."; }
};

// Clones the range side by side for every full width dragged; with Option one copy at any offset.
class UNO_MultiplyTool : public UNO_SelectionProcessorTool
{
  public:
    static constexpr int kMostPointsAfter = 249;

    bool followsAxisLock() override { return false; }
    void processSelection(vecT<float> position) override;

  protected:
    const char* cursor() const override { return "UnoSplineWave.Multiply"; }
    const char* hint() const override
    {
        return "Click & drag horizontally: Clone selection. With Option: Clone & Place";
    }

  private:
    void cloneAndPlace(int g, int l, float dx);
};

// Moves the range's shape cyclically inside its own X span.
class UNO_RotateTool : public UNO_SelectionProcessorTool
{
  public:
    bool followsAxisLock() override { return false; }
    void processSelection(vecT<float> position) override;

  protected:
    const char* cursor() const override { return "UnoSplineWave.Rotate"; }
    const char* hint() const override { return "Click & drag horizontally: Rotate selection (all if unselected)."; }
};

// Upward travel pulls the range towards the hit point's level, downward pushes it away.
class UNO_PinchTool : public UNO_SelectionProcessorTool
{
  public:
    bool followsAxisLock() override { return false; }
    void processSelection(vecT<float> /*position*/) override {}
    bool dragTravel(float dx, float dy) override;
};
