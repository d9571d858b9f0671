// The preset manager: the patch list over a shared database in temporary XDG folders, the old
// database name, an unusable database file, module and tuning lists with their observers, the
// old per-user module folder, the type registry and the SQLite log hook.

#include "PresetList/PresetList_TestRig.h"

#include "Engine/Instances/HB_ProcessDescription.h"
#include "Files/HB_FilesystemObserver.h"
#include "PresetDB/Sqlite/HB_PresetDatabaseTrouble.h"
#include "PresetDB/Manager/HB_PresetManager.h"
#include "PresetDB/Manager/HB_PresetTypes.h"
#include "PresetDB/Sqlite/HB_Sqlite.h"
#include "PresetDB/Tags/HB_TagsDescription.h"
#include "PresetList/Folders/PresetDBFolder.h"
#include "PresetList/VirtualFolders/PresetSearchFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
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

class ManagerEditor : public RecordingEditor
{
  public:
    // These names decide where the manager looks and what it creates: the tests find "Maker" and
    // "Quenta3" again in folder paths and in file names such as Quenta3_Presets.presetsdb.
    HB_ProcessDescription getProcessDescription() override
    {
        HB_ProcessDescription out{};
        std::strcpy(out.manufacturer, "Maker");
        std::strcpy(out.main, "Quenta3");
        std::strcpy(out.sub, "Quenta3");
        return out;
    }
    // An empty result stands for an installation without a Scripts folder. Tests clear the field
    // below to get that case.
    std::optional<fs::path> getScriptsFolder() override { return scripts; }
    std::optional<fs::path> scripts;
};

// Fixture with a manager that works entirely inside temporary folders. A test that needs a fresh
// start calls manager.emplace(), which destroys the present manager before it builds the next one.
class PresetManager : public PresetFolders
{
  protected:
    // The temporary folders are set in the initializer list, before the body builds the manager,
    // which reads them. Built earlier, the manager would work in the real folders of the user
    // running the tests.
    PresetManager() : xdg(mFolder.path())
    {
        manager.emplace(); // under the XDG folders above
        managerEditor.scripts = at("machine/Maker/Quenta3/Scripts");
        fs::create_directories(*managerEditor.scripts);
        std::ofstream(*managerEditor.scripts / "Quenta3_Presets.tags") << PresetListDBTags;
        std::ofstream(*managerEditor.scripts / "Quenta3.nksmap") << "Synth\nNKSVersion=1.5\n";
    }
    HB_ProcessDescription description() { return managerEditor.getProcessDescription(); }
    // Creates the folder when it is missing. Tests use this after fs::remove_all: the next call
    // returns an empty folder that exists.
    fs::path databaseFolder()
    {
        const HB_ProcessDescription d = description();
        return *SFindDirectoryForDefinition(kFolderPresetDatabase, kDomainUser, &d, kCreateMissing);
    }
    // The last argument is the limit for name lengths, checked by a test of its own below. The
    // list keeps working with the manager's database, so tests that reset the manager within a
    // round let go of their lists first.
    std::unique_ptr<ModulePresetList> makeList(const std::string& name, const std::string& key, int32_t kind)
    {
        return manager->createModulePresetList(&managerEditor, name, key, kind, 64);
    }
    static constexpr const char* PresetListDBTags = "Favourites:\n5\nCategories:\n'Bass:Sub, Pad:Warm'\n";
    // The order of these members matters when the fixture goes: the manager is destroyed first,
    // then the editor it worked with, and the temporary folders last.
    ScopedXdgFolders xdg;
    ManagerEditor managerEditor;
    std::optional<HB_PresetManagerImpl> manager;
};

// The tree of the patch list by tags description: a showcase only with tags and a "Showcase" tag,
// the Tags folder only with two groups or more, one favourites folder per mark but junk.
TEST_F(PresetManager, PatchListTreeFollowsTheTagsDescription)
{
    // One row is a tags file, the wish to hide the showcase, the names expected at the top of the
    // tree in order, and the folder selected at the start.
    struct Case
    {
        const char* what;
        const char* tags;
        bool hideShowcase;
        std::vector<std::string> top;
        const char* selected;
    };
    const std::vector<std::string> common = {"Local",          "User", "Discover",   "Search History",
                                             "Saved Searches", "Bank", "Favourites", "Junk"};
    // Both lists are taken by value and glued around the common folders, so each case names only
    // what differs before and after them.
    auto with = [&common](std::vector<std::string> before, std::vector<std::string> after)
    {
        before.insert(before.end(), common.begin(), common.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    // The last two rows share their tags and differ only in the hiding. The Showcase folder is in
    // the tree both times; hiding it moves the first selection to Local and removes nothing.
    const Case cases[] = {
        {"favourites alone", "Favourites:\n5\n", false, with({}, {"Author", "Duplicate Names"}), "Local"},
        {"two groups", PresetListDBTags, false, with({}, {"Tags", "Author", "Duplicate Names"}), "Local"},
        {"a showcase tag", "Favourites:\n5\nCategories:\n'Bass:Sub'\nExtra:\n'Showcase, Hot'\n", false,
         with({"Showcase"}, {"Tags", "Author", "Duplicate Names"}), "Showcase"},
        {"a hidden showcase", "Favourites:\n5\nCategories:\n'Bass:Sub'\nExtra:\n'Showcase, Hot'\n", true,
         with({"Showcase"}, {"Tags", "Author", "Duplicate Names"}), "Local"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        manager.emplace();
        std::ofstream(*managerEditor.scripts / "Quenta3_Presets.tags") << c.tags;
        // The database files of the previous round have to go, or their stored tags could stand in
        // for the tags file written above.
        for (const fs::path& file : fs::directory_iterator(databaseFolder()))
            fs::remove(file);
        auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
        list->setShowcaseHidden(c.hideShowcase);
        // The first selection is made while the list is built, too early for the preference set
        // just before. A second list therefore reads it from the start.
        if (c.hideShowcase) list = makeList("Presets", "Presets", ModulePresetList::kPatches);
        EXPECT_EQ(childNames(list->getRootFolder()), c.top);
        ASSERT_TRUE(list->getSelectedFolder());
        EXPECT_EQ(list->getSelectedFolder()->getName(), c.selected);
        EXPECT_FALSE(list->getRootFolder()->find("Local", true)->canStartDrag(0))
            << "domain folders stay put";

        const HB_Tags::Description& tags = manager->getDatabases().front()->getTagsDescription();
        ASSERT_FALSE(tags.groups().empty());
        const PresetFolder* favourites =
            list->getRootFolder()->findFolderIf([](PresetFolder* f) { return f->getName() == "Favourites"; });
        ASSERT_TRUE(favourites);
        // The first group holds the favourite marks, junk among them. Junk has its own folder at
        // the top, so the children are one fewer than the tags.
        EXPECT_EQ(favourites->getNumChildren() + 1, tags.groups().front()->tags.size());
        // The preference lives longer than the list. It is set back so that it cannot reach into
        // the next round.
        list->setShowcaseHidden(false);
        // The list goes before the manager that owns its database.
        list.reset();
        manager.reset();
    }
}

TEST_F(PresetManager, ListKeepsItsNameLengthLimit)
{
    auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
    // This is the 64 that makeList passes on, unchanged by the way through the manager.
    EXPECT_EQ(list->maxNameLength, 64u);
}

TEST_F(PresetManager, SecondEditorSharesTheDatabase)
{
    ManagerEditor otherEditor; // shares the preference registry: outlives both lists
    otherEditor.scripts = managerEditor.scripts;
    auto first = makeList("Presets", "Presets", ModulePresetList::kPatches);
    auto second =
        manager->createModulePresetList(&otherEditor, "Presets", "Presets", ModulePresetList::kPatches, 64);
    ASSERT_EQ(manager->getDatabases().size(), 1u) << "the file is opened once";
    // The database is given time to become ready before both lists are asked for read access. The
    // lists are separate objects and have to return the same database.
    ReadyWaiter::waitForReady(*manager->getDatabases().front());
    EXPECT_EQ(first->getDatabase(ModulePresetList::kReadAccess),
              second->getDatabase(ModulePresetList::kReadAccess));
    EXPECT_NE(first.get(), second.get());
}

TEST_F(PresetManager, OldDatabaseNameIsTakenOverOnlyWhenTheNewOneIsMissing)
{
    struct Case
    {
        const char* what;
        bool newExists;
        bool oldRemains;
    };
    // Each old file holds a marker table, and so does each new one. Which table is found
    // afterwards tells whose content is in use, which the file name alone could not: the used file
    // bears the new name in both cases.
    for (const Case& c : {Case{"only the old file", false, false}, Case{"both files", true, true}})
    {
        SCOPED_TRACE(c.what);
        manager.emplace();
        const fs::path newFile = databaseFolder() / "Quenta3_Presets.presetsdb";
        const fs::path oldFile = databaseFolder() / "Quenta3_Presets.db";
        // SQLite keeps a log and a shared-memory file beside a database. They are removed with it,
        // because leftovers would belong to a database that is no longer there.
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(newFile.string() + suffix);
        {
            // The inner block closes this connection before the manager looks at the file, so the
            // marker is written out and the file can be renamed.
            HB_Presets::Database old(oldFile.string());
            old.getSqliteDatabase().exec("CREATE TABLE main.oldMarker(x);");
        }
        if (c.newExists)
        {
            HB_Presets::Database fresh(newFile.string());
            fresh.getSqliteDatabase().exec("CREATE TABLE main.newMarker(x);");
        }
        auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
        // With only the old file present, it vanishes under its old name and its marker turns up
        // under the new one. With both present, the old file stays untouched and its marker is not
        // found in the database in use.
        EXPECT_EQ(fs::exists(oldFile), c.oldRemains);
        HB_Presets::Database& used = *manager->getDatabases().front();
        EXPECT_EQ(fs::path(used.getFilePath()), newFile);
        EXPECT_EQ(used.getSqliteDatabase().tableExists("main.oldMarker", "table"), !c.oldRemains)
            << "the old file is the one used";
        list.reset();
        manager.reset();
        // Removes the old file that the second case leaves behind. In the first case it is already
        // gone, which fs::remove accepts.
        fs::remove(oldFile);
    }
}

// The tags database is written beside the preset database in the user's data folder; the skin's
// Scripts folder (read-only in a system-wide install) is only read.
TEST_F(PresetManager, TagsDatabaseIsMadeInTheDataFolderNotTheSkin)
{
    // The names are sorted because a directory is listed in no fixed order; unsorted, two equal
    // folders could compare as different.
    auto listing = [this]
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(*managerEditor.scripts))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing();
    // Taking the write permission imitates a system-wide install. Permissions do not hold back a
    // root user, so the comparison of the two listings is what proves the point in every
    // environment.
    fs::permissions(*managerEditor.scripts,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
    // Given back before the checks, so the temporary folder can be deleted afterwards whatever
    // they find.
    fs::permissions(*managerEditor.scripts, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(listing(), before) << "nothing written into the skin";
    // The file has to exist here: an unchanged Scripts folder alone would also be the result if
    // the tags database had never been made.
    EXPECT_TRUE(fs::is_regular_file(databaseFolder() / "Quenta3_Presets.tagsdb"));
    EXPECT_TRUE(managerEditor.heard("message").empty());
    // The eight common folders take the places 0 to 7, so with two tag groups "Tags" is at 8. The
    // folder appears only if the tags file was read, which needs no write access.
    EXPECT_EQ(childNames(list->getRootFolder()).at(8), "Tags") << "the skin's tag definitions are read";
}

// The cause the user is told comes from the error the database gave: a full disk is no matter of
// permissions.
TEST(PresetDatabaseTrouble, TheCauseComesFromTheDatabasesError)
{
    namespace ex = HB_Sqlite::exceptions;
    // Each error class is mapped by its type. A file that cannot be opened counts as a question of
    // permission.
    EXPECT_EQ(presetDatabaseTroubleOf(ex::full("database or disk is full")), HB_PresetDatabaseTrouble::kDiskFull);
    EXPECT_EQ(presetDatabaseTroubleOf(ex::busy("database is locked")), HB_PresetDatabaseTrouble::kLocked);
    EXPECT_EQ(presetDatabaseTroubleOf(ex::notadb("file is not a database")), HB_PresetDatabaseTrouble::kDamaged);
    EXPECT_EQ(presetDatabaseTroubleOf(ex::cantopen("unable to open database file")),
              HB_PresetDatabaseTrouble::kPermission);
    // a write that found no room is mostly an I/O error: the system's reason decides
    const struct
    {
        int systemError;
        HB_PresetDatabaseTrouble trouble;
    } ioErrors[] = {{ENOSPC, HB_PresetDatabaseTrouble::kDiskFull},
                    {EDQUOT, HB_PresetDatabaseTrouble::kDiskFull},
                    {EACCES, HB_PresetDatabaseTrouble::kPermission},
                    {EROFS, HB_PresetDatabaseTrouble::kPermission},
                    {0, HB_PresetDatabaseTrouble::kPermission}};
    // The second argument is the system's error number. Both "no space left" and "quota exceeded"
    // count as a full disk; without a number, as in the last row, the answer falls back to
    // permission.
    for (const auto& c : ioErrors)
        EXPECT_EQ(presetDatabaseTroubleOf(ex::ioerr("disk I/O error", c.systemError)), c.trouble)
            << c.systemError;
}

// A database that cannot be used: the editor still gets its list, over an in-memory database, and
// the user is told once per process with a text that names the cause.
TEST_F(PresetManager, UnusableDatabaseFallsBackToMemoryAndSaysWhyOnce)
{
    struct Case
    {
        const char* what;
        // Prepares the obstacle inside the empty database folder, before the list is made.
        std::function<void(const fs::path& databaseFolder)> spoil;
        const char* text;
    };
    // Declared outside the loop because the lock must outlast the call that takes it. The
    // transaction comes second and is thus destroyed first, before the connection it runs on.
    std::unique_ptr<HB_Sqlite::Database> holder;
    std::optional<HB_Sqlite::Transaction> held;
    // A folder in a file's place cannot be opened as a database, whatever rights the user has. The
    // second row shows that the tags database alone is enough to bring on the fallback.
    const Case cases[] = {
        {"the database's place taken by a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "Quenta3_Presets.presetsdb"); },
         "Please fix permission, then restart. Path: '"},
        {"the tags database's place taken by a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "Quenta3_Presets.tagsdb"); },
         "Please fix permission, then restart. Path: '"},
        {"another program holding the write lock",
         [&](const fs::path& folder)
         {
             holder = std::make_unique<HB_Sqlite::Database>(
                 (folder / "Quenta3_Presets.presetsdb").string().c_str());
             held.emplace(*holder);
             // The write inside the open transaction takes the file's write lock, and nothing
             // commits it, so the lock is held until the end of the round.
             holder->exec("CREATE TABLE main.held(x);");
         },
         "The preset database is locked by another program."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // What has been told is remembered by the manager: a new one reports again. With the
        // messages cleared as well, each round counts from zero.
        manager.emplace();
        managerEditor.messages.clear();
        // Everything the last round left is removed, among it the folders standing in for files.
        // The call in the next line makes the database folder anew.
        fs::remove_all(databaseFolder());
        c.spoil(databaseFolder());
        auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
        const std::vector<std::string> shown = managerEditor.heard("message Preset Database not accessible");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown.front().find(c.text), std::string::npos) << shown.front();
        ASSERT_EQ(manager->getDatabases().size(), 1u);
        // An empty path is how a database in memory can be told from one on disk.
        EXPECT_EQ(manager->getDatabases().front()->getFilePath(), "") << "in memory";
        EXPECT_EQ(list->getRootFolder()->find("Local", true)->getName(), "Local") << "the list still works";

        // A second list under the same manager takes the same database from memory. It neither
        // repeats the message nor tries to open another one.
        auto again = makeList("Presets", "Presets", ModulePresetList::kPatches);
        EXPECT_EQ(managerEditor.heard("message Preset Database not accessible").size(), 1u) << "told once";
        EXPECT_EQ(manager->getDatabases().size(), 1u) << "the stand-in is shared";
        // The order runs from user to owner: both lists, the manager, the transaction, and its
        // connection last. The lock has to be gone before the next round clears the folder.
        list.reset();
        again.reset();
        manager.reset();
        held.reset();
        holder.reset();
    }
}

// A damaged file is kept under another name and made anew by a scan; the favourite marks come back
// from the copy the manager keeps beside it, and the user hears of it once.
TEST_F(PresetManager, DamagedDatabaseIsKeptAsideAndRebuiltWithItsFavourites)
{
    // Damage is done to a database that was closed in good order, after the marks were set and
    // copied.
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> damage;
    };
    const Case cases[] = {
        {"random bytes",
         [](const fs::path& file)
         {
             // A fixed seed gives the same 48 KiB in each run. Nothing in them resembles a
             // database from the first byte on, while the file cut in half still has a proper
             // beginning.
             std::mt19937 random(7);
             std::string bytes(48 * 1024, '\0');
             for (char& b : bytes)
                 b = static_cast<char>(random());
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"cut in half", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        manager.emplace();
        managerEditor.messages.clear();
        fs::remove_all(databaseFolder());
        const fs::path databaseFile = databaseFolder() / "Quenta3_Presets.presetsdb";
        // The number of a preset is looked up by name each time, since a rebuilt database need not
        // number its presets as the old one did. An unknown name throws here instead of giving a
        // false match.
        auto markedID = [&](HB_Presets::Database& database, const std::string& name)
        { return database.findPresetIDs(name, ".vqp").at(0); };
        {
            // This block is the life before the damage: presets on disk, a finished scan, two
            // marks. Both the list and the manager are gone at its end, so the file is changed
            // while nobody has it open.
            const fs::path local = scanPresetFolders(kFolderPresets, kDomainLocal, "Local", "Maker",
                                                     "Quenta3", "Quenta3", "Presets")
                                       ->getDirectory();
            for (int i = 0; i < 60; ++i) // enough rows for pages past the first half
                std::ofstream(local / ("Preset " + std::to_string(i) + ".vqp"))
                    << presetText("Author: Someone " + std::to_string(i));
            auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
            HB_Presets::Database& database = *manager->getDatabases().front();
            // The presets can be found by name only when the scan has entered them, so the marks
            // have to wait for it.
            ASSERT_TRUE(ReadyWaiter::waitForReady(database));
            // The second argument is a place in the first tag group, not a tag's own number. It is
            // compared with marks.tags.at(2) and at(1) after the rebuild.
            database.setFavourite(markedID(database, "Preset 7"), 2);
            database.setFavourite(markedID(database, "Preset 42"), 1);
            list.reset();
            manager.reset(); // keeps the copy of the marks and closes the file
        }
        // Checked before the damage: without the copy, a failure further down would not show
        // whether writing or reading the marks went wrong.
        ASSERT_TRUE(fs::is_regular_file(HB_PresetManagerImpl::favouritesCopyFor(databaseFile)));
        c.damage(databaseFile);

        manager.emplace();
        auto list = makeList("Presets", "Presets", ModulePresetList::kPatches);
        // The user gets the message about a rebuild and not the one about an unusable database, as
        // the damaged file could be replaced on disk.
        const std::vector<std::string> told = managerEditor.heard("message Preset Database rebuilt");
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(managerEditor.heard("message Preset Database not accessible").empty());
        // The name given to the damaged file ends in a part that differs, so it is searched for by
        // its beginning. The message has to contain its full path, so the user can find it.
        std::vector<fs::path> kept;
        for (const fs::directory_entry& entry : fs::directory_iterator(databaseFolder()))
            if (entry.path().filename().string().starts_with("Quenta3_Presets.presetsdb.damaged-"))
                kept.push_back(entry.path());
        ASSERT_EQ(kept.size(), 1u) << "the damaged file is kept";
        EXPECT_NE(told.front().find(kept.front().string()), std::string::npos) << told.front();

        HB_Presets::Database& database = *manager->getDatabases().front();
        EXPECT_EQ(database.getFilePath(), databaseFile.string()) << "made anew, not in memory";
        // Presets come back through a new scan of the folders and the marks from the copy, so
        // nothing can be looked up before both are done.
        ASSERT_TRUE(ReadyWaiter::waitForReady(database));
        const HB_Tags::TagGroup& marks = *database.getTagsDescription().groups().front();
        EXPECT_EQ(database.getFavourite(markedID(database, "Preset 7")), marks.tags.at(2).tagID);
        EXPECT_EQ(database.getFavourite(markedID(database, "Preset 42")), marks.tags.at(1).tagID);
        // A preset that was never marked has to come back without a mark. Otherwise a restore that
        // marked too much would pass the two checks above.
        EXPECT_EQ(database.getFavourite(markedID(database, "Preset 8")), std::nullopt);

        auto again = makeList("Presets", "Presets", ModulePresetList::kPatches);
        // Counts messages of every kind: the second list adds none, neither about the rebuild nor
        // about anything else.
        EXPECT_EQ(managerEditor.heard("message").size(), 1u) << "told once";
        list.reset();
        again.reset();
        manager.reset();
    }
}

TEST_F(PresetManager, WithoutScriptsFolderThePatchListStaysEmpty)
{
    // Without the folder there is no tags description to build the tree from. The list is still
    // returned, but its root is null, so callers have to check it, and no database is opened.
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
    // The observer is found by the type alone. Both names give the same type, so the second call
    // returns the first observer in spite of the other folder handed in.
    EXPECT_EQ(manager->getModuleObserver(presetTypeFromModuleLongName("Osc 1"), "/elsewhere"),
              manager->getModuleObserver(presetTypeFromModuleLongName("Osc 2"), "/other"));
    // The short type can be reached from the long name through the registry or from the module's
    // name directly. Both ways have to agree, or lists and presets of one module would be sorted
    // under different types.
    EXPECT_EQ(getShortPresetType(presetTypeFromModuleLongName("Osc 1")), presetTypeFromModuleName("Osc1"));

    auto tuning = makeList("Tuning", "Tuning", ModulePresetList::kTuningFiles);
    ASSERT_EQ(childNames(tuning->getRootFolder()), std::vector<std::string>{"Local"});
    // The tuning list has a folder of the same name as the module lists, but of a class of its
    // own.
    EXPECT_TRUE(dynamic_cast<PresetTuneRootFSFolder*>(tuning->getRootFolder()->getFirstChild()));
}

// The old per-user folder of a module: moved when it holds anything worth keeping and the new
// "User" folder is free; user files without extension are moved too, never deleted.
TEST_F(PresetManager, OldUserFolderIsMovedWithoutLosingFiles)
{
    struct Case
    {
        const char* what;
        // The files placed in the old folder, those already in the new one, and what the new
        // folder shows afterwards. A sub-folder appears there as one name, since only the top
        // level is listed.
        std::vector<std::string> oldFiles;
        std::vector<std::string> newUserFiles;
        std::vector<std::string> expectInUser; // afterwards
        bool oldRemains;
    };
    // In the last row both folders hold a preset. Neither is mixed into the other: the new folder
    // keeps just its own file, and the old one stays where it is.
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
        // Each case gets a module name of its own, "Env A", "Env B" and so on, and with it folders
        // of its own, so no case sees the files of another.
        const std::string module = std::string("Env ") + char('A' + round++);
        const std::string type = presetTypeFromModuleLongName(module);
        const HB_ProcessDescription d = description();
        // The old folder is created here even for the row without files. That row therefore checks
        // that an empty old folder is cleared away and brings nothing into the new one.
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
            fs::create_directories(modules / type / "User");
            std::ofstream(modules / type / "User" / file) << "mine";
        }
        // The move happens while the list is made, so all files have to be in place before this
        // call.
        auto list = makeList(module, module, ModulePresetList::kModulePresets);
        std::vector<std::string> inUser;
        // The new folder need not exist, and listing a missing one would throw. A missing folder
        // then counts as one without files.
        if (fs::exists(modules / type / "User"))
            for (const fs::directory_entry& e : fs::directory_iterator(modules / type / "User"))
                inUser.push_back(e.path().filename().string());
        // Capital letters sort before small ones, which is why the expected order is "README",
        // then "notes".
        std::sort(inUser.begin(), inUser.end());
        EXPECT_EQ(inUser, c.expectInUser);
        EXPECT_EQ(fs::exists(oldFolder), c.oldRemains);
    }
}

// A user who may not write the machine's data folder (a file stands where it should be) and put
// the bank and the tunings into their own data folder, as a plain user's `make install` does: the
// patch list shows one "User" folder with the whole bank, the tuning list reads the user's
// tunings, and a module preset written where the module list saves is found by the next list.
TEST_F(PresetManager, AUserWhoMayNotWriteTheMachinesFoldersHasEverythingAtHome)
{
    // A plain file in the path makes it impossible to create a folder below it, for a root user
    // too, where taking away permissions would not help.
    std::ofstream(at("locked")).close();
    setenv("XDG_DATA_DIRS", at("locked/share").c_str(), 1);
    const fs::path source = fs::path(Q3_SOURCE_DIR) / "Projects/Quenta3";
    const fs::path bank = at("data/Audio/Presets/Maker/Quenta3/Factory");
    fs::create_directories(bank);
    // The files are counted as they are copied. The fixed number is asserted, so a bank that is
    // incomplete at its source stops the test here and not at the later comparison with the list.
    uint32_t bankSize = 0;
    for (const fs::directory_entry& file : fs::directory_iterator(source / "Presets/Factory"))
        bankSize += fs::copy_file(file.path(), bank / file.path().filename()) ? 1 : 0;
    ASSERT_EQ(bankSize, 37u);
    fs::create_directories(at("data/Maker/Tunefiles"));
    fs::copy(source / "Content/Tunefiles", at("data/Maker/Tunefiles"), fs::copy_options::recursive);

    auto patches = makeList("Presets", "Presets", ModulePresetList::kPatches);
    // The machine's folder and the user's come down to the same place here, so only one of them
    // may appear in the tree.
    const std::vector<std::string> top = childNames(patches->getRootFolder());
    EXPECT_EQ(std::count(top.begin(), top.end(), "Local"), 0) << "one folder, not two of the same";
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top.front(), "User");
    // Presets are entered by the scan, and the folders take their content from the database. Both
    // steps have to be done before the count can reach that of the copied files.
    ASSERT_TRUE(ReadyWaiter::waitForReady(*manager->getDatabases().front()));
    patches->updateDatabaseFolders();
    PresetFolder* factory = patches->getRootFolder()->find("User", true)->find("Factory", true);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->getPresetCount(), bankSize);

    auto tunings = makeList("Tuning", "Tuning", ModulePresetList::kTuningFiles);
    auto* tuningFolder = dynamic_cast<PresetFileFolder*>(tunings->getRootFolder()->find("Local", true));
    ASSERT_TRUE(tuningFolder);
    // The tuning list still calls its folder "Local", but the directory behind it lies in the
    // user's data folder.
    EXPECT_EQ(tuningFolder->getDirectory(), at("data/Maker/Tunefiles/User"));
    EXPECT_GT(tuningFolder->getPresetCount(), 0u);

    const std::string module = "Osc 1";
    auto saving = makeList(module, module, ModulePresetList::kModulePresets);
    auto* saveFolder = dynamic_cast<PresetFileFolder*>(saving->getRootFolder()->find("Local", true));
    ASSERT_TRUE(saveFolder);
    const fs::path saved = saveFolder->getDirectory() / "Mine.vqp";
    // The module's type, not its name, makes up the path, so what is saved for "Osc 1" belongs to
    // every module of that type.
    EXPECT_EQ(saved,
              at("data/Maker/Quenta3/Modules/" + presetTypeFromModuleLongName(module) + "/User/Mine.vqp"));
    // Asked before the file exists: the place has to be writable for this user, or a save would
    // fail here.
    EXPECT_TRUE(ModulePresetList::testWriteFile(saved));
    std::ofstream(saved) << presetText();
    // The list is closed and the manager replaced, so the next list can know the preset only from
    // the disk.
    saving.reset();
    manager.emplace();
    auto again = makeList(module, module, ModulePresetList::kModulePresets);
    EXPECT_EQ(names(again->getRootFolder()->find("Local", true)->getPresets()),
              std::vector<std::string>{"Mine"});
    // No attempt along the way may have got around the file that blocks the machine's folder.
    EXPECT_FALSE(fs::exists(at("locked/share")));
}

TEST_F(PresetManager, TypeRegistryKeepsTheFirstShortType)
{
    registerPresetType("LfoA", "Registry LFO");
    // The long name is already taken, so this second registration is dropped as a whole: the long
    // name still leads to "LfoA", and "LfoB" leads nowhere. Unknown names give an empty result in
    // both directions.
    registerPresetType("LfoB", "Registry LFO");
    EXPECT_EQ(getShortPresetType("Registry LFO"), "LfoA");
    EXPECT_EQ(getLongPresetType("LfoA"), "Registry LFO");
    EXPECT_EQ(getLongPresetType("LfoB"), std::nullopt);
    EXPECT_EQ(getShortPresetType("Registry none"), std::nullopt);
}

TEST_F(PresetManager, SqliteLogDropsOnlyRecoveredWalAndAutomaticIndex)
{
    LogCapture log;
    // SQLite's codes for a recovered write-ahead log and for an automatic index, both of them
    // ordinary events.
    for (int code : {283, 284})
        sqliteLogCallback(nullptr, code, "dropped");
    EXPECT_EQ(log.text().find("dropped"), std::string::npos);
    // 283 and 539 both carry 27 in their low byte (256 + 27 and 512 + 27). Only the first is
    // dropped, so the filter has to compare the full code and not just its basic part.
    for (int code : {1, 11, 27, 539})
        sqliteLogCallback(nullptr, code, "kept");
    for (int code : {1, 11, 27, 539})
        EXPECT_NE(log.text().find("sqlite log: (" + std::to_string(code) + ") kept"), std::string::npos);

    // SQLite runs already in this process: the hook is refused, logged, and the manager goes on
    sqlite3_initialize();
    // A log hook can be installed only before SQLite has started, so this manager's attempt is
    // answered with SQLITE_MISUSE. The refusal is logged with its number, and the constructor
    // still completes.
    HB_PresetManagerImpl late;
    EXPECT_NE(log.text().find("sqlite log install error: " + std::to_string(SQLITE_MISUSE) + "."),
              std::string::npos);
}

} // namespace
} // namespace PresetListTest
