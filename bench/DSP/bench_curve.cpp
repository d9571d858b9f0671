// Cost of evaluating a curve once per sample, as the oscillator and envelope readers do.

#include "Curves/UnoSpline_Array.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{

// 64 points with curved handles, X evenly spread over 0..1.
UnoSpline::Array makeBenchCurve(bool straight)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    UnoSpline::Array curve;
    constexpr int kPoints = 64;
    for (int i = 0; i < kPoints; ++i)
    {
        UnoSpline::Point& p = curve.points[i];
        p.XY = {static_cast<float>(i) / (kPoints - 1), unit(rng)};
        if (straight) continue;
        p.IV = {unit(rng), unit(rng)};
        p.OV = {unit(rng), unit(rng)};
    }
    curve.numPoints = kPoints;
    curve.sanitize();
    return curve;
}

void runValueAt(benchmark::State& state, bool straight)
{
    const UnoSpline::Array curve = makeBenchCurve(straight);
    constexpr int kBlock = 64;
    const float step = 1.0f / 441.0f; // a 100 Hz cycle at 44.1 kHz
    float phase = 0.0f;
    for (auto _ : state)
    {
        for (int k = 0; k < kBlock; ++k)
        {
            benchmark::DoNotOptimize(curve.valueAt(true, phase));
            phase += step;
            if (phase >= 1.0f) phase -= 1.0f;
        }
    }
    // seconds per sample, printed with an SI prefix (n for ns)
    state.counters["per_sample"] = benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void BM_CurveValueAt64Curved(benchmark::State& state)
{
    runValueAt(state, false);
}

void BM_CurveValueAt64Straight(benchmark::State& state)
{
    runValueAt(state, true);
}

} // namespace

BENCHMARK(BM_CurveValueAt64Curved);
BENCHMARK(BM_CurveValueAt64Straight);
