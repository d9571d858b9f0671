// The preset manager: the patch list over a shared database in temporary XDG folders, the old
// database name, an unusable database file, module and tuning lists with their observers, the
// old per-user module folder, the type registry and the SQLite log hook.

#include "PresetList_TestRig.h"

#include "Engine/HB_ProcessDescription.h"
#include "Files/HB_FilesystemObserver.h"
#include "PresetDB/HB_PresetManager.h"
#include "PresetDB/HB_PresetTypes.h"
#include "PresetList/PresetSearchFolder.h"

#include <cstring>
#include <sqlite3.h>

namespace PresetListTest
{
namespace
{

// PresetListDB::waitForReady is protected there.
struct ReadyWaiter : PresetListDB
{
    using PresetListDB::waitForReady;
};

// The manager asks its editor for the product names and the scripts folder, so both are answered
// here. An empty scripts member stands for a product without that folder: the patch list then gets
// no tree and no database is opened.
class ManagerEditor : public RecordingEditor
{
  public:
    void getProcessDescription(HB_ProcessDescription& out) override
    {
        std::strcpy(out.manufacturer, "Maker");
        std::strcpy(out.main, "Quenta3");
        std::strcpy(out.sub, "Quenta3");
    }
    std::optional<fs::path> getScriptsFolder() override { return scripts; }
    std::optional<fs::path> scripts;
};

// Lists are locals of the test bodies and go first at the end of a test. The members below follow
// in reverse order: manager, editor, and last the XDG environment. Keep that order, since each may
// use what is declared before it.
class PresetManager : public PresetFolders
{
  protected:
    PresetManager() : xdg(mFolder.path())
    {
        manager.emplace(); // under the XDG folders above
        managerEditor.scripts = at("machine/Maker/Quenta3/Scripts");
        fs::create_directories(*managerEditor.scripts);
        std::ofstream(*managerEditor.scripts / "Quenta3_Presets.tags") << PresetListDBTags;
    }
    HB_ProcessDescription description()
    {
        // Zeroed first, because the editor fills in three names and leaves every other field
        // alone.
        HB_ProcessDescription d{};
        managerEditor.getProcessDescription(d);
        return d;
    }
    fs::path databaseFolder()
    {
        const HB_ProcessDescription d = description();
        return *SFindDirectoryForDefinition(kFolderPresetDatabase, kDomainUser, &d, kCreateMissing);
    }
    std::unique_ptr<ModulePresetList> makeList(const std::string& name, const std::string& key, int32_t kind)
    {
        return manager->createModulePresetList(&managerEditor, name, key, kind, 64);
    }
    static constexpr const char* PresetListDBTags = "Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\n";
    ScopedXdgFolders xdg;
    ManagerEditor managerEditor;
    // Optional, so that a test can end the manager and build another over the same folders, as the
    // old-name test does in each round.
    std::optional<HB_PresetManagerImpl> manager;
};

TEST_F(PresetManager, PatchListTreeAndSelection)
{
    auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
    EXPECT_EQ(childNames(list->getRootFolder()),
              (std::vector<std::string>{"Local", "User", "Discover", "Search History", "Saved Searches",
                                        "Duplicate Names"}));
    ASSERT_TRUE(list->getSelectedFolder());
    EXPECT_EQ(list->getSelectedFolder()->getName(), "Local");
    EXPECT_EQ(list->maxNameLength, 64u);
    EXPECT_FALSE(list->getRootFolder()->find("Local", true)->canStartDrag(0)) << "domain folders stay put";
}

TEST_F(PresetManager, SecondEditorSharesTheDatabase)
{
    ManagerEditor otherEditor; // shares the preference registry: outlives both lists
    otherEditor.scripts = managerEditor.scripts;
    auto first = makeList("Presets", "Presets", ModulePresetList::kPatches);
    auto second =
        manager->createModulePresetList(&otherEditor, "Presets", "Presets", ModulePresetList::kPatches, 64);
    ASSERT_EQ(manager->getDatabases().size(), 1u) << "the file is opened once";
    // waitForReady() is static, so ReadyWaiter only opens access to it and no object of that type
    // is made.
    ReadyWaiter::waitForReady(*manager->getDatabases().front());
    EXPECT_EQ(first->getDatabase(ModulePresetList::kReadAccess),
              second->getDatabase(ModulePresetList::kReadAccess));
    EXPECT_NE(first.get(), second.get());
}

// Each round prepares the files and then makes a list, which is the step that settles the name.
// With only the old file, that file disappears and its marker table turns up under the new name;
// with both files the old one stays and the marker is absent from the database in use.
TEST_F(PresetManager, OldDatabaseNameIsTakenOverOnlyWhenTheNewOneIsMissing)
{
    struct Case
    {
        const char* what;
        bool newExists;
        bool oldRemains;
    };
    for (const Case& c : {Case{"only the old file", false, false}, Case{"both files", true, true}})
    {
        SCOPED_TRACE(c.what);
        manager.emplace();
        const fs::path newFile = databaseFolder() / "Quenta3_Presets.presetsdb";
        const fs::path oldFile = databaseFolder() / "Quenta3_Presets.db";
        // SQLite keeps a write-ahead log and a shared-memory file beside a database under these
        // suffixes. The new database of the first round has to go together with both, or the
        // second round would start from its leftovers.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(newFile.string() + suffix);
        {
            // The block ends this connection before the list is made, so the test holds nothing
            // open on a file that is about to be taken over.
            HB_Presets::Database old(oldFile.string());
            old.getSqliteDatabase().exec("CREATE TABLE main.oldMarker(x);");
        }
        if (c.newExists)
        {
            HB_Presets::Database fresh(newFile.string());
            fresh.getSqliteDatabase().exec("CREATE TABLE main.newMarker(x);");
        }
        auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
        EXPECT_EQ(fs::exists(oldFile), c.oldRemains);
        HB_Presets::Database& used = *manager->getDatabases().front();
        EXPECT_EQ(fs::path(used.getFilePath()), newFile);
        EXPECT_EQ(used.getSqliteDatabase().tableExists("main.oldMarker", "table"), !c.oldRemains)
            << "the old file is the one used";
        list.reset();
        manager.reset();
        fs::remove(oldFile);
    }
}

TEST_F(PresetManager, UnusableDatabaseFileFallsBackToMemory)
{
    // A directory cannot be opened as a database whatever rights the test runs with, whereas
    // withdrawn file permissions would not stop root.
    fs::create_directories(databaseFolder() / "Quenta3_Presets.presetsdb"); // a folder, not a file
    auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
    const std::vector<std::string> shown = managerEditor.heard("message Preset Database not accessible");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front().find("Please fix permission, then restart. Path: '"), std::string::npos);
    ASSERT_EQ(manager->getDatabases().size(), 1u);
    EXPECT_EQ(manager->getDatabases().front()->getFilePath(), "") << "in memory";
    EXPECT_EQ(list->getRootFolder()->find("Local", true)->getName(), "Local") << "the list still works";

    // heard() searches everything recorded since the editor was made, so the second attempt brings
    // the total to two messages.
    auto again = makeList("Presets", "Presets", ModulePresetList::kPatches);
    EXPECT_EQ(managerEditor.heard("message Preset Database not accessible").size(), 2u)
        << "the memory database does not match the file: the next list tries again";
}

TEST_F(PresetManager, WithoutScriptsFolderThePatchListStaysEmpty)
{
    managerEditor.scripts.reset();
    auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
    EXPECT_EQ(list->getRootFolder(), nullptr);
    EXPECT_TRUE(manager->getDatabases().empty());
}

TEST_F(PresetManager, ModuleAndTuningListsShareOneObserverPerType)
{
    auto osc1 = makeList("Osc 1", "Osc1", ModulePresetList::kModulePresets);
    auto osc2 = makeList("Osc 2", "Osc2", ModulePresetList::kModulePresets);
    ASSERT_EQ(childNames(osc1->getRootFolder()), std::vector<std::string>{"Local"});
    const auto* local = dynamic_cast<PresetFileFolder*>(osc1->getRootFolder()->find("Local", true));
    ASSERT_TRUE(local);
    EXPECT_TRUE(fs::is_directory(local->getDirectory())) << "made when missing";
    // Both calls name a different folder and still have to return the same observer, so neither
    // the module's number nor the folder given here may lead to a second one.
    EXPECT_EQ(manager->getModuleObserver(presetTypeFromModuleLongName("Osc 1"), "/elsewhere"),
              manager->getModuleObserver(presetTypeFromModuleLongName("Osc 2"), "/other"));
    EXPECT_EQ(getShortPresetType(presetTypeFromModuleLongName("Osc 1")), presetTypeFromModuleName("Osc1"));

    auto tuning = makeList("Tuning", "Tuning", ModulePresetList::kTuningFiles);
    ASSERT_EQ(childNames(tuning->getRootFolder()), std::vector<std::string>{"Local"});
    EXPECT_TRUE(dynamic_cast<PresetTuneRootFSFolder*>(tuning->getRootFolder()->getFirstChild()));
}

// The old per-user folder of a module: moved when it holds anything worth keeping and the new
// "User" folder is free; user files without extension are moved too, never deleted.
TEST_F(PresetManager, OldUserFolderIsMovedWithoutLosingFiles)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> oldFiles;
        std::vector<std::string> newUserFiles;
        // Direct entries of User in byte order: a file in Sub shows up as Sub alone, and README
        // comes before notes because capitals sort first.
        std::vector<std::string> expectInUser; // afterwards
        bool oldRemains;
    };
    const Case cases[] = {
        {"a preset", {"Bright.vqp"}, {}, {"Bright.vqp"}, false},
        {"a sub-folder", {"Sub/Deep.vqp"}, {}, {"Sub"}, false},
        {"files without extension only", {"notes", "README"}, {}, {"README", "notes"}, false},
        {"nothing", {}, {}, {}, false},
        {"a busy new User folder", {"Bright.vqp"}, {"Mine.vqp"}, {"Mine.vqp"}, true},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new letter per round, Env A to Env E, gives each case its own module and keeps the
        // files of earlier rounds out of its folders.
        const std::string module = std::string("Env ") + char('A' + round++);
        const std::string type = presetTypeFromModuleLongName(module);
        const HB_ProcessDescription d = description();
        // Created even for the case without files, which therefore tests that an empty old folder
        // is removed.
        const fs::path oldFolder =
            *SFindModuleDirectory(kDomainUser, d.manufacturer, d.main, d.sub, type, kCreateMissing);
        for (const std::string& file : c.oldFiles)
        {
            fs::create_directories((oldFolder / file).parent_path());
            std::ofstream(oldFolder / file) << "kept";
        }
        const fs::path modules =
            *SFindDirectoryForDefinition(kFolderModules, kDomainLocal, &d, kCreateMissing);
        for (const std::string& file : c.newUserFiles)
        {
            // Made just for a case that has files for it. In the other four the test creates no
            // User folder, which leaves the name free for the move.
            fs::create_directories(modules / type / "User");
            std::ofstream(modules / type / "User" / file) << "mine";
        }
        // The move happens while the list is made, so both folders have to be filled by now.
        auto list = makeList(module, module, ModulePresetList::kModulePresets);
        std::vector<std::string> inUser;
        // directory_iterator throws on a missing folder, and the case with nothing to move need
        // not create one.
        if (fs::exists(modules / type / "User"))
            for (const fs::directory_entry& e : fs::directory_iterator(modules / type / "User"))
                inUser.push_back(e.path().filename().string());
        std::sort(inUser.begin(), inUser.end());
        EXPECT_EQ(inUser, c.expectInUser);
        EXPECT_EQ(fs::exists(oldFolder), c.oldRemains);
    }
}

TEST_F(PresetManager, TypeRegistryKeepsTheFirstShortType)
{
    registerPresetType("LfoA", "Registry LFO");
    // The second short name for the same long type is refused in both directions: LfoA stays the
    // answer for Registry LFO, and LfoB leads nowhere.
    registerPresetType("LfoB", "Registry LFO");
    EXPECT_EQ(getShortPresetType("Registry LFO"), "LfoA");
    EXPECT_EQ(getLongPresetType("LfoA"), "Registry LFO");
    EXPECT_EQ(getLongPresetType("LfoB"), std::nullopt);
    EXPECT_EQ(getShortPresetType("Registry none"), std::nullopt);
}

TEST_F(PresetManager, SqliteLogDropsOnlyRecoveredWalAndAutomaticIndex)
{
    LogCapture log;
    // These are SQLite's extended codes: 283 is notice 27 plus 256, a recovered write-ahead log,
    // and 284 is warning 28 plus 256, an automatic index.
    for (int code : {283, 284})
        sqliteLogCallback(nullptr, code, "dropped");
    EXPECT_EQ(log.text().find("dropped"), std::string::npos);
    // 27 and 539, which is 27 plus 512, share their low byte with 283, so a filter on the primary
    // code alone would drop them as well.
    for (int code : {1, 11, 27, 539})
        sqliteLogCallback(nullptr, code, "kept");
    for (int code : {1, 11, 27, 539})
        EXPECT_NE(log.text().find("sqlite log: (" + std::to_string(code) + ") kept"), std::string::npos);

    // SQLite runs already in this process: the hook is refused, logged, and the manager goes on
    sqlite3_initialize();
    // SQLite accepts a log hook only before it is initialised, so a manager made now gets
    // SQLITE_MISUSE. Its constructor has to log that and still return normally.
    HB_PresetManagerImpl late;
    EXPECT_NE(log.text().find("sqlite log install error: " + std::to_string(SQLITE_MISUSE) + "."),
              std::string::npos);
}

} // namespace
} // namespace PresetListTest
