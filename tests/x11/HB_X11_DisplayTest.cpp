// Parameter displays in an embedded editor window, edited with the real pointer (XTest): a drag on a
// wide-range display moves its value by the pointer's travel while the pointer is hidden and held, a click on an iterating display steps it
// and wraps at the maximum; the value is read back from the engine side and from the display. A
// click on the info display opens its menu, whose "Init" loads the initial state.
#include "Controls/Displays/HB_View_Display.h"
#include "Support/RigBridge.h"
#include "ViewMan/X11/HB_X11_PopupMenu.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace
{

constexpr int kWidth = 200, kHeight = 100;
constexpr int32_t kWave = 0, kMode = 1;

// "Wave" (0..99, drags: its range is too wide for a menu) and "Mode" (0..3, iterates on a click).
struct DisplayBridge : RigBridge
{
    DisplayBridge()
    {
        HB_parameter wave("Wave", "Wave", k_int, kUnitGeneric, 0.f, 99.f, 0.f);
        HB_parameter mode("Mode", "Mode", k_int, kUnitGeneric, 0.f, 3.f, 0.f);
        wave.flags |= kParamFlagAutomatable;
        mode.flags |= kParamFlagAutomatable;
        add(wave, 1, 40.f);
        add(mode, 1, 2.f);
        publish();
    }
};

struct DisplayEditor : DisplayBridge, X11SkinEditor
{
    DisplayEditor()
        : X11SkinEditor(static_cast<DisplayBridge*>(this), kWidth, kHeight,
                        "CONTROL type='Display' name='Wave' parent='root' bounds='20 40 64 12'\n"
                        "PARAMETER control='Wave' port='integer' module='Osc1' parameter='Wave'\n"
                        "CONTROL type='Display' name='Mode' parent='root' bounds='120 40 64 12'\n"
                        "PROPERTY control='Mode' name='iterate' id='1' value='yes'\n"
                        "PARAMETER control='Mode' port='integer' module='Osc1' parameter='Mode'\n")
    {
    }
    HB_View_Display* display(const char* name) { return dynamic_cast<HB_View_Display*>(find(name)); }
};

} // namespace

TEST(HB_X11_Display, ADragUpRaisesTheValueByThePointersTravelWithThePointerHeld)
{
    DisplayEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    editor.host.movePointer(50, 46);
    editor.pump();
    editor.host.button(1, true);
    editor.pump(5);
    // The pointer is hidden and held at the press while the display drags, so a hand's motion
    // arrives as moves away from that point: ten moves 2 px up are 20 units with no travel norm.
    for (int i = 0; i < 10; ++i)
    {
        editor.host.movePointer(50, 44);
        const bool back = x11test::pumpUntil([&] { editor.pump(); },
                                             [&] { return editor.host.pointer() == std::make_pair(50, 46); });
        ASSERT_TRUE(back) << "the hidden pointer stays where it was pressed";
    }
    editor.host.button(1, false);
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(kWave) == 60.f; });
    EXPECT_EQ(editor.value(kWave), 60.f);
    ASSERT_NE(editor.display("Wave"), nullptr);
    EXPECT_EQ(editor.display("Wave")->getValue(HB_View_Display::kPortValue), 60.f);
    EXPECT_EQ(editor.value(kMode), 2.f) << "the other display is untouched";
}

TEST(HB_X11_Display, ClicksOnAnIteratingDisplayStepAndWrapAtTheMaximum)
{
    DisplayEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    for (const float expected : {3.f, 0.f, 1.f})
    {
        editor.host.movePointer(150, 46);
        editor.host.button(1, true);
        editor.host.button(1, false);
        x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(kMode) == expected; });
        EXPECT_EQ(editor.value(kMode), expected);
        // apart in time, so the clicks are no double click
        std::this_thread::sleep_for(std::chrono::milliseconds(HB_X11_EditorWindow::kDoubleClickMs + 100));
        editor.pump();
    }
    ASSERT_NE(editor.display("Mode"), nullptr);
    EXPECT_EQ(editor.display("Mode")->getValue(HB_View_Display::kPortValue), 1.f);
}

namespace
{

// Records the initial state and the engine message that an "Init" sends.
struct InfoBridge : RigBridge
{
    InfoBridge() { publish(); }
    bool setStateInfo(const void* data, int32_t size, const char* moduleName, int32_t) override
    {
        states.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
        stateLists.emplace_back(moduleName ? moduleName : "");
        return true;
    }
    void sendInterComMessage(const char* addressee, const char* subject, const char*) override
    {
        messages.push_back(std::string(addressee) + "|" + subject);
    }
    std::vector<std::string> states, stateLists, messages;
};

struct InfoEditor : InfoBridge, X11SkinEditor
{
    InfoEditor()
        : X11SkinEditor(static_cast<InfoBridge*>(this), kWidth, kHeight,
                        "CONTROL type='InfoDisplay' name='Info' parent='root' bounds='10 10 180 24'\n")
    {
    }
};

} // namespace

TEST(HB_X11_InfoDisplay, AClickOpensItsMenuAndInitLoadsTheInitialState)
{
    InfoEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    editor.host.movePointer(60, 20);
    editor.pump();
    // The menu runs modally inside the editor's event handling: the user, another client, picks
    // its first row ("Init": no presets are listed) once it is open.
    x11test::whileUserActs(
        300,
        [](x11test::HostRig& user)
        {
            user.movePointer(60 + 40, 20 + HB_X11_PopupMenu::kRowHeight / 2);
            user.button(1, true);
            user.button(1, false);
        },
        [&]
        {
            editor.host.button(1, true);
            editor.host.button(1, false);
            x11test::pumpUntil([&] { editor.pump(); }, [&] { return !editor.states.empty(); });
        });
    ASSERT_EQ(editor.states.size(), 1u);
    EXPECT_EQ(editor.stateLists.front(), "Presets");
    EXPECT_NE(editor.states.front().find("#cm=main\nCcOp=100.00\n"), std::string::npos);
    EXPECT_EQ(std::count(editor.messages.begin(), editor.messages.end(), "AudioMan|SET_PLUGIN_INIT_STATE"), 1);
}
