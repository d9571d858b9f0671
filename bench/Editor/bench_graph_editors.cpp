// Graph editors: drawing a 128-step graph (bars, fill and dots) and its wave display with the
// fading trail, one freehand drag step from the mouse event to the block sent to the engine, and the
// waveset editor drawn with the strip's 16 thumbnails fetched anew.
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Editors/HB_View_GenericStep.h"
#include "Controls/Editors/HB_View_MultiOrder.h"
#include "Controls/Editors/HB_View_Multipoint.h"
#include "Drawing/HB_Colour.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>

namespace
{

// The engine side of the step block.
class StepBlockBridge : public viewcoretest::TableBridge
{
  public:
    // Answers the step parameter with the address of the whole block and other indexes from the
    // table. While stepsIndex is still -1, no valid index matches and the table answers alone.
    const void* getParameterValue(int32_t index) override
    {
        return index == stepsIndex ? static_cast<const void*>(block.data()) : TableBridge::getParameterValue(index);
    }
    // Stores what the view sends, so the next getParameterValue returns the edited steps, as an
    // engine that accepted the change would.
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index != stepsIndex) return TableBridge::view_setParameter(index, value);
        // Copies 128 * 4 = 512 bytes whatever changed, so value must point to a full block and
        // never to a single step.
        std::memcpy(block.data(), value, sizeof block);
        // Names the version of HB_View_Interface, which passes over the one in TableBridge: the
        // data of this index lives in block and not in the table.
        HB_View_Interface::view_setParameter(index, value);
    }
    std::array<float, 128> block{};
    int32_t stepsIndex = -1;
};

// A step graph bound to the step block and a run meter. The benchmarks below share this set-up,
// and each of them builds a scene of its own.
struct StepScene
{
    StepScene()
    {
        // The pattern climbs from -1 to 1 in steps of 0.125 and starts again after 17 steps; step
        // 20 gets 3 / 8 - 1 = -0.625. It is written before the ports are connected, so the graph
        // can find it on its first read.
        for (int i = 0; i < 128; ++i) bridge.block[static_cast<size_t>(i)] = static_cast<float>(i % 17) / 8.f - 1.f;
        // The index has to be stored in the bridge before the port is connected, since the bridge
        // recognises the block by it. The maximum of 512 equals the size of the block in bytes.
        bridge.stepsIndex =
            bridge.add(HB_parameter("Stps", "Steps", 0x904, kUnitGeneric, 0.f, 512.f, 1.f), 1, 0.f);
        meter = bridge.add(HB_parameter("Run", "Run", k_meter, kUnitGeneric, 0.f, 1.f, 0.f), 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        const HB_Rect bounds{0.f, 0.f, 520.f, 140.f};
        step = new HB_View_GenericStep(viewMan.get(), &bounds);
        viewMan->addTopControl(step, false);
        step->connectParameterPort(HB_View_GenericStep::kPortSteps, bridge.getParamInfo(bridge.stepsIndex, false));
        step->connectParameterPort(HB_View_GenericStep::kPortMeter, bridge.getParamInfo(meter, false));
        back.setRGBA(0.1f, 0.1f, 0.12f, 1.f);
        line.setRGBA(0.3f, 0.55f, 0.85f, 1.f);
        dot.setRGBA(0.9f, 0.93f, 0.96f, 1.f);
        fill.setRGBA(0.3f, 0.55f, 0.85f, 0.3f);
        step->setColour(&back, HB_View_GenericStep::kColourBackground);
        step->setColour(&line, HB_View_GenericStep::kColourLine);
        step->setColour(&dot, HB_View_GenericStep::kColourDot);
        step->setColour(&fill, HB_View_GenericStep::kColourFill);
        step->setColour(&line, HB_View_GenericStep::kColourGridLines);
        step->setVisible(true);
    }
    // Declared before viewMan and so destroyed after it, because the view manager holds a pointer
    // to the bridge.
    StepBlockBridge bridge;
    int32_t meter = -1;
    std::unique_ptr<HB_ViewMan> viewMan;
    HB_View_GenericStep* step = nullptr; // owned by the view manager
    HB_Colour back, line, dot, fill;
};

// Draws the same 128 steps in the given mode. Count and mode are floats because the ports take the
// address of a float, even for whole numbers.
void drawSteps(benchmark::State& state, float mode)
{
    StepScene scene;
    const float count = 128.f;
    scene.step->setParameterValue(HB_View_GenericStep::kPortNumSteps, &count);
    scene.step->setParameterValue(HB_View_GenericStep::kPortStepMode, &mode);
    HB_X11_Context context(520, 140);
    for (auto _ : state) scene.step->draw(&context, scene.step->getBounds());
}

void BM_Draw128StepsBars(benchmark::State& state)
{
    drawSteps(state, 2.f);
}
BENCHMARK(BM_Draw128StepsBars)->Unit(benchmark::kMicrosecond);

void BM_Draw128StepsStairsWithFill(benchmark::State& state)
{
    drawSteps(state, 0.f);
}
BENCHMARK(BM_Draw128StepsStairsWithFill)->Unit(benchmark::kMicrosecond);

// The wave display: a moving bar with its seven trail lines.
void BM_DrawWaveWithTrail(benchmark::State& state)
{
    StepScene scene;
    const HB_Rect bounds{0.f, 0.f, 520.f, 140.f};
    // A second graph with no step port connected, just the meter, which makes it the wave display.
    // The scene's own graph stays in the view manager but is not drawn here.
    auto* unbound = new HB_View_GenericStep(scene.viewMan.get(), &bounds);
    scene.viewMan->addTopControl(unbound, false);
    unbound->connectParameterPort(HB_View_GenericStep::kPortMeter, scene.bridge.getParamInfo(scene.meter, false));
    unbound->setColour(&scene.dot, HB_View_GenericStep::kColourDot);
    unbound->setVisible(true);
    HB_X11_Context context(520, 140);
    float x = 0.f;
    for (auto _ : state)
    {
        // Moves on by 0.05 and returns to 0 once past 0.95, so the bar stands somewhere new in
        // each iteration and the trail has something to follow.
        x = x > 0.95f ? 0.f : x + 0.05f;
        // The order matters: the value goes into the table as the engine would put it there, the
        // timer lets the graph take it up, and the draw then shows it.
        scene.bridge.values[static_cast<size_t>(scene.meter)] = x;
        unbound->timer();
        unbound->draw(&context, unbound->getBounds());
    }
}
BENCHMARK(BM_DrawWaveWithTrail)->Unit(benchmark::kMicrosecond);

// One freehand drag step across 16 of 128 steps: interpolation, the 512-byte send and the value text.
void BM_FreehandDragStep(benchmark::State& state)
{
    StepScene scene;
    const float count = 128.f;
    scene.step->setParameterValue(HB_View_GenericStep::kPortNumSteps, &count);
    HB_X11_Context context(520, 140);
    scene.step->draw(&context, scene.step->getBounds());
    const vecT<float> from{20.f, 40.f};
    // Press and release stay outside the loop, so the loop measures drag steps of one long
    // gesture.
    scene.step->mouseDown(&from, 0);
    bool right = true;
    for (auto _ : state)
    {
        // Swings between (20, 40) and (80, 100), so each drag covers the same distance as the one
        // before. With 128 steps over a width of 520, a step is about 4.06 pixels wide, and x = 20
        // to 80 runs from step 4 to step 19, which makes 16 steps.
        const vecT<float> to{right ? 80.f : 20.f, right ? 100.f : 40.f};
        scene.step->mouseDrag(&to, 0);
        right = !right;
    }
    scene.step->mouseUp(&from, 0);
}
BENCHMARK(BM_FreehandDragStep)->Unit(benchmark::kMicrosecond);

// The waveset editor with smooth curves and the morph preview, and the strip refetching all 16
// thumbnails (20 peaks each) and drawing them: one frame after a change of the whole waveset.
void BM_DrawMultipointWith16Thumbnails(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    const HB_Rect editorBounds{0.f, 0.f, 400.f, 200.f}, stripBounds{0.f, 210.f, 400.f, 16.f};
    auto* multi = new HB_View_Multipoint(&viewMan, &editorBounds);
    auto* strip = new HB_View_MultiOrder(&viewMan, &stripBounds);
    viewMan.addTopControl(multi, false);
    viewMan.addTopControl(strip, false);
    HB_Colour line, dot;
    line.setRGBA(0.3f, 0.55f, 0.85f, 1.f);
    dot.setRGBA(0.9f, 0.93f, 0.96f, 1.f);
    multi->setColour(&line, HB_View_Multipoint::kColourLine);
    multi->setColour(&dot, HB_View_Multipoint::kColourDot);
    multi->setColour(&line, HB_View_Multipoint::kColourCurveFill);
    HB_View_Multipoint::PointSet& points = multi->pointsForTest();
    // Sets the smoothing on both sides of the first four points of each wave and not of one wave
    // alone, as the strip shows them all.
    for (int w = 0; w < HB_View_Multipoint::kNumWaves; ++w)
        for (int i = 0; i < 4; ++i) points.smoothIn[w][i] = points.smoothOut[w][i] = 1.f / 3.f;
    // Connects the strip to the editor whose waves it shows. The points are filled in before that.
    strip->attach(multi);
    HB_X11_Context context(400, 230);
    for (auto _ : state)
    {
        // Each slot is activated and followed by one timer call, so the thumbnails are fetched
        // again slot by slot before anything is drawn. Without this the later iterations would not
        // include the fetching.
        for (int i = 0; i < HB_View_MultiOrder::kNumSlots; ++i)
        {
            strip->activateSlot(i);
            strip->timer();
        }
        multi->draw(&context, multi->getBounds());
        // The strip lies at y = 210 with a height of 16 and ends at 226, so one context of 400 x
        // 230 holds both views.
        strip->draw(&context, strip->getBounds());
    }
}
BENCHMARK(BM_DrawMultipointWith16Thumbnails)->Unit(benchmark::kMicrosecond);

} // namespace
