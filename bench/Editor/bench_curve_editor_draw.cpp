// The curve editor drawn whole at 1024 x 400: background, loop band and markers, grid with labels,
// a 255-point envelope curve with a selected run, handles, a hovered segment and the guide drawn
// behind it, as one editor redraw paints it. Figures in µs.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/CurveEditor/View/HB_UnorderedSplineEditor.h"
#include "Controls/CurveEditor/View/UNO_ToolCode.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

UnoSpline::Array fullEnvelope()
{
    UnoSpline::Array a;
    a.numPoints = UnoSpline::Array::kMaxPoints;
    for (int i = 0; i < a.numPoints; ++i)
    {
        const float x = 4.f * static_cast<float>(i) / static_cast<float>(a.numPoints - 1);
        a.points[i].XY = {x, 0.5f + 0.4f * std::sin(3.f * x)};
        a.points[i].flags = i >= 100 && i < 140 ? UnoSpline::kFlagSelected : 0;
    }
    a.points[0].flags |= UnoSpline::kFlagFirst;
    a.points[a.numPoints - 1].flags |= UnoSpline::kFlagLast;
    a.modeBits = UnoSpline::kModeLoopRegion;
    a.loopStartX = 1.f;
    a.loopEndX = 3.f;
    a.renumber();
    return a;
}

void BM_CurveEditorFullDraw1024x400(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect bounds{0.f, 0.f, 1024.f, 400.f};
    auto* view = new HB_UnorderedSplineEditor(&viewMan, &bounds);
    viewMan.addTopControl(view, false); // owned by the view manager
    HB_Colour colours[HB_UnorderedSplineEditor::kNumColourSlots];
    for (int i = 0; i < HB_UnorderedSplineEditor::kNumColourSlots; ++i)
    {
        const float level = 0.2f + 0.03f * static_cast<float>(i);
        colours[i].setRGBA(level, 1.f - level, 0.5f, 1.f);
        if (i != 1) view->setColour(&colours[i], i); // no border fill over the picture
    }
    view->settings().bandBottom = 14.f;
    view->settings().labelY = 382.f;
    view->settings().regionSize = 8.f;
    UnoSpline::Array curve = fullEnvelope();
    view->setParameterValue(HB_UnorderedSplineEditor::kPortEditCurve, &curve);
    view->setParameterValue(HB_UnorderedSplineEditor::kPortGuide1, &curve);
    view->performPaletteItem(ToolCode::Handles, 1);
    HB_X11_Context context(1024, 400);
    view->draw(&context, bounds); // the first draw builds the controller's tool chains
    view->performPaletteItem(ToolCode::Handles, 1);
    view->handleKeyEvent('g', 0); // show the first guide
    view->handleKeyEvent('G', 0); // and edit the curve again, the guide behind it
    view->mouseOver({500.f, 100.f}, {510.f, 210.f});
    for (auto _ : state)
        view->draw(&context, bounds);
}
BENCHMARK(BM_CurveEditorFullDraw1024x400)->Unit(benchmark::kMicrosecond);

} // namespace
