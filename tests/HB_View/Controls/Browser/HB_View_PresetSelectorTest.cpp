// The preset list control over a real patch list and database: orientation, clicks, ranges,
// keys, the options menu, renaming, dragging out (files or one archive) and dropping in.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Archives/HB_FileArchive.h"
#include "Controls/Browser/HB_View_PresetSelector.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace PresetListTest;

namespace
{

// Hands the list out under its own name alone, so the control finds it once setModulePresetList
// names it.
class SelectorTestBridge : public RigBridge
{
  public:
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// A selector whose drags start on a session of the test's own (the rig has no platform drag).
class DraggingSelector : public HB_View_PresetSelector
{
  public:
    using HB_View_PresetSelector::HB_View_PresetSelector;
    // Factory for the rig's table of control types, so that a skin line with
    // type='DraggingSelector' creates this class in place of the normal selector.
    static HB_ViewControl* create(HB_ViewMan* viewMan, const HB_Rect* bounds)
    {
        return new DraggingSelector(viewMan, bounds);
    }
    HB_DragDrop::Session* startDrag(vecT<float>) override { return &session; }

    // The session is built on the core's address, so the core must be declared before it; it is
    // then also destroyed after it.
    HB_DragDrop::SessionCore core;
    HB_DragDrop::Session session{&core};
};

// A drag that another list's control started inside the editor.
class ForeignListInitiator : public HB_Clipboard::Initiator
{
  public:
    // The drop test needs no items from here, just an initiator other than the selector itself,
    // with a source name other than "Presets".
    void writeItems(HB_Clipboard::Clipboard&) override {}
    std::string getSourceName() const override { return "Osc1"; }
};

// Fixture for the tests below: open() writes the files, opens the database, selects the folder and
// builds the control, and the rows then stand in a column of 16 pixels each. Ten rows fit into the
// height of 160, so row(7) is still inside the control even when the list is shorter.
class PresetSelectorView : public PresetListDB
{
  protected:
    // A selector of 200 x 160 over the patch list showing "User" with the presets named.
    void open(const std::vector<std::string>& presets, const std::string& extraSkin = "")
    {
        for (const std::string& preset : presets)
            write("User/" + preset + ".vqp");
        editor.withEngineFolders();
        list = makePatchList(openDatabase());
        list->maxNameLength = 32;
        // The rows come from the selected folder, so the tests count on row(0) being the first
        // preset under "User".
        list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // Registered for every test but used just where selectorType asks for it.
        options.controlTypes.push_back(
            HB_ControlTypeInfo{"DraggingSelector", 400, 400, 0, DraggingSelector::create});
        // Layer starts at 1, so the 0 that a double click sends can't be mistaken for the initial
        // value.
        options.parameters = [](RigBridge& b)
        { b.add(HB_parameter("Layer", "Layer", k_int, kUnitGeneric, 0.f, 8.f, 1.f), 1, 1.f); };
        // The extra skin lines follow the control's own line because they refer to the control
        // 'List' by name.
        rig = std::make_unique<ViewTestRig>("CONTROL type='" + selectorType +
                                                "' name='List' parent='root' bounds='0 0 200 160'\n" +
                                                extraSkin,
                                            200, 160, options);
        selector = rig->controlAs<HB_View_PresetSelector>("List");
        ASSERT_NE(selector, nullptr);
        selector->setModulePresetList("Presets", nullptr);
        rig->paintAll();
    }
    // The middle of row i of the single vertical column.
    static vecT<float> row(int i) { return {60.f, 16.f * static_cast<float>(i) + 8.f}; }
    // Keeps the order in which the presets were selected, not that of the rows; the range tests
    // compare exactly this order. Folder and extension are cut off.
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> names;
        for (const std::string& path : list->getSelectedPaths())
            names.push_back(fs::path(path).stem().string());
        return names;
    }
    // "on", "off" or "missing" for the entry of that title in the open menu.
    std::string menuState(const char* title) const
    {
        // Entry numbers start at 1, so 0 means that the open menu has no entry of that title.
        const int32_t n = nativemenurig::findEntry(rig->viewMan(), title);
        if (n == 0) return "missing";
        const int32_t flags = rig->viewMan().getNativeMenuEntry(n)->flags;
        return (flags & static_cast<int32_t>(HB_Menu::Action::kDisabled)) ? "off" : "on";
    }

    // Read once, when open() writes the skin; a test that wants the other class has to set it
    // before.
    std::string selectorType = "PresetSelector";
    // The rig is declared after the bridge and the list and is therefore destroyed before them,
    // while the pointers it uses still hold. The selector belongs to the rig.
    SelectorTestBridge bridge;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetSelector* selector = nullptr;
};

} // namespace

TEST_F(PresetSelectorView, ScrollTypeAndColumnsChooseTheOrientation)
{
    open({"A"});
    // With "auto" the column count decides: one column scrolls by rows, two or more page by
    // columns. The fixed types ignore the count, so "vertical" with 3 stays rows and "horizontal"
    // with 1 stays columns. The cases share one control, so each also tests the change from the
    // one before.
    struct Case
    {
        const char* scrollType;
        const char* columns;
        int32_t orientation;
    } cases[] = {
        {"auto", "1", HB_View_PresetSelector::kRows},
        {"auto", "2", HB_View_PresetSelector::kColumns},
        {"auto", "1", HB_View_PresetSelector::kRows}, // and back again
        {"vertical", "3", HB_View_PresetSelector::kRows},
        {"horizontal", "1", HB_View_PresetSelector::kColumns},
    };
    for (const Case& test : cases)
    {
        selector->setProperty("ScrollType", 0, test.scrollType);
        selector->setProperty("Columns", 0, test.columns);
        EXPECT_EQ(selector->getOrientation(), test.orientation) << test.scrollType << " " << test.columns;
        // paging columns follow the preference "Scroll Horizontal", rows none
        EXPECT_EQ(selector->collectPreferenceHandlers().size(),
                  test.orientation == HB_View_PresetSelector::kColumns ? 1u : 0u);
    }
    // The loop ends on "horizontal", which would hide the effect of the column count, so the type
    // goes back to "auto" first.
    selector->setProperty("ScrollType", 0, "auto");
    selector->setColumns(2);
    EXPECT_EQ(selector->getOrientation(), HB_View_PresetSelector::kColumns) << "the browser's column count";
    selector->setColumns(1);
    EXPECT_EQ(selector->getOrientation(), HB_View_PresetSelector::kRows);
}

TEST_F(PresetSelectorView, ClicksLoadSelectOrClear)
{
    open({"A", "B", "C", "D", "E"});
    rig->clickAt(row(1));
    EXPECT_EQ(list->getCurrentPresetName(), "B");
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B"}));

    // Row 7 is at y = 120, inside the control but below the five presets.
    rig->clickAt(row(7));
    EXPECT_TRUE(list->getSelectedPaths().empty()) << "a click below the last preset clears the selection";

    rig->clickAt(row(1));
    // Command-clicks add to the selection without loading, so B stays the current preset while C
    // and D join it.
    rig->clickAt(row(2), HB_View_PresetSelector::kCommand);
    rig->clickAt(row(3), HB_View_PresetSelector::kCommand);
    // The engine's states are counted because the name alone would not show B being loaded a
    // second time.
    const size_t loads = editor.states.size();
    rig->clickAt(row(2));
    EXPECT_EQ(list->getCurrentPresetName(), "B") << "a plain click on one of several selected presets";
    EXPECT_EQ(editor.states.size(), loads);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B", "C", "D"})) << "released without moving";

    // D is selected at this point, so the same command-click that added it now takes it out.
    rig->clickAt(row(3), HB_View_PresetSelector::kCommand);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B", "C"})) << "command-click deselects on release";
}

TEST_F(PresetSelectorView, ShiftClickAppendsTheRangeFromTheCurrentPreset)
{
    open({"A", "B", "C", "D", "E"});
    struct Case
    {
        int current;
        int clicked;
        std::vector<std::string> selected;
    } cases[] = {
        {1, 3, {"B", "C", "D"}},      // below: top-down
        {3, 0, {"D", "C", "B", "A"}}, // above: bottom-up, ending with the clicked preset
        {2, 2, {"C"}},                // the current preset alone
    };
    for (const Case& test : cases)
    {
        // The first clear drops the last case's range, since a plain click on a preset that is one
        // of several selected would load nothing. The second leaves the clicked preset current but
        // unselected, so the range must start from the current preset and not from a selection.
        // With current 3 and clicked 0 the order is D, C, B, A.
        list->clearSelection(false);
        rig->clickAt(row(test.current));
        list->clearSelection(false);
        rig->clickAt(row(test.clicked), HB_View_PresetSelector::kShift);
        EXPECT_EQ(selectedNames(), test.selected) << test.current << " to " << test.clicked;
    }
    // shift-click on a selected preset cuts the selection back to it
    rig->clickAt(row(1));
    // Selects B to E, starting from the current preset B. The next shift-click hits C inside that
    // range, so D and E drop out and the selection shrinks instead of growing.
    rig->clickAt(row(4), HB_View_PresetSelector::kShift);
    rig->clickAt(row(2), HB_View_PresetSelector::kShift);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B", "C"}));
}

TEST_F(PresetSelectorView, ArrowKeysStepThroughThePresets)
{
    open({"A", "B", "C"});
    // The codes are 30 for up, 31 for down and 29 for right. False tells the caller that the key
    // moved nothing here, as at either end of the list.
    EXPECT_FALSE(selector->handleKeyEvent(30, 0)) << "up without a current preset";
    selector->handleKeyEvent(31, 0);
    EXPECT_EQ(list->getCurrentPresetName(), "A") << "down without a current preset loads the first";
    EXPECT_FALSE(selector->handleKeyEvent(30, 0)) << "up on the first preset";
    EXPECT_TRUE(selector->handleKeyEvent(31, 0));
    EXPECT_EQ(list->getCurrentPresetName(), "B");
    EXPECT_FALSE(selector->handleKeyEvent(29, 0)) << "right with one column";
    EXPECT_TRUE(selector->handleKeyEvent(31, 0));
    EXPECT_FALSE(selector->handleKeyEvent(31, 0)) << "down on the last preset";
    EXPECT_EQ(list->getCurrentPresetName(), "C");
}

TEST_F(PresetSelectorView, DoubleClickWithLayerMemorySendsZeroAndLoadsNothing)
{
    open({"A", "B"}, "PARAMETER control='List' port='LayerMem' module='Osc1' parameter='Layer'\n");
    // Makes A current and gives the engine its first state, so that a load of B can be told apart
    // from it.
    rig->clickAt(row(0));
    const size_t loads = editor.states.size();
    rig->doubleClickAt(row(1));
    EXPECT_EQ(rig->lastSent("Layer"), 0.f);
    // The first press of the double click may load B like a plain click, and that one load is
    // taken off the count. If B is current, two states less one must equal the one from before; if
    // A is still current, the count must not have changed.
    EXPECT_EQ(list->getCurrentPresetName() == "B" ? editor.states.size() - 1 : editor.states.size(), loads)
        << "the double click itself loads nothing";
}

TEST_F(PresetSelectorView, ManyPresetsScrollWithoutGoingNegative)
{
    std::vector<std::string> names;
    // Two digits keep the order by name equal to the order by number, so the row at index 5 is
    // P05.
    for (int i = 0; i < 40; ++i)
        names.push_back(fmt::format("P{:02}", i));
    open(names);
    EXPECT_GT(selector->getStepSize(), 0.f) << "40 rows in 10 need a scroll bar";
    // The top is held at 0 by the wheel itself, as no paint comes before the check.
    selector->mouseWheel(0, 3, 0, nullptr, 0);
    EXPECT_EQ(selector->getFirstVisible(), 0) << "the wheel never scrolls above the first row";
    selector->mouseWheel(0, -5, 0, nullptr, 0);
    rig->paintAll();
    EXPECT_EQ(selector->getFirstVisible(), 5);
    // Row 0 on the screen is index 5 after scrolling, so a hit test that forgot the scrolled top
    // would load P00.
    rig->clickAt(row(0));
    EXPECT_EQ(list->getCurrentPresetName(), "P05") << "rows are hit below the scrolled top";
    // The lower end is corrected by the next draw and not by the wheel, so the paint must come
    // before the check. 40 rows less the 10 visible ones give 30 as the last top.
    selector->mouseWheel(0, -100, 0, nullptr, 0);
    rig->paintAll();
    EXPECT_EQ(selector->getFirstVisible(), 30) << "the draw pulls the top back to the last page";

    // few rows: no scroll bar, and a click where it was selects a preset
    list->setSelectedFolder(list->getRootFolder()->find("Local", true), false);
    // The step size is checked after a paint, which is when the shorter folder's rows are laid
    // out.
    rig->paintAll();
    EXPECT_EQ(selector->getStepSize(), 0.f);
}

TEST_F(PresetSelectorView, MenuEntriesWaitForAnIdleDatabase)
{
    open({"A", "B"});
    rig->clickAt(row(0));
    // Entries that change a preset need both a preset under the mouse and a ready database; those
    // that act on the view or the selection stay on throughout.
    struct Case
    {
        const char* title;
        const char* idle;     // on the selected preset, the database ready
        const char* scanning; // the same while the database scans
        const char* noRow;    // below the last preset
    } cases[] = {
        {"Mark as Favourite 1", "on", "off", "off"},
        {"Mark as Junk", "on", "off", "off"},
        {"Show Junk", "on", "on", "on"},
        {"Select All", "on", "on", "on"},
        {"Deselect", "on", "on", "on"},
        {"Rename...", "on", "off", "off"},
        {"Move to Trash", "on", "off", "off"},
        {"Show in File Manager", "on", "on", "on"}, // one preset is selected
    };
    HB_Presets::Database* database = list->getDatabase(ModulePresetList::kReadAccess);
    // The stages share one list, and the suspended database is resumed at the end of its own
    // round, so "noRow" tests the missing row alone.
    for (const char* stage : {"idle", "scanning", "noRow"})
    {
        const bool scanning = std::string(stage) == "scanning";
        if (scanning) database->suspend(); // as while sound content installs
        // Row 6 lies below the two presets. A control-click there opens the menu and leaves A
        // selected, where a plain click would clear the selection.
        rig->clickAt(row(std::string(stage) == "noRow" ? 6 : 0), HB_View_PresetSelector::kControl);
        for (const Case& test : cases)
        {
            const char* expected = std::string(stage) == "idle" ? test.idle
                                   : scanning                   ? test.scanning
                                                                : test.noRow;
            EXPECT_EQ(menuState(test.title), expected) << test.title << " " << stage;
        }
        // The menu offers one of two titles for copying, so the test takes whichever is there;
        // like the changing entries it needs the idle database and a row.
        const std::string duplicate =
            menuState("Duplicate") == "missing" ? menuState("Copy to User Folder") : menuState("Duplicate");
        EXPECT_EQ(duplicate, std::string(stage) == "idle" ? "on" : "off") << stage;
        // Each stage has to build its menu anew, as the states of the entries are fixed when it
        // opens.
        rig->viewMan().releaseMenu();
        if (scanning) database->resume();
    }
}

TEST_F(PresetSelectorView, MenuActsOnThePresetsOfItsOpeningAfterTheRowsWereRebuilt)
{
    open({"A", "B", "C"});
    // C is at index 2 now. Once AA is added the rows are A, AA, B, C, so index 2 is B, and a menu
    // that remembered the row instead of the path would mark the wrong preset.
    rig->clickAt(row(2), HB_View_PresetSelector::kControl);
    EXPECT_EQ(fs::path(selector->getMenuPath()).stem(), "C");
    write("User/AA.vqp"); // a new row before C: the rows are read again
    list->syncWithDatabase();
    list->notifyPresetListChanged();
    ASSERT_TRUE(rig->chooseMenu("Mark as Junk"));
    // Mark 0 is junk and -1 is no mark, so neither the new preset nor B may have been touched.
    for (PresetListItem* item : list->getItems(0))
        EXPECT_EQ(item->getFavouriteMark(), item->getName() == "C" ? 0 : -1) << item->getName();
    EXPECT_TRUE(selector->getMenuPath().empty()) << "the frame goes with the menu";
}

TEST_F(PresetSelectorView, RenameIgnoresUnchangedAndBlankNames)
{
    open({"A", "B"});
    rig->clickAt(row(1), HB_View_PresetSelector::kControl);
    ASSERT_TRUE(rig->chooseMenu("Rename..."));
    // The dialog is asked for with the list's name limit of 32, set in open(), and the present
    // name as its text.
    ASSERT_FALSE(editor.heard("dialog HB_View_PresetSelector.rename NameSize=32 NameText=B").empty());
    LogCapture log;
    // The unchanged name, the empty one and one of blanks alone must all end before the rename
    // starts, which the log shows below: the rows would look the same after renaming B to B.
    for (const char* name : {"B", "", "   "})
    {
        editor.dialogCallback("Rename", {{"NameText", name}});
        EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"A", "B"})) << '"' << name << '"';
    }
    // The name is a valid one here, so it is the button alone that stops the rename.
    editor.dialogCallback("Cancel", {{"NameText", "Keys"}});
    EXPECT_FALSE(log.contains("renaming preset")) << log.text();
    editor.dialogCallback("Rename", {{"NameText", "Keys"}});
    EXPECT_TRUE(log.contains("renaming preset 'B' to 'Keys'"));
    EXPECT_TRUE(fs::exists(at("User/Keys.vqp")));
}

TEST_F(PresetSelectorView, ShiftCommandDragMakesOneFlatArchivePerDrop)
{
    // A second preset with the file name B.vqp, told apart by its author line, for the name clash
    // at the end of the test.
    write("Local/Bank/B.vqp", presetText("Author: other B"));
    open({"A", "B"});
    rig->clickAt(row(0));
    rig->clickAt(row(1), HB_View_PresetSelector::kCommand);
    rig->release(row(1));
    // Shift and command at this press turn the drag of the selected presets into one archive; the
    // plain drag in the next test gives a file item for each preset.
    rig->clickAt(row(1), HB_View_PresetSelector::kShift | HB_View_PresetSelector::kCommand);
    HB_Clipboard::Clipboard clipboard;
    // Called directly, as the rig starts no platform drag. The item only promises the archive; the
    // file is written when a drop fulfils the promise.
    selector->writeItems(clipboard);
    ASSERT_EQ(clipboard.getNumItems(), 1u);
    EXPECT_EQ(clipboard.getItem(0)->getString(HB_Clipboard::kDropName), "Presets.zip");
    const HB_Clipboard::DragLabelStyle label = selector->getDragLabelStyle(clipboard.getItem(0)->getEntries().front());
    EXPECT_TRUE(label.text.empty()) << "the archive's name labels the drag";
    EXPECT_EQ(label.fontSize, 11.f) << "in the list's font size";

    const fs::path drop = at("Desktop");
    fs::create_directories(drop);
    // The same promise is fulfilled twice in one folder. The second archive must not replace the
    // first, so it gets a number, starting at 1.
    for (const char* expected : {"Presets.zip", "Presets 1.zip"})
    {
        const std::optional<std::string> archive = clipboard.getItem(0)->fulfilPromise(drop.string());
        ASSERT_TRUE(archive) << expected;
        EXPECT_EQ(fs::path(*archive).filename(), expected);
    }
    auto reader = HB_FileArchive::createReader(drop / "Presets.zip");
    ASSERT_TRUE(reader && reader->load(drop / "Presets.zip"));
    std::set<std::string> entries;
    for (const HB_FileArchive::Entry& entry : reader->getEntries())
        entries.insert(entry.path);
    // The entries are bare file names without "User/", which is what makes the archive flat; the
    // set leaves their order open.
    EXPECT_EQ(entries, (std::set<std::string>{"A.vqp", "B.vqp"}));

    // two presets of one file name from different folders both go in
    const std::optional<std::string> both = HB_View_PresetSelector::writeArchive(
        {at("User/B.vqp").string(), at("Local/Bank/B.vqp").string()}, drop);
    ASSERT_TRUE(both);
    auto second = HB_FileArchive::createReader(*both);
    ASSERT_TRUE(second && second->load(*both));
    entries.clear();
    for (const HB_FileArchive::Entry& entry : second->getEntries())
        entries.insert(entry.path);
    // Inside an archive the numbering starts at 2, so the later of two equal names becomes "B
    // 2.vqp".
    EXPECT_EQ(entries, (std::set<std::string>{"B.vqp", "B 2.vqp"}));
    const std::optional<HB_FileView::Buffer> other = second->readFile("B 2.vqp");
    ASSERT_TRUE(other);
    // The content shows that the renamed entry is the preset from Local/Bank, the second path
    // given, and not the first one packed twice.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(other->data()), other->size()).find("other B"),
              std::string::npos);
}

TEST_F(PresetSelectorView, PlainDragWritesOneFileItemPerSelectedPreset)
{
    open({"A", "B", "C"});
    rig->clickAt(row(0));
    rig->clickAt(row(2), HB_View_PresetSelector::kCommand);
    HB_Clipboard::Clipboard clipboard;
    selector->writeItems(clipboard);
    // B lies between the two clicked presets and is not selected, so it must not come along.
    ASSERT_EQ(clipboard.getNumItems(), 2u);
    EXPECT_EQ(clipboard.getItem(0)->getPath(), at("User/A.vqp").string());
    EXPECT_EQ(clipboard.getItem(1)->getPath(), at("User/C.vqp").string());
    EXPECT_EQ(clipboard.getItem(1)->getUserData<int32_t>("DropSource"), 2);
    EXPECT_EQ(selector->getSourceName(), "Presets");
}

TEST_F(PresetSelectorView, DropsFromAnotherListAreNotAllowed)
{
    write("Elsewhere/New.vqp");
    open({"A"});
    DragRig outside;
    // This drag has no initiator, as with files from the desktop. The second drag below carries
    // the same file, so the initiator is all that differs.
    HB_DragDrop::Session& fromFiles = outside.drag({draggedFileItem(at("Elsewhere/New.vqp"))});
    EXPECT_GT(selector->evaluateDrop(fromFiles).count, 0)
        << "files from outside the editor: the folder decides";

    // Declared before the drag rig whose clipboard points to it, so it is destroyed after that
    // rig.
    ForeignListInitiator foreign;
    DragRig inside;
    HB_DragDrop::Session& fromList = inside.drag({draggedFileItem(at("Elsewhere/New.vqp"))});
    inside.core.clipboard().setInitiator(&foreign);
    const HB_DragDrop::DropEvaluation answer = selector->evaluateDrop(fromList);
    EXPECT_EQ(answer.label, HB_DragDrop::kNotAllowed);
    EXPECT_EQ(answer.count, 0);

    // Evaluating has copied nothing yet; it is this call that puts the file into the selected
    // folder, "User".
    EXPECT_TRUE(selector->handleDrop(fromFiles));
    EXPECT_TRUE(fs::exists(at("User/New.vqp")));
}

TEST_F(PresetSelectorView, RowsShowSelectionMarksAndTheScrollBar)
{
    std::vector<std::string> names;
    // 14 rows of 16 pixels make 224, more than the height of 160, so the picture includes a scroll
    // bar. Hiding the junk preset leaves 13 rows, or 208 pixels, which is still too many.
    for (int i = 0; i < 14; ++i)
        names.push_back(fmt::format("Preset {:02}", i));
    // Each colour slot gets a value of its own, so a part drawn with the wrong slot changes the
    // picture.
    open(names, "COLOUR name='ListBack' rgba='202428ff'\n"
                "COLOUR name='ListText' rgba='d0d4d8ff'\n"
                "COLOUR name='SelBack' rgba='3060a0ff'\n"
                "COLOUR name='SelText' rgba='ffffffff'\n"
                "COLOUR name='Track' rgba='606870ff'\n"
                "COLOUR name='Thumb' rgba='a0a8b0ff'\n"
                "COLOUR name='Fav' rgba='405030ff'\n"
                "COLOUR name='Junk' rgba='503030ff'\n"
                "PROPERTY control='List' name='colours' id='0' value='ListBack'\n"
                "PROPERTY control='List' name='colours' id='1' value='ListText'\n"
                "PROPERTY control='List' name='colours' id='2' value='SelBack'\n"
                "PROPERTY control='List' name='colours' id='3' value='SelText'\n"
                "PROPERTY control='List' name='colours' id='4' value='Track'\n"
                "PROPERTY control='List' name='colours' id='5' value='Thumb'\n"
                "PROPERTY control='List' name='colours' id='8' value='Fav'\n"
                "PROPERTY control='List' name='colours' id='12' value='Junk'\n");
    // Marks Preset 01, which stays listed, so index 3 in the next line is still Preset 03.
    list->setFavouriteMark({list->getItemAt(1, 0)}, 1);
    list->setFavouriteMark({list->getItemAt(3, 0)}, 0); // junk: not listed while "Show Junk" is off
    // Row 2 lies above the hidden preset, so this selects Preset 02 whether or not the rows have
    // already closed up.
    rig->clickAt(row(2));
    rig->tick();
    rig->expectImage("tests/data/HB_View/PresetSelector/rows-marks-scrollbar.png");
}

TEST_F(PresetSelectorView, ADragNamesItsListsForTheSyncAfterIt)
{
    selectorType = "DraggingSelector";
    open({"A", "B"});
    // Makes sure that the skin created the test's class, since the core is out of reach through
    // the base pointer.
    auto* dragging = dynamic_cast<DraggingSelector*>(selector);
    ASSERT_NE(dragging, nullptr);
    rig->clickAt(row(1)); // loads and selects B; the press starts a drag of it
    // The press ran through startDrag, which returned the session on this core, so the key that
    // the selector left with the drag can be read here.
    EXPECT_EQ(dragging->core.getSourceData(), list->getModuleKey());
}
