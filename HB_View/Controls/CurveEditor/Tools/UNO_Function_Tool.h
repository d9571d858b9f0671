#pragma once
// A one-shot command of the curve editor wrapped as an edit tool: its mouseDown runs the action
// once on the curve, on the context-clicked point alone, or once per run of selected points, as its
// mode asks. Optional: a condition (whether it can run now) and a key that runs it directly.

#include "Controls/CurveEditor/Tools/Abstract_UNO_Edit.h"

#include <functional>

namespace FunctionToolMode
{
enum : int32_t
{
    WholeCurve = 0,
    HitPoint = 1,
    SelectedSpans = 2,
};
} // namespace FunctionToolMode

class iUNO_FunctionTool : public Abstract_UNO_Edit
{
  public:
    virtual void execute() = 0;
    virtual bool canExecute() = 0;
};

class UNO_Function_Tool : public iUNO_FunctionTool
{
  public:
    using Action = std::function<void(UnoSpline::Array*)>;
    using Condition = std::function<bool(UnoSpline::Array*)>;

    // keyModifiers: 1 Shift, 2 Control, 4 Option, 8 Command, compared exactly; keyCode 0 is no key.
    UNO_Function_Tool(int32_t mode, Action action, Condition condition, int32_t keyCode, int32_t keyModifiers);
    UNO_Function_Tool(int32_t mode, Action action, int32_t keyCode, int32_t keyModifiers);
    UNO_Function_Tool(int32_t mode, Action action, Condition condition);

    bool mouseDown(vecT<float> position) override;
    bool applyAt(vecT<float> /*position*/) override { return canExecute(); }
    void setHitPoint(int32_t pointIndex) override;
    void setHitSegment(int32_t firstIndex, int32_t secondIndex, float t) override;
    void execute() override;
    bool canExecute() override;

    int32_t hitPoint = -1;
    int32_t hitSecondPoint = -1; // kept for the segment a context click hit
    int32_t mode = FunctionToolMode::WholeCurve;
    int32_t keyCode = 0;
    int32_t keyModifiers = 0;

  private:
    void runOnPoint(int index);
    void runPerSpan();

    Action mAction;
    Condition mCondition;
};
