// The folder tree's context menu, its folder dialogs, the copy and paste keys, a folder dragged out
// and drops onto folder rows, over a real patch list and database.

#include "../../../HB_Files/PresetList/PresetList_TestRig.h"

#include "Controls/Browser/HB_View_PresetManager.h"
#include "Core/Objects/HB_NativeMenuTable.h"
#include "PresetList/Folders/PresetFileFolder.h"
#include "Support/NativeMenuRig.h"
#include "Support/ViewTestRig.h"
#include "ViewMan/Menus/HB_Menu.h"

#include <gtest/gtest.h>

using namespace PresetListTest;

namespace
{

class MenuTreeBridge : public RigBridge
{
  public:
    // Returns null while list is unset. A test sets it back to null to make the preset system look
    // busy.
    ModulePresetList* getModulePresetList(const std::string& name) override
    {
        return list && name == list->getName() ? list : nullptr;
    }
    ModulePresetList* list = nullptr; // borrowed from the fixture
};

// A drag from another view of the editor, naming the list its items come from.
class NamedListInitiator : public HB_Clipboard::Initiator
{
  public:
    explicit NamedListInitiator(std::string name) : mName(std::move(name)) {}
    void writeItems(HB_Clipboard::Clipboard&) override {}
    // evaluateDrop goes by this name: a drag from "Presets", the tree's own list, is taken and one
    // from "Osc1" is refused.
    std::string getSourceName() const override { return mName; }

  private:
    std::string mName;
};

class PresetManagerMenu : public PresetListDB
{
  protected:
    // "Local" holds Pads and the folders F00 .. F(n-1); "User" one preset; a tag folder at the root.
    void open(int folders = 0, bool withTagFolder = true)
    {
        write("Local/Pads/Warm.vqp");
        // Two digits keep F00 to F05 in order by name, so that a row number can be worked out from
        // a folder's number.
        for (int i = 0; i < folders; ++i)
            write(fmt::format("Local/F{:02}/P.vqp", i));
        write("User/U.vqp");
        editor.withEngineFolders();
        database = openDatabase();
        list = makePatchList(database);
        // Added after makePatchList, behind the engine's folders, so Tags is the last row of the
        // tree.
        if (withTagFolder) list->getRootFolder()->addChild(std::make_unique<PlainFolder>("Tags"));
        bridge.list = list.get();
        ViewTestRig::Options options;
        options.bridge = &bridge;
        // The height of 64 shows 4 rows of 16. The tests count on this for the row positions and
        // for the edges that scroll.
        rig = std::make_unique<ViewTestRig>(
            "CONTROL type='PresetManager' name='Tree' parent='root' bounds='0 0 200 64'\n", 200, 64, options);
        tree = rig->controlAs<HB_View_PresetManager>("Tree");
        ASSERT_NE(tree, nullptr);
        // The tree finds its list through the bridge by this name, so it is set before the message
        // that initialises the view.
        tree->setModuleName("Presets");
        tree->receiveMessage(nullptr, HB_View_PresetManager::kMsgViewInitialized, 0, nullptr);
        rig->paintAll();
    }
    // The scan runs in the background, so a file written after open() is sure to be known once the
    // wait is over, not when rescanPresets returns.
    void rescan()
    {
        list->rescanPresets();
        waitForReady(*database);
    }
    PresetFolder* folder(const char* path) { return list->getRootFolder()->findDBPathInPresets(path, false); }
    // Rows count from 0 and depths from 1. Row 1 at depth 2 gives {16 + 20, 16 + 8} = {36, 24}:
    // right of the indent and in the middle of the line.
    static vecT<float> onName(int row, int depth = 1)
    {
        return {(depth - 1) * 16.f + 20.f, row * 16.f + 8.f};
    }
    // An entry that is not found gives a value with all bits set, the disabled bit among them, so
    // enabled() is false for it too.
    uint32_t entryFlags(const char* title, const char* parent = nullptr)
    {
        const int32_t n = nativemenurig::findEntry(rig->viewMan(), title, parent);
        return n ? rig->viewMan().getNativeMenuEntry(n)->flags : 0xFFFFFFFFu;
    }
    bool enabled(const char* title) { return (entryFlags(title) & kNativeMenuDisabled) == 0; }
    bool checked(const char* title, const char* parent)
    {
        return (entryFlags(title, parent) & HB_Menu::Action::kChecked) != 0;
    }
    std::string lastMessage() const { return editor.messages.empty() ? "" : editor.messages.back(); }

    MenuTreeBridge bridge;
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
    std::unique_ptr<ViewTestRig> rig;
    HB_View_PresetManager* tree = nullptr;
};

} // namespace

TEST_F(PresetManagerMenu, ARightPressOutsideAnyRowOffersOnlyTheTreeEntries)
{
    open();
    // With Local closed the rows are Local, User and Tags, which end at 3 * 16 = 48. The click at
    // 56 falls below them but still inside the view of 64.
    folder("/Local")->setOpen(false);
    rig->paintAll();
    rig->clickAt({40.f, 56.f}, HB_ViewControl::kModifierContext); // below Local, User and Tags
    const std::vector<std::string> items = rig->menuItems();
    // the rig has no locale: the Linux string table shows the last two as "... in File Manager"
    EXPECT_EQ(items, (std::vector<std::string>{"Refresh", "Create New...", "Rename...", "Open in Finder",
                                               "Show in Finder"}))
        << "no recycle entry, no folder entries";
    EXPECT_TRUE(enabled("Refresh"));
    for (const char* title : {"Create New...", "Rename...", "Open in Finder", "Show in Finder"})
        EXPECT_FALSE(enabled(title)) << title;
    EXPECT_EQ(rig->menuItems("On Open Expand to"),
              (std::vector<std::string>{"none", "top level only", "one down", "two down", "three down",
                                        "all levels"}));
    EXPECT_TRUE(checked("top level only", "On Open Expand to")) << "without the preference";
    EXPECT_EQ(rig->menuItems("Hidden Folders"), std::vector<std::string>{"Tags"})
        << "file folders are never hidden";
    EXPECT_FALSE(checked("Tags", "Hidden Folders"));
    EXPECT_EQ(nativemenurig::findEntry(rig->viewMan(), "Consolidate Presets"), 0)
        << "only with the preference \"Consolidate Library\"";

    ASSERT_TRUE(rig->chooseMenu("all levels", "On Open Expand to"));
    EXPECT_EQ(list->getFolderExpansionLevel(), 999);
    EXPECT_EQ(tree->getMenuFolder(), nullptr);
    // The menu is opened again to see that the check mark has moved to the chosen level, and the
    // next choice needs an open menu as well.
    rig->clickAt({40.f, 56.f}, HB_ViewControl::kModifierContext);
    EXPECT_TRUE(checked("all levels", "On Open Expand to"));
    ASSERT_TRUE(rig->chooseMenu("Tags", "Hidden Folders"));
    EXPECT_TRUE(isHiddenInTree(folder("/Tags")));
    // The 3 rows less the hidden Tags make 2; the tree is painted before the count is read.
    rig->paintAll();
    EXPECT_EQ(tree->getRowCount(), 2) << "the hidden folder left the tree: Local and User";
}

TEST_F(PresetManagerMenu, AFileFolderRowEnablesItsEntriesAndConsolidateIsAnAlternate)
{
    open();
    // Set before the click, because the entry is put into the menu when the menu is built.
    editor.setPreference("PresetBrowser", "Consolidate Library", "YES", 0, 1, false);
    ASSERT_TRUE(list->isConsolidateLibrary());
    rig->clickAt(onName(0), HB_ViewControl::kModifierContext); // Local
    EXPECT_EQ(tree->getMenuFolder(), folder("/Local")) << "outlined while the menu is open";
    for (const char* title :
         {"Refresh", "Consolidate Presets", "Create New...", "Open in Finder", "Show in Finder"})
        EXPECT_TRUE(enabled(title)) << title;
    EXPECT_FALSE(enabled("Rename...")) << "a root folder keeps its name";
    const int32_t consolidate = nativemenurig::findEntry(rig->viewMan(), "Consolidate Presets");
    ASSERT_NE(consolidate, 0);
    EXPECT_NE(rig->viewMan().getNativeMenuEntry(consolidate)->flags & HB_Menu::Action::kIsAlternate, 0u);
}

TEST_F(PresetManagerMenu, TheNewFolderDialogCreatesATrimmedNameAndRefusesBadOnes)
{
    open();
    tree->createFolder(dynamic_cast<PresetFileFolder*>(folder("/Local")));
    EXPECT_EQ(lastMessage(), "dialog HB_View_PresetManager.newFolder NameSize=64");
    ASSERT_TRUE(editor.dialogCallback);
    // The callback is copied and then called six times, as if the dialog kept being answered, so
    // it must not depend on being used once.
    const PresetListEditor::DialogCallback answer = editor.dialogCallback;

    answer("Cancel", {{"NameText", "Nope"}});
    EXPECT_FALSE(fs::exists(at("Local/Nope")));
    // The outer spaces go and the inner one stays: " Pads 2 " becomes "Pads 2". The new folder
    // also becomes the selected one.
    answer("Create", {{"NameText", " Pads 2 "}});
    EXPECT_TRUE(fs::is_directory(at("Local/Pads 2")));
    ASSERT_NE(list->getSelectedFolder(), nullptr);
    EXPECT_EQ(list->getSelectedFolder()->getName(), "Pads 2");

    // "Pads" exists since open(). "../Out" would lead from Local to "Out" beside it, which is why
    // that path is checked after the loop.
    struct Case
    {
        const char* name;
        const char* message;
    } refused[] = {
        {"Pads", "message Creating folder failed!: Folder 'Pads' already exists."},
        {"a:b", "message Creating folder failed!: The name 'a:b' contains characters that are not allowed."},
        {"../Out",
         "message Creating folder failed!: The name '../Out' contains characters that are not allowed."},
    };
    for (const Case& test : refused)
    {
        answer("Create", {{"NameText", test.name}});
        EXPECT_EQ(lastMessage(), test.message) << test.name;
    }
    EXPECT_FALSE(fs::exists(at("Out"))) << "nothing outside the library";
    EXPECT_FALSE(fs::exists(at("Local/Pads 3")));
    // Three spaces are trimmed to nothing. Comparing the number of messages before and after shows
    // that none was added, which lastMessage() could not tell from the same message given again.
    const size_t heard = editor.messages.size();
    answer("Create", {{"NameText", "   "}});
    EXPECT_EQ(editor.messages.size(), heard) << "an empty name does nothing, silently";
}

TEST_F(PresetManagerMenu, ANewFolderDialogWhoseFolderWentLogsAndMakesNothing)
{
    open();
    tree->createFolder(dynamic_cast<PresetFileFolder*>(folder("/Local/Pads")));
    ASSERT_TRUE(editor.dialogCallback);
    folder("/Local")->removeChild(folder("/Local/Pads")); // as a rebuild without it would
    // The dialog is still waiting while its folder is gone from the tree. The callback therefore
    // looks the folder up by its path on disk, the one the log names, and does not hold on to the
    // folder object.
    ASSERT_EQ(list->getRootFolder()->findFSPathInPresets(at("Local/Pads")), nullptr);
    LogCapture log;
    editor.dialogCallback("Create", {{"NameText", "Inner"}});
    EXPECT_TRUE(
        log.contains("ERROR: Could not find folder '" + at("Local/Pads").string() + "' for create folder."))
        << log.text();
    EXPECT_FALSE(fs::exists(at("Local/Pads/Inner")));
}

TEST_F(PresetManagerMenu, TheRenameDialogShowsTheTypeAndTitleAndFindsItsFolderByPath)
{
    open();
    // A sibling named Bass gives the first rename a name that is already taken.
    write("Local/Bass/B.vqp");
    rescan();
    folder("/Local")->setOpen(true);
    PresetFolder* pads = folder("/Local/Pads");
    ASSERT_NE(pads, nullptr);
    tree->renameFolder(pads);
    EXPECT_EQ(lastMessage(),
              "dialog HB_View_PresetManager.renameFolder NameSize=64 NameText=Pads TitleText=rename " +
                  pads->getTypeName());
    const PresetListEditor::DialogCallback answer = editor.dialogCallback;
    answer("Rename", {{"NameText", "Bass"}});
    // rfind with position 0 matches at the start alone, which leaves the reason after the failure
    // text open. The same callback is then used again with a free name, as Pads is still where it
    // was.
    EXPECT_EQ(lastMessage().rfind("message Renaming folder failed!", 0), 0u) << lastMessage();
    EXPECT_TRUE(fs::is_directory(at("Local/Pads")));
    answer("Rename", {{"NameText", " Strings "}});
    EXPECT_TRUE(fs::is_directory(at("Local/Strings")));
    EXPECT_FALSE(fs::exists(at("Local/Pads")));
}

TEST_F(PresetManagerMenu, CopyAndPasteKeysUseTheEditorsClipboard)
{
    open();
    write("User/V.vqp");
    rescan();
    list->setSelectedFolder(folder("/User"), true);
    list->selectFirstItems(2, false); // U and V
    ASSERT_EQ(list->getSelectedPaths().size(), 2u);
    // Copy is tested with a small letter and paste further down with a capital, so the key counts
    // in either case. A further modifier makes the key pass on: false means not handled.
    EXPECT_TRUE(tree->handleKeyEvent('c', HB_ViewControl::kModifierCommand));
    EXPECT_EQ(rig->viewMan().getClipboard().getNumItems(), 2u);
    EXPECT_FALSE(tree->handleKeyEvent('c', HB_ViewControl::kModifierCommand | HB_ViewControl::kModifierFine))
        << "only with the command modifier alone";

    // Paste goes into the selected folder, so the selection is moved from the source to Pads
    // first.
    list->setSelectedFolder(folder("/Local/Pads"), true);
    EXPECT_TRUE(tree->handleKeyEvent('V', HB_ViewControl::kModifierCommand));
    EXPECT_TRUE(fs::exists(at("Local/Pads/U.vqp")));
    EXPECT_TRUE(fs::exists(at("Local/Pads/V.vqp")));
}

TEST_F(PresetManagerMenu, APressedFolderWritesItselfWithTheRowPosition)
{
    open();
    HB_Clipboard::Clipboard untouched;
    tree->writeItems(untouched);
    EXPECT_EQ(untouched.getNumItems(), 0u) << "nothing pressed, nothing written";

    folder("/Local")->setOpen(true);
    rig->paintAll();
    // The click makes Pads the pressed folder, and writeItems writes that one. Its row 1 and depth
    // 2 come back as the position {2 * 16 + 12, 16 + 8} = {44, 24}.
    rig->clickAt(onName(1, 2)); // Local/Pads
    ASSERT_EQ(tree->getPressedFolder(), folder("/Local/Pads"));
    HB_Clipboard::Clipboard clipboard;
    tree->writeItems(clipboard);
    ASSERT_EQ(clipboard.getNumItems(), 1u);
    const auto position = clipboard.getItem(0)->getUserData<vecT<float>>(HB_Clipboard::kPathItemPosition);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->x, 2 * 16.f + 12.f) << "left + depth x indent + text distance";
    EXPECT_EQ(position->y, 1 * 16.f + 8.f) << "top + row x line height + 8";
    EXPECT_EQ(tree->getSourceName(), "Presets");
}

TEST_F(PresetManagerMenu, ADraggedFolderIsPicturedAsItsRowIconAndName)
{
    open();
    folder("/Local")->setOpen(true);
    rig->paintAll();
    rig->clickAt(onName(1, 2)); // Local/Pads
    HB_Clipboard::Clipboard clipboard;
    tree->writeItems(clipboard);
    ASSERT_EQ(clipboard.getNumItems(), 1u);
    const HB_Clipboard::DataEntry& dragged = clipboard.getItem(0)->getEntries().front();
    // the stand-in icon is an address only: nothing is painted from here on
    editor.images["BrowserIcon-FileFolder"] = 0;
    HB_Graphic* const folderIcon = editor.getImage("BrowserIcon-FileFolder");

    const HB_Clipboard::DragLabelStyle style = tree->getDragLabelStyle(dragged);
    EXPECT_EQ(style.text, "Pads");
    EXPECT_EQ(style.icon, folderIcon);
    EXPECT_EQ(style.fontSize, 11.f);
    const auto same = [](const HB_Rect& a, const HB_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; };
    EXPECT_TRUE(same(style.frame, {0.f, 0.f, 200.f - 16.f, 16.f})) << "the control's width less 16, a line high";
    EXPECT_TRUE(same(style.iconFrame, {0.f, 2.5f, 14.f, 14.f}));
    EXPECT_TRUE(same(style.textFrame, {12.f, -2.f, 0.f, 16.f})) << "text distance, text offset";

    // a promised packed copy is the pressed folder without its icon; what the tree cannot name has no picture
    HB_Clipboard::Item packed;
    // The promise carries no path, so the name has to come from the folder pressed by the click
    // above.
    packed.addPromise(tree, HB_Clipboard::DataKind::File, HB_Clipboard::kFolderPacked);
    HB_Clipboard::Item elsewhere, text;
    // The tree can name neither: the first path is not in the library, and the second is a plain
    // value, even though its text is the path of a real folder. Both give an empty style with a
    // width of 0.
    elsewhere.addFile(at("Elsewhere").string(), HB_Clipboard::kFolder);
    text.addValue("/Local/Pads", HB_Clipboard::kFolderDBPath);
    const HB_Clipboard::DragLabelStyle packedStyle = tree->getDragLabelStyle(packed.getEntries().front());
    EXPECT_EQ(packedStyle.text, "Pads");
    EXPECT_EQ(packedStyle.icon, nullptr);
    for (const HB_Clipboard::Item* item : {&elsewhere, &text})
    {
        const HB_Clipboard::DragLabelStyle none = tree->getDragLabelStyle(item->getEntries().front());
        EXPECT_EQ(none.frame.w, 0.f);
        EXPECT_TRUE(none.text.empty());
        EXPECT_EQ(none.icon, nullptr);
    }
}

TEST_F(PresetManagerMenu, DropsTakeThisListsDragsOnlyAndScrollAtTheEdges)
{
    open(6);
    folder("/Local")->setOpen(true); // Local, F00..F05, Pads, User, Tags: 10 rows, 4 shown
    rig->paintAll();
    DragRig drag;
    HB_DragDrop::Session& session = drag.drag({draggedFileItem(at("User/U.vqp"))});
    NamedListInitiator selectorOfThisList("Presets"), otherList("Osc1");

    // y = 40 is in row 2. Local is row 0 and F00 row 1, so the target is F01.
    drag.core.setPosition({40.f, 2 * 16.f + 8.f}); // Local/F01
    drag.core.clipboard().setInitiator(&selectorOfThisList);
    HB_DragDrop::DropEvaluation answer = tree->evaluateDrop(session);
    EXPECT_NE(answer.operation, 0) << "presets of this list's own selector are taken";
    EXPECT_EQ(tree->getDropTargetFolder(), folder("/Local/F01"));

    drag.core.clipboard().setInitiator(&otherList);
    answer = tree->evaluateDrop(session);
    EXPECT_EQ(answer.label, HB_DragDrop::kNotAllowed) << "another module's list";
    EXPECT_EQ(answer.operation, 0);

    // The accepted initiator is put back, so that the refusal below comes from the edge and not
    // from the source.
    drag.core.clipboard().setInitiator(&selectorOfThisList);
    drag.core.setPosition({40.f, 64.f - 3.f});
    EXPECT_EQ(tree->evaluateDrop(session).label, HB_DragDrop::kNotAllowed);
    // At y = 61 the drag is 3 from the bottom: 2 stands for scrolling down, as the first row then
    // moves from 0 to 1. Near the top the value is 1, and 0 means no scrolling.
    EXPECT_EQ(tree->getAutoScroll(), 2);
    // Longer than the 0.1 s that has to pass per row. The first timer() call after it scrolls; the
    // second follows at once and does not.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    tree->timer();
    EXPECT_EQ(tree->getFirstRow(), 1);
    tree->timer();
    EXPECT_EQ(tree->getFirstRow(), 1) << "one row per 0.1 s";

    drag.core.setPosition({40.f, 2.f});
    EXPECT_EQ(tree->evaluateDrop(session).label, HB_DragDrop::kNotAllowed);
    EXPECT_EQ(tree->getAutoScroll(), 1);
    tree->dragExited(session);
    EXPECT_EQ(tree->getAutoScroll(), 0);
    EXPECT_EQ(tree->getDropTargetFolder(), nullptr);
}

TEST_F(PresetManagerMenu, ADragKeepsEachFoldersAnswerUntilItLeavesTheTree)
{
    open();
    DragRig drag;
    HB_DragDrop::Session& session = drag.drag({draggedFileItem(at("User/U.vqp"))});
    drag.core.setPosition({40.f, 16.f + 8.f}); // Local/Pads
    tree->dragEntered(session);
    ASSERT_EQ(tree->evaluateDrop(session).operation, HB_DragDrop::kOperationMove) << "a file of this volume";
    // With the file gone a new evaluation would answer copy instead of move, so a repeated move
    // shows that the answer was kept for this folder.
    fs::remove(at("User/U.vqp")); // the folder's answer looked at it on disk
    EXPECT_EQ(tree->evaluateDrop(session).operation, HB_DragDrop::kOperationMove) << "the answer of this drag";
    EXPECT_EQ(tree->getDropTargetFolder(), folder("/Local/Pads"));

    drag.core.setModifiers(HB_DragDrop::kModifierOption);
    EXPECT_EQ(tree->evaluateDrop(session).operation, HB_DragDrop::kOperationCopy) << "other keys ask again";
    drag.core.setModifiers(0);
    tree->receiveMessage(nullptr, HB_View_PresetManager::kMsgDatabaseReady, 0, nullptr);
    EXPECT_EQ(tree->evaluateDrop(session).operation, HB_DragDrop::kOperationCopy)
        << "a database that became ready asks again: the file is no longer on this volume";

    // The file has to be back before the next drag starts, or the fresh answer would be copy
    // again.
    write("User/U.vqp");
    tree->dragExited(session);
    tree->dragEntered(session);
    EXPECT_EQ(tree->evaluateDrop(session).operation, HB_DragDrop::kOperationMove) << "the next drag asks again";
}

TEST_F(PresetManagerMenu, ADroppedDamagedPresetIsRefusedWithAMessage)
{
    open();
    write("Outside/bad.vqp", "not a preset");
    DragRig drag;
    HB_DragDrop::Session& session = drag.drag({draggedFileItem(at("Outside/bad.vqp"))});
    drag.core.clipboard().setAllowedOperations(HB_DragDrop::kOperationCopy); // a file manager's copy
    drag.core.setPosition({40.f, 2 * 16.f + 8.f}); // User, below Local and Local/Pads
    // The answer is not checked here; the refusal is expected from handleDrop, which returns
    // false, copies nothing and gives one message.
    tree->evaluateDrop(session);
    EXPECT_FALSE(tree->handleDrop(session));
    EXPECT_FALSE(fs::exists(at("User/bad.vqp")));
    EXPECT_EQ(editor.heard("message"),
              std::vector<std::string>{"message Can not Copy!: Contains incompatible files."});
}

TEST_F(PresetManagerMenu, ABusyPresetSystemRefusesDrops)
{
    open();
    DragRig drag;
    HB_DragDrop::Session& session = drag.drag({draggedFileItem(at("User/U.vqp"))});
    drag.core.setPosition({40.f, 16.f + 8.f}); // Local/Pads
    // The same drop is accepted first, so the refusals after it come from the missing list alone.
    // handleDrop refuses by itself as well and does not rely on the answer given before.
    ASSERT_NE(tree->evaluateDrop(session).operation, 0);
    bridge.list = nullptr; // the view manager finds no ready "Presets" list
    const HB_DragDrop::DropEvaluation answer = tree->evaluateDrop(session);
    EXPECT_EQ(answer.label, HB_DragDrop::kNotAllowed);
    EXPECT_EQ(answer.operation, 0);
    EXPECT_FALSE(tree->handleDrop(session));
    EXPECT_FALSE(fs::exists(at("Local/Pads/U.vqp")));
}

TEST_F(PresetManagerMenu, CopyAndPasteKeysPassOnWhileTheDatabaseIsReadOnly)
{
    open();
    write("User/V.vqp");
    rescan();
    list->setSelectedFolder(folder("/User"), true);
    list->selectFirstItems(2, false);
    ASSERT_EQ(list->getSelectedPaths().size(), 2u);
    // 2 presets go on the clipboard while the database can still be written. Later 1 preset is
    // selected, so a copy that went through then would show in the number of items.
    ASSERT_TRUE(tree->handleKeyEvent('c', HB_ViewControl::kModifierCommand)); // something to paste later
    ASSERT_EQ(rig->viewMan().getClipboard().getNumItems(), 2u);
    list->setSelectedFolder(folder("/Local/Pads"), true);
    list->selectFirstItems(1, false);

    // a delayed rescan keeps the database readable but not writable for a while
    ASSERT_TRUE(database->startScan(false, true, false));
    // Polls for about 5 seconds at the least until the scan reaches this state, and stops as soon
    // as it does; the ASSERT after it fails the test if the state was not met.
    for (int i = 0; i < 5000 && database->getState() != HB_Presets::kStateReadingHeaders; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(database->getState(), HB_Presets::kStateReadingHeaders);
    // The list can still be read and has a selection, so the keys are refused for want of write
    // access and not for lack of something to copy.
    ASSERT_TRUE(list->getDatabase(ModulePresetList::kReadAccess));
    ASSERT_FALSE(list->getSelectedPaths().empty());

    EXPECT_FALSE(tree->handleKeyEvent('C', HB_ViewControl::kModifierCommand)) << "the copy key passes on";
    EXPECT_EQ(rig->viewMan().getClipboard().getNumItems(), 2u) << "the earlier copy stays";
    EXPECT_FALSE(tree->handleKeyEvent('v', HB_ViewControl::kModifierCommand)) << "the paste key passes on";
    EXPECT_FALSE(fs::exists(at("Local/Pads/U.vqp")));
    EXPECT_FALSE(fs::exists(at("Local/Pads/V.vqp")));
}
