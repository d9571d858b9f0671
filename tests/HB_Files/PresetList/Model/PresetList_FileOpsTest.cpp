/*
 * Renames presets through the patch list and checks the dialogs, the files on disk, the rows and
 * the loaded preset's name. A table of refused names runs against one list, and its single
 * successful rename comes last, because it takes away the row the other cases start from. Rows are
 * looked up by name before each use, so no row pointer is kept across a rename.
 */
#include "PresetList/PresetList_TestRig.h"

#include <cstring>

using namespace PresetListTest;

namespace
{

// Matches the exact name, case included, and returns nullptr if there is no such row.
PresetListItem* rowNamed(ModulePresetList& list, const std::string& rowName)
{
    for (PresetListItem* row : list.getItems(0))
        if (row->getName() == rowName) return row;
    return nullptr;
}

} // namespace

TEST_F(PresetListDB, RenamingChecksTheNameAndNeverReplacesAFile)
{
    write("User/Lead.vqp", presetText("Author: Lead"));
    // This file and the next differ only in case, so the test needs a file system that tells them
    // apart.
    write("User/pad.vqp", presetText("Author: other pad"));
    write("User/Pad.vqp", presetText("Author: Pad"));
    editor.withEngineFolders();
    auto list = makePatchList(openDatabase());
    // The limit itself is already too long: 8 allows 7 characters, so "12345678" is refused.
    list->maxNameLength = 8;
    list->setSelectedFolder(list->getRootFolder()->find("User", true), false);

    struct Case
    {
        const char* from;
        const char* to;
        bool renamed;
        const char* message; // the dialog shown, or ""
    } cases[] = {
        {"Lead", "a/b", false, "contains characters that are not allowed."},
        // no name, or a hidden file the list would no longer show: the old name stays
        {"Lead", "", false, "contains characters that are not allowed."},
        {"Lead", "   ", false, "contains characters that are not allowed."},
        {"Lead", ".vqp", false, "contains characters that are not allowed."},
        {"Lead", " .x", false, "contains characters that are not allowed."},
        {"Lead", "12345678", false, "A maximum of 7 characters are allowed."},
        {"Pad", "pad", false, "Preset already exists."},
        {"Lead", " Bass ", true, ""},
    };
    for (const Case& test : cases)
    {
        editor.messages.clear();
        PresetListItem* row = rowNamed(*list, test.from);
        ASSERT_NE(row, nullptr) << test.from;
        EXPECT_EQ(list->renamePreset(row, test.to), test.renamed) << test.to;
        const auto shown = editor.heard("message Renaming preset failed!");
        EXPECT_EQ(shown.empty() ? "" : shown.front().substr(shown.front().size() - std::strlen(test.message)),
                  test.message)
            << test.to;
    }
    // " Bass " was trimmed before it became a file name.
    EXPECT_EQ(rowNames(*list), (std::vector<std::string>{"Bass", "Pad", "pad"}));
    // Shows that the refused rename of Pad to pad left the other file's content alone.
    std::ifstream lower(at("User/pad.vqp"));
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(lower), {}).find("other pad"), std::string::npos);

    list->loadPreset(rowNamed(*list, "Pad"));
    ASSERT_TRUE(list->renamePreset(rowNamed(*list, "Pad"), "Keys"));
    EXPECT_EQ(list->getCurrentPresetName(), "Keys");
    // rfind with position 0 tests whether the text begins with Keys, so the engine has been given
    // the loaded preset's new name too.
    EXPECT_EQ(editor.engineTexts["PFile"].rfind("Keys", 0), 0u);
}
