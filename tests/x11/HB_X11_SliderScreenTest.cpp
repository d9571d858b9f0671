// The slider on a real display: an XTest press and drag upwards on an embedded editor's slider
// moves its parameter as the host would see it.
#include "Controls/Sliders/HB_View_Slider.h"
#include "Support/ViewCoreTestRig.h"
#include "ViewMan/X11/HB_X11_EditorWindow.h"
#include "ViewMan/X11/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <chrono>
#include <thread>

using x11test::HostRig;

namespace
{

constexpr int kWidth = 120, kHeight = 160;

struct SliderScreen
{
    SliderScreen()
    {
        HB_parameter level = viewcoretest::floatParameter("Level", 0.f, 127.f);
        level.flags |= kParamFlagAutomatable;
        id = bridge.add(level, 1, 60.f);
        bridge.publish();
        viewMan = new HB_X11_ViewMan(&bridge, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        auto* root = new viewcoretest::TestControl(viewMan, {0.f, 0.f, float(kWidth), float(kHeight)});
        root->setName("root");
        root->setEditFlags(0);
        viewMan->addTopControl(root, false);
    }
    ~SliderScreen()
    {
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
    }
    bool open()
    {
        HB_Rect bounds{};
        viewMan->setUpGUI(nullptr, &bounds, nullptr);
        if (!window.embed(host.parentId(), bounds)) return false;
        const HB_Rect sliderBounds{40.f, 20.f, 24.f, 103.f};
        slider = new HB_View_Slider(viewMan, &sliderBounds);
        viewMan->addTopControl(slider, false);
        slider->setEditFlags(0);
        slider->setVisible(true);
        slider->connectParameterPort(HB_View_Slider::kPortValue, bridge.getParamInfo(id, false));
        viewMan->setEditMode(false);
        viewMan->requestRedraw();
        pump(10);
        return true;
    }
    void pump(int times)
    {
        for (int i = 0; i < times; ++i)
        {
            window.pumpEvents();
            viewMan->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        window.connection().sync();
    }

    viewcoretest::TableBridge bridge;
    int32_t id = -1;
    HostRig host{kWidth, kHeight};
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr;
    HB_View_Slider* slider = nullptr; // owned by the view manager's tree
};

} // namespace

TEST(HB_X11_SliderScreen, AnXTestDragUpRaisesTheParameter)
{
    SliderScreen screen;
    X11_REQUIRE(screen.host);
    ASSERT_TRUE(screen.open());
    const float start = screen.bridge.values[static_cast<size_t>(screen.id)];
    screen.host.movePointer(52, 70);
    screen.pump(2);
    screen.host.button(1, true);
    screen.pump(2);
    // a mouse moves relatively: each step goes 4 px up from wherever the hidden pointer is held
    for (int step = 0; step < 5; ++step)
    {
        const auto [x, y] = screen.host.pointer();
        screen.host.movePointer(x, y - 4);
        screen.pump(2);
    }
    screen.host.button(1, false);
    x11test::pumpUntil([&] { screen.pump(1); },
                       [&] { return screen.bridge.values[static_cast<size_t>(screen.id)] > start; });
    // 20 px upwards at one unit a pixel (0..127 over 103 px), the step that hid the pointer included
    const float end = screen.bridge.values[static_cast<size_t>(screen.id)];
    EXPECT_NEAR(end, start + 20.f, 0.5f);
}
