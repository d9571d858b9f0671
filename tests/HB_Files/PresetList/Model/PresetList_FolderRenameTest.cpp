// Renaming file folders of the patch list: the name rules, the directory, the database's paths
// and the selection below the folder.

#include "PresetList/PresetList_TestRig.h"

#include <cstring>

using namespace PresetListTest;

TEST_F(PresetListDB, RenamingAFolderMovesItsDirectoryPathsAndSelection)
{
    write("User/Old/Sub/Pad.vqp");
    write("User/Taken/Keep.vqp");
    auto list = makePatchList(openDatabase());
    list->setSelectedFolder(list->getRootFolder()->findDBPathInPresets("/User/Old/Sub", true), false);
    struct Case
    {
        const char* to;
        bool renamed;
        const char* message; // the end of the dialog shown, or ""
    };
    for (const Case& c : std::vector<Case>{{"a/b", false, "contains characters that are not allowed."},
                                           {"Taken", false, "Folder already exists."},
                                           {"..", false, ""},
                                           {"Old", false, ""},
                                           {" New ", true, ""}})
    {
        SCOPED_TRACE(c.to);
        editor.messages.clear();
        PresetFolder* old = list->getRootFolder()->findDBPathInPresets("/User/Old", true);
        ASSERT_NE(old, nullptr);
        EXPECT_EQ(list->renameFolder(old, c.to), c.renamed);
        const auto shown = editor.heard("message Renaming folder failed!");
        EXPECT_EQ(shown.empty() ? "" : shown.front().substr(shown.front().size() - std::strlen(c.message)),
                  c.message);
    }
    EXPECT_FALSE(fs::exists(at("User/Old")));
    EXPECT_TRUE(fs::exists(at("User/New/Sub/Pad.vqp")));
    EXPECT_TRUE(fs::exists(at("User/Taken/Keep.vqp")));
    EXPECT_EQ(list->getSelectedFolderPath(), "/User/New/Sub");
    EXPECT_NE(list->getRootFolder()->findDBPathInPresets("/User/New/Sub", true), nullptr);
    EXPECT_TRUE(list->getDatabase(ModulePresetList::kReadAccess)
                    ->getPresetIDForPath(at("User/New/Sub/Pad.vqp").string())
                    .has_value());

    // the folder's own rename goes through the list; a folder of another kind has none
    list->getRootFolder()->findDBPathInPresets("/User/New", true)->rename("Newer");
    EXPECT_TRUE(fs::exists(at("User/Newer/Sub/Pad.vqp")));
    PlainFolder plain("Tag");
    EXPECT_FALSE(list->renameFolder(&plain, "Other"));
}
