// Duplicating presets, moving them to the trash, and the backups kept before an overwrite.

#include "PresetList/PresetList_TestRig.h"

#include <cstdlib>

namespace PresetListTest
{
namespace
{

// Sees only the rows the list shows at present and gives null for a name not among them. Look rows
// up again for each call, as the tests do, because duplicating and trashing change them.
PresetListItem* duplicatingRow(ModulePresetList& list, const std::string& rowName)
{
    for (PresetListItem* row : list.getItems(0))
        if (row->getName() == rowName) return row;
    return nullptr;
}

TEST_F(PresetListDB, DuplicatesContinueTheCounterLoadTheFirstAndSelectTheRest)
{
    // Numbering goes on from the name and skips what is taken: Lead 2 becomes Lead 3, while Pad
    // finds Pad 2 in use and becomes Pad 3.
    write("User/Lead 2.vqp");
    write("User/Pad.vqp");
    write("User/Pad 2.vqp");
    // Without these entries the editor refuses to store the folder and file texts.
    editor.withEngineFolders();
    auto database = openDatabase();
    auto list = makePatchList(database);
    list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
    list->setFavouriteMark({duplicatingRow(*list, "Lead 2")}, 3);

    EXPECT_FALSE(list->duplicatePresets({}));
    ASSERT_TRUE(list->duplicatePresets({duplicatingRow(*list, "Lead 2"), duplicatingRow(*list, "Pad")}));
    EXPECT_TRUE(fs::exists(at("User/Lead 3.vqp")));
    EXPECT_TRUE(fs::exists(at("User/Pad 3.vqp")));
    EXPECT_EQ(list->getCurrentPresetName(), "Lead 3");
    std::vector<std::string> selected;
    for (PresetListItem* row : list->getSelectedItems())
        selected.push_back(row->getName());
    // Only which rows are selected matters here, not their order.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"Lead 3", "Pad 3"}));
    const std::optional<int64_t> copy = database->getPresetIDForPath(at("User/Lead 3.vqp").string());
    ASSERT_TRUE(copy);
    EXPECT_EQ(database->getFavourite(*copy), std::optional<int32_t>(3)) << "the mark goes with the copy";
}

TEST_F(PresetListDB, TrashKeepsTheDatabaseRowOfAFileItCouldNotTake)
{
    write("User/Lead.vqp");
    write("User/Pad.vqp");
    // Points the trash into the temporary folder, so the test does not fill that of the user who
    // runs it.
    ScopedXdgFolders xdg(at("xdg").string());
    auto database = openDatabase();
    auto list = makePatchList(database);
    list->setSelectedFolder(list->getRootFolder()->find("User", true), false);
    list->loadPreset(duplicatingRow(*list, "Lead"));

    {
        // no home: there is no trash to move into
        ScopedXdgFolders noTrash(at("none").string());
        // The trash lies under XDG_DATA_HOME or, failing that, under HOME, so both have to go.
        // They are unset after the scoped object has set its own values, and the trash works again
        // once the block has ended.
        unsetenv("HOME");
        unsetenv("XDG_DATA_HOME");
        EXPECT_FALSE(list->trashPresets({duplicatingRow(*list, "Pad")}));
    }
    EXPECT_TRUE(fs::exists(at("User/Pad.vqp")));
    EXPECT_TRUE(database->getPresetIDForPath(at("User/Pad.vqp").string())) << "the row stays with its file";

    EXPECT_TRUE(list->trashPresets({duplicatingRow(*list, "Lead")}));
    EXPECT_FALSE(fs::exists(at("User/Lead.vqp")));
    EXPECT_FALSE(database->getPresetIDForPath(at("User/Lead.vqp").string()));
    EXPECT_EQ(list->getCurrentPresetId(), std::nullopt) << "the trashed current preset is forgotten";
    EXPECT_EQ(rowNames(*list), std::vector<std::string>{"Pad"});

    // a row whose file went missing: nothing is touched
    fs::remove(at("User/Pad.vqp"));
    // A missing file is a failure for a row, and its database entry stays. trashPath() differs:
    // the next test expects true for a path that does not exist.
    EXPECT_FALSE(list->trashPresets({duplicatingRow(*list, "Pad")}));
    EXPECT_TRUE(database->getPresetIDForPath(at("User/Pad.vqp").string()));
}

TEST_F(PresetListDB, TrashingFoldersAndPathsKeepsASelectionAndTheDatabaseInStep)
{
    write("User/Old/a.vqp");
    write("User/Keep/b.vqp");
    write("User/Loose.vqp");
    ScopedXdgFolders xdg(at("xdg").string());
    auto database = openDatabase();
    auto list = makePatchList(database);
    PresetFolder* user = list->getRootFolder()->find("User", true);
    list->setSelectedFolder(user->find("Old", true), false);

    ASSERT_TRUE(list->deleteFolder(user->find("Old", true), false));
    EXPECT_FALSE(fs::exists(at("User/Old")));
    EXPECT_FALSE(database->getPresetIDForPath(at("User/Old/a.vqp").string()));
    EXPECT_EQ(list->getSelectedFolderPath(), "/User/Keep") << "the neighbour takes the selection";
    // Looked up again, because the old pointer may not survive the deletion of a folder below it.
    user = list->getRootFolder()->find("User", true);
    EXPECT_EQ(user->find("Old", true), nullptr);

    // The cases run in order on the same files: Loose.vqp is refused in the second and must still
    // be there for the third to take.
    struct Case
    {
        const char* path;
        bool trashAvailable;
        bool trashed;
        bool knownAfter; // the database still knows the file
    } cases[] = {
        {"User/Missing.vqp", true, true, false},
        {"User/Loose.vqp", false, false, true}, // refused: file and row stay
        {"User/Loose.vqp", true, true, false},
    };
    for (const Case& test : cases)
    {
        // Lives for one round, so a case without trash does not spoil the environment of the next.
        std::optional<ScopedXdgFolders> noTrash;
        if (!test.trashAvailable)
        {
            noTrash.emplace(at("none").string());
            unsetenv("HOME");
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(list->trashPath(at(test.path)), test.trashed) << test.path;
        EXPECT_EQ(fs::exists(at(test.path)), !test.trashed) << test.path;
        EXPECT_EQ(database->getPresetIDForPath(at(test.path).string()).has_value(), test.knownAfter)
            << test.path;
    }
    EXPECT_TRUE(list->trashPath(at("User/Keep")));
    EXPECT_FALSE(fs::exists(at("User/Keep")));
    EXPECT_FALSE(database->getPresetIDForPath(at("User/Keep/b.vqp").string()));
    EXPECT_EQ(list->getRootFolder()->find("Keep", true), nullptr);
}

TEST_F(PresetFolders, BackupsRotateBetweenTwoNames)
{
    // The preset is moved to a free name and older backups give way. With none it becomes .bak;
    // with .bak present it becomes .bak1 and .bak stays; with all three present only .bak is left,
    // holding the current content.
    struct Case
    {
        std::vector<const char*> existing; // backups before
        std::vector<const char*> after;    // backups after, the preset's content in the first
    } cases[] = {
        {{}, {".bak"}},
        {{".bak"}, {".bak1", ".bak"}},
        {{".bak", ".bak1", ".bak2"}, {".bak"}},
    };
    for (const Case& test : cases)
    {
        fs::remove_all(at("b"));
        write("b/Lead.vqp", "current");
        for (const char* suffix : test.existing)
            write(std::string("b/Lead.vqp") + suffix, "old");
        EXPECT_EQ(ModulePresetList::moveToBackup(at("b/Lead.vqp")), std::nullopt);
        std::vector<std::string> backups;
        // The folder held nothing but the preset and its backups, so an original left in place
        // would show up here as .vqp. For Lead.vqp.bak1 the extension is .bak1.
        for (const auto& entry : fs::directory_iterator(at("b")))
            backups.push_back(entry.path().extension().string());
        std::sort(backups.begin(), backups.end());
        // A sorted copy, because test.after has to keep the name with the current content in front
        // for the check below.
        std::vector<std::string> expected(test.after.begin(), test.after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(backups, expected) << test.existing.size();
        std::ifstream in(at(std::string("b/Lead.vqp") + test.after.front()));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "current");
    }
    LogCapture log;
    // A returned value means failure and nullopt success, so the missing file has to give one and
    // leave a line in the log.
    EXPECT_TRUE(ModulePresetList::moveToBackup(at("b/Missing.vqp")).has_value());
    EXPECT_NE(log.text().find("ERROR: [moveToBackup()] - "), std::string::npos);
}

} // namespace
} // namespace PresetListTest
