// The curve editor's pointer work on a full curve: one hit test over 255 points (points, handles,
// segments, morph vectors, loop markers), as every drag step and hover runs it. Figures in µs.
#include "Controls/CurveEditor/Controllers/UNO_MouseParameters.h"
#include "Curves/UnoSpline_Array.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

UnoSpline::Array fullCurve()
{
    UnoSpline::Array a;
    a.numPoints = UnoSpline::Array::kMaxPoints;
    for (int i = 0; i < a.numPoints; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(a.numPoints - 1);
        a.points[i].XY = {x, 0.5f + 0.4f * std::sin(12.f * x)};
        a.points[i].flags = (i % 3 == 0 ? UnoSpline::kFlagSelected : 0) | UnoSpline::kFlagMorphVector;
        a.points[i].MV = {x, 0.2f};
    }
    a.points[0].flags |= UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags |= UnoSpline::kFlagLast;
    a.modeBits = UnoSpline::kModeLoopRegion;
    a.loopStartX = 0.25f;
    a.loopEndX = 0.75f;
    a.renumber();
    return a;
}

void BM_CurveEditorHitTest255(benchmark::State& state)
{
    UnoSpline::Array curve = fullCurve();
    CurveFrame frame;
    frame.rect = {10.f, 10.f, 1004.f, 380.f};
    frame.curve = &curve;
    frame.regionSize = 12.f;
    float x = 10.f;
    for (auto _ : state)
    {
        x = x > 1000.f ? 10.f : x + 7.f;
        benchmark::DoNotOptimize(UNO_HitTest::hitTest(frame, {x, 200.f}));
    }
}
BENCHMARK(BM_CurveEditorHitTest255)->Unit(benchmark::kMicrosecond);

} // namespace
