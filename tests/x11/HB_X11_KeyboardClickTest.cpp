// The keyboard on a real display: an XTest click on middle C of an embedded editor's keyboard
// plays note 60 with the velocity its height gives, as the engine's "RNote" and "RVel" receive it.
#include "Controls/Keyboards/HB_View_KeyboardV2.h"
#include "Support/RigBridge.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

namespace
{

constexpr int kKeyboardWindowWidth = 740, kKeyboardWindowHeight = 128;

// The MIDI feedback parameters the keyboard plays through, of module 1.
struct NoteBridge : RigBridge
{
    NoteBridge()
    {
        add(HB_parameter("RNote", "RNote", k_int, kUnitGeneric, 0.f, 127.f, 0.f), 1, 0.f);
        add(HB_parameter("RVel", "RVel", k_int, kUnitGeneric, 0.f, 127.f, 0.f), 1, 0.f);
        publish();
    }
};

// A 61-key keyboard at (10, 10) whose mouse note stays on after the release (controlMode 0).
struct KeyboardEditor : NoteBridge, X11SkinEditor
{
    KeyboardEditor()
        : X11SkinEditor(static_cast<NoteBridge*>(this), kKeyboardWindowWidth, kKeyboardWindowHeight,
                        "CONTROL type='KeyboardV2' name='Keys' parent='root' bounds='10 10 720 108'\n"
                        "PROPERTY control='Keys' name='controlMode' id='0' value='0'\n"
                        "PARAMETER control='Keys' port='InternalKey' module='Osc1' parameter='RNote'\n"
                        "PARAMETER control='Keys' port='InternalVel' module='Osc1' parameter='RVel'\n")
    {
    }
};

} // namespace

TEST(HB_X11_Keyboard, AClickOnMiddleCPlaysNote60WithTheVelocityOfItsHeight)
{
    KeyboardEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    // middle C is the first white key of the third octave: x 10 + 2 x 140, 20 px wide; 90 px down
    // of 108 gives int(90 x 127 / 108) = 105
    editor.host.movePointer(300, 100);
    editor.pump(2);
    editor.host.button(1, true);
    editor.host.button(1, false);
    x11test::pumpUntil([&] { editor.pump(); }, [&] { return editor.value(1) > 0.f; });
    const auto* note = static_cast<const float*>(static_cast<NoteBridge&>(editor).getParameterValue(0));
    const auto* velocity = static_cast<const float*>(static_cast<NoteBridge&>(editor).getParameterValue(1));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(*note, 60.f);
    EXPECT_EQ(*velocity, 105.f);
}
