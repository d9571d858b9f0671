/*
 * Checks how saving treats the disk and the names it proposes. A state file is replaced whole or
 * left as it was, an NKS file carries the engine state without the browser's folder paths, and a
 * proposed name steps around files that exist. The tests call the list's functions directly and
 * then compare the results with the bytes, directory entries and engine texts left behind. Later
 * checks in a test start from the file or flag set by earlier ones, so their order matters.
 */
#include "NKS/NKS_File.h"
#include "PresetList/PresetList_TestRig.h"

using namespace PresetListTest;

namespace
{

std::string savedFileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(PresetFolders, StateFilesReplaceWholeOrNotAtAll)
{
    write("Lead.vqp", "old");
    const std::vector<uint8_t> state{'n', 'e', 'w'};
    // An empty state is refused before the old file is harmed.
    EXPECT_FALSE(ModulePresetList::writeStateFile(at("Lead.vqp"), {}));
    EXPECT_EQ(savedFileText(at("Lead.vqp")), "old");
    // Testing whether a file can be written must not change its contents.
    EXPECT_TRUE(ModulePresetList::testWriteFile(at("Lead.vqp")));
    EXPECT_EQ(savedFileText(at("Lead.vqp")), "old");
    EXPECT_TRUE(ModulePresetList::writeStateFile(at("Lead.vqp"), state));
    EXPECT_EQ(savedFileText(at("Lead.vqp")), "new");
    EXPECT_FALSE(ModulePresetList::writeStateFile(at("missing/Lead.vqp"), state));
    EXPECT_FALSE(ModulePresetList::testWriteFile(at("missing/Lead.vqp")));
    size_t files = 0;
    // A leftover temporary or a newly made "missing" folder would raise the count above one.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mFolder.path()))
        ++files;
    EXPECT_EQ(files, 1u); // no temporary left behind
}

TEST_F(PresetFolders, NKSPresetsCarryTheStateWithoutBrowserFolders)
{
    editor.withEngineFolders();
    editor.engineTexts["PFold"] = "/User/Pads";
    editor.engineTexts["DFold"] = "/User";
    auto list = makeFileList(ModulePresetList::kPatches, "Presets");
    ASSERT_TRUE(list->writeNKSPreset("Lead", at("Lead.nksf")));
    // Both folder texts must be blank while the state is fetched and back in place afterwards, so
    // the user's browser doesn't jump.
    EXPECT_EQ(editor.foldersInState, std::vector<std::string>{""});
    EXPECT_EQ(editor.engineTexts["PFold"], "/User/Pads");
    EXPECT_EQ(editor.engineTexts["DFold"], "/User");

    NKS_RiffFile riff = NKS_RiffFile::load(at("Lead.nksf").string());
    NKS_Data data;
    NKS_File(&riff, &data).read();
    EXPECT_EQ(data.getPluginState(), std::string("#pgm=Lead\n\x01\x02\x03"));
    EXPECT_EQ(data.soundInfo.getStringProperty(&NISI::vendor), "ostrel");
    EXPECT_EQ(data.soundInfo.getStringProperty(&NISI::deviceType), "INST");
    EXPECT_EQ(data.soundInfo.bankChain, std::vector<std::string>{"Quenta3"});
    EXPECT_EQ(data.controllerAssignment.pages.size(), 1u);
    EXPECT_FALSE(list->writeNKSPreset("Lead", at("missing/Lead.nksf")));
    EXPECT_EQ(editor.engineTexts["PFold"], "/User/Pads"); // restored after a failure too
}

TEST_F(PresetListDB, SavesGoToUserAndTakenNamesGetACounter)
{
    auto list = makePatchList(openDatabase());
    PresetFolder* local = list->getRootFolder()->find("Local", true);
    PresetFolder* user = list->getRootFolder()->find("User", true);
    ASSERT_TRUE(local && user);
    list->setSelectedFolder(local, false);
    // A save from "Local" is redirected to "User" unless the flag turns that off.
    EXPECT_EQ(list->getDefaultSaveFolder(), user);
    list->noUserFolderRedirect = true;
    EXPECT_EQ(list->getDefaultSaveFolder(), local);

    list->noUserFolderRedirect = false;
    write("User/Lead.vqp");
    write("User/Pad 4.vqp");
    // A taken name gets a counter, and a number already at its end is counted on: "Lead" gives
    // "Lead 2", but "Pad 4" gives "Pad 5" and not "Pad 4 2".
    struct Case
    {
        const char* name;
        bool makeUnique;
        const char* proposed;
    } cases[] = {{"Lead", true, "Lead 2"},
                 {"Pad 4", true, "Pad 5"},
                 {"Fresh", true, "Fresh"},
                 {"Lead", false, "Lead"}};
    for (const Case& test : cases)
        EXPECT_EQ(list->getSaveName(test.makeUnique, test.name), test.proposed) << test.name;
    list->noGenerationalSave = true;
    EXPECT_EQ(list->getSaveName(true, "Lead"), "Lead");
}
