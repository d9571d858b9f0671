#include "Controls/Racks/HB_View_Pane.h"

#include "Drawing/HB_Colour.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/HB_ViewMan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// A window with the built-in types, a root to read panes into and an engine parameter for "LayerMem".
struct PaneRig
{
    PaneRig()
    {
        bridge.add(HB_parameter("Page", "Page", k_int, kUnitGeneric, 0.f, 3.f, 0.f), 1, 0.f);
        viewMan = std::make_unique<HB_ViewMan>(&bridge, 0, nullptr);
        viewMan->registerControls();
        const HB_Rect bounds{0.f, 0.f, 800.f, 600.f};
        root = new viewcoretest::TestControl(viewMan.get(), bounds);
        root->setName("root");
        viewMan->addTopControl(root, false);
    }
    ~PaneRig() { viewMan->beforeDelete(); }
    void read(const std::string& text)
    {
        viewMan->loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), true);
    }
    HB_View_Pane* pane(const char* name)
    {
        return dynamic_cast<HB_View_Pane*>(HB_GuiObject::findByName(root, name));
    }

    viewcoretest::TableBridge bridge;
    std::unique_ptr<HB_ViewMan> viewMan;
    viewcoretest::TestControl* root = nullptr;
};

std::string paneScriptOf(HB_ViewControl& control)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    control.outputControl(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

TEST(HB_View_Pane, ASkinsPaneLineBuildsAPaneWhoseLinesSurviveASave)
{
    PaneRig rig;
    rig.read("COLOUR name='panelBack' rgba='203040ff'\n"
             "COLOUR name='panelTint' rgba='ff000080'\n"
             "CONTROL type='Pane' name='Section' parent='root' bounds='10 20 300 150'\n"
             "PROPERTY control='Section' name='colours' id='0' value='panelBack'\n"
             "PROPERTY control='Section' name='colours' id='3' value='panelTint'\n"
             "PARAMETER control='Section' port='LayerMem' module='Osc1' parameter='Page'\n"
             "PROPERTY control='Section' name='movable' id='0' value='YES'\n"
             "PROPERTY control='Section' name='hideOnInit' id='0' value='NO'\n"
             "CONTROL type='Pane' name='Sized' parent='root'\n");
    HB_View_Pane* section = rig.pane("Section");
    ASSERT_NE(section, nullptr);
    EXPECT_STREQ(section->getTypeName(), "Pane");
    EXPECT_EQ(section->getBounds().w, 300.f);
    EXPECT_EQ(section->getColour(HB_View_Pane::kBackground), rig.viewMan->getColour("panelBack"));
    EXPECT_EQ(section->getColour(HB_View_Pane::kTint), rig.viewMan->getColour("panelTint"));
    EXPECT_TRUE(section->isMovable());
    EXPECT_FALSE(section->hidesOnInit()) << "only YES switches on";
    HB_View_Pane* sized = rig.pane("Sized");
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->getBounds().w, 200.f) << "the type's default size";
    EXPECT_EQ(sized->getBounds().h, 200.f);

    // what the pane writes reads back into a pane that writes the same
    const std::string written = paneScriptOf(*section);
    EXPECT_NE(written.find("name='movable' id='0' value='YES'"), std::string::npos) << written;
    EXPECT_NE(written.find("PARAMETER control='Section' port='LayerMem' module='Osc1' parameter='Page'"),
              std::string::npos)
        << written;
    PaneRig again;
    again.read("COLOUR name='panelBack' rgba='203040ff'\nCOLOUR name='panelTint' rgba='ff000080'\n" +
               written);
    HB_View_Pane* reread = again.pane("Section");
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(paneScriptOf(*reread), written);
}

TEST(HB_View_Pane, APaneThatHidesOnInitIsShownOnlyByACallForItAlone)
{
    PaneRig rig;
    rig.read("CONTROL type='Pane' name='Popup' parent='root' bounds='0 0 100 100'\n"
             "PROPERTY control='Popup' name='hideOnInit' id='0' value='YES'\n"
             "CONTROL type='Pane' name='Inside' parent='Popup' bounds='0 0 10 10'\n"
             "CONTROL type='Pane' name='Beside' parent='root' bounds='100 0 100 100'\n");
    HB_View_Pane* popup = rig.pane("Popup");
    HB_View_Pane* beside = rig.pane("Beside");
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(beside, nullptr);
    ASSERT_TRUE(popup->hidesOnInit());

    popup->setVisible(true);
    rig.viewMan->getRootControl()->broadcastMessage(0, HB_View_Pane::kMessageViewInitialized, 0, nullptr);
    EXPECT_FALSE(popup->isVisible(false)) << "the editor opened";
    EXPECT_TRUE(beside->isVisible(false));

    popup->setVisible(true);
    EXPECT_TRUE(popup->isVisible(false));
    rig.root->setVisible(true, HB_ViewControl::kAllLayers, true); // the parent shows all its children
    EXPECT_FALSE(popup->isVisible(false));
    EXPECT_FALSE(rig.pane("Inside")->isVisible(false));
    EXPECT_TRUE(beside->isVisible(false)) << "the siblings after it are still shown";
}
