// Stepping through the patch list across folders, and the rows of the folder view.

#include "PresetList/PresetList_TestRig.h"

namespace PresetListTest
{
namespace
{

class PresetStepping : public PresetListDB
{
  protected:
    // Local/A: a1 a2, Local/B: b1, User (empty), User/C: c1 c2; "Local" and "User" hold none.
    void SetUp() override
    {
        // Each body ends with the file's two-letter stem, so the tail of a state sent to the
        // engine tells which preset it came from.
        for (const char* file :
             {"Local/A/a1.vqp", "Local/A/a2.vqp", "Local/B/b1.vqp", "User/C/c1.vqp", "User/C/c2.vqp"})
            write(file, presetText() + fs::path(file).stem().string());
        editor.withEngineFolders();
        database = openDatabase();
        list = makePatchList(database);
    }
    PresetFolder* folder(const std::string& treePath) const
    {
        return list->getRootFolder()->findDBPathInPresets(treePath, true);
    }
    // Selects the folder first, because the rows searched are those of the selected folder. FAIL
    // returns from this helper only, so a calling test runs on after a missing row.
    void loadFrom(const std::string& treePath, const std::string& rowName)
    {
        list->setSelectedFolder(folder(treePath), true);
        for (PresetListItem* row : list->getItems(0))
            if (row->getName() == rowName)
            {
                list->loadPreset(row);
                return;
            }
        FAIL() << rowName;
    }

    // Members are destroyed in reverse order, so the list goes before this reference to the
    // database is released.
    std::shared_ptr<HB_Presets::Database> database;
    std::unique_ptr<ModulePresetList> list;
};

TEST_F(PresetStepping, StepsCrossFolderBoundariesBothWays)
{
    struct Case
    {
        const char* folder;
        const char* from;
        bool forward;
        bool showcaseHidden;
        // The preset names before and after the step, joined by a space: "a2 b1" means that a2 was
        // current and b1 got loaded.
        const char* loaded;
        // The value returned by the step. Within the tree it is the row in the folder reached, so
        // going back from b1 to a2 gives 1. Wrapping round gives -1 even though a preset was
        // loaded.
        int32_t index;
    } cases[] = {
        {"/Local/A", "a1", true, false, "a1 a2", 1},
        {"/Local/A", "a2", true, false, "a2 b1", 0},
        {"/Local/B", "b1", true, false, "b1 c1", 0}, // past the empty "User"
        {"/User/C", "c2", true, false, "c2 a1", -1}, // the tree's end starts over at "Local"
        {"/User/C", "c2", true, true, "c2 c1", -1},  // a hidden showcase restarts at the current folder
        {"/Local/B", "b1", false, false, "b1 a2", 1},
        {"/User/C", "c1", false, false, "c1 b1", 0},   // back past the empty "User"
        {"/Local/A", "a1", false, false, "a1 c2", -1}, // the very first goes to the very last
    };
    for (const Case& test : cases)
    {
        // Set for every case, because all cases share one list and the flag would otherwise carry
        // over.
        list->setShowcaseHidden(test.showcaseHidden);
        loadFrom(test.folder, test.from);
        const std::string before = list->getCurrentPresetName();
        const int32_t index = test.forward ? list->loadNextPreset() : list->loadPreviousPreset();
        EXPECT_EQ(before + " " + list->getCurrentPresetName(), test.loaded)
            << test.folder << " " << test.from;
        EXPECT_EQ(index, test.index) << test.folder << " " << test.from;
        // The newest state is the one the step sent. Its last two characters are the stem appended
        // in SetUp, so this compares what the engine received with the name the list reports.
        const std::string& state = editor.states.back();
        EXPECT_EQ(state.substr(state.size() - 2), list->getCurrentPresetName())
            << "the engine got the stepped-to preset";
        PresetListItem* current = list->findCurrentItem().first;
        ASSERT_TRUE(current) << "the stepped-to preset's folder is selected";
        // The folder is looked up again from the row's own path, so the selection must have moved
        // along with the preset when a step crossed a folder boundary.
        EXPECT_EQ(list->findCurrentItemFileFolder(), folder(current->getDBPath()));
    }
}

// With nothing loaded, a step has no row to start from. Forward loads a1 and backward loads c2,
// and both return -1 although the load succeeded.
TEST_F(PresetStepping, WithoutACurrentPresetStepsFallBackToFirstAndLast)
{
    EXPECT_EQ(list->findCurrentPresetFolder(), nullptr);
    EXPECT_EQ(list->loadNextPreset(), -1);
    EXPECT_EQ(list->getCurrentPresetName(), "a1");
    ASSERT_EQ(list->findCurrentPresetFolder(), folder("/Local/A"));

    // A second list on the same database has no current preset yet, whereas the first one now
    // holds a1.
    auto other = makePatchList(database);
    EXPECT_EQ(other->loadPreviousPreset(), -1);
    EXPECT_EQ(other->getCurrentPresetName(), "c2") << "the last preset of the file folders";
}

TEST_F(PresetStepping, AnUnusableDatabaseChangesNothing)
{
    loadFrom("/Local/A", "a1");
    // Counted after a1 is loaded, so an equal count at the end proves that none of the four steps
    // sent a state to the engine.
    const size_t loads = editor.states.size();
    // a database that never opened: constructed, not readable
    auto closed = std::make_shared<HB_Presets::Database>(at("Other.presetsdb").string());
    auto idle = makePatchList(closed, "Idle");
    // This leaves two kinds of unusable list: one that loses its database while a1 is current, and
    // one that never had an open database or a current preset.
    list->handleDatabaseClosed(*database);
    for (ModulePresetList* l : {list.get(), idle.get()})
    {
        const std::string selected = l->getSelectedFolderPath();
        EXPECT_EQ(l->loadNextPreset(), -1);
        EXPECT_EQ(l->loadPreviousPreset(), -1);
        EXPECT_EQ(l->getSelectedFolderPath(), selected);
    }
    EXPECT_EQ(editor.states.size(), loads);
}

TEST_F(PresetStepping, LookUpsAroundTheCurrentFolder)
{
    EXPECT_EQ(list->getNonRootDisplayPath(), std::nullopt) << "the root";
    list->setDisplayRootFolderByPath("/User", false);
    EXPECT_EQ(list->getNonRootDisplayPath(), std::optional<std::string>("/User"));

    struct Case
    {
        const char* name;
        const char* selected; // the folder selected afterwards
    } cases[] = {{"", "/Local/B"}, {"Missing", "/Local/B"}, {"C", "/User/C"}};
    // Every case starts from "/Local/B", so an unchanged path shows that an empty or unknown name
    // leaves the selection alone. "C" is found below "User" although the selected folder is in
    // another branch.
    for (const Case& test : cases)
    {
        list->setSelectedFolder(folder("/Local/B"), false);
        list->selectUserSubfolder(test.name);
        EXPECT_EQ(list->getSelectedFolderPath(), test.selected) << test.name;
    }
}

TEST_F(PresetStepping, FolderRowsBelowTheDisplayRootAndBeside)
{
    PresetFolder* root = list->getRootFolder();
    PresetFolder* tags = root->addChild(std::make_unique<PlainFolder>("Tags"));
    PresetFolder* warm = tags->addChild(std::make_unique<PlainFolder>("Warm"));
    // Warm is not opened here, so Deep shows up only when the rows are asked to go into closed
    // folders.
    warm->addChild(std::make_unique<PlainFolder>("Deep"));
    root->addChild(std::make_unique<PlainFolder>("Hidden"))->setHidden(true);
    tags->setOpen(true);
    folder("/Local/B")->setHidden(true);
    // Turns each row into its depth followed by its path: a folder "/Local/A" at depth 2 becomes
    // "2/Local/A".
    const auto rows = [this](bool intoClosed)
    {
        std::vector<std::string> result;
        for (const auto& [depth, f] : list->getVisibleFolders(intoClosed))
            result.push_back(std::to_string(depth) + f->getPath().string());
        return result;
    };

    list->setDisplayRootFolderByPath("/", false);
    // "/Local/B" and "/Hidden" are missing because hidden folders stay out even when closed ones
    // are entered. The display root itself gets no row.
    EXPECT_EQ(rows(true), (std::vector<std::string>{"1/Local", "2/Local/A", "1/User", "2/User/C", "1/Tags",
                                                    "2/Tags/Warm", "3/Tags/Warm/Deep"}));
    list->setDisplayRootFolderByPath("/User", false);
    folder("/User")->setOpen(false);
    // Depth counts from the display root, so "/User/C" moves from 2 to 1. "/Local" drops out as a
    // file folder beside the display root, while "/Tags" stays at 1.
    EXPECT_EQ(rows(false), (std::vector<std::string>{"1/User/C", "1/Tags", "2/Tags/Warm"}))
        << "the display root opens; the other non-file top folders follow with their open descendants";
    EXPECT_TRUE(folder("/User")->isOpen());
}

// The results of one search, as the browser pages them: here the presets of another folder.
class SearchPageFolder : public PresetFolder
{
  public:
    // Keeps a plain pointer to a folder owned by the tree, which has to outlive this one.
    explicit SearchPageFolder(PresetFolder* found) : PresetFolder("Search"), found(found) {}
    std::string getTypeName() const override { return "Search"; }
    bool isSearchItemFolder() const override { return true; }
    // Asks the other folder on every call instead of keeping a copy of its rows.
    std::vector<PresetListItem> getPresets() override { return found->getPresets(); }

  private:
    PresetFolder* found;
};

TEST_F(PresetStepping, TheEndOfASearchPageAsksTheBrowserForTheNextPage)
{
    PresetFolder* search = list->getRootFolder()->addChild(std::make_unique<SearchPageFolder>(folder("/Local/A")));
    // 117 carries on what the editor answered to 116
    struct Case
    {
        const char* from;
        int32_t answer;
        // a1 still has a2 after it, so no paging message is expected. a2 is the last row, and the
        // editor's answer of 0 or 7 must reappear as the middle part of 117.
        std::vector<std::string> paging;
    } cases[] = {{"a1", 0, {}}, {"a2", 0, {"116:0:main", "117:0:main"}}, {"a2", 7, {"116:0:main", "117:7:main"}}};
    for (const Case& test : cases)
    {
        editor.broadcastAnswer = test.answer;
        list->setSelectedFolder(search, true);
        for (PresetListItem* row : list->getItems(0))
            if (row->getName() == test.from) list->loadPreset(row);
        // Drops whatever selecting and loading sent, so only messages from the step itself are
        // compared.
        editor.messages.clear();
        list->loadNextPreset();
        std::vector<std::string> paging = editor.heard("116");
        // 117 is looked up only once 116 was heard, so the a1 case compares an empty list.
        if (!paging.empty()) paging.push_back(editor.heard("117").front());
        EXPECT_EQ(paging, test.paging) << test.from << " " << test.answer;
    }
}

} // namespace
} // namespace PresetListTest
