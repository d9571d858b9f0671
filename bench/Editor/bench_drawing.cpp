// The software drawing context: a full repaint of an editor-sized buffer and the fill rates.
#include "Drawing/HB_Context.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// A context that lives in memory alone, with no window or display behind it. The constructor sets
// the size, and the context counts as valid once it has a pixel buffer.
class BenchContext : public HB_Context
{
  public:
    BenchContext(int w, int h) { setSize(w, h); }
    bool isValid() override { return getPixels() != nullptr; }
};

// A rounded rectangle as one polygon: four quarter circles of 6 points each.
std::vector<vec2> roundedRect(float x, float y, float w, float h, float r)
{
    std::vector<vec2> points;
    // The order top right, bottom right, bottom left, top left matches the start angles -90, 0, 90
    // and 180 degrees used below. In another order the outline would cross itself.
    const vec2 centres[4] = {{x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}, {x + r, y + r}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= 5; ++i)
        {
            // Six points 18 degrees apart cover 90 degrees. Corner 0 ends at 0 degrees, at (x + w,
            // y + r), and corner 1 starts at 0 degrees, at (x + w, y + h - r), so the straight
            // right side comes from joining the two.
            const float a =
                (static_cast<float>(corner) * 90.f - 90.f + static_cast<float>(i) * 18.f) * kSinglePi / 180.f;
            points.push_back({centres[corner].x + r * std::cos(a), centres[corner].y + r * std::sin(a)});
        }
    return points;
}

// Paints the same scene on each call. It starts by clearing the buffer, because the translucent
// arcs and lines would otherwise build up from one iteration to the next.
void repaint(BenchContext& ctx, const std::vector<std::vector<vec2>>& panels)
{
    std::memset(ctx.getPixels(), 0, static_cast<size_t>(ctx.getWidth()) * ctx.getHeight() * 4);
    ctx.setRGBA(0.2f, 0.3f, 0.4f, 1.f);
    for (const auto& p : panels)
        ctx.fillPath(p.data(), static_cast<int>(p.size()), nullptr);
    ctx.setRGBA(0.9f, 0.6f, 0.1f, 0.8f);
    for (int i = 0; i < 100; ++i)
    {
        // Twenty arcs in a row and five rows. The last, i = 99, is centred at (1124, 500), so its
        // outer radius of 24 stays inside 1200 x 600.
        const vec2 c{60.f + static_cast<float>(i % 20) * 56.f, 60.f + static_cast<float>(i / 20) * 110.f};
        // The sweep repeats after ten arcs, in steps of 27 degrees from 0 to 243; i = 13 gives 351
        // % 270 = 81.
        ctx.fillArc(c, 18.f, 24.f, -135.f, -135.f + static_cast<float>(i * 27 % 270));
    }
    ctx.setRGBA(1.f, 1.f, 1.f, 0.9f);
    for (int i = 0; i < 200; ++i)
    {
        // Each line drops 1.3 pixels on its way across, so it passes through partly covered
        // pixels. The last one ends at y = 595.33, still inside the buffer.
        const float y = 3.f + static_cast<float>(i) * 2.97f;
        ctx.drawLine({10.f + static_cast<float>(i % 7) * 3.f, y},
                     {1190.f - static_cast<float>(i % 5) * 7.f, y + 1.3f}, 1.5f);
    }
}

} // namespace

// Clear, 400 filled rounded rectangles, 100 antialiased arcs and 200 strokes of width 1.5 on
// 1200 x 600 pixels; the aim is under 8 ms.
static void BM_FullRepaint1200x600(benchmark::State& state)
{
    BenchContext ctx(1200, 600);
    std::vector<std::vector<vec2>> panels;
    // The outlines are built once, outside the timed loop. The grid is 20 x 20, the last panel
    // ends at (1197.5, 597.5), and the half-pixel offsets leave the straight sides between pixel
    // boundaries.
    for (int i = 0; i < 400; ++i)
        panels.push_back(roundedRect(static_cast<float>(i % 20) * 60.f + 2.5f,
                                     static_cast<float>(i / 20) * 30.f + 1.5f, 55.f, 26.f, 5.f));
    for (auto _ : state)
    {
        repaint(ctx, panels);
        benchmark::DoNotOptimize(ctx.getPixels());
    }
}
BENCHMARK(BM_FullRepaint1200x600)->Unit(benchmark::kMillisecond);

static void BM_FillRateOpaqueRect(benchmark::State& state)
{
    BenchContext ctx(1200, 600);
    ctx.setRGBA(0.3f, 0.6f, 0.9f, 1.f);
    for (auto _ : state)
        ctx.fillRect({0.f, 0.f, 1200.f, 600.f});
    // Each iteration fills 0.72 million pixels; kIsRate divides the total by the elapsed time.
    state.counters["Mpixel/s"] = benchmark::Counter(
        1200.0 * 600.0 * 1e-6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillRateOpaqueRect)->Unit(benchmark::kMicrosecond);

static void BM_FillRateAntialiasedCircles(benchmark::State& state)
{
    BenchContext ctx(1200, 600);
    ctx.setRGBA(0.9f, 0.2f, 0.2f, 0.7f);
    ctx.resetPixelsFilled();
    int64_t pixels = 0;
    for (auto _ : state)
    {
        // Reset on each pass, so that the sum below adds the pixels of this pass alone. The count
        // is taken from the context because the number of pixels a circle touches is not known
        // beforehand.
        ctx.resetPixelsFilled();
        // The centres are 40 pixels apart across and 80 down, more than the diameter of 35.4, so
        // no circles overlap.
        for (int i = 0; i < 200; ++i)
            ctx.fillCircle(
                {20.5f + static_cast<float>(i % 29) * 40.f, 20.3f + static_cast<float>(i / 29) * 80.f},
                17.7f);
        pixels += ctx.getPixelsFilled();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(1e-6 * static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FillRateAntialiasedCircles)->Unit(benchmark::kMicrosecond);

static void BM_CompositeScaledExact1200x600(benchmark::State& state)
{
    BenchContext source(1200, 600), target(1200, 600);
    // Sets every byte of the 4-byte pixels to 0x40, a value between empty and full.
    std::memset(source.getPixels(), 0x40, 1200 * 600 * 4);
    for (auto _ : state)
        source.compositeScaled(&target, {0.f, 0.f, 1200.f, 600.f}, 1);
}
BENCHMARK(BM_CompositeScaledExact1200x600)->Unit(benchmark::kMillisecond);

static void BM_CompositeScaled600x300To1200x600(benchmark::State& state)
{
    // Half the target size in both directions, so each source pixel has to cover 2 x 2 target
    // pixels, unlike the exact copy above.
    BenchContext source(600, 300), target(1200, 600);
    std::memset(source.getPixels(), 0x40, 600 * 300 * 4);
    for (auto _ : state)
        source.compositeScaled(&target, {0.f, 0.f, 1200.f, 600.f}, 1);
}
BENCHMARK(BM_CompositeScaled600x300To1200x600)->Unit(benchmark::kMillisecond);

static void BM_GaussianBlur8_1200x600(benchmark::State& state)
{
    BenchContext ctx(1200, 600);
    std::memset(ctx.getPixels(), 0x40, 1200 * 600 * 4);
    for (auto _ : state)
        ctx.gaussianBlur(8.f);
}
BENCHMARK(BM_GaussianBlur8_1200x600)->Unit(benchmark::kMillisecond);
