// Skin graphics: reading a large SVG drawing, drawing an SVG knob into a 48 x 48 buffer (one
// frame), drawing one long path of equal arcs into 64 x 64 (3,000 arcs, 57 KB, and a 1 MB one:
// the shape whose simplification was quadratic), and one generation of the cell automaton at its default radius (R = 30: about 470
// million multiply-adds; one runs every sixth paint of the shape lab).
#include "Drawing/HB_Context.h"
#include "Graphics/HB_CellShape.h"
#include "Graphics/HB_SvgReader.h"
#include "Graphics/HB_View_SVG.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

class BenchSvgCanvas : public HB_Context
{
  public:
    BenchSvgCanvas(int w, int h) { setSize(w, h); }
    bool isValid() override { return getPixels() != nullptr; }
};

// About 200 KB: rows of knobs, each a gradient body, a ring of arcs and a curved pointer.
std::string largeDrawing()
{
    std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='2000'>"
                       "<defs><linearGradient id='g'><stop offset='0' stop-color='#203040'/>"
                       "<stop offset='1' stop-color='#a0b0c0'/></linearGradient></defs>";
    for (int i = 0; text.size() < 200 * 1024; ++i)
    {
        const std::string x = std::to_string(40 * (i % 50)), y = std::to_string(40 * (i / 50));
        text += "<g id='knob" + std::to_string(i) + "' transform='translate(" + x + "," + y + ")'>"
                "<circle cx='20' cy='20' r='16' fill='url(#g)' stroke='#000' stroke-width='1.5'/>"
                "<path fill='none' stroke='#f80' stroke-width='2' d='M8.7 31.3 A16 16 0 1 1 31.3 31.3'/>"
                "<path d='M19 20 L20 6 L21 20 Q20 22 19 20 Z' fill='#fff'/></g>";
    }
    return text + "</svg>";
}

const std::string kKnob = "<svg width='48' height='48'><defs><linearGradient id='g'>"
                          "<stop offset='0' stop-color='#203040'/><stop offset='1' stop-color='#a0b0c0'/>"
                          "</linearGradient></defs><circle cx='24' cy='24' r='20' fill='url(#g)' stroke='#000'/>"
                          "<path fill='none' stroke='#f80' stroke-width='3' d='M10 38 A20 20 0 1 1 38 38'/>"
                          "<g id='needle-morph'><path d='M23 24 L10 38 L25 24 Z'/><path d='M23 24 L24 4 L25 24 Z'/>"
                          "<path d='M23 24 L38 38 L25 24 Z'/></g></svg>";

void BM_SvgParseLargeDrawing(benchmark::State& state)
{
    const std::string text = largeDrawing();
    for (auto _ : state)
    {
        HB_Svg::Document document;
        std::string error;
        benchmark::DoNotOptimize(HB_Svg::parse(text.data(), text.size(), document, &error));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SvgParseLargeDrawing)->Unit(benchmark::kMillisecond);

void BM_SvgPaintKnob48(benchmark::State& state)
{
    HB_View_SVG knob(kKnob);
    BenchSvgCanvas canvas(48, 48);
    float value = 0.f;
    for (auto _ : state)
    {
        canvas.clearPixels();
        knob.drawDefault(&canvas, {0, 0, 48, 48}, value);
        value = value >= 1.f ? 0.f : value + 0.01f;
    }
}
BENCHMARK(BM_SvgPaintKnob48)->Unit(benchmark::kMicrosecond);

// One circle drawn over and over: half-circle arcs back and forth across the drawing, 19 bytes of
// path text each. Every arc's farthest point ties with the others', which made each split of the
// simplification peel off one arc.
std::string arcRowDrawing(int arcs)
{
    std::string d = "M2 32";
    for (int i = 0; i < arcs; ++i)
        d += i % 2 == 0 ? " A30 30 0 0 1 62 32" : " A30 30 0 0 1 2 32";
    return "<svg width='64' height='64' viewBox='0 0 64 64'><path fill='#f80' stroke='#000' d='" + d + "'/></svg>";
}

void BM_SvgPaintArcRow64(benchmark::State& state)
{
    const std::string text = arcRowDrawing(static_cast<int>(state.range(0)));
    HB_View_SVG drawing(text);
    BenchSvgCanvas canvas(64, 64);
    for (auto _ : state)
    {
        canvas.clearPixels();
        drawing.drawDefault(&canvas, {0, 0, 64, 64}, 0.f);
    }
    state.SetLabel(std::to_string(text.size() / 1024) + " KB");
}
BENCHMARK(BM_SvgPaintArcRow64)->Arg(3000)->Arg(55000)->Unit(benchmark::kMillisecond);

void BM_CellShapeGeneration(benchmark::State& state)
{
    HB_CellShape cells(nullptr, 0);
    for (auto _ : state)
        cells.computeGeneration();
}
BENCHMARK(BM_CellShapeGeneration)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
