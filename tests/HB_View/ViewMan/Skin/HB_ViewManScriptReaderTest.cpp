/*
 * Feeds script text to the skin reader and checks the controls, colours, cursors, styles, links
 * and log messages that come out. A view manager subclass records the properties and broadcast
 * lines handed to it, so tests compare those lists and not their effects. Other results are read
 * from the tree under root, from the view manager and from the captured log. Several log checks
 * name a text line, so adding or moving a line in those scripts changes the expected messages.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Colour.h"
#include "Drawing/HB_Graphic.h"
#include "Preferences/HB_PreferencesView.h"
#include "Scripts/HB_ScriptLine.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinScripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr char kReaderBox[] = "ReaderBox";
using ReaderBox = viewcoretest::NamedControl<kReaderBox>;

// Records what the reader hands to controls, and the lines it broadcasts.
class ReaderViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    // Records without calling the base, so no property takes effect on a control in these tests.
    // Null becomes '-' because a std::string cannot be built from a null pointer.
    void setControlProperty(HB_ViewControl* control, const char* name, int32_t id, const char* value) override
    {
        properties.emplace_back(control->getName(), name ? name : "-", id, value ? value : "-");
    }
    // The token count includes the keyword: '.custom one two' is recorded with 3.
    void broadcastScriptLine(HB_ScriptLine& line, int32_t tokenCount) override
    {
        broadcasts.emplace_back(std::string(line.keyword()), tokenCount);
    }
    std::vector<std::tuple<std::string, std::string, int32_t, std::string>> properties;
    std::vector<std::pair<std::string, int32_t>> broadcasts;
};

class ScriptReaderTest : public testing::Test
{
  protected:
    // Scripts cannot build a ReaderBox before its type is registered, and their parent='root'
    // finds this top control by its name. The type description is static, so it outlives each
    // fixture.
    ScriptReaderTest()
    {
        static const HB_ControlTypeInfo boxType{"ReaderBox", 30, 20, 0, ReaderBox::create};
        viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
        const HB_Rect rootBounds{0, 0, 800, 600};
        root = new ReaderBox(&viewMan, &rootBounds);
        root->setName("root");
        viewMan.addTopControl(root, false);
    }

    // With editable false, the controls and colours that are made have their output disabled. The
    // length passed leaves out the closing zero.
    void read(const std::string& text, bool editable = true)
    {
        viewMan.loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), editable);
    }
    // Null when the name is not in the tree or belongs to something that is not a control;
    // dynamic_cast accepts a null pointer.
    HB_ViewControl* control(const char* name)
    {
        return dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(root, name));
    }
    // Names of the tree under the root, each with its parent's name.
    std::vector<std::string> tree()
    {
        std::vector<std::string> out;
        walk(root->getFirstChild(), out);
        return out;
    }
    // Lists a node, then everything below it, then its next sibling, so the result shows both
    // nesting and sibling order. The walk starts below the root, so each node it meets has a
    // parent to name.
    void walk(HB_Tree* node, std::vector<std::string>& out)
    {
        for (; node; node = node->getNextSibling())
        {
            out.push_back(std::string(node->getParent()->getName()) + "/" + node->getName());
            walk(node->getFirstChild(), out);
        }
    }

    viewcoretest::TableBridge bridge;
    int32_t cutoff = bridge.add(viewcoretest::floatParameter("Cut", 0.f, 10.f), 1, 2.f); // before the view manager
    ReaderViewMan viewMan{&bridge, 0, nullptr};
    ReaderBox* root = nullptr;
};

} // namespace

TEST_F(ScriptReaderTest, ControlLinesBuildTheTreeWhateverTheLookupRoad)
{
    // Depth first: after the first line, each parent named is the control just built or one of its
    // ancestors. D goes back from C up to A, and E from D up to root.
    const std::string depthFirst = "CONTROL type='ReaderBox' name='A' bounds='10 10 100 100' parent='root'\n"
                                   "CONTROL type='ReaderBox' name='B' bounds='5 5 10 10' parent='A'\n"
                                   "CONTROL type='ReaderBox' name='C' parent='B'\n"
                                   "CONTROL type='ReaderBox' name='D' parent='A'\n"
                                   "CONTROL type='ReaderBox' name='E' parent='root'\n";
    read(depthFirst);
    const std::vector<std::string> expected = {"root/A", "A/B", "B/C", "A/D", "root/E"};
    EXPECT_EQ(tree(), expected);
    // Bounds are held in absolute coordinates: A starts at 10, and 10 + 5 = 15.
    EXPECT_EQ(control("B")->getBounds().x, 15.f); // relative to A
    EXPECT_EQ(control("C")->getBounds().w, 30.f); // the type's default size
    EXPECT_NE(control("C")->getEditFlags() & HB_ViewControl::kEditMode, 0u);
    EXPECT_TRUE(control("C")->isOutputEnabled());

    // the same lines with every parent found by the full search only
    ReaderViewMan other(&bridge, 0, nullptr);
    const HB_Rect rootBounds{0, 0, 800, 600};
    auto* otherRoot = new ReaderBox(&other, &rootBounds);
    otherRoot->setName("root");
    other.addTopControl(otherRoot, false);
    // Here B follows E and C follows D, so their parents are not among the last control's
    // ancestors. Siblings still come in the same order, so the tree must come out the same.
    const std::string shuffled = "CONTROL type='ReaderBox' name='A' bounds='10 10 100 100' parent='root'\n"
                                 "CONTROL type='ReaderBox' name='E' parent='root'\n"
                                 "CONTROL type='ReaderBox' name='B' bounds='5 5 10 10' parent='A'\n"
                                 "CONTROL type='ReaderBox' name='D' parent='A'\n"
                                 "CONTROL type='ReaderBox' name='C' parent='B'\n";
    other.loadScriptText(shuffled.c_str(), static_cast<int64_t>(shuffled.size()), false);
    std::vector<std::string> names;
    // tree() starts from the member root, so the second root takes its place for one call and is
    // then put back.
    std::swap(root, otherRoot);
    names = tree();
    std::swap(root, otherRoot);
    EXPECT_EQ(names, (std::vector<std::string>{"root/A", "A/B", "B/C", "A/D", "root/E"}));
    EXPECT_FALSE(dynamic_cast<HB_ViewControl*>(HB_GuiObject::findByName(otherRoot, "C"))->isOutputEnabled());
}

TEST_F(ScriptReaderTest, DamagedControlLinesCostOnlyThemselves)
{
    LogCapture log;
    // The lines end differently. Lost names a parent that was never mentioned and goes under root.
    // X has an unknown type and is not built, and Caption and Inner, which hang on it, go with it.
    // Half keeps its fractional bounds and is logged. Sixty nines are beyond the range of a float,
    // and Huge is not built. When Kid is read there are two controls called Twin, and it joins the
    // one built last, under Lost.
    read("CONTROL type='ReaderBox' name='Lost' parent='Nowhere'\n"
         "CONTROL type='NoSuchType' name='X' parent='root'\n"
         "CONTROL type='ReaderBox' name='Caption' parent='X'\n" // goes with the control it captions
         "CONTROL type='ReaderBox' name='Inner' parent='Caption'\n"
         "CONTROL name='NoType' parent='root'\n"
         "CONTROL type='ReaderBox' name='Half' bounds='10.5 0 20 20' parent='root'\n"
         "CONTROL type='ReaderBox' name='Huge' bounds='" + std::string(60, '9') + " 0 20 20' parent='root'\n"
         "CONTROL type='ReaderBox' name='Twin' parent='root'\n"
         "CONTROL type='ReaderBox' name='Twin' parent='Lost'\n"
         "CONTROL type='ReaderBox' name='Kid' parent='Twin'\n");
    EXPECT_TRUE(log.contains("CONSISTENCY ERROR: Control Lost wants parent Nowhere, but couldn't find it"));
    EXPECT_TRUE(log.contains("non Integer Bounds - Half"));
    EXPECT_TRUE(log.contains("Bounds: 10.50 0.00 20.00 20.00"));
    EXPECT_EQ(control("Half")->getBounds().x, 10.5f);
    EXPECT_EQ(control("Huge"), nullptr);
    EXPECT_EQ(control("X"), nullptr);
    EXPECT_TRUE(log.contains("Caption not built: its parent X was not built"));
    // the parent named is the last control's nearest ancestor of that name, not the first in the tree
    EXPECT_EQ(tree(), (std::vector<std::string>{"root/Lost", "Lost/Twin", "Twin/Kid", "root/Half", "root/Twin"}));
}

TEST_F(ScriptReaderTest, AnOpenQuoteAndACutLastLineAreLoggedWithTheirTextLine)
{
    LogCapture log;
    read("CONTROL type='ReaderBox' name='A' parent='root' // it's fine\r\n"
         "/* a note\r\n   over two lines: don't */\r\n"
         "CONTROL type='ReaderBox' name='B' parent='root\r\n"
         "CONTROL type='ReaderBox' name='C' parent='ro");
    EXPECT_EQ(log.text().find("line 1:"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("line 2:"), std::string::npos) << log.text();
    EXPECT_TRUE(log.contains("skin script, line 4: a quote is not closed")) << log.text();
    EXPECT_TRUE(log.contains("skin script, line 5: the script ends inside the line (cut)")) << log.text();
}

// A built-in script is handed over with its closing zero counted: that is no cut.
TEST_F(ScriptReaderTest, AClosingZeroCountedInTheLengthIsNoCut)
{
    LogCapture log;
    const std::string text = "CONTROL type='ReaderBox' name='A' parent='root'\n";
    // One char past size() may be read here, because c_str() guarantees a zero there.
    viewMan.loadScriptText(text.c_str(), static_cast<int64_t>(text.size()) + 1, true);
    EXPECT_NE(control("A"), nullptr);
    EXPECT_EQ(log.text().find("cut"), std::string::npos) << log.text();
}

// Bounds the number reader cannot take and slots naming what did not load are read as before
// (zeros, an empty slot); the log names the line and what is wrong with it.
TEST_F(ScriptReaderTest, BoundsThatAreNoNumbersAndMissingImagesAreLogged)
{
    LogCapture log;
    // A word that is no number counts as 0 and the next word fills the next place, so '0 zero 60'
    // gives 0, 0, 60, 0. '4e1' is read as 4, not 40. Extra spaces, signs, fractions and a trailing
    // dot are accepted, as Fine shows.
    read("COLOUR name='base' rgba='c0c0c0ff'\n"
         "CONTROL type='ReaderBox' name='Words' bounds='0 zero 60' parent='root'\n"
         "CONTROL type='ReaderBox' name='Five' bounds='1 2 3 4 5' parent='root'\n"
         "CONTROL type='ReaderBox' name='Stuck' bounds='1 2 3 4px' parent='root'\n"
         "CONTROL type='ReaderBox' name='Exponent' bounds='1 2 3 4e1' parent='root'\n"
         "CONTROL type='ReaderBox' name='Fine' bounds=' 1  2.5 -3 +40. ' parent='root'\n"
         "PROPERTY control='Fine' name='graphics' id='0' value='OscPanel'\n"
         "PROPERTY control='Fine' name='graphics' id='1' value='none'\n"
         "PROPERTY control='Fine' name='colours' id='0' value='base'\n"
         "PROPERTY control='Fine' name='colours' id='1' value='Gone'\n"
         "GRAPHIC name='Knob' type='png'\n");
    const std::string text = log.text();
    EXPECT_TRUE(
        log.contains("skin script, line 2: the bounds '0 zero 60' of Words are not four numbers (read as "
                     "0.00 0.00 60.00 0.00)"))
        << text;
    EXPECT_TRUE(log.contains("line 3: the bounds '1 2 3 4 5' of Five are not four numbers")) << text;
    EXPECT_TRUE(log.contains("line 4: the bounds '1 2 3 4px' of Stuck are not four numbers")) << text;
    EXPECT_TRUE(
        log.contains("line 5: the bounds '1 2 3 4e1' of Exponent are not four numbers (read as 1.00 2.00 "
                     "3.00 4.00)"))
        << text;
    EXPECT_FALSE(log.contains("of Fine")) << text;
    ASSERT_NE(control("Words"), nullptr) << "the control is still built";
    EXPECT_EQ(control("Words")->getBounds().w, 60.f);
    // The override of setControlProperty only records, so this message cannot come from the base
    // version of that method.
    EXPECT_TRUE(
        log.contains("skin script, line 7: Fine shows the graphic 'OscPanel', which is not loaded (its "
                     "image is missing or unreadable)"))
        << text;
    EXPECT_FALSE(log.contains("'none'")) << text;
    EXPECT_FALSE(log.contains("'base'")) << text;
    EXPECT_TRUE(
        log.contains("skin script, line 10: Fine takes the colour 'Gone', which the skin does not define"))
        << text;
    EXPECT_TRUE(log.contains("skin script, line 11: the graphic 'Knob' is not loaded")) << text;
}

TEST_F(ScriptReaderTest, PropertiesStylesParametersAndListeners)
{
    // S_PROPERTY stores a value in a style that ADD_STYLE has already made, so the one for 'early'
    // is dropped. STYLE then hands the stored values to a control. Lines naming Ghost or Missing,
    // and the S_PROPERTY without a value, leave nothing behind.
    read("CONTROL type='ReaderBox' name='K1' parent='root'\n"
         "CONTROL type='ReaderBox' name='K2' parent='root'\n"
         "PROPERTY control='K1' name='colours' id='2' value='red'\n"
         "PROPERTY control='Ghost' name='x' value='y'\n"
         "S_PROPERTY style='early' name='a' value='1'\n"
         "ADD_STYLE of='K1'\n"
         "S_PROPERTY style='K1' name='size' id='0' value='12'\n"
         "S_PROPERTY style='K1' name='novalue'\n"
         "S_PROPERTY style='K1' name='text' value='a b'\n"
         "STYLE control='K2' style='K1' id='0'\n"
         "STYLE control='K1' style='K1' id='9'\n"
         "STYLE control='K1' style='Missing' id='0'\n"
         "PARAMETER control='K1' port='Second' module='Osc1' parameter='Cut' valuestring='generic'\n"
         "PARAMETER control='K2' port='Nope' module='Osc1' parameter='Cut'\n"
         "LISTENER control='K2' port='Follow' listento='K1' extport='Value'\n"
         "LISTENER control='K2' port='Follow' listento='Ghost' extport='Value'\n");
    using P = std::tuple<std::string, std::string, int32_t, std::string>;
    // Style values arrive when a STYLE line is read, so K2 gets them before K1. The id is the one
    // stored in the style: K1 receives 'size' with id 0 although its STYLE line says 9. An
    // S_PROPERTY without an id is recorded as 0.
    EXPECT_EQ(viewMan.properties, (std::vector<P>{{"K1", "colours", 2, "red"},
                                                  {"K2", "size", 0, "12"},
                                                  {"K2", "text", 0, "a b"},
                                                  {"K1", "size", 0, "12"},
                                                  {"K1", "text", 0, "a b"}}));
    // Port 'Second' has index 1. K2 named a port it does not have, so its PARAMETER line connects
    // nothing.
    EXPECT_EQ(control("K1")->getParamInfo(1), &bridge.parameters[static_cast<size_t>(cutoff)]);
    EXPECT_EQ(control("K2")->getParamInfo(1), nullptr);

    // the listener hears K1's port 0
    const float value = 4.f;
    control("K1")->setParameterValue(0, &value);
    auto* listener = static_cast<ReaderBox*>(control("K2"));
    // Exactly one entry, since the LISTENER line that names Ghost made no link.
    ASSERT_EQ(listener->heard.size(), 1u);
    EXPECT_EQ(listener->heard[0].second, 4.f);
}

TEST_F(ScriptReaderTest, ColoursCursorsGraphicsAndBroadcasts)
{
    // An rgba of '0' or none at all makes no colour, a stop needs a parent that exists, and a
    // cursor without a hotspot is not kept. The graphic does not load, so its GR_PROPERTY line has
    // nothing to change. The last line has a keyword the reader does not handle itself, so it is
    // broadcast, and its leading spaces are skipped.
    read("COLOUR name='base' rgba='c0c0c0ff'\n"
         "COLOUR name='clear' rgba='0'\n"
         "COLOUR name='nothing'\n"
         "COL_ELEMENT name='stop' parent='base' rgba='ff0000ff' location='0.5'\n"
         "COL_ELEMENT name='orphan' parent='missing' rgba='ff0000ff'\n"
         "CURSOR name='Pen' hotspot='3.00, 4.00' size='16.00, 16.00'\n"
         "CURSOR name='NoHotspot'\n"
         "GRAPHIC name='ghost' type='png'\n"
         "GR_PROPERTY graphic='ghost' name='Gamma' value='1'\n"
         "   .custom one two\n",
         false);
    HB_Colour* base = viewMan.getColour("base");
    ASSERT_NE(base, nullptr);
    EXPECT_FALSE(base->isOutputEnabled());
    EXPECT_EQ(viewMan.getColour("clear"), nullptr);
    EXPECT_EQ(viewMan.getColour("nothing"), nullptr);
    HB_Colour* stop = viewMan.getColour("stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->getParent(), base);
    EXPECT_EQ(stop->getLocation(), 0.5f);
    EXPECT_EQ(viewMan.getColour("orphan"), nullptr);

    // a colour read again changes its channels and rotation, not its saved state
    read("COLOUR name='base' rgba='ff0000ff' rotation='3'\n");
    // base was fetched before this read, so seeing the new values through it shows that the colour
    // is changed in place and not replaced.
    EXPECT_EQ(base->getRed(), 1.f);
    EXPECT_EQ(base->getGreen(), 0.f);
    EXPECT_EQ(base->getGradientType(), 3);
    EXPECT_FALSE(base->isOutputEnabled());

    ASSERT_EQ(viewMan.getSkin().getCursors().size(), 1u);
    bool hasSize = false;
    EXPECT_EQ(viewMan.getSkin().getCursors().at("Pen").getSize(&hasSize).x, 16.f);
    EXPECT_TRUE(hasSize);
    EXPECT_EQ(viewMan.getGraphicList(), nullptr);
    EXPECT_EQ(viewMan.broadcasts, (std::vector<std::pair<std::string, int32_t>>{{".custom", 3}}));
}

TEST_F(ScriptReaderTest, ViewPropertiesDefaultsAndThemes)
{
    HB_ProcessDescription product{};
    std::strcpy(product.sub, "ReaderSynth");
    viewMan.setProcessDescription(product);
    ASSERT_NE(viewMan.getPreferencesView(), nullptr); // made as an editor opens, before its scripts
    LogCapture log;
    // No line here ends the read: the unknown V_PROPERTY is passed over, the DEFAULT without a
    // value and the missing theme are logged, and the CONTROL line after them still builds its
    // control.
    read("V_PROPERTY name='ObjectInstance' id='0' value='17'\n"
         "V_PROPERTY name='Author' id='0' value='Someone'\n"
         "V_PROPERTY name='Unknown' id='0' value='x'\n"
         "DEFAULT type='AllViews' property='KeyControl' id='0' value='YES'\n"
         "DEFAULT type='AllViews' property='NoValue'\n"
         "THEME name='NoSuchTheme'\n"
         "CONTROL type='ReaderBox' name='After' parent='root'\n");
    EXPECT_EQ(viewMan.getSkin().getObjectInstanceCounter(), 17);
    EXPECT_STREQ(viewMan.getAuthor(), "Someone");
    EXPECT_STREQ(viewMan.getPreference("AllViews", "KeyControl", 0), "YES");
    EXPECT_EQ(viewMan.getPreferencesView()->findSetupPreference("AllViews", "KeyControl", 0)->kind, 2);
    EXPECT_TRUE(log.contains("value NULL"));
    EXPECT_TRUE(log.contains("Script doesn't exist, can't load Theme"));
    EXPECT_NE(control("After"), nullptr);
}

TEST_F(ScriptReaderTest, IncludesStayInsideTheScriptsFolderAndNeverCycle)
{
    TempFolder temp;
    const fs::path scripts = fs::path(temp.path()) / "Scripts";
    fs::create_directories(scripts);
    // a.txt includes b.txt, which tries to go back to a.txt twice: by INCLUDE, and by THEME
    // through the name its ALTERNATIVE line has just given that file. Both are refused while a.txt
    // is still being read, so FromA and FromB appear once each.
    std::ofstream(scripts / "a.txt") << "CONTROL type='ReaderBox' name='FromA' parent='root'\nINCLUDE filename='b.txt'\n";
    std::ofstream(scripts / "b.txt") << "CONTROL type='ReaderBox' name='FromB' parent='root'\nINCLUDE filename='a.txt'\n"
                                        "ALTERNATIVE filename='a.txt' name='Again'\nTHEME name='Again'\n";
    std::ofstream(fs::path(temp.path()) / "outside.txt") << "CONTROL type='ReaderBox' name='Outside' parent='root'\n";
    viewMan.getResources().setResourcePath(kResourceScripts, scripts.string());

    LogCapture log;
    // One path climbs out of Scripts with '..' and the other names the same file in full, so the
    // check has to cover both forms.
    read("INCLUDE filename='a.txt'\nINCLUDE filename='../outside.txt'\nINCLUDE filename='" +
         (fs::path(temp.path()) / "outside.txt").string() + "'\n");
    EXPECT_EQ(tree(), (std::vector<std::string>{"root/FromA", "root/FromB"}));
    EXPECT_EQ(control("Outside"), nullptr);
    EXPECT_TRUE(log.contains("is already being read"));
    ASSERT_NE(viewMan.getSkin().getScripts().findScriptByName("Again"), nullptr);
    // One entry, because ALTERNATIVE registers a script and INCLUDE does not. That it is there at
    // all shows that b.txt was read on past its refused INCLUDE.
    EXPECT_EQ(viewMan.getSkin().getScripts().getNumScripts(), 1u);
}

TEST_F(ScriptReaderTest, AnIncludeNamingAFolderIsRefusedAndReadingGoesOn)
{
    TempFolder temp;
    const fs::path scripts = fs::path(temp.path()) / "Scripts";
    fs::create_directories(scripts / "sub");
    viewMan.getResources().setResourcePath(kResourceScripts, scripts.string());

    LogCapture log;
    // The folder lies inside Scripts, so its location is no reason to refuse it, and on Linux a
    // file stream can open a folder and fail only when reading. The include must end in a log
    // message and not an exception.
    EXPECT_NO_THROW(read("INCLUDE filename='sub'\nCONTROL type='ReaderBox' name='After' parent='root'\n"));
    EXPECT_NE(control("After"), nullptr);
    EXPECT_TRUE(log.contains("No GUI resources"));
}
