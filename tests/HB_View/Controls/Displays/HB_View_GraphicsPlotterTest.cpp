/*
 * Checks that the graphics plotter takes whole scenes from its parameter and draws their
 * placements at the right spot and size. A test fills the scene record held by the bridge, sets
 * its changed byte last and ticks the rig; the plotter then takes the scene over and clears the
 * byte. Drawing works from the plotter's own scene, and a graphic that records its rectangles
 * instead of painting makes the result comparable.
 */
#include "Controls/Displays/HB_View_GraphicsPlotter.h"

#include "Controls/Displays/DisplayTestRig.h"
#include "Drawing/HB_Graphic.h"

#include <gtest/gtest.h>

#include <vector>

namespace graphicsplotter_test
{

using Scene = HB_View_GraphicsPlotter::Scene;

// A 40 x 20 graphic that notes where it is drawn and with which opacity.
class PlacedGraphic : public HB_Graphic
{
  public:
    PlacedGraphic() : HB_Graphic(nullptr, 0)
    {
        // The size enters the expected rectangles: a scale of 1 must give 40 by 20 and a scale of
        // 0.5 must give 20 by 10.
        setWidth(40.f);
        setHeight(20.f);
    }
    void draw(HB_Context*, const HB_Rect& rect, HB_Colour*, HB_Colour*, float, float, float alpha) override
    {
        rects.push_back(rect);
        alphas.push_back(alpha);
    }
    std::vector<HB_Rect> rects;
    std::vector<float> alphas;
};

// The writer's block: the scene parameter's value is this record, not a float.
class SceneBridge : public displaytest::DisplayBridge
{
  public:
    const void* getParameterValue(int32_t index) override
    {
        // The caller gets the address of the live record, so what a test writes later is visible
        // without another call. Until the parameter is registered the index is -1, which matches
        // no registered parameter.
        return index == sceneIndex ? &scene : DisplayBridge::getParameterValue(index);
    }
    Scene scene{};
    int32_t sceneIndex = -1;
};

void expectRect(const HB_Rect& got, const HB_Rect& want, const char* what)
{
    EXPECT_EQ(got.x, want.x) << what;
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.w, want.w) << what;
    EXPECT_EQ(got.h, want.h) << what;
}

struct PlotterRig
{
    PlotterRig()
        : rig("CONTROL type='GraphicsScene' name='Plot' parent='root' bounds='10 10 100 80'\n"
              "PARAMETER control='Plot' port='Scene' module='Osc1' parameter='Scene'\n",
              200, 120, options())
    {
        plotter = rig.controlAs<HB_View_GraphicsPlotter>("Plot");
        // The graphic goes into slot 2, the slot that place writes into its placements. A
        // placement left at zero names slot 0, where no graphic is set.
        plotter->setGraphic(&graphic, 2);
    }
    ViewTestRig::Options options()
    {
        ViewTestRig::Options o;
        o.bridge = &bridge;
        o.parameters = [this](RigBridge& b)
        {
            bridge.sceneIndex =
                b.add(HB_parameter("Scene", "Scene", k_complex, kUnitGeneric, 0.f, 329.f, 0.f), 1, 0.f);
        };
        return o;
    }
    void place(int k, float x, float y, float scale, float opacity = 1.f)
    {
        bridge.scene.placements[k] = {x, y, 2, opacity, scale};
    }
    std::vector<HB_Rect> drawnRects()
    {
        // Emptying the list first makes the result the rectangles of this one draw, so a test can
        // call the function again after a scene change.
        graphic.rects.clear();
        MeasuringContextLike context;
        plotter->draw(&context, plotter->getBounds());
        return graphic.rects;
    }
    using MeasuringContextLike = displaytest::MeasuringContext;

    // The bridge and the graphic are declared before the rig because the rig is built from options
    // that point at the bridge, and the plotter inside it is given the graphic's address.
    // Destruction runs in reverse, so both outlive the rig.
    SceneBridge bridge;
    PlacedGraphic graphic;
    ViewTestRig rig;
    HB_View_GraphicsPlotter* plotter = nullptr;
};

TEST(HB_View_GraphicsPlotter, PlacementsCentreTheirGraphicAtTheirScale)
{
    PlotterRig r;
    EXPECT_TRUE(r.drawnRects().empty()) << "count 0: the background only";
    r.place(0, 0.5f, 0.5f, 1.f);
    r.place(1, 0.5f, 0.5f, 0.5f, 0.25f);
    r.place(2, 0.f, 0.f, 1.f);
    r.bridge.scene.count = 3;
    r.bridge.scene.changed = 1;
    r.rig.tick();
    const std::vector<HB_Rect> rects = r.drawnRects();
    ASSERT_EQ(rects.size(), 3u);
    // The box starts at 10, 10 and measures 100 by 80, so 0.5, 0.5 is the point 60, 50. Taking off
    // half of 40 by 20 gives 40, 40, and half of 20 by 10 gives 50, 45. The corner placement
    // starts at -10, since rectangles are not cut to the box.
    expectRect(rects[0], {40.f, 40.f, 40.f, 20.f}, "centred at its own size");
    expectRect(rects[1], {50.f, 45.f, 20.f, 10.f}, "halved around the same centre");
    expectRect(rects[2], {-10.f, 0.f, 40.f, 20.f}, "centred on the top-left corner");
    EXPECT_EQ(r.graphic.alphas[1], 0.25f);
}

TEST(HB_View_GraphicsPlotter, AChangedSceneIsOneRedrawAndAHalfWrittenOneIsNotShown)
{
    PlotterRig r;
    r.place(0, 0.5f, 0.5f, 1.f);
    r.bridge.scene.count = 1;
    r.bridge.scene.changed = 1;
    const int32_t before = r.plotter->getRedrawCount();
    r.rig.tick();
    r.rig.tick();
    // The second tick adds no redraw because the first one cleared the changed byte. Without the
    // clearing, the same scene would be taken and painted at each tick.
    EXPECT_EQ(r.plotter->getRedrawCount(), before + 1);
    EXPECT_EQ(r.bridge.scene.changed, 0);

    // the writer is half-way through its next scene: no changed byte yet
    r.bridge.scene.placements[0].x = 0.f;
    // Both the position and the count are altered in the shared record, but the changed byte is
    // still 0. The draw must show the earlier copy, with one graphic at x 40.
    r.bridge.scene.count = 40;
    r.rig.tick();
    std::vector<HB_Rect> rects = r.drawnRects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, 40.f) << "the last whole scene";

    r.bridge.scene.changed = 1; // done; a count above the table draws the 16 stored placements
    r.rig.tick();
    rects = r.drawnRects();
    ASSERT_EQ(rects.size(), 1u) << "the other stored placements name slot 0, which is empty";
    EXPECT_EQ(rects[0].x, -10.f);
    EXPECT_EQ(r.plotter->getShownScene().count, 16u);
}

} // namespace graphicsplotter_test
