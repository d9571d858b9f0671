// The modulation matrix rack and MIDI learn on a real X server: an assigner dragged onto a knob
// makes a route that the rack shows as a new slot view; with the learn pane open a click picks a
// knob, a controller arrives and the MIDI-assign table lists the new assignment.
#include "Controls/Basic/HB_View_Knob.h"
#include "Controls/Modulation/HB_View_MidiLearnPane.h"
#include "Controls/Modulation/HB_View_ModAssigner.h"
#include "Controls/Modulation/HB_View_ModMatrixRack.h"
#include "Controls/Modulation/ModMatrixTestBridge.h"
#include "Controls/Tables/HB_View_MidiAssignMenu.h"
#include "Engine/Midi/HB_MidiAssignMap.h"
#include "Graphics/HB_ShapeRound.h"
#include "Support/ReferenceImage.h"
#include "ViewMan/Core/HB_ViewManMidiLearn.h"
#include "X11SkinEditor.h"
#include "X11TestRig.h"

#include <mutex>
#include <string>

namespace
{

// The skin is laid out for this size: the learn pane repeats 560 x 300 as its bounds, and the slot
// prototype at y 400 stays out of sight only while the height is below 400. Change these together.
constexpr int kMatrixLearnWidth = 560, kMatrixLearnHeight = 300;
constexpr int kMatrixSlots = 32; // as the product's matrix

// Ignores the rectangle it is asked to draw and fills its whole bounds with one opaque colour, so
// the reference image has a fixed background behind the controls.
class SlateRoot : public viewcoretest::TestControl
{
  public:
    using TestControl::TestControl;
    void draw(HB_Context* context, const HB_Rect&) override
    {
        context->setRGBA32(0x1c2026ffu);
        context->fillRect(getBounds());
    }
};

// The engine's side for these tests: the parameters, the 32 slot modules, and the learn road: a
// learn command arms a parameter, and a controller then lands in the product's assignment map and
// its file, as the engine's learn and idle write them.
struct LearnMatrixBridge : modmatrixtest::MatrixBridge
{
    // Order matters here. The loop that sets hasParameters reaches only modules already in
    // mModules, so the slot modules have to be added before it, and publish() comes last, once
    // parameters, names and flags are in place.
    LearnMatrixBridge()
    {
        HB_View_ModAssigner::setTargetFinderMode(HB_View_ModAssigner::kFinderHighlights); // process-wide
        // Declared k_complex because its value is a pair of integers instead of one float;
        // view_setParameter takes it apart.
        add(HB_parameter("MidiC", "MIDI Learn Cmd", k_complex, kUnitGeneric, 0.f, 8.f, 0.f), 0, 0.f);
        for (const char* name : {"Cutoff", "Reso"})
        {
            HB_parameter p = viewcoretest::floatParameter(name, 0.f, 100.f);
            // Or'ed in, so the flags that floatParameter already set are kept.
            p.flags |= kParamFlagMidiLearnable | kParamFlagAutomatable;
            add(p, 1, 25.f);
        }
        // Counts from 1, giving MM1 to MM32: the skin's prototype and the tests both address the
        // first slot as MM1.
        for (int k = 1; k <= kMatrixSlots; ++k) addSlotModule(("MM" + std::to_string(k)).c_str(), 1);
        nameModules();
        for (HB_ModuleInfo& module : mModules) module.hasParameters = 1; // as the engine's once built: the file names them
        publish();
    }
    // Catches the learn command before the base class sees it and passes every other parameter on,
    // so ordinary edits such as a new route still reach the matrix values that the tests read
    // back.
    void view_setParameter(int32_t index, const void* value) override
    {
        // The test for index >= 0 keeps a negative index from matching if the lookup itself
        // answers a negative number.
        if (index >= 0 && index == indexOf("MidiC"))
        {
            // The value must hold at least two int32: first the parameter's index, then the
            // command. Only command 1 arms; any other is swallowed and leaves armed as it was.
            const auto* request = static_cast<const int32_t*>(value);
            if (request[1] == 1) armed = request[0]; // set the learn target
            return;
        }
        modmatrixtest::MatrixBridge::view_setParameter(index, value);
    }
    // A controller on a channel while a parameter is armed.
    void controllerArrives(HB_ViewMan& viewMan, MidiAssignMap& map, uint8_t channel, uint8_t controller)
    {
        // One learn command takes one controller: armed goes back to -1 at the end, so a second
        // controller returns here and changes neither the map nor fileWritten.
        if (armed < 0) return;
        // Value-initialised, so the fields not set below are zero.
        MidiAssign learned{};
        learned.channel = channel;
        learned.controller = controller;
        learned.parameter = armed;
        learned.mode = kAssignModeNormal;
        learned.type = kControllerContinuous7bit;
        {
            // The inner scope releases the map's mutex right after the entry is added, before the
            // file is written.
            std::lock_guard lock(map.getMutex());
            map.addAssign(learned);
        }
        const HB_ProcessDescription& product = viewMan.getProcessDescription();
        const auto path = getMidiAssignPath(product.manufacturer, product.main, product.sub);
        // Without a path the && stops before the dereference and fileWritten becomes false, which
        // the learn test asserts on instead of waiting for a table row from a file that was not
        // written.
        fileWritten = path && map.writeFile(*path, this);
        armed = -1;
    }
    // Index of the parameter waiting for a controller, or -1 when none is.
    int32_t armed = -1;
    // Outcome of the latest controllerArrives that found a parameter armed.
    bool fileWritten = false;
};

// Builds the skin text, one record per line. A control's line comes before the PROPERTY and
// PARAMETER lines that name it, and a parent before its children; the rack follows the Proto pane
// that it copies. Keep that order when adding controls.
std::string matrixLearnSkin()
{
    std::string skin = "COLOUR name='ModMatrixBeamOver' rgba='ffb000ff'\n"
                       "COLOUR name='assignerFace' rgba='485060ff'\n"
                       "COLOUR name='white' rgba='ffffffff'\n"
                       "COLOUR name='invisible' rgba='00000000'\n"
                       "COLOUR name='grey60' rgba='999999ff'\n"
                       "COLOUR name='slotFace' rgba='2c3440ff'\n"
                       "COLOUR name='dim' rgba='000000b0'\n"
                       "COLOUR name='knobFace' rgba='5a9ed8ff'\n"
                       "COLOUR name='tableText' rgba='d8dce4ff'\n"
                       "COLOUR name='tableFrame' rgba='606878ff'\n"
                       "COLOUR name='tableBack' rgba='262c34ff'\n"
                       "CONTROL type='ModAssigner' name='A7' parent='root' bounds='20 30 64 14'\n"
                       "PROPERTY control='A7' name='ModSource' id='0' value='Lfo3'\n"
                       "PROPERTY control='A7' name='Display Text' id='0' value='Lfo3'\n"
                       "PROPERTY control='A7' name='colours' id='0' value='assignerFace'\n"
                       "PROPERTY control='A7' name='colours' id='1' value='white'\n";
    // Each name serves as control name and as parameter name in Osc1, so it has to match the
    // bridge's list. The knobs span x 30 to 78 and 100 to 148, and the 22 px gap keeps a drop on
    // one clear of the other.
    for (const char* knob : {"Cutoff", "Reso"})
    {
        const std::string name = knob;
        const std::string x = name == "Cutoff" ? "30" : "100";
        skin += "CONTROL type='Knob' name='" + name + "' parent='root' bounds='" + x + " 80 48 48'\n"
                "PARAMETER control='" + name + "' port='Knob Value' module='Osc1' parameter='" + name + "'\n";
    }
    // the slot prototype lies below the window: the rack shows its copies only
    skin += "CONTROL type='Pane' name='Proto' parent='root' bounds='0 400 190 22'\n"
            "PROPERTY control='Proto' name='colours' id='0' value='slotFace'\n"
            "CONTROL type='Label' name='SlotIndexLabel' parent='Proto' bounds='4 4 20 14'\n"
            "PROPERTY control='SlotIndexLabel' name='colours' id='1' value='white'\n"
            "CONTROL type='Display' name='SlotSource' parent='Proto' bounds='30 4 60 14'\n"
            "PROPERTY control='SlotSource' name='colours' id='1' value='white'\n"
            "PROPERTY control='SlotSource' name='colours' id='2' value='white'\n"
            "PARAMETER control='SlotSource' port='integer' module='MM1' parameter='Source'\n"
            "CONTROL type='Display' name='SlotDest' parent='Proto' bounds='100 4 80 14'\n"
            "PROPERTY control='SlotDest' name='colours' id='1' value='white'\n"
            "PROPERTY control='SlotDest' name='colours' id='2' value='white'\n"
            "PARAMETER control='SlotDest' port='integer' module='MM1' parameter='Dest1'\n"
            "CONTROL type='ModMatrixRack' name='Rack' parent='root' bounds='200 10 200 120'\n"
            "PROPERTY control='Rack' name='SlotPrototype' id='1' value='Proto'\n"
            "PROPERTY control='Rack' name='Direction' id='0' value='Vertical'\n"
            "PROPERTY control='Rack' name='Margin Left' id='0' value='4'\n"
            "PROPERTY control='Rack' name='Margin Top' id='0' value='4'\n"
            "PROPERTY control='Rack' name='Subview Spacing' id='0' value='4'\n"
            "CONTROL type='MidiAssignMenu' name='Assigns' parent='root' bounds='130 150 425 140'\n"
            "PROPERTY control='Assigns' name='maxDisplayedRows' id='0' value='5'\n"
            "PROPERTY control='Assigns' name='offsetXRowIndex' id='0' value='20'\n"
            "PROPERTY control='Assigns' name='headerOffsetY' id='0' value='16'\n"
            "PROPERTY control='Assigns' name='widthParamName' id='0' value='110'\n"
            "PROPERTY control='Assigns' name='widthChannel' id='0' value='40'\n"
            "PROPERTY control='Assigns' name='widthControllerNr' id='0' value='50'\n"
            "PROPERTY control='Assigns' name='widthMode' id='0' value='60'\n"
            "PROPERTY control='Assigns' name='widthResolution' id='0' value='100'\n"
            "PROPERTY control='Assigns' name='colours' id='0' value='tableBack'\n"
            "PROPERTY control='Assigns' name='colours' id='1' value='tableFrame'\n"
            "PROPERTY control='Assigns' name='colours' id='2' value='tableText'\n"
            "PROPERTY control='Assigns' name='colours' id='7' value='tableBack'\n"
            "PROPERTY control='Assigns' name='colours' id='8' value='tableFrame'\n"
            "PROPERTY control='Assigns' name='colours' id='9' value='tableText'\n"
            "CONTROL type='MidiLearnPane' name='MidiLearnPane' parent='root' bounds='0 0 560 300'\n"
            "PROPERTY control='MidiLearnPane' name='colours' id='0' value='dim'\n";
    return skin;
}

// The bridge is the first base so that it is fully built before X11SkinEditor's constructor
// receives the pointer to it.
struct MatrixLearnEditor : LearnMatrixBridge, X11SkinEditor
{
    MatrixLearnEditor()
        : X11SkinEditor(static_cast<LearnMatrixBridge*>(this), kMatrixLearnWidth, kMatrixLearnHeight, matrixLearnSkin(),
                        [](HB_ViewMan* viewMan, HB_Rect bounds) { return new SlateRoot(viewMan, bounds); })
    {
    }
    // True only if the window was embedded and the pane, rack and table were all found with the
    // expected types, as dynamic_cast gives null for another type. The tests use the three
    // pointers unchecked, so they must assert this result first.
    bool open()
    {
        const bool embedded = X11SkinEditor::open();
        createModulatorList(findParameter("MM1", "Source"));
        learnPane = dynamic_cast<HB_View_MidiLearnPane*>(find("MidiLearnPane"));
        rack = dynamic_cast<HB_View_ModMatrixRack::Control*>(find("Rack"));
        table = dynamic_cast<HB_View_MidiAssignMenu*>(find("Assigns"));
        if (learnPane) learnPane->setVisible(false); // learn mode starts off
        if (rack) // the unit rig's way too: showing the rack again makes its slot views
        {
            rack->setVisible(false);
            rack->setVisible(true);
        }
        giveKnobsAFace();
        // Empties whatever the map already holds, under its lock, so that the learn test can count
        // from zero rows.
        if (table && table->getMap())
        {
            std::lock_guard lock(table->getMap()->getMutex());
            table->getMap()->setNumberOfMIDIassigns(0);
        }
        return embedded && learnPane && rack && table;
    }
    // A ring for the value, as the knob tests draw it; the view manager owns the shape.
    void giveKnobsAFace()
    {
        auto* ring = new HB_ShapeCirc(viewMan, 0);
        ring->setName("KnobRing");
        // Equal minimum and maximum fix both radii, which leaves a ring 0.14 wide.
        ring->innerMin = ring->innerMax = 0.28f;
        ring->outerMin = ring->outerMax = 0.42f;
        // The colours are looked up by the names the skin declares, so renaming one there has to
        // be followed here.
        for (int i = 0; i < 3; ++i) ring->setColour(i, viewMan->getColour("knobFace"));
        ring->setColour(3, viewMan->getColour("white"));
        viewMan->addGraphic(ring);
        // Both knobs share the one ring; a name that is not found as a knob is passed over.
        for (const char* name : {"Cutoff", "Reso"})
            if (auto* knob = dynamic_cast<HB_View_Knob*>(find(name))) knob->setGraphic(ring, HB_View_Knob::kGraphicForeground);
    }
    // Moves in small steps with pumps between them, so the editor handles the press and the motion
    // as a drag in progress instead of one jump. The release is not pumped here: the caller has to
    // pump before it checks the result.
    void dragWithButton(vecT<float> from, vecT<float> to)
    {
        host.movePointer(static_cast<int>(from.x), static_cast<int>(from.y));
        pump(5);
        host.button(1, true);
        pump(5);
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
        {
            // From A7's centre (52, 37) to Reso's (124, 104) the first step is t = 0.125, which
            // gives (61, 45) after truncation. The last is t = 1 exactly, so the button is
            // released on the target itself.
            const float t = static_cast<float>(i) / kSteps;
            host.movePointer(static_cast<int>(from.x + (to.x - from.x) * t),
                             static_cast<int>(from.y + (to.y - from.y) * t));
            pump(2);
        }
        pump(5);
        host.button(1, false);
    }
    // Unlike dragWithButton this pumps after the release too, so the learn test can check the
    // picked target as soon as it returns.
    void clickAt(vecT<float> at)
    {
        host.movePointer(static_cast<int>(at.x), static_cast<int>(at.y));
        pump(5);
        host.button(1, true);
        pump(3);
        host.button(1, false);
        pump(5);
    }

    // Declared before xdg, which is built from its path; being destroyed in reverse order, the
    // folder outlives xdg.
    TempFolder data;
    ScopedXdgFolders xdg{data.path()};
    // These three are null until open() looks them up, and are not deleted here.
    HB_View_MidiLearnPane* learnPane = nullptr;
    HB_View_ModMatrixRack::Control* rack = nullptr;
    HB_View_MidiAssignMenu* table = nullptr;
};

} // namespace

TEST(HB_X11_MatrixLearn, AnAssignerDraggedOntoAKnobAddsASlotView)
{
    MatrixLearnEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    EXPECT_EQ(editor.rack->collectMemberNames(), std::vector<std::string>{"MM1"}) << "one free slot offered";

    editor.dragWithButton(editor.centreOf("A7"), editor.centreOf("Reso"));
    const int32_t reso = editor.index("Osc1", "Reso");
    // A taken slot brings the next free one into view, so the member count going from one to two
    // marks the route as made.
    x11test::pumpUntil([&] { editor.pump(1); }, [&] { return editor.rack->collectMemberNames().size() == 2; });
    EXPECT_EQ(editor.get("MM1", "Source"), 7.f);
    // A route's destination is stored as the parameter's index, converted to float.
    EXPECT_EQ(editor.get("MM1", "Dest1"), static_cast<float>(reso));
    EXPECT_EQ(editor.rack->collectMemberNames(), (std::vector<std::string>{"MM1", "MM2"}))
        << "the new route's slot, then the next free one";
    editor.pump(120); // the new slot view slides in and takes its source's colour
    editor.host.saveScreen("matrix-rack-slot.png", 0, 0, kMatrixLearnWidth, kMatrixLearnHeight);
    // Compares the view manager's own window context, not the screen saved above. The pumps before
    // it matter: a slot view still sliding would differ from the reference.
    expectImage(editor.viewMan->getWindowContext(), "tests/data/HB_View/Modulation/x11-matrix-rack-slot.png");
}

TEST(HB_X11_MatrixLearn, ALearnedControllerShowsInTheMidiAssignTable)
{
    MatrixLearnEditor editor;
    X11_REQUIRE(editor.host);
    ASSERT_TRUE(editor.open());
    editor.pump(5);
    // With no rows at the start, the single row found later can only come from the learning below.
    ASSERT_EQ(editor.table->getNumRows(), 0);

    editor.learnPane->setVisible(true); // learn mode on
    editor.pump(5);
    editor.clickAt(editor.centreOf("Cutoff"));
    const int32_t cutoff = editor.index("Osc1", "Cutoff");
    // The view manager's side of the pick; the next check looks at the bridge's side. That one is
    // an ASSERT because controllerArrives does nothing while no parameter is armed.
    EXPECT_EQ(editor.viewMan->getMidiLearn().getMidiLearnTarget(), cutoff);
    ASSERT_EQ(editor.armed, cutoff) << "the learn command reached the engine";
    editor.host.saveScreen("midi-learn-picked.png", 0, 0, kMatrixLearnWidth, kMatrixLearnHeight);

    // Channel 1, controller 20. The entry goes into the table's own map as well as the file, so a
    // row seen soon after does not yet prove that the file is right; the check after the later
    // pumps does that.
    editor.controllerArrives(*editor.viewMan, *editor.table->getMap(), 1, 20);
    ASSERT_TRUE(editor.fileWritten);
    x11test::pumpUntil([&] { editor.pump(1); }, [&] { return editor.table->getNumRows() == 1; });
    // Stops the test if the wait ran out, since the next line reads element 0.
    ASSERT_EQ(editor.table->getNumRows(), 1);
    // Read before any further pumping, because a reload of the file may replace the map's entries.
    const MidiAssign& row = editor.table->getMap()->getAssigns()[0];
    EXPECT_EQ(row.parameter, cutoff);
    EXPECT_EQ(row.controller, 20);
    EXPECT_EQ(row.channel, 1);
    editor.learnPane->setVisible(false); // learn mode off: the table in full view
    editor.pump(40); // the table's poll reloads the file
    EXPECT_EQ(editor.table->getNumRows(), 1) << "the file holds what was learned";
    editor.host.saveScreen("midi-assign-learned.png", 0, 0, kMatrixLearnWidth, kMatrixLearnHeight);
}
