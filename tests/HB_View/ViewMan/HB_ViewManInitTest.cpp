/*
 * Runs the start of an editor against a table of parameters and a temporary folder: first the
 * choice of the GUI scale, then a full initialize() with a one-file skin, then the place of that
 * skin's controls in the view tree. The product name has to be set before initialize(), because
 * the skin file is found by it: InitSynth loads InitSynth.txt from the scripts folder. The last
 * test also clears the skin and checks what survives.
 */
#include "ViewMan/HB_ViewMan.h"

#include "Core/HB_RootView.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

class InitTest : public testing::Test
{
  protected:
    // temp must stand above xdg: members are built in this order and xdg takes its path from temp.
    // They go in reverse, so the folder outlives xdg.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
};

} // namespace

TEST_F(InitTest, TheGUIScaleComesFromTheEngineStepOrThePreference)
{
    // The engine's step counts only while GScSet is 1, and then it beats the preference. A step is
    // worth a tenth: -5 gives 0.5, and 10 gives 2.0 in spite of "50%". Otherwise the preference
    // decides: "150%" gives 1.5, while "151%" is not accepted and leaves 1. Step 40 lies outside
    // the parameter's range of -5 to 10 and also leaves 1.
    const struct
    {
        float step, setHere;
        const char* preference;
        float expected;
    } cases[] = {{-5, 1, nullptr, 0.5f}, {10, 1, "50%", 2.0f}, {0, 0, "150%", 1.5f}, {3, 0, nullptr, 1.f},
                 {3, 0, "151%", 1.f},    {40, 1, nullptr, 1.f}};
    for (const auto& c : cases)
    {
        viewcoretest::TableBridge bridge;
        bridge.add(HB_parameter("GScale", "GScale", k_int, kUnitGeneric, -5.f, 10.f, 0.f), 0, c.step);
        bridge.add(HB_parameter("GScSet", "GScSet", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 0, c.setHere);
        HB_ViewMan viewMan(&bridge, 0, nullptr);
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "ScaleSynth");
        viewMan.setProcessDescription(product);
        if (c.preference) viewMan.setPreference("AllViews", "DefaultUISize", c.preference, 0, 1, false);
        viewMan.applyInitialGUIScale();
        EXPECT_FLOAT_EQ(viewMan.getGUIScale(), c.expected) << c.step << " " << c.setHere;
    }

    // A bridge that has neither parameter: the call logs this and the scale stays at 1.
    viewcoretest::TableBridge bare;
    HB_ViewMan viewMan(&bare, 0, nullptr);
    LogCapture log;
    viewMan.applyInitialGUIScale();
    EXPECT_TRUE(log.contains("NO GUIScale on init"));
    EXPECT_EQ(viewMan.getGUIScale(), 1.f);
}

TEST_F(InitTest, AnEditorOpensWithItsVocabularyPreferencesAndMainSkin)
{
    namespace fs = std::filesystem;
    const fs::path scripts = fs::path(temp.path()) / "Scripts";
    fs::create_directories(scripts);
    std::ofstream(scripts / "InitSynth.txt") << "COLOUR name='skinColour' rgba='ff0000ff'\n"
                                                "V_PROPERTY name='ObjectInstance' id='0' value='5'\n";
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ProcessDescription product{};
    std::strcpy(product.sub, "InitSynth");
    viewMan.setProcessDescription(product);
    viewMan.setResourcePath(HB_ViewMan::kResourceScripts, scripts.string());
    viewMan.initialize();

    EXPECT_EQ(viewMan.getInstanceViewCount(), 1u);
    // The skin file defines only skinColour, so this colour has to come from initialize() itself.
    EXPECT_NE(viewMan.getColour("CC select"), nullptr);
    EXPECT_NE(viewMan.getColour("skinColour"), nullptr);
    EXPECT_EQ(viewMan.getObjectInstanceCounter(), 5);
    EXPECT_EQ(viewMan.getCursors().size(), 12u);
    // Nothing here sets this preference, so the value read is the default that initialize()
    // provides.
    EXPECT_STREQ(viewMan.getPreference("AllViews", "Graphics Gamma", 0), "neutral");
    EXPECT_EQ(*viewMan.getResourcePath(HB_ViewMan::kResourceInject), (scripts / "Inject.txt").string());
    EXPECT_EQ(viewMan.getCurrentSkinFile(), (scripts / "InitSynth.txt").string());
}

TEST_F(InitTest, TheSkinGoesIntoTheRootViewOfTheEditRootPaneAndSetsTheWindowSize)
{
    namespace fs = std::filesystem;
    const fs::path scripts = fs::path(temp.path()) / "Scripts";
    fs::create_directories(scripts);
    std::ofstream(scripts / "PaneSynth.txt") << "CONTROL type='Layout-Spacer' name='Top' parent='root' bounds='0 0 900 500'\n";
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan(&bridge, 0, nullptr);
    HB_ProcessDescription product{};
    std::strcpy(product.sub, "PaneSynth");
    viewMan.setProcessDescription(product);
    viewMan.setResourcePath(HB_ViewMan::kResourceScripts, scripts.string());
    viewMan.initialize();

    HB_ViewControl* pane = viewMan.getEditRootPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(viewMan.getRootControl(), pane) << "the first top control";
    EXPECT_STREQ(pane->getName(), "editRootControl");
    EXPECT_EQ(pane->getColour(0), nullptr);
    ASSERT_NE(viewMan.getRootView(), nullptr);
    EXPECT_EQ(pane->getFirstChild(), viewMan.getRootView());
    HB_ViewControl* top = viewMan.getSkinTopControl(nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->getName(), "Top");
    // The size of Top, 900 by 500, passes to both the root view and the pane around it.
    for (const HB_ViewControl* sized : {pane, static_cast<HB_ViewControl*>(viewMan.getRootView())})
    {
        EXPECT_EQ(sized->getBounds().w, 900.f) << sized->getName();
        EXPECT_EQ(sized->getBounds().h, 500.f) << sized->getName();
    }

    // a skin switch replaces the root view and keeps the pane
    viewMan.clearSkin();
    // The pane pointer fetched before clearSkin() still holds, while the root view has to be asked
    // for again because it is a new object.
    EXPECT_EQ(viewMan.getEditRootPane(), pane);
    EXPECT_EQ(pane->getFirstChild(), viewMan.getRootView());
    EXPECT_EQ(viewMan.getSkinTopControl(nullptr), nullptr);
    viewMan.beforeDelete();
}
