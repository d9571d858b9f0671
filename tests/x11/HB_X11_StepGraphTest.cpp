// A freehand stroke drawn with the real pointer (XTest) on a step graph in an embedded editor
// window: the modulation mapper's step block takes the stroke, also where the pointer leaves the
// control while the button is held.
#include "Support/ViewCoreTestRig.h"
#include "Controls/Editors/HB_View_GenericStep.h"
#include "Modulation/HB_ModMapper.h"
#include "TestSupport.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string>

using x11test::HostRig;

namespace
{

class TimerOnlyLoop : public HB_X11_HostLoop
{
  public:
    bool registerTimer(uint32_t, uint32_t* timerId) override
    {
        *timerId = 1;
        return true;
    }
    void unregisterTimer(uint32_t) override {}
    bool registerFd(int) override { return false; } // the timer reads the events
    void unregisterFd(int) override {}
};

// The mapper module "MMap1" with its own parameter records; the step block is kept as the engine keeps it.
class MapperBridge : public viewcoretest::TableBridge
{
  public:
    MapperBridge()
    {
        addModule("MMap1");
        // the mapper's own records for the step block, the step count and the grid snap
        indexes[HB_ModMapper::kParamSteps] =
            add(HB_parameter("Stps", "Steps", 0x904, kUnitGeneric, 0.f, 512.f, 1.f), 2, 0.f);
        indexes[HB_ModMapper::kParamStepCount] =
            add(HB_parameter("Num", "Step Count", k_int, kUnitGeneric, 0.f, 17.f, 17.f), 2, 7.f); // 9 steps
        indexes[HB_ModMapper::kParamGridSnap] =
            add(HB_parameter("VSnap", "Vertical Grid Snap", k_int, kUnitGeneric, 0.f, 2.f, 1.f), 2, 0.f);
        block.fill(-0.5f);
    }
    const void* getParameterValue(int32_t index) override
    {
        return index == indexes[HB_ModMapper::kParamSteps] ? static_cast<const void*>(block.data())
                                                            : TableBridge::getParameterValue(index);
    }
    void view_setParameter(int32_t index, const void* value) override
    {
        if (index != indexes[HB_ModMapper::kParamSteps]) return TableBridge::view_setParameter(index, value);
        std::memcpy(block.data(), value, sizeof block);
        HB_View_Interface::view_setParameter(index, value);
    }
    const HB_parameter* parameter(int32_t which) { return getParamInfo(indexes[static_cast<size_t>(which)], false); }

    std::array<int32_t, HB_ModMapper::kNumParams> indexes{};
    std::array<float, 128> block{};
};

} // namespace

TEST(HB_X11_StepGraph, APointerStrokeWritesTheMappersStepBlockAlsoOutsideTheControl)
{
    HostRig host(300, 200);
    X11_REQUIRE(host);
    MapperBridge bridge;
    HB_X11_EditorWindow window;
    ASSERT_TRUE(window.isConnected());
    auto* viewMan = new HB_X11_ViewMan(&bridge, 0, nullptr, &window);
    window.setViewMan(viewMan, false);
    auto* root = new viewcoretest::TestControl(viewMan, {0.f, 0.f, 240.f, 160.f});
    root->setEditFlags(0);
    viewMan->addTopControl(root, false);
    const HB_Rect stepBounds{20.f, 20.f, 190.f, 110.f}; // graph 180 x 100 from (25, 25): 9 steps of 20 px
    auto* step = new HB_View_GenericStep(viewMan, &stepBounds);
    step->setEditFlags(0);
    root->addChildControl(step);
    step->setVisible(true);
    step->connectParameterPort(HB_View_GenericStep::kPortSteps, bridge.parameter(HB_ModMapper::kParamSteps));
    step->connectParameterPort(HB_View_GenericStep::kPortNumSteps, bridge.parameter(HB_ModMapper::kParamStepCount));
    step->connectParameterPort(HB_View_GenericStep::kPortGridSnap, bridge.parameter(HB_ModMapper::kParamGridSnap));
    ASSERT_EQ(step->getNumSteps(), 9);
    TempFolder skinFolder;
    const std::string skin = skinFolder.path() + "/Rig.txt";
    std::ofstream(skin) << "COLOUR name='rigColour' rgba='000000ff'\n";
    viewMan->getResources().setResourcePath(kResourceMainSkin, skin);
    TimerOnlyLoop loop;
    HB_Rect bounds{};
    viewMan->setUpGUI(nullptr, &bounds, &loop);
    ASSERT_TRUE(window.embed(host.parentId(), bounds));
    auto tick = [&] { viewMan->onViewTimer(HB_X11_ViewMan::Clock::now() + std::chrono::seconds(1)); };
    for (int i = 0; i < 5; ++i) tick(); // painted once: pointer tracking needs a drawn graph

    // the middle of step s at value v, in screen pixels (the editor sits at the screen's origin)
    const float pitch = step->getGraphRect().w / 9.f * 900.f / 895.f;
    auto at = [&](int s, float v) {
        const HB_Rect g = step->getGraphRect();
        return std::pair<int, int>{static_cast<int>(g.x + pitch * (static_cast<float>(s) + 0.5f)),
                                   static_cast<int>(g.y + g.h / 2.f - g.h / 2.f * v)};
    };
    auto moveTo = [&](std::pair<int, int> p) {
        host.movePointer(p.first, p.second);
        x11test::pumpUntil(tick, [] { return false; }, 60);
    };
    moveTo(at(2, 0.f));
    host.button(1, true);
    x11test::pumpUntil(tick, [] { return false; }, 60);
    moveTo(at(4, 0.5f));
    moveTo(at(6, 1.f));
    moveTo({at(7, 0.f).first, 150}); // below the control, inside the window: the value is clamped to -1
    host.button(1, false);
    x11test::pumpUntil(tick, [] { return false; }, 60);

    EXPECT_FLOAT_EQ(bridge.block[1], -0.5f);
    EXPECT_NEAR(bridge.block[2], 0.f, 0.02f);
    EXPECT_NEAR(bridge.block[4], 0.5f, 0.02f);
    EXPECT_NEAR(bridge.block[6], 1.f, 0.02f);
    EXPECT_FLOAT_EQ(bridge.block[7], -1.f);
    EXPECT_FLOAT_EQ(bridge.block[8], -0.5f);

    window.setViewMan(nullptr, false);
    viewMan->beforeDelete();
    delete viewMan;
}
