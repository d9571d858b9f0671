/*
 * Runs skin scripts through HB_ViewMan and checks which script is picked, what it builds and where
 * reading stops. The fixture provides a temporary Scripts folder, a registered box type and a top
 * control called root. Tests write scripts there, load them by file or as text, and look for the
 * results under root. One view manager serves a whole test, so paths, scripts and preferences set
 * early still hold for later loads.
 */
#include "ViewMan/Core/HB_ViewMan.h"

#include "Drawing/HB_Colour.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Skin/HB_ResourcePaths.h"
#include "ViewMan/Skin/HB_SkinLocation.h"
#include "ViewMan/Skin/HB_SkinReadLimits.h"
#include "ViewMan/Skin/HB_SkinScripts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

constexpr char kLoadingBox[] = "LoadingBox";
using LoadingBox = viewcoretest::NamedControl<kLoadingBox>;

class ScriptLoadingTest : public testing::Test
{
  protected:
    // Runs once the members below are built. The type must be registered before a script can name
    // it, and root must exist because the scripts hang their controls on it. The default skin's
    // file name is made from the product name LoadSynth.
    ScriptLoadingTest()
    {
        static const HB_ControlTypeInfo boxType{"LoadingBox", 30, 20, 0, LoadingBox::create};
        viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
        const HB_Rect bounds{0, 0, 800, 600};
        root = new LoadingBox(&viewMan, &bounds);
        root->setName("root");
        viewMan.addTopControl(root, false);
        HB_ProcessDescription product{};
        std::strcpy(product.sub, "LoadSynth");
        viewMan.setProcessDescription(product);
        fs::create_directories(scripts);
        viewMan.getResources().setResourcePath(kResourceScripts, scripts.string());
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(scripts / name) << text; }
    HB_Tree* find(const char* name) { return HB_GuiObject::findByName(root, name); }
    void read(const std::string& text) { viewMan.loadScriptText(text.c_str(), static_cast<int64_t>(text.size()), true); }

    // Declared first because scripts is built from its path. Members are destroyed in reverse, so
    // the folder outlasts the view manager.
    TempFolder temp;
    fs::path scripts = fs::path(temp.path()) / "Scripts";
    viewcoretest::TableBridge bridge;
    HB_ViewMan viewMan{&bridge, 0, nullptr};
    LoadingBox* root = nullptr;
};

} // namespace

TEST_F(ScriptLoadingTest, MissingOrEmptySkinsShowTheMessagePane)
{
    viewMan.loadSetup("", -1, nullptr);
    EXPECT_EQ(viewMan.getSkin().getMessagePaneText(), "Installation Issue: No GUI resources");

    // The path now names a file not yet written, which gives the same message as no path at all.
    // The capture starts after the first load, so the alert it finds comes from this one.
    viewMan.getResources().setResourcePath(kResourceMainSkin, (scripts / "LoadSynth.txt").string());
    LogCapture log;
    viewMan.loadSetup("", -1, nullptr);
    EXPECT_TRUE(log.contains("ALERT Installation Issue: No GUI resources"));

    write("LoadSynth.txt", "");
    viewMan.loadSetup("", -1, nullptr);
    EXPECT_EQ(viewMan.getSkin().getMessagePaneText(), "Installation Issue: GUI Script empty");
    EXPECT_NE(viewMan.getColour("defaultBackground"), nullptr); // the pane's own script was read

    write("LoadSynth.txt", "CONTROL type='LoadingBox' name='Main' parent='root'\n");
    viewMan.loadSetup("", -1, nullptr);
    EXPECT_NE(find("Main"), nullptr);
    EXPECT_EQ(viewMan.getSkin().getCurrentFile(), (scripts / "LoadSynth.txt").string());
}

TEST_F(ScriptLoadingTest, PlaceholdersTakeTheParentName)
{
    // Each mark is replaced, whatever the length of the parent name. In the third case the name is
    // itself the mark: the text comes out unchanged, yet the call returns true. Inserted text must
    // not be searched again, or the replacing would never end.
    const struct
    {
        const char* text;
        const char* parent;
        const char* expected; // null: nothing read
    } cases[] = {
        {"a *placeholder* b *placeholder*", "Pane7", "a Pane7 b Pane7"},
        {"*placeholder*", "A parent name longer than the mark", "A parent name longer than the mark"},
        {"x *placeholder* y", "*placeholder*", "x *placeholder* y"},
        {"no mark", "Pane7", nullptr},
    };
    for (const auto& c : cases)
    {
        std::string text = c.text;
        const bool replaced = HB_SkinState::replacePlaceholder(text, c.parent);
        EXPECT_EQ(replaced, c.expected != nullptr) << c.text;
        if (c.expected) { EXPECT_EQ(text, c.expected); }
    }

    write("Inject.txt", "CONTROL type='LoadingBox' name='Injected' parent='*placeholder*'\n");
    read("CONTROL type='LoadingBox' name='Host' parent='root'\n");
    LogCapture log;
    // Without an inject path this only logs an error. Once the path is set, the same call reads
    // Inject.txt with the mark turned into Host, so Injected lands below Host.
    viewMan.injectSetup(1, "Host");
    EXPECT_TRUE(log.contains("ERROR(HB_ViewMan::injectSetup): could not load inject file."));
    viewMan.getResources().setResourcePath(kResourceInject, (scripts / "Inject.txt").string());
    viewMan.injectSetup(1, "Host");
    ASSERT_NE(find("Injected"), nullptr);
    EXPECT_STREQ(find("Injected")->getParent()->getName(), "Host");

    // A parent is passed but the text has no mark to take it, so the whole text is refused: Lost
    // is not built although root, which it names, exists.
    viewMan.loadScriptTextWithParent("CONTROL type='LoadingBox' name='Lost' parent='root'", 1, "Host");
    EXPECT_TRUE(log.contains("'*placeholder*' not found but parent set in loadSetup!"));
    EXPECT_EQ(find("Lost"), nullptr);
}

TEST_F(ScriptLoadingTest, TheDefaultSkinAndThemes)
{
    std::string path;
    EXPECT_EQ(viewMan.chooseDefaultSkin(path), 0);
    EXPECT_EQ(path, "LoadSynthdefault.txt");

    viewMan.getSkin().getScripts().addScript("/themes/Dark/Scripts/LoadSynth.txt", "Dark", 2, 0);
    viewMan.getSkin().getScripts().addScript("Other.txt", "Other", 0, 0);
    // The preference is matched with the script's name, not its file. Dark was added with index 2,
    // so its path and that index come back.
    viewMan.setPreference("AllViews", "DefaultSkin", "Dark", 0, 1, false);
    EXPECT_EQ(viewMan.chooseDefaultSkin(path), 2);
    EXPECT_EQ(path, "/themes/Dark/Scripts/LoadSynth.txt");

    write("LoadSynthdefault.txt", "CONTROL type='LoadingBox' name='Default' parent='root'\n");
    // No script is called Unknown, so the choice falls back to the product's default file, which
    // INCLUDE 'default' then reads from the Scripts folder.
    viewMan.setPreference("AllViews", "DefaultSkin", "Unknown", 0, 1, false);
    read("INCLUDE filename='default'\n");
    EXPECT_NE(find("Default"), nullptr);
    EXPECT_EQ(viewMan.getSkin().getThemeIndex(), 0);
}

TEST_F(ScriptLoadingTest, WithoutAScriptsFolderNoNamedScriptIsRead)
{
    write("LoadSynth.txt", "CONTROL type='LoadingBox' name='Main' parent='root'\n");
    viewMan.loadSetup((scripts / "LoadSynth.txt").string(), 1, nullptr);
    // The skin was loaded first so that there is a current file, which the refused include must
    // leave in place.
    viewMan.getResources().clearResourcePath(kResourceScripts);
    LogCapture log;
    // a relative name would be read from the working directory, and the skin saved there
    read("INCLUDE filename='Other.txt'\n");
    EXPECT_TRUE(log.contains("'Other.txt' is outside the Scripts folder, not read."));
    EXPECT_EQ(viewMan.getSkin().getCurrentFile(), (scripts / "LoadSynth.txt").string());
}

namespace
{

std::string repeated(const std::string& line, size_t count)
{
    std::string text;
    for (size_t k = 0; k < count; ++k)
        text += line;
    return text;
}

size_t childrenOf(HB_Tree* node)
{
    size_t count = 0;
    for (HB_Tree* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
        ++count;
    return count;
}

} // namespace

// The folder check cannot see every script a read reaches (a theme of the themes folder, a default
// the preferences choose): the reader itself stops one read of a script, with all it reads, at a
// skin's limits, naming the file and line, and the next read starts afresh.
TEST_F(ScriptLoadingTest, OneReadStopsAtTheLimitsOfASkin)
{
    const std::string box = "CONTROL type='LoadingBox' parent='root'\n";
    const fs::path theme = fs::path(temp.path()) / "Themes" / "Dark" / "Scripts" / "LoadSynth.txt";
    fs::create_directories(theme.parent_path());
    std::ofstream(theme) << repeated(box, 2000);
    viewMan.getSkin().getScripts().addScript(theme.string(), "Dark", 2, 0);
    write("Pad.txt", "# padding\n" + std::string(3 << 20, ' ') + "\n");
    write("Small.txt", repeated(box, 2));
    write("Tiny.txt", "# tiny\n");
    // a chain of tiny scripts, each naming the next twice: 2^17 reads without a limit
    for (int k = 1; k < 17; ++k)
        write("Chain" + std::to_string(k) + ".part",
              repeated("INCLUDE filename='Chain" + std::to_string(k + 1) + ".part'\n", 2));
    write("Chain17.part", "# the end\n");
    // Six themes of 2000 boxes make exactly 12000 and pass. The seventh stops at its first line,
    // and the box after it in the outer script is not built either. The skin file itself does not
    // count as a read: kMostScriptReads includes pass and the box behind them is built.
    const struct
    {
        const char* what;
        std::string text;
        size_t built;
        std::string message; // empty: read whole
    } cases[] = {
        {"a theme read six times", repeated("THEME name='Dark'\n", 6), 12000, ""},
        {"a theme read seven times", repeated("THEME name='Dark'\n", 7) + box, 12000,
         "Dark/Scripts/LoadSynth.txt, line 1: more controls than a skin may hold (12000); the rest is not "
         "read"},
        {"scripts read past the byte limit",
         "INCLUDE filename='Pad.txt'\nINCLUDE filename='Pad.txt'\nINCLUDE filename='Small.txt'\n"
         "INCLUDE filename='Pad.txt'\nINCLUDE filename='Small.txt'\n",
         2, "LoadSynth.txt, line 4: "},
        {"a tiny script read as often as a skin may read",
         repeated("INCLUDE filename='Tiny.txt'\n", kMostScriptReads) + box, 1, ""},
        {"a tiny script read once more", repeated("INCLUDE filename='Tiny.txt'\n", kMostScriptReads + 1) + box, 0,
         "LoadSynth.txt, line 1001: " + (scripts / "Tiny.txt").string() +
             " is not read: a skin may read no more than 1000 scripts"},
        {"a chain of 17 tiny scripts, each naming the next twice", "INCLUDE filename='Chain1.part'\n", 0,
         "is not read: a skin may read no more than 1000 scripts"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        write("LoadSynth.txt", c.text);
        // The tree is not emptied between cases, so the difference is what counts. The limit is
        // per read: the second case builds 12000 more under a root that already holds 12000.
        const size_t before = childrenOf(root);
        LogCapture log;
        viewMan.loadSetup((scripts / "LoadSynth.txt").string(), 0, nullptr);
        EXPECT_EQ(childrenOf(root) - before, c.built);
        EXPECT_EQ(viewMan.getSkin().getReadLimits().stopped(), !c.message.empty());
        if (!c.message.empty())
        {
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        }
    }
    // a built-in script read after a stopped read is read whole
    const size_t before = childrenOf(root);
    read(repeated(box, 3));
    EXPECT_EQ(childrenOf(root) - before, 3u);
}

// A skin read remembers the colour names it looked for in vain; a colour the same read makes
// afterwards, at the top or as an element, is found by the lines after it.
TEST_F(ScriptLoadingTest, AColourMadeDuringAReadIsFoundByTheLinesAfterIt)
{
    write("LoadSynth.txt", "COL_ELEMENT parent='Ramp' name='Early' rgba='101010ff'\n"
                           "COLOUR name='Ramp' rgba='202020ff'\n"
                           "COL_ELEMENT parent='Ramp' name='Stop' rgba='303030ff'\n"
                           "COL_ELEMENT parent='Ramp' name='Stop' rgba='404040ff'\n"
                           "COLOUR name='Ramp' rgba='505050ff'\n");
    viewMan.loadSetup((scripts / "LoadSynth.txt").string(), 1, nullptr);
    HB_Colour* ramp = viewMan.getColour("Ramp");
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->getNumElements(), 2) << "the ramp itself and one stop, set twice";
    EXPECT_EQ(viewMan.getColour("Early"), nullptr) << "its parent was not there yet";
    HB_Colour* stop = viewMan.getColour("Stop");
    ASSERT_NE(stop, nullptr);
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    stop->getRGBA(&r, &g, &b, &a);
    // 0x40 is 64/255 = 0.251, while the first stop line gave 0x30, 48/255 = 0.188, so a tolerance
    // of 0.01 tells them apart.
    EXPECT_NEAR(r, 0x40 / 255.f, 0.01f) << "the second stop line sets the stop the first one made";
    ramp->getRGBA(&r, &g, &b, &a);
    EXPECT_NEAR(r, 0x50 / 255.f, 0.01f);
}
