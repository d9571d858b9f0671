/*
 * Tests the script text that controls write and read: CONTROL lines with type, bounds and parent,
 * PROPERTY lines for colour slots and values, and PARAMETER lines for connected ports. ScriptProbe
 * offers one property of each kind, backed by its own fields, so a test can set a field and look
 * at the text or set a property and look at the field. written() catches the output in a temporary
 * file. The fixture builds root, panel and probe, nested in that order. The last test joins both
 * directions by loading written text into a second view manager and writing it again.
 */
#include "Core/Control/HB_ViewControl.h"

#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditState.h"
#include "ViewMan/Core/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

const HB_Name32 kScriptColourSlots[] = {"Face", "Frame"};
// The position in the list is the property's value: 0 is "Low", 1 is "Mid" and 2 is "High".
// Scripts carry the name, so range 2 is written as 'High'.
const HB_Name32 kScriptChoices[] = {"Low", "Mid", "High", ""};

// Two colour slots and one property of each kind.
class ScriptProbe : public TestControl
{
  public:
    // The bounds are dereferenced at once and must not be null.
    ScriptProbe(HB_ViewMan* viewMan, const HB_Rect* bounds) : TestControl(viewMan, *bounds)
    {
        setup(0, kNumPorts, viewcoretest::kTestPorts, 1, viewcoretest::kTestListenPorts, 2, kScriptColourSlots, 0,
              nullptr, false);
    }
    const char* getTypeName() const override { return "ScriptProbe"; }
    // The descriptors point at the control's own fields, so setting a property writes straight
    // into the object. The caller's array needs room for four of them, and the return value has to
    // match the number filled in.
    int getProperties(HB_View_Property::Descriptor* d) override
    {
        auto set = [&d](int i, int32_t type, const char* name, void* value, float defaultValue, float precision)
        {
            // Clearing the whole descriptor first keeps choices and text capacity from an earlier
            // use out of properties that do not set them.
            d[i] = {};
            d[i].type = type;
            std::strcpy(d[i].name, name);
            d[i].value = value;
            d[i].defaultValue = defaultValue;
            d[i].precision = precision;
            d[i].min = 0.f;
            d[i].max = 2.f;
        };
        set(0, HB_View_Property::kFloat, "Fine", &fine, 0.f, 0.001f);
        set(1, HB_View_Property::kText, "Caption", caption, 0.f, 0.01f);
        // The capacity counts the terminator: 8 bytes hold 7 characters.
        d[1].textCapacity = sizeof caption;
        set(2, HB_View_Property::kBoolean, "Shown", &shown, 1.f, 0.01f);
        set(3, HB_View_Property::kInteger, "Range", &range, 1.f, 0.01f);
        d[3].choices = kScriptChoices;
        return 4;
    }
    // Keeps the last name passed in. The tests use it to see that a prototype or unknown property
    // line was passed on to the control.
    void updateContent(const char* name) override { updated = name; }

    // These start at the defaults given in getProperties(), so a fresh probe has no numeric or
    // boolean property to write.
    float fine = 0.f;
    char caption[8] = {};
    bool shown = true;
    int32_t range = 1;
    std::string updated;
};

// Has the signature the type record expects, so a control can be created from the type name in a
// script.
HB_ViewControl* makeScriptProbe(HB_ViewMan* viewMan, const HB_Rect* bounds)
{
    return new ScriptProbe(viewMan, bounds);
}

// The file position after writing is the length of the text, so the callback must leave the file
// at its end. The rewind is needed between writing and reading, and the final resize keeps just
// the bytes that were read.
std::string written(const std::function<void(FILE*)>& write)
{
    FILE* file = std::tmpfile();
    write(file);
    std::string text(static_cast<size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    const size_t n = std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(n);
    return text;
}

class ControlScriptTest : public testing::Test
{
  protected:
    ControlScriptTest()
    {
        // Static, so the type record outlives each fixture object that registers it.
        static const HB_ControlTypeInfo probeType{"ScriptProbe", 30, 20, 0, makeScriptProbe};
        viewMan.getRegistry()->registerControlType(probeType, 0, kMenuOther);
        viewMan.addColour(new HB_Colour(&viewMan, "Panel", 0x202020ff));
        viewMan.addColour(new HB_Colour(&viewMan, "Red", 0xff0000ff));
        const HB_Rect rootBounds{0, 0, 400, 300};
        root = new ScriptProbe(&viewMan, &rootBounds);
        root->setName("root");
        viewMan.addTopControl(root, false);
        panel = add({10.f, 10.f, 200.f, 100.f}, "panel", root);
        // Bounds are given in root coordinates, not relative to the parent. The probe at 15, 16
        // inside the panel at 10, 10 is therefore written as 5.00, 6.00.
        probe = add({15.f, 16.f, 20.f, 10.f}, "probe", panel);
    }
    ScriptProbe* add(HB_Rect bounds, const char* name, HB_ViewControl* parent)
    {
        auto* control = new ScriptProbe(&viewMan, &bounds);
        control->setName(name);
        parent->addChildControl(control);
        return control;
    }

    // Declared ahead of the view manager that holds its address, so it is destroyed after it.
    TableBridge bridge;
    int32_t cutoff = bridge.add(floatParameter("Cut", 0.f, 10.f), 1, 2.f); // before the view manager
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    ScriptProbe* root = nullptr;
    ScriptProbe* panel = nullptr;
    ScriptProbe* probe = nullptr;
};

} // namespace

TEST_F(ControlScriptTest, AControlWritesItsLineSlotsAndParameters)
{
    probe->setColour(viewMan.getColour("Red"), 1);
    // Has to come before the connection, which looks up the converter "dbval" by name.
    viewMan.registerControls(); // the value converters
    probe->connectParameter("Second", "Osc1", "Cut", "dbval");
    const std::string text = written([this](FILE* f) { probe->outputControl(f); });
    EXPECT_EQ(text, "\n\nCONTROL type='ScriptProbe' name='probe' bounds='5.00 6.00 20.00 10.00' parent='panel' "
                    "layerMask='ffffffff'"
                    "\nPROPERTY control='probe' name='colours' id='0' value='none'"
                    "\nPROPERTY control='probe' name='colours' id='1' value='Red'"
                    "\nPARAMETER control='probe' port='Second' module='Osc1' parameter='Cut' valuestring='dbval'");

    // optimised: an empty slot is written only where loading would fill in a default
    viewMan.getEditState().setOptimisedOutput(true);
    probe->setColour(nullptr, 1);
    // Slot 1 is named "Frame", so this colour would fill it on loading and the empty slot must be
    // written as 'none'. No "defaultFace" exists, so the line for slot 0 can be left out.
    viewMan.addColour(new HB_Colour(&viewMan, "defaultFrame", 0x000000ff));
    const std::string optimised = written([this](FILE* f) { probe->outputControl(f); });
    EXPECT_EQ(optimised.find("id='0' value='none'"), std::string::npos);
    EXPECT_NE(optimised.find("id='1' value='none'"), std::string::npos);
}

TEST_F(ControlScriptTest, PropertiesThatDifferFromTheirDefaultsAreWritten)
{
    EXPECT_EQ(written([this](FILE* f) { probe->outputProperties(f); }),
              "\nPROPERTY control='probe' name='Caption' id='0' value=''"); // texts always
    // The default is 0 and the precision 0.001, so 0.005 counts as a difference. It is written
    // with five decimals, as 0.00500.
    probe->fine = 0.005f;
    probe->shown = false;
    probe->range = 2;
    probe->setPrototype(panel);
    EXPECT_EQ(written([this](FILE* f) { probe->outputProperties(f); }),
              "\nPROPERTY control='probe' name='prototype' id='0' value='panel'"
              "\nPROPERTY control='probe' name='Fine' id='0' value='0.00500'"
              "\nPROPERTY control='probe' name='Caption' id='0' value=''"
              "\nPROPERTY control='probe' name='Shown' id='0' value='NO'"
              "\nPROPERTY control='probe' name='Range' id='0' value='High'");
    viewMan.getEditState().setOptimisedOutput(true);
    // The optimised form drops all five lines, even the caption that is otherwise always written.
    EXPECT_EQ(written([this](FILE* f) { probe->outputProperties(f); }), "");
}

TEST_F(ControlScriptTest, AnImmutableControlKeepsItsSubtreeButNotItsSiblingsOut)
{
    add({300.f, 10.f, 20.f, 20.f}, "sibling", root);
    // The probe is a child of the panel and goes with it, though its own flags are unchanged. The
    // sibling comes after the panel under the same root and must still be reached.
    panel->setSelectionFlags(false, true, false); // never saved
    const std::string text = written([this](FILE* f) { root->outputControlTree(f); });
    EXPECT_NE(text.find("name='root'"), std::string::npos);
    EXPECT_EQ(text.find("name='panel'"), std::string::npos);
    EXPECT_EQ(text.find("name='probe'"), std::string::npos);
    EXPECT_NE(text.find("name='sibling'"), std::string::npos);
}

TEST_F(ControlScriptTest, PropertyLinesSetSlotsValuesAndPrototypes)
{
    const struct
    {
        const char *name, *value;
    } lines[] = {{"colours", "Red"}, {"Fine", "0.25"}, {"Caption", "much too long"}, {"Shown", "yes"}, {"Range", "Low"}};
    for (const auto& line : lines) probe->setProperty(line.name, 0, line.value);
    EXPECT_EQ(probe->getColour(0), viewMan.getColour("Red"));
    EXPECT_FLOAT_EQ(probe->fine, 0.25f);
    // "much too long" is cut to 7 characters plus the terminator, which fills the 8 bytes exactly.
    EXPECT_STREQ(probe->caption, "much to"); // never past the field
    EXPECT_TRUE(probe->shown);
    EXPECT_EQ(probe->range, 0);
    // Range was 0 after "Low", so the 1 that follows can only be the descriptor's default.
    probe->setProperty("Range", 0, "7"); // out of the choice range: the default
    EXPECT_EQ(probe->range, 1);
    probe->setProperty("colours", 0, "none");
    EXPECT_EQ(probe->getColour(0), nullptr);

    // prototypes only in edit mode; a short name is refused with a log line
    probe->setEditFlags(0);
    probe->setProperty("prototype", 0, "panel");
    EXPECT_EQ(probe->getPrototype(), nullptr);
    // The line is still passed on to updateContent() although the prototype was not set.
    EXPECT_EQ(probe->updated, "prototype");
    probe->setEditFlags(HB_ViewControl::kEditMode);
    probe->setProperty("prototype", 0, "panel");
    EXPECT_EQ(probe->getPrototype(), panel);
    LogCapture log;
    probe->setProperty("prototype", 0, "pa");
    EXPECT_TRUE(log.contains("ERROR: Control 'probe' Property 'prototype' has of size 2"));
    probe->setProperty("Unknown", 0, "x");
    EXPECT_EQ(probe->updated, "Unknown");
}

TEST_F(ControlScriptTest, ParameterLinesNeedAPortAndAParameter)
{
    LogCapture log;
    probe->connectParameter("Nope", "Osc1", "Cut", nullptr);
    EXPECT_TRUE(log.contains("HB_ViewControl::connectParameter wrong port!"));
    probe->connectParameter("Value", "Osc1", "Gone", nullptr);
    EXPECT_TRUE(log.contains("HB_ViewControl::connectParameter no target -> 'Osc1' 'Gone'!!!"));
    // Neither failed attempt may leave a connection: the first names no port of the control, the
    // second no known parameter.
    EXPECT_EQ(probe->getParamInfo(0), nullptr);
    probe->connectParameter("Value", "Osc1", "Cut", nullptr);
    EXPECT_EQ(probe->getParamInfo(0), bridge.getParamInfo(cutoff, false));
}

TEST_F(ControlScriptTest, WrittenControlsReadBackToTheSameText)
{
    probe->setColour(viewMan.getColour("Red"), 0);
    probe->fine = 0.125f;
    probe->range = 0;
    probe->connectParameter("Value", "Osc1", "Cut", nullptr);
    // Control lines for the whole subtree come first and the property lines after them, so the
    // properties read back belong to controls that already exist.
    auto writeAll = [this](HB_ViewControl* top)
    {
        return written([top](FILE* f)
                       {
                           top->outputControlTree(f);
                           top->outputPropertiesTree(f);
                       });
    };
    const std::string first = writeAll(panel);
    // a second editor reads the text under a root of the same name and writes it again
    HB_ViewMan other(&bridge, 0, nullptr);
    // The text refers to the colour by name, so the second view manager needs a "Red" of its own
    // before it loads.
    other.addColour(new HB_Colour(&other, "Red", 0xff0000ff));
    const HB_Rect rootBounds{0, 0, 400, 300};
    auto* otherRoot = new ScriptProbe(&other, &rootBounds);
    otherRoot->setName("root");
    other.addTopControl(otherRoot, false);
    const std::string withParent = first; // panel's own line names its parent 'root'
    other.loadScriptText(withParent.c_str(), static_cast<int64_t>(withParent.size()), true);
    // The search starts at the second root, so it cannot return the panel of the first view
    // manager.
    auto* copy = dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(otherRoot, "panel"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(writeAll(copy), first);
}
