// Saving the patch in each format and a module's preset, converting presets, renaming folders.

#include "NKS/NKS_File.h"
#include "PresetList/PresetList_TestRig.h"

using namespace PresetListTest;

namespace
{

// Reads the file in binary mode, so the bytes come back unchanged. A file that can't be opened
// gives an empty string, so a missing preset compares equal to "". The conversion test counts on
// this for targets that must not have been written.
std::string presetFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the first row with this name among the rows the list shows now, or null. The pointer
// belongs to the list, so callers look the row up just before they use it.
PresetListItem* savingRowNamed(ModulePresetList& list, const std::string& rowName)
{
    for (PresetListItem* row : list.getItems(0))
        if (row->getName() == rowName) return row;
    return nullptr;
}

// The order of a directory iterator is unspecified, so the names are sorted to make them
// comparable with a fixed vector. Subdirectories appear by name but aren't entered.
std::vector<std::string> directoryEntries(const fs::path& directory)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(directory))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Fixture for the saving tests, with a database behind the patch list and "User" as the selected
// folder. Saves that pass no folder therefore end up in "User/".
class PresetSaving : public PresetListDB
{
  protected:
    // User: Bass, Lead, Pad, Good and Damaged, each a text preset ending in its name.
    void SetUp() override
    {
        // The name at the end gives each file different bytes, so a test can tell an untouched
        // preset from one that was saved over.
        for (const char* name : {"Bass", "Lead", "Pad", "Good", "Damaged"})
            write(std::string("User/") + name + ".vqp", presetText() + name);
        editor.withEngineFolders();
        list = makePatchList(openDatabase());
        // The cast gives null both when the folder isn't found and when it is of another type, so
        // the one assertion below covers both. A fatal failure in SetUp also keeps the test body
        // from running with a null folder.
        user = dynamic_cast<PresetFileFolder*>(list->getRootFolder()->find("User", true));
        ASSERT_NE(user, nullptr);
        list->setSelectedFolder(user, true);
    }

    std::unique_ptr<ModulePresetList> list;
    // Points into the folder tree of the list and isn't deleted here.
    PresetFileFolder* user = nullptr;
};

} // namespace

TEST_F(PresetSaving, EachFormatWritesItsFileAndTheTextPresetBecomesCurrent)
{
    // The NKS save needs its own directory, which is set on the editor and lies outside "User".
    fs::create_directories(at("NKS"));
    editor.nksDirectory = at("NKS");
    struct Case
    {
        int32_t format;
        const char* file;
        // What the file must hold afterwards. The bytes show which source was used: 1, 2, 3 for a
        // text preset, "host" for format 0 and "dev" for format 45.
        const char* bytes;
        bool inDatabase;
    } cases[] = {
        {1, "User/Lead.vqp", "\x01\x02\x03", true},
        {0, "User/Lead.vstpreset", "host", true},
        {45, "User/Lead.repatch", "dev", true},
        {7, "User/Lead.vqp", "\x01\x02\x03", true}, // an unknown format saves a text preset
    };
    for (const Case& test : cases)
    {
        // SetUp and the first case leave a "Lead.vqp" behind. Removing the target lets each save
        // meet a free name, so no overwrite question gets in the way.
        fs::remove(at(test.file));
        editor.saveFormat = test.format;
        ASSERT_TRUE(list->savePatch("Lead", true, false, nullptr)) << test.file;
        EXPECT_EQ(presetFileBytes(at(test.file)), test.bytes) << test.file;
        EXPECT_FALSE(editor.doNotSaveInstance);
        EXPECT_NE(savingRowNamed(*list, "Lead"), nullptr) << test.file;
    }
    // The last case of the loop saved a text preset, so the current preset must now have a
    // database id. The NKS save below has to take it away again.
    EXPECT_TRUE(list->getCurrentPresetId().has_value());

    editor.saveFormat = ModulePresetList::kSaveNKS;
    ASSERT_TRUE(list->savePatch("Pad", false, false, nullptr));
    // The file is read back through the NKS reader instead of being compared byte for byte,
    // because the state is wrapped in a RIFF container.
    NKS_RiffFile riff = NKS_RiffFile::load(at("NKS/Pad.nksf").string());
    NKS_Data data;
    NKS_File(&riff, &data).read();
    // The stored plugin state is the engine's three bytes behind a "#pgm=" line with the preset
    // name.
    EXPECT_EQ(data.getPluginState(), std::string("#pgm=Pad\n\x01\x02\x03"));
    EXPECT_EQ(list->getCurrentPresetName(), "Pad");
    EXPECT_EQ(list->getCurrentPresetExtension(), ".nksf");
    EXPECT_FALSE(list->getCurrentPresetId().has_value()); // NKS files stay out of the database
    EXPECT_FALSE(fs::exists(at("User/Pad.nksf")));

    // With no NKS directory the save has to report failure and tell the user why, instead of
    // falling back to another folder.
    editor.nksDirectory.reset();
    EXPECT_FALSE(list->savePatch("Pad", false, false, nullptr));
    EXPECT_EQ(editor.heard("message Error").back(), "message Error: Can't access NKS directory");
}

// The engine's state comes with its "#Check=" mark first, and the preset file keeps it (a load
// refuses a damaged file by it); the database reads the author of the header on the next line.
TEST_F(PresetSaving, ATextPresetsHeaderIsReadBehindTheEnginesStateMark)
{
    // One state holds the mark, the header with its author and the engine's values. The file must
    // equal the whole string, while the database must find 'Ann' although the header doesn't start
    // at the first byte.
    const std::string marked =
        "#Check=40 1a2b3c4d\n/*@Meta\n\nAuthor:\n'Ann'\n\n*/\n\n#HB=Quenta3\n#cm=main\nvalue 1\n";
    editor.engineState.assign(marked.begin(), marked.end());
    editor.saveFormat = 1;
    ASSERT_TRUE(list->savePatch("Marked", true, false, nullptr));
    EXPECT_EQ(presetFileBytes(at("User/Marked.vqp")), marked);
    ASSERT_TRUE(list->getCurrentPresetId().has_value());
    HB_Presets::Database* database = list->getDatabase(ModulePresetList::kReadAccess);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->getMetaData(*list->getCurrentPresetId()).author, "Ann");
}

// The cases build on each other, so their order matters. "Keys.vqp" goes from "old" to "new" in
// the fourth case and to "two" in the sixth, and each expectation assumes what the case before
// left on disk.
TEST_F(PresetSaving, OverwritingAsksAndNeverLeavesNoPreset)
{
    write("User/Keys.vqp", "old");
    struct Case
    {
        // Both "Cancel" and an empty answer leave the preset alone, so saving goes ahead just for
        // a named choice.
        const char* answer;
        // An empty state stands for an engine that delivers nothing. The save must then fail
        // without costing the user the old file, even after the backup step has moved it aside.
        std::vector<uint8_t> state;
        bool saved;
        const char* left;  // the preset's bytes afterwards
        bool backupExists; // "Keys.vqp.bak" afterwards
    } cases[] = {
        {"Cancel", {1, 2, 3}, false, "old", false},
        {"", {1, 2, 3}, false, "old", false},
        {"Overwrite", {}, false, "old", false}, // an empty state keeps the preset
        {"Overwrite", {'n', 'e', 'w'}, true, "new", false},
        {"Backup and Save", {}, false, "new", false}, // the backup comes back
        {"Backup and Save", {'t', 'w', 'o'}, true, "two", true},
    };
    for (const Case& test : cases)
    {
        editor.nextChoice = test.answer;
        editor.engineState = test.state;
        // Clearing the messages makes the count below apply to this case alone: one question per
        // save, whatever the answer.
        editor.messages.clear();
        EXPECT_EQ(list->savePatch("Keys", false, false, nullptr), test.saved) << test.answer;
        EXPECT_EQ(presetFileBytes(at("User/Keys.vqp")), test.left) << test.answer;
        EXPECT_EQ(fs::exists(at("User/Keys.vqp.bak")), test.backupExists) << test.answer;
        EXPECT_EQ(editor.heard("choice File already exists").size(), 1u) << test.answer;
    }
    // The backup holds what the preset was just before the last save, which is "new" and neither
    // "old" nor "two".
    EXPECT_EQ(presetFileBytes(at("User/Keys.vqp.bak")), "new");
    // Temporary files are recognised by a leading dot. Both the failed and the successful saves
    // above must have removed theirs.
    for (const std::string& entry : directoryEntries(at("User")))
        EXPECT_NE(entry.front(), '.') << "a temporary file left behind";

    editor.messages.clear();
    // A colon isn't allowed in a preset name, so the save is refused with exactly one message.
    EXPECT_FALSE(list->savePatch("Le:ad", false, false, nullptr));
    EXPECT_EQ(editor.heard("message Saving preset failed!").size(), 1u);
}

// A preset that is a link to a file kept elsewhere stays a link when it is overwritten.
TEST_F(PresetSaving, OverwritingALinkedPresetKeepsTheLink)
{
    fs::create_directories(at("Shared"));
    write("Shared/Keys.vqp", "old");
    // A relative link target is resolved from the directory of the link, so "../Shared" starts at
    // "User" and not at the test's working directory.
    fs::create_symlink("../Shared/Keys.vqp", at("User/Keys.vqp"));
    editor.nextChoice = "Overwrite";
    editor.engineState = {'n', 'e', 'w'};
    ASSERT_TRUE(list->savePatch("Keys", false, false, nullptr));
    // Renaming a finished temporary over the link would replace the link with a plain file. The
    // new bytes must therefore arrive in "Shared" while the entry in "User" remains a link.
    EXPECT_TRUE(fs::is_symlink(at("User/Keys.vqp")));
    EXPECT_EQ(presetFileBytes(at("Shared/Keys.vqp")), "new");
    // The search for leftovers runs in "Shared", the directory of the real file.
    for (const std::string& entry : directoryEntries(at("Shared")))
        EXPECT_NE(entry.front(), '.') << "a temporary file left behind";
}

TEST_F(PresetSaving, SavePresetAsCleansTheNameAndServesTheListKind)
{
    // Blanks around the name are dropped and the one inside stays, so "  Bright Keys " becomes
    // "Bright Keys.vqp". A slash is refused instead of being taken as a subfolder.
    ASSERT_TRUE(list->savePresetAs("  Bright Keys ", false, false, user));
    EXPECT_TRUE(fs::exists(at("User/Bright Keys.vqp")));
    EXPECT_FALSE(list->savePresetAs("a/b", false, false, user));

    // A list of tuning files has nothing to save through this call and must answer false.
    auto tunings = makeFileList(ModulePresetList::kTuningFiles, "Tuning");
    EXPECT_FALSE(tunings->savePresetAs("Just", false, false, nullptr));
}

TEST_F(PresetFolders, ModulePresetsSaveIntoTheSelectedFolderOnly)
{
    // "Local" in the tree of a module list stands for "Modules/User" on disk, so the directory has
    // to exist before the folder is looked up.
    fs::create_directories(at("Modules/User"));
    auto list = makeFileList();
    PresetFolder* local = list->getRootFolder()->find("Local", true);
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(list->saveModulePreset("Warm")); // no folder selected
    list->setSelectedFolder(local, true);

    // An empty state must fail here as well. The same name succeeds right after, so the refusal
    // leaves nothing that blocks it.
    editor.engineState.clear();
    EXPECT_FALSE(list->saveModulePreset("Warm"));
    editor.engineState = {'o', 's', 'c'};
    ASSERT_TRUE(list->saveModulePreset("Warm"));
    EXPECT_EQ(presetFileBytes(at("Modules/User/Warm.vqp")), "osc");
    EXPECT_EQ(list->getCurrentPresetName(), "Warm");
    // Saving also selects the new row, so the list shows the user what was just written.
    ASSERT_EQ(list->getSelectedItems().size(), 1u);
    EXPECT_EQ(list->getSelectedItems().front()->getName(), "Warm");

    // Agreeing to overwrite isn't enough: with an empty state the old "osc" has to survive.
    editor.nextChoice = "Overwrite";
    editor.engineState.clear();
    EXPECT_FALSE(list->saveModulePreset("Warm"));
    EXPECT_EQ(presetFileBytes(at("Modules/User/Warm.vqp")), "osc");
    EXPECT_FALSE(list->saveModulePreset("Wa|rm"));
}

TEST_F(PresetFolders, AModulePresetSaveShowsTheSavedNameInTheNameParameter)
{
    fs::create_directories(at("Modules/User"));
    auto list = makeFileList();
    list->setSelectedFolder(list->getRootFolder()->find("Local", true), true);
    // The third case saves "Cold" again, so the question about the existing file needs an answer
    // that lets the save go on.
    editor.nextChoice = "Overwrite";
    struct Case
    {
        std::optional<int32_t> nameParameter;
        const char* name;
        // Pairs of parameter id and text that the editor must have received, in order.
        std::vector<std::pair<int32_t, std::string>> sent;
    } cases[] = {
        {std::nullopt, "Warm", {}}, // no preset saver named a parameter
        {42, "Cold", {{42, "Cold"}}},
        {42, "Cold", {{42, "Cold"}}}, // over the existing file
        {42, "Co|ld", {}},            // refused names send nothing
    };
    for (const Case& test : cases)
    {
        // Nothing in the loop takes an id back, so the case without one has to run first.
        if (test.nameParameter) list->setNameParameterId(*test.nameParameter);
        editor.textsById.clear();
        // The result is left unchecked because the last case is meant to fail. What counts is
        // which texts were sent.
        list->saveModulePreset(test.name);
        EXPECT_EQ(editor.textsById, test.sent) << test.name;
    }
}

// Just "Pad" has a target at the start of each round, so one batch mixes free and taken names. The
// question must come once for the batch and not once per preset.
TEST_F(PresetSaving, ConvertingAsksOnceAboutExistingTargets)
{
    editor.saveFormat = ModulePresetList::kSaveDevicePatch;
    struct Case
    {
        std::vector<std::string> rows;
        const char* answer;
        // A part of the question to look for. "Skip" is offered when some presets could still be
        // converted without replacing: three rows give "[Replace|Skip|Stop]", but "Pad" alone
        // gives "[Replace|Stop]".
        const char* question;
        std::vector<std::string> converted; // the ".repatch" files written
    } cases[] = {
        {{"Bass", "Lead", "Pad"},
         "Stop",
         "choice Pad.repatch already exists: Preset 'Pad.repatch' already exists",
         {}},
        {{"Bass", "Lead", "Pad"}, "Skip", "[Replace|Skip|Stop]", {"Bass", "Lead"}},
        {{"Bass", "Lead", "Pad"}, "Replace", "[Replace|Skip|Stop]", {"Bass", "Lead", "Pad"}},
        {{"Pad"}, "Replace", "[Replace|Stop]", {"Pad"}},
    };
    for (const Case& test : cases)
    {
        // Puts the disk back to the starting point, since an earlier round may have converted any
        // of the three.
        for (const char* name : {"Bass", "Lead"})
            fs::remove(at(std::string("User/") + name + ".repatch"));
        write("User/Pad.repatch", "kept");
        list->setSelectedFolder(user, true);
        std::vector<PresetListItem*> rows;
        for (const std::string& name : test.rows)
            rows.push_back(savingRowNamed(*list, name));
        editor.nextChoice = test.answer;
        editor.messages.clear();
        // The result says whether anything was converted, so "Stop", with no file written, must
        // give false.
        EXPECT_EQ(list->convertPresets(rows), test.converted.size() > 0) << test.answer;
        const auto asked = editor.heard("choice");
        ASSERT_EQ(asked.size(), 1u) << test.answer;
        EXPECT_NE(asked.front().find(test.question), std::string::npos) << asked.front();
        for (const char* name : {"Bass", "Lead", "Pad"})
        {
            const bool converted =
                std::find(test.converted.begin(), test.converted.end(), name) != test.converted.end();
            const std::string target = std::string("User/") + name + ".repatch";
            // Three outcomes are told apart: "dev" for a converted preset, "kept" for a "Pad"
            // target left alone, and "" for "Bass" or "Lead" when no file was made.
            EXPECT_EQ(presetFileBytes(at(target)),
                      converted ? "dev" : (std::string(name) == "Pad" ? "kept" : ""))
                << test.answer << " " << name;
        }
    }
}

TEST_F(PresetSaving, APresetThatFailsToLoadIsNotSavedOver)
{
    // The editor refuses the state of one of the two presets. Saving regardless would put the
    // engine's current sound into "Damaged.vqp", which is why its bytes are compared with the
    // original.
    editor.refusedState = "Damaged";
    editor.nextChoice = "Replace";
    list->setSelectedFolder(user, true);
    // One failed preset doesn't fail the batch: the result stays true because "Good" was
    // converted.
    ASSERT_TRUE(list->convertPresets({savingRowNamed(*list, "Good"), savingRowNamed(*list, "Damaged")}));
    EXPECT_EQ(presetFileBytes(at("User/Good.vqp")), "\x01\x02\x03");
    EXPECT_EQ(presetFileBytes(at("User/Damaged.vqp")), presetText() + "Damaged");
    // The whole batch counts as a single undo step.
    EXPECT_EQ(editor.undoSteps, 1);
}

TEST_F(PresetListDB, RenamingAFolderNeverReplacesAnotherAndKeepsTheSelectionInside)
{
    // "Pad" and "pad" are two directories just on a case-sensitive file system. The second one is
    // the folder that a rename must not replace or merge into.
    write("User/Pad/Warm/Soft.vqp");
    write("User/pad/Keep.vqp");
    auto list = makePatchList(openDatabase());
    // Folders are looked up by path each time, so no pointer is carried across a rename.
    auto folderAt = [&](const std::string& treePath)
    { return list->getRootFolder()->findDBPathInPresets(treePath, true); };
    struct Case
    {
        const char* from;
        const char* to;
        bool renamed;
        const char* message;
    } cases[] = {
        {"/User/Pad", "a/b", false, "contains characters that are not allowed."},
        {"/User/Pad", "pad", false, "Folder already exists."},
        {"/User/Pad", "Pad", false, ""},
        {"/User/Pad", " Pads ", true, ""},
    };
    // The selection lies one level below the folder being renamed, so its path has to change along
    // with the parent: "/User/Pad/Warm" becomes "/User/Pads/Warm".
    list->setSelectedFolder(folderAt("/User/Pad/Warm"), true);
    for (const Case& test : cases)
    {
        editor.messages.clear();
        PresetFolder* folder = folderAt(test.from);
        ASSERT_NE(folder, nullptr) << test.to;
        EXPECT_EQ(list->renameFolder(folder, test.to), test.renamed) << test.to;
        const auto shown = editor.heard("message Renaming folder failed!");
        // Compares just the end of the message, because the reason stands there. The expected text
        // gives the length of the tail.
        EXPECT_EQ(shown.empty() ? "" : shown.front().substr(shown.front().size() - std::strlen(test.message)),
                  test.message)
            << test.to;
    }
    // The sort goes by character code, where capitals come first, hence "Pads" before "pad".
    EXPECT_EQ(directoryEntries(at("User")), (std::vector<std::string>{"Pads", "pad"}));
    EXPECT_EQ(directoryEntries(at("User/pad")), std::vector<std::string>{"Keep.vqp"});
    EXPECT_EQ(list->getSelectedFolderPath(), "/User/Pads/Warm");
    EXPECT_EQ(rowNames(*list), std::vector<std::string>{"Soft"});
    EXPECT_EQ(list->getSelectedItems().size(), 0u);
}

TEST_F(PresetSaving, RevertingRestoresTheRememberedPresetAndItsFolder)
{
    // With nothing remembered, reverting must do nothing at all: no undo step and no state sent.
    list->forgetRememberedPreset();
    list->revertToRememberedPreset();
    EXPECT_EQ(editor.undoSteps, 0);
    EXPECT_TRUE(editor.states.empty());

    list->loadPreset(savingRowNamed(*list, "Lead"));
    const std::optional<int64_t> leadId = list->getCurrentPresetId();
    // The engine state is changed after loading "Lead", so it differs from the file. Getting "rem"
    // back later proves that the remembered bytes are restored and the preset isn't simply loaded
    // again.
    editor.engineState = {'r', 'e', 'm'};
    list->rememberCurrentPreset();
    ASSERT_TRUE(list->hasRememberedPreset());
    // Moves both the preset and the folder away, so that reverting has to bring back each of them.
    list->loadPreset(savingRowNamed(*list, "Bass"));
    list->setSelectedFolder(list->getRootFolder()->find("Local", true), true);
    editor.messages.clear();
    // Loading has its own effects on the editor, so the counters are reset to measure the revert
    // alone.
    editor.undoSteps = 0;

    list->revertToRememberedPreset();
    EXPECT_EQ(editor.states.back(), "Presets:rem");
    EXPECT_EQ(editor.undoSteps, 1);
    EXPECT_EQ(list->getCurrentPresetName(), "Lead");
    EXPECT_EQ(list->getCurrentPresetId(), leadId);
    EXPECT_EQ(list->getSelectedFolderPath(), "/User");
    EXPECT_EQ(editor.heard("117"), std::vector<std::string>{"117:0:main"});
    ASSERT_EQ(list->getSelectedItems().size(), 1u);
    EXPECT_EQ(list->getSelectedItems().front()->getName(), "Lead");
}
