// The module selector over an FX grid: its groups and buttons from the engine's display-group text
// and default block, button states from the current block, clicks, the preset menu of a module,
// dragging a module out, the slide in and out of its scroll view, and the grid that opens it for a
// cell and installs what it chooses.
#include "Controls/Basic/HB_StateButton.h"
#include "Controls/Basic/HB_View_Header.h"
#include "Controls/Grid/HB_View_ModuleSelector.h"
#include "Core/Layout/HB_Animation.h"
#include "Core/Layout/HB_LayoutLineFlow.h"
#include "Core/Layout/HB_LayoutStack.h"
#include "GridTestRig.h"
#include "PresetDB/Database/HB_PresetDatabase.h"
#include "PresetList/Model/HB_ModulePresetList.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "QuietPresetListEditor.h"
#include "TestSupport.h"
#include "ViewMan/Core/HB_EditorPreferences.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{

using namespace gridtest;
using Selector = HB_View_ModuleSelector;

constexpr uint32_t kSelActive = 0x1, kSelHidden = 0x2;

// Display groups: Delay1 and Reverb1 2, Filter1 and Filter2 3, Dist1 4, Mix1 5; Osc2 0 is in no
// default block.
GridRigOptions moduleSelectorOptions()
{
    // The module list is filled in before withSelector() gets the options, while properties is
    // assigned to its result and replaces whatever stood there.
    GridRigOptions o;
    o.modules = {"Filter1", "Filter2", "Delay1", "Reverb1", "Dist1", "Mix1", "Osc2"};
    o = withSelector(o);
    o.properties = "PROPERTY control='Grid' name='Is Effect' id='0' value='1'\n";
    return o;
}

// The default FX block, two channels by four rows.
GridStructure defaultFxBlock()
{
    // Every module is hidden, and row 3 gets none; the grid tests below click there for an empty
    // cell.
    return makeBlock(2, 4,
                     {{0, 0, "Delay1", kSelHidden},
                      {0, 1, "Filter1", kSelHidden},
                      {1, 0, "Filter2", kSelHidden},
                      {1, 1, "Dist1", kSelHidden},
                      {2, 0, "Reverb1", kSelHidden},
                      {2, 1, "Mix1", kSelHidden}});
}

// The grid's pool as the engine keeps it: the default block's modules, each given cell taking its
// module from where it sat (what it held goes there) with the given flags.
GridStructure currentBlock(std::initializer_list<Cell> placed)
{
    // Swapping keeps each module in the block exactly once. With Filter1 placed at row 1, channel
    // 1, it leaves row 0, channel 1, and Dist1, which sat at the target, goes there, still hidden.
    GridStructure block = defaultFxBlock();
    for (const Cell& c : placed)
    {
        // The search runs on after a match. If the target comes later in the cells, the name is
        // found there again and the cell is swapped with itself, which changes nothing.
        for (GridCell& cell : block.cells)
            if (std::strncmp(cell.name, c.name, sizeof cell.name) == 0) std::swap(cell, block.at(c.row, c.channel));
        // Done after the swap, so the flags go to the module just placed. The name has to be one
        // of the default block; otherwise nothing moves and the flags land on whatever module sits
        // there.
        block.at(c.row, c.channel).flags = c.flags;
    }
    return block;
}

// Records what the selector hands its delegate, in order.
struct RecordingDelegate : Selector::Delegate
{
    void selectModule(int32_t id) override { events.push_back("select " + std::to_string(id)); }
    void drawModule(HB_Context*, const HB_Rect&, int32_t) override {}
    // A reference, so the vector has to outlive the delegate; the tests declare it first.
    std::vector<std::string>& events;
    explicit RecordingDelegate(std::vector<std::string>& log) : events(log) {}
};

struct ModuleSelectorRig : GridRig
{
    explicit ModuleSelectorRig(const GridRigOptions& o = moduleSelectorOptions()) : GridRig(o)
    {
        selector = rig->controlAs<Selector>("Selector");
        const std::pair<const char*, int32_t> groups[] = {{"Delay1", 2}, {"Reverb1", 2}, {"Filter1", 3},
                                                          {"Filter2", 3}, {"Dist1", 4},  {"Mix1", 5}};
        // Gives each module its long name and its display group. Osc2 is left out, as it has no
        // cell in the default block.
        for (const auto& [key, group] : groups) bridge.describeModule(key, (std::string(key) + " Long").c_str(), group);
        // Described a second time, so that the long name "Filter 1" differs from the key by a
        // space. The button's install text and the preset list are looked up by this name.
        bridge.describeModule("Filter1", "Filter 1", 3);
    }
    // The engine's default block, then the editor built.
    void build(const GridStructure& current)
    {
        // The default block goes first, because the selector forms its groups from it and refuses
        // to have any before. The current block then decides the button states, and the message
        // that the view is initialised comes last.
        deliverDefault(defaultFxBlock());
        deliver(current);
        // deliver() serves the grid, so the selector is handed the same bytes on its own port.
        selector->setParameterValue(Selector::kPortGrid, bridge.blocks[gridIndex].data());
        rig->root()->broadcastMessage(HB_GuiObject::kFlagControl, HB_View_Grid::kMessageViewInitialized, 0, nullptr);
        // The buttons are built on a tick and not within the broadcast, so a test may ask for them
        // only after this.
        rig->tick(2);
    }
    void deliverDefault(const GridStructure& block)
    {
        // Copied into the bridge first, so the pointer handed over stays valid after this call
        // returns.
        std::memcpy(bridge.blocks[defaultIndex].data(), &block, sizeof block);
        selector->setParameterValue(Selector::kPortDefaultGrid, bridge.blocks[defaultIndex].data());
    }
    HB_StateButton::Control* button(const char* key) { return selector->buttonOf(key); }
    // Buttons move with the sliding selector, so for a click this has to be asked after settle().
    vecT<float> centreOf(const HB_ViewControl* control)
    {
        const HB_Rect& b = control->getBounds();
        return {b.x + b.w / 2.f, b.y + b.h / 2.f};
    }
    // Animations end at once, as with "Animations" "None".
    void animateAtOnce() { rig->viewMan().getAnimationManager().setSpeed(0); }
    // Ticks far enough apart for such an animation to end and its completion to run.
    void settle()
    {
        // The first round ends the slide and the second runs its completion, which sets the mode
        // back to idle after sliding out.
        for (int i = 0; i < 2; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            rig->tick();
        }
    }

    Selector* selector = nullptr;
};

struct HeaderSeen
{
    std::string label;
    std::vector<std::string> buttons;
};

// Reads the built tree back: a stack as the selector's first child, headers in the stack, one flow
// in a header, and the buttons in the flow. The result is empty while nothing has been built.
std::vector<HeaderSeen> headersOf(Selector* selector)
{
    std::vector<HeaderSeen> seen;
    auto* stack = dynamic_cast<HB_Layout::Stack*>(selector->getFirstChild());
    if (!stack) return seen;
    for (HB_Tree* node = stack->getFirstChild(); node; node = node->getNextSibling())
    {
        auto* header = dynamic_cast<HB_View_Header*>(node);
        // Ends the walk at the first child that is no header; headers after it would not be seen.
        if (!header) break;
        HeaderSeen h{header->getLabelText(), {}};
        // A header without a flow is still recorded, with no buttons.
        if (HB_Tree* flow = header->getFirstChild())
            for (HB_Tree* b = flow->getFirstChild(); b; b = b->getNextSibling())
                h.buttons.push_back(static_cast<HB_GuiObject*>(b)->getName());
        seen.push_back(h);
    }
    return seen;
}

TEST(HB_View_ModuleSelector, GroupsOfTheDefaultBlockUnderUpperCaseHeadersInBlockOrder)
{
    ModuleSelectorRig s;
    s.build(currentBlock({{0, 0, "Delay1", kSelActive}}));
    const std::vector<HeaderSeen> seen = headersOf(s.selector);
    ASSERT_EQ(seen.size(), 4u) << "groups 0, 1 have no module of the block";
    // Headers follow the display group numbers 2, 3, 4 and 5. Within one, buttons follow the cells
    // of the default block: Filter1 in row 0 comes before Filter2 in row 1.
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"REVERB & DELAY", {"StBtn_ModSel_Delay1", "StBtn_ModSel_Reverb1"}},
        {"FILTERS", {"StBtn_ModSel_Filter1", "StBtn_ModSel_Filter2"}},
        {"MANGLERS", {"StBtn_ModSel_Dist1"}},
        {"MIXERS & UTILITIES", {"StBtn_ModSel_Mix1"}}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(seen[i].label, expected[i].first);
        EXPECT_EQ(seen[i].buttons, expected[i].second) << expected[i].first;
    }
    HB_StateButton::Control* filter = s.button("Filter1");
    ASSERT_NE(filter, nullptr);
    // The face shows the key, while the button's string carries the long name with its space.
    EXPECT_EQ(filter->text, "Filter1");
    EXPECT_EQ(filter->getString(), "Install Module Filter 1");
    EXPECT_EQ(filter->getBounds().w, s.grid->getModuleWidth()) << "buttons take the grid's module size";
    EXPECT_EQ(filter->getBounds().h, s.grid->getModuleHeight());

    // the children are built once: a new text changes nothing
    s.bridge.texts[s.displayGroupsIndex] = "Filters";
    // With this text read again there could be one header at most, so the count of four shows that
    // the children were kept.
    s.selector->setParameterValue(Selector::kPortDisplayGroups, s.bridge.texts[s.displayGroupsIndex].c_str());
    s.rig->tick();
    EXPECT_EQ(headersOf(s.selector).size(), 4u);
}

TEST(HB_View_ModuleSelector, GroupsWaitForTheDefaultBlockAndRefuseOtherBlocks)
{
    ModuleSelectorRig s;
    // Goes round build(), so that the view is initialised and the display text arrives while there
    // is no default block.
    s.rig->root()->broadcastMessage(HB_GuiObject::kFlagControl, HB_View_Grid::kMessageViewInitialized, 0, nullptr);
    s.rig->tick();
    s.selector->setParameterValue(Selector::kPortDisplayGroups, s.bridge.texts[s.displayGroupsIndex].c_str());
    EXPECT_TRUE(s.selector->getGroups().empty()) << "no default block yet";
    s.rig->tick();
    EXPECT_EQ(s.selector->getFirstChild(), nullptr) << "nothing built without groups";

    GridStructure swapped = defaultFxBlock();
    // Any block whose tag is not the grid's own has to be refused; the cells are left valid, so
    // the tag alone makes the difference.
    swapped.tag = GridStructure::kSwappedTag;
    // The refusals are printed to standard output, which a LogCapture is not used for here. The
    // capture has to be closed by GetCapturedStdout() before another can start.
    testing::internal::CaptureStdout();
    s.selector->setParameterValue(Selector::kPortDefaultGrid, &swapped);
    s.selector->setParameterValue(Selector::kPortGrid, &swapped);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The line for the default block goes on after "structure" where the other one ends, so
    // neither search can be satisfied by the other's message.
    EXPECT_NE(printed.find("encountered non-Grid parameter structure for default\n"), std::string::npos);
    EXPECT_NE(printed.find("encountered non-Grid parameter structure\n"), std::string::npos);
    EXPECT_TRUE(s.selector->getGroups().empty());

    s.deliverDefault(defaultFxBlock());
    EXPECT_EQ(s.selector->getGroups().size(), 4u) << "the default block brings the groups";
    s.rig->tick();
    EXPECT_EQ(headersOf(s.selector).size(), 4u) << "built once the groups are known";
    // a second default block is not read
    s.deliverDefault(makeBlock(1, 1, {{0, 0, "Mix1", 0}}));
    // Had it been read, this block with Mix1 alone would leave a single group.
    EXPECT_EQ(s.selector->getGroups().size(), 4u);
}

TEST(HB_View_ModuleSelector, AButtonShowsWhetherItsModuleIsPlacedInTheCurrentBlock)
{
    // A module counts as placed when its cell lies within the block's rows and channels and is not
    // hidden; the active bit plays no part. In a block of two channels by four rows, row 5 and
    // channel 3 lie outside, so an active Filter1 there is still free to install.
    struct StateCase
    {
        const char* what;
        GridStructure block;
        const char* key;
        int state;
    } cases[] = {
        {"placed", currentBlock({{1, 1, "Filter1", kSelActive}}), "Filter1", Selector::kStatePlaced},
        {"placed but off", currentBlock({{1, 1, "Filter1", 0}}), "Filter1", Selector::kStatePlaced},
        {"hidden", currentBlock({{1, 1, "Filter1", kSelHidden}}), "Filter1", Selector::kStateFree},
        {"row 5 of 4", currentBlock({{5, 0, "Filter1", kSelActive}}), "Filter1", Selector::kStateFree},
        {"channel 3 of 2", currentBlock({{0, 3, "Filter1", kSelActive}}), "Filter1", Selector::kStateFree},
    };
    for (const StateCase& c : cases)
    {
        // A new rig for each case, because a button keeps its state when a block says nothing
        // about its module.
        ModuleSelectorRig s;
        s.build(c.block);
        ASSERT_NE(s.button(c.key), nullptr) << c.what;
        EXPECT_EQ(s.button(c.key)->getState(), c.state) << c.what;
    }
    // a new block updates the states on the next layout pass; modules without a cell keep theirs
    ModuleSelectorRig s;
    s.build(currentBlock({{0, 0, "Delay1", kSelActive}, {1, 0, "Filter2", kSelActive}}));
    s.deliver(makeBlock(2, 4, {{0, 0, "Delay1", kSelHidden}})); // Filter2 has no cell
    s.selector->setParameterValue(Selector::kPortGrid, s.bridge.blocks[s.gridIndex].data());
    // The states are still the old ones until this tick.
    s.rig->tick();
    EXPECT_EQ(s.button("Delay1")->getState(), Selector::kStateFree);
    EXPECT_EQ(s.button("Filter2")->getState(), Selector::kStatePlaced);
}

TEST(HB_View_ModuleSelector, ClicksReportTheChosenModuleOrNothing)
{
    ModuleSelectorRig s;
    s.build(currentBlock({{0, 0, "Delay1", kSelActive}, {1, 0, "Filter2", kSelHidden}}));
    std::vector<std::string> events;
    RecordingDelegate delegate(events);
    // Takes the grid's place as the delegate, so choices are recorded here and no module is
    // installed.
    s.selector->setDelegate(&delegate);
    s.animateAtOnce();
    // The mode is set before the slide, because an idle selector ignores a change of its
    // visibility.
    s.selector->setMode(Selector::kModeChoosing);
    s.selector->showAnimated();
    s.settle();
    ASSERT_EQ(s.selector->getBounds().x, 220.f) << "slid in";
    ASSERT_GT(s.selector->getBounds().w, 100.f) << "as wide as the scroll view's content";

    // between the buttons of a line: nothing chosen, and the press goes on
    const HB_Rect last = s.button("Reverb1")->getBounds();
    // One unit to the right of Reverb1, the last button of its group, so the point lies on no
    // button. The -1 tells the delegate that no module was chosen.
    EXPECT_FALSE(s.rig->clickAt({last.x + last.w + 1.f, last.y + last.h / 2.f}));
    EXPECT_EQ(events, std::vector<std::string>{"select -1"});

    events.clear();
    // The delegate gets the module's number and not its key, so the expected value is looked up in
    // the bridge.
    const int32_t filter2 = s.bridge.findModule("Filter2")->moduleID;
    EXPECT_TRUE(s.rig->clickAt(s.centreOf(s.button("Filter2"))));
    EXPECT_EQ(events, std::vector<std::string>{"select " + std::to_string(filter2)});

    // a placed module's button takes no press; a release over any button in choosing mode chooses
    events.clear();
    const vecT<float> onDelay = s.centreOf(s.button("Delay1"));
    // Called directly, to test press and release apart: the press on a placed module is refused,
    // yet the release still reports it.
    EXPECT_FALSE(s.selector->mouseDelegate_mouseDown(s.button("Delay1"), &onDelay, 0));
    s.selector->mouseDelegate_mouseUp(s.button("Delay1"), &onDelay);
    EXPECT_EQ(events, std::vector<std::string>{"select " + std::to_string(s.bridge.findModule("Delay1")->moduleID)});

    events.clear();
    // Set by hand while the selector stays slid in, so the click below does reach a button and the
    // mode alone keeps it from choosing.
    s.selector->setMode(Selector::kModeIdle);
    s.rig->clickAt(s.centreOf(s.button("Filter2")));
    EXPECT_TRUE(events.empty()) << "an idle selector chooses nothing";
}

TEST(HB_View_ModuleSelector, ADraggedModuleCarriesItsKeyAndPresetType)
{
    ModuleSelectorRig s;
    s.build(currentBlock({{0, 0, "Delay1", kSelActive}}));
    s.selector->setMode(Selector::kModeDragging);
    const vecT<float> press = s.centreOf(s.button("Filter1"));
    // The press remembers the button. The clipboard items, the label and the source name below are
    // taken from it until dragEnded() forgets it.
    EXPECT_TRUE(s.selector->mouseDelegate_mouseDown(s.button("Filter1"), &press, 0));
    EXPECT_EQ(s.selector->getPressedButton(), s.button("Filter1"));
    EXPECT_EQ(s.selector->getAllowedOperations(), HB_DragDrop::kOperationGeneric | HB_DragDrop::kOperationCopy);

    HB_Clipboard::Clipboard clipboard;
    s.selector->writeItems(clipboard);
    ASSERT_EQ(clipboard.getNumItems(), 1u);
    EXPECT_EQ(clipboard.getText(HB_Clipboard::kShortModuleName), "Filter1");
    // The type is the key without its number, so that a target can tell what kind of module is
    // dragged.
    EXPECT_EQ(clipboard.getText(HB_Clipboard::kShortModuleType), "Filter");
    EXPECT_EQ(clipboard.getItem(0)->getString(HB_Clipboard::kDropName), "Filter1");
    // Read back with the type it was stored with; the position is where the press happened, not
    // the button's corner.
    const std::optional<vecT<float>> at = clipboard.getItem(0)->getUserData<vecT<float>>(HB_Clipboard::kPathItemPosition);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(at->x, press.x);
    const HB_Clipboard::DragLabelStyle label = s.selector->getDragLabelStyle(clipboard.getItem(0)->getEntries().front());
    EXPECT_EQ(label.text, "Filter1") << "the drag is labelled by the module's key";
    EXPECT_EQ(label.frame.w, 0.f) << "no picture of its own";
    EXPECT_EQ(s.selector->getSourceName(), "Filter1") << "the drag is named by the module's key";

    s.selector->dragEnded(HB_DragDrop::kOperationGeneric, 0.f, 0.f);
    EXPECT_EQ(s.selector->getPressedButton(), nullptr);
    EXPECT_EQ(s.selector->getSourceName(), "");
    // The clipboard entry is the same one that gave "Filter1" above. The label is empty now, so
    // its text comes from the pressed button and not from the entry.
    EXPECT_EQ(s.selector->getDragLabelStyle(clipboard.getItem(0)->getEntries().front()).text, "");
    HB_Clipboard::Clipboard empty;
    s.selector->writeItems(empty);
    EXPECT_EQ(empty.getNumItems(), 0u) << "nothing pressed, nothing dragged";
}

TEST(HB_View_ModuleSelector, SlidesInOverTwoHundredMillisecondsEasingOut)
{
    ModuleSelectorRig s;
    s.build(currentBlock({}));
    // as wide as the scroll view less its bar, and slid out to the right of it
    const float w = s.selector->getBounds().w, out = 220.f + w;
    EXPECT_EQ(s.selector->getBounds().x, out) << "the editor's start leaves it slid out";
    s.rig->tick();
    EXPECT_EQ(s.selector->getMode(), Selector::kModeIdle);

    // Ticked by hand with chosen times, so the test checks points of the slide without waiting for
    // them.
    HB::Animation::Manager& animations = s.rig->viewMan().getAnimationManager();
    // Read before the slide starts, so the time passed for the animation can be slightly shorter
    // than the offsets added below, but not longer.
    const auto start = HB::Animation::Clock::now();
    s.selector->setMode(Selector::kModeChoosing);
    s.selector->showAnimated();
    EXPECT_EQ(s.selector->getBounds().x, out) << "progress 0 at once";
    EXPECT_TRUE(s.selector->isVisible());
    animations.tickAt(start + std::chrono::milliseconds(100));
    // 100 ms, or a millisecond less if the clock moved between the start and the animation's, on
    // the whole pixel a move steps to
    const float half = out - w * HB::Animation::easeOutCubic(0.5f);
    // Halfway is 100 of 200 ms. The allowance is the way covered between 99 ms, which is 0.495 of
    // the time, and 100 ms, plus half a pixel for the rounding.
    EXPECT_NEAR(s.selector->getBounds().x, half,
                w * (HB::Animation::easeOutCubic(0.5f) - HB::Animation::easeOutCubic(0.495f)) + 0.5f);
    // One millisecond past the 200, to make up for an animation that started just after the clock
    // was read.
    animations.tickAt(start + std::chrono::milliseconds(201));
    EXPECT_EQ(s.selector->getBounds().x, 220.f);

    // sliding out keeps the mode until its completion on the tick after its end
    s.selector->hideAnimated();
    // Still short of the end, so the selector is moving and has to stay in its mode.
    animations.tickAt(HB::Animation::Clock::now() + std::chrono::milliseconds(150));
    EXPECT_EQ(s.selector->getMode(), Selector::kModeChoosing);
    // This tick ends the slide; the next one runs the completion that sets the mode to idle.
    animations.tickAt(HB::Animation::Clock::now() + std::chrono::milliseconds(300));
    animations.tickAt(HB::Animation::Clock::now() + std::chrono::milliseconds(300));
    EXPECT_EQ(s.selector->getBounds().x, out);
    EXPECT_EQ(s.selector->getMode(), Selector::kModeIdle);

    // "Animations" "None": the next tick ends the slide
    s.rig->viewMan().getEditorPreferences().preferenceChanged("Animations", "None");
    const auto again = HB::Animation::Clock::now();
    s.selector->setMode(Selector::kModeChoosing);
    s.selector->showAnimated();
    // Two milliseconds in place of two hundred are enough to arrive.
    animations.tickAt(again + std::chrono::milliseconds(2));
    EXPECT_EQ(s.selector->getBounds().x, 220.f);
}

TEST(HB_View_ModuleSelector, AnIdleSelectorKeepsItsVisibility)
{
    ModuleSelectorRig s;
    s.build(currentBlock({}));
    ASSERT_EQ(s.selector->getMode(), Selector::kModeIdle);
    const bool before = s.selector->isVisible();
    // Tries the opposite of the present state, whichever that is, so a call that took effect could
    // not go unnoticed.
    s.selector->setVisible(!before);
    EXPECT_EQ(s.selector->isVisible(), before);
    s.selector->setMode(Selector::kModeChoosing);
    s.selector->setVisible(!before);
    EXPECT_EQ(s.selector->isVisible(), !before);
}

// A list of presets of "Filter 1" over a scanned folder whose rows are the folder's two presets (the
// one in a subfolder is not a row of it).
struct FilterPresets
{
    // Writes the preset files, lets the database scan them, and then builds the list on the
    // result. The order matters: the files have to exist before open(), and the list gets its
    // database before a folder is selected in it.
    explicit FilterPresets(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        fs::create_directories(folder / "Local" / "Filter" / "Bright");
        const auto write = [](const fs::path& path) {
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete before the scan starts.
            std::ofstream(path) << "/*@Meta\nAuthor: Tester\n*/\n#cm=VAzad\n#HB=Quenta3\n" << path.stem().string()
                                << "\n";
        };
        write(folder / "Local" / "Filter" / "Dark.vqp");
        write(folder / "Local" / "Filter" / "Soft.vqp");
        write(folder / "Local" / "Filter" / "Bright" / "Edge.vqp");
        std::ofstream(folder / "Quenta3_Presets.tags") << "Favourites:\n5\n";
        std::ofstream(folder / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
        database = std::make_shared<HB_Presets::Database>((folder / "Quenta3_Presets.presetsdb").string());
        database->addRootFolder("/Local", (folder / "Local").string());
        database->open((folder / "Quenta3_Presets.tags").string(), (folder / "Quenta3.nksmap").string(), false,
                       false, false);
        // Waits for the scan, at most 10000 rounds of a millisecond or more. Running out of rounds
        // is not reported here, so a test has to check the state itself before it relies on the
        // list.
        for (int i = 0; i < 10000 && database->getState() != HB_Presets::kStateReady; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Called by hand in place of a running timer, before the list is attached.
        database->getTimerClient().onTimer();
        list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Filter 1", "Filter", ModulePresetList::kPatches);
        list->createRootFolder()->addChild(std::make_unique<PresetDBFolder>("Local", folder / "Local"));
        list->setDatabase(database);
        // Selects the folder that holds Dark and Soft directly; Edge lies one level deeper in
        // Bright.
        list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/Local/Filter", true), true);
    }
    // Declared before the list, which is given its address: members are destroyed in reverse
    // order, so the editor outlives the list.
    QuietPresetListEditor editor;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

TEST(HB_View_ModuleSelector, AContextClickWhileChoosingOffersTheModulesPresets)
{
    // Declared first and so destroyed last, after the database and the rig that work on its files.
    TempFolder folder;
    FilterPresets presets(folder.path());
    ASSERT_EQ(presets.database->getState(), HB_Presets::kStateReady);
    ModuleSelectorRig s;
    // Entered under the long name, not the key Filter1, and before build().
    s.bridge.presetLists["Filter 1"] = presets.list.get();
    s.build(currentBlock({{0, 0, "Delay1", kSelActive}}));
    std::vector<std::string> events;
    RecordingDelegate delegate(events);
    s.selector->setDelegate(&delegate);
    const vecT<float> at = s.centreOf(s.button("Filter1"));

    s.selector->setMode(Selector::kModeDragging);
    EXPECT_FALSE(s.selector->mouseDelegate_mouseDown(s.button("Filter1"), &at, HB_ViewControl::kModifierContext))
        << "no menu while dragging out";
    EXPECT_FALSE(s.selector->mouseDelegate_mouseDown(s.button("Filter2"), &at, HB_ViewControl::kModifierContext));

    s.selector->setMode(Selector::kModeChoosing);
    // The same press that was refused while dragging now opens the menu. It leaves no pressed
    // button behind, so no drag can follow from it.
    s.selector->mouseDelegate_mouseDown(s.button("Filter1"), &at, HB_ViewControl::kModifierContext);
    EXPECT_EQ(s.selector->getPressedButton(), nullptr);
    // Edge is missing, because presets of a subfolder are not rows of the selected one.
    EXPECT_EQ(s.rig->menuItems(), (std::vector<std::string>{"Dark", "Soft"}));
    ASSERT_TRUE(s.rig->chooseMenu("Soft"));
    // Choosing a preset also chooses its module, with the same report as a click on the button.
    EXPECT_EQ(events, std::vector<std::string>{"select " + std::to_string(s.bridge.findModule("Filter1")->moduleID)});

    events.clear();
    // Filter2 was entered in no preset list of the bridge.
    EXPECT_FALSE(s.selector->mouseDelegate_mouseDown(s.button("Filter2"), &at, HB_ViewControl::kModifierContext))
        << "a module without a preset list opens no menu";
    EXPECT_TRUE(events.empty());
}

// --- the grid and its selector ---

TEST(HB_View_GridSelector, AClickOnAnEmptyCellOpensTheSelectorAndAFreeButtonFillsIt)
{
    ModuleSelectorRig s;
    // For the grid a cell is empty when its module is hidden. Row 1, channel 1 holds the hidden
    // Dist1, which makes it the empty cell clicked below.
    s.build(currentBlock({{0, 0, "Delay1", kSelActive},
                       {0, 1, "Filter1", kSelHidden},
                       {2, 0, "Reverb1", kSelHidden},
                       {2, 1, "Mix1", kSelActive}}));
    ASSERT_EQ(s.selector->getDelegate(), s.grid);
    s.animateAtOnce();
    EXPECT_FALSE(s.rig->clickAt(s.cellCentre(1, 1)));
    EXPECT_EQ(s.selector->getMode(), Selector::kModeChoosing);
    EXPECT_EQ(s.grid->getFocus(), (HB_View_Grid::ModuleCoord{1, 1}));
    // The button can be clicked only where it comes to rest, so the slide has to end first.
    s.settle();
    ASSERT_EQ(s.selector->getBounds().x, 220.f);

    // Counted before the click, to show that activating the module, moving it and setting its
    // input go out as one block.
    const int sends = s.blockSends();
    s.rig->clickAt(s.centreOf(s.button("Filter1")));
    const GridStructure sent = s.sentBlock();
    EXPECT_EQ(std::string(sent.at(1, 1).name), "Filter1");
    // The mask keeps the active and hidden bits and the four input bits. The cell is in channel 1,
    // so its input bit is 0x100 shifted by one, 0x200, and the hidden bit has to be gone.
    EXPECT_EQ(sent.at(1, 1).flags & 0xF03u, kSelActive | 0x200u) << "active, reading its own channel";
    EXPECT_EQ(s.blockSends(), sends + 1);
    EXPECT_EQ(s.grid->getSelection(), std::vector<std::string>{"Filter1"});
    EXPECT_EQ(s.grid->getFocus(), HB_View_Grid::kNoCoord);
    EXPECT_EQ(s.rig->undoSteps().back(), "Change Parameter");
    s.settle();
    EXPECT_EQ(s.selector->getMode(), Selector::kModeIdle) << "slid out";
    EXPECT_EQ(s.selector->getBounds().x, 220.f + s.selector->getBounds().w);

    // a second click on an empty cell while choosing closes the selector without a choice
    s.rig->clickAt(s.cellCentre(3, 0));
    // Row 3 has no module in the block at all, and a click there opens the selector just as one on
    // a hidden module does.
    s.settle();
    EXPECT_EQ(s.selector->getMode(), Selector::kModeChoosing);
    s.rig->clickAt(s.cellCentre(3, 0));
    // The focus goes at the click itself, while the mode stays until the slide has ended.
    EXPECT_EQ(s.grid->getFocus(), HB_View_Grid::kNoCoord);
    s.settle();
    EXPECT_EQ(s.selector->getMode(), Selector::kModeIdle);
}

TEST(HB_View_GridSelector, OptionCommandOnAModuleOpensTheSelectorToReplaceItAndADPadClosesIt)
{
    ModuleSelectorRig s;
    s.build(currentBlock({{0, 0, "Delay1", kSelActive}}));
    s.animateAtOnce();
    const uint32_t optionCommand = 4 | 8;
    // The cell holds an active module. The focus on it marks the cell whose module a choice would
    // replace.
    EXPECT_FALSE(s.rig->clickAt(s.cellCentre(0, 0), optionCommand));
    EXPECT_EQ(s.selector->getMode(), Selector::kModeChoosing);
    EXPECT_EQ(s.grid->getFocus(), (HB_View_Grid::ModuleCoord{0, 0}));
    s.settle();

    // the grid's own D-pad message leaves the selector; another control's closes it
    s.grid->receiveMessage(nullptr, HB_View_Grid::kMessageDPad, 0, s.grid);
    EXPECT_EQ(s.grid->getFocus(), (HB_View_Grid::ModuleCoord{0, 0}));
    // The last argument is the control that sent the message; the grid compares it with itself to
    // tell its own from another's.
    s.grid->receiveMessage(nullptr, HB_View_Grid::kMessageDPad, 0, s.selector);
    EXPECT_EQ(s.grid->getFocus(), HB_View_Grid::kNoCoord);
    s.settle();
    EXPECT_EQ(s.selector->getMode(), Selector::kModeIdle);
    EXPECT_EQ(s.selector->getBounds().x, 220.f + s.selector->getBounds().w);

    // a selector that drags modules out is neither opened nor closed by the grid
    s.selector->setMode(Selector::kModeDragging);
    // First the click that would open it for a module, then one on an empty cell; neither may set
    // a focus or change the mode.
    s.rig->clickAt(s.cellCentre(0, 0), optionCommand);
    s.rig->clickAt(s.cellCentre(3, 1));
    EXPECT_EQ(s.selector->getMode(), Selector::kModeDragging);
    EXPECT_EQ(s.grid->getFocus(), HB_View_Grid::kNoCoord);
}

TEST(HB_View_GridSelector, TheGridWritesItsSelectorAfterItsRackAndNamesAMissingOne)
{
    GridRigOptions o = moduleSelectorOptions();
    // The rack and the label are declared ahead of the skin that withSelector() made, and the
    // clientRack line is added behind it. The selector's own line thus comes before the rack's in
    // the skin, but after it in the output.
    o.extraSkin = "CONTROL type='Rack' name='Modules' parent='root' bounds='0 110 100 10'\n"
                  "CONTROL type='Label' name='Caption' parent='root' bounds='0 0 10 10'\n" +
                  o.extraSkin + "PROPERTY control='Grid' name='clientRack' id='1' value='Modules'\n";
    ModuleSelectorRig s(o);
    TempFolder folder;
    const std::string path = folder.path() + "/grid.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    s.grid->outputProperties(file);
    // Closed before it is read, since buffered text might not be in the file yet.
    std::fclose(file);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rack = "\nPROPERTY control='Grid' name='clientRack' id='1' value='Modules'";
    const std::string selector = "\nPROPERTY control='Grid' name='clientModuleSelector' id='1' value='Selector'";
    const size_t at = text.find(rack);
    ASSERT_NE(at, std::string::npos);
    // Compares from the rack's line to the end of the text, so an additional line after the two
    // would fail as well.
    EXPECT_EQ(text.substr(at), rack + selector) << "exactly these two client lines, last";

    LogCapture log;
    // Caption does exist, but as a label. A control of another type is reported as missing, and
    // the grid is left with no selector rather than with the former one.
    s.grid->setProperty("clientModuleSelector", 1, "Caption");
    EXPECT_TRUE(log.contains("WOOOPS... Grid wants module selector Caption, but it doesn't exist..."));
    EXPECT_EQ(s.grid->getModuleSelectorClient(), nullptr);
}

} // namespace
