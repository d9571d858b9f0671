// One morph of two 64-point curves, per morph kind (argument: morphType 0 Crossfade .. 4 Peaks &
// Valleys): the cost an oscillator or envelope pays per morph position. The match table is built
// once outside the loop; a second set measures table plus morph, what a curve change costs.

#include "Curves/HB_UnorderedSpline_MorphStrategies.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace
{

using namespace UnoSpline;

constexpr int kPoints = 64;

Array wave(float cycles, float phase)
{
    Array curve;
    for (int i = 0; i < kPoints; ++i)
    {
        const float x = static_cast<float>(i) / (kPoints - 1);
        curve.insertPoint(Point{{x, 0.5f + 0.4f * std::sin(6.2831853f * cycles * x + phase)}}, -1);
    }
    curve.sanitize();
    return curve;
}

struct Kit
{
    std::unique_ptr<UNO_MorphLogic::morphData> data = std::make_unique<UNO_MorphLogic::morphData>();
    Crossfade_Morph crossfade;
    PointByPoint_Morph pointByPoint;
    ClosestX_Morph closestX;
    ClosestXY_Morph closestXY;
    PeaksAndValleys_Morph peaksAndValleys;
    UNO_MorphLogic* const kinds[kNumMorphTypes] = {&crossfade, &pointByPoint, &closestX, &closestXY,
                                                   &peaksAndValleys};

    UNO_MorphLogic& prepare(int kind)
    {
        data->setCurves(wave(3.0f, 0.0f), wave(5.0f, 1.0f));
        UNO_MorphLogic& logic = *kinds[kind];
        logic.setMorphData(data.get());
        logic.createMatchTable();
        return logic;
    }
};

void BM_Morph64(benchmark::State& state)
{
    Kit kit;
    UNO_MorphLogic& logic = kit.prepare(static_cast<int>(state.range(0)));
    auto out = std::make_unique<Array>();
    float t = 0.25f;
    for (auto _ : state)
    {
        logic.morph(*out, t);
        benchmark::DoNotOptimize(out->points);
        t = t > 0.7f ? 0.25f : t + 0.01f;
    }
}
BENCHMARK(BM_Morph64)->DenseRange(0, kNumMorphTypes - 1);

void BM_MatchAndMorph64(benchmark::State& state)
{
    Kit kit;
    UNO_MorphLogic& logic = kit.prepare(static_cast<int>(state.range(0)));
    auto out = std::make_unique<Array>();
    for (auto _ : state)
    {
        logic.createMatchTable();
        logic.morph(*out, 0.5f);
        benchmark::DoNotOptimize(out->points);
    }
}
BENCHMARK(BM_MatchAndMorph64)->DenseRange(0, kNumMorphTypes - 1);

} // namespace
