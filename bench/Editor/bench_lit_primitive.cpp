// Lit primitive: one per-pixel render of a 128 x 32 off-screen buffer, a sphere and a floor box
// under two lights with hard shadows (ms per render; it runs on the GUI thread).
#include "../../tests/HB_View/Support/ViewCoreTestRig.h"
#include "Controls/Lights/HB_ViewLight.h"
#include "Controls/Lights/HB_ViewPrimitive.h"
#include "Drawing/HB_X11_Context.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <benchmark/benchmark.h>

namespace
{

// Calls render() on two primitives directly, without a paint pass of the view manager. The lights
// and shapes are created as top controls, take their settings as property text, and are then
// registered with the buffer, lights as objects and shapes as items. This happens before the loop
// because render() is given nothing but the buffer. One iteration is the floor followed by the
// ball, over pixels that are not cleared in between.
void BM_LitPrimitiveRender128x32TwoLights(benchmark::State& state)
{
    viewcoretest::TableBridge bridge;
    bridge.publish();
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    viewMan.registerControls();
    // The ball's square is centred on the strip: 48 + 16 = 64, half of 128.
    const HB_Rect all{0.f, 0.f, 128.f, 32.f}, ballBounds{48.f, 0.f, 32.f, 32.f};
    auto* key = new HB_ViewLight(&viewMan, &all);
    auto* fill = new HB_ViewLight(&viewMan, &all);
    auto* floor = new HB_ViewPrimitive(&viewMan, &all);
    auto* ball = new HB_ViewPrimitive(&viewMan, &ballBounds);
    // The casts give the braced list a single element type; with the mixed pointer types the loop
    // would not compile.
    for (HB_ViewControl* c : {static_cast<HB_ViewControl*>(key), static_cast<HB_ViewControl*>(fill),
                              static_cast<HB_ViewControl*>(floor), static_cast<HB_ViewControl*>(ball)})
        viewMan.addTopControl(c, false);
    key->setProperty("x", 0, "-6.00");
    key->setProperty("z", 0, "10.00");
    fill->setProperty("x", 0, "7.00");
    fill->setProperty("z", 0, "8.00");
    floor->setProperty("baseShape", 0, "2");
    floor->setProperty("extrusion", 0, "0.00");
    floor->setProperty("extent2", 0, "0.50");
    ball->setProperty("baseShape", 0, "0");
    ball->setProperty("radius", 0, "0.45");
    ball->setProperty("extrusion", 0, "16.00");
    HB_X11_Context buffer(128, 32);
    buffer.registerObject(key, 0);
    buffer.registerObject(fill, 0);
    buffer.registerItem(floor, 0);
    buffer.registerItem(ball, 0);
    for (auto _ : state)
    {
        floor->render(&buffer);
        ball->render(&buffer);
        benchmark::DoNotOptimize(buffer.getPixels());
    }
}
BENCHMARK(BM_LitPrimitiveRender128x32TwoLights)->Unit(benchmark::kMillisecond);

} // namespace
