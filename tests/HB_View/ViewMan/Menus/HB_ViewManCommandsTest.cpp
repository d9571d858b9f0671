/*
 * Runs editor commands by their four-character codes against a real view manager and checks what
 * they leave behind: bounds, undo entries, preset steps, parameter values, log lines and opened
 * targets. The fixture builds a bridge with a few parameters, then a view manager on top of it,
 * and puts that into edit mode with one top control. Two overrides in the view manager record
 * preset steps and targets instead of acting on them; tests that need the base behaviour call it
 * by qualified name. The bridge's text and list tables start empty, so a test fills in what its
 * command looks up.
 */
#include "ViewMan/Core/HB_ViewMan.h"
#include "ViewMan/Menus/HB_EditorCommands.h"

#include "Core/Layout/HB_RootView.h"
#include "Core/Objects/HB_UndoObject.h"
#include "Scripts/HB_View_ControlsRegistrar.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "QuietPresetListEditor.h"
#include "Support/ViewCoreTestRig.h"
#include "TestSupport.h"
#include "ViewMan/Tick/HB_TickRequests.h"
#include "ViewMan/Undo/HB_UndoHistory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

using viewcoretest::floatParameter;
using viewcoretest::TableBridge;
using viewcoretest::TestControl;

namespace
{

constexpr uint32_t code(const char* c)
{
    // The first character lands in the highest byte, so "nepr" gives 0x6E657072. The casts through
    // uint8_t keep a character above 0x7F from spreading its sign over the other bytes. The text
    // must hold at least four characters.
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// Value texts from a table, and one text parameter.
class CommandBridge : public TableBridge
{
  public:
    CommandBridge()
    {
        // The base bridge already holds modules 0 and 1, so these become 2, 3 and 4, the numbers
        // the fixture passes to add. Another order would put its parameters under the wrong
        // modules.
        addModule("MPE");
        addModule("Voice");
        addModule("FDN");
    }
    HB_ValueToString::ValueString getValueStringForValue(int32_t index, HB_ParamValue value, int32_t) override
    {
        // The value is cut to a whole number for the lookup: 1.0 finds the key {index, 1}. A pair
        // without an entry reads "?", so a search by text passes it over.
        const auto found = texts.find({index, static_cast<int>(value.toFloat())});
        return HB_ValueToString::ValueString(found == texts.end() ? "?" : found->second, "", "{value}");
    }
    const void* getParameterValue(int32_t index) override
    {
        // With textParameter at -1 no real index matches and the base answers. Otherwise the
        // buffer's address is returned, so a test can change the text between commands without
        // telling the bridge.
        return index == textParameter ? static_cast<const void*>(text) : TableBridge::getParameterValue(index);
    }
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        const auto found = lists.find(name);
        return found == lists.end() ? nullptr : found->second;
    }
    std::map<std::pair<int32_t, int>, std::string> texts;
    std::map<std::string, ModulePresetList*> lists;
    int32_t textParameter = -1;
    char text[64] = {};
};

constexpr char kCommandBox[] = "CommandBox";
using CommandBox = viewcoretest::NamedControl<kCommandBox>;

// Records preset steps and what would be opened, instead of starting a program.
class CommandViewMan : public HB_ViewMan
{
  public:
    using HB_ViewMan::HB_ViewMan;
    void stepPresetList(int32_t direction) override { steps.push_back(direction); }
    bool openExternally(const std::string& target) override
    {
        opened.push_back(target);
        return true;
    }
    bool openForReal(const std::string& target) { return HB_ViewMan::openExternally(target); }
    std::vector<int32_t> steps;
    std::vector<std::string> opened;
};

class ViewManCommandsTest : public testing::Test
{
  protected:
    ViewManCommandsTest()
    {
        static const HB_ControlTypeInfo boxType{"CommandBox", 20, 20, 0, CommandBox::create};
        viewMan.getRegistry()->registerControlType(boxType, 0, kMenuOther);
        top = new TestControl(&viewMan, {0.f, 0.f, 400.f, 300.f});
        viewMan.addTopControl(top, false);
        viewMan.rebuildRootView();
        viewMan.setEditMode(true);
    }
    CommandBox* box(HB_Rect bounds)
    {
        auto* control = new CommandBox(&viewMan, &bounds);
        top->addChildControl(control);
        return control;
    }
    void setProduct(const char* name)
    {
        HB_ProcessDescription product{};
        std::strcpy(product.name, name);
        viewMan.setProcessDescription(product);
    }
    int historyLength()
    {
        int n = 0;
        // The walk starts at the oldest entry and next() leads to newer ones, as the transform
        // test shows with "move" before "scale".
        for (HB_UndoObject* e = viewMan.getUndo().getHistory(); e; e = e->next()) ++n;
        return n;
    }

    // Declaration order matters: the bridge must exist before parameters are added to it and
    // before the view manager gets its address, and being declared first it is destroyed after the
    // view manager.
    CommandBridge bridge;
    // before the view manager: MPE Status, VAzad CtrlA, Voice Logic, FDN Params
    int32_t status = bridge.add(HB_parameter("Status", "Status", k_int, kUnitGeneric, 0.f, 1.f, 0.f), 2, 0.f);
    int32_t ctrlA = bridge.add(HB_parameter("CtrlA", "CtrlA", k_int, kUnitGeneric, 0.f, 3.f, 0.f), 0, 0.f);
    int32_t logic = bridge.add(HB_parameter("Logic", "Logic", k_int, kUnitGeneric, 0.f, 2.f, 0.f), 3, 0.f);
    int32_t params = bridge.add(HB_parameter("Params", "Params", k_complex, kUnitGeneric, 0.f, 64.f, 0.f), 4, 0.f);
    CommandViewMan viewMan{&bridge, 0, nullptr};
    TestControl* top;
};

} // namespace

TEST_F(ViewManCommandsTest, TheCommandListIsOneTableRegisteredAsMenuItems)
{
    const auto list = HB_EditorCommands::getList();
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(list.data(), HB_EditorCommands::getList().data());
    EXPECT_EQ(list.front().code, 0x6E657072u);
    EXPECT_STREQ(list.front().name, "next preset");
    EXPECT_EQ(list[10].code, 0x5F776562u);
    EXPECT_EQ(list.back().code, 0x5F707374u);
    viewMan.getMainMenu(nullptr, {}, 0);
    viewMan.registerCommands(0, 0x10005);
    ASSERT_EQ(viewMan.getNativeMenuCount(), 25);
    for (int32_t n = 1; n <= 25; ++n)
    {
        const HB_NativeMenuEntry* entry = viewMan.getNativeMenuEntry(n);
        EXPECT_EQ(entry->id, 0x10005);
        // Entries count from 1 and rows from 0, so entry 1 carries row 0. All share one id, so the
        // data pointer is what tells the commands apart.
        EXPECT_EQ(entry->data, &list[size_t(n - 1)]);
    }
}

TEST_F(ViewManCommandsTest, PresetStepsLoadOnceAndTheCommandKeyStartsAutoSteps)
{
    viewMan.executeCommand(code("nepr"), nullptr);
    viewMan.executeCommand(code("pvpr"), "Presets");
    EXPECT_EQ(viewMan.steps, (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(viewMan.getTickRequests().getPendingPresetSteps(), 0);
    viewMan.handleMouseDown({390.f, 290.f}, HB_ViewControl::kModifierCommand); // records the modifiers
    viewMan.handleMouseUp({390.f, 290.f});
    viewMan.executeCommand(code("nepr"), nullptr);
    EXPECT_EQ(viewMan.getTickRequests().getPendingPresetSteps(), 100);
    EXPECT_EQ(viewMan.steps.size(), 3u);
    viewMan.executeCommand(code("pvpr"), "Other list");
    // The new request replaces the waiting one; adding would have given 0. The modifiers recorded
    // by the mouse press still count here, though the button is up.
    EXPECT_EQ(viewMan.getTickRequests().getPendingPresetSteps(), -100);
    EXPECT_EQ(viewMan.steps.size(), 3u); // no such list here
}

TEST_F(ViewManCommandsTest, PresetCommandsReachTheListsOfTheViewInterface)
{
    QuietPresetListEditor editor;
    ModulePresetList presets(&editor, "Quenta3", "Presets", "main", ModulePresetList::kPatches);
    ModulePresetList other(&editor, "Quenta3", "Other list", "main", ModulePresetList::kPatches);
    LogCapture log;
    viewMan.executeCommand(code("tgsj"), "Other list");
    // The command was given "Other list" but complains about "Presets": its text is ignored, while
    // the step command below uses it.
    EXPECT_TRUE(log.contains("no preset list Presets"));
    viewMan.executeCommand(code("pvpr"), "Other list");
    EXPECT_TRUE(log.contains("no preset list Other list"));

    bridge.lists = {{"Presets", &presets}, {"Other list", &other}};
    // Read first, as the commands flip the options instead of setting them. Comparing other with
    // junk later relies on both lists starting alike.
    const bool junk = presets.getShowJunk(), tags = presets.getShowTagInspector();
    log.clear();
    viewMan.executeCommand(code("tgsj"), "Other list"); // the browser options are always on "Presets"
    viewMan.executeCommand(code("tgti"), nullptr);
    viewMan.executeCommand(code("pvpr"), "Other list");
    EXPECT_NE(presets.getShowJunk(), junk);
    EXPECT_EQ(other.getShowJunk(), junk);
    EXPECT_NE(presets.getShowTagInspector(), tags);
    EXPECT_FALSE(log.contains("no preset list"));

    // the base steps "Presets" itself (this rig's view manager only records its steps)
    viewMan.HB_ViewMan::stepPresetList(1);
    EXPECT_FALSE(log.contains("no preset list"));
    bridge.lists.clear();
    viewMan.HB_ViewMan::stepPresetList(1);
    EXPECT_TRUE(log.contains("no preset list Presets"));
}

TEST_F(ViewManCommandsTest, AlignNeedsTwoSelectedControls)
{
    CommandBox* a = box({10.f, 10.f, 20.f, 20.f});
    CommandBox* b = box({50.f, 30.f, 20.f, 20.f});
    viewMan.selectControl(a, true);
    viewMan.executeCommand(code("alnt"), nullptr);
    // One selected control leaves nothing to align to, and no empty undo entry is made.
    EXPECT_EQ(historyLength(), 0);
    viewMan.selectControl(b, true);
    viewMan.executeCommand(code("alnt"), nullptr);
    EXPECT_FLOAT_EQ(b->getBounds().y, 10.f);
    EXPECT_EQ(historyLength(), 1);
}

TEST_F(ViewManCommandsTest, TransformMovesOrScalesAsOneUndoStep)
{
    CommandBox* a = box({10.f, 10.f, 20.f, 20.f});
    viewMan.selectControl(a, true);
    HB_RootView* root = viewMan.getRootView();
    *root->getTransformField(0) = 5;
    viewMan.executeCommand(code("xfrm"), nullptr);
    EXPECT_FLOAT_EQ(a->getBounds().x, 15.f);
    ASSERT_EQ(historyLength(), 1);
    EXPECT_STREQ(viewMan.getUndo().getHistory()->getName(), "move");

    *root->getTransformField(2) = 150;
    viewMan.executeCommand(code("xfrm"), nullptr);
    // The offset of 5 applies again, 15 + 5 = 20, and field 2 acts as a width percentage, 20 * 150
    // / 100 = 30. The height stays 20. A step that does both is named "scale".
    EXPECT_FLOAT_EQ(a->getBounds().x, 20.f);
    EXPECT_FLOAT_EQ(a->getBounds().w, 30.f);
    EXPECT_FLOAT_EQ(a->getBounds().h, 20.f);
    ASSERT_EQ(historyLength(), 2);
    EXPECT_STREQ(viewMan.getUndo().getHistory()->next()->getName(), "scale");
    viewMan.undo();
    EXPECT_FLOAT_EQ(a->getBounds().w, 20.f);
}

TEST_F(ViewManCommandsTest, ArrayClonesContinueTheStepFromTheModel)
{
    CommandBox* model = box({10.f, 10.f, 20.f, 20.f});
    CommandBox* second = box({40.f, 10.f, 20.f, 20.f});
    // Making second a copy of model sets the array's step: 40 - 10 = 30 across, 0 down.
    second->setPrototype(model);
    viewMan.selectControl(second, true);
    HB_RootView* root = viewMan.getRootView();
    LogCapture log;
    *root->getCloneArrayField() = 2;
    viewMan.executeCommand(code("xarr"), nullptr);
    EXPECT_TRUE(log.contains("doing 2 clones now..."));
    // The count includes the two models, so asking for 2 adds none although the log line speaks of
    // 2 clones.
    EXPECT_EQ(top->getNumChildren(), 3); // the root view and the two models

    *root->getCloneArrayField() = 4;
    viewMan.executeCommand(code("xarr"), nullptr);
    ASSERT_EQ(top->getNumChildren(), 5);
    float x = 40.f;
    for (HB_Tree* node = second->getNextSibling(); node; node = node->getNextSibling())
    {
        // Asking for 4 adds two, at 40 + 30 = 70 and 70 + 30 = 100.
        x += 30.f;
        EXPECT_FLOAT_EQ(dynamic_cast<HB_ViewControl*>(node)->getBounds().x, x);
    }
    HB_Tree* last = second;
    while (last->getNextSibling()) last = last->getNextSibling();
    EXPECT_EQ(viewMan.getMouseControl(), last); // the newest clone is the active control
    EXPECT_EQ(historyLength(), 0);
}

TEST_F(ViewManCommandsTest, MpeSetUpMatchesValueTextsAndSkipsMissingParameters)
{
    // The command finds a value by its display text: "CC 74 Sound 5" is listed at 2, so CtrlA must
    // end at 2. Unlisted values read "?".
    bridge.texts = {{{status, 1}, "On"}, {{ctrlA, 2}, "CC 74 Sound 5"}, {{logic, 1}, "P5Poly"}};
    TestControl* shown = box({10.f, 10.f, 20.f, 20.f});
    // Status alone gets a control. CtrlA has none, which is logged, yet its value is still set
    // below.
    shown->connectParameterPort(0, bridge.getParamInfo(status, false));
    LogCapture log;
    viewMan.executeCommand(code("smpe"), nullptr);
    int missing = 0;
    for (const std::string& line : log.lines()) missing += line.find("did not find param VCC::") != std::string::npos;
    EXPECT_EQ(missing, 3);
    EXPECT_TRUE(log.contains("MPE Set All Action: did not find control for param VAzad::CtrlA"));
    EXPECT_FLOAT_EQ(bridge.values[size_t(status)], 1.f);
    EXPECT_FLOAT_EQ(bridge.values[size_t(ctrlA)], 2.f);
    EXPECT_FLOAT_EQ(bridge.values[size_t(logic)], 1.f);
    EXPECT_EQ(historyLength(), 1);
    EXPECT_EQ(viewMan.getUndo().getPending(), nullptr);
}

TEST_F(ViewManCommandsTest, LinksAndFoldersOpenAsOneArgument)
{
    const std::string hostile = "x'; rm -rf ~; $(touch pwned) \"y\"";
    const struct
    {
        const char* command;
        const char* text;
        std::string opened; // empty: nothing opened
    } cases[] = {
        {"_web", "https://example.org/a b?c=1;d", "https://example.org/a b?c=1;d"},
        {"_lnk", hostile.c_str(), hostile},
        {"_web", "-x", ""},
        {"_dir", nullptr, ""},
        {"_dir", "-rf folder", (std::filesystem::current_path() / "-rf folder").string()},
        {"mmCC", "https://example.org", ""},
        {"zzzz", "https://example.org", ""},
    };
    // An opener could take text starting with a dash for an option: the link "-x" is not opened,
    // and the folder "-rf folder" is placed under the current path, so the dash no longer leads.
    for (const auto& c : cases)
    {
        viewMan.opened.clear();
        viewMan.executeCommand(code(c.command), c.text);
        if (c.opened.empty())
            EXPECT_TRUE(viewMan.opened.empty()) << c.command;
        else
            EXPECT_EQ(viewMan.opened, std::vector<std::string>{c.opened}) << c.command;
    }
    viewMan.opened.clear();
    viewMan.executeCommand(code("_web"), nullptr); // the maker's home page
    ASSERT_EQ(viewMan.opened.size(), 1u);
    EXPECT_EQ(viewMan.opened.front().rfind("https://", 0), 0u);
}

TEST_F(ViewManCommandsTest, TheDesktopOpenerGetsTheTextUnchangedWithoutAShell)
{
    TempFolder temp;
    const std::filesystem::path bin = std::filesystem::path(temp.path()) / "bin";
    std::filesystem::create_directories(bin);
    const std::filesystem::path record = std::filesystem::path(temp.path()) / "record";
    {
        // The inner scope closes the file before it is run: text still in the stream's buffer
        // would be missing, and Linux refuses to execute a file open for writing.
        std::ofstream script(bin / "xdg-open");
        // Writes the argument count and the first argument to a temporary name, then renames it,
        // so the wait below cannot see a half-written record.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '" << record.string()
               << ".tmp' '" << record.string() << "'\n";
    }
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    const std::string text = std::string(temp.path()) + "/a b;$(touch pwned)";
    const bool started = viewMan.openForReal(text);
    // Put back before the assertion, which would otherwise leave the test early with the changed
    // PATH.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // The opener runs on its own, so its record is awaited for up to 500 * 10 ms = 5 s.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string seen;
    std::getline(in, seen);
    EXPECT_EQ(seen, "1|" + text);
    // A shell would have run the substitution and created this file in the current folder.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ViewManCommandsTest, SubmissionsBuildACodeOnlyInTheirProduct)
{
    bridge.textParameter = params;
    std::strcpy(bridge.text, "ab-c d!");
    LogCapture log;
    viewMan.executeCommand(code("_pst"), nullptr);
    EXPECT_TRUE(log.contains("not Sallowmere"));
    EXPECT_TRUE(viewMan.opened.empty());
    setProduct("Sallowmere");
    viewMan.executeCommand(code("_pst"), nullptr);
    ASSERT_EQ(viewMan.opened.size(), 1u);
    // Letters are raised and the space dropped: "ab-c d!" becomes "AB-CD!".
    EXPECT_NE(viewMan.opened.front().find("/sallowmere-submit?code=AB-CD!"), std::string::npos);
    std::strcpy(bridge.text, "abcdefghijklmnopqrstuvwxyz0123456"); // 33 characters: too long
    viewMan.executeCommand(code("_pst"), nullptr);
    // The 1 is the earlier submission, so the long text opened nothing.
    EXPECT_EQ(viewMan.opened.size(), 1u);
}

TEST_F(ViewManCommandsTest, BrowserCommandsBroadcastToEveryControl)
{
    class Listener : public TestControl
    {
      public:
        using TestControl::TestControl;
        void receiveMessage(HB_Object* sender, HB_AOMessage message, int32_t value, void* data) override
        {
            // Data is read as a C string; messages without data are left out, so they do not
            // disturb the comparison.
            if (data) heard.emplace_back(message, static_cast<const char*>(data));
            TestControl::receiveMessage(sender, message, value, data);
        }
        std::vector<std::pair<HB_AOMessage, std::string>> heard;
    };
    auto* listener = new Listener(&viewMan);
    top->addChildControl(listener);
    for (const char* command : {"folU", "cleF", "resP", "pbSD", "pbSS"})
        viewMan.executeCommand(code(command), nullptr);
    using Heard = std::pair<HB_AOMessage, std::string>;
    // No text was given, yet each message names "Presets", and the order shows one delivery per
    // command as sent.
    EXPECT_EQ(listener->heard,
              (std::vector<Heard>{{112, "Presets"}, {113, "Presets"}, {114, "Presets"}, {124, "Presets"}, {125, "Presets"}}));
}
