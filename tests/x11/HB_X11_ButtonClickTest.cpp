#include "Controls/Basic/HB_View_Button.h"
#include "Support/RigBridge.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

namespace
{

constexpr int kWidth = 200, kHeight = 100;

// The parameter "Power" as a switch of module 1.
struct PowerBridge : RigBridge
{
    PowerBridge()
    {
        HB_parameter power("Power", "Power", k_int, kUnitGeneric, 0.f, 1.f, 0.f);
        power.flags |= kParamFlagAutomatable;
        add(power, 1, 0.f);
        publish();
    }
};

// A skin of one on/off button over "Power", in an editor embedded in the host's window; the test
// pumps it and clicks through XTest.
struct ButtonEditor : PowerBridge, X11SkinEditor
{
    ButtonEditor()
        : X11SkinEditor(static_cast<PowerBridge*>(this), kWidth, kHeight,
                        "CONTROL type='Button On-Off' name='Power' parent='root' bounds='60 40 40 16'\n"
                        "PARAMETER control='Power' port='Button Value' module='Osc1' parameter='Power'\n")
    {
    }
};

} // namespace

TEST(HB_X11_Button, AClickTogglesItsParameter)
{
    ButtonEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    for (const float expected : {1.f, 0.f})
    {
        editor.host.movePointer(80, 48);
        editor.host.button(1, true);
        editor.host.button(1, false);
        x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(0) == expected; });
        EXPECT_EQ(editor.value(0), expected);
    }
}
