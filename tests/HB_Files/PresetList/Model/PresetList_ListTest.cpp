// The module preset list without a database: synced preferences, folder selection and the engine's
// folder texts, rows and selection, and the file-system batches.

#include "PresetList/PresetList_TestRig.h"

#include <cstring>
#include <thread>

namespace PresetListTest
{
namespace
{

using PresetListModel = PresetFolders;

// The descriptors are compared by position, so their order counts as much as their keys and
// defaults. A new preference needs its row at the same index in the table, and the size check
// comes first because the loop indexes both sequences with one counter.
TEST_F(PresetListModel, PreferenceDescriptorsAndDefaults)
{
    const std::vector<std::pair<std::string, std::string>> expected{
        {"ShowJunk", "NO"},
        {"ShowEmptyFolders", "NO"},
        {"ShowTagInspector", "YES"},
        {"ShowPresetInspector", "YES"},
        {"Always Save Into User Folder", "YES"},
        {"Generational Save", "YES"},
        {"Scan On Startup", "YES"},
        {"Profile Preset Scan", "NO"},
        {"Slow Preset Scan", "NO"},
        {"Consolidate Library", "NO"},
        {"Hide Search History Folder", "NO"},
        {"Hide Saved Searches Folder", "NO"},
        {"Hide Bank Folder", "NO"},
        {"Hide Favourites Folder", "NO"},
        {"Hide Junk Folder", "NO"},
        {"Hide Tags Folder", "NO"},
        {"Hide Author Folder", "NO"},
        {"Hide Discover Folder", "NO"},
        {"Hide Duplicate Names Folder", "YES"},
        {"Hide Showcase Folder", "NO"},
        {"Factory Content Creation", "NO"},
    };
    const auto all = ModulePresetList::getAllPreferenceDescriptors();
    ASSERT_EQ(all.size(), expected.size());
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_STREQ(all[i]->section, "PresetBrowser");
        EXPECT_EQ(all[i]->key, expected[i].first);
        EXPECT_EQ(all[i]->defaultValue, expected[i].second);
    }
    // Three keys must be missing from the hidden set. Counting them in a copied list of names
    // needs no fixed size for that set; only its last entry is pinned.
    std::vector<std::string> hidden;
    for (const HB_PreferenceDescriptor* d : ModulePresetList::getHiddenPreferenceDescriptors())
        hidden.push_back(d->key);
    for (const char* shown : {"Always Save Into User Folder", "Generational Save", "Scan On Startup"})
        EXPECT_EQ(std::count(hidden.begin(), hidden.end(), shown), 0) << shown;
    EXPECT_EQ(hidden.back(), "Factory Content Creation");

    // Nothing has been written to the preferences at this point, so the new list answers from the
    // defaults above: "NO" reads false for junk, "YES" reads true for the duplicate names and the
    // start-up scan.
    auto list = makeFileList();
    EXPECT_FALSE(list->getShowJunk());
    EXPECT_TRUE(list->isDuplicateNamesFolderHidden());
    EXPECT_TRUE(list->isScanOnStartup());
}

// The comparison is exact: case matters, a trailing blank spoils the match, and an empty text
// reads as false. Anything that writes these preferences therefore has to write "YES" in capitals.
TEST_F(PresetListModel, OnlyExactYesReadsTrue)
{
    for (const auto& [text, value] : std::vector<std::pair<const char*, bool>>{
             {"YES", true}, {"yes", false}, {"Yes", false}, {"NO", false}, {"", false}, {"YES ", false}})
    {
        // The text goes straight into the store and a new list is built for each case, so no value
        // kept by an earlier list can answer for this one.
        editor.prefs->setPreference("PresetBrowser", "Hide Bank Folder", text, 0, 1, nullptr, false, false);
        auto list = makeFileList();
        EXPECT_EQ(list->isBankFolderHidden(), value) << '"' << text << '"';
    }
}

// Both lists hang on the same editor and so on the same preferences. Each change is made through
// one list and read through the other, in both directions, which shows that no list lives on a
// private copy.
TEST_F(PresetListModel, PreferenceChangesReachEveryList)
{
    auto first = makeFileList(ModulePresetList::kModulePresets, "Osc1");
    auto second = makeFileList(ModulePresetList::kModulePresets, "Osc2");
    // Building the lists may already have sent notices. Clearing here leaves only those the toggle
    // causes.
    editor.messages.clear();
    first->toggleShowJunk();
    EXPECT_TRUE(first->getShowJunk());
    EXPECT_TRUE(second->getShowJunk());
    EXPECT_STREQ(editor.getPreference("PresetBrowser", "ShowJunk", 0), "YES");
    // each list whose value changed refreshed (its current-preset notice)
    EXPECT_FALSE(editor.heard("71:0:Osc1").empty());
    EXPECT_FALSE(editor.heard("71:0:Osc2").empty());

    second->setBankFolderHidden(true);
    EXPECT_TRUE(first->isBankFolderHidden());
    EXPECT_STREQ(editor.getPreference("PresetBrowser", "Hide Bank Folder", 0), "YES");

    second->toggleShowPresetInspector();
    EXPECT_FALSE(first->getShowPresetInspector());

    // The default is already "NO", so the preference is first set to "YES"; otherwise hiding the
    // empty folders would change nothing. The notices of this preparation are dropped before the
    // count of exactly one.
    editor.setPreference("PresetBrowser", "ShowEmptyFolders", "YES", 0, 1, false);
    editor.messages.clear();
    first->hideEmptyFolders();
    EXPECT_STREQ(editor.getPreference("PresetBrowser", "ShowEmptyFolders", 0), "NO");
    EXPECT_EQ(editor.heard("73:0:Osc1").size(), 1u) << "the folders are refreshed";

    first->toggleShowTagInspector(); // no database: the preference alone decides
    EXPECT_FALSE(second->getShowTagInspector());
    EXPECT_EQ(editor.heard("119:0:Osc1").size(), 1u);
}

// An unset preference gives 1, but a text that is present and unreadable gives -1, the empty one
// included. Words and numbers are both accepted: "none" is 0, "two down" is 3, "4" is 4, while "7"
// gives 999, the same as "all levels". "3x" shows that a leading digit is not enough: the whole
// text has to be a number.
TEST_F(PresetListModel, ExpansionLevelTexts)
{
    auto list = makeFileList();
    EXPECT_EQ(list->getFolderExpansionLevel(), 1) << "unset";
    for (const auto& [text, level] : std::vector<std::pair<const char*, int32_t>>{{"7", 999},
                                                                                  {"abc", -1},
                                                                                  {"none", 0},
                                                                                  {"two down", 3},
                                                                                  {"all levels", 999},
                                                                                  {"4", 4},
                                                                                  {"3x", -1},
                                                                                  {"", -1}})
    {
        // The same list is asked after each write, so the level has to follow the stored text and
        // may not stay at what was read first.
        editor.prefs->setPreference("PresetManager", "Folder Expansion Level", text, 1, 1, nullptr, false,
                                    false);
        EXPECT_EQ(list->getFolderExpansionLevel(), level) << '"' << text << '"';
    }
    // Writing goes the other way, from level to words: 2 is stored as "one down", in step with
    // "two down" being read as 3 above.
    list->setFolderExpansionLevel(2);
    EXPECT_STREQ(editor.getPreference("PresetManager", "Folder Expansion Level", 1), "one down");
}

// root: Showcase (plain), Local (file), Bank (file) with a sub-folder Sub
class PresetListFolders : public PresetListModel
{
  protected:
    // The directories are made before the folder objects that point at them. The list is built by
    // hand instead of by the rig's helper, so the tree holds these four folders in a known order:
    // the tests rely on Showcase, Local and Bank being children 0, 1 and 2 of the root.
    void SetUp() override
    {
        for (const char* d : {"Local", "Bank/Sub"})
            fs::create_directories(at(d));
        editor.withEngineFolders();
        list = std::make_unique<ModulePresetList>(&editor, "Quenta3", "Presets", "main", 0);
        PresetRootFolder* root = list->createRootFolder();
        root->addChild(std::make_unique<PlainFolder>("Showcase"));
        local = root->addChild(std::make_unique<PresetDBFolder>("Local", at("Local")));
        bank = root->addChild(std::make_unique<PresetDBFolder>("Bank", at("Bank")));
        sub = bank->addChild(std::make_unique<PresetDBFolder>("Sub", at("Bank/Sub")));
    }
    std::unique_ptr<ModulePresetList> list;
    // Borrowed pointers into the tree, which owns the folders. They are good only while the folder
    // stays in it, so a test that removes one must set its pointer again.
    PresetFolder *local, *bank, *sub;
};

// A stored path may lack its leading slash, or may name a parent that no longer exists. In that
// last case the folder's own name decides: "/Gone/Sub" has no match as a path, yet Sub is found
// below Bank. Texts that lead to no folder, such as the one with dots, the 4000 letters and the
// empty one, end at Local without an error.
TEST_F(PresetListFolders, EngineFolderTextsFromOldProjects)
{
    const std::string longText(4000, 'x');
    struct Case
    {
        std::string pfold;
        std::string selected;
    };
    for (const Case& c : std::vector<Case>{{"Bank", "/Bank"},
                                           {"/Bank/Sub", "/Bank/Sub"},
                                           {"/Gone/Sub", "/Bank/Sub"},
                                           {"../Bank/..", "/Local"},
                                           {longText, "/Local"},
                                           {"", "/Local"}})
    {
        // Back to Local before each case, so that the folder found in the previous round cannot
        // pass for the result of this one.
        list->setSelectedFolder(local, false);
        editor.engineTexts["PFold"] = c.pfold;
        list->restoreFoldersFromAudioMan();
        // Only the first 20 characters go into the failure message, which keeps the 4000-letter
        // case readable.
        EXPECT_EQ(list->getSelectedFolderPath(), c.selected) << c.pfold.substr(0, 20);
    }
    // a selection outside the file folders (a tag, a search) stays when the engine names a folder
    PresetFolder* showcase = list->getRootFolder()->getChildren()[0];
    list->setSelectedFolder(showcase, false);
    editor.engineTexts["PFold"] = "/Bank";
    list->restoreFoldersFromAudioMan();
    EXPECT_EQ(list->getSelectedFolderPath(), "/Showcase");

    // a module without the folder texts: nothing happens
    editor.engineTexts.clear();
    // With the engine's texts gone, reading the folder, sending the folder and sending the preset
    // name must all three do nothing, and the selection made here has to survive them.
    list->setSelectedFolder(local, false);
    list->restoreFoldersFromAudioMan();
    list->sendSelectedFolderToAudioMan();
    list->sendPresetNameToAudioMan("x", ".vqp");
    EXPECT_EQ(list->getSelectedFolderPath(), "/Local");
}

// When the selected folder has left the tree, the showcase is the first choice and Local the
// second, taken when the showcase is hidden. The parent Bank is not chosen, although it is still
// there.
TEST_F(PresetListFolders, LostSelectionFallsBack)
{
    for (const auto& [hidden, expected] :
         std::vector<std::pair<bool, std::string>>{{true, "/Local"}, {false, "/Showcase"}})
    {
        list->setShowcaseHidden(hidden);
        list->setSelectedFolder(sub, false);
        // Child 2 of the root is Bank. Once Sub is removed, the pointer must not be followed any
        // more.
        list->getRootFolder()->getChildren()[2]->removeChild(sub);
        list->restoreSelectedFolder(false);
        EXPECT_EQ(list->getSelectedFolderPath(), expected);
        // A new Sub is put in its place and the pointer renewed, because the next round selects
        // and removes it again.
        sub = bank->addChild(std::make_unique<PresetDBFolder>("Sub", at("Bank/Sub")));
    }
}

TEST_F(PresetListFolders, DisplayRootAndPresetNameTexts)
{
    // With true as the second argument, the new display root is also written to the engine as a
    // path and announced once. Both effects are checked, since the engine's text is what restores
    // the folder later.
    list->setDisplayRootFolder(bank, true);
    EXPECT_EQ(list->getDisplayRootFolder(), bank);
    EXPECT_EQ(editor.engineTexts["DFold"], "/Bank");
    EXPECT_EQ(editor.heard("73:0:Presets").size(), 1u);
    // The plain Showcase folder is refused without a word: the display root stays at Bank. The
    // single slash in the next call stands for the root itself.
    list->setDisplayRootFolder(list->getRootFolder()->getChildren()[0], true); // the showcase cannot be one
    EXPECT_EQ(list->getDisplayRootFolderPath(), "/Bank");
    list->setDisplayRootFolderByPath("/", false);
    EXPECT_EQ(list->getDisplayRootFolder(), list->getRootFolder());

    // Exactly one dot joins name and extension, whether or not the extension brings its own:
    // ".vqp" and "vqp" both give "Pad.vqp". An empty extension still leaves the dot, so the text
    // becomes "Pad.".
    for (const auto& [extension, text] : std::vector<std::pair<const char*, const char*>>{
             {".vqp", "Pad.vqp"}, {"vqp", "Pad.vqp"}, {"", "Pad."}, {"host", "Pad.host"}})
    {
        list->sendPresetNameToAudioMan("Pad", extension);
        EXPECT_EQ(editor.engineTexts["PFile"], text);
    }
    // a host report from the host's thread is applied on the next tick, on the timer's thread
    std::thread host([this] { list->setPendingPresetName("Lead", "vqp"); });
    // The thread has ended before the name is read, so the "..." below is no matter of timing: the
    // call only leaves the report behind, and the tick is what applies it. The extension was
    // handed over without a dot and is kept with one.
    host.join();
    EXPECT_EQ(list->getCurrentPresetName(), "...");
    editor.tick();
    EXPECT_EQ(list->getCurrentPresetName(), "Lead");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".vqp");
    EXPECT_EQ(editor.parameterRefreshes, 1);
    EXPECT_EQ(editor.heard("64:0:Lead").size(), 1u);
    ASSERT_TRUE(list->getRememberedPreset());
    EXPECT_EQ(list->getRememberedPreset()->name, "Lead");
}

// Twelve presets in one folder carry the checks of limits, row lookup and selection. The steps
// build on each other: the three rows selected near the end are the ones the deletion is checked
// against.
TEST_F(PresetListModel, RowsLimitsAndSelection)
{
    // Numbers below 10 get a leading zero, so the order by name is also the order by number: p01
    // is row 0 and p12 is row 11.
    for (int i = 1; i <= 12; ++i)
        write("Modules/User/p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".vqp");
    auto list = makeFileList();
    PresetFolder* local = list->getRootFolder()->find("Local", true);
    list->setSelectedFolder(local, false);
    struct LimitCase
    {
        size_t n, items, beyond;
    };
    // A limit of 0 means no limit. Otherwise the rows shown and the rows beyond always add up to
    // 12: with a limit of 5 they are 5 and 7, with 12 or more nothing is left over.
    for (const LimitCase& c :
         std::vector<LimitCase>{{0, 12, 0}, {10000, 12, 0}, {5, 5, 7}, {12, 12, 0}, {1, 1, 11}})
    {
        EXPECT_EQ(list->getNumItems(c.n), c.items) << c.n;
        EXPECT_EQ(list->getNumItemsBeyondLimit(c.n), c.beyond) << c.n;
    }
    // A row outside the range gives null instead of failing. The limit narrows the range too: with
    // a limit of 5 the valid rows are 0 to 4, so row 5 is refused although the folder has it.
    EXPECT_EQ(list->getItemAt(-1, 0), nullptr);
    EXPECT_EQ(list->getItemAt(12, 0), nullptr);
    EXPECT_EQ(list->getItemAt(5, 5), nullptr);
    ASSERT_TRUE(list->getItemAt(11, 0));
    EXPECT_EQ(list->getItemAt(11, 0)->getName(), "p12");

    PresetListItem* third = list->getItemAt(2, 0);
    // Selecting a row twice must not list it twice, and taking an unselected row out must not
    // disturb the others. One path is left after all three calls.
    list->selectItem(third, false);
    list->selectItem(third, true);
    list->deselectItem(list->getItemAt(7, 0), false);
    EXPECT_EQ(list->getSelectedPaths().size(), 1u);
    list->selectFirstItems(3, false);
    EXPECT_EQ(list->getSelectedItems().size(), 3u);
    EXPECT_EQ(list->getLastSelectedItem()->getName(), "p03");
    // The second half of the result is the row, or -1 when there is none. p12 exists at row 11,
    // but a limit of 5 puts it out of reach, so it counts as not found.
    EXPECT_EQ(list->findItemIndexByPath(at("Modules/User/p02.vqp"), 0).second, 1);
    EXPECT_EQ(list->findItemIndexByPath(at("Modules/User/p12.vqp"), 5).second, -1);

    // a deleted preset drops out of the selection when its folder is read again
    fs::remove(at("Modules/User/p02.vqp"));
    // Selecting the folder that is already selected reads it again. The selection is kept by path:
    // p01 and p03 stay, p02 goes, and 11 rows remain.
    list->setSelectedFolder(local, false);
    const std::vector<std::string> kept{at("Modules/User/p01.vqp").string(),
                                        at("Modules/User/p03.vqp").string()};
    EXPECT_EQ(list->getSelectedPaths(), kept);
    EXPECT_EQ(list->getNumItems(0), 11u);
}

// An observer that records restarts.
class RestartRecordingObserver : public HB_FilesystemObserver::Observer
{
  public:
    // Reports success without watching anything, so no real file event can add to the restart
    // count.
    bool observe(const std::vector<HB_FilesystemObserver::Path>&) override { return true; }
    bool stop() override { return true; }
    void restart() override { ++restarts; }
    int restarts = 0;
};

// Events between beginEvents and endEvents are gathered, and the refreshes are checked only once
// the batch has ended. The second argument of the event calls tells a folder (1) from a file (0).
// Changed content touches the current preset alone; a new or renamed file also touches the preset
// list; a new folder touches the folder tree.
TEST_F(PresetListModel, FileEventBatchesRefreshWhatTheyTouched)
{
    auto list = makeFileList();
    auto observer = std::make_shared<RestartRecordingObserver>();
    list->setFilesystemObserver(observer);
    struct Case
    {
        const char* what;
        std::function<void(ModulePresetList&)> events;
        bool inconclusive;
        bool folders, presetList, preset;
    };
    const fs::path p = at("Modules/User/x.vqp");
    // The last case sends no event at all, yet expects every refresh: an inconclusive batch cannot
    // say what changed, so everything counts as touched.
    const std::vector<Case> cases{
        {"modified file", [&p](ModulePresetList& l) { l.fileModified(p, 0); }, false, false, false, true},
        {"created folder", [&p](ModulePresetList& l) { l.fileCreated(p, 1); }, false, true, false, false},
        {"created file", [&p](ModulePresetList& l) { l.fileCreated(p, 0); }, false, false, true, true},
        {"renamed file", [&p](ModulePresetList& l) { l.fileRenamed(p, p, 0); }, false, false, true, true},
        {"inconclusive", [](ModulePresetList&) {}, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        editor.messages.clear();
        // The observer's count runs on through all cases, so only the difference over one batch is
        // meaningful.
        const int restartsBefore = observer->restarts;
        list->beginEvents();
        c.events(*list);
        list->endEvents(c.inconclusive);
        // A refresh of the folders comes together with one restart of the observer, which
        // otherwise would not know of the new folder. Each notice is expected once at most per
        // batch.
        EXPECT_EQ(editor.heard("73:").size(), c.folders ? 1u : 0u);
        EXPECT_EQ(observer->restarts - restartsBefore, c.folders ? 1 : 0);
        EXPECT_EQ(editor.heard("72:").size(), c.presetList ? 1u : 0u);
        EXPECT_EQ(editor.heard("71:").size(), c.preset ? 1u : 0u);
    }
    // After five balanced pairs of begin and end no batch may be left open, so rescans are allowed
    // again.
    EXPECT_TRUE(list->isRescanAllowed());
    list->setFilesystemObserver(nullptr);
}

} // namespace
} // namespace PresetListTest
