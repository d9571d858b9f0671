/*
 * Drags a modulation source onto a parameter's control with a simulated pointer and checks both
 * the picture while the button is held and the matrix slot written on release. The bridge owns the
 * parameters, and the editor builds a skin of assigners and clients bound to them by name. The
 * test moves the pointer through the host window and pumps the editor between steps, so that each
 * move can be handled before the next. The results are read back from the bridge, not from the
 * controls.
 */
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/ModMatrixTestBridge.h"
#include "Controls/Modulation/ModTestControls.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ReferenceImage.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <string>

namespace
{

constexpr int kWidth = 400, kHeight = 240;

class DarkRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x202428ffu);
        context->fillRect(getBounds());
    }
};

std::string assigner(const char* name, const char* source, const char* bounds)
{
    return std::string("CONTROL type='ModAssigner' name='") + name + "' parent='root' bounds='" + bounds + "'\n" +
           "PROPERTY control='" + name + "' name='ModSource' id='0' value='" + source + "'\n" +
           "PROPERTY control='" + name + "' name='Display Text' id='0' value='" + source + "'\n" +
           "PROPERTY control='" + name + "' name='colours' id='0' value='assignerFace'\n" +
           "PROPERTY control='" + name + "' name='colours' id='1' value='white'\n";
}

// The control's name doubles as the name of its parameter in Osc1, so each client needs a bridge
// parameter of the same name.
std::string client(const char* name, const char* bounds)
{
    return std::string("CONTROL type='TestModClient' name='") + name + "' parent='root' bounds='" + bounds + "'\n" +
           "PARAMETER control='" + name + "' port='Value' module='Osc1' parameter='" + name + "'\n";
}

// Three float targets of module 1 and four matrix slot modules.
struct ModulationBridge : modmatrixtest::MatrixBridge
{
    ModulationBridge()
    {
        HB_View_ModAssigner::setTargetFinderMode(HB_View_ModAssigner::kFinderHighlights); // process-wide
        for (const char* name : {"Cutoff", "Reso", "Drive"})
        {
            HB_parameter p = viewcoretest::floatParameter(name, 0.f, 100.f);
            p.flags |= kParamFlagMidiLearnable | kParamFlagAutomatable;
            add(p, 1, 0.f);
        }
        // Makes the slots MM1 to MM4. More than one is needed for the test to see that a drag
        // fills a single slot.
        for (int k = 1; k <= 4; ++k) addSlotModule(("MM" + std::to_string(k)).c_str(), 1);
        nameModules();
        publish();
    }
};

// Two assigners and three matrix targets in an editor embedded in the host's window; the test
// pumps it and acts as the user through XTest.
struct ModulationEditor : ModulationBridge, X11SkinEditor
{
    // ModulationBridge is the first base, so it is fully built, with its parameters published,
    // before its address goes to X11SkinEditor.
    ModulationEditor()
        : X11SkinEditor(static_cast<ModulationBridge*>(this), kWidth, kHeight,
                        "COLOUR name='ModMatrixBeamOver' rgba='ffb000ff'\n"
                        "COLOUR name='assignerFace' rgba='485060ff'\n" +
                            assigner("A7", "Lfo3", "20 30 64 12") + assigner("A4", "Lfo1", "20 60 64 12") +
                            client("Cutoff", "200 20 100 40") + client("Reso", "200 90 100 40") +
                            client("Drive", "200 160 100 40"),
                        [](HB_ViewMan* viewMan, HB_Rect bounds) { return new DarkRoot(viewMan, bounds); })
    {
        // The skin names the type TestModClient, so the type is registered here, before a test can
        // call open().
        viewMan->getRegistry()->registerControlType(
            HB_ControlTypeInfo{"TestModClient", 100, 40, 0, modtest::TestModClient::create}, 0, kMenuOther);
    }
    // The sources by name, once the editor is set up.
    bool open()
    {
        // The list is built from MM1's Source parameter after the base has opened. It is built
        // whether or not embedding worked, and the caller learns the outcome from the returned
        // flag.
        const bool embedded = X11SkinEditor::open();
        createModulatorList(findParameter("MM1", "Source"));
        return embedded;
    }
    ModulationBridge& bridge = *this;
};

} // namespace

TEST(HB_X11_Modulation, ADragFromAnAssignerOntoAClientCreatesTheRoute)
{
    ModulationEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    const vecT<float> from = editor.centreOf("A7"), to = editor.centreOf("Reso");
    ASSERT_GT(from.x, 0.f);
    ASSERT_GT(to.x, 0.f);

    editor.host.movePointer(static_cast<int>(from.x), static_cast<int>(from.y));
    editor.pump(5);
    editor.host.button(1, true);
    editor.pump(5);
    constexpr int kSteps = 8;
    for (int i = 1; i <= kSteps; ++i)
    {
        // t ends at exactly 1, so the last move lands on the target. From 52, 36 to 250, 110 the
        // first of the eight steps goes to 76, 45 after truncation.
        const float t = static_cast<float>(i) / kSteps;
        editor.host.movePointer(static_cast<int>(from.x + (to.x - from.x) * t), static_cast<int>(from.y + (to.y - from.y) * t));
        editor.pump(2);
    }
    editor.pump(5);
    // held over the target: the frames of the targets and the beam to the pointer
    editor.host.saveScreen("modulation-drag.png", 0, 0, kWidth, kHeight);
    expectImage(editor.viewMan->getWindowContext(), "tests/data/HB_View/Modulation/x11-drag-beam.png");

    editor.host.button(1, false);
    // A slot's destination holds the target's parameter index as a float, so the index is looked
    // up by name instead of being written into the test.
    const int32_t reso = editor.bridge.index("Osc1", "Reso");
    x11test::pumpUntil([&] { editor.pump(1); }, [&] { return editor.bridge.get("MM1", "Dest1") == static_cast<float>(reso); });
    EXPECT_EQ(editor.bridge.get("MM1", "Source"), 7.f);
    EXPECT_EQ(editor.bridge.get("MM1", "Dest1"), static_cast<float>(reso));
    // A Source of 0 in the second slot shows that the one drop did not fill another slot as well.
    EXPECT_EQ(editor.bridge.get("MM2", "Source"), 0.f) << "one route only";
}
