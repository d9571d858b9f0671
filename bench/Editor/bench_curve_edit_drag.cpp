// One drag step of the curve editor's Edit controller on a full 255-point curve: the hit test
// under the pointer, the point tool's step (restore the mouse-down curve, move the selection,
// repair) and the copy of the record that goes to the module. Figures in µs.
#include "Controls/CurveEditor/Controllers/UNO_Curve_EditController.h"
#include "Controls/CurveEditor/Grids/UNO_Grid_NormalizedAdjustable.h"
#include "Controls/CurveEditor/Tools/UNO_SharedTools.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{

constexpr float kWidth = 1004.f, kHeight = 380.f, kLeft = 10.f, kTop = 10.f;

void fillCurve(UnoSpline::Array& a)
{
    a.numPoints = UnoSpline::Array::kMaxPoints;
    for (int i = 0; i < a.numPoints; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(a.numPoints - 1);
        a.points[i].XY = {x, 0.5f + 0.4f * std::sin(12.f * x)};
    }
    a.points[0].flags |= UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags |= UnoSpline::kFlagLast;
    a.renumber();
}

void BM_CurveEditorDragStep255(benchmark::State& state)
{
    auto curve = std::make_unique<UnoSpline::Array>();
    auto sent = std::make_unique<UnoSpline::Array>();
    fillCurve(*curve);
    UNO_SharedTools tools;
    UNO_Grid_NormalizedAdjustable grid;
    UNO_DrawingSettings settings;
    UNO_Curve_EditController controller;
    controller.setSharedTools(&tools);
    controller.setDrawingSettings(&settings);
    controller.setGrid(&grid);
    controller.prepare(nullptr, {}, {});
    controller.setFrame({kLeft, kTop, kWidth, kHeight}, curve.get(), nullptr, 0.f, 1.f);
    const int hit = 128;
    const vecT<float> down{kLeft + kWidth * curve->points[hit].XY.x, kTop + kHeight * (1.f - curve->points[hit].XY.y)};
    controller.mouseDown(down, false, false, false);
    float dy = 0.f;
    for (auto _ : state)
    {
        dy = dy > 60.f ? -60.f : dy + 3.f;
        const vecT<float> p{down.x + 2.f, down.y + dy};
        benchmark::DoNotOptimize(controller.hitTest(controller.getCurveFrame(), p));
        controller.mouseDrag(p, 0.f, -dy / 200.f);
        std::memcpy(static_cast<void*>(sent.get()), curve.get(), sizeof(UnoSpline::Array));
        benchmark::DoNotOptimize(sent->points[hit].XY.y);
    }
    controller.mouseUp(down, true);
}
BENCHMARK(BM_CurveEditorDragStep255)->Unit(benchmark::kMicrosecond);

} // namespace
