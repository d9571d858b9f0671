/*
 * Runs a view manager as the editor of a product with a Scripts folder on disk, and checks how
 * skins are switched, sized, made the default and found as themes. The fixture loads the main skin
 * and registers one alternative, so each test starts with 'First' in the tree and 'Alt.txt' at
 * index 0. Tests change files or requests, call the view manager, then look at the control tree,
 * the resource paths, the log and the files written. Folder lookups are kept inside the temporary
 * folder by the scoped XDG setting.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Core/Layout/HB_RootView.h"
#include "Files/HB_SpecialFolders.h"
#include "Preferences/HB_PreferencesView.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinScripts.h"
#include "ViewMan/Tick/HB_TickRequests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// A named array, because a string literal cannot be a template argument for a const char pointer.
constexpr char kSkinBox[] = "SkinBox";
using SkinBox = viewcoretest::NamedControl<kSkinBox>;

// Creates missing parent folders first, since opening a stream does not, and replaces the content
// of a file that exists.
void writeSkinsTestFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string skinFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An editor of the product "SkinSynth" with its Scripts folder, a root view and two skins.
class SkinsTest : public testing::Test
{
  protected:
    SkinsTest()
    {
        // Static, so the record outlives the view manager of each test.
        static const HB_ControlTypeInfo boxType{"SkinBox", 30, 20, 0, SkinBox::create};
        // The product's name decides the file names used below: SkinSynth.txt for a skin,
        // SkinSynthdefault.txt for the default choice.
        std::strcpy(product.sub, "SkinSynth");
        viewMan.setProcessDescription(product);
        viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
        viewMan.getResources().setResourcePath(kResourceScripts, scripts.string());
        const HB_Rect bounds{0, 0, 800, 600};
        viewMan.addTopControl(new SkinBox(&viewMan, &bounds), false); // the window's root control
        viewMan.rebuildRootView();
        writeSkinsTestFile(scripts / "SkinSynth.txt", "CONTROL type='SkinBox' name='First' parent='root'\n");
        writeSkinsTestFile(scripts / "Alt.txt", "CONTROL type='SkinBox' name='Second' parent='root'\n"
                                           "CONTROL type='SkinBox' name='Inner' parent='Second'\n");
        // The path has to be set before the load, which brings in 'First' from this file.
        viewMan.getResources().setResourcePath(kResourceMainSkin, (scripts / "SkinSynth.txt").string());
        viewMan.loadSetup("", -1, nullptr);
        // Only the alternative is registered. The main skin stays out of the list, so index 0
        // means 'Alt.txt' and not the skin now loaded.
        viewMan.getSkin().getScripts().addScript("Alt.txt", "Alternative", 0, 0);
    }

    HB_GuiObject* find(const char* name) { return HB_GuiObject::findByName(viewMan.getRootControl(), name); }

    // The order of these members matters: the XDG setting and the Scripts path are built from the
    // folder, and the view manager, declared last, is destroyed before all of them.
    TempFolder temp;
    ScopedXdgFolders xdg{temp.path()};
    fs::path scripts = fs::path(temp.path()) / "Scripts";
    HB_ProcessDescription product{};
    HB_ViewMan viewMan{nullptr, 0, nullptr};
};

} // namespace

TEST_F(SkinsTest, ASwitchReplacesTheSkinAndTheLastRequestWins)
{
    ASSERT_NE(find("First"), nullptr);
    // No script has index 7, so the switch is refused before the current skin is cleared.
    EXPECT_FALSE(viewMan.switchSkin(7));
    EXPECT_NE(find("First"), nullptr);

    // Selecting only stores a request. The second replaces the first, so the tick switches to
    // index 0 and then resets the request to -1.
    viewMan.getTickRequests().selectSkin(7);
    viewMan.getTickRequests().selectSkin(0);
    viewMan.timerTick();
    EXPECT_EQ(viewMan.getTickRequests().getSelectedSkin(), -1);
    EXPECT_EQ(find("First"), nullptr);
    ASSERT_NE(find("Inner"), nullptr);
    ASSERT_NE(viewMan.getRootView(), nullptr); // a new root view holds the new skin
    EXPECT_EQ(find("Second")->getParent(), viewMan.getRootView());
    EXPECT_EQ(viewMan.getResources().getResourcePath(kResourceMainSkin), (scripts / "Alt.txt").string());
    EXPECT_EQ(viewMan.getSkin().getThemeIndex(), 0);
    EXPECT_FALSE(viewMan.getSkin().isSwitching());

    // an alternative outside the Scripts folder is not read
    writeSkinsTestFile(fs::path(temp.path()) / "Outside.txt", "CONTROL type='SkinBox' name='Escaped' parent='root'\n");
    // Registered second, so it gets index 1. Registration accepts the path; the refusal comes when
    // the file is read.
    viewMan.getSkin().getScripts().addScript("../Outside.txt", "Outside", 0, 0);
    LogCapture log;
    // True although nothing was read: the index exists and the switch took place. Only the tree
    // and the log show that the file was refused.
    EXPECT_TRUE(viewMan.switchSkin(1));
    EXPECT_EQ(find("Escaped"), nullptr);
    EXPECT_TRUE(log.contains("'../Outside.txt' is outside the Scripts folder, not read."));
}

// The window takes the top control's bounds; a child reaching beyond them (a scroll view's long
// content, a page's panels) grows it only in edit mode, where the designer must reach it.
TEST_F(SkinsTest, TheWindowFitsTheSkinAtTheGUIScale)
{
    // 'Wide' starts at 500, 300 inside 'Top' and measures 400 by 200, so it reaches 900, 500.
    // Normal mode keeps the 600 by 400 of 'Top', edit mode grows to 900 by 500.
    const struct
    {
        bool editMode;
        std::vector<float> window; // in GUI units
    } cases[] = {{false, {600.f, 400.f}}, {true, {900.f, 500.f}}};
    for (const auto& c : cases)
    {
        // Removes the skin of the previous round, or find could return its 'Top'.
        viewMan.clearSkin();
        const std::string skin = "CONTROL type='SkinBox' name='Top' bounds='20 30 600 400' parent='root'\n"
                                 "CONTROL type='SkinBox' name='Wide' bounds='500 300 400 200' parent='Top'\n";
        viewMan.loadScriptText(skin.c_str(), static_cast<int64_t>(skin.size()), c.editMode);
        viewMan.setGUIScale(1.5f);
        // The returned size includes the scale: 600 by 400 becomes 900 by 600, and 900 by 500
        // becomes 1350 by 750.
        const HB_Rect size = viewMan.fitWindowToSkin();
        EXPECT_EQ((std::vector<float>{size.w, size.h}), (std::vector<float>{c.window[0] * 1.5f, c.window[1] * 1.5f}))
            << "edit mode " << c.editMode;
        // Fitting moves 'Top' from 20, 30 to the window's origin.
        const HB_Rect& top = static_cast<HB_ViewControl*>(find("Top"))->getBounds();
        EXPECT_EQ((std::vector<float>{top.x, top.y}), (std::vector<float>{0.f, 0.f}));
        // The root view and the root control keep GUI units; the scale of 1.5 appears only in the
        // returned size.
        for (const HB_ViewControl* window :
             {static_cast<HB_ViewControl*>(viewMan.getRootView()), viewMan.getRootControl()})
            EXPECT_EQ((std::vector<float>{window->getBounds().w, window->getBounds().h}), c.window)
                << "edit mode " << c.editMode;
    }
}

TEST_F(SkinsTest, TheDefaultChoiceFileNamesAThemeOrAnInclude)
{
    const fs::path choice = scripts / "SkinSynthdefault.txt";
    viewMan.getSkin().getScripts().addScript("/themes/Dark/Scripts/SkinSynth.txt", "Dark", 2, 0);
    // A THEME line may give a script's registered name or its path, while an INCLUDE line matches
    // the file name only, so 'Alternative' finds nothing there.
    const struct
    {
        const char* line;
        const char* expected; // null: no registered script
    } cases[] = {{"THEME name='Dark'\n", "Dark"},
                 {"THEME name='/themes/Dark/Scripts/SkinSynth.txt'\n", "Dark"},
                 {"THEME  name='Dark'\n", nullptr}, // a blank too many reads an empty name
                 {"INCLUDE filename='Alt.txt'\r\n", "Alternative"},
                 {"INCLUDE filename='Alternative'\n", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases)
    {
        writeSkinsTestFile(choice, c.line);
        // A preset value shows that a failed read leaves the caller's string alone.
        std::string name = "unchanged";
        EXPECT_EQ(viewMan.readDefaultScriptTarget(name), c.expected != nullptr) << c.line;
        EXPECT_EQ(name, c.expected ? c.expected : "unchanged") << c.line;
    }

    // the main skin becomes the default through an include, a theme through its name
    fs::remove(choice);
    // The result is 0 although the file is written, so it cannot be taken as a sign that writing
    // failed.
    EXPECT_EQ(viewMan.makeSkinDefault(), 0); // the main skin is registered under no name
    EXPECT_EQ(skinFileText(choice), "INCLUDE filename='SkinSynth.txt'\n");
    // Matches the theme index 2 given to 'Dark' above, through which its name is found.
    viewMan.getSkin().setThemeIndex(2);
    EXPECT_EQ(viewMan.makeSkinDefault(), 1);
    EXPECT_EQ(skinFileText(choice), "THEME name='Dark'\n");
    EXPECT_STREQ(viewMan.getPreference("AllViews", "DefaultSkin", 0), "Dark");

    // an editor opened on the default choice cannot make it its own default
    viewMan.getSkin().setThemeIndex(0);
    // Makes the choice file itself the main skin. An include written now would name the very file
    // it stands in, so the request is refused and the earlier choice stays.
    viewMan.getResources().setResourcePath(kResourceMainSkin, choice.string());
    LogCapture log;
    EXPECT_EQ(viewMan.makeSkinDefault(), 0);
    EXPECT_TRUE(log.contains("Couldn't make default: Editor opened on default theme..."));
    EXPECT_EQ(skinFileText(choice), "THEME name='Dark'\n");
}

TEST_F(SkinsTest, ThemeFoldersWithTheProductsScriptBecomeThemes)
{
    const HB_OptionalPath themes = SFindDirectoryForDefinition(kFolderThemes, kDomainUser, &product, kCreateMissing);
    ASSERT_TRUE(themes);
    // Empty files are enough, as the scan goes by which files exist.
    writeSkinsTestFile(*themes / "Amber" / "Scripts" / "SkinSynth.txt", "");
    fs::create_directories(*themes / "Blue" / "Images");
    writeSkinsTestFile(*themes / "Cyan" / "Scripts" / "SkinSynth.txt", "");
    writeSkinsTestFile(*themes / "Cyan" / "EditorSetup.txt", "");
    writeSkinsTestFile(*themes / "loose.txt", "");
    viewMan.scanThemes();
    // The alternative from the fixture, 'Amber' and 'Cyan'. 'Blue' has no script and 'loose.txt'
    // is not a folder, so neither is registered.
    ASSERT_EQ(viewMan.getSkin().getScripts().getNumScripts(), 3u);
    const HB_ScriptRecord* amber = viewMan.getSkin().getScripts().findScriptByName("Amber");
    const HB_ScriptRecord* cyan = viewMan.getSkin().getScripts().findScriptByName("Cyan");
    ASSERT_TRUE(amber && cyan);
    // Numbers go only to folders that become themes, so 'Cyan' is 2 despite 'Blue' lying between.
    // Its flag is 1 because it holds an EditorSetup.txt.
    EXPECT_EQ((std::vector<int32_t>{amber->themeIndex, amber->flag, cyan->themeIndex, cyan->flag}),
              (std::vector<int32_t>{1, 0, 2, 1}));
    EXPECT_TRUE(fs::is_directory(*themes / "Blue" / "Scripts")); // made for the user to fill
}
