#include "Controls/Basic/HB_View_Button.h"
#include "Support/RigBridge.h"
#include "TestSupport.h"
#include "ViewMan/HB_X11_EditorWindow.h"
#include "ViewMan/HB_X11_ViewMan.h"
#include "X11TestRig.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

using x11test::HostRig;

namespace
{

constexpr int kWidth = 200, kHeight = 100;

// A skin of one on/off button over the parameter "Power", in an editor embedded in the host's
// window; the test pumps it and clicks through XTest.
struct ButtonEditor
{
    ButtonEditor()
    {
        HB_parameter power("Power", "Power", k_int, kUnitGeneric, 0.f, 1.f, 0.f);
        power.flags |= kParamFlagAutomatable;
        bridge.add(power, 1, 0.f);
        bridge.publish();
        viewMan = new HB_X11_ViewMan(&bridge, 0, nullptr, &window);
        window.setViewMan(viewMan, false);
        viewMan->registerControls();
        auto* root = new viewcoretest::TestControl(viewMan, {0.f, 0.f, float(kWidth), float(kHeight)});
        root->setName("root");
        root->setEditFlags(0);
        viewMan->addTopControl(root, false);
        const std::string skin = skinFolder.path() + "/Button.txt";
        std::ofstream(skin) << "CONTROL type='Button On-Off' name='Power' parent='root' bounds='60 40 40 16'\n"
                               "PARAMETER control='Power' port='Button Value' module='Osc1' parameter='Power'\n";
        viewMan->setResourcePath(HB_ViewMan::kResourceMainSkin, skin);
    }
    ~ButtonEditor()
    {
        window.setViewMan(nullptr, false);
        viewMan->beforeDelete();
        delete viewMan;
    }
    bool open()
    {
        HB_Rect bounds{};
        viewMan->setUpGUI(nullptr, &bounds, nullptr);
        viewMan->setEditMode(false);
        viewMan->updateTimerChain();
        return window.embed(host.parentId(), bounds);
    }
    void pump()
    {
        window.pumpEvents();
        viewMan->timerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    float power() { return *static_cast<const float*>(viewMan->getViewInterface()->getParameterValue(0)); }

    TempFolder skinFolder;
    RigBridge bridge;
    HostRig host{kWidth, kHeight};
    HB_X11_EditorWindow window;
    HB_X11_ViewMan* viewMan = nullptr;
};

} // namespace

TEST(HB_X11_Button, AClickTogglesItsParameter)
{
    ButtonEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    for (int i = 0; i < 5; ++i) editor.pump();
    for (const float expected : {1.f, 0.f})
    {
        editor.host.movePointer(80, 48);
        editor.host.button(1, true);
        editor.host.button(1, false);
        x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.power() == expected; });
        EXPECT_EQ(editor.power(), expected);
    }
}
