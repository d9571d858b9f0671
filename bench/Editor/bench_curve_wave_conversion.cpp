// The curve editor's wave conversions: rendering the 101 frames of 2048 samples of a wavetable
// export from four curves, and the import's fit of a wave cut to 64000 samples into one curve
// (the point list and the approximator, as on the import's worker). Figures in ms.
#include "Controls/CurveEditor/Exchange/UNO_WavetableExport.h"
#include "Controls/CurveEditor/Exchange/UNO_WaveImport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

UnoSpline::Array wave(float phase)
{
    UnoSpline::Array a;
    a.numPoints = 9;
    for (int i = 0; i < a.numPoints; ++i)
    {
        const float x = static_cast<float>(i) / 8.f;
        a.points[i].XY = {x, 0.5f + 0.4f * std::sin(6.2831853f * x + phase)};
    }
    a.points[0].flags |= UnoSpline::kFlagFirst;
    a.points[8].flags |= UnoSpline::kFlagLast;
    a.renumber();
    return a;
}

void BM_ExportRender101Frames(benchmark::State& state)
{
    const std::vector<UNO_WavetableExport::PlacedCurve> curves = {
        {0.f, wave(0.f)}, {30.f, wave(1.f)}, {60.f, wave(2.f)}, {100.f, wave(3.f)}};
    for (auto _ : state) benchmark::DoNotOptimize(UNO_WavetableExport::renderWavetable(curves));
}
BENCHMARK(BM_ExportRender101Frames)->Unit(benchmark::kMillisecond);

void BM_ImportFit64000Samples(benchmark::State& state)
{
    std::vector<double> samples(64000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(6.2831853 * static_cast<double>(i) / 64000.0);
    const UNO_WaveImport::Options options;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            UNO_WaveImport::fit(UNO_WaveImport::pointList(samples.data(), samples.size(), options), options));
}
BENCHMARK(BM_ImportFit64000Samples)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
