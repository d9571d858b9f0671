/*
 * Runs pastes, moves and drop evaluations against a patch list that works on preset files on disk.
 * Items are built by hand, put on a clipboard and handed to the list with the User folder as
 * target; the list plans the copies, asks about conflicts, carries them out and registers the
 * results in the preset database. The checks compare the returned paths, the files, the database
 * entries and the messages recorded by the editor. The answer to a question is set in
 * editor.nextChoice before the paste. Two tests call the planning, conflict and run steps
 * themselves, so that files can change in between.
 */
#include "Archives/Archives_TestRig.h"
#include "PresetList/Clipboard/HB_ClipboardCommands.h"
#include "PresetList/PresetList_TestRig.h"

using namespace PresetListTest;
using namespace HB_Clipboard;

namespace
{

// The #HB line names Ostinato while the list belongs to Quenta3, so the text is a preset that is
// refused for its product and not for its form.
constexpr const char* kOtherProductPreset = "/*@Meta\nAuthor: x\n*/\n#cm=VAzad\n#HB=Ostinato\nbody\n";

// The item gets no module info, so pasting it also shows that the list accepts files that do not
// say where they come from.
Item clipFileItem(const fs::path& path, Type type = kVQPPreset)
{
    Item item;
    item.addFile(path.string(), type);
    return item;
}

Clipboard clipWith(std::vector<Item> items)
{
    Clipboard clipboard;
    for (Item& item : items)
        clipboard.addItem(std::move(item));
    return clipboard;
}

// Reduces the paths to file names in the same order, so that expectations do not depend on where
// the folder lies.
std::vector<std::string> clipFileNames(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const std::string& path : paths)
        names.push_back(fs::path(path).filename().string());
    return names;
}

} // namespace

class PresetClipboard : public PresetListDB
{
  protected:
    void SetUp() override
    {
        list = makePatchList(openDatabase());
        list->maxNameLength = 64;
        user = list->getRootFolder()->find("User", true);
        ASSERT_NE(user, nullptr);
    }
    // The result holds the paths the list reports for the pasted items, which can include a target
    // that was skipped.
    std::vector<std::string> paste(std::vector<Item> items)
    {
        Clipboard clipboard = clipWith(std::move(items));
        return list->copyFromClipboard(user, clipboard);
    }
    // Asks the database and not the disk, so a file that was copied but not registered gives
    // false.
    bool known(const std::string& relative)
    {
        return list->getDatabase(ModulePresetList::kReadAccess)->getPresetIDForPath(at(relative).string()).has_value();
    }

    std::unique_ptr<ModulePresetList> list;
    // A plain pointer to the folder found in the list's tree, not owned here. Tests go on using it
    // as the target after they have removed the directory on disk.
    PresetFolder* user = nullptr;
};

TEST_F(PresetClipboard, PastingIntoTheOwnFolderCountsOnFromTheName)
{
    // A name without a number starts counting at 2, and a number at the end is counted on with its
    // leading zeros kept, so Hat 009 gives Hat 010. The second paste finds the first copy in its
    // way and takes the next number.
    struct Case
    {
        const char* file;
        std::vector<std::string> copies; // the names of two pastes in a row
    } cases[] = {
        {"Pad.vqp", {"Pad 2.vqp", "Pad 3.vqp"}},
        {"Kick 808.vqp", {"Kick 809.vqp", "Kick 810.vqp"}},
        {"Hat 009.vqp", {"Hat 010.vqp", "Hat 011.vqp"}},
    };
    for (const Case& test : cases)
    {
        write(std::string("User/") + test.file);
        for (const std::string& copy : test.copies)
        {
            EXPECT_EQ(clipFileNames(paste({clipFileItem(at(std::string("User/") + test.file))})),
                      std::vector<std::string>{copy})
                << test.file;
            EXPECT_TRUE(known("User/" + copy)) << copy;
        }
    }
    // Pasting a file into the folder it already lies in is no conflict, so no question may be
    // asked.
    EXPECT_TRUE(editor.heard("choice").empty());
}

TEST_F(PresetClipboard, ConflictQuestionNamesWhatExistsAndOffersSkipOnlyWhenSomethingIsFree)
{
    // Pad, Bass and Keys exist on both sides and clash. Lead exists only in Local and is the free
    // item.
    write("Local/Pad.vqp", presetText("Author: new pad"));
    write("Local/Lead.vqp");
    write("Local/Bass.vqp");
    write("Local/Keys/K.vqp");
    write("User/Pad.vqp", presetText("Author: old pad"));
    write("User/Bass.vqp");
    write("User/Keys/K.vqp");
    // Skip is offered in the cases with Lead, where something would still be copied. If every item
    // clashes, skipping would leave nothing to do. A preset and a folder together are called
    // items.
    struct Case
    {
        std::vector<const char*> sources; // below the folder
        const char* question;
    } cases[] = {
        {{"Local/Pad.vqp", "Local/Lead.vqp"},
         "choice Preset exists error!: Preset 'Pad.vqp' already exists at '/User'. [Skip|Replace|Keep Both|Stop]"},
        {{"Local/Pad.vqp", "Local/Bass.vqp"},
         "choice Presets exist error!: 2 presets already exist at '/User'. [Replace|Keep Both|Stop]"},
        {{"Local/Pad.vqp", "Local/Keys"},
         "choice Items exist error!: 2 items already exist at '/User'. [Replace|Keep Both|Stop]"},
        {{"Local/Keys", "Local/Lead.vqp"},
         "choice Folder exists error!: Folder 'Keys' already exists at '/User'. [Skip|Replace|Keep Both|Stop]"},
    };
    for (const Case& test : cases)
    {
        // Cleared for each case, because the comparison below expects exactly one question.
        editor.messages.clear();
        std::vector<Item> items;
        for (const char* source : test.sources)
            items.push_back(clipFileItem(at(source), fs::is_directory(at(source)) ? kFolder : kVQPPreset));
        EXPECT_TRUE(paste(std::move(items)).empty()) << test.question; // "Stop"
        EXPECT_EQ(editor.heard("choice"), std::vector<std::string>{test.question});
        EXPECT_TRUE(editor.heard("message").empty()) << test.question;
    }
    // Lead was free to copy, but Stop ends the whole paste and not just the clashing part.
    EXPECT_FALSE(fs::exists(at("User/Lead.vqp")));
}

TEST_F(PresetClipboard, AnswersReplaceKeepBothAndSkip)
{
    // Only Pad clashes, so Lead arrives under its own name whatever the answer. The author line
    // tells which of the two Pad files lies at the target afterwards.
    struct Case
    {
        const char* answer;
        std::vector<std::string> result;
        const char* padAuthor; // what User/Pad.vqp says afterwards
    } cases[] = {
        {"Skip", {"Pad.vqp", "Lead.vqp"}, "old"}, // a skipped item still names its target
        {"Keep Both", {"Pad 2.vqp", "Lead.vqp"}, "old"},
        {"Replace", {"Pad.vqp", "Lead.vqp"}, "new"},
    };
    for (const Case& test : cases)
    {
        // A Lead.vqp or Pad 2.vqp left by the previous answer would clash as well and change the
        // names of the next round.
        fs::remove_all(at("User"));
        write("Local/Pad.vqp", presetText("Author: new"));
        write("Local/Lead.vqp");
        write("User/Pad.vqp", presetText("Author: old"));
        editor.nextChoice = test.answer;
        EXPECT_EQ(clipFileNames(paste({clipFileItem(at("Local/Pad.vqp")), clipFileItem(at("Local/Lead.vqp"))})),
                  test.result)
            << test.answer;
        EXPECT_NE(ArchiveTest::readText(at("User/Pad.vqp")).find(std::string("Author: ") + test.padAuthor),
                  std::string::npos)
            << test.answer;
        // a replacing copy is registered in the old one's place
        if (test.answer == std::string("Replace")) { EXPECT_TRUE(known("User/Pad.vqp")); }
    }
}

TEST_F(PresetClipboard, AFailedReplacingCopyKeepsTheExistingTarget)
{
    write("Local/Pad.vqp", presetText("Author: new"));
    write("User/Pad.vqp", presetText("Author: old"));
    // Plans and runs in separate steps, because the source has to vanish after the conflict was
    // found and before the copy starts.
    HB_Clipboard_Detail::CommandList commands(*list);
    HB_Clipboard_Detail::planCommands(commands, {at("Local/Pad.vqp").string()}, at("User").string());
    ASSERT_EQ(HB_Clipboard_Detail::findConflicts(commands).size(), 1u);
    fs::remove(at("Local/Pad.vqp")); // the copy will fail
    // The existing target may be given up only once its replacement has been copied. The source is
    // gone here, so the command fails and the old text must still be in place.
    HB_Clipboard_Detail::runCopy(commands, HB_Clipboard_Detail::kReplace);
    EXPECT_FALSE(commands.items[0].ok);
    EXPECT_NE(ArchiveTest::readText(at("User/Pad.vqp")).find("Author: old"), std::string::npos);
    // A single entry in the folder shows that neither a partial copy nor a file set aside under
    // another name is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("User")), fs::directory_iterator()), 1);
}

TEST_F(PresetClipboard, FolderCopiesDoNotFollowFolderLinks)
{
    write("Local/Pads/A.vqp");
    write("Local/Pads/Deep/B.vqp");
    // The link leads from inside Pads back up to Local, so following it would reach Pads again and
    // again.
    fs::create_directory_symlink(at("Local"), at("Local/Pads/Deep/up"));
    EXPECT_EQ(clipFileNames(paste({clipFileItem(at("Local/Pads"), kFolder)})), std::vector<std::string>{"Pads"});
    EXPECT_TRUE(known("User/Pads/A.vqp"));
    EXPECT_TRUE(known("User/Pads/Deep/B.vqp"));
    // symlink_status looks at the link itself. A plain exists would follow it and miss a copied
    // link that points nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("User/Pads/Deep/up"))));
}

TEST_F(PresetClipboard, PresetFolderWhoseTitleIsTakenArrivesUnderACountedTitle)
{
    write("Local/Bass/Sub.vqp");
    write("Local/Bass/Growl.vqp");
    // An empty folder is enough to take the title Bass at the target.
    fs::create_directories(at("User/Bass"));
    HB_Presets::Database* database = list->getDatabase(ModulePresetList::kWriteAccess);
    // The presets are registered first, then the folder cache and the list's folders are brought
    // up to date, so that the lookup of /Local/Bass below finds the folder.
    database->addPreset(at("Local/Bass/Sub.vqp").string(), 0, false);
    database->addPreset(at("Local/Bass/Growl.vqp").string(), 0, false);
    database->rebuildFolderCache();
    list->updateDatabaseFolders();
    // Only Sub is marked as a favourite, to see that the mark goes along with the copy.
    database->setFavourite(*database->getPresetIDForPath(at("Local/Bass/Sub.vqp").string()), 1);
    PresetFolder* bass = list->getRootFolder()->findDBPathInPresets("/Local/Bass", false);
    ASSERT_NE(bass, nullptr);

    // The promise has no function to deliver a file, so the presets have to be found through the
    // folder's database path.
    Item dragged;
    dragged.addPromise(nullptr, DataKind::File, kFolder);
    dragged.addValue("/Local/Bass", kFolderDBPath);
    dragged.addModuleInfo(*list);
    editor.nextChoice = "Keep Both";
    // Folder titles count from 1, unlike preset names, whose first copy gets the number 2.
    EXPECT_EQ(clipFileNames(paste({std::move(dragged)})), std::vector<std::string>{"Bass 1"});
    const auto copyId = database->getPresetIDForPath(at("User/Bass 1/Sub.vqp").string());
    ASSERT_TRUE(copyId.has_value());
    EXPECT_EQ(database->getFavourite(*copyId), std::optional<int32_t>(1));
    EXPECT_TRUE(known("User/Bass 1/Growl.vqp"));

    // replaced: the old folder goes to the trash once the presets are copied beside it
    write("User/Bass 1/Old.vqp");
    // The first item was moved into its paste, so the second paste needs a new one.
    Item again;
    again.addPromise(nullptr, DataKind::File, kFolder);
    again.addValue("/Local/Bass", kFolderDBPath);
    again.addModuleInfo(*list);
    // Puts the earlier copy, with the added Old.vqp, in the place of User/Bass. That file does not
    // exist in the source, so it tells a replaced folder from one that was merely copied over.
    fs::remove_all(at("User/Bass"));
    fs::rename(at("User/Bass 1"), at("User/Bass"));
    editor.nextChoice = "Replace";
    EXPECT_EQ(clipFileNames(paste({std::move(again)})), std::vector<std::string>{"Bass"});
    EXPECT_FALSE(fs::exists(at("User/Bass/Old.vqp")));
    EXPECT_TRUE(known("User/Bass/Sub.vqp"));
    EXPECT_EQ(database->getFavourite(*database->getPresetIDForPath(at("User/Bass/Sub.vqp").string())),
              std::optional<int32_t>(1));
}

TEST_F(PresetClipboard, RefusedItemsAreSummedUpAfterTheOthersAreCopiedOrMoved)
{
    // The report says "all Files" when other items still got through and leaves this out when
    // nothing did. A preset of another product and a file that is no preset get different reasons.
    // Copying and moving differ only in the verb.
    struct Case
    {
        bool move;
        std::vector<const char*> sources;
        std::vector<std::string> arrived;
        const char* report;
    } cases[] = {
        {false,
         {"Local/Foreign.vqp", "Local/Good.vqp"},
         {"Good.vqp"},
         "message Can not Copy all Files!: Contains incompatible product files."},
        {false, {"Local/Junk.vqp"}, {}, "message Can not Copy!: Contains incompatible files."},
        {true,
         {"Local/Foreign.vqp", "Local/Good.vqp"},
         {"Good.vqp"},
         "message Can not Move all Files!: Contains incompatible product files."},
        {true, {"Local/Junk.vqp"}, {}, "message Can not Move!: Contains incompatible files."},
    };
    for (const Case& test : cases)
    {
        // The sources are written again for each case, because a move takes Good.vqp out of Local.
        write("Local/Good.vqp");
        write("Local/Foreign.vqp", kOtherProductPreset);
        write("Local/Junk.vqp", "not a preset");
        // Empties the target so that Good.vqp from the previous case does not raise a conflict
        // question.
        fs::remove_all(at("User"));
        fs::create_directories(at("User"));
        editor.messages.clear();
        std::vector<Item> items;
        for (const char* source : test.sources)
            items.push_back(clipFileItem(at(source)));
        Clipboard clipboard = clipWith(std::move(items));
        // Both calls report the refused items through the same kind of message and return only
        // what arrived.
        const std::vector<std::string> arrived =
            test.move ? list->moveFromClipboard(user, clipboard) : list->copyFromClipboard(user, clipboard);
        EXPECT_EQ(clipFileNames(arrived), test.arrived) << test.report;
        EXPECT_EQ(editor.heard("message"), std::vector<std::string>{test.report});
        // a refused file stays where it was, and nothing of it reaches the folder
        EXPECT_TRUE(fs::exists(at("Local/Junk.vqp"))) << test.report;
        EXPECT_TRUE(fs::exists(at("Local/Foreign.vqp"))) << test.report;
        EXPECT_FALSE(fs::exists(at("User/Junk.vqp"))) << test.report;
        EXPECT_FALSE(fs::exists(at("User/Foreign.vqp"))) << test.report;
    }
}

TEST_F(PresetClipboard, PackedFolderPresetsLandSideBySide)
{
    // Besides two presets at different depths the archive holds a hidden preset and an entry below
    // __MACOSX, neither of which may arrive.
    const fs::path zip = ArchiveTest::writeZip(
        at("Downloads/Pack.zip"), {{"Pack/", ""}, {"Pack/A.vqp", presetText()}, {"Pack/Sub/", ""}, {"Pack/Sub/B.vqp", presetText()},
                                   {"Pack/.hidden.vqp", presetText()}, {"__MACOSX/x.vqp", "junk"}});
    Item packed = clipFileItem(zip, kFolderPacked);
    const std::vector<std::string> copied = paste({std::move(packed)});
    std::vector<std::string> names = clipFileNames(copied);
    // Sorted because the order in which the packed presets are copied is not part of the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.vqp", "B.vqp"}));
    EXPECT_TRUE(known("User/A.vqp"));
    EXPECT_TRUE(known("User/B.vqp"));
    // The folders inside the archive are not recreated: B.vqp from Pack/Sub lies directly in User.
    EXPECT_FALSE(fs::exists(at("User/Sub")));
}

TEST_F(PresetClipboard, MovesKeepTheDatabaseAndNeverOverwriteALateTarget)
{
    write("Local/Pad.vqp");
    write("Local/Lead.vqp");
    HB_Presets::Database* database = list->getDatabase(ModulePresetList::kWriteAccess);
    // Only Pad is registered here and Lead is not, so the move is tried both with an existing
    // entry and without one.
    database->addPreset(at("Local/Pad.vqp").string(), 0, false);
    const auto padId = database->getPresetIDForPath(at("Local/Pad.vqp").string());
    ASSERT_TRUE(padId.has_value());

    HB_Clipboard_Detail::CommandList commands(*list);
    HB_Clipboard_Detail::planCommands(commands, {at("Local/Pad.vqp").string(), at("Local/Lead.vqp").string()},
                                      at("User").string());
    ASSERT_TRUE(HB_Clipboard_Detail::findConflicts(commands).empty());
    // The file appears after the conflict check found nothing, so runMove is told kNoQuestion
    // although the target is taken by now.
    write("User/Pad.vqp", presetText("Author: arrived meanwhile"));
    HB_Clipboard_Detail::runMove(commands, HB_Clipboard_Detail::kNoQuestion);

    // The moved file gives way and takes the next counted name, so the late arrival keeps both its
    // name and its content.
    EXPECT_EQ(fs::path(commands.items[0].finalTarget).filename(), "Pad 2.vqp");
    EXPECT_NE(ArchiveTest::readText(at("User/Pad.vqp")).find("arrived meanwhile"), std::string::npos);
    // The same id under the new path shows that the entry moved with its file. A new entry would
    // lose what is stored by id, such as the favourite mark.
    EXPECT_EQ(database->getPresetIDForPath(at("User/Pad 2.vqp").string()), padId);
    EXPECT_FALSE(fs::exists(at("Local/Lead.vqp")));
    // Lead had no entry that could be moved along, yet it must be registered at its new place.
    EXPECT_TRUE(known("User/Lead.vqp"));
}

TEST_F(PresetClipboard, MovingPromisedOrNonFileEntriesOnlyLogs)
{
    LogCapture log;
    // One item only promises a file and the other holds raw bytes, so there is no path to move in
    // either. Each leads to its own log line, and no dialog is shown.
    Item promised;
    promised.addPromise(nullptr, DataKind::File, kVQPPreset);
    Item data;
    data.addData({1, 2}, kVQPPreset);
    Clipboard clipboard = clipWith({std::move(promised), std::move(data)});
    EXPECT_TRUE(list->moveFromClipboard(user, clipboard).empty());
    EXPECT_TRUE(log.contains("ERROR[ModulePresetList::moveFromClipboard]: Can not move promised files."));
    EXPECT_TRUE(log.contains("ERROR[ModulePresetList::moveFromClipboard]: Can only move files."));
    EXPECT_TRUE(editor.heard("message").empty());
    EXPECT_TRUE(editor.heard("choice").empty());
}

TEST_F(PresetClipboard, CopyToClipboardTagsEachFileWithTheList)
{
    Clipboard clipboard;
    // The files are not written beforehand, so the types have to follow from the names: .vqp and
    // .nksf give different ones.
    list->copyToClipboard({at("User/A.vqp").string(), at("User/B.nksf").string()}, clipboard);
    ASSERT_EQ(clipboard.getNumItems(), 2u);
    Item& first = *clipboard.getItem(0);
    EXPECT_EQ(first.getEntries()[0].type, kVQPPreset);
    // The module type and the product are stored on the item as text, so a later paste can tell
    // where it came from. The list must accept an item it has marked itself.
    EXPECT_EQ(first.getText(kShortModuleType), std::optional<std::string>("main"));
    EXPECT_EQ(first.getText(kSubProduct), std::optional<std::string>("Quenta3"));
    EXPECT_EQ(first.checkCompatibility(*list), 0);
    EXPECT_EQ(clipboard.getItem(1)->getEntries()[0].type, kNKSSynthPreset);
}

TEST_F(PresetClipboard, EvaluationSumsUpWhatADropWouldBring)
{
    write("User/Pad.vqp");
    write("Local/Lead.vqp");
    write("Local/Keys/K.vqp");
    const fs::path zip = ArchiveTest::writeZip(at("Local/Pack.zip"), {{"Pack/A.vqp", presetText()}});
    // The same file as in other cases, but marked as coming from another module. Pasted together
    // with an unmarked one it is not counted, so the total is 1 and not 2.
    Item otherModule = clipFileItem(at("Local/Lead.vqp"));
    otherModule.addValue("Osc", kShortModuleType);
    // An archive counts among the packed folders and not among the items on the same volume, so
    // the archive with a file expects a total of 2 with 1 in each. User/../User spells the target
    // differently, so comparing path texts would not recognise the folder.
    struct Case
    {
        const char* name;
        // A function builds the items when the case runs, so the new vector can be moved onto the
        // clipboard although the cases are const.
        std::function<std::vector<Item>()> items;
        FolderDropSummary expected; // flags, total, alreadyHere, sameVolume, packedFolders, sameFolder
    } cases[] = {
        {"within the folder", [&] { return std::vector{clipFileItem(at("User/Pad.vqp"))}; }, {4, 1, 1, 0, 0, 0}},
        {"from another folder",
         [&] { return std::vector{clipFileItem(at("Local/Lead.vqp")), clipFileItem(at("Local/Keys"), kFolder)}; },
         {6, 2, 0, 2, 0, 0}},
        {"packed folder alone", [&] { return std::vector{clipFileItem(zip, kFolderPacked)}; }, {1, 1, 0, 0, 1, 0}},
        {"packed folder and a file",
         [&] { return std::vector{clipFileItem(zip, kFolderPacked), clipFileItem(at("Local/Lead.vqp"))}; },
         {5, 2, 0, 1, 1, 0}},
        {"folder onto itself", [&] { return std::vector{clipFileItem(at("User/../User"), kFolder)}; },
         {4, 1, 0, 0, 0, 1}},
        {"other module first",
         [&] { return std::vector{Item(otherModule), clipFileItem(at("Local/Lead.vqp"))}; },
         {6, 1, 0, 1, 0, 0}},
        {"nothing accepted", [&] { return std::vector{clipFileItem(at("Local/Lead.vqp"), kText)}; }, {}},
    };
    for (const Case& test : cases)
    {
        Clipboard clipboard = clipWith(test.items());
        const FolderDropSummary got = list->evaluateClipboard(user, clipboard);
        // All six values are compared as one list, so a failure shows them together.
        EXPECT_EQ((std::vector<int64_t>{got.flags, got.total, got.alreadyHere, got.sameVolume, got.packedFolders,
                                        got.sameFolder}),
                  (std::vector<int64_t>{test.expected.flags, test.expected.total, test.expected.alreadyHere,
                                        test.expected.sameVolume, test.expected.packedFolders,
                                        test.expected.sameFolder}))
            << test.name;
    }
    // the root stands for no directory
    Clipboard one = clipWith({clipFileItem(at("Local/Lead.vqp"))});
    // The same file gives non-zero flags for the User folder, so the zero comes from the target
    // and not from the item.
    EXPECT_EQ(list->evaluateClipboard(list->getRootFolder(), one).flags, 0u);
}

TEST_F(PresetClipboard, CompatiblePathsTakeTheFirstAcceptedTypeOfItemsThatFitTheList)
{
    // Tags the item with the list's module info. Without it getCompatiblePaths leaves an item out,
    // as the untagged one shows.
    const auto fitting = [this](std::vector<std::pair<std::string, Type>> files)
    {
        Item item;
        for (auto& [name, type] : files)
            item.addFile(at(name).string(), type);
        item.addModuleInfo(*list);
        return item;
    };
    Item foreign;
    foreign.addFile(at("User/Other.vqp").string(), kVQPPreset).addValue("Osc1", kShortModuleType);
    Item promised;
    // The promise carries fitting module info, so it can only be left out for being a promise.
    promised.addFilePromise([](Item&, const std::string&) { return std::optional<std::string>(); }, kVQPPreset);
    promised.addModuleInfo(*list);
    Item untagged;
    untagged.addFile(at("User/Plain.vqp").string(), kVQPPreset);
    // The first item offers one preset in two types, with the .nksf entry in front. Which path is
    // taken depends on the order of the accepted types and not on the order of the entries.
    Clipboard clipboard = clipWith({fitting({{"User/A.nksf", kNKSSynthPreset}, {"User/A.vqp", kVQPPreset}}),
                                    std::move(foreign), std::move(promised), std::move(untagged),
                                    fitting({{"User/B.vqp", kVQPPreset}})});
    const std::vector<Type> accepted = list->getClipboardTypes();
    ASSERT_FALSE(accepted.empty());
    // The order of the list's own types is not assumed: whichever of the two comes first decides
    // which file name is expected for A.
    const auto firstAccepted = std::find_if(accepted.begin(), accepted.end(),
                                            [](Type t) { return t == kVQPPreset || t == kNKSSynthPreset; });
    ASSERT_NE(firstAccepted, accepted.end());
    const std::string firstOfA = *firstAccepted == kVQPPreset ? "A.vqp" : "A.nksf";
    // another module's preset, a promise and an item without its module stay out
    EXPECT_EQ(clipFileNames(clipboard.getCompatiblePaths(*list)), (std::vector<std::string>{firstOfA, "B.vqp"}));
    // With the order given explicitly, the .nksf type comes first and wins for A. B has no such
    // entry and falls to the second type.
    EXPECT_EQ(clipFileNames(clipboard.getCompatiblePaths(*list, std::vector<Type>{kNKSSynthPreset, kVQPPreset})),
              (std::vector<std::string>{"A.nksf", "B.vqp"}));
    EXPECT_EQ(clipFileNames(clipboard.getCompatiblePaths(*list, std::vector<Type>{kVQPPreset})),
              (std::vector<std::string>{"A.vqp", "B.vqp"}));
    // An empty list of types accepts nothing, which differs from leaving the argument out, where
    // the list's own types apply.
    EXPECT_TRUE(clipboard.getCompatiblePaths(*list, std::vector<Type>{}).empty());
}
